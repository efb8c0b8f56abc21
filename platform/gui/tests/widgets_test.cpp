// The list and tree views, the one-line edit, the splitter and header
// panels, the title bar and the image list.
#include "platform/gui/edit.h"
#include "platform/gui/headerpanel.h"
#include "platform/gui/imagelist.h"
#include "platform/gui/listview.h"
#include "platform/gui/splitter.h"
#include "platform/gui/titlebar.h"
#include "platform/gui/treeview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <string>
#include <vector>

using namespace gui;

namespace {

QPixmap Filled(const QColor& c, int size = 16) {
  QPixmap p(size, size);
  p.fill(c);
  return p;
}

}  // namespace

TEST(ImageList, PositionsNeedNotBeFilledInOrder) {
  TImageList list;
  list.Set(0, Filled(Qt::red));
  // Filling position 24 stretches the list to 25 entries. Count is the highest filled position
  // plus one, not the number of pictures, so positions 1 to 23 count although Has denies them.
  list.Set(24, Filled(Qt::blue, 32));   // scaled to the list's size
  EXPECT_EQ(list.Count(), 25);
  EXPECT_TRUE(list.Has(0));
  EXPECT_TRUE(list.Has(24));
  EXPECT_FALSE(list.Has(1));
  EXPECT_FALSE(list.Has(25));
  EXPECT_FALSE(list.Has(-1));
  EXPECT_EQ(list.Picture(24).size(), QSize(16, 16));
  EXPECT_TRUE(list.Icon(1).isNull());
  EXPECT_TRUE(list.Icon(-1).isNull());
  EXPECT_FALSE(list.Icon(24).isNull());
  // A negative position is ignored and neither adds nor moves an entry.
  list.Set(-3, Filled(Qt::red));
  EXPECT_EQ(list.Count(), 25);
}

TEST(Edit, CaseLengthAndPasswordCharacter) {
  TEdit edit;
  edit.SetCharCase(CharCase::Upper);
  edit.SetMaxLength(5);
  QTest::keyClicks(&edit, "abC1xyz");
  EXPECT_EQ(edit.Text(), "ABC1X");   // the 5th kept, the 6th refused
  // Text set by the program follows the same case rule as typed text.
  edit.SetText("mixed");
  EXPECT_EQ(edit.Text(), "MIXED");
  // A new case rule also applies to the text already in the edit, not just to later input.
  edit.SetCharCase(CharCase::Lower);
  EXPECT_EQ(edit.Text(), "mixed");

  TEdit secret;
  secret.SetPasswordChar(QChar('#'));
  QTest::keyClicks(&secret, "rose");
  EXPECT_EQ(secret.Text(), "rose");
  EXPECT_EQ(secret.displayText(), "####");
  // A null character turns masking off. The mask affects displayText() alone; Text() gives the
  // real characters either way.
  secret.SetPasswordChar(QChar());
  EXPECT_EQ(secret.displayText(), "rose");
  // A maximum of 0 means no limit: the 4 characters of "rose" and the 300 typed here make 304.
  secret.SetMaxLength(0);
  QTest::keyClicks(&secret, QString(300, 'a'));
  EXPECT_EQ(secret.Text().size(), 304);
}

namespace {

// A report list of three columns with three items.
struct Report {
  // Declared before the list, which is given a pointer to it: members are destroyed in reverse
  // order, so the images outlive the list.
  TImageList images;
  TListView list;
  Report() {
    images.Set(1, Filled(Qt::red));
    images.Set(2, Filled(Qt::green));
    list.SetSmallImages(&images);
    list.AddColumn("icon", 20, 20, true);
    list.AddColumn("name", 120, 100);
    list.AddColumn("state", 80);
    list.resize(300, 200);
    for (const char* name : {"b", "c", "a"}) {
      TListItem* item = list.AddItem();
      // The caption belongs to column 0, the icon column, and stays empty. Sub-item n appears in
      // column n + 1, so the name is sub-item 0 and the state is sub-item 1.
      item->SetCaption("");
      item->AddSubItem(name);
      item->AddSubItem(QString("s") + name);
      item->Data = name[0];
    }
  }
  // Joins the names from top to bottom, so that a whole row order can be compared as one string; a
  // fresh report gives "bca".
  std::string Order() {
    std::string s;
    for (int i = 0; i < list.Count(); ++i) s += list.Item(i)->SubItem(0).toStdString();
    return s;
  }
};

}  // namespace

