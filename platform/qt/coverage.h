// Coverage: which pixels one drawing operation touches, and with what (the
// pen's ink, the gaps of a styled pen, the brush). Shapes and lines are worked
// out here in integer pixel arithmetic, sampling pixel centres, so that every
// machine draws the same pixels; the canvas then applies the raster mode once
// per covered pixel (so XOR drawing never hits a pixel twice).
#ifndef KR_PLATFORM_QT_COVERAGE_H_
#define KR_PLATFORM_QT_COVERAGE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ws/geometry.h"
#include "platform/ws/surface.h"

namespace kr::qt {

enum class Cover : std::uint8_t {
  kNone = 0,
  kFill = 1,    // the brush
  kPenGap = 2,  // between the dashes of a styled pen (back colour when opaque)
  kPen = 3,     // the pen's ink
};

// A box of cover marks. Marks outside the box are dropped, so the box is the
// canvas's drawable area (canvas and clip) intersected with the shape's bounds.
class Coverage {
 public:
  explicit Coverage(const ws::Rect& box);

  const ws::Rect& box() const { return box_; }
  Cover at(int x, int y) const;
  // Marks (x, y) unless it is outside the box or already holds a mark that
  // ranks higher (pen over gap over fill).
  void Mark(int x, int y, Cover c);
  void MarkRect(const ws::Rect& r, Cover c);

 private:
  ws::Rect box_;
  std::vector<Cover> cells_;
};

// Inside tests on pixel centres. Every rectangle is a bounding box in pixels
// (right and bottom edges excluded).
bool InsideEllipse(const ws::Rect& box, int x, int y);
bool InsideRoundRect(const ws::Rect& box, int corner_width, int corner_height, int x, int y);

// The dash pattern of a styled pen, in pixels: on, off, on, off, ...
// Empty for solid and null pens.
std::span<const int> DashPattern(ws::PenStyle style);

// Draws lines into a coverage with one pen. The dash position carries on
// from one line to the next, as one polyline.
class LineTracer {
 public:
  // dash_pos: where in the pattern the first pixel falls (a line carrying
  // on from an earlier one passes that one's dash_pos()).
  LineTracer(Coverage& cover, const ws::Pen& pen, int dash_pos = 0)
      : cover_(cover), pen_(pen), dash_pos_(dash_pos) {}
  // The pixels from a to b, without b itself.
  void Line(ws::Point a, ws::Point b);
  int dash_pos() const { return dash_pos_; }

 private:
  void Plot(int x, int y);
  Coverage& cover_;
  ws::Pen pen_;
  int dash_pos_ = 0;
};

// The shapes. The outline is pen_width pixels wide and lies inside box; the
// fill covers the inside of the outline. pen_width 0 means no outline (the
// fill takes the whole shape); fill false leaves the inside unmarked.
void CoverRectangle(Coverage& cover, const ws::Rect& box, int pen_width, bool fill);
void CoverEllipse(Coverage& cover, const ws::Rect& box, int pen_width, bool fill);
void CoverRoundRect(Coverage& cover, const ws::Rect& box, int corner_width, int corner_height,
                    int pen_width, bool fill);
// The pie from the ray towards start to the ray towards end, counter-clockwise
// as seen on the screen; start on the same ray as end gives the whole ellipse.
void CoverPie(Coverage& cover, const ws::Rect& box, ws::Point start, ws::Point end,
              const ws::Pen& pen, bool fill);
// A closed polygon filled by the even-odd rule; the outline joins the points
// with the pen, the last one back to the first.
void CoverPolygon(Coverage& cover, std::span<const ws::Point> points, const ws::Pen& pen,
                  bool fill);

// The 8x8 hatch patterns, anchored at the canvas's top-left corner.
bool HatchInk(ws::BrushStyle style, int x, int y);

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_COVERAGE_H_
