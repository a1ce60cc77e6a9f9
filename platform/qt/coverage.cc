// Pixel coverage of lines and shapes, in integer arithmetic on pixel centres.
#include "platform/qt/coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace kr::qt {
namespace {

using ws::Point;
using ws::Rect;

// Moves every edge inwards by the same amount. A large enough amount makes the edges meet or
// cross, so callers test empty() before using the result.
Rect Inset(const Rect& r, int by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Twice a pixel's centre minus twice the middle of [low, high): the pixel's
// offset from the middle in half pixels.
std::int64_t HalfOffset(int pixel, int low, int high) {
  // Doubling keeps the half-pixel centre a whole number: in [0, 4) pixel 0 gives -3 and pixel 3
  // gives 3, and in [0, 3) the middle pixel gives 0.
  return 2 * static_cast<std::int64_t>(pixel) + 1 - low - high;
}

// a x b, of vectors whose y points up.
std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  // Positive when b lies counter-clockwise of a by less than half a turn; zero when they share a
  // line or one of them is zero.
  return ax * by - ay * bx;
}

// A rounded rectangle with no corners is the plain box.
bool InsideShape(const Rect& box, int cw, int ch, int x, int y, bool ellipse) {
  return ellipse ? InsideEllipse(box, x, y) : InsideRoundRect(box, cw, ch, x, y);
}

// The outline ring (pen_width wide, inside box) and the fill inside it.
void CoverRing(Coverage& cover, const Rect& box, int cw, int ch, bool ellipse, int pen_width,
               bool fill) {
  const Rect inner = Inset(box, pen_width);
  // Corner sizes are whole ellipse diameters, so the pen takes its width off both sides: a corner
  // of 10 under a pen of 2 leaves 6.
  const int icw = std::max(0, cw - 2 * pen_width);
  const int ich = std::max(0, ch - 2 * pen_width);
  const Rect area = box.Intersect(cover.box());
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!InsideShape(box, cw, ch, x, y, ellipse)) continue;
      // A pixel in the shape but not in the inner one is outline. With pen_width 0 the two shapes
      // are equal and nothing is outline; with an empty inner box everything is.
      const bool in_inner = !inner.empty() && InsideShape(inner, icw, ich, x, y, ellipse);
      if (!in_inner) {
        cover.Mark(x, y, Cover::kPen);
      } else if (fill) {
        cover.Mark(x, y, Cover::kFill);
      }
    }
  }
}

// Whether the vector p lies in the counter-clockwise sweep from s to e
// (vectors with y up).
bool InSweep(std::int64_t sx, std::int64_t sy, std::int64_t ex, std::int64_t ey,
             std::int64_t px, std::int64_t py) {
  const std::int64_t c = Cross(sx, sy, ex, ey);
  if (c == 0 && sx * ex + sy * ey > 0) return true;  // the same ray: the whole ellipse
  // A sweep under half a turn: p must be counter-clockwise of s and clockwise of e, both rays
  // included.
  if (c > 0) return Cross(sx, sy, px, py) >= 0 && Cross(px, py, ex, ey) >= 0;
  // Half a turn or more: p is in unless it lies strictly inside the remaining sweep from e to s.
  // From (1, 0) to (-1, 0) this keeps (0, 1) and drops (0, -1).
  return !(Cross(ex, ey, px, py) > 0 && Cross(px, py, sx, sy) > 0);
}

// The pixel where the ray from the middle of box towards (dx, dy) (half
// pixels, y down) leaves the ellipse, kept inside the box.
Point RimPoint(const Rect& box, std::int64_t dx, std::int64_t dy) {
  const double w = box.width();
  const double h = box.height();
  const double cx = (box.left + box.right) / 2.0;
  const double cy = (box.top + box.bottom) / 2.0;
  double x = cx;
  double y = cy;
  if (dx != 0 || dy != 0) {
    const double fx = static_cast<double>(dx) / w;
    const double fy = static_cast<double>(dy) / h;
    // With each axis divided by the box size the rim is 0.5 from the middle, and t scales (dx, dy)
    // to reach it. In a box (0,0)-(10,10), (6, 0) gives t = 0.5 / 0.6 and x = 5 + 5 = 10.
    const double t = 0.5 / std::sqrt(fx * fx + fy * fy);
    x = cx + t * static_cast<double>(dx);
    y = cy + t * static_cast<double>(dy);
  }
  // The rim can fall on the excluded right or bottom edge, as that 10 does, and becomes pixel 9.
  // The box must not be empty, or the clamp's bounds would cross.
  const int px = std::clamp(static_cast<int>(std::floor(x)), box.left, box.right - 1);
  const int py = std::clamp(static_cast<int>(std::floor(y)), box.top, box.bottom - 1);
  return {px, py};
}

