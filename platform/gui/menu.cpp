/*
 * Keeps a tree of menu items, each owning its sub-items, one action and, once it has had a
 * sub-item, a menu. Setters store the value and call Update, which copies the model onto the
 * action. The same action object is added to the parent's menu and also to a menu bar or pop-up,
 * so one update reaches them all. Triggering the action leads to Click, which calls OnClick. The
 * bar is refilled through the root item's OnItemsChanged; a pop-up is rebuilt on each Popup.
 */
#include "platform/gui/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QWidget>

namespace gui {

TMenuItem::TMenuItem(const QString& caption) : caption_(caption), action_(new QAction) {
  QObject::connect(action_.get(), &QAction::triggered, [this] { Click(); });
  Update();
}

TMenuItem::~TMenuItem() {
  // Sub-items first: their actions leave the menu before it goes.
  items_.clear();
  // Detaches the menu from the action while both still exist, so the action is not left pointing
  // at a deleted menu.
  if (action_) action_->setMenu(static_cast<QMenu*>(nullptr));
  menu_.reset();
  action_.reset();
}

void TMenuItem::SetCaption(const QString& caption) {
  caption_ = caption;
  Update();
}

void TMenuItem::SetVisible(bool on) {
  visible_ = on;
  Update();
}

void TMenuItem::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  Update();
}

void TMenuItem::SetDefault(bool on) {
  default_ = on;
  Update();
}

void TMenuItem::SetPicture(const QImage& picture) {
  picture_ = picture;
  Update();
}

void TMenuItem::Update() {
  action_->setSeparator(IsSeparator());
  action_->setText(IsSeparator() ? QString() : caption_);
  action_->setVisible(visible_);
  action_->setEnabled(enabled_);
  // An unchecked item is not checkable either, so choosing it does not let Qt put a mark on it.
  action_->setCheckable(checked_);
  action_->setChecked(checked_);
  action_->setIcon(picture_.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture_)));
  QFont f = action_->font();
  f.setBold(default_);
  action_->setFont(f);
  // A menu has one default action. A default item claims that place; another gives it up only if
  // it holds it itself, so updating a plain sibling leaves the default alone.
  if (parent_ && parent_->menu_) {
    if (default_) parent_->menu_->setDefaultAction(action_.get());
    else if (parent_->menu_->defaultAction() == action_.get())
      parent_->menu_->setDefaultAction(nullptr);
  }
}

void TMenuItem::EnsureMenu() {
  if (menu_) return;
  menu_.reset(new QMenu);
  QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
    if (OnPopup) OnPopup(*this);
  });
  action_->setMenu(menu_.get());
}

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) { return Insert(Count(), std::move(item)); }

TMenuItem* TMenuItem::Add(const QString& caption) {
  return Add(std::make_unique<TMenuItem>(caption));
}

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
  if (!item) return nullptr;
  if (index < 0 || index > Count()) index = Count();
  EnsureMenu();
  TMenuItem* raw = item.get();
  // Looked up before the insertion shifts positions: inserting X at 1 into A, B, C finds B and
  // gives A, X, B, C. At the end it is null, which appends.
  QAction* before = index < Count() ? items_[size_t(index)]->action_.get() : nullptr;
  items_.insert(items_.begin() + index, std::move(item));
  menu_->insertAction(before, raw->action_.get());
  raw->Attach(this);
  if (OnItemsChanged) OnItemsChanged();
  return raw;
}

void TMenuItem::Attach(TMenuItem* parent) {
  parent_ = parent;
  Update();
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The action leaves the menu before erase destroys the item, and the callback runs last so that
  // it sees the shortened list.
  if (menu_) menu_->removeAction(items_[size_t(index)]->action_.get());
  items_.erase(items_.begin() + index);
  if (OnItemsChanged) OnItemsChanged();
}

void TMenuItem::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

TMenuItem* TMenuItem::Item(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

TMenuItem* TMenuItem::Find(const QString& name) const {
  for (const auto& i : items_)
    if (i->name_ == name) return i.get();
  return nullptr;
}

void TMenuItem::Click() {
  if (!enabled_ || !visible_ || IsSeparator()) return;
  if (OnClick) OnClick(*this);
}

TMainMenu::TMainMenu() {
  // This callback keeps the bar in step; replacing it on Items stops later additions from showing
  // there.
  Items.OnItemsChanged = [this] { Refill(); };
}

TMainMenu::~TMainMenu() {
  // The bar belongs to its form; it must not keep actions that go with us.
  if (bar_) bar_->clear();
}

QMenuBar* TMainMenu::Attach(QWidget* form) {
  bar_ = new QMenuBar(form);
  bar_->setNativeMenuBar(false);
  QObject::connect(bar_, &QObject::destroyed, [this] { bar_ = nullptr; });
  Refill();
  bar_->setGeometry(0, 0, form->width(), bar_->sizeHint().height());
  bar_->show();
  return bar_;
}

int TMainMenu::Height() const { return bar_ ? bar_->sizeHint().height() : 0; }

void TMainMenu::Refill() {
  if (!bar_) return;
  bar_->clear();
  for (int i = 0; i < Items.Count(); ++i) bar_->addAction(Items.Item(i)->Action());
}

namespace {
TPopupMenu::PopupHook g_popupHook;
}

TPopupMenu::TPopupMenu() = default;

TPopupMenu::~TPopupMenu() {
  if (menu_) menu_->clear();
}

void TPopupMenu::SetPopupHook(PopupHook hook) { g_popupHook = std::move(hook); }

void TPopupMenu::Popup(int x, int y) {
  // Runs before the menu is built, so the handler can still change Items.
  if (OnPopup) OnPopup(*this);
  if (menu_) menu_->clear();
  menu_.reset(new QMenu);
  for (int i = 0; i < Items.Count(); ++i) {
    TMenuItem* item = Items.Item(i);
    menu_->addAction(item->Action());
    if (item->Default()) menu_->setDefaultAction(item->Action());
  }
  if (g_popupHook) {
    g_popupHook(*this);
    return;
  }
  menu_->exec(QPoint(x, y));
}

}  // namespace gui
