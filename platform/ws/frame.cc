// The non-client parts of windows: the frame layout, hit-testing, drawing
// the frame, caption, boxes and scroll bars, scroll-bar state and the
// system menu's enabled commands.
#include <algorithm>
#include <array>

#include "platform/ws/window_internal.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

// Splits a window's rectangle into frame, caption, boxes, menu strip, scroll bars and client area,
// and uses that split to draw and hit-test them. Layout works it out afresh from the style bits
// and metrics on each call, in window coordinates, so HitTest and PaintNonClient agree on where a
// part lies. Changes to scroll state can mark a window through RepaintFrame; PaintFrames later
// sends kNcPaint to the marked windows that are visible. Scroll ranges, disabled system commands
// and the menu height are stored per window.
WindowSystem::NcLayout WindowSystem::Layout(const Window& win) const {
  NcLayout l;
  Rect inner{0, 0, win.rect.width(), win.rect.height()};
  // A minimized window counts as all client here; HitTest and PaintNonClient deal with icons on
  // their own before they use the other parts.
  if ((win.style & ws_style::kMinimize) != 0) {
    l.client = inner;
    return l;
  }
  const Style s = win.style;
  // The first match wins, so a thick frame overrides the dialog and border widths. kCaption covers
  // more bits than kDialogFrame, so the masked comparison below picks windows with the dialog bit
  // but not the full caption style.
  if ((s & ws_style::kThickFrame) != 0) {
    l.frame = Metric(sm::kCxFrame);
    l.sizing = true;
  } else if ((win.ex_style & ws_ex_style::kDialogModalFrame) != 0 ||
             (s & ws_style::kCaption) == ws_style::kDialogFrame) {
    l.frame = Metric(sm::kCxDlgFrame);
  } else if ((s & ws_style::kBorder) != 0) {
    l.frame = Metric(sm::kCxBorder);
  }
  inner = {inner.left + l.frame, inner.top + l.frame, inner.right - l.frame, inner.bottom - l.frame};
  if ((s & ws_style::kCaption) == ws_style::kCaption) {
    // One row of the metric goes to the line under the caption: a metric of 20 gives 19 caption
    // rows and moves inner down by 20. The boxes are squares of the caption's height.
    int h = Metric(sm::kCyCaption) - 1;
    l.caption = {inner.left, inner.top, inner.right, inner.top + h};
    inner.top += h + 1;  // and the line below the caption
    int box = h;
    int right = l.caption.right;
    if ((s & ws_style::kSysMenu) != 0) {
      l.sys_box = {l.caption.left, l.caption.top, l.caption.left + box, l.caption.bottom};
    }
    // A child window gets these boxes only if it has a system menu too. The maximize box takes the
    // right end and moves right inward, so the minimize box sits beside it, or at the end itself
    // when there is no maximize box.
    if ((s & ws_style::kChild) == 0 || (s & ws_style::kSysMenu) != 0) {
      if ((s & ws_style::kMaximizeBox) != 0) {
        l.max_box = {right - box, l.caption.top, right, l.caption.bottom};
        right -= box;
      }
      if ((s & ws_style::kMinimizeBox) != 0) {
        l.min_box = {right - box, l.caption.top, right, l.caption.bottom};
      }
    }
  }
  if (win.menu_height > 0 && (s & ws_style::kChild) == 0) {
    l.menu = {inner.left, inner.top, inner.right, inner.top + win.menu_height};
    inner.top += win.menu_height;
  }
  // Each bar stops short of the other, which leaves a corner square of vw by hh that belongs to
  // neither. The client area loses both strips.
  const bool v = (s & ws_style::kVScroll) != 0;
  const bool h = (s & ws_style::kHScroll) != 0;
  int vw = v ? Metric(sm::kCxVScroll) : 0;
  int hh = h ? Metric(sm::kCyHScroll) : 0;
  if (v) l.vscroll = {inner.right - vw, inner.top, inner.right, inner.bottom - hh};
  if (h) l.hscroll = {inner.left, inner.bottom - hh, inner.right - vw, inner.bottom};
  inner.right -= vw;
  inner.bottom -= hh;
  // A window too small for its parts gets an empty client area rather than one with negative width
  // or height.
  inner.right = std::max(inner.right, inner.left);
  inner.bottom = std::max(inner.bottom, inner.top);
  l.client = inner;
  return l;
}

