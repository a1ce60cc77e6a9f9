// The window system's private records: windows, classes, the frame layout
// and the views through which windows draw into their canvases.
#ifndef KR_PLATFORM_WS_WINDOW_INTERNAL_H_
#define KR_PLATFORM_WS_WINDOW_INTERNAL_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ws/window_system.h"

namespace kr::ws {

struct WindowSystem::ClassRec {
  WindowClass wc;
};

// The drawing state a window's client surface keeps between calls.
struct DrawState {
  Font font = Font::Stock(StockFont::kSystemFixed);
  Color text{0, 0, 0};
  Color back{255, 255, 255};
  BackgroundMode background = BackgroundMode::kOpaque;
  Pen pen;
  Brush brush;
  RasterMode raster = RasterMode::kCopy;
  Point origin;               // client coordinates
  std::optional<Rect> clip;   // client coordinates; nullopt: the client area
};

// A Surface over part of a window's canvas. The client view draws in client
// coordinates, never outside the client area (and the paint area during a
// paint), and remembers the drawing state; the window view draws over the
// whole canvas in window coordinates.
class WindowView : public Surface {
 public:
  WindowView(WindowSystem& ws, WindowId w, bool client) : ws_(ws), window_(w), client_(client) {}

  // Points the canvas at this view: origin, clip and (for the client view,
  // when another view changed it) the drawing state.
  void Prepare();
  void set_paint_clip(std::optional<Rect> r) { paint_clip_ = r; }
  DrawState& state() { return state_; }

  Size size() const override;
  void SelectFont(const Font& font) override;
  void SetTextColor(Color c) override;
  void SetBackColor(Color c) override;
  void SetBackgroundMode(BackgroundMode mode) override;
  void SelectPen(const Pen& pen) override;
  void SelectBrush(const Brush& brush) override;
  void SetRasterMode(RasterMode mode) override;
  void SetOrigin(Point origin) override;
  void SetClip(const Rect& clip) override;
  void ResetClip() override;
  void DrawText(Point p, std::string_view text) override;
  void DrawTextOpaque(Point p, const Rect& opaque, std::string_view text) override;
  TextMetrics Metrics() override;
  Size TextExtent(std::string_view text) override;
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
  Canvas& canvas();
  void ApplyClip();
  WindowSystem& ws_;
  WindowId window_;
  bool client_;
  DrawState state_;
  std::optional<Rect> paint_clip_;  // client coordinates, during a paint
};

struct WindowSystem::Window {
  WindowId id = 0;
  std::shared_ptr<ClassRec> cls;
  std::string title;
  Style style = 0;
  Style ex_style = 0;
  Rect rect;          // parent's client coordinates
  Rect restore_rect;  // the rectangle before minimising or maximising
  WindowId parent = 0;
  WindowId owner = 0;
  int control_id = 0;
  std::vector<WindowId> children;  // top first
  std::vector<std::intptr_t> words;
  std::unique_ptr<Canvas> canvas;
  std::unique_ptr<WindowView> client_view;
  std::unique_ptr<WindowView> window_view;
  const WindowView* last_view = nullptr;  // the view whose state the canvas holds
  Rect invalid;                  // client coordinates, bounding box
  bool erase = false;
  bool frame_dirty = true;
  bool destroying = false;
  bool painting = false;
  ScrollInfo scroll[2];
  int menu_height = 0;           // the menu bar's room below the caption
  unsigned sys_disabled = 0;     // bit (sc >> 4) & 15 set: that command is greyed
};

// The parts of a window's frame, in window coordinates.
struct WindowSystem::NcLayout {
  int frame = 0;      // frame thickness on every side
  bool sizing = false;
  Rect caption;       // empty when there is none
  Rect menu;          // the menu bar, empty when there is none
  Rect sys_box;
  Rect min_box;
  Rect max_box;
  Rect vscroll;
  Rect hscroll;
  Rect client;
};

// The thumb's box inside a scroll bar's rectangle; empty when the bar is too
// short for one or its range is empty.
Rect ScrollThumbBox(const Rect& bar_rect, bool vertical, const ScrollInfo& info);

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_WINDOW_INTERNAL_H_
