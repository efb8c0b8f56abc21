// Menus: a tree of items (caption, visibility, enabled and checked state,
// default item, picture, click handler), shown as a form's menu bar or as a
// pop-up menu.
//
// An item whose caption is "-" is a separator; separators are items like
// any other (they count, they can be hidden). An item with sub-items opens
// them; one without is clicked. The model is the truth: every change of an
// item shows at once in every menu that holds it, whether the menu is open
// or not.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace gui {

class TMenuItem {
 public:
  explicit TMenuItem(const QString& caption = QString());
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  bool IsSeparator() const { return caption_ == QLatin1String("-"); }
  // A name the program finds the item by (a language code, ...).
  void SetName(const QString& name) { name_ = name; }
  QString Name() const { return name_; }
  void SetVisible(bool on);
  bool Visible() const { return visible_; }
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  void SetChecked(bool on);
  bool Checked() const { return checked_; }
  // The default item of its menu is drawn in bold.
  void SetDefault(bool on);
  bool Default() const { return default_; }
  // An empty image shows none.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  int32_t Tag = 0;

  // Called with the item when it is clicked.
  std::function<void(TMenuItem&)> OnClick;
  // Called with the item before its sub-items open.
  std::function<void(TMenuItem&)> OnPopup;
  // Called after a sub-item was added or deleted (the menu bar follows).
  std::function<void()> OnItemsChanged;

  // Sub-items. Add takes ownership and returns the item; Insert places it
  // before position index (at the end when index is past the last).
  TMenuItem* Add(std::unique_ptr<TMenuItem> item);
  TMenuItem* Add(const QString& caption);
  TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
  // REQUIRES: 0 <= index < Count(); an index outside is ignored.
  void Delete(int index);
  void Clear();
  int Count() const { return int(items_.size()); }
  // REQUIRES: 0 <= index < Count(); null outside.
  TMenuItem* Item(int index) const;
  // The first sub-item of that name, null when none.
  TMenuItem* Find(const QString& name) const;
  TMenuItem* Parent() const { return parent_; }

  // Runs the click as the menu would (the handler; nothing when disabled
  // or hidden).
  void Click();

  // The Qt objects that show the item (for the menus and for tests).
  QAction* Action() const { return action_.get(); }
  // The item's sub-menu, made when the first sub-item is added.
  QMenu* SubMenu() const { return menu_.get(); }

 private:
  void Attach(TMenuItem* parent);
  void Update();
  void EnsureMenu();

  QString caption_;
  QString name_;
  bool visible_ = true;
  bool enabled_ = true;
  bool checked_ = false;
  bool default_ = false;
  QImage picture_;
  TMenuItem* parent_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QAction> action_;
};

// The menu bar of a form: its top-level items are the sub-items of Items.
class TMainMenu {
 public:
  TMainMenu();
  ~TMainMenu();
  TMainMenu(const TMainMenu&) = delete;
  TMainMenu& operator=(const TMainMenu&) = delete;

  TMenuItem Items;
  // Puts the bar on the form (along its top edge, parent's width); the bar
  // follows later additions to Items. Returns the bar, owned by the form.
  QMenuBar* Attach(QWidget* form);
  QMenuBar* Bar() const { return bar_; }
  // Height of the bar as the form shows it.
  int Height() const;

 private:
  void Refill();
  QMenuBar* bar_ = nullptr;
};

// A menu shown at a point of the screen.
class TPopupMenu {
 public:
  TPopupMenu();
  ~TPopupMenu();
  TPopupMenu(const TPopupMenu&) = delete;
  TPopupMenu& operator=(const TPopupMenu&) = delete;

  TMenuItem Items;
  std::function<void(TPopupMenu&)> OnPopup;
  // Shows the menu at (x, y), screen coordinates, until an item is chosen or
  // the menu is dismissed; the chosen item's OnClick has run when it
  // returns. Tests answer it with SetPopupHook.
  void Popup(int x, int y);

  // Hook for tests: called in place of showing the menu, with the menu it
  // would show; it may click an item of the model.
  using PopupHook = std::function<void(TPopupMenu&)>;
  static void SetPopupHook(PopupHook hook);

  // The menu last built for Popup (valid until the next Popup).
  QMenu* Menu() const { return menu_.get(); }

 private:
  std::unique_ptr<QMenu> menu_;
};

}  // namespace gui