int WindowSystem::HitTest(WindowId w, Point desktop) const {
  const Window* win = Find(w);
  if (win == nullptr) return hit::kNowhere;
  Rect d = DesktopRect(w);
  if (!d.Contains(desktop)) return hit::kNowhere;
  if (IsIconic(w)) return hit::kCaption;
  Point p{desktop.x - d.left, desktop.y - d.top};
  NcLayout l = Layout(*win);
  // The boxes lie inside the caption rectangle, so they must be tested before it, or a click on
  // them would count as the caption.
  if (l.client.Contains(p)) return hit::kClient;
  if (l.sys_box.Contains(p)) return hit::kSysMenu;
  if (l.min_box.Contains(p)) return hit::kMinButton;
  if (l.max_box.Contains(p)) return hit::kMaxButton;
  if (l.caption.Contains(p)) return hit::kCaption;
  if (l.menu.Contains(p)) return hit::kMenu;
  if (l.vscroll.Contains(p)) return hit::kVScroll;
  if (l.hscroll.Contains(p)) return hit::kHScroll;
  const int width = d.width();
  const int height = d.height();
  const bool in_frame = p.x < l.frame || p.y < l.frame || p.x >= width - l.frame || p.y >= height - l.frame;
  if (!in_frame) return l.sizing && !l.vscroll.empty() && !l.hscroll.empty() ? hit::kGrowBox
                                                                              : hit::kNowhere;
  if (!l.sizing) return hit::kBorder;
  // Corners reach a caption's height along each edge.
  const int corner = Metric(sm::kCyCaption);
  // With a 4-pixel frame, a corner reach of 20 and a width of 200, (10,2) is top left, (100,2) is
  // top and (195,2) is top right; (2,10) is top left as well, through the left edge.
  const bool left = p.x < corner;
  const bool right = p.x >= width - corner;
  const bool top = p.y < corner;
  const bool bottom = p.y >= height - corner;
  if (p.y < l.frame) return left ? hit::kTopLeft : right ? hit::kTopRight : hit::kTop;
  if (p.y >= height - l.frame) return left ? hit::kBottomLeft : right ? hit::kBottomRight : hit::kBottom;
  if (p.x < l.frame) return top ? hit::kTopLeft : bottom ? hit::kBottomLeft : hit::kLeft;
  return top ? hit::kTopRight : bottom ? hit::kBottomRight : hit::kRight;
}

void WindowSystem::RepaintFrame(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr) return;
  // Only marks the window; PaintFrames does the rest. A hidden window keeps its mark until a pass
  // finds it visible.
  win->frame_dirty = true;
  needs_present_ = true;
}

void WindowSystem::PaintFrames() {
  // The ids are gathered first because a kNcPaint handler may create or destroy windows, which
  // would upset a loop over windows_.
  std::vector<WindowId> dirty;
  for (auto& [id, win] : windows_) {
    if (win->frame_dirty && IsVisible(id)) dirty.push_back(id);
  }
  for (WindowId w : dirty) {
    Window* win = Find(w);
    // An earlier handler in this pass may have destroyed this window or already painted its frame,
    // so both are checked again.
    if (win == nullptr || !win->frame_dirty) continue;
    // Cleared before the message, so that a request made while it is handled can mark the window
    // again for a later pass.
    win->frame_dirty = false;
    Send(w, msg::kNcPaint, 0, 0);
  }
}

