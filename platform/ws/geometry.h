// Points, sizes, rectangles and colours of the window system. Coordinates are
// pixels; a rectangle holds its left and top edges but not its right and
// bottom ones, so its width is right - left.
#ifndef KR_PLATFORM_WS_GEOMETRY_H_
#define KR_PLATFORM_WS_GEOMETRY_H_

#include <algorithm>
#include <cstdint>

namespace kr::ws {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  bool empty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // The common part; empty rectangles come back as {0,0,0,0}.
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.empty() ? Rect{} : r;
  }
  // The bounding box of both; an empty side does not count.
  Rect Union(const Rect& o) const {
    if (empty()) return o.empty() ? Rect{} : o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  static Rect FromSize(Point origin, Size s) {
    return {origin.x, origin.y, origin.x + s.width, origin.y + s.height};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A 24-bit colour.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color Rgb(int r, int g, int b) {
  return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
               static_cast<std::uint8_t>(b)};
}

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_GEOMETRY_H_
