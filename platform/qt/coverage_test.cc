// Coverage arithmetic that the canvas tests do not reach through pixels.
#include "platform/qt/coverage.h"

#include <gtest/gtest.h>

namespace kr::qt {
namespace {

// Pixel (1, 1) gets the higher mark first and (2, 2) the lower one first, so both orders are
// tried.
TEST(CoverageTest, MarksRankPenOverGapOverFill) {
  Coverage c({0, 0, 4, 4});
  c.Mark(1, 1, Cover::kPen);
  c.Mark(1, 1, Cover::kFill);
  c.Mark(2, 2, Cover::kFill);
  c.Mark(2, 2, Cover::kPenGap);
  c.Mark(9, 9, Cover::kPen);  // outside: dropped
  EXPECT_EQ(c.at(1, 1), Cover::kPen);
  EXPECT_EQ(c.at(2, 2), Cover::kPenGap);
  EXPECT_EQ(c.at(9, 9), Cover::kNone);
}

TEST(CoverageTest, EllipseOfOddAndEvenSizesStaysInItsBox) {
  for (int w = 1; w <= 9; ++w) {
    for (int h = 1; h <= 9; ++h) {
      const ws::Rect box{10, 20, 10 + w, 20 + h};
      int count = 0;
      // The scan goes at least five pixels past the box on every side, so a pixel wrongly taken as
      // inside would be met.
      for (int y = 15; y < 35; ++y) {
        for (int x = 5; x < 25; ++x) {
          const bool in = InsideEllipse(box, x, y);
          if (!in) continue;
          ++count;
          EXPECT_TRUE(box.Contains({x, y})) << w << "x" << h;
        }
      }
      EXPECT_GT(count, 0) << w << "x" << h;  // the middle pixel is always in
    }
  }
  EXPECT_FALSE(InsideEllipse({0, 0, 0, 5}, 0, 0));
}

TEST(CoverageTest, HugeEllipsesDoNotOverflow) {
  const ws::Rect box{-30000, -30000, 30000, 30000};
  EXPECT_TRUE(InsideEllipse(box, 0, 0));
  // The offsets are 59999 and 1, and 59999 squared plus 1 is still below 60000 squared.
  EXPECT_TRUE(InsideEllipse(box, 29999, 0));
  EXPECT_FALSE(InsideEllipse(box, 29999, 29999));
}

TEST(CoverageTest, PenWiderThanTheShapeCoversItWhole) {
  Coverage c({0, 0, 10, 10});
  // An inset of 5 turns the edges 2 and 6 into 7 and 1, so the inner box is empty: the fill is
  // dropped and the pen takes all 16 pixels.
  CoverRectangle(c, {2, 2, 6, 6}, 5, true);
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) EXPECT_EQ(c.at(x, y), Cover::kPen);
  }
}

TEST(CoverageTest, DashPatternsAreEmptyOnlyForSolidAndNullPens) {
  EXPECT_TRUE(DashPattern(ws::PenStyle::kSolid).empty());
  EXPECT_TRUE(DashPattern(ws::PenStyle::kNull).empty());
  for (ws::PenStyle s : {ws::PenStyle::kDash, ws::PenStyle::kDot, ws::PenStyle::kDashDot,
                         ws::PenStyle::kDashDotDot}) {
    // Plot reads odd entries as gaps; with an odd count a repeat would put ink straight after ink.
    EXPECT_EQ(DashPattern(s).size() % 2, 0u);  // on and off in pairs
  }
}

}  // namespace
}  // namespace kr::qt
