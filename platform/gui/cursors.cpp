#include "platform/gui/cursors.h"

#include <QGuiApplication>
#include <QWidget>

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
static_assert(sizeof kShapes / sizeof kShapes[0] == 1 - kFirstBuiltinCursor,
              "one shape per built-in number");

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

}  // namespace

bool BuiltinShape(int n, Qt::CursorShape& shape) {
  if (n > 0 || n < kFirstBuiltinCursor) return false;
  shape = kShapes[-n];
  return true;
}

void TScreenCursors::Register(int n, const QCursor& cursor) {
  own_[n] = cursor;
  if (overriding_ && current_ == n) QGuiApplication::changeOverrideCursor(cursor);
}

void TScreenCursors::Unregister(int n) {
  own_.erase(n);
  if (overriding_ && current_ == n) QGuiApplication::changeOverrideCursor(Cursor(n));
}

QCursor TScreenCursors::Cursor(int n) const {
  auto it = own_.find(n);
  if (it != own_.end()) return it->second;
  Qt::CursorShape shape = Qt::ArrowCursor;
  BuiltinShape(n, shape);
  return QCursor(shape);
}

void TScreenCursors::SetCurrent(int n) {
  if (n == current_) return;
  current_ = n;
  if (!HaveGuiApp()) return;
  if (n == kCursorDefault && !Registered(n)) {
    if (overriding_) QGuiApplication::restoreOverrideCursor();
    overriding_ = false;
  } else if (overriding_) {
    QGuiApplication::changeOverrideCursor(Cursor(n));
  } else {
    QGuiApplication::setOverrideCursor(Cursor(n));
    overriding_ = true;
  }
}

void TScreenCursors::Apply(QWidget* control, int n) const {
  if (!control) return;
  if (n == kCursorDefault && !Registered(n)) control->unsetCursor();
  else control->setCursor(Cursor(n));
}

TScreenCursors& Screen() {
  static TScreenCursors screen;
  return screen;
}

}  // namespace gui