namespace {

Brush Solid(Color c) { return Brush{BrushStyle::kSolid, c}; }

// A small filled triangle pointing up, down, left or right inside box.
void Arrow(Surface& s, const Rect& box, int dir) {
  int cx = (box.left + box.right) / 2;
  int cy = (box.top + box.bottom) / 2;
  // In a 16 by 16 box at the origin r is 4, and the upward arrow has the corners (4,10), (12,10)
  // and (8,5). The current pen and brush draw it, so the caller selects them first.
  int r = std::max(2, std::min(box.width(), box.height()) / 4);
  std::array<Point, 3> pts;
  switch (dir) {
    case 0: pts = {Point{cx - r, cy + r / 2}, Point{cx + r, cy + r / 2}, Point{cx, cy - r / 2 - 1}}; break;
    case 1: pts = {Point{cx - r, cy - r / 2}, Point{cx + r, cy - r / 2}, Point{cx, cy + r / 2 + 1}}; break;
    case 2: pts = {Point{cx + r / 2, cy - r}, Point{cx + r / 2, cy + r}, Point{cx - r / 2 - 1, cy}}; break;
    default: pts = {Point{cx - r / 2, cy - r}, Point{cx - r / 2, cy + r}, Point{cx + r / 2 + 1, cy}}; break;
  }
  s.DrawPolygon(pts);
}

}  // namespace

// The thumb's box inside a scroll bar (window coordinates); empty when the
// bar is too short for one.
Rect ScrollThumbBox(const Rect& bar_rect, bool vertical, const ScrollInfo& info) {
  int a = vertical ? bar_rect.width() : bar_rect.height();
  int len = vertical ? bar_rect.height() : bar_rect.width();
  // Both arrows and the thumb are squares of side a; what is left is the distance the thumb can
  // travel.
  int track = len - 3 * a;
  // An empty range gives no thumb either, which also keeps the division below from dividing by
  // zero.
  if (track < 0 || info.max <= info.min) return {};
  // A bar 16 wide and 148 tall has a track of 100; position 25 of 0 to 100 puts the thumb at 41 to
  // 57. At the maximum it covers 116 to 132, just touching the last arrow. The product is widened
  // because it can exceed an int.
  int offset = a + static_cast<int>(static_cast<long long>(track) * (info.pos - info.min) /
                                    (info.max - info.min));
  return vertical ? Rect{bar_rect.left, bar_rect.top + offset, bar_rect.right, bar_rect.top + offset + a}
                  : Rect{bar_rect.left + offset, bar_rect.top, bar_rect.left + offset + a, bar_rect.bottom};
}

