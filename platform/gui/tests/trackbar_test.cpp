/*
 * Checks that turning a track bar swaps its sides about a fixed top left corner, and that the
 * position is held inside a range whose bounds may be given crossed.
 */
#include "platform/gui/trackbar.h"

#include <gtest/gtest.h>

using gui::TTrackBar;

TEST(TrackBar, TurningSwapsWidthAndHeightInPlace) {
  QWidget form;
  TTrackBar bar(&form);
  bar.setGeometry(20, 30, 120, 30);
  bar.SetOrientation(TTrackBar::Orientation::Vertical);
  EXPECT_EQ(bar.GetOrientation(), TTrackBar::Orientation::Vertical);
  EXPECT_EQ(bar.geometry(), QRect(20, 30, 30, 120));
  bar.SetOrientation(TTrackBar::Orientation::Vertical);   // already so: unchanged
  EXPECT_EQ(bar.geometry(), QRect(20, 30, 30, 120));
  bar.SetOrientation(TTrackBar::Orientation::Horizontal);
  EXPECT_EQ(bar.geometry(), QRect(20, 30, 120, 30));
}

TEST(TrackBar, PositionStaysInsideTheRange) {
  QWidget form;
  TTrackBar bar(&form);
  // In the last case the bounds cross: SetMin(10) on 0..10 gives 10..10, SetMax(2) then pulls the
  // minimum down to 2..2, and the position 5 ends at 2.
  struct Case {
    int min, max, position, wantMin, wantMax, wantPosition;
  } cases[] = {
      {0, 100, 40, 0, 100, 40},  {0, 100, 100, 0, 100, 100}, {0, 100, 101, 0, 100, 100},
      {-5, 5, -6, -5, 5, -5},    {10, 2, 5, 2, 2, 2},
  };
  for (const Case& c : cases) {
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Min(), c.wantMin) << c.min << ".." << c.max;
    EXPECT_EQ(bar.Max(), c.wantMax) << c.min << ".." << c.max;
    EXPECT_EQ(bar.Position(), c.wantPosition) << c.position;
    bar.SetMin(0);
    bar.SetMax(10);
  }
}