TEST(ListView, ImagesPerColumn) {
  Report r;
  TListItem* item = r.list.Item(0);
  item->SetImageIndex(1);
  // Sub-item 1 lies in column 2, so columns 0 and 2 get an icon and column 1 stays without one.
  item->SetSubItemImage(1, 2);
  EXPECT_FALSE(item->icon(0).isNull());
  EXPECT_TRUE(item->icon(1).isNull());
  EXPECT_FALSE(item->icon(2).isNull());
  EXPECT_EQ(item->SubItemImage(1), 2);
  item->SetSubItemImage(5, 1);       // no such sub-item: ignored
  EXPECT_EQ(item->SubItemImage(5), -1);
  item->SetSubItemImage(1, 7);       // a position the list does not hold
  EXPECT_TRUE(item->icon(2).isNull());
  // Item 0 is "b", so its state reads "sb". An index past the last sub-item gives an empty string.
  EXPECT_EQ(item->SubItem(1), "sb");
  EXPECT_EQ(item->SubItem(2), "");
}

TEST(ListView, ColumnClicksAndSorting) {
  Report r;
  r.list.show();
  std::vector<int> clicked;
  r.list.OnColumnClick = [&clicked](int c) { clicked.push_back(c); };
  QHeaderView* header = r.list.header();
  // Clicks 5 pixels inside the left edge of each section, which still hits the icon column of 20.
  // The widths 20, 120 and 80 add up to 220, so all three sections are in view in the list of 300.
  for (int c : {2, 0, 1})
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
  EXPECT_EQ(clicked, (std::vector<int>{2, 0, 1}));

  r.list.AlphaSort();   // no comparison: nothing moves
  EXPECT_EQ(r.Order(), "bca");
  r.list.OnCompare = [](TListItem* a, TListItem* b) { return a->SubItem(0).compare(b->SubItem(0)); };
  // In the order "bca" this is the middle row, and sorting moves it to the last. A selection kept
  // by row number would then be on "b", which the check below would catch.
  r.list.SetSelected(r.list.Item(1));   // "c"
  r.list.Item(0)->SetImageIndex(2);
  r.list.AlphaSort();
  EXPECT_EQ(r.Order(), "abc");
  EXPECT_EQ(r.list.Selected()->SubItem(0), "c");   // the selection moves with its item
  EXPECT_FALSE(r.list.Item(1)->icon(0).isNull());  // "b" keeps its image
  // Equal items keep their order; a comparison that is no order ends.
  r.list.OnCompare = [](TListItem*, TListItem*) { return 0; };
  r.list.AlphaSort();
  EXPECT_EQ(r.Order(), "abc");
  // Every item claims to come before every other, so no final order can be expected. The test asks
  // only that the sort returns and that no item is lost or doubled.
  r.list.OnCompare = [](TListItem*, TListItem*) { return -1; };
  r.list.AlphaSort();
  EXPECT_EQ(r.list.Count(), 3);
}

