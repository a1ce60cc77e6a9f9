// The QImage canvas: state, the pixel writer, shapes, text, images, scrolling.
#include "platform/qt/canvas.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kr::qt {
namespace {

// Wider pens are drawn this wide: a pen is stamped at every pixel of a line.
constexpr int kMaxPenWidth = 100;

QRgb ToRgb(ws::Color c) { return qRgb(c.r, c.g, c.b); }

// The top byte is set again because XOR of two opaque pixels clears it. White 0xFFFFFFFF with blue
// 0xFF0000FF gives 0xFFFFFF00, and the same XOR once more gives white. kInvert ignores color.
QRgb Combine(QRgb pixel, QRgb color, ws::RasterMode mode) {
  switch (mode) {
    case ws::RasterMode::kCopy: return color;
    case ws::RasterMode::kXor: return 0xFF000000u | ((pixel ^ color) & 0x00FFFFFFu);
    case ws::RasterMode::kInvert: return 0xFF000000u | (~pixel & 0x00FFFFFFu);
  }
  return color;
}

}  // namespace

// font_ is declared before face_ and so is already built when Face reads it; swapping the two
// members would break that. Negative sizes become 0.
QtCanvas::QtCanvas(FontBook& fonts, ws::Size size)
    : image_(std::max(0, size.width), std::max(0, size.height), QImage::Format_RGB32),
      fonts_(fonts),
      face_(&fonts.Face(font_)) {
  image_.fill(Qt::white);
}

ws::Color QtCanvas::PixelAt(int x, int y) const {
  const QRgb p = image_.pixel(x, y);
  return ws::Rgb(qRed(p), qGreen(p), qBlue(p));
}

void QtCanvas::Resize(ws::Size size) {
  QImage next(std::max(0, size.width), std::max(0, size.height), QImage::Format_RGB32);
  next.fill(Qt::white);
  const int w = std::min(next.width(), image_.width());
  const int h = std::min(next.height(), image_.height());
  for (int y = 0; y < h; ++y) {
    // RGB32 takes 4 bytes a pixel. Rows are copied singly because the two images can differ in
    // bytes per line.
    std::memcpy(next.scanLine(y), image_.constScanLine(y), static_cast<std::size_t>(w) * 4);
  }
  image_ = std::move(next);
}

void QtCanvas::SelectFont(const ws::Font& font) {
  font_ = font;
  // font_ and face_ must change together: Glyphs takes the underline flag from the first and
  // glyphs and metrics from the second.
  face_ = &fonts_.Face(font);
}

// The clip is held in canvas pixels, so a later SetOrigin does not move it.
ws::Rect QtCanvas::Drawable() const {
  const ws::Rect all{0, 0, image_.width(), image_.height()};
  return clip_ ? all.Intersect(*clip_) : all;
}

// A dashed pen is 1 wide whatever width it asks for. For a solid one, width 0 is drawn as 1 and
// 250 as 100.
int QtCanvas::PenWidth() const {
  if (pen_.style == ws::PenStyle::kNull) return 0;
  if (!DashPattern(pen_.style).empty()) return 1;
  return std::clamp(pen_.width, 1, kMaxPenWidth);
}

// Writes each pixel of the coverage at most once, however often a wide pen was stamped over it.
// With kXor or kInvert a second write would undo the first, so shapes are marked completely before
// this runs. CoverageFor has already cut the box to Drawable, which is why rows are indexed
// without a check.
void QtCanvas::Apply(const Coverage& cover, ws::RasterMode mode, const ws::Brush& pen_brush,
                     const ws::Brush* fill) {
  const ws::Rect box = cover.box();
  const bool opaque = background_ == ws::BackgroundMode::kOpaque;
  const QRgb back = ToRgb(back_color_);
  for (int y = box.top; y < box.bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = box.left; x < box.right; ++x) {
      const Cover c = cover.at(x, y);
      const ws::Brush* brush = nullptr;
      if (c == Cover::kPen) brush = &pen_brush;
      if (c == Cover::kFill) brush = fill;
      QRgb color = 0;
      if (c == Cover::kPenGap) {
        if (!opaque) continue;
        color = back;
      } else if (brush == nullptr || brush->style == ws::BrushStyle::kNull) {
        continue;
      } else if (HatchInk(brush->style, x, y)) {
        color = ToRgb(brush->color);
      } else if (opaque) {
        color = back;
      } else {
        continue;
      }
      row[x] = Combine(row[x], color, mode);
    }
  }
}

