// A tree view: nodes with a text, an int of data, an image and a selected
// image from an image list. The tree is read-only (no in-place editing).
//
// OnChange is called when the selected node changes by the user's hand or
// by SetSelected, never while the tree is being cleared; OnClick when the
// tree is clicked with the mouse.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <functional>

#include "platform/gui/imagelist.h"

namespace gui {

class TTreeNode : public QTreeWidgetItem {
 public:
  TTreeNode() = default;

  QString Text() const { return text(0); }
  void SetText(const QString& text) { setText(0, text); }
  // 0 for a node at the top, 1 for its children, ...
  int Level() const;
  TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }

  int32_t Data = 0;
  int ImageIndex = -1;
  int SelectedIndex = -1;
  int StateIndex = -1;   // kept; no state images are drawn
};

class TTreeView : public QTreeWidget {
 public:
  explicit TTreeView(QWidget* parent = nullptr);

  void SetImages(TImageList* images);
  TImageList* Images() const { return images_; }
  // Whole-row selection and hot tracking (the row under the mouse lit).
  void SetRowSelect(bool on);
  void SetHotTrack(bool on);
  bool HotTrack() const { return hotTrack_; }
  void SetIndent(int pixels) { setIndentation(pixels); }

  // Removes every node (OnChange is not called).
  void Clear();
  // A new last child of parent, or a new node at the top for null.
  TTreeNode* AddChild(TTreeNode* parent, const QString& text);
  // Shows a node's images again after its indexes changed.
  void UpdateImages(TTreeNode* node);
  void FullExpand() { expandAll(); }
  // Every node, top to bottom.
  int Count() const;
  TTreeNode* Node(int i) const;
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);

  std::function<void(TTreeNode*)> OnChange;
  std::function<void()> OnClick;

 private:
  void ShowImages(TTreeNode* node, bool selected);

  TImageList* images_ = nullptr;
  bool hotTrack_ = false;
  bool clearing_ = false;
};

}  // namespace gui
