/*
 * Tests cursors kept by number against the state Qt holds for the whole process: the override
 * cursor and the mouse position. A number leads to a registered cursor first, then to a built-in
 * shape, and otherwise to the arrow. Because the override outlives a TScreenCursors object's test,
 * the tests that set one go back to the default cursor at the end and check that none is left.
 */
#include "platform/gui/cursors.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

// Picture and mask are filled completely, so cursors made here differ just by size and hot spot,
// which is what the tests compare.
gui::CursorArt Square(int size, QPoint hot) {
  gui::CursorArt art;
  art.picture = QBitmap(size, size);
  art.picture.fill(Qt::color1);
  art.mask = QBitmap(size, size);
  art.mask.fill(Qt::color1);
  art.hotSpot = hot;
  return art;
}

TEST(ScreenCursors, BuiltinNumbersAreQtShapes) {
  struct Case {
    int n;
    Qt::CursorShape shape;
  };
  const Case cases[] = {
      {gui::kCursorDefault, Qt::ArrowCursor},     {gui::kCursorArrow, Qt::ArrowCursor},
      {gui::kCursorHourGlass, Qt::WaitCursor},    {gui::kCursorCross, Qt::CrossCursor},
      {gui::kCursorNoDrop, Qt::ForbiddenCursor},  {gui::kCursorNone, Qt::BlankCursor},
      {gui::kCursorIBeam, Qt::IBeamCursor},       {gui::kCursorSizeNS, Qt::SizeVerCursor},
      {gui::kCursorSizeWE, Qt::SizeHorCursor},    {gui::kCursorHandPoint, Qt::PointingHandCursor},
      {gui::kCursorSizeAll, Qt::SizeAllCursor},   {gui::kCursorHelp, Qt::WhatsThisCursor},
  };
  gui::TScreenCursors screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Starts from a shape that is not in the table, so a call that leaves it unset fails the
    // comparison.
    Qt::CursorShape shape = Qt::BitmapCursor;
    ASSERT_TRUE(gui::BuiltinShape(c.n, shape));
    EXPECT_EQ(shape, c.shape);
    EXPECT_EQ(screen.Cursor(c.n).shape(), c.shape);
    // Built-in numbers resolve without an entry; Registered tells about entries made by Register
    // alone.
    EXPECT_FALSE(screen.Registered(c.n));
  }
  Qt::CursorShape shape;
  EXPECT_FALSE(gui::BuiltinShape(1, shape));
  // One below the lowest built-in number, to test the edge of the range.
  EXPECT_FALSE(gui::BuiltinShape(gui::kFirstBuiltinCursor - 1, shape));
  // A number that names nothing gives the default cursor.
  EXPECT_EQ(screen.Cursor(31).shape(), Qt::ArrowCursor);
  EXPECT_EQ(screen.Cursor(-100).shape(), Qt::ArrowCursor);
}

TEST(ScreenCursors, RegisteredCursorsAreFoundByNumberUntilRemoved) {
  gui::TScreenCursors screen;
  screen.Register(30, Square(32, {3, 4}).ToCursor());
  ASSERT_TRUE(screen.Registered(30));
  QCursor c = screen.Cursor(30);
  EXPECT_EQ(c.shape(), Qt::BitmapCursor);
  EXPECT_EQ(c.hotSpot(), QPoint(3, 4));
  EXPECT_EQ(c.bitmap().size(), QSize(32, 32));
  EXPECT_FALSE(screen.Registered(31));

  // Over a built-in number the registered cursor wins until it is removed.
  screen.Register(gui::kCursorArrow, Square(16, {0, 0}).ToCursor());
  EXPECT_EQ(screen.Cursor(gui::kCursorArrow).shape(), Qt::BitmapCursor);
  screen.Unregister(gui::kCursorArrow);
  EXPECT_EQ(screen.Cursor(gui::kCursorArrow).shape(), Qt::ArrowCursor);
  // With its entry gone, 30 names nothing and falls back to the arrow, while the built-in number
  // above fell back to its own shape.
  screen.Unregister(30);
  EXPECT_EQ(screen.Cursor(30).shape(), Qt::ArrowCursor);
}