constexpr std::array<int, 2> kDash = {18, 6};
constexpr std::array<int, 2> kDot = {3, 3};
constexpr std::array<int, 4> kDashDot = {9, 6, 3, 6};
constexpr std::array<int, 6> kDashDotDot = {9, 3, 3, 3, 3, 3};

}  // namespace

// An empty box may have crossed edges, so it is replaced before cells_ is sized from it. This
// relies on box_ being declared ahead of cells_.
Coverage::Coverage(const Rect& box)
    : box_(box.empty() ? Rect{} : box),
      cells_(static_cast<std::size_t>(box_.width()) * box_.height(), Cover::kNone) {}

Cover Coverage::at(int x, int y) const {
  if (!box_.Contains({x, y})) return Cover::kNone;
  return cells_[static_cast<std::size_t>(y - box_.top) * box_.width() + (x - box_.left)];
}

void Coverage::Mark(int x, int y, Cover c) {
  if (!box_.Contains({x, y})) return;
  Cover& cell = cells_[static_cast<std::size_t>(y - box_.top) * box_.width() + (x - box_.left)];
  // The comparison uses the numeric order of Cover, so the order of marking does not matter:
  // CoverPolygon can fill first and outline after.
  if (c > cell) cell = c;
}

void Coverage::MarkRect(const Rect& r, Cover c) {
  const Rect area = r.Intersect(box_);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) Mark(x, y, c);
  }
}

bool InsideEllipse(const Rect& box, int x, int y) {
  if (box.empty() || !box.Contains({x, y})) return false;
  // (X / W)^2 + (Y / H)^2 <= 1 in half pixels, multiplied out.
  const __int128 a = box.width();
  const __int128 b = box.height();
  const __int128 px = HalfOffset(x, box.left, box.right);
  const __int128 py = HalfOffset(y, box.top, box.bottom);
  // In a 4x4 box at the origin pixel (0, 0) has offsets -3, -3 and 144 + 144 > 256, so it is out;
  // pixel (1, 0) has -1, -3 and 16 + 144 <= 256, so it is in.
  return px * px * b * b + py * py * a * a <= a * a * b * b;
}

bool InsideRoundRect(const Rect& box, int corner_width, int corner_height, int x, int y) {
  if (box.empty() || !box.Contains({x, y})) return false;
  const int cw = std::min(corner_width, box.width());
  const int ch = std::min(corner_height, box.height());
  if (cw <= 0 || ch <= 0) return true;
  const std::int64_t x2 = 2 * static_cast<std::int64_t>(x) + 1;
  const std::int64_t y2 = 2 * static_cast<std::int64_t>(y) + 1;
  // Compares the doubled centre with the doubled middle of the corner ellipse. With left 0 and cw
  // 4, pixels 0 and 1 (1 and 3 < 4) belong to the left corner; a centre exactly on the middle
  // belongs to neither side.
  const bool left = x2 < 2 * static_cast<std::int64_t>(box.left) + cw;
  const bool right = x2 > 2 * static_cast<std::int64_t>(box.right) - cw;
  const bool top = y2 < 2 * static_cast<std::int64_t>(box.top) + ch;
  const bool bottom = y2 > 2 * static_cast<std::int64_t>(box.bottom) - ch;
  if (!(left || right) || !(top || bottom)) return true;
  const int cl = left ? box.left : box.right - cw;
  const int ct = top ? box.top : box.bottom - ch;
  return InsideEllipse({cl, ct, cl + cw, ct + ch}, x, y);
}

