// A window's retained canvas on a QImage: the Surface of the Qt host. Shapes
// and lines are worked out by coverage.h and written pixel by pixel; text is
// drawn by QPainter with the glyphs of font_book.h. No antialiasing anywhere,
// so every pixel is either drawn or not.
#ifndef KR_PLATFORM_QT_CANVAS_H_
#define KR_PLATFORM_QT_CANVAS_H_

#include <QtGui/QImage>
#include <optional>

#include "platform/qt/coverage.h"
#include "platform/qt/font_book.h"
#include "platform/ws/host.h"

namespace kr::qt {

class QtCanvas : public ws::Canvas {
 public:
  // REQUIRES: fonts outlives the canvas.
  QtCanvas(FontBook& fonts, ws::Size size);

  // The pixels (format RGB32), for composing the desktop and for tests.
  const QImage& image() const { return image_; }
  ws::Color PixelAt(int x, int y) const;

  ws::Size size() const override { return {image_.width(), image_.height()}; }
  void Resize(ws::Size size) override;

  void SelectFont(const ws::Font& font) override;
  void SetTextColor(ws::Color c) override { text_color_ = c; }
  void SetBackColor(ws::Color c) override { back_color_ = c; }
  void SetBackgroundMode(ws::BackgroundMode mode) override { background_ = mode; }
  void SelectPen(const ws::Pen& pen) override { pen_ = pen; }
  void SelectBrush(const ws::Brush& brush) override { brush_ = brush; }
  void SetRasterMode(ws::RasterMode mode) override { raster_ = mode; }
  void SetOrigin(ws::Point origin) override { origin_ = origin; }
  void SetClip(const ws::Rect& clip) override { clip_ = clip; }
  void ResetClip() override { clip_.reset(); }

  void DrawText(ws::Point p, std::string_view text) override;
  void DrawTextOpaque(ws::Point p, const ws::Rect& opaque, std::string_view text) override;
  ws::TextMetrics Metrics() override { return face_->metrics; }
  ws::Size TextExtent(std::string_view text) override;

  void FillRect(const ws::Rect& r, const ws::Brush& brush) override;
  void FrameRect(const ws::Rect& r, const ws::Brush& brush) override;
  void InvertRect(const ws::Rect& r) override;

  void MoveTo(ws::Point p) override;
  void LineTo(ws::Point p) override;

  void DrawRectangle(const ws::Rect& r) override;
  void DrawRoundRect(const ws::Rect& r, int corner_width, int corner_height) override;
  void DrawEllipse(const ws::Rect& r) override;
  void DrawPie(const ws::Rect& r, ws::Point start, ws::Point end) override;
  void DrawPolygon(std::span<const ws::Point> points) override;

  void DrawImage(const ws::Rect& dest, const ws::RgbImage& image, const ws::Rect& src) override;
  void ScrollRect(const ws::Rect& area, int dx, int dy) override;

 private:
  // Where drawing may land: the canvas, within the clip.
  ws::Rect Drawable() const;
  ws::Rect ToCanvas(const ws::Rect& r) const { return r.Offset(origin_.x, origin_.y); }
  ws::Point ToCanvas(ws::Point p) const { return {p.x + origin_.x, p.y + origin_.y}; }
  // A coverage over the drawable part of bounds (canvas pixels).
  Coverage CoverageFor(const ws::Rect& bounds) const { return Coverage(bounds.Intersect(Drawable())); }
  // Writes the covered pixels: pen marks with pen_brush, fill marks with
  // fill (nullptr: none), gaps with the back colour when opaque.
  void Apply(const Coverage& cover, ws::RasterMode mode, const ws::Brush& pen_brush,
             const ws::Brush* fill);
  // Fills a rectangle (canvas pixels) with a brush: the path of rectangle
  // fills, inversion and text backgrounds, which need no coverage.
  void FillBox(const ws::Rect& box, const ws::Brush& brush, ws::RasterMode mode);
  int PenWidth() const;
  void Glyphs(ws::Point at, const ws::Rect& clip, std::string_view text);

  QImage image_;
  FontBook& fonts_;
  ws::Font font_;
  const FontFace* face_;
  ws::Color text_color_{0, 0, 0};
  ws::Color back_color_{255, 255, 255};
  ws::BackgroundMode background_ = ws::BackgroundMode::kOpaque;
  ws::Pen pen_;
  ws::Brush brush_;
  ws::RasterMode raster_ = ws::RasterMode::kCopy;
  ws::Point origin_;
  std::optional<ws::Rect> clip_;
  ws::Point position_;
  int dash_pos_ = 0;  // where the next LineTo goes on in a styled pen's pattern
};

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_CANVAS_H_
