// Painting: invalid areas, paint scopes, the views through which windows
// draw into their canvases, composing the desktop, and the caret.
#include <algorithm>

#include "platform/ws/window_internal.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

// ---- Views ------------------------------------------------------------------------

Canvas& WindowView::canvas() {
  Canvas& c = *ws_.Find(window_)->canvas;
  // A window's client view and window view draw into one canvas, so if the other view used it
  // last, its font, pen, origin and clip are still in place and have to be replaced before
  // anything is drawn.
  if (ws_.Find(window_)->last_view != this) Prepare();
  return c;
}

// Loads the drawing tools only when another view used the canvas last, but sets origin and clip on
// every call, because the client area may have moved or changed size since. The window must exist.
void WindowView::Prepare() {
  WindowSystem::Window& win = *ws_.Find(window_);
  Canvas& c = *win.canvas;
  if (win.last_view != this) {
    c.SelectFont(state_.font);
    c.SetTextColor(state_.text);
    c.SetBackColor(state_.back);
    c.SetBackgroundMode(state_.background);
    c.SelectPen(state_.pen);
    c.SelectBrush(state_.brush);
    c.SetRasterMode(state_.raster);
    win.last_view = this;
  }
  // The canvas counts from the window's corner, so a client view adds the client corner: with the
  // client area at (4, 24) and a view origin of (10, 0), the canvas origin is (14, 24).
  Point base = client_ ? Point{ws_.ClientRectInWindow(window_).left, ws_.ClientRectInWindow(window_).top}
                       : Point{};
  c.SetOrigin({base.x + state_.origin.x, base.y + state_.origin.y});
  ApplyClip();
}

// The window view uses its own clip or none and ignores the paint clip. The client view is
// confined to the client area, and both clips are shifted by the client corner alone, without the
// view's origin: {0, 0, 50, 50} becomes {4, 24, 54, 74} for a client corner at (4, 24).
void WindowView::ApplyClip() {
  Canvas& c = *ws_.Find(window_)->canvas;
  if (!client_) {
    if (state_.clip) {
      c.SetClip(*state_.clip);
    } else {
      c.ResetClip();
    }
    return;
  }
  Rect area = ws_.ClientRectInWindow(window_);
  Rect clip = area;
  if (state_.clip) clip = clip.Intersect(state_.clip->Offset(area.left, area.top));
  if (paint_clip_) clip = clip.Intersect(paint_clip_->Offset(area.left, area.top));
  c.SetClip(clip);
}

Size WindowView::size() const {
  return client_ ? ws_.ClientRect(window_).size() : ws_.WindowRect(window_).size();
}