std::span<const int> DashPattern(ws::PenStyle style) {
  switch (style) {
    case ws::PenStyle::kDash: return kDash;
    case ws::PenStyle::kDot: return kDot;
    case ws::PenStyle::kDashDot: return kDashDot;
    case ws::PenStyle::kDashDotDot: return kDashDotDot;
    case ws::PenStyle::kSolid:
    case ws::PenStyle::kNull: break;
  }
  return {};
}

void LineTracer::Plot(int x, int y) {
  const std::span<const int> dash = DashPattern(pen_.style);
  if (!dash.empty()) {
    int period = 0;
    for (int d : dash) period += d;
    int pos = dash_pos_ % period;
    // The position moves on even when Mark drops the pixel, so clipping a line does not shift its
    // dashes.
    dash_pos_ = (dash_pos_ + 1) % period;
    // Walks to the entry that holds pos. For kDashDot, pos 16 loses 9 and then 6, and the
    // remaining 1 falls in entry 2, which is ink. pos is below the period, so the walk ends inside
    // the array.
    std::size_t i = 0;
    while (pos >= dash[i]) pos -= dash[i++];
    cover_.Mark(x, y, i % 2 == 0 ? Cover::kPen : Cover::kPenGap);
    return;
  }
  const int w = std::max(1, pen_.width);
  if (w == 1) {
    cover_.Mark(x, y, Cover::kPen);
    return;
  }
  // A round pen: a disc of the pen's width around the pixel.
  const Rect disc{x - w / 2, y - w / 2, x - w / 2 + w, y - w / 2 + w};
  // An even pen reaches one pixel further left and up: width 4 covers x - 2 to x + 1, width 3
  // covers x - 1 to x + 1.
  for (int yy = disc.top; yy < disc.bottom; ++yy) {
    for (int xx = disc.left; xx < disc.right; ++xx) {
      if (InsideEllipse(disc, xx, yy)) cover_.Mark(xx, yy, Cover::kPen);
    }
  }
}

void LineTracer::Line(Point a, Point b) {
  if (pen_.style == ws::PenStyle::kNull) return;
  // Bresenham over every octant; the end pixel is left out.
  const int dx = std::abs(b.x - a.x);
  const int dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1;
  const int sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x;
  int y = a.y;
  while (x != b.x || y != b.y) {
    Plot(x, y);
    // Taken before either step, so both tests see the same error and both may pass, which is a
    // diagonal move. From (0, 0) to (3, 1) the pixels are (0, 0), (1, 0) and (2, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void CoverRectangle(Coverage& cover, const Rect& box, int pen_width, bool fill) {
  if (box.empty()) return;
  const Rect inner = Inset(box, pen_width);
  if (fill && !inner.empty()) cover.MarkRect(inner, Cover::kFill);
  if (pen_width <= 0) return;
  const Rect area = box.Intersect(cover.box());
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (inner.empty() || !inner.Contains({x, y})) cover.Mark(x, y, Cover::kPen);
    }
  }
}

void CoverEllipse(Coverage& cover, const Rect& box, int pen_width, bool fill) {
  CoverRing(cover, box, 0, 0, true, pen_width, fill);
}

void CoverRoundRect(Coverage& cover, const Rect& box, int corner_width, int corner_height,
                    int pen_width, bool fill) {
  CoverRing(cover, box, corner_width, corner_height, false, pen_width, fill);
}