TEST(ScreenCursors, CursorMadeOnFirstUseIsMadeOnceAndIsTheSame) {
  gui::TScreenCursors screen;
  int made = 0;
  screen.Register(30, [&made] {
    ++made;
    return Square(32, {3, 4}).ToCursor();
  });
  EXPECT_TRUE(screen.Registered(30));
  // Registering just stores the function; the first Cursor(30) calls it, and the second one below
  // reuses the result.
  EXPECT_EQ(made, 0);
  const QCursor c = screen.Cursor(30);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(c.shape(), Qt::BitmapCursor);
  EXPECT_EQ(c.hotSpot(), QPoint(3, 4));
  // Compared as QImage, whose == looks at the pixels.
  EXPECT_EQ(c.bitmap().toImage(), Square(32, {3, 4}).picture.toImage());
  EXPECT_EQ(c.mask().toImage(), Square(32, {3, 4}).mask.toImage());
  EXPECT_EQ(screen.Cursor(30).hotSpot(), QPoint(3, 4));
  EXPECT_EQ(made, 1);

  // Registered over the current cursor: made at once, as it shows.
  screen.SetCurrent(31);
  screen.Register(31, [&made] {
    ++made;
    return Square(32, {5, 6}).ToCursor();
  });
  EXPECT_EQ(made, 2);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(5, 6));
  // A plain cursor registered over a waiting one replaces it unmade.
  screen.Register(32, [&made] {
    ++made;
    return QCursor();
  });
  screen.Register(32, Square(16, {1, 1}).ToCursor());
  EXPECT_EQ(screen.Cursor(32).hotSpot(), QPoint(1, 1));
  // Still 2: the function first registered for 32 was dropped without being called.
  EXPECT_EQ(made, 2);
  screen.SetCurrent(gui::kCursorDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ScreenCursors, CurrentCursorOverridesEveryControlUntilDefault) {
  gui::TScreenCursors screen;
  screen.Register(40, Square(32, {16, 16}).ToCursor());
  EXPECT_EQ(screen.Current(), gui::kCursorDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  screen.SetCurrent(gui::kCursorHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // This has to replace the hourglass's override. Qt keeps overrides on a stack, so if a second
  // one were pushed, removing it below would bring the hourglass back.
  screen.SetCurrent(40);
  EXPECT_EQ(screen.Current(), 40);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(16, 16));

  screen.SetCurrent(gui::kCursorDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);   // one override, not a stack
}

TEST(ScreenCursors, ControlTakesCursorByNumber) {
  gui::TScreenCursors screen;
  screen.Register(79, Square(32, {1, 2}).ToCursor());
  QWidget form;
  // The form owns the control and deletes it.
  QWidget& w = *new QWidget(&form);
  screen.Apply(&w, gui::kCursorCross);
  EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
  screen.Apply(&w, 79);
  EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(w.cursor().hotSpot(), QPoint(1, 2));
  screen.Apply(&w, gui::kCursorDefault);
  // The default number removes the control's own cursor instead of setting an arrow, so the
  // control takes its parent's cursor again.
  EXPECT_FALSE(w.testAttribute(Qt::WA_SetCursor));
  screen.Apply(nullptr, 79);   // no control: nothing
}

TEST(ScreenCursors, HiddenCursorIsBlankUntilShownAsOftenAsHidden) {
  gui::TScreenCursors screen;
  EXPECT_TRUE(screen.CursorShown());
  // The count starts at 0, and the cursor is shown only when it is not negative. Two hides take it
  // to -2, so the first show, giving -1, still leaves it blank.
  EXPECT_EQ(screen.ShowCursor(false), -1);
  EXPECT_EQ(screen.ShowCursor(false), -2);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  // The new current cursor is remembered while hidden and appears once the count is back at 0.
  screen.SetCurrent(gui::kCursorHourGlass);   // still hidden
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
  EXPECT_EQ(screen.ShowCursor(true), -1);
  EXPECT_FALSE(screen.CursorShown());
  EXPECT_EQ(screen.ShowCursor(true), 0);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  screen.SetCurrent(gui::kCursorDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ScreenCursors, ClippedMouseStaysInsideTheRectangle) {
  gui::TScreenCursors screen;
  // Without a clip the position is taken as given; it lies outside the rectangle set next, which
  // has to pull it in.
  screen.SetCursorPos(500, 400);
  EXPECT_EQ(QCursor::pos(), QPoint(500, 400));
  screen.ClipCursor(100, 50, 300, 250);
  ASSERT_TRUE(screen.Clip());
  // Right and bottom edges are exclusive: 300 - 100 = 200 pixels wide, with 299 as the last column
  // and 249 as the last row.
  EXPECT_EQ(*screen.Clip(), QRect(100, 50, 200, 200));
  EXPECT_EQ(QCursor::pos(), QPoint(299, 249));   // moved in at once
  screen.SetCursorPos(10, 400);
  // Each axis is limited by itself: x = 10 rises to 100 and y = 400 drops to 249.
  EXPECT_EQ(QCursor::pos(), QPoint(100, 249));
  screen.SetCursorPos(150, 60);
  EXPECT_EQ(QCursor::pos(), QPoint(150, 60));

  screen.ClipCursor(300, 250, 100, 50);   // reversed edges
  // The edges are put in order first, which gives the same rectangle as before.
  EXPECT_EQ(*screen.Clip(), QRect(100, 50, 200, 200));
  screen.ClipCursor(40, 40, 40, 40);      // empty: one point
  EXPECT_EQ(QCursor::pos(), QPoint(40, 40));
  screen.ReleaseClip();
  EXPECT_FALSE(screen.Clip());
  // This point is outside the last clip, so reaching it shows that the limit is gone.
  screen.SetCursorPos(10, 20);
  EXPECT_EQ(QCursor::pos(), QPoint(10, 20));
}

}  // namespace