// ---- Rectangles -------------------------------------------------------------

void QtCanvas::FillBox(const ws::Rect& box, const ws::Brush& brush, ws::RasterMode mode) {
  if (brush.style == ws::BrushStyle::kNull) return;
  const ws::Rect area = box.Intersect(Drawable());
  const QRgb color = ToRgb(brush.color);
  const bool opaque = background_ == ws::BackgroundMode::kOpaque;
  const QRgb back = ToRgb(back_color_);
  for (int y = area.top; y < area.bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    // Only a solid copy can fill whole rows: the other modes need the old pixel, and a hatch is
    // decided pixel by pixel.
    if (brush.style == ws::BrushStyle::kSolid && mode == ws::RasterMode::kCopy) {
      std::fill(row + area.left, row + area.right, color);
      continue;
    }
    for (int x = area.left; x < area.right; ++x) {
      // The hatch is tested at canvas coordinates, not at offsets within the box, so neighbouring
      // fills join without a seam.
      if (HatchInk(brush.style, x, y)) {
        row[x] = Combine(row[x], color, mode);
      } else if (opaque) {
        row[x] = Combine(row[x], back, mode);
      }
    }
  }
}

void QtCanvas::FillRect(const ws::Rect& r, const ws::Brush& brush) {
  FillBox(ToCanvas(r), brush, ws::RasterMode::kCopy);
}

// The brush takes the pen's place in Apply, with a width of 1 and no fill. The selected pen and
// raster mode play no part.
void QtCanvas::FrameRect(const ws::Rect& r, const ws::Brush& brush) {
  const ws::Rect box = ToCanvas(r);
  Coverage cover = CoverageFor(box);
  CoverRectangle(cover, box, 1, false);
  Apply(cover, ws::RasterMode::kCopy, brush, nullptr);
}

void QtCanvas::InvertRect(const ws::Rect& r) {
  // Combine drops the colour under kInvert, so the default one here has no effect. Inverting the
  // same area twice restores it.
  FillBox(ToCanvas(r), ws::Brush{ws::BrushStyle::kSolid, {}}, ws::RasterMode::kInvert);
}

// ---- Lines and shapes -------------------------------------------------------

void QtCanvas::MoveTo(ws::Point p) {
  // Stored without the origin, which LineTo adds; a SetOrigin in between therefore moves the start
  // of the line too.
  position_ = p;
  dash_pos_ = 0;
}

void QtCanvas::LineTo(ws::Point p) {
  const ws::Point a = ToCanvas(position_);
  const ws::Point b = ToCanvas(p);
  // Set before the test for a null pen, so an invisible line still moves the start of the next
  // one.
  position_ = p;
  if (pen_.style == ws::PenStyle::kNull) return;
  const int reach = PenWidth();
  // Leaves room for the pen on each side, plus 1 because right and bottom are exclusive. From x 10
  // to 20 with width 3, left is 7 and right is 24.
  const ws::Rect bounds{std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                        std::max(a.x, b.x) + reach + 1, std::max(a.y, b.y) + reach + 1};
  Coverage cover = CoverageFor(bounds);
  ws::Pen pen = pen_;
  pen.width = reach;
  LineTracer tracer(cover, pen, dash_pos_);
  tracer.Line(a, b);
  // Handed on so that joined lines continue the dashes; MoveTo starts them afresh.
  dash_pos_ = tracer.dash_pos();
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, nullptr);
}