void WindowSystem::PaintNonClient(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr) return;
  win->frame_dirty = false;
  Surface& s = View(*win, false);
  NcLayout l = Layout(*win);
  const bool active = w == active_;
  const Color frame_color = SysColor(syscolor::kWindowFrame);
  Rect all{0, 0, win->rect.width(), win->rect.height()};
  s.SetRasterMode(RasterMode::kCopy);
  // Arrow relies on this pen and brush for its outline and filling.
  s.SelectPen(Pen{PenStyle::kSolid, 1, SysColor(syscolor::kBtnText)});
  s.SelectBrush(Solid(SysColor(syscolor::kBtnText)));
  if (IsIconic(w)) {
    s.FillRect(all, Solid(SysColor(syscolor::kWindow)));
    s.FrameRect(all, Solid(frame_color));
    s.SelectFont(Font::Stock(StockFont::kSystem));
    s.SetBackgroundMode(BackgroundMode::kTransparent);
    s.SetTextColor(SysColor(syscolor::kWindowText));
    s.DrawText({3, 3}, win->title.substr(0, 3));
    return;
  }
  if (l.frame > 0) {
    Color band = active ? SysColor(syscolor::kActiveBorder) : SysColor(syscolor::kInactiveBorder);
    int f = l.frame;
    // A one-pixel frame is just the outer line. A wider one gets four strips and then a line on
    // its innermost pixels: with f at 4, lines at 0 and 3 and the band's colour between them.
    if (f > 1) {
      s.FillRect({0, 0, all.right, f}, Solid(band));
      s.FillRect({0, all.bottom - f, all.right, all.bottom}, Solid(band));
      s.FillRect({0, f, f, all.bottom - f}, Solid(band));
      s.FillRect({all.right - f, f, all.right, all.bottom - f}, Solid(band));
      s.FrameRect({f - 1, f - 1, all.right - f + 1, all.bottom - f + 1}, Solid(frame_color));
    }
    s.FrameRect(all, Solid(frame_color));
  }
  if (!l.caption.empty()) {
    Color bar = active ? SysColor(syscolor::kActiveCaption) : SysColor(syscolor::kInactiveCaption);
    s.FillRect(l.caption, Solid(bar));
    s.FillRect({l.caption.left, l.caption.bottom, l.caption.right, l.caption.bottom + 1},
               Solid(frame_color));
    s.SelectFont(Font::Stock(StockFont::kSystem));
    s.SetBackgroundMode(BackgroundMode::kTransparent);
    s.SetTextColor(active ? SysColor(syscolor::kCaptionText) : SysColor(syscolor::kWindowText));
    Size ext = s.TextExtent(win->title);
    int left = l.sys_box.empty() ? l.caption.left : l.sys_box.right;
    // Centred over the whole caption, but kept clear of the system box: a 60-pixel title in a
    // caption from 0 to 200 starts at 70. The clip cuts a long title at the caption's edges, and
    // the boxes are painted over it afterwards.
    int x = std::max(left + 2, (l.caption.left + l.caption.right - ext.width) / 2);
    int y = l.caption.top + (l.caption.height() - ext.height) / 2;
    s.SetClip(l.caption);
    s.DrawText({x, y}, win->title);
    s.ResetClip();
    const Color face = SysColor(syscolor::kBtnFace);
    if (!l.sys_box.empty()) {
      s.FillRect(l.sys_box, Solid(face));
      s.FillRect({l.sys_box.right - 1, l.sys_box.top, l.sys_box.right, l.sys_box.bottom},
                 Solid(frame_color));
      int cy = (l.sys_box.top + l.sys_box.bottom) / 2;
      Rect bar_rect{l.sys_box.left + 4, cy - 2, l.sys_box.right - 5, cy + 1};
      s.FillRect(bar_rect, Solid(SysColor(syscolor::kWindow)));
      s.FrameRect(bar_rect, Solid(frame_color));
    }
    for (const Rect* box : {&l.min_box, &l.max_box}) {
      if (box->empty()) continue;
      s.FillRect(*box, Solid(face));
      s.FillRect({box->left, box->top, box->left + 1, box->bottom}, Solid(frame_color));
      // The loop holds the addresses of the layout's own rectangles, so comparing pointers tells
      // which box this is.
      bool up = box == &l.max_box;
      if (up && IsZoomed(w)) {
        Arrow(s, {box->left, box->top, box->right, (box->top + box->bottom) / 2 + 1}, 0);
        Arrow(s, {box->left, (box->top + box->bottom) / 2 - 1, box->right, box->bottom}, 1);
      } else {
        Arrow(s, *box, up ? 0 : 1);
      }
    }
  }
  if (!l.menu.empty()) {
    s.FillRect(l.menu, Solid(SysColor(syscolor::kMenu)));
    if (menu_bar_.paint) {
      menu_bar_.paint(w, s, l.menu);
      // The hook may have destroyed the window, and win is used again below for the scroll state.
      if (!IsWindow(w)) return;
    }
  }
  for (int which : {bar::kVertical, bar::kHorizontal}) {
    const bool vertical = which == bar::kVertical;
    const Rect& r = vertical ? l.vscroll : l.hscroll;
    if (r.empty()) continue;
    s.FillRect(r, Solid(SysColor(syscolor::kScrollBar)));
    s.FrameRect(r, Solid(frame_color));
    int a = vertical ? r.width() : r.height();
    Rect first = vertical ? Rect{r.left, r.top, r.right, r.top + a} : Rect{r.left, r.top, r.left + a, r.bottom};
    Rect last = vertical ? Rect{r.left, r.bottom - a, r.right, r.bottom}
                         : Rect{r.right - a, r.top, r.right, r.bottom};
    for (const Rect& box : {first, last}) {
      s.FillRect(box, Solid(SysColor(syscolor::kBtnFace)));
      s.FrameRect(box, Solid(frame_color));
    }
    Arrow(s, first, vertical ? 0 : 2);
    Arrow(s, last, vertical ? 1 : 3);
    Rect thumb = ScrollThumbBox(r, vertical, win->scroll[which]);
    if (!thumb.empty()) {
      s.FillRect(thumb, Solid(SysColor(syscolor::kBtnFace)));
      s.FrameRect(thumb, Solid(frame_color));
    }
  }
  // Fills the square that Layout leaves between the two bars, which neither of them paints.
  if (!l.vscroll.empty() && !l.hscroll.empty()) {
    s.FillRect({l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom},
               Solid(SysColor(syscolor::kBtnFace)));
  }
}

