// The recording canvas, fixed fonts, scripted events and the fake host.
#include "platform/ws/recording_surface.h"

#include <cstdio>

namespace kr::ws {

namespace {

// Stands in for the screen, fonts and input so that tests can compare text and plain values.
// Drawing calls go through Abs, which adds the origin, then through the small formatters here, and
// end as lines in the log. ScriptedEvents drives the fake clock: time moves only as waits deliver
// steps or reach their deadlines. FakeHost ties these together and keeps what the last Present and
// pointer calls passed in.
std::string R(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string P(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string C(Color c) {
  // Room for "#", six hex digits and the terminator; 215, 95, 15 becomes "#d75f0f".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string B(const Brush& b) {
  switch (b.style) {
    case BrushStyle::kSolid: return C(b.color);
    case BrushStyle::kNull: return "null";
    // The style appears as its enum number, directly followed by the colour, so renumbering the
    // enum changes the logged text.
    default: return "hatch" + std::to_string(static_cast<int>(b.style)) + C(b.color);
  }
}

}  // namespace

TextMetrics FixedFonts::Metrics(const Font& font) {
  // Stock fonts and heights of 0 or less measure 16; other fonts keep their own height.
  int h = font.stock != StockFont::kNone || font.height <= 0 ? 16 : font.height;
  int w = font.stock == StockFont::kSystem ? 7 : font.stock != StockFont::kNone ? 8 : std::max(1, h / 2);
  if (font.stock == StockFont::kNone && font.width > 0) w = font.width;
  TextMetrics m;
  m.height = h;
  m.ascent = h * 3 / 4;
  // Taken as the remainder so that both parts add up to the height: 13 gives 9 and 4.
  m.descent = h - m.ascent;
  m.internal_leading = 0;
  m.external_leading = h >= 16 ? 2 : 0;
  m.ave_char_width = w;
  m.max_char_width = w;
  m.fixed_pitch = font.stock != StockFont::kSystem;
  return m;
}

Size FixedFonts::TextExtent(const Font& font, std::string_view text) {
  TextMetrics m = Metrics(font);
  // Counts bytes, with no regard to line breaks; empty text is 0 wide but still has the full
  // height.
  return {m.ave_char_width * static_cast<int>(text.size()), m.height};
}

void RecordingSurface::Resize(Size size) {
  size_ = size;
  Record("Resize " + std::to_string(size.width) + "x" + std::to_string(size.height));
}

void RecordingSurface::DrawText(Point p, std::string_view text) {
  Record("Text " + P(Abs(p)) + " '" + std::string(text) + "'");
}

void RecordingSurface::DrawTextOpaque(Point p, const Rect& opaque, std::string_view text) {
  Record("TextOpaque " + P(Abs(p)) + " " + R(Abs(opaque)) + " '" + std::string(text) + "'");
}

void RecordingSurface::FillRect(const Rect& r, const Brush& brush) {
  Record("FillRect " + R(Abs(r)) + " " + B(brush));
}

void RecordingSurface::FrameRect(const Rect& r, const Brush& brush) {
  Record("FrameRect " + R(Abs(r)) + " " + B(brush));
}

void RecordingSurface::InvertRect(const Rect& r) { Record("InvertRect " + R(Abs(r))); }

// Kept without the origin, which LineTo adds when it records, so a SetOrigin in between shifts
// both ends of the line.
void RecordingSurface::MoveTo(Point p) { current_ = p; }

void RecordingSurface::LineTo(Point p) {
  Record("Line " + P(Abs(current_)) + " " + P(Abs(p)));
  current_ = p;
}

void RecordingSurface::DrawRectangle(const Rect& r) { Record("Rectangle " + R(Abs(r))); }

void RecordingSurface::DrawRoundRect(const Rect& r, int cw, int ch) {
  Record("RoundRect " + R(Abs(r)) + " " + std::to_string(cw) + "," + std::to_string(ch));
}

void RecordingSurface::DrawEllipse(const Rect& r) { Record("Ellipse " + R(Abs(r))); }

void RecordingSurface::DrawPie(const Rect& r, Point start, Point end) {
  Record("Pie " + R(Abs(r)) + " " + P(Abs(start)) + " " + P(Abs(end)));
}

void RecordingSurface::DrawPolygon(std::span<const Point> points) {
  std::string line = "Polygon";
  for (Point p : points) {
    line += ' ';
    line += P(Abs(p));
  }
  Record(line);
}

void RecordingSurface::DrawImage(const Rect& dest, const RgbImage& image, const Rect& src) {
  // The source rectangle is in image coordinates, so the origin is not added to it.
  Record("Image " + R(Abs(dest)) + " " + std::to_string(image.width) + "x" +
         std::to_string(image.height) + " " + R(src));
}

void RecordingSurface::ScrollRect(const Rect& area, int dx, int dy) {
  Record("Scroll " + R(Abs(area)) + " " + std::to_string(dx) + "," + std::to_string(dy));
}

// ---- Scripted events -------------------------------------------------------------

void ScriptedEvents::At(std::int64_t tick, std::function<void(InputSink&)> step) {
  // Steps are not sorted, and WaitEvents looks only at the front one, so add them in tick order;
  // an earlier tick added late waits behind the others.
  steps_.push_back(Step{tick, std::move(step)});
}

void ScriptedEvents::Key(std::int64_t tick, KeyEvent e) {
  At(tick, [e](InputSink& sink) { sink.OnKey(e); });
}

void ScriptedEvents::Mouse(std::int64_t tick, MouseEvent e) {
  At(tick, [e](InputSink& sink) { sink.OnMouse(e); });
}

bool ScriptedEvents::WaitEvents(InputSink& sink, std::int64_t deadline_ms) {
  deadlines_.push_back(deadline_ms);
  if (!steps_.empty() && steps_.front().tick <= deadline_ms) {
    // Removed from the list before it is delivered, so a step can itself add steps or wait again.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    // The clock never runs backwards: a step whose tick has passed is delivered at the current
    // time.
    if (step.tick > clock_.NowMs()) clock_.Set(step.tick);
    step.deliver(sink);
    return true;
  }
  if (deadline_ms == kNoDeadline) return false;
  // With a step at 50 and the clock at 0, a wait until 30 ends here at 30 with nothing delivered;
  // a wait until 80 then delivers the step at 50.
  if (deadline_ms > clock_.NowMs()) clock_.Set(deadline_ms);
  return true;
}

// ---- Fake host --------------------------------------------------------------------

std::unique_ptr<Canvas> FakeHost::CreateCanvas(Size size) {
  // The canvas keeps a reference to the host's fonts, so it must not outlive the host.
  return std::make_unique<RecordingSurface>(size, fonts_);
}

void FakeHost::Present(Color, std::span<const Layer> layers, std::span<const Rect> invert) {
  ++presents_;
  // The spans belong to the caller, so their elements are copied; each call replaces the previous
  // frame.
  layers_.assign(layers.begin(), layers.end());
  inverted_.assign(invert.begin(), invert.end());
}

void FakeHost::ConfinePointer(const Rect* area) {
  // Null lifts the confinement; otherwise the rectangle is copied and the pointer is not kept.
  if (area) {
    confined_ = *area;
  } else {
    confined_.reset();
  }
}

}  // namespace kr::ws
