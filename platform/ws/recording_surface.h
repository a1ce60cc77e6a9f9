// Software stand-ins for the host, for tests of the window system and of the
// screens above it: a canvas that records the calls made on it, fonts with
// fixed measures, a scripted event source, and a host built from them.
#ifndef KR_PLATFORM_WS_RECORDING_SURFACE_H_
#define KR_PLATFORM_WS_RECORDING_SURFACE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ws/host.h"
#include "platform/ws/surface.h"

namespace kr::ws {

// Fonts whose characters are all height / 2 wide; the stock fonts are
// 8 x 16 (the system font 7 x 16, proportional in name only).
class FixedFonts : public Fonts {
 public:
  TextMetrics Metrics(const Font& font) override;
  Size TextExtent(const Font& font, std::string_view text) override;
};

// A canvas that records every drawing call as one line of text, in canvas
// coordinates after the origin, e.g. "FillRect 0,0,10,10 #ffffff",
// "Text 4,4 'abc'". State changes are kept, not recorded.
class RecordingSurface : public Canvas {
 public:
  RecordingSurface(Size size, Fonts& fonts) : size_(size), fonts_(fonts) {}

  const std::vector<std::string>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  const Font& font() const { return font_; }
  Color text_color() const { return text_; }
  Color back_color() const { return back_; }
  BackgroundMode background_mode() const { return mode_; }
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  RasterMode raster_mode() const { return raster_; }
  Point origin() const { return origin_; }
  const std::optional<Rect>& clip() const { return clip_; }

  Size size() const override { return size_; }
  void Resize(Size size) override;
  void SelectFont(const Font& font) override { font_ = font; }
  void SetTextColor(Color c) override { text_ = c; }
  void SetBackColor(Color c) override { back_ = c; }
  void SetBackgroundMode(BackgroundMode mode) override { mode_ = mode; }
  void SelectPen(const Pen& pen) override { pen_ = pen; }
  void SelectBrush(const Brush& brush) override { brush_ = brush; }
  void SetRasterMode(RasterMode mode) override { raster_ = mode; }
  void SetOrigin(Point origin) override { origin_ = origin; }
  void SetClip(const Rect& clip) override { clip_ = clip; }
  void ResetClip() override { clip_.reset(); }
  void DrawText(Point p, std::string_view text) override;
  void DrawTextOpaque(Point p, const Rect& opaque, std::string_view text) override;
  TextMetrics Metrics() override { return fonts_.Metrics(font_); }
  Size TextExtent(std::string_view text) override { return fonts_.TextExtent(font_, text); }
  void FillRect(const Rect& r, const Brush& brush) override;
  void FrameRect(const Rect& r, const Brush& brush) override;
  void InvertRect(const Rect& r) override;
  void MoveTo(Point p) override;
  void LineTo(Point p) override;
  void DrawRectangle(const Rect& r) override;
  void DrawRoundRect(const Rect& r, int cw, int ch) override;
  void DrawEllipse(const Rect& r) override;
  void DrawPie(const Rect& r, Point start, Point end) override;
  void DrawPolygon(std::span<const Point> points) override;
  void DrawImage(const Rect& dest, const RgbImage& image, const Rect& src) override;
  void ScrollRect(const Rect& area, int dx, int dy) override;

 private:
  Rect Abs(const Rect& r) const { return r.Offset(origin_.x, origin_.y); }
  Point Abs(Point p) const { return {p.x + origin_.x, p.y + origin_.y}; }
  void Record(std::string line) { log_.push_back(std::move(line)); }

  Size size_;
  Fonts& fonts_;
  std::vector<std::string> log_;
  Font font_ = Font::Stock(StockFont::kSystemFixed);
  Color text_{0, 0, 0};
  Color back_{255, 255, 255};
  BackgroundMode mode_ = BackgroundMode::kOpaque;
  Pen pen_;
  Brush brush_;
  RasterMode raster_ = RasterMode::kCopy;
  Point origin_;
  std::optional<Rect> clip_;
  Point current_;
};

// Events handed over at given ticks of a fake clock. A wait delivers the
// next step when it is due by the wait's deadline (moving the clock to the
// step's tick); otherwise it moves the clock to the deadline, so that loops
// waiting with deadlines run on. With no step left and no deadline, it
// answers that nothing can come. Each wait's deadline is kept for tests.
class ScriptedEvents : public EventSource {
 public:
  explicit ScriptedEvents(FakeTickClock& clock) : clock_(clock) {}

  void At(std::int64_t tick, std::function<void(InputSink&)> step);
  void Key(std::int64_t tick, KeyEvent e);
  void Mouse(std::int64_t tick, MouseEvent e);
  bool WaitEvents(InputSink& sink, std::int64_t deadline_ms) override;

  const std::vector<std::int64_t>& deadlines() const { return deadlines_; }
  std::size_t pending() const { return steps_.size(); }

 private:
  struct Step {
    std::int64_t tick;
    std::function<void(InputSink&)> deliver;
  };
  FakeTickClock& clock_;
  std::deque<Step> steps_;
  std::vector<std::int64_t> deadlines_;
};

// A host of recording canvases, fixed fonts and scripted events.
class FakeHost : public Host {
 public:
  FakeHost() : events_(clock_) {}

  FakeTickClock& clock() { return clock_; }
  ScriptedEvents& script() { return events_; }

  Fonts& fonts() override { return fonts_; }
  EventSource& events() override { return events_; }
  void CreateDesktop(Size size) override { desktop_ = size; }
  Size desktop_size() const override { return desktop_; }
  std::unique_ptr<Canvas> CreateCanvas(Size size) override;
  void Present(Color background, std::span<const Layer> layers, std::span<const Rect> invert) override;
  void SetPointerShape(PointerShape shape) override { pointer_ = shape; }
  void SetPointerPos(Point desktop) override { pointer_pos_ = desktop; }
  void ConfinePointer(const Rect* area) override;

  // What the last Present showed.
  int presents() const { return presents_; }
  const std::vector<Layer>& layers() const { return layers_; }
  const std::vector<Rect>& inverted() const { return inverted_; }
  PointerShape pointer() const { return pointer_; }
  Point pointer_pos() const { return pointer_pos_; }
  const std::optional<Rect>& confined() const { return confined_; }

 private:
  FakeTickClock clock_;
  ScriptedEvents events_;
  FixedFonts fonts_;
  Size desktop_;
  int presents_ = 0;
  std::vector<Layer> layers_;
  std::vector<Rect> inverted_;
  PointerShape pointer_ = PointerShape::kArrow;
  Point pointer_pos_;
  std::optional<Rect> confined_;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_RECORDING_SURFACE_H_