void CoverPie(Coverage& cover, const Rect& box, Point start, Point end, const ws::Pen& pen,
              bool fill) {
  if (box.empty()) return;
  const int pw = pen.style == ws::PenStyle::kNull ? 0 : std::max(1, pen.width);
  // The two rays from the middle, doubled to stay whole and with y turned up for InSweep. In a box
  // (0,0)-(10,10), start (10, 5) gives (10, 0) and end (5, 0) gives (0, 10): the upper right
  // quarter.
  const std::int64_t sx = 2 * static_cast<std::int64_t>(start.x) - box.left - box.right;
  const std::int64_t sy = box.top + box.bottom - 2 * static_cast<std::int64_t>(start.y);
  const std::int64_t ex = 2 * static_cast<std::int64_t>(end.x) - box.left - box.right;
  const std::int64_t ey = box.top + box.bottom - 2 * static_cast<std::int64_t>(end.y);
  const Rect inner = Inset(box, pw);
  const Rect area = box.Intersect(cover.box());
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!InsideEllipse(box, x, y)) continue;
      const std::int64_t px = HalfOffset(x, box.left, box.right);
      const std::int64_t py = -HalfOffset(y, box.top, box.bottom);
      if (!InSweep(sx, sy, ex, ey, px, py)) continue;
      const bool rim = pw > 0 && (inner.empty() || !InsideEllipse(inner, x, y));
      if (rim) {
        cover.Mark(x, y, Cover::kPen);
      } else if (fill) {
        cover.Mark(x, y, Cover::kFill);
      }
    }
  }
  if (pw == 0) return;
  const bool whole = Cross(sx, sy, ex, ey) == 0 && sx * ex + sy * ey > 0;
  if (whole) return;
  // The two radii, from the middle to the rim.
  ws::Pen solid = pen;
  const Point mid{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  for (const auto& [dx, dy] : {std::pair{sx, -sy}, std::pair{ex, -ey}}) {
    const Point rim = RimPoint(box, dx, dy);
    LineTracer tracer(cover, solid);
    tracer.Line(mid, rim);
    tracer.Line(rim, {rim.x + 1, rim.y});  // the rim pixel itself
  }
}

void CoverPolygon(Coverage& cover, std::span<const Point> points, const ws::Pen& pen, bool fill) {
  const std::size_t n = points.size();
  if (n < 2) return;
  if (fill && n >= 3) {
    // Even-odd rule on pixel centres: vertices are pixel corners, so a
    // polygon round (0,0)-(10,10) fills the 10x10 pixels inside it.
    std::vector<double> xs;
    const Rect area = cover.box();
    for (int y = area.top; y < area.bottom; ++y) {
      const double yc = y + 0.5;
      xs.clear();
      for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % n];
        // yc ends in .5 and vertices are whole, so no vertex lies on the scan line. Horizontal
        // edges are skipped, which keeps the divisor below from being zero, and the closed outline
        // gives an even number of crossings.
        if ((a.y <= yc) == (b.y <= yc)) continue;
        xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
        // The first pixel whose centre is at or right of the crossing: 2.5 gives 2, 2.6 gives 3.
        // The end is rounded the same way, so spans that meet at a crossing neither overlap nor
        // leave a gap.
        const int from = std::max(area.left, static_cast<int>(std::ceil(xs[k] - 0.5)));
        const int to = std::min(area.right, static_cast<int>(std::ceil(xs[k + 1] - 0.5)));
        for (int x = from; x < to; ++x) cover.Mark(x, y, Cover::kFill);
      }
    }
  }
  if (pen.style == ws::PenStyle::kNull) return;
  LineTracer tracer(cover, pen);
  // Each line leaves out its end, where the next one starts, so no corner is plotted twice in
  // passing and the dashes run on round it.
  for (std::size_t i = 0; i < n; ++i) tracer.Line(points[i], points[(i + 1) % n]);
}

bool HatchInk(ws::BrushStyle style, int x, int y) {
  const int m = x & 7;
  const int n = y & 7;
  switch (style) {
    case ws::BrushStyle::kHatchHorizontal: return n == 0;
    case ws::BrushStyle::kHatchVertical: return m == 0;
    // With y down this rises from (0, 7) to (7, 0), while m == n falls from (0, 0) to (7, 7).
    case ws::BrushStyle::kHatchForwardDiag: return m + n == 7;
    case ws::BrushStyle::kHatchBackwardDiag: return m == n;
    case ws::BrushStyle::kHatchCross: return m == 0 || n == 0;
    case ws::BrushStyle::kHatchDiagCross: return m == n || m + n == 7;
    case ws::BrushStyle::kSolid: return true;
    case ws::BrushStyle::kNull: return false;
  }
  return false;
}

}  // namespace kr::qt