// Each setter stores the value before it calls canvas(): if that has to run Prepare, the new value
// is loaded with the rest, and it is loaded again whenever the other view has drawn in between.
void WindowView::SelectFont(const Font& font) {
  state_.font = font;
  canvas().SelectFont(font);
}
void WindowView::SetTextColor(Color c) {
  state_.text = c;
  canvas().SetTextColor(c);
}
void WindowView::SetBackColor(Color c) {
  state_.back = c;
  canvas().SetBackColor(c);
}
void WindowView::SetBackgroundMode(BackgroundMode mode) {
  state_.background = mode;
  canvas().SetBackgroundMode(mode);
}
void WindowView::SelectPen(const Pen& pen) {
  state_.pen = pen;
  canvas().SelectPen(pen);
}
void WindowView::SelectBrush(const Brush& brush) {
  state_.brush = brush;
  canvas().SelectBrush(brush);
}
void WindowView::SetRasterMode(RasterMode mode) {
  state_.raster = mode;
  canvas().SetRasterMode(mode);
}
void WindowView::SetOrigin(Point origin) {
  state_.origin = origin;
  canvas();
  Prepare();
}
void WindowView::SetClip(const Rect& clip) {
  state_.clip = clip;
  // Called for its effect: if the other view drew last, this loads the tools and the origin too,
  // where ApplyClip alone would set just the clip.
  canvas();
  ApplyClip();
}
void WindowView::ResetClip() {
  state_.clip.reset();
  canvas();
  ApplyClip();
}
void WindowView::DrawText(Point p, std::string_view text) { canvas().DrawText(p, text); }
void WindowView::DrawTextOpaque(Point p, const Rect& opaque, std::string_view text) {
  canvas().DrawTextOpaque(p, opaque, text);
}
TextMetrics WindowView::Metrics() { return canvas().Metrics(); }
Size WindowView::TextExtent(std::string_view text) { return canvas().TextExtent(text); }
void WindowView::FillRect(const Rect& r, const Brush& brush) { canvas().FillRect(r, brush); }
void WindowView::FrameRect(const Rect& r, const Brush& brush) { canvas().FrameRect(r, brush); }
void WindowView::InvertRect(const Rect& r) { canvas().InvertRect(r); }
void WindowView::MoveTo(Point p) { canvas().MoveTo(p); }
void WindowView::LineTo(Point p) { canvas().LineTo(p); }
void WindowView::DrawRectangle(const Rect& r) { canvas().DrawRectangle(r); }
void WindowView::DrawRoundRect(const Rect& r, int cw, int ch) { canvas().DrawRoundRect(r, cw, ch); }
void WindowView::DrawEllipse(const Rect& r) { canvas().DrawEllipse(r); }
void WindowView::DrawPie(const Rect& r, Point start, Point end) { canvas().DrawPie(r, start, end); }
void WindowView::DrawPolygon(std::span<const Point> points) { canvas().DrawPolygon(points); }
void WindowView::DrawImage(const Rect& dest, const RgbImage& image, const Rect& src) {
  canvas().DrawImage(dest, image, src);
}
void WindowView::ScrollRect(const Rect& area, int dx, int dy) { canvas().ScrollRect(area, dx, dy); }

// Prepares the view even if it is the current one, so that the surface handed out fits the present
// client area. Handing it out counts as a change to the screen, since the drawing methods do not
// set needs_present_ themselves.
Surface& WindowSystem::View(Window& win, bool client) {
  WindowView& v = client ? *win.client_view : *win.window_view;
  v.Prepare();
  needs_present_ = true;
  return v;
}

void WindowSystem::BeforeDrawing(WindowId w) {
  // The flag stops recursion: a hook that asks for a surface or calls Present comes back here and
  // returns at once.
  if (!before_drawing_ || in_before_drawing_) return;
  in_before_drawing_ = true;
  before_drawing_(w);
  in_before_drawing_ = false;
}

// The hook runs before the window is looked up, so no pointer is held across code that may change
// the windows. The window must exist, whereas WindowCanvas answers null for an unknown one.
Surface& WindowSystem::ClientSurface(WindowId w) {
  BeforeDrawing(w);
  return View(*Find(w), true);
}
Surface& WindowSystem::WindowSurface(WindowId w) {
  BeforeDrawing(w);
  return View(*Find(w), false);
}

Canvas* WindowSystem::WindowCanvas(WindowId w) {
  BeforeDrawing(w);
  Window* win = Find(w);
  return win ? win->canvas.get() : nullptr;
}

// ---- Invalid areas ------------------------------------------------------------------

void WindowSystem::Invalidate(WindowId w, const Rect* r, bool erase) {
  Window* win = Find(w);
  if (win == nullptr) return;
  Rect client = ClientRect(w);
  Rect add = r ? r->Intersect(client) : client;
  if (add.empty()) return;
  // The union is one surrounding box: {0, 0, 10, 10} and {90, 90, 100, 100} together make {0, 0,
  // 100, 100} invalid.
  win->invalid = win->invalid.Union(add);
  // Once asked for, erasing stays due until a paint begins or the area is validated, even if later
  // calls do not want it.
  win->erase = win->erase || erase;
}