// ---- Scroll bars ------------------------------------------------------------------

void WindowSystem::SetScrollRange(WindowId w, int which, int min, int max, bool redraw) {
  Window* win = Find(w);
  if (win == nullptr || (which != bar::kVertical && which != bar::kHorizontal)) return;
  ScrollInfo& info = win->scroll[which];
  info.min = min;
  // A maximum below the minimum becomes the minimum, since std::clamp needs ordered bounds: a
  // range of 10 to 5 is stored as 10 to 10, and the position moves to 10.
  info.max = std::max(min, max);
  info.pos = std::clamp(info.pos, info.min, info.max);
  if (redraw) RepaintFrame(w);
}

int WindowSystem::SetScrollPos(WindowId w, int which, int pos, bool redraw) {
  Window* win = Find(w);
  if (win == nullptr || (which != bar::kVertical && which != bar::kHorizontal)) return 0;
  ScrollInfo& info = win->scroll[which];
  int old = info.pos;
  info.pos = std::clamp(pos, info.min, info.max);
  if (redraw) RepaintFrame(w);
  // The earlier position; 0 may also mean that the window or the bar was not found.
  return old;
}

ScrollInfo WindowSystem::GetScrollInfo(WindowId w, int which) const {
  const Window* win = Find(w);
  if (win == nullptr || (which != bar::kVertical && which != bar::kHorizontal)) return {};
  return win->scroll[which];
}

// ---- The system menu's commands ------------------------------------------------------

void WindowSystem::EnableSystemCommand(WindowId w, WParam command, bool enable) {
  Window* win = Find(w);
  if (win == nullptr || (command & 0xFFF0) < sc::kSize) return;
  // The low four bits of a command are ignored, and each step of 16 above kSize has its own bit:
  // kSize + 0x20 uses bit 2. A set bit means disabled.
  unsigned bit = 1u << (((command & 0xFFF0) - sc::kSize) >> 4);
  win->sys_disabled = enable ? win->sys_disabled & ~bit : win->sys_disabled | bit;
}

bool WindowSystem::IsSystemCommandEnabled(WindowId w, WParam command) const {
  const Window* win = Find(w);
  if (win == nullptr || (command & 0xFFF0) < sc::kSize) return false;
  unsigned bit = 1u << (((command & 0xFFF0) - sc::kSize) >> 4);
  // A class with kNoClose never has Close enabled, whatever the window's own bits say.
  if ((command & 0xFFF0) == sc::kClose && (win->cls->wc.style & cs_style::kNoClose) != 0) return false;
  return (win->sys_disabled & bit) == 0;
}

void WindowSystem::SetMenuBarHooks(MenuBarHooks hooks) { menu_bar_ = std::move(hooks); }

void WindowSystem::SetMenuBarHeight(WindowId w, int height) {
  Window* win = Find(w);
  if (win == nullptr) return;
  // The client size and origin must be read before the height changes, because SizeMessages is
  // given the former values.
  Size old_client = ClientRect(w).size();
  Point old_origin = ClientToDesktop(w, {});
  win->menu_height = std::max(height, 0);
  ResizeCanvas(*win);
  SizeMessages(w, old_client, old_origin, false);
}

int WindowSystem::MenuBarHeight(WindowId w) const {
  const Window* win = Find(w);
  // The stored height, even for a child or minimized window, where Layout gives the menu no strip
  // and MenuBarRect uses that layout.
  return win ? win->menu_height : 0;
}

Rect WindowSystem::MenuBarRect(WindowId w) const {
  const Window* win = Find(w);
  return win ? Layout(*win).menu : Rect{};
}

void WindowSystem::SetSystemMenuHandler(std::function<void(WindowId, Point)> handler) {
  system_menu_handler_ = std::move(handler);
}

}  // namespace kr::ws
