// The screen's cursor table: cursors by number, as the forms and the scene
// engine name them.
//
// Numbers 0 and below are the built-in cursors (0 is the default cursor of
// a control, the negative numbers are the standard shapes, mapped to Qt's
// own); the program registers its own drawn cursors under positive
// numbers. A number that names no cursor gives the default cursor.
//
// The current screen cursor (0 = every control shows its own cursor; any
// other number overrides them all) is an application override cursor, and
// so is the blank cursor while the cursor is hidden.
//
// The mouse can be confined to a rectangle of the screen. Without a way to
// hold the system's pointer, the rectangle is kept, the pointer is moved
// into it when it is set, and every move of the pointer by the program
// stays inside it.
//
// Everything works on the offscreen platform.
#pragma once

#include <QBitmap>
#include <QCursor>
#include <QPoint>
#include <QRect>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace gui {

// The built-in cursor numbers.
enum BuiltinCursor : int {
  kCursorDefault = 0,
  kCursorNone = -1,
  kCursorArrow = -2,
  kCursorCross = -3,
  kCursorIBeam = -4,
  kCursorSize = -5,
  kCursorSizeNESW = -6,
  kCursorSizeNS = -7,
  kCursorSizeNWSE = -8,
  kCursorSizeWE = -9,
  kCursorUpArrow = -10,
  kCursorHourGlass = -11,
  kCursorDrag = -12,
  kCursorNoDrop = -13,
  kCursorHSplit = -14,
  kCursorVSplit = -15,
  kCursorMultiDrag = -16,
  kCursorSqlWait = -17,
  kCursorNo = -18,
  kCursorAppStart = -19,
  kCursorHelp = -20,
  kCursorHandPoint = -21,
  kCursorSizeAll = -22,
};
constexpr int kFirstBuiltinCursor = kCursorSizeAll;   // the lowest built-in number

// The Qt shape of a built-in number; false for a number that is not built in.
bool BuiltinShape(int n, Qt::CursorShape& shape);

// A drawn cursor: a one-bit picture, its mask (same size) and the hotspot.
// A pixel shows black where picture and mask are set, white where only the
// mask is set, and nothing where the mask is clear.
struct CursorArt {
  QBitmap picture;
  QBitmap mask;
  QPoint hotSpot;
  bool IsNull() const { return picture.isNull() || mask.isNull(); }
  QCursor ToCursor() const { return QCursor(picture, mask, hotSpot.x(), hotSpot.y()); }
};

class TScreenCursors {
 public:
  // Cursors[n] := cursor. Registering over a number replaces the cursor it
  // had, a built-in one included.
  void Register(int n, const QCursor& cursor);
  // The same for a cursor made on first use: make() runs once, the first
  // time cursor n is asked for (a drawn cursor then costs nothing until it
  // is shown). REQUIRES: make is callable.
  void Register(int n, std::function<QCursor()> make);
  void Unregister(int n);
  // Registered by the program (built-in numbers do not count).
  bool Registered(int n) const { return own_.count(n) != 0; }
  // Cursors[n]: the registered cursor, else the built-in shape, else the
  // default cursor.
  QCursor Cursor(int n) const;

  // The current screen cursor.
  int Current() const { return current_; }
  void SetCurrent(int n);

  // A control takes cursor n (0: the control's default cursor).
  void Apply(QWidget* control, int n) const;

  // The display counter: showing adds one, hiding takes one away, and the
  // cursor shows while the counter is 0 or more. Returns the new counter.
  int ShowCursor(bool show);
  bool CursorShown() const { return shown_ >= 0; }

  // Confines the mouse to the screen rectangle from (left, top) up to but
  // not including (right, bottom); reversed edges are swapped.
  void ClipCursor(int left, int top, int right, int bottom);
  void ReleaseClip() { clip_.reset(); }
  const std::optional<QRect>& Clip() const { return clip_; }
  // Moves the mouse to (x, y) in screen coordinates, inside the clip.
  void SetCursorPos(int x, int y);

 private:
  void Override();

  // A registered cursor, or the way to make it until it is first asked for.
  struct Own {
    mutable std::optional<QCursor> cursor;
    std::function<QCursor()> make;
    const QCursor& Get() const;
  };

  std::map<int, Own> own_;
  int current_ = kCursorDefault;
  bool overriding_ = false;
  int shown_ = 0;
  std::optional<QRect> clip_;
};

// The program's one screen.
TScreenCursors& Screen();

}  // namespace gui