TEST(ListView, ClickAndColumnWidths) {
  Report r;
  r.list.show();
  // Lets the pending show and layout events run first, so that the row rectangle used for the
  // click matches what is on the screen.
  QApplication::processEvents();
  int clicks = 0;
  r.list.OnClick = [&clicks] { ++clicks; };
  QTest::mouseClick(r.list.viewport(), Qt::LeftButton, {},
                    r.list.visualItemRect(r.list.Item(2)).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(r.list.Selected(), r.list.Item(2));
  // Null clears the selection and is not an error.
  r.list.SetSelected(nullptr);
  EXPECT_EQ(r.list.Selected(), nullptr);

  EXPECT_EQ(r.list.ColumnWidth(0), 20);
  // Column 0 was added with true as its last argument, which fixes its width against dragging.
  EXPECT_EQ(r.list.header()->sectionResizeMode(0), QHeaderView::Fixed);
  r.list.header()->resizeSection(1, 60);   // below its minimum: kept at 100
  EXPECT_EQ(r.list.ColumnWidth(1), 100);
  r.list.header()->resizeSection(1, 150);
  EXPECT_EQ(r.list.ColumnWidth(1), 150);
  r.list.SetColumnCaption(2, "State");
  EXPECT_EQ(r.list.ColumnCaption(2), "State");
  // Asking for a column that does not exist gives an empty caption.
  EXPECT_EQ(r.list.ColumnCaption(9), "");
}

TEST(TreeView, NodesLevelsImagesAndChanges) {
  TImageList images;
  images.Set(0, Filled(Qt::red));
  images.Set(3, Filled(Qt::blue));
  TTreeView tree;
  tree.SetImages(&images);
  std::vector<int32_t> changes;
  tree.OnChange = [&changes](TTreeNode* n) { changes.push_back(n->Data); };
  TTreeNode* root = tree.AddChild(nullptr, "root");
  root->ImageIndex = 0;
  root->SelectedIndex = 3;
  // The indexes are plain fields, so assigning them changes nothing on the screen. UpdateImages
  // has to be called afterwards to put the icon on the node.
  tree.UpdateImages(root);
  TTreeNode* child = tree.AddChild(root, "child");
  child->Data = 7;
  TTreeNode* grandchild = tree.AddChild(child, "grandchild");
  EXPECT_EQ(root->Level(), 0);
  EXPECT_EQ(child->Level(), 1);
  EXPECT_EQ(grandchild->Level(), 2);
  EXPECT_EQ(child->Parent(), root);
  EXPECT_EQ(tree.Count(), 3);
  // Nodes are numbered from top to bottom through all levels: root is 0, child 1 and grandchild 2.
  // One past the last gives null.
  EXPECT_EQ(tree.Node(2), grandchild);
  EXPECT_EQ(tree.Node(3), nullptr);
  tree.FullExpand();
  EXPECT_TRUE(child->isExpanded());

  // Icons have no comparison of their own, so the pictures are compared by their pixels: red for
  // ImageIndex 0, blue for SelectedIndex 3.
  const QImage unselected = root->icon(0).pixmap(16, 16).toImage();
  tree.SetSelected(root);
  const QImage selected = root->icon(0).pixmap(16, 16).toImage();
  EXPECT_NE(unselected, selected);   // the selected image
  tree.SetSelected(child);
  EXPECT_EQ(tree.Selected(), child);
  // Moving the selection to the child must also give the root its unselected picture back.
  EXPECT_EQ(root->icon(0).pixmap(16, 16).toImage(), unselected);
  // Each change is recorded by the node's Data: root was left at 0 and the child has 7.
  EXPECT_EQ(changes, (std::vector<int32_t>{0, 7}));
  tree.Clear();   // no change reported while clearing
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(tree.Count(), 0);
  EXPECT_EQ(tree.Selected(), nullptr);
}

TEST(TreeView, Click) {
  TTreeView tree;
  tree.resize(200, 100);
  TTreeNode* node = tree.AddChild(nullptr, "node");
  tree.show();
  QApplication::processEvents();
  int clicks = 0;
  tree.OnClick = [&clicks] { ++clicks; };
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tree.Selected(), node);
}