void WindowSystem::Validate(WindowId w, const Rect* r) {
  Window* win = Find(w);
  if (win == nullptr) return;
  if (r == nullptr) {
    win->invalid = {};
    win->erase = false;
    return;
  }
  // The invalid area is one box: a validated band across it cuts the box,
  // anything that leaves an L shape keeps the whole box.
  Rect& inv = win->invalid;
  // A band over the full width: with {0, 0, 100, 100} invalid, validating {0, 0, 100, 40} leaves
  // {0, 40, 100, 100}, while {0, 40, 100, 60} in the middle changes nothing. The second test in
  // each branch below keeps a band that misses the box from enlarging it.
  if (r->left <= inv.left && r->right >= inv.right) {
    if (r->top <= inv.top && r->bottom >= inv.bottom) {
      inv = {};
    } else if (r->top <= inv.top && r->bottom > inv.top) {
      inv.top = r->bottom;
    } else if (r->bottom >= inv.bottom && r->top < inv.bottom) {
      inv.bottom = r->top;
    }
  } else if (r->top <= inv.top && r->bottom >= inv.bottom) {
    if (r->left <= inv.left && r->right > inv.left) {
      inv.left = r->right;
    } else if (r->right >= inv.right && r->left < inv.right) {
      inv.right = r->left;
    }
  }
  if (inv.empty()) {
    inv = {};
    win->erase = false;
  }
}

Rect WindowSystem::UpdateRect(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->invalid : Rect{};
}

void WindowSystem::UpdateWindow(WindowId w) {
  Window* win = Find(w);
  // Sent directly, without passing through TakePaint. The invalid area is left alone here;
  // BeginPaint clears it.
  if (win != nullptr && !win->invalid.empty() && IsVisible(w)) Send(w, msg::kPaint, 0, 0);
}

// Paints go top-level windows first (top of the z-order first), a parent
// before its children.
bool WindowSystem::TakePaint(Message& out, const Filter& f) {
  // Paint messages are made up here from the invalid areas. Nothing is cleared, so the same window
  // is reported again until BeginPaint or Validate empties its area.
  if (!f.AdmitsNumber(msg::kPaint)) return false;
  std::vector<WindowId> order(top_level_.begin(), top_level_.end());
  // The list grows during the walk, so it is indexed rather than iterated: insert may move its
  // storage.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Window* win = Find(order[i]);
    // Skipping a hidden window also keeps its children off the list.
    if (!(win->style & ws_style::kVisible)) continue;
    if (!win->invalid.empty() && (f.window == 0 || f.window == win->id)) {
      out = Message{};
      out.window = win->id;
      out.message = msg::kPaint;
      out.time = clock_.NowMs();
      out.pt = pointer_pos_;
      return true;
    }
    order.insert(order.end(), win->children.begin(), win->children.end());
  }
  return false;
}

PaintScope WindowSystem::BeginPaint(WindowId w) {
  if (IsWindow(w)) BeforeDrawing(w);
  Window* win = Find(w);
  if (win == nullptr) return PaintScope(nullptr, 0, {}, false);
  // The frame is painted before the client area. The window procedure may destroy the window while
  // handling the message, hence the second lookup.
  if (win->frame_dirty && IsVisible(w)) {
    win->frame_dirty = false;
    Send(w, msg::kNcPaint, 0, 0);
    win = Find(w);
    if (win == nullptr) return PaintScope(nullptr, 0, {}, false);
  }
  Rect rect = win->invalid;
  bool erase = win->erase;
  // Cleared before the erase message and the painting, so that whatever is invalidated meanwhile
  // is kept for the next paint.
  win->invalid = {};
  win->erase = false;
  win->painting = true;
  // Set before the erase message, so that erasing through the client surface is confined to the
  // invalid box too.
  win->client_view->set_paint_clip(rect);
  if (caret_.owner == w) HideCaret(w);
  if (erase) {
    // An answer of 0 means the background was not erased, and the scope then tells the painter
    // that it is still to be done.
    erase = Send(w, msg::kEraseBackground, 0, 0) == 0;
    if (!IsWindow(w)) return PaintScope(nullptr, 0, {}, false);
  }
  needs_present_ = true;
  return PaintScope(this, w, rect, erase);
}

