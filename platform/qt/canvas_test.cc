// The QImage canvas: every drawing call checked by reading pixels.
#include "platform/qt/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/test_temp_dir.h"

namespace kr::qt {
namespace {

using ws::Color;
using ws::Point;
using ws::Rect;

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
// Two tests spell out numbers taken from this green: 255 - 160 = 95 in the invert mode test, and
// 0x00A000 in the opaque rectangle test. Changing it means changing both.
constexpr Color kGreen{0, 160, 0};

class CanvasTest : public ::testing::Test {
 protected:
  // The size 40 by 30 is repeated as plain numbers in many loops and in the index y * 40 + x, so
  // it can't be changed here alone.
  CanvasTest() : canvas_(fonts_, {40, 30}) {}

  // The pixels of the canvas that are not white, as a set of points.
  std::set<std::pair<int, int>> Marked(const QtCanvas& c) const {
    // Anything that isn't white counts as drawn, whatever its colour. White ink or a white fill
    // doesn't show up, so tests that look at a filled area select a coloured brush first.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < c.size().height; ++y) {
      for (int x = 0; x < c.size().width; ++x) {
        if (!(c.PixelAt(x, y) == kWhite)) out.insert({x, y});
      }
    }
    return out;
  }
  std::set<std::pair<int, int>> Marked() const { return Marked(canvas_); }
  // Right and bottom are left out, as in the canvas calls: {2, 2, 6, 6} gives 16 points, x and y
  // from 2 to 5. An empty or inverted rectangle gives the empty set because the loops never run,
  // and several expectations rely on that.
  static std::set<std::pair<int, int>> RectPixels(const Rect& r) {
    std::set<std::pair<int, int>> out;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) out.insert({x, y});
    }
    return out;
  }
  // Colours come row by row, so on the 40 pixel wide canvas the pixel (x, y) is at index y * 40 +
  // x. The scroll tests look up their expected pixels that way.
  std::vector<Color> Pixels() const {
    std::vector<Color> out;
    for (int y = 0; y < canvas_.size().height; ++y) {
      for (int x = 0; x < canvas_.size().width; ++x) out.push_back(canvas_.PixelAt(x, y));
    }
    return out;
  }
  // A few colours scattered over the canvas, so that XOR and inversion have
  // something to work on.
  void Scatter() {
    // Every third row gets its own colour, so a shift by the wrong number of rows shows. Row 3
    // becomes (24, 100, 252), a value the inversion tests build on. The last row painted is 27,
    // where 27 * 8 = 216 still fits a colour channel.
    for (int y = 0; y < 30; y += 3) {
      canvas_.FillRect({0, y, 40, y + 1}, {ws::BrushStyle::kSolid, ws::Rgb(y * 8, 100, 255 - y)});
    }
    // Drawn last, so columns 5 and 6 are green in all rows, the striped ones too. This gives
    // sideways shifts something to be seen by. The rest of the canvas isn't cleared, so a second
    // call leaves older marks between the rows.
    canvas_.FillRect({5, 0, 7, 30}, {ws::BrushStyle::kSolid, kGreen});
  }

  // Must stay declared before canvas_: members are built in this order and canvas_ is constructed
  // from fonts_. Destruction runs the other way round, so the canvas goes first.
  FontBook fonts_;
  QtCanvas canvas_;
};

TEST_F(CanvasTest, NewCanvasIsWhiteWithTheDefaultState) {
  EXPECT_TRUE(Marked().empty());
  // The default pen is 1 pixel black, the default brush white, copy mode.
  canvas_.DrawRectangle({2, 2, 6, 6});
  // The border is the 16 pixels of the rectangle less the 4 inner ones, which leaves a ring of 12.
  // The same subtraction serves in the frame test.
  std::set<std::pair<int, int>> border = RectPixels({2, 2, 6, 6});
  for (const auto& p : RectPixels({3, 3, 5, 5})) border.erase(p);
  EXPECT_EQ(Marked(), border);
  EXPECT_EQ(canvas_.PixelAt(2, 2), kBlack);
}

TEST_F(CanvasTest, FillRectCoversExactlyTheRectangleOnTheCanvas) {
  struct Case {
    Rect r;
    Rect expected;
  };
  const Case cases[] = {
      {{3, 4, 9, 7}, {3, 4, 9, 7}},
      {{-5, -5, 2, 3}, {0, 0, 2, 3}},     // off the top-left corner
      {{35, 25, 60, 60}, {35, 25, 40, 30}},  // off the bottom-right corner
      {{5, 5, 5, 9}, {}},                 // empty
      {{9, 9, 4, 4}, {}},                 // inverted
  };
  for (const Case& c : cases) {
    // A fresh canvas for each case, as Marked would otherwise also report the pixels of the cases
    // before.
    QtCanvas canvas(fonts_, {40, 30});
    canvas.FillRect(c.r, {ws::BrushStyle::kSolid, kRed});
    EXPECT_EQ(Marked(canvas), RectPixels(c.expected)) << c.r.left << "," << c.r.top;
    // An empty expectation has no corner pixel to read; for those cases the comparison of the sets
    // says it all.
    if (!c.expected.empty()) {
      EXPECT_EQ(canvas.PixelAt(c.expected.left, c.expected.top), kRed);
    }
  }
}

TEST_F(CanvasTest, OriginMovesDrawingAndClipLimitsIt) {
  canvas_.SetOrigin({10, 5});
  canvas_.SetClip({12, 6, 30, 8});  // canvas pixels, not moved by the origin
  // The origin moves the fill to {10, 5, 15, 10}, and the clip cuts that to {12, 6, 15, 8}. Had
  // the clip moved with the origin, it would start at (22, 11) and nothing would be left.
  canvas_.FillRect({0, 0, 5, 5}, {ws::BrushStyle::kSolid, kRed});
  EXPECT_EQ(Marked(), RectPixels({12, 6, 15, 8}));
  canvas_.ResetClip();
  // With the origin still at (10, 5) this lands on {10, 15, 12, 17}, below the old clip's bottom
  // of 8, so it can only show if the clip is really gone. The two pixels read next are its
  // opposite corners.
  canvas_.FillRect({0, 10, 2, 12}, {ws::BrushStyle::kSolid, kRed});
  EXPECT_EQ(canvas_.PixelAt(10, 15), kRed);
  EXPECT_EQ(canvas_.PixelAt(11, 16), kRed);
}