TEST(SplitterPanel, MinimumPaneAndSmoothSteps) {
  TSplitterPanel panel;
  auto* left = new QWidget;
  auto* right = new QWidget;
  panel.AddPane(left);
  panel.AddPane(right);
  panel.resize(300, 100);
  panel.show();
  QApplication::processEvents();
  EXPECT_EQ(panel.SplitterWidth(), 3);
  EXPECT_EQ(panel.MinPaneSize(), 30);
  EXPECT_EQ(left->minimumWidth(), 30);
  panel.MoveSplitter(5);     // not below the minimum
  EXPECT_EQ(panel.FirstPaneSize(), 30);
  panel.MoveSplitter(131);
  EXPECT_EQ(panel.FirstPaneSize(), 131);
  // Of the 300 pixels, 3 go to the splitter and 30 to the right pane, so the left pane stops at
  // 267.
  panel.MoveSplitter(400);   // the other pane keeps its minimum too
  EXPECT_EQ(panel.FirstPaneSize(), 300 - 3 - 30);

  panel.SetSmoothSteps(4, 5);
  // With steps set, the move from 267 to 100 is spread over time. The first step is made inside
  // this call, so right after it the size lies strictly between the two.
  panel.MoveSplitter(100);
  EXPECT_LT(panel.FirstPaneSize(), 267);   // the first step at once
  EXPECT_GT(panel.FirstPaneSize(), 100);
  // The later steps need a running event loop. qWaitFor processes events while it waits, for up to
  // 2 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&panel] { return panel.FirstPaneSize() == 100; }, 2000));
  // A new minimum also reaches panes that were added earlier.
  panel.SetMinPaneSize(50);
  EXPECT_EQ(right->minimumWidth(), 50);
}

TEST(HeaderPanel, ClientFillsTheBodyBelowTheHeader) {
  THeaderPanel panel;
  panel.SetCaption("Groups");
  // SetClient makes the panel the parent of this widget, so the panel deletes it and the test must
  // not.
  auto* client = new QWidget;
  panel.SetClient(client);
  panel.resize(131, 200);
  panel.show();
  QApplication::processEvents();
  EXPECT_EQ(panel.Caption(), "Groups");
  EXPECT_EQ(client->parentWidget(), &panel);
  EXPECT_GT(panel.HeaderHeight(), 10);
  EXPECT_EQ(client->geometry(), QRect(0, panel.HeaderHeight(), 131, 200 - panel.HeaderHeight()));
}

TEST(TitleBar, GradientCaptionAndImage) {
  // The low byte is red and the third byte is blue, the reverse of the usual RGB order, so
  // 0xFF0000 is pure blue.
  EXPECT_EQ(ColorFromValue(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ColorFromValue(0x0000FF), QColor(255, 0, 0));
  TImageList images;
  images.Set(0, Filled(Qt::green));
  TTitleBar bar;
  bar.resize(300, 25);
  bar.SetImages(&images);
  bar.SetImageIndex(0);
  bar.SetStartColor(ColorFromValue(0xFF0000));
  bar.SetEndColor(Qt::black);
  bar.SetCaption("Title");
  const QImage shot = bar.grab().toImage();
  // The image starts at x 4 and the caption further right, so this pixel shows the bare gradient.
  const QColor start = shot.pixelColor(1, 1);            // the start colour at the left
  EXPECT_GE(start.blue(), 250);
  EXPECT_EQ(start.red() + start.green(), 0);
  // The caption's area ends 4 pixels before the right edge, at 296, so only the gradient is seen
  // at 298.
  EXPECT_LT(shot.pixelColor(298, 1).blue(), 10);         // the end colour at the right
  // The image of 16 by 16 starts at x 4 and y (25 - 16) / 2 = 4, which puts its centre at (12,
  // 12).
  EXPECT_EQ(shot.pixelColor(4 + 8, 12), QColor(Qt::green));   // the image
  EXPECT_FALSE(bar.Hot());
}
