/*
 * Keeps each node's icon in step with the selection of a Qt tree. Changes of the current item, by
 * the user or by SetSelected, arrive in one handler, which gives the old node its normal image,
 * the new one its selected image, and then calls OnChange. The static casts rely on every item
 * being a TTreeNode, as AddChild makes them.
 */
#include "platform/gui/treeview.h"

#include <QHeaderView>

namespace gui {

int TTreeNode::Level() const {
  int level = 0;
  for (const QTreeWidgetItem* p = parent(); p; p = p->parent()) ++level;
  return level;
}

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (before) ShowImages(static_cast<TTreeNode*>(before), false);
            if (now) ShowImages(static_cast<TTreeNode*>(now), true);
            if (!clearing_ && now && OnChange) OnChange(static_cast<TTreeNode*>(now));
          });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
    if (OnClick) OnClick();
  });
}

void TTreeView::SetImages(TImageList* images) {
  images_ = images;
  for (int i = 0; i < Count(); ++i) UpdateImages(Node(i));
}

void TTreeView::SetRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setAllColumnsShowFocus(on);
}

void TTreeView::SetHotTrack(bool on) {
  hotTrack_ = on;
  setMouseTracking(on);
  viewport()->setAttribute(Qt::WA_Hover, on);
}

void TTreeView::Clear() {
  // Held for the length of clear(), so that a change of the current item during it does not reach
  // OnChange.
  clearing_ = true;
  clear();
  clearing_ = false;
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const QString& text) {
  // The tree owns the node once it is added. Clear deletes it, and pointers kept by callers are
  // then invalid.
  auto* node = new TTreeNode;
  node->SetText(text);
  if (parent)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

void TTreeView::UpdateImages(TTreeNode* node) {
  if (node) ShowImages(node, node == currentItem());
}

void TTreeView::ShowImages(TTreeNode* node, bool selected) {
  const int index = selected ? node->SelectedIndex : node->ImageIndex;
  // Without an image list an empty icon is set, which also removes one shown earlier.
  node->setIcon(0, images_ ? images_->Icon(index) : QIcon());
}

int TTreeView::Count() const {
  int n = 0;
  for (QTreeWidgetItemIterator it(const_cast<TTreeView*>(this)); *it; ++it) ++n;
  return n;
}

TTreeNode* TTreeView::Node(int i) const {
  // Walks in the same order as Count, with i counting down to 0 at the wanted node. An index past
  // the end runs out of nodes and gives null.
  for (QTreeWidgetItemIterator it(const_cast<TTreeView*>(this)); *it; ++it)
    if (i-- == 0) return static_cast<TTreeNode*>(*it);
  return nullptr;
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) { setCurrentItem(node); }

}  // namespace gui
