/*
 * Turns cursor numbers into Qt cursors and keeps the application's override cursor in step with
 * three things: the current number, the show counter and the registered cursors. Methods that
 * change one of these store the new state first and then call Override, which works out the wanted
 * cursor afresh from that state. The clip rectangle is separate state, read only when the program
 * moves the pointer. Without a GUI application the state is still recorded, but Qt is not touched.
 */
#include "platform/gui/cursors.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace gui {

namespace {

// Built-in numbers, from kCursorDefault (index 0) down to kCursorSizeAll.
const Qt::CursorShape kShapes[] = {
    Qt::ArrowCursor,          //  0 default
    Qt::BlankCursor,          // -1 none
    Qt::ArrowCursor,          // -2 arrow
    Qt::CrossCursor,          // -3 cross
    Qt::IBeamCursor,          // -4 text beam
    Qt::SizeAllCursor,        // -5 size (older name of size-all)
    Qt::SizeBDiagCursor,      // -6 size north-east / south-west
    Qt::SizeVerCursor,        // -7 size north / south
    Qt::SizeFDiagCursor,      // -8 size north-west / south-east
    Qt::SizeHorCursor,        // -9 size west / east
    Qt::UpArrowCursor,        // -10 up arrow
    Qt::WaitCursor,           // -11 hourglass
    Qt::DragMoveCursor,       // -12 drag
    Qt::ForbiddenCursor,      // -13 no drop
    Qt::SplitHCursor,         // -14 horizontal split
    Qt::SplitVCursor,         // -15 vertical split
    Qt::DragCopyCursor,       // -16 drag several
    Qt::WaitCursor,           // -17 database wait
    Qt::ForbiddenCursor,      // -18 no
    Qt::BusyCursor,           // -19 application starting
    Qt::WhatsThisCursor,      // -20 help
    Qt::PointingHandCursor,   // -21 hand
    Qt::SizeAllCursor,        // -22 size all
};
// The table is indexed by -n, so it needs 1 - (-22) = 23 entries; a new lowest number without a
// shape stops the build here.
static_assert(sizeof kShapes / sizeof kShapes[0] == 1 - kFirstBuiltinCursor,
              "one shape per built-in number");

// The cast gives null for a plain QCoreApplication as well as for no application at all.
bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

}  // namespace

// Leaves shape untouched when it returns false; Cursor relies on this to keep its preset arrow.
bool BuiltinShape(int n, Qt::CursorShape& shape) {
  if (n > 0 || n < kFirstBuiltinCursor) return false;
  shape = kShapes[-n];
  return true;
}

// Stores the made cursor on the first call, so make is not run again until the number is
// registered anew.
const QCursor& TScreenCursors::Own::Get() const {
  if (!cursor) cursor = make();
  return *cursor;
}

void TScreenCursors::Register(int n, const QCursor& cursor) {
  own_[n] = Own{cursor, nullptr};
  // Replacing the cursor now on screen must refresh the override, which holds the old one.
  if (current_ == n) Override();
}

void TScreenCursors::Register(int n, std::function<QCursor()> make) {
  own_[n] = Own{std::nullopt, std::move(make)};
  if (current_ == n) Override();
}

void TScreenCursors::Unregister(int n) {
  own_.erase(n);
  if (current_ == n) Override();
}

// A registered cursor is looked up first, so it also wins over a built-in number.
QCursor TScreenCursors::Cursor(int n) const {
  auto it = own_.find(n);
  if (it != own_.end()) return it->second.Get();
  Qt::CursorShape shape = Qt::ArrowCursor;
  BuiltinShape(n, shape);
  return QCursor(shape);
}

void TScreenCursors::SetCurrent(int n) {
  if (n == current_) return;
  current_ = n;
  Override();
}

// Calls nest: two hides give -2, one show gives -1 and the cursor stays blank, a second show gives
// 0 and it returns.
int TScreenCursors::ShowCursor(bool show) {
  shown_ += show ? 1 : -1;
  Override();
  return shown_;
}

void TScreenCursors::ClipCursor(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // QRect's right and bottom are inclusive, hence the -1: edges 0 and 800 give 0..799. An empty
  // span such as 5 to 5 keeps one pixel, because std::clamp needs low <= high.
  clip_ = QRect(QPoint(left, top), QPoint(std::max(left, right - 1), std::max(top, bottom - 1)));
  if (HaveGuiApp()) SetCursorPos(QCursor::pos().x(), QCursor::pos().y());
}

void TScreenCursors::SetCursorPos(int x, int y) {
  if (clip_) {
    x = std::clamp(x, clip_->left(), clip_->right());
    y = std::clamp(y, clip_->top(), clip_->bottom());
  }
  if (HaveGuiApp()) QCursor::setPos(x, y);
}

// One override cursor at most: blank while hidden, else the current screen
// cursor unless that is the default.
void TScreenCursors::Override() {
  if (!HaveGuiApp()) return;
  std::optional<QCursor> want;
  // Hiding outranks any current cursor. Number 0 normally means no override, but a cursor
  // registered under 0 does override.
  if (shown_ < 0) want = QCursor(Qt::BlankCursor);
  else if (current_ != kCursorDefault || Registered(current_)) want = Cursor(current_);
  if (!want) {
    if (overriding_) QGuiApplication::restoreOverrideCursor();
    overriding_ = false;
  } else if (overriding_) {
    QGuiApplication::changeOverrideCursor(*want);
  } else {
    // Qt keeps override cursors on a stack; overriding_ records our single push, so that later
    // changes replace it and one restore removes it.
    QGuiApplication::setOverrideCursor(*want);
    overriding_ = true;
  }
}

void TScreenCursors::Apply(QWidget* control, int n) const {
  if (!control) return;
  // Unsetting lets the control inherit its parent's cursor again, where setting an arrow would pin
  // it.
  if (n == kCursorDefault && !Registered(n)) control->unsetCursor();
  else control->setCursor(Cursor(n));
}

TScreenCursors& Screen() {
  static TScreenCursors screen;
  return screen;
}

}  // namespace gui
