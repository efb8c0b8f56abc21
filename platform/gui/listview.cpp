/*
 * Shows rows of text and images on top of a Qt tree widget, adding items at the top level. An item
 * keeps image positions, and ShowImages turns them into icons through the view's image list, so it
 * has to run again after a position or the list changes. The view does not own that list. Sub-item
 * i lives in column i + 1. Header and item signals are passed on to callbacks, which may be left
 * empty; Qt's own sorting is off and AlphaSort reorders the rows.
 */
#include "platform/gui/listview.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace gui {

namespace {

// Underlines the texts of the row under the mouse.
class HotTrackDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The option passed in is const, so the underline goes into a copy; the mouse-over state
    // decides, not the view's hotTrack_.
    QStyleOptionViewItem o(option);
    if (o.state & QStyle::State_MouseOver) o.font.setUnderline(true);
    QStyledItemDelegate::paint(p, o, index);
  }
};

}  // namespace

int TListItem::AddSubItem(const QString& text) {
  subImages_.push_back(-1);
  // With two sub-items present, the new one gets index 2 and column 3. Its tool tip is set only if
  // the item is already in a view with hints on, so hints must be switched on first.
  const int i = int(subImages_.size()) - 1;
  setText(i + 1, text);
  if (TListView* v = View(); v && v->showHints_) setToolTip(i + 1, text);
  return i;
}

QString TListItem::SubItem(int i) const {
  if (i < 0 || i >= SubItemCount()) return QString();
  return text(i + 1);
}

void TListItem::SetImageIndex(int index) {
  image_ = index;
  ShowImages();
}

void TListItem::SetSubItemImage(int i, int index) {
  if (i < 0 || i >= SubItemCount()) return;
  subImages_[size_t(i)] = index;
  ShowImages();
}

int TListItem::SubItemImage(int i) const {
  if (i < 0 || i >= SubItemCount()) return -1;
  return subImages_[size_t(i)];
}

TListView* TListItem::View() const { return static_cast<TListView*>(treeWidget()); }

void TListItem::ShowImages() {
  TListView* v = View();
  TImageList* images = v ? v->images_ : nullptr;
  auto icon = [images](int index) { return images ? images->Icon(index) : QIcon(); };
  setIcon(0, icon(image_));
  for (size_t i = 0; i < subImages_.size(); ++i) setIcon(int(i) + 1, icon(subImages_[i]));
}

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(0);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setSortingEnabled(false);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(16);
  setItemDelegate(new HotTrackDelegate(this));
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (OnColumnClick) OnColumnClick(column);
  });
  // Resizing from inside the handler fires it again, and that second call ends the chain: with a
  // minimum of 40, a drag to 25 is set to 40, and 40 is not below 40.
  connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int now) {
    const int least = ColumnMinWidth(column);
    if (now < least) header()->resizeSection(column, least);
  });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
    if (OnClick) OnClick();
  });
}

int TListView::AddColumn(const QString& caption, int width, int minWidth, bool fixed) {
  const int c = columnCount();
  setColumnCount(c + 1);
  QTreeWidgetItem* h = headerItem();
  h->setText(c, caption);
  minWidths_.resize(size_t(c) + 1, 0);
  // Stored before setColumnWidth, since a resize signal from that call looks up this minimum.
  minWidths_[size_t(c)] = minWidth;
  header()->setSectionResizeMode(c, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
  setColumnWidth(c, width);
  return c;
}

void TListView::SetColumnCaption(int column, const QString& caption) {
  if (column < 0 || column >= columnCount()) return;
  headerItem()->setText(column, caption);
}

QString TListView::ColumnCaption(int column) const {
  if (column < 0 || column >= columnCount()) return QString();
  return headerItem()->text(column);
}

int TListView::ColumnMinWidth(int column) const {
  if (column < 0 || column >= int(minWidths_.size())) return 0;
  return minWidths_[size_t(column)];
}

void TListView::SetSmallImages(TImageList* images) {
  images_ = images;
  // Items hold icons, not references to the list, so the icons are made anew; a null list clears
  // them.
  for (int i = 0; i < Count(); ++i) Item(i)->ShowImages();
}

void TListView::SetRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setAllColumnsShowFocus(on);
}

void TListView::SetHotTrack(bool on) {
  hotTrack_ = on;
  setMouseTracking(on);
  viewport()->setAttribute(Qt::WA_Hover, on);
  if (on)
    viewport()->setCursor(Qt::PointingHandCursor);
  else
    viewport()->unsetCursor();
}

TListItem* TListView::AddItem() {
  auto* item = new TListItem;
  addTopLevelItem(item);
  return item;
}

TListItem* TListView::Item(int i) const {
  // The cast holds as long as rows come from AddItem; outside the range the result is null.
  return static_cast<TListItem*>(topLevelItem(i));
}

TListItem* TListView::Selected() const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->isSelected()) return Item(i);
  return nullptr;
}

void TListView::SetSelected(TListItem* item) {
  clearSelection();
  if (!item) return;
  setCurrentItem(item);
  item->setSelected(true);
}

void TListView::AlphaSort() {
  if (!OnCompare || Count() < 2) return;
  // Taking an item out of the tree hands it over without deleting it but drops its selection, so
  // this pointer stays good and is selected again at the end.
  TListItem* keep = Selected();
  std::vector<TListItem*> items;
  while (Count() > 0) items.push_back(static_cast<TListItem*>(takeTopLevelItem(0)));
  // Insertion sort: stable, and safe with a comparison that is not a
  // consistent order.
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && OnCompare(items[j], items[j - 1]) < 0; --j)
      std::swap(items[j], items[j - 1]);
  for (TListItem* item : items) {
    addTopLevelItem(item);
    item->ShowImages();
  }
  if (keep) SetSelected(keep);
}

}  // namespace gui