TEST_F(CanvasTest, OriginMovesShapesTextAndImagesAlike) {
  using Draw = void (*)(QtCanvas&);
  // Each entry draws near the logical (0, 0) with the canvas's default tools. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  const Draw draws[] = {
      [](QtCanvas& c) { c.MoveTo({1, 1}); c.LineTo({9, 6}); },
      [](QtCanvas& c) { const std::vector<Point> p = {{0, 0}, {9, 2}, {3, 8}}; c.DrawPolygon(p); },
      [](QtCanvas& c) { c.DrawPie({0, 0, 12, 10}, {12, 5}, {0, 5}); },
      [](QtCanvas& c) { c.DrawText({0, 0}, "Ab"); },
      [](QtCanvas& c) { c.DrawImage({0, 0, 2, 2}, ws::RgbImage(1, 1, kRed), {0, 0, 1, 1}); },
      [](QtCanvas& c) { c.ScrollRect({0, 0, 10, 10}, 2, 1); },
  };
  for (const Draw draw : draws) {
    QtCanvas at_zero(fonts_, {40, 30});
    QtCanvas moved(fonts_, {40, 30});
    for (QtCanvas* c : {&at_zero, &moved}) c->FillRect({0, 0, 3, 3}, {ws::BrushStyle::kSolid, kBlue});
    // The scroll entry needs pixels to move, so the blue patch is also put where the moved canvas
    // will have its logical corner. This must come before SetOrigin, or the patch would land at
    // (14, 8) instead of (7, 4).
    moved.FillRect({7, 4, 10, 7}, {ws::BrushStyle::kSolid, kBlue});
    moved.SetOrigin({7, 4});
    draw(at_zero);
    draw(moved);
    // Only a 25 by 20 part is compared, so the shifted reads go no further than (31, 23), inside
    // the canvas. The patch at the moved canvas's own corner lies outside that part as well.
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 25; ++x) {
        ASSERT_EQ(moved.PixelAt(x + 7, y + 4), at_zero.PixelAt(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(CanvasTest, ClipHoldsForEveryKindOfDrawing) {
  const Rect clip{10, 10, 20, 20};
  canvas_.SetClip(clip);
  canvas_.SelectBrush({ws::BrushStyle::kSolid, kBlue});
  canvas_.FillRect({0, 0, 40, 30}, {ws::BrushStyle::kSolid, kRed});
  canvas_.InvertRect({0, 0, 40, 30});
  canvas_.MoveTo({0, 0});
  canvas_.LineTo({39, 29});
  canvas_.DrawEllipse({0, 0, 40, 30});
  canvas_.DrawText({0, 12}, "clipped text");
  const std::vector<Point> tri = {{0, 0}, {39, 0}, {0, 29}};
  canvas_.DrawPolygon(tri);
  for (const auto& p : Marked()) {
    EXPECT_TRUE(clip.Contains({p.first, p.second})) << p.first << "," << p.second;
  }
  // The loop above would pass on a canvas with no marks at all, so this makes sure something was
  // drawn inside the clip.
  EXPECT_FALSE(Marked().empty());
  // An empty clip lets nothing through.
  QtCanvas shut(fonts_, {40, 30});
  // Left equals right, so the clip has no width. It has to mean that nothing is drawn, not that
  // there is no clip.
  shut.SetClip({5, 5, 5, 20});
  shut.FillRect({0, 0, 40, 30}, {ws::BrushStyle::kSolid, kRed});
  shut.DrawText({0, 0}, "none");
  shut.DrawEllipse({0, 0, 40, 30});
  EXPECT_TRUE(Marked(shut).empty());
}

TEST_F(CanvasTest, FrameRectDrawsOnePixelInsideTheRectangle) {
  // The small cases test the edges of the rule. For the single pixel {20, 20, 21, 21} the inner
  // rectangle comes out inverted and removes nothing, so the pixel itself is the frame. In the 2
  // by 2 case the inner one is empty and all four pixels are frame.
  const Rect cases[] = {{2, 3, 12, 9}, {20, 20, 21, 21}, {30, 5, 32, 7}};
  for (const Rect& r : cases) {
    QtCanvas canvas(fonts_, {40, 30});
    canvas.FrameRect(r, {ws::BrushStyle::kSolid, kBlue});
    std::set<std::pair<int, int>> border = RectPixels(r);
    for (const auto& p : RectPixels({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1})) {
      border.erase(p);
    }
    EXPECT_EQ(Marked(canvas), border) << r.left;
  }
}

TEST_F(CanvasTest, InvertRectInvertsAndTwiceRestores) {
  Scatter();
  const std::vector<Color> before = Pixels();
  canvas_.InvertRect({4, 2, 20, 17});
  // Row 3 holds (24, 100, 252) and x = 4 lies just left of the green stripe, so each channel
  // becomes 255 less its value: 231, 155, 3.
  EXPECT_EQ(canvas_.PixelAt(4, 3), ws::Rgb(231, 155, 3));  // from (24,100,252)
  EXPECT_EQ(canvas_.PixelAt(19, 16), ws::Rgb(0, 0, 0));     // white became black
  EXPECT_EQ(canvas_.PixelAt(20, 16), kWhite);               // right edge left out
  canvas_.InvertRect({4, 2, 20, 17});
  EXPECT_EQ(Pixels(), before);
}

// Each shape drawn twice in XOR mode leaves the canvas as it was, and once it
// changes something: a pixel hit twice within one call would cancel itself.
TEST_F(CanvasTest, XorDrawingTwiceRestores) {
  using Draw = void (*)(QtCanvas&);
  // Entries that draw lines begin with MoveTo, and the wide one selects its own pen, because the
  // draw function runs twice on one canvas. Without that the second run would start at the
  // position the first one left, and the two would not match.
  const std::pair<const char*, Draw> shapes[] = {
      {"line", [](QtCanvas& c) { c.MoveTo({1, 1}); c.LineTo({30, 20}); c.LineTo({2, 25}); }},
      {"wide line", [](QtCanvas& c) { c.SelectPen({ws::PenStyle::kSolid, 4, kRed}); c.MoveTo({3, 3}); c.LineTo({33, 12}); }},
      {"rectangle", [](QtCanvas& c) { c.DrawRectangle({2, 2, 30, 20}); }},
      {"round rect", [](QtCanvas& c) { c.DrawRoundRect({2, 2, 30, 20}, 8, 6); }},
      {"ellipse", [](QtCanvas& c) { c.DrawEllipse({2, 2, 30, 20}); }},
      {"pie", [](QtCanvas& c) { c.DrawPie({2, 2, 30, 20}, {40, 10}, {16, 0}); }},
      {"polygon", [](QtCanvas& c) {
         // The sides of this star cross each other, so its outline passes over some places more
         // than once in a single call.
         const std::vector<Point> star = {{15, 1}, {22, 28}, {2, 10}, {28, 10}, {8, 28}};
         c.DrawPolygon(star);
       }},
  };
  for (const auto& [name, draw] : shapes) {
    QtCanvas canvas(fonts_, {40, 30});
    for (int y = 0; y < 30; y += 2) canvas.FillRect({0, y, 40, y + 1}, {ws::BrushStyle::kSolid, ws::Rgb(y * 8, 90, 30)});
    std::vector<Color> before;
    for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) before.push_back(canvas.PixelAt(x, y));
    // Set only after the striped background has been painted and recorded. The stripes give XOR
    // different colours to work on, not just white.
    canvas.SetRasterMode(ws::RasterMode::kXor);
    canvas.SelectBrush({ws::BrushStyle::kSolid, kBlue});
    // No channel of this pen is zero, so XOR with it changes red, green and blue of every pixel it
    // touches.
    canvas.SelectPen({ws::PenStyle::kSolid, 1, ws::Rgb(0x55, 0xAA, 0xFF)});
    draw(canvas);
    std::vector<Color> once;
    for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) once.push_back(canvas.PixelAt(x, y));
    // Without this check a shape that draws nothing would pass, since the canvas would also be
    // unchanged after two calls.
    EXPECT_NE(once, before) << name;
    draw(canvas);
    std::vector<Color> twice;
    for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) twice.push_back(canvas.PixelAt(x, y));
    EXPECT_EQ(twice, before) << name;
  }
}