PaintScope::PaintScope(PaintScope&& other) noexcept
    : ws_(other.ws_), window_(other.window_), rect_(other.rect_), erase_(other.erase_) {
  // With a null ws_ the moved-from scope's destructor does nothing, so the paint is ended once.
  other.ws_ = nullptr;
}

PaintScope::~PaintScope() {
  if (ws_ == nullptr) return;
  WindowSystem::Window* win = ws_->Find(window_);
  if (win == nullptr) return;
  win->client_view->set_paint_clip(std::nullopt);
  // Puts the wider clip into the canvas at once; a surface still held would otherwise keep the
  // paint clip while its view stays the current one.
  win->client_view->Prepare();
  win->painting = false;
  if (ws_->caret_.owner == window_) ws_->ShowCaret(window_);
}

Surface& PaintScope::surface() {
  WindowSystem::Window* win = ws_->Find(window_);
  return ws_->View(*win, true);
}

void WindowSystem::ScrollClient(WindowId w, int dx, int dy, const Rect* rect) {
  if (IsWindow(w)) BeforeDrawing(w);
  Window* win = Find(w);
  if (win == nullptr) return;
  Rect area = rect ? rect->Intersect(ClientRect(w)) : ClientRect(w);
  if (area.empty()) return;
  Surface& s = ClientSurface(w);
  s.ScrollRect(area, dx, dy);
  // What was invalid moves with the pixels (and stays invalid where it was).
  if (!win->invalid.empty()) {
    // With {0, 0, 10, 10} invalid and dy = 20, the moved box is {0, 20, 10, 30} and the union {0,
    // 0, 10, 30}.
    Rect moved = win->invalid.Offset(dx, dy).Intersect(ClientRect(w));
    win->invalid = win->invalid.Union(moved);
  }
  // The strips that the move uncovered.
  if (dx > 0) {
    // For an area {0, 0, 100, 50}, dx = 10 uncovers {0, 0, 10, 50} and dx = -10 uncovers {90, 0,
    // 100, 50}. The limit keeps the strip inside the area when the move is wider than it.
    Rect strip{area.left, area.top, std::min(area.right, area.left + dx), area.bottom};
    Invalidate(w, &strip, true);
  } else if (dx < 0) {
    Rect strip{std::max(area.left, area.right + dx), area.top, area.right, area.bottom};
    Invalidate(w, &strip, true);
  }
  if (dy > 0) {
    Rect strip{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)};
    Invalidate(w, &strip, true);
  } else if (dy < 0) {
    Rect strip{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom};
    Invalidate(w, &strip, true);
  }
}

// ---- Composing ---------------------------------------------------------------------

void WindowSystem::Present() {
  BeforeDrawing(0);
  // Frames are painted before the layers are gathered, so that the canvases shown already hold
  // them.
  PaintFrames();
  std::vector<Layer> layers;
  // Bottom of the z-order first; children over their parent, inside its
  // client area.
  struct Item {
    WindowId w;
    Rect clip;
  };
  // A stack: pushing the top of the z-order first makes the bottom pop
  // first, and a window's children pop before its upper siblings.
  Rect desk{0, 0, options_.desktop.width, options_.desktop.height};
  std::vector<Item> pending;
  for (WindowId w : top_level_) pending.push_back({w, desk});
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    const Window* win = Find(item.w);
    if (win == nullptr || !(win->style & ws_style::kVisible)) continue;
    Rect d = DesktopRect(item.w);
    Rect clip = d.Intersect(item.clip);
    if (clip.empty()) continue;
    layers.push_back(Layer{win->canvas.get(), {d.left, d.top}, clip});
    if (IsIconic(item.w)) continue;
    // Clips narrow on the way down: a child is cut by its parent's client area and by everything
    // that already cut the parent.
    Rect client = ClientRectInWindow(item.w).Offset(d.left, d.top).Intersect(clip);
    // Children bottom first: they are pushed so that the bottom one pops first.
    for (WindowId c : win->children) pending.push_back({c, client});
  }
  std::vector<Rect> invert;
  // The caret is inverted on the composed picture and never drawn into a canvas, so blinking needs
  // no repainting by the window.
  if (CaretDrawn()) {
    Point o = ClientToDesktop(caret_.owner, caret_.pos);
    Rect caret = Rect::FromSize(o, caret_.size);
    Rect client = ClientRect(caret_.owner);
    Point co = ClientToDesktop(caret_.owner, {});
    caret = caret.Intersect(client.Offset(co.x, co.y));
    if (!caret.empty()) invert.push_back(caret);
  }
  if (tracking_outline_) {
    const Rect& r = *tracking_outline_;
    // With the default frame of 4 the outline is 3 thick. The side bars start below the top bar
    // and end above the bottom one, so the corners are not inverted twice, which would undo them.
    int t = Metric(sm::kCxFrame) - 1;
    invert.push_back({r.left, r.top, r.right, r.top + t});
    invert.push_back({r.left, r.bottom - t, r.right, r.bottom});
    invert.push_back({r.left, r.top + t, r.left + t, r.bottom - t});
    invert.push_back({r.right - t, r.top + t, r.right, r.bottom - t});
  }
  host_.Present(DesktopColor(), layers, invert);
  needs_present_ = false;
}

