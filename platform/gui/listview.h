// A list view in report style: one row per item, in columns. Column 0
// shows the item's caption and image; column c > 0 shows sub-item c - 1
// with its own image. Images come from the small image list.
//
// Clicking a column header calls OnColumnClick with its index; AlphaSort
// orders the items with OnCompare (negative: item1 first; the order of
// items comparing equal is kept); OnClick is called when an item is
// clicked with the mouse.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/imagelist.h"

namespace gui {

class TListView;

class TListItem : public QTreeWidgetItem {
 public:
  TListItem() = default;

  QString Caption() const { return text(0); }
  void SetCaption(const QString& text) { setText(0, text); }
  // Appends a sub-item (shown in the next column); returns its index.
  int AddSubItem(const QString& text);
  int SubItemCount() const { return int(subImages_.size()); }
  // The text of sub-item i; empty for an index outside the sub-items.
  QString SubItem(int i) const;
  void SetImageIndex(int index);
  int ImageIndex() const { return image_; }
  // REQUIRES: 0 <= i < SubItemCount(); others are ignored (-1 returned).
  void SetSubItemImage(int i, int index);
  int SubItemImage(int i) const;

  int32_t Data = 0;

 private:
  friend class TListView;
  void ShowImages();
  TListView* View() const;

  int image_ = -1;
  std::vector<int> subImages_;
};

class TListView : public QTreeWidget {
 public:
  explicit TListView(QWidget* parent = nullptr);

  // Columns. A fixed column keeps its width; a minimum width is kept when
  // the user drags a column narrower.
  int AddColumn(const QString& caption, int width, int minWidth = 0, bool fixed = false);
  int ColumnCount() const { return columnCount(); }
  void SetColumnCaption(int column, const QString& caption);
  QString ColumnCaption(int column) const;
  int ColumnWidth(int column) const { return columnWidth(column); }
  int ColumnMinWidth(int column) const;

  void SetSmallImages(TImageList* images);
  TImageList* SmallImages() const { return images_; }
  // Whole-row selection; hot tracking (hand cursor and underlined text over
  // the items); hints (an item's texts as its tool tip).
  void SetRowSelect(bool on);
  void SetHotTrack(bool on);
  bool HotTrack() const { return hotTrack_; }
  void SetShowHints(bool on) { showHints_ = on; }

  void Clear() { clear(); }
  TListItem* AddItem();
  int Count() const { return topLevelItemCount(); }
  TListItem* Item(int i) const;
  // The first selected item, or null.
  TListItem* Selected() const;
  void SetSelected(TListItem* item);

  // Orders the items with OnCompare; nothing without it.
  void AlphaSort();

  std::function<void()> OnClick;
  std::function<void(int column)> OnColumnClick;
  std::function<int(TListItem* item1, TListItem* item2)> OnCompare;

  int32_t Tag = 0;

 private:
  friend class TListItem;
  TImageList* images_ = nullptr;
  std::vector<int> minWidths_;
  bool hotTrack_ = false;
  bool showHints_ = false;
};

}  // namespace gui
