/*
 * Checks that menu items and the Qt objects behind them stay in step, whether the items stand
 * alone, hang in a menu bar or open as a popup. An item shows its state through its QAction, and
 * the actions of its sub-items are gathered in the QMenu that SubMenu() returns. Choices are made
 * by triggering an action or calling Click(), and the popup is worked from a hook, so no test
 * waits for a user.
 */
#include "platform/gui/menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {

TEST(MenuTest, ItemStateShowsInItsAction) {
  gui::TMenuItem root;
  gui::TMenuItem* a = root.Add("&Open");
  gui::TMenuItem* sep = root.Add("-");
  gui::TMenuItem* b = root.Add("Quit");
  ASSERT_EQ(root.Count(), 3);
  EXPECT_TRUE(sep->IsSeparator());
  EXPECT_TRUE(sep->Action()->isSeparator());
  ASSERT_NE(root.SubMenu(), nullptr);
  EXPECT_EQ(root.SubMenu()->actions().size(), 3);

  a->SetVisible(false);
  b->SetEnabled(false);
  b->SetChecked(true);
  a->SetCaption("Save");
  EXPECT_FALSE(a->Action()->isVisible());
  EXPECT_EQ(a->Action()->text(), "Save");
  EXPECT_FALSE(b->Action()->isEnabled());
  // QAction reports checked only when it is checkable, so this also shows that the item made it
  // so.
  EXPECT_TRUE(b->Action()->isChecked());

  b->SetDefault(true);
  EXPECT_EQ(root.SubMenu()->defaultAction(), b->Action());
  EXPECT_TRUE(b->Action()->font().bold());
  b->SetDefault(false);
  // Taking the default away must clear it in the QMenu too, not just in the item.
  EXPECT_EQ(root.SubMenu()->defaultAction(), nullptr);

  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(Qt::red);
  a->SetPicture(pic);
  EXPECT_FALSE(a->Action()->icon().isNull());

  // Index 1 is the separator, and its action has to leave the QMenu along with it.
  root.Delete(1);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.SubMenu()->actions().size(), 2);
  root.Delete(5);  // outside: ignored
  EXPECT_EQ(root.Count(), 2);
}

TEST(MenuTest, ClicksRunOnlyOnShownEnabledItems) {
  gui::TMenuItem root;
  int clicks = 0;
  gui::TMenuItem* item = root.Add("Go");
  item->OnClick = [&](gui::TMenuItem& i) {
    EXPECT_EQ(&i, item);
    ++clicks;
  };
  item->Action()->trigger();
  EXPECT_EQ(clicks, 1);
  item->SetEnabled(false);
  item->Click();
  // Enabled again, so that being hidden is the one thing that can stop the next click.
  item->SetEnabled(true);
  item->SetVisible(false);
  item->Click();
  EXPECT_EQ(clicks, 1);
}

TEST(MenuTest, TheBarFollowsItemsAddedLater) {
  QWidget form;
  form.resize(400, 300);
  gui::TMainMenu menu;
  gui::TMenuItem* file = menu.Items.Add("File");
  // Attached between two additions: the bar has to take over the item already there and follow the
  // one added later.
  menu.Attach(&form);
  ASSERT_NE(menu.Bar(), nullptr);
  EXPECT_EQ(menu.Bar()->actions().size(), 1);
  gui::TMenuItem* quit = menu.Items.Add("Quit");
  EXPECT_EQ(menu.Bar()->actions().size(), 2);
  EXPECT_EQ(menu.Bar()->actions()[1], quit->Action());
  // A top-level item that gets sub-items later opens them.
  EXPECT_EQ(file->Action()->menu<QMenu*>(), nullptr);
  file->Add("New");
  EXPECT_EQ(file->Action()->menu<QMenu*>(), file->SubMenu());
  EXPECT_GT(menu.Height(), 0);
  menu.Items.Find("x");
  EXPECT_EQ(menu.Items.Find("x"), nullptr);
  quit->SetName("quit");
  EXPECT_EQ(menu.Items.Find("quit"), quit);
}

// The program's style reads the extension arrow of a menu bar (and the
// player buttons' pictures) only when it shows; each is Fusion's own.
TEST(MenuTest, BarTooNarrowForItsItemsShowsFusionsExtensionArrow) {
  // A separate Fusion style serves as the reference for the icons of the style the application
  // runs with.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  for (QStyle::StandardPixmap which :
       {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_MediaPlay, QStyle::SP_MediaPause, QStyle::SP_MediaSkipForward,
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekForward, QStyle::SP_MediaSeekBackward}) {
    SCOPED_TRACE(int(which));
    const QIcon late = QApplication::style()->standardIcon(which);
    const QIcon own = fusion->standardIcon(which);
    EXPECT_FALSE(late.isNull());
    for (int size : {8, 16, 32}) {
      // Equal sizes are checked before the pixels, and the disabled look is compared as well as
      // the normal one.
      EXPECT_EQ(late.actualSize(QSize(size, size)), own.actualSize(QSize(size, size)));
      EXPECT_EQ(late.pixmap(size).toImage(), own.pixmap(size).toImage());
      EXPECT_EQ(late.pixmap(QSize(size, size), QIcon::Disabled).toImage(),
                own.pixmap(QSize(size, size), QIcon::Disabled).toImage());
    }
  }

  QWidget form;
  // 80 pixels cannot hold five captions, so QMenuBar puts the rest behind its extension button.
  form.resize(80, 60);
  gui::TMainMenu menu;
  for (const char* caption : {"File", "Edit", "View", "Language", "Help"}) menu.Items.Add(caption);
  menu.Attach(&form);
  // The button is visible only once the form is shown and the bar has been laid out.
  form.show();
  auto* extension = menu.Bar()->findChild<QToolButton*>();
  ASSERT_NE(extension, nullptr);
  EXPECT_TRUE(extension->isVisible());
  const QIcon own = fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
  EXPECT_EQ(extension->icon().pixmap(16).toImage(), own.pixmap(16).toImage());
  // Grabbing the button makes it paint itself with the icon.
  EXPECT_FALSE(extension->grab().isNull());
}

TEST(MenuTest, PopupShowsTheItemsAndRunsTheChosenOne) {
  gui::TPopupMenu popup;
  int chosen = -1, opened = 0;
  for (int i = 0; i < 3; ++i) {
    gui::TMenuItem* it = popup.Items.Add(i == 1 ? QString("-") : QString("Item %1").arg(i));
    // The tag carries the position, so the same handler body can tell which item was chosen.
    it->Tag = i;
    it->OnClick = [&](gui::TMenuItem& m) { chosen = m.Tag; };
  }
  popup.Items.Item(2)->SetDefault(true);
  popup.OnPopup = [&](gui::TPopupMenu&) { ++opened; };
  // The hook runs within Popup(), when the QMenu is already filled, and triggers the third item in
  // the user's place. It captures nothing and reaches the items through its argument.
  gui::TPopupMenu::SetPopupHook([](gui::TPopupMenu& p) {
    ASSERT_NE(p.Menu(), nullptr);
    EXPECT_EQ(p.Menu()->actions().size(), 3);
    EXPECT_EQ(p.Menu()->defaultAction(), p.Items.Item(2)->Action());
    p.Items.Item(2)->Action()->trigger();
  });
  popup.Popup(10, 10);
  // The hook is set on the class and not on this popup, so it is taken out again for whatever runs
  // next.
  gui::TPopupMenu::SetPopupHook(nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(chosen, 2);
}

}  // namespace