// ---- Caret ------------------------------------------------------------------------------

bool WindowSystem::CreateCaret(WindowId w, Size size) {
  if (!IsWindow(w)) return false;
  DestroyCaret();
  caret_.owner = w;
  caret_.size = {size.width > 0 ? size.width : Metric(sm::kCxBorder),
                 size.height > 0 ? size.height : Metric(sm::kCyBorder)};
  caret_.pos = {};
  // A new caret starts hidden and needs one ShowCaret to appear.
  caret_.hide_count = 1;
  caret_.phase_on = true;
  return true;
}

void WindowSystem::DestroyCaret() {
  // Asked before the reset, because CaretDrawn reads the caret that is about to be cleared.
  if (caret_.owner != 0 && CaretDrawn()) needs_present_ = true;
  caret_ = Caret{};
}

bool WindowSystem::ShowCaret(WindowId w) {
  if (caret_.owner == 0 || (w != 0 && w != caret_.owner)) return false;
  // Hides are counted: after two HideCaret calls it takes two ShowCaret calls, and extra shows do
  // not take the count below 0.
  if (caret_.hide_count > 0 && --caret_.hide_count == 0) {
    caret_.phase_on = true;
    caret_.next_blink = clock_.NowMs() + options_.caret_blink_ms;
    needs_present_ = true;
  }
  return true;
}

bool WindowSystem::HideCaret(WindowId w) {
  if (caret_.owner == 0 || (w != 0 && w != caret_.owner)) return false;
  if (caret_.hide_count++ == 0) needs_present_ = true;
  return true;
}

void WindowSystem::SetCaretPos(Point client) {
  if (caret_.owner == 0) return;
  caret_.pos = client;
  // Moving restarts the blink in its visible phase, so the caret stays in sight while it keeps
  // moving.
  caret_.phase_on = true;
  caret_.next_blink = clock_.NowMs() + options_.caret_blink_ms;
  needs_present_ = true;
}

bool WindowSystem::CaretDrawn() const {
  return CaretShown() && caret_.phase_on && IsVisible(caret_.owner);
}

void WindowSystem::SetCaretBlinkTime(int ms) {
  // At least 1 ms, since with 0 the caret would flip at every step.
  options_.caret_blink_ms = std::max(ms, 1);
  caret_.next_blink = clock_.NowMs() + options_.caret_blink_ms;
}

void WindowSystem::StepCaretBlink() {
  if (!CaretShown()) return;
  std::int64_t now = clock_.NowMs();
  if (now < caret_.next_blink) return;
  caret_.phase_on = !caret_.phase_on;
  // Counted from now, not from the missed time: with a 500 ms blink due at 1000 and a step at
  // 2600, the caret flips once and is next due at 3100.
  caret_.next_blink = now + options_.caret_blink_ms;
  needs_present_ = true;
}

}  // namespace kr::ws