TEST_F(CanvasTest, InvertModeInvertsWhateverThePenColour) {
  Scatter();
  canvas_.SetRasterMode(ws::RasterMode::kInvert);
  canvas_.SelectPen({ws::PenStyle::kSolid, 1, kRed});
  canvas_.MoveTo({0, 3});
  canvas_.LineTo({10, 3});
  // The red pen must play no part: row 3 was (24, 100, 252) and each channel is simply turned
  // over. At x = 5 the stripe (0, 160, 0) gives (255, 95, 255).
  EXPECT_EQ(canvas_.PixelAt(0, 3), ws::Rgb(255 - 24, 155, 255 - 252));
  EXPECT_EQ(canvas_.PixelAt(5, 3), ws::Rgb(255, 95, 255));  // the green stripe
}

TEST_F(CanvasTest, LineToLeavesOutTheEndAndMovesTheCurrentPosition) {
  struct Case {
    Point a, b;
    std::set<std::pair<int, int>> pixels;
  };
  // The last case fixes the rounding of a slanted line. It falls 2 rows over 6 columns, so y runs
  // 0, 0.33, 0.67, 1, 1.33, 1.67 and is rounded to the nearest row: 0, 0, 1, 1, 1, 2. A line from
  // a point to itself draws nothing, as its only pixel is the end that is left out.
  const Case cases[] = {
      {{2, 2}, {6, 2}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {{6, 5}, {6, 1}, {{6, 5}, {6, 4}, {6, 3}, {6, 2}}},
      {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
      {{5, 5}, {5, 5}, {}},
      {{0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
  };
  for (const Case& c : cases) {
    QtCanvas canvas(fonts_, {40, 30});
    canvas.MoveTo(c.a);
    canvas.LineTo(c.b);
    EXPECT_EQ(Marked(canvas), c.pixels) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
  }
  canvas_.MoveTo({0, 0});
  // This line leaves out (3, 0) and the next one draws it as its first pixel, so joined lines
  // cover their shared corner exactly once. The very last point (3, 3) stays clear.
  canvas_.LineTo({3, 0});
  canvas_.LineTo({3, 3});  // starts where the first line ended
  EXPECT_EQ(Marked(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}));
}

TEST_F(CanvasTest, StyledPensRepeatTheirPatternAcrossLines) {
  struct Case {
    ws::PenStyle style;
    std::string row;  // x = 0..35: '#' ink
  };
  // The dot repeats every 6 pixels, the other three every 24. The dash, for instance, is 18 on and
  // 6 off. With 36 columns each row shows at least one full repeat and the start of the next.
  const Case cases[] = {
      {ws::PenStyle::kDot, "###...###...###...###...###...###..."},
      {ws::PenStyle::kDash, "##################......############"},
      {ws::PenStyle::kDashDot, "#########......###......#########..."},
      {ws::PenStyle::kDashDotDot, "#########...###...###...#########..."},
  };
  for (const Case& c : cases) {
    QtCanvas canvas(fonts_, {40, 30});
    canvas.SetBackgroundMode(ws::BackgroundMode::kTransparent);
    canvas.SelectPen({c.style, 1, kBlack});
    canvas.MoveTo({0, 4});
    // The break at x = 10 falls inside a gap of the dot pattern, columns 9 to 11. If the second
    // line started the pattern afresh, columns 10 to 12 would be ink and the row would differ.
    canvas.LineTo({10, 4});  // two lines make one pattern
    canvas.LineTo({36, 4});
    std::string row;
    for (int x = 0; x < 36; ++x) row += canvas.PixelAt(x, 4) == kBlack ? '#' : '.';
    EXPECT_EQ(row, c.row) << static_cast<int>(c.style);
  }
  // Opaque: the gaps take the back colour.
  canvas_.SelectPen({ws::PenStyle::kDot, 1, kBlack});
  canvas_.SetBackColor(kRed);
  canvas_.MoveTo({0, 1});
  canvas_.LineTo({12, 1});
  EXPECT_EQ(canvas_.PixelAt(0, 1), kBlack);
  // Column 3 is the first gap of the 3 on, 3 off pattern. Column 12 is the end point, which gets
  // neither ink nor back colour.
  EXPECT_EQ(canvas_.PixelAt(3, 1), kRed);
  EXPECT_EQ(canvas_.PixelAt(12, 1), kWhite);
}

TEST_F(CanvasTest, WidePenIsAsWideAsAsked) {
  canvas_.SelectPen({ws::PenStyle::kSolid, 3, kBlack});
  canvas_.MoveTo({5, 10});
  canvas_.LineTo({30, 10});
  // The columns near both ends are left out, so the check doesn't depend on how the wide line is
  // finished there. Between them the 3 rows lie evenly about the line: 9, 10 and 11 for y = 10.
  for (int x = 8; x < 27; ++x) {
    std::string column;
    for (int y = 6; y < 14; ++y) column += canvas_.PixelAt(x, y) == kBlack ? '#' : '.';
    EXPECT_EQ(column, "...###..") << x;
  }
  // An absurd width is drawn as wide as the widest pen there is.
  QtCanvas huge(fonts_, {40, 30});
  // The width fits an int, but doubling it would not, so the arithmetic for wide lines must limit
  // it first. A line one pixel long in the middle then has to cover the whole canvas.
  huge.SelectPen({ws::PenStyle::kSolid, 2000000000, kBlack});
  huge.MoveTo({20, 15});
  huge.LineTo({21, 15});
  EXPECT_EQ(Marked(huge), RectPixels({0, 0, 40, 30}));
}

TEST_F(CanvasTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  canvas_.SelectPen({ws::PenStyle::kSolid, 2, kBlue});
  canvas_.SelectBrush({ws::BrushStyle::kSolid, kRed});
  canvas_.DrawRectangle({4, 4, 14, 12});
  EXPECT_EQ(Marked(), RectPixels({4, 4, 14, 12}));
  for (const auto& [x, y] : RectPixels({4, 4, 14, 12})) {
    // A 2 pixel pen lies wholly inside the box and takes columns 4, 5, 12, 13 and rows 4, 5, 10,
    // 11. The brush gets what is left, 6 by 4 pixels.
    const bool inner = x >= 6 && x < 12 && y >= 6 && y < 10;
    EXPECT_EQ(canvas_.PixelAt(x, y), inner ? kRed : kBlue) << x << "," << y;
  }
  // A null brush keeps the inside; a null pen lets the brush fill it all.
  QtCanvas hollow(fonts_, {40, 30});
  hollow.SelectBrush({ws::BrushStyle::kNull, kRed});
  hollow.DrawRectangle({4, 4, 14, 12});
  EXPECT_EQ(hollow.PixelAt(8, 8), kWhite);
  EXPECT_EQ(hollow.PixelAt(4, 8), kBlack);
  QtCanvas penless(fonts_, {40, 30});
  penless.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  penless.SelectBrush({ws::BrushStyle::kSolid, kRed});
  // With no outline the brush reaches the very edge: the same pixels are covered as with a pen,
  // and the corner has the brush's colour.
  penless.DrawRectangle({4, 4, 14, 12});
  EXPECT_EQ(Marked(penless), RectPixels({4, 4, 14, 12}));
  EXPECT_EQ(penless.PixelAt(4, 4), kRed);
}

TEST_F(CanvasTest, DottedRectangleRunsItsPatternRoundTheEdge) {
  canvas_.SetBackgroundMode(ws::BackgroundMode::kTransparent);
  canvas_.SelectPen({ws::PenStyle::kDot, 1, kBlack});
  canvas_.SelectBrush({ws::BrushStyle::kNull, kBlack});
  // The edge has 2 * (7 + 4) - 4 = 18 pixels, exactly three repeats of the dot pattern, so the
  // pattern also meets itself cleanly at the starting corner.
  canvas_.DrawRectangle({0, 0, 7, 4});
  // The edge, clockwise from the top-left corner: 18 pixels, 3 on 3 off.
  const Point edge[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 1}, {6, 2},
                        {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(canvas_.PixelAt(edge[i].x, edge[i].y) == kBlack, (i % 6) < 3) << i;
  }
}

// Symmetric about both middle lines, inside the box, touching each side.
void ExpectEllipseLike(const QtCanvas& c, const Rect& box, Color ink) {
  // Counts ink in the left column and the top row only. The mirror checks in the loop carry
  // whatever is found there over to the right and bottom sides.
  int touches = 0;
  for (int y = 0; y < c.size().height; ++y) {
    for (int x = 0; x < c.size().width; ++x) {
      const bool on = !(c.PixelAt(x, y) == ws::Color{255, 255, 255});
      if (!box.Contains({x, y})) {
        EXPECT_FALSE(on) << x << "," << y;
        continue;
      }
      // Mirrors a coordinate within the box, allowing for the right edge being left out: for a box
      // from 3 to 33, x = 3 pairs with 35 - 3 = 32, the last column.
      const int mx = box.left + box.right - 1 - x;
      const int my = box.top + box.bottom - 1 - y;
      EXPECT_EQ(on, !(c.PixelAt(mx, y) == ws::Color{255, 255, 255})) << x << "," << y;
      EXPECT_EQ(on, !(c.PixelAt(x, my) == ws::Color{255, 255, 255})) << x << "," << y;
      if (on && (x == box.left || y == box.top)) ++touches;
    }
  }
  EXPECT_GT(touches, 1);
  EXPECT_FALSE(c.PixelAt(box.left, box.top) == ink);  // the corners stay clear
}

TEST_F(CanvasTest, EllipseIsSymmetricAndFilled) {
  const Rect box{3, 2, 33, 22};
  canvas_.SelectBrush({ws::BrushStyle::kSolid, kRed});
  canvas_.DrawEllipse(box);
  ExpectEllipseLike(canvas_, box, kBlack);
  EXPECT_EQ(canvas_.PixelAt(18, 12), kRed);
  EXPECT_EQ(canvas_.PixelAt(3, 12), kBlack);   // the left side's middle
  // The bottom edge 22 is left out, so the lowest row of the outline is 21.
  EXPECT_EQ(canvas_.PixelAt(18, 21), kBlack);  // the bottom's middle
  // Filled area close to pi/4 of the box.
  const double area = static_cast<double>(Marked().size());
  // An ellipse fills pi/4 of its box, here about 471 of 600 pixels, and the tolerance allows 18
  // either way. The red brush matters, as a white inside would not be counted.
  EXPECT_NEAR(area / (30.0 * 20.0), 3.14159 / 4, 0.03);
}

TEST_F(CanvasTest, RoundRectCutsOnlyTheCorners) {
  const Rect box{2, 2, 32, 22};
  canvas_.DrawRoundRect(box, 10, 8);
  ExpectEllipseLike(canvas_, box, kBlack);
  // The corner sizes 10 and 8 are full widths, so each corner takes 5 columns and 4 rows. That
  // leaves the straight parts from x = 7 to 26 and from y = 6 to 17.
  for (int x = 7; x < 27; ++x) EXPECT_EQ(canvas_.PixelAt(x, 2), kBlack) << x;  // straight edges
  for (int y = 6; y < 18; ++y) EXPECT_EQ(canvas_.PixelAt(2, y), kBlack) << y;
  QtCanvas square(fonts_, {40, 30});
  // Corners of size zero must give the same pixels as a plain rectangle.
  square.DrawRoundRect(box, 0, 0);
  QtCanvas plain(fonts_, {40, 30});
  plain.DrawRectangle(box);
  EXPECT_EQ(Marked(square), Marked(plain));
}

TEST_F(CanvasTest, PieCoversTheSweepCounterClockwise) {
  const Rect box{0, 0, 40, 30};  // the middle is (20, 15)
  // Without a pen only the filled wedge is marked, so the bounds below can be exact: the outline
  // would add the radii themselves, as the next test shows.
  canvas_.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  canvas_.SelectBrush({ws::BrushStyle::kSolid, kRed});
  canvas_.DrawPie(box, {40, 15}, {20, 0});  // from the right round to the top
  for (const auto& [x, y] : Marked()) {
    EXPECT_GE(x, 20) << x << "," << y;
    EXPECT_LT(y, 15) << x << "," << y;
  }
  EXPECT_EQ(canvas_.PixelAt(30, 8), kRed);
  EXPECT_EQ(canvas_.PixelAt(10, 8), kWhite);
  // The other way round it is the three other quarters.
  QtCanvas rest(fonts_, {40, 30});
  rest.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  rest.SelectBrush({ws::BrushStyle::kSolid, kRed});
  // Swapping the two end points doesn't give the same wedge, because the sweep always runs
  // counter-clockwise from the first to the second. Here it starts at the top and passes left and
  // bottom before it ends at the right.
  rest.DrawPie(box, {20, 0}, {40, 15});
  EXPECT_EQ(rest.PixelAt(30, 8), kWhite);
  EXPECT_FALSE(rest.PixelAt(10, 8) == kWhite || rest.PixelAt(30, 22) == kWhite);
  // One ray for both ends: the whole ellipse.
  QtCanvas whole(fonts_, {40, 30});
  whole.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  whole.SelectBrush({ws::BrushStyle::kSolid, kRed});
  // Equal rays could also be read as a sweep of zero. The rule kept here is a full turn, with the
  // same pixels as DrawEllipse.
  whole.DrawPie(box, {40, 15}, {40, 15});
  QtCanvas ellipse(fonts_, {40, 30});
  ellipse.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  ellipse.SelectBrush({ws::BrushStyle::kSolid, kRed});
  ellipse.DrawEllipse(box);
  EXPECT_EQ(Marked(whole), Marked(ellipse));
}

TEST_F(CanvasTest, PieOutlineRunsAlongBothRadii) {
  canvas_.SelectBrush({ws::BrushStyle::kNull, kRed});
  canvas_.DrawPie({0, 0, 40, 30}, {40, 15}, {20, 0});
  for (int x = 21; x < 39; ++x) EXPECT_EQ(canvas_.PixelAt(x, 15), kBlack) << x;  // the radius to the right
  for (int y = 1; y < 15; ++y) EXPECT_EQ(canvas_.PixelAt(20, y), kBlack) << y;   // the one to the top
}

TEST_F(CanvasTest, PolygonFillsByTheEvenOddRule) {
  canvas_.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  canvas_.SelectBrush({ws::BrushStyle::kSolid, kRed});
  const std::vector<Point> square = {{2, 3}, {12, 3}, {12, 13}, {2, 13}};
  canvas_.DrawPolygon(square);
  // Without a pen the fill leaves out column 12 and row 13, so a square polygon covers the same
  // pixels as FillRect with those corners.
  EXPECT_EQ(Marked(), RectPixels({2, 3, 12, 13}));
  // A five-pointed star: the middle is inside twice, so it stays empty.
  QtCanvas star(fonts_, {40, 30});
  star.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  star.SelectBrush({ws::BrushStyle::kSolid, kRed});
  const std::vector<Point> points = {{20, 0}, {32, 29}, {2, 11}, {38, 11}, {8, 29}};
  star.DrawPolygon(points);
  // Under a winding rule this pixel would be red; under even-odd, two times inside counts as
  // outside.
  EXPECT_EQ(star.PixelAt(20, 15), kWhite);
  EXPECT_EQ(star.PixelAt(20, 4), kRed);   // a tip
  EXPECT_EQ(star.PixelAt(6, 12), kRed);   // the left arm
  // A triangle: each row is filled from its left edge to its right edge.
  QtCanvas tri(fonts_, {40, 30});
  tri.SelectPen({ws::PenStyle::kNull, 1, kBlack});
  tri.SelectBrush({ws::BrushStyle::kSolid, kRed});
  const std::vector<Point> t = {{0, 0}, {20, 0}, {0, 20}};
  tri.DrawPolygon(t);
  for (int y = 0; y < 21; ++y) {
    int count = 0;
    for (int x = 0; x < 40; ++x) count += tri.PixelAt(x, y) == kRed ? 1 : 0;
    // A pixel is filled when its centre is left of the slanted side: x + 0.5 + y + 0.5 < 20, so x
    // < 19 - y. Row 0 gives 19 pixels, not 20, because the centre of (19, 0) lies exactly on the
    // line. Rows 19 and 20 give none, and max keeps row 20 from asking for -1.
    EXPECT_EQ(count, std::max(0, 19 - y)) << y;  // centres left of the line x + y = 20
  }
}

TEST_F(CanvasTest, PolygonOutlineJoinsTheLastPointToTheFirst) {
  canvas_.SelectBrush({ws::BrushStyle::kNull, kRed});
  const std::vector<Point> p = {{2, 2}, {10, 2}, {10, 8}};
  canvas_.DrawPolygon(p);
  for (int y = 3; y < 8; ++y) {  // the closing line crosses every row on its way back
    bool ink = false;
    // Stops before x = 10, where the right side runs. Its ink would otherwise make each row pass
    // even if the line from (10, 8) back to (2, 2) were absent.
    for (int x = 2; x < 10; ++x) ink |= canvas_.PixelAt(x, y) == kBlack;
    EXPECT_TRUE(ink) << y;
  }
  EXPECT_EQ(canvas_.PixelAt(5, 2), kBlack);
  EXPECT_EQ(canvas_.PixelAt(10, 5), kBlack);
}

TEST_F(CanvasTest, HatchBrushesDrawTheirLinesAndTheBackgroundModeTheGaps) {
  struct Case {
    ws::BrushStyle style;
    bool (*ink)(int x, int y);
  };
  // The patterns are tied to the canvas, not to the filled rectangle: the fill starts at 3, yet
  // the lines lie on multiples of 8. In the backward diagonal x - y can go down to -21, and C++
  // gives a negative remainder for that; adding 64, a multiple of 8, keeps it positive without
  // moving the pattern.
  const Case cases[] = {
      {ws::BrushStyle::kHatchHorizontal, [](int, int y) { return y % 8 == 0; }},
      {ws::BrushStyle::kHatchVertical, [](int x, int) { return x % 8 == 0; }},
      {ws::BrushStyle::kHatchForwardDiag, [](int x, int y) { return (x + y) % 8 == 7; }},
      {ws::BrushStyle::kHatchBackwardDiag, [](int x, int y) { return (x - y + 64) % 8 == 0; }},
      {ws::BrushStyle::kHatchCross, [](int x, int y) { return x % 8 == 0 || y % 8 == 0; }},
      {ws::BrushStyle::kHatchDiagCross,
       [](int x, int y) { return (x + y) % 8 == 7 || (x - y + 64) % 8 == 0; }},
  };
  for (const Case& c : cases) {
    for (const bool opaque : {true, false}) {
      QtCanvas canvas(fonts_, {40, 30});
      canvas.SetBackColor(kGreen);
      canvas.SetBackgroundMode(opaque ? ws::BackgroundMode::kOpaque : ws::BackgroundMode::kTransparent);
      canvas.FillRect({3, 3, 30, 25}, {c.style, kBlue});
      for (int y = 3; y < 25; ++y) {
        for (int x = 3; x < 30; ++x) {
          // The gaps show the back colour in opaque mode. In transparent mode they keep what was
          // there, which on a new canvas is white.
          const Color want = c.ink(x, y) ? kBlue : (opaque ? kGreen : kWhite);
          ASSERT_EQ(canvas.PixelAt(x, y), want) << static_cast<int>(c.style) << " " << x << "," << y;
        }
      }
    }
  }
}

// The area moves within the image itself, in every direction.
TEST_F(CanvasTest, ScrollRectMovesPixelsInsideTheArea) {
  const Point shifts[] = {{3, -2}, {-3, 2}, {0, 5}, {0, -5}, {-4, 0}, {4, 0}, {2, 3}};
  const Rect area{2, 1, 30, 25};
  for (const Point& d : shifts) {
    // The canvas still holds the result of the last shift, and Scatter paints over only part of
    // it. So the expected pixels have to be read again after it, in every round.
    Scatter();
    const std::vector<Color> before = Pixels();
    canvas_.ScrollRect(area, d.x, d.y);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        Color want = before[y * 40 + x];
        // A pixel changes only if both it and the place it comes from lie in the area. For the
        // shift (3, -2) that is x from 5 to 29 and y from 1 to 22, and (5, 1) takes the old pixel
        // of (2, 3). The strip the pixels moved away from isn't cleared.
        const bool moved = x >= std::max(area.left, area.left + d.x) &&
                           x < std::min(area.right, area.right + d.x) &&
                           y >= std::max(area.top, area.top + d.y) &&
                           y < std::min(area.bottom, area.bottom + d.y);
        if (moved) want = before[(y - d.y) * 40 + (x - d.x)];
        // The rest keeps its pixels.
        ASSERT_EQ(canvas_.PixelAt(x, y), want) << d.x << "," << d.y << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(CanvasTest, ScrollRectKeepsToTheClip) {
  Scatter();
  const std::vector<Color> before = Pixels();
  // Set after Scatter, which would otherwise paint only the first ten rows.
  canvas_.SetClip({0, 0, 40, 10});
  canvas_.ScrollRect({0, 0, 40, 30}, 0, -3);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The clip limits where pixels are written, not where they are read: row 9 takes the old row
      // 12, which lies outside the clip. From row 10 on nothing changes.
      const Color want = y < 10 ? before[(y + 3) * 40 + x] : before[y * 40 + x];
      ASSERT_EQ(canvas_.PixelAt(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(CanvasTest, DrawImageCopiesAndStretches) {
  // All six colours differ, so a swapped row or column can't go unnoticed, and none is white, so
  // Marked counts every one of them.
  ws::RgbImage image(3, 2);
  image.set(0, 0, kRed);
  image.set(1, 0, kGreen);
  image.set(2, 0, kBlue);
  image.set(0, 1, kBlack);
  image.set(1, 1, ws::Rgb(1, 2, 3));
  image.set(2, 1, ws::Rgb(9, 8, 7));
  canvas_.DrawImage({5, 5, 8, 7}, image, {0, 0, 3, 2});
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas_.PixelAt(5 + x, 5 + y), image.at(x, y));
  }
  EXPECT_EQ(Marked().size(), 6u);
  QtCanvas big(fonts_, {40, 30});
  big.DrawImage({0, 0, 6, 4}, image, {0, 0, 3, 2});
  for (int y = 0; y < 4; ++y) {
    // Each source pixel becomes a block of 2 by 2 with no blending: columns 0 and 1 show image
    // column 0, columns 2 and 3 show column 1.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(big.PixelAt(x, y), image.at(x / 2, y / 2)) << x << "," << y;
  }
  // A source part beyond the image draws nothing there.
  QtCanvas part(fonts_, {40, 30});
  // The source part asks for columns 1 to 4, but the image ends at column 2. The scale still
  // follows the full part, one to one, so only the first two target pixels are drawn and they
  // aren't stretched over all four.
  part.DrawImage({0, 0, 4, 1}, image, {1, 1, 5, 2});
  EXPECT_EQ(part.PixelAt(0, 0), image.at(1, 1));
  EXPECT_EQ(part.PixelAt(1, 0), image.at(2, 1));
  EXPECT_EQ(part.PixelAt(2, 0), kWhite);
}

TEST_F(CanvasTest, ResizeKeepsThePixelsThatFitAndTheState) {
  canvas_.FillRect({0, 0, 40, 30}, {ws::BrushStyle::kSolid, kRed});
  canvas_.SetOrigin({1, 1});
  // Wider and lower at once, so one call shows both new columns and lost rows. (39, 19) is the
  // last pixel that both sizes share.
  canvas_.Resize({50, 20});
  EXPECT_EQ(canvas_.size(), (ws::Size{50, 20}));
  EXPECT_EQ(canvas_.PixelAt(39, 19), kRed);
  EXPECT_EQ(canvas_.PixelAt(40, 0), kWhite);
  // The origin (1, 1) must outlive the resize for this to land on (45, 1), a column that didn't
  // exist before.
  canvas_.FillRect({44, 0, 45, 1}, {ws::BrushStyle::kSolid, kBlue});
  EXPECT_EQ(canvas_.PixelAt(45, 1), kBlue);
}

// ---- Text ---------------------------------------------------------------------

class TextTest : public CanvasTest {
 protected:
  // The colours inside a rectangle.
  std::set<std::uint32_t> ColoursIn(const QtCanvas& c, const Rect& r) const {
    std::set<std::uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const Color p = c.PixelAt(x, y);
        // Packs a colour as 0xRRGGBB, so that the expected sets can be written as hex numbers and
        // ordered by std::set.
        out.insert(p.r << 16 | p.g << 8 | p.b);
      }
    }
    return out;
  }
};

TEST_F(TextTest, OpaqueTextFillsItsCellsAndDrawsOneBitGlyphs) {
  canvas_.Resize({120, 30});
  canvas_.SetTextColor(kBlue);
  canvas_.SetBackColor(kRed);
  canvas_.DrawText({4, 3}, "Agjy");
  const ws::Size ext = canvas_.TextExtent("Agjy");
  const ws::TextMetrics m = canvas_.Metrics();
  EXPECT_EQ(ext, (ws::Size{4 * m.ave_char_width, m.height}));
  const Rect cells = Rect::FromSize({4, 3}, ext);
  // The exact set says two things: no white is left, so every pixel of the cells was painted, and
  // no mixed shades occur, so the glyph edges aren't smoothed.
  EXPECT_EQ(ColoursIn(canvas_, cells), (std::set<std::uint32_t>{0x0000FF, 0xFF0000}));
  std::set<std::pair<int, int>> outside = Marked();
  for (const auto& p : RectPixels(cells)) outside.erase(p);
  EXPECT_TRUE(outside.empty());  // nothing outside the cells
}

TEST_F(TextTest, TransparentTextLeavesTheBackground) {
  canvas_.Resize({120, 30});
  canvas_.SetBackgroundMode(ws::BackgroundMode::kTransparent);
  canvas_.SetBackColor(kRed);
  canvas_.DrawText({0, 0}, "Hello");
  const std::set<std::uint32_t> colours = ColoursIn(canvas_, {0, 0, 120, 30});
  // The red back colour must not appear anywhere, and black and white alone mean that the glyphs
  // have no grey edges here either.
  EXPECT_EQ(colours, (std::set<std::uint32_t>{0x000000, 0xFFFFFF}));
}

TEST_F(TextTest, OpaqueRectangleIsFilledAndClipsTheGlyphs) {
  canvas_.Resize({120, 30});
  canvas_.SetBackgroundMode(ws::BackgroundMode::kTransparent);  // ignored here
  canvas_.SetBackColor(kGreen);
  const Rect opaque{2, 2, 14, 25};
  // Eight wide letters can't fit into 12 columns, so the text is sure to run into the right edge
  // and be cut there.
  canvas_.DrawTextOpaque({2, 4}, opaque, "WWWWWWWW");
  std::set<std::pair<int, int>> outside = Marked();
  for (const auto& p : RectPixels(opaque)) outside.erase(p);
  EXPECT_TRUE(outside.empty());
  EXPECT_EQ(ColoursIn(canvas_, opaque), (std::set<std::uint32_t>{0x000000, 0x00A000}));
  // The text starts at row 4, so this corner pixel can only come from the fill.
  EXPECT_EQ(canvas_.PixelAt(2, 2), kGreen);
}

// The same character drawn from the ANSI and the OEM page gives the same
// pixels; the OEM control bytes are symbols, the ANSI ones the missing box.
TEST_F(TextTest, CodePagesMeetAtTheGlyph) {
  auto draw = [&](ws::StockFont font, std::string_view text) {
    QtCanvas c(fonts_, {40, 20});
    c.SelectFont(ws::Font::Stock(font));
    c.DrawText({0, 0}, text);
    std::vector<Color> px;
    for (int y = 0; y < 20; ++y) for (int x = 0; x < 40; ++x) px.push_back(c.PixelAt(x, y));
    return px;
  };
  // The two strings hold the same two accented letters, A with diaeresis and e with acute, under
  // different byte values in the two pages.
  EXPECT_EQ(draw(ws::StockFont::kAnsiFixed, "\xC4\xE9"), draw(ws::StockFont::kOemFixed, "\x8E\x82"));
  // Keeps the check above honest: if every byte above 0x7F fell back to one and the same picture,
  // that one would pass too. The lines below do the same for control bytes by comparing them with
  // a space.
  EXPECT_NE(draw(ws::StockFont::kAnsiFixed, "\xC4"), draw(ws::StockFont::kAnsiFixed, "A"));
  EXPECT_NE(draw(ws::StockFont::kOemFixed, "\x01"), draw(ws::StockFont::kOemFixed, " "));
  EXPECT_NE(draw(ws::StockFont::kAnsiFixed, "\x01"), draw(ws::StockFont::kAnsiFixed, " "));
  EXPECT_EQ(draw(ws::StockFont::kAnsiFixed, "\x01"), draw(ws::StockFont::kAnsiFixed, "\x02"));
}

TEST_F(TextTest, SameTextSamePixelsInEveryCanvas) {
  // The second canvas gets its own font book, so the equality also holds between books and not
  // just between two users of one.
  FontBook other;
  QtCanvas a(fonts_, {200, 40});
  QtCanvas b(other, {200, 40});
  for (QtCanvas* c : {&a, &b}) {
    c->SelectFont(ws::Font::Stock(ws::StockFont::kSystem));
    c->DrawText({1, 1}, "The quick brown fox");
    ws::Font big;
    big.stock = ws::StockFont::kNone;
    big.face = "Tms Rmn";
    big.height = 20;
    big.weight = ws::kWeightBold;
    big.underline = true;
    c->SelectFont(big);
    c->DrawText({1, 18}, "jumps over");
  }
  EXPECT_EQ(a.image(), b.image());
}

// Draws a sample of every face, for the comparison below.
QImage Sample(FontBook& fonts) {
  QtCanvas c(fonts, {300, 60});
  // The space after \xE9 is needed: a hex escape takes in every hex digit that follows, so the
  // digits 0123 would become part of it.
  c.DrawText({0, 0}, "Fixed: Agjy \xC4\xE9 0123");
  c.SelectFont(ws::Font::Stock(ws::StockFont::kSystem));
  c.DrawText({0, 18}, "System: The quick brown fox");
  ws::Font serif;
  serif.stock = ws::StockFont::kNone;
  serif.face = "Tms Rmn";
  serif.height = 22;
  serif.italic = true;
  c.SelectFont(serif);
  c.DrawText({0, 36}, "Serif italic Wg");
  // The QImage is returned by value and shares or copies its data, so it stays valid after the
  // local canvas is gone. Parent and child both call this function, so a change to the sample
  // reaches both sides of the comparison.
  return c.image();
}

// Run by the test below in a child process, under other font settings.
TEST_F(TextTest, WriteSampleForTheParent) {
  // The variable is set only on the command line of the child. In an ordinary run this test is
  // skipped and writes nothing.
  const char* out = std::getenv("KR_QT_SAMPLE_OUT");
  if (out == nullptr) GTEST_SKIP() << "only run as the child of PixelsIgnoreTheMachinesFontSettings";
  // PNG keeps pixels without loss, which the exact comparison in the parent needs.
  ASSERT_TRUE(Sample(fonts_).save(QString::fromUtf8(out), "PNG"));
}

// A fontconfig configuration that asks for the autohinter, slight hinting,
// emboldening and antialiasing changes none of our pixels.
TEST_F(TextTest, PixelsIgnoreTheMachinesFontSettings) {
  platform::TestTempDir dir;
  const std::string conf = dir.path() + "/fonts.conf";
  const std::string out = dir.path() + "/sample.png";
  std::FILE* f = std::fopen(conf.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
      "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
      "<match target=\"font\">"
      "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit>"
      "<edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>"
      "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>"
      "<edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>"
      "</match></fontconfig>\n",
      f);
  // Closing writes out the buffered text. The child reads this configuration, so it has to be
  // complete on disk before the command runs.
  std::fclose(f);
  // The link is resolved here, in the test process. Put into the command as it stands, /proc/self
  // could refer to the shell instead of the test program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The variables are set in front of the command, so they hold for the child only and the parent
  // keeps its own settings. The filter has to match the name of the writing test above: if one is
  // renamed alone, no PNG is written and the load below fails.
  const std::string command = "FONTCONFIG_FILE='" + conf + "' KR_QT_SAMPLE_OUT='" + out +
                              "' FREETYPE_PROPERTIES=truetype:interpreter-version=35 '" + self +
                              "' --gtest_filter=TextTest.WriteSampleForTheParent >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage child;
  ASSERT_TRUE(child.load(QString::fromStdString(out), "PNG"));
  // QImage compares formats as well as pixels, and a loaded PNG may come back in another format,
  // so it is converted first.
  EXPECT_EQ(child.convertToFormat(QImage::Format_RGB32), Sample(fonts_));
}

TEST_F(TextTest, UnderlineDrawsBelowTheBaseLine) {
  ws::Font f;
  f.stock = ws::StockFont::kNone;
  f.face = "Courier";
  f.height = 16;
  f.underline = true;
  QtCanvas under(fonts_, {60, 20});
  under.SelectFont(f);
  // Spaces have no ink of their own, so every black pixel found below belongs to the underline.
  under.DrawText({0, 0}, "    ");
  const ws::TextMetrics m = under.Metrics();
  int ink_rows = 0;
  for (int y = 0; y < 20; ++y) {
    bool row_ink = false;
    for (int x = 0; x < 4 * m.ave_char_width; ++x) row_ink |= under.PixelAt(x, y) == kBlack;
    if (row_ink) {
      ++ink_rows;
      // Rows 0 to ascent - 1 lie above the base line, so the underline may start at row ascent at
      // the earliest and has to stay within the height of the cell.
      EXPECT_GT(y, m.ascent - 1);
      EXPECT_LT(y, m.height);
    }
  }
  // The two bounds are checked only for rows with ink, so without this a font that draws no
  // underline would pass.
  EXPECT_GE(ink_rows, 1);
}

}  // namespace
}  // namespace kr::qt