void QtCanvas::DrawRectangle(const ws::Rect& r) {
  const ws::Rect box = ToCanvas(r);
  Coverage cover = CoverageFor(box);
  const bool fill = brush_.style != ws::BrushStyle::kNull;
  if (!DashPattern(pen_.style).empty()) {
    // A styled outline runs round the edge as one polyline, so the dashes
    // carry on round the corners.
    if (fill) cover.MarkRect({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, Cover::kFill);
    LineTracer tracer(cover, pen_);
    // Right and bottom are exclusive, so a box from 10 to 20 has its corner pixels at 10 and 19.
    const ws::Point tl{box.left, box.top}, tr{box.right - 1, box.top};
    const ws::Point br{box.right - 1, box.bottom - 1}, bl{box.left, box.bottom - 1};
    tracer.Line(tl, tr);
    tracer.Line(tr, br);
    tracer.Line(br, bl);
    tracer.Line(bl, tl);
    Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
    return;
  }
  CoverRectangle(cover, box, PenWidth(), fill);
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
}

void QtCanvas::DrawRoundRect(const ws::Rect& r, int corner_width, int corner_height) {
  const ws::Rect box = ToCanvas(r);
  Coverage cover = CoverageFor(box);
  CoverRoundRect(cover, box, corner_width, corner_height, PenWidth(),
                 brush_.style != ws::BrushStyle::kNull);
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
}

void QtCanvas::DrawEllipse(const ws::Rect& r) {
  const ws::Rect box = ToCanvas(r);
  Coverage cover = CoverageFor(box);
  CoverEllipse(cover, box, PenWidth(), brush_.style != ws::BrushStyle::kNull);
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
}

void QtCanvas::DrawPie(const ws::Rect& r, ws::Point start, ws::Point end) {
  const ws::Rect box = ToCanvas(r);
  Coverage cover = CoverageFor(box);
  ws::Pen pen = pen_;
  pen.width = PenWidth();
  // The null style must be kept, or a pie without an outline would get one. PenWidth was taken
  // from the original style, so a dashed pen gives a solid rim 1 wide.
  if (pen.style != ws::PenStyle::kNull) pen.style = ws::PenStyle::kSolid;  // styles: solid rims
  CoverPie(cover, box, ToCanvas(start), ToCanvas(end), pen, brush_.style != ws::BrushStyle::kNull);
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
}

void QtCanvas::DrawPolygon(std::span<const ws::Point> points) {
  if (points.empty()) return;
  std::vector<ws::Point> at;
  at.reserve(points.size());
  const ws::Point first = ToCanvas(points[0]);
  // Starts at the first point rather than at zero, so the bounds do not stretch to the canvas
  // corner.
  ws::Rect bounds{first.x, first.y, first.x, first.y};
  for (const ws::Point& p : points) {
    at.push_back(ToCanvas(p));
    bounds.left = std::min(bounds.left, at.back().x);
    bounds.top = std::min(bounds.top, at.back().y);
    bounds.right = std::max(bounds.right, at.back().x);
    bounds.bottom = std::max(bounds.bottom, at.back().y);
  }
  const int reach = PenWidth();
  bounds = {bounds.left - reach, bounds.top - reach, bounds.right + reach + 1,
            bounds.bottom + reach + 1};
  Coverage cover = CoverageFor(bounds);
  ws::Pen pen = pen_;
  pen.width = reach;
  CoverPolygon(cover, at, pen, brush_.style != ws::BrushStyle::kNull);
  Apply(cover, raster_, ws::Brush{ws::BrushStyle::kSolid, pen_.color}, &brush_);
}

// ---- Text -------------------------------------------------------------------

ws::Size QtCanvas::TextExtent(std::string_view text) {
  return {face_->Width(text), face_->metrics.height};
}

void QtCanvas::Glyphs(ws::Point at, const ws::Rect& clip, std::string_view text) {
  const ws::Rect area = clip.Intersect(Drawable());
  if (area.empty() || text.empty()) return;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  int x = 0;
  for (char c : text) {
    // char may be signed, and bytes from 0x80 up would then give negative indexes into the tables.
    const auto b = static_cast<std::uint8_t>(c);
    glyphs.push_back(face_->glyphs[b]);
    positions.push_back(QPointF(x, 0));
    // Advances of 7, 5 and 6 put the glyphs at 0, 7 and 12 and leave x at 18, the length of the
    // underline.
    x += face_->advances[b];
  }
  QGlyphRun run;
  run.setRawFont(face_->raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  // Text does not pass through Coverage, so the painter itself has to be held to the drawable
  // area.
  painter.setClipRect(QRect(area.left, area.top, area.width(), area.height()));
  painter.setPen(QColor(ToRgb(text_color_)));
  // at is the top left of the text, while a glyph run is placed by its baseline: top 20 and ascent
  // 12 give 32.
  const int baseline = at.y + face_->metrics.ascent;
  painter.drawGlyphRun(QPointF(at.x, baseline), run);
  if (font_.stock == ws::StockFont::kNone && font_.underline) {
    painter.fillRect(QRect(at.x, baseline + face_->underline_offset, x, face_->underline_width),
                     QColor(ToRgb(text_color_)));
  }
}

void QtCanvas::DrawText(ws::Point p, std::string_view text) {
  const ws::Point at = ToCanvas(p);
  // The cells are both background and clip, so ink that leans out of them is cut in transparent
  // mode as well.
  const ws::Rect cells = ws::Rect::FromSize(at, TextExtent(text));
  if (background_ == ws::BackgroundMode::kOpaque) {
    FillBox(cells, ws::Brush{ws::BrushStyle::kSolid, back_color_}, ws::RasterMode::kCopy);
  }
  Glyphs(at, cells, text);
}

void QtCanvas::DrawTextOpaque(ws::Point p, const ws::Rect& opaque, std::string_view text) {
  const ws::Rect box = ToCanvas(opaque);
  // Filled whatever the background mode is, and the text is then clipped to this box instead of
  // its own cells.
  FillBox(box, ws::Brush{ws::BrushStyle::kSolid, back_color_}, ws::RasterMode::kCopy);
  Glyphs(ToCanvas(p), box, text);
}

// ---- Images and scrolling ---------------------------------------------------

void QtCanvas::DrawImage(const ws::Rect& dest, const ws::RgbImage& image, const ws::Rect& src) {
  const ws::Rect to = ToCanvas(dest);
  if (to.empty() || src.empty()) return;
  const ws::Rect area = to.Intersect(Drawable());
  const std::int64_t dw = to.width(), dh = to.height();
  const std::int64_t sw = src.width(), sh = src.height();
  for (int y = area.top; y < area.bottom; ++y) {
    // Nearest pixel: the source pixel under the destination pixel's centre.
    const std::int64_t sy = src.top + ((2 * (y - to.top) + 1) * sh) / (2 * dh);
    // src may reach beyond the image; destination pixels without a source pixel keep what they
    // had.
    if (sy < 0 || sy >= image.height) continue;
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = area.left; x < area.right; ++x) {
      // Stretching 2 pixels over 4 picks 0, 0, 1, 1: the third is (2*2+1)*2 / (2*4) = 10/8 = 1.
      // Offsets count from the uncut destination, so clipping does not shift the picture.
      const std::int64_t sx = src.left + ((2 * (x - to.left) + 1) * sw) / (2 * dw);
      if (sx < 0 || sx >= image.width) continue;
      row[x] = ToRgb(image.at(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
}

void QtCanvas::ScrollRect(const ws::Rect& r, int dx, int dy) {
  const ws::Rect area = ToCanvas(r).Intersect({0, 0, image_.width(), image_.height()});
  // Moving the area and cutting it to itself guarantees that each destination pixel has its source
  // inside the area, hence inside the image. With columns 0 to 10 and dx 3, columns 3 to 10 are
  // written from 0 to 7, and 0 to 3 keep their old pixels.
  const ws::Rect dest = area.Offset(dx, dy).Intersect(area).Intersect(Drawable());
  if (dest.empty()) return;
  // Source and destination are rows of the same image: each row moves with
  // one memmove, the rows taken in the order that reads every source row
  // before it is overwritten.
  const std::size_t bytes = static_cast<std::size_t>(dest.width()) * sizeof(QRgb);
  auto move_row = [&](int y) {
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(image_.constScanLine(y - dy));
    std::memmove(row + dest.left, src + (dest.left - dx), bytes);
  };
  // With dy 3, row 9 takes row 6, which must happen before row 6 takes row 3, so the rows go
  // bottom up. With dy 0 each row reads itself and memmove copes with the overlap.
  if (dy > 0) {
    for (int y = dest.bottom - 1; y >= dest.top; --y) move_row(y);
  } else {
    for (int y = dest.top; y < dest.bottom; ++y) move_row(y);
  }
}

}  // namespace kr::qt
