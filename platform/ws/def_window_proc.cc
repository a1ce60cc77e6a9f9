// The default window procedure: what a window does with the messages its own
// procedure leaves alone: hit-testing and drawing the frame, erasing, the
// system commands (close, minimise, maximise, restore, moving and sizing by
// dragging), scroll-bar clicks, the pointer's shape, and activation.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/ws/window_internal.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

namespace {

// Answers the messages a window procedure passes on, often by turning one message into another: a
// press on the frame becomes a system command, and the system command closes, shows, moves or
// sizes the window. These commands go through Send, so the window's own procedure can act on them
// before the default does. Moving, sizing and scroll-bar presses run message loops of their own
// that hold the capture until the drag ends, and a quit met there is posted again for the outer
// loop. A handler may destroy the window in the middle of such work, so IsWindow is asked again
// before going on.
Point PointOf(LParam lp) { return {LowSigned(lp), HighSigned(lp)}; }

}  // namespace

LResult WindowSystem::DefWindowProc(WindowId w, MessageId m, WParam wp, LParam lp) {
  if (!IsWindow(w)) return 0;
  switch (m) {
    case msg::kNcCreate:
      return 1;
    case msg::kNcHitTest:
      return HitTest(w, PointOf(lp));
    case msg::kNcPaint:
      PaintNonClient(w);
      return 0;
    case msg::kNcActivate:
      RepaintFrame(w);
      return 1;
    case msg::kPaint: {
      PaintScope scope = BeginPaint(w);
      return 0;
    }
    case msg::kEraseBackground: {
      int bg = Find(w)->cls->wc.background;
      // The class stores its background as a colour index plus one, which leaves 0 free to mean
      // none. The dialog class gives syscolor::kWindow + 1, and bg - 1 turns that back into
      // kWindow. The result 0 tells the sender that nothing was erased.
      if (bg <= 0) return 0;
      Surface& s = ClientSurface(w);
      s.FillRect(ClientRect(w), Brush{BrushStyle::kSolid, SysColor(bg - 1)});
      return 1;
    }
    case msg::kClose:
      DestroyWindow(w);
      return 0;
    case msg::kSysCommand:
      return DefaultSysCommand(w, wp, lp);
    case msg::kNcLButtonDown:
      return DefaultNcButtonDown(w, static_cast<int>(wp), lp);
    case msg::kNcLButtonDblClk:
      // For frame messages wp holds the hit code. A double click on the system menu box closes the
      // window; on the caption it switches between maximised and restored, but only for a
      // parentless window with a maximise box.
      if (static_cast<int>(wp) == hit::kSysMenu && IsSystemCommandEnabled(w, sc::kClose)) {
        Send(w, msg::kSysCommand, sc::kClose, lp);
      } else if (static_cast<int>(wp) == hit::kCaption && (GetStyle(w) & ws_style::kMaximizeBox) &&
                 Parent(w) == 0) {
        Send(w, msg::kSysCommand, IsZoomed(w) ? sc::kRestore : sc::kMaximize, lp);
      }
      return 0;
    case msg::kSysKeyDown:
      // Bit 30 of lp is set when the key was already down. A fresh Alt press starts a tap, an
      // auto-repeated Alt keeps the state it had, and another system key such as F4 clears it, so
      // letting go of Alt after Alt+F4 opens no menu.
      alt_tap_ = wp == static_cast<WParam>(key::kAlt) && ((lp & (1 << 30)) == 0 || alt_tap_);
      // Alt+F4 closes the top-level window when its Close can be chosen.
      if (wp == static_cast<WParam>(key::kF1 + 3) && (lp & (1 << 29)) != 0) {
        WindowId top = TopLevelOf(w);
        if (IsSystemCommandEnabled(top, sc::kClose)) Send(top, msg::kSysCommand, sc::kClose, 0);
      } else if (wp == static_cast<WParam>(key::kF10)) {
        Send(TopLevelOf(w), msg::kSysCommand, sc::kKeyMenu, 0);
      }
      return 0;
    case msg::kSysKeyUp:
      // Alt pressed and released alone opens the menu bar, as F10 does
      // (added with the menus layer).
      if (wp == static_cast<WParam>(key::kAlt) && alt_tap_) {
        // Cleared before the Send, so that a handler running its own message loop starts without a
        // stale tap.
        alt_tap_ = false;
        Send(TopLevelOf(w), msg::kSysCommand, sc::kKeyMenu, 0);
      }
      return 0;
    case msg::kKeyDown:
      // An ordinary key pressed after Alt means Alt was not tapped alone.
      alt_tap_ = false;
      return 0;
    case msg::kSysChar:
      // Alt+Space opens the system menu; Alt with another character is a
      // menu bar's mnemonic.
      if ((lp & (1 << 29)) != 0) Send(TopLevelOf(w), msg::kSysCommand, sc::kKeyMenu, static_cast<LParam>(wp));
      return 0;
    case msg::kMouseActivate: {
      WindowId parent = Parent(w);
      if (parent != 0) {
        // The parent answers first and a nonzero answer stands. If it leaves the message to this
        // default too, the question climbs on to its own parent.
        LResult r = Send(parent, msg::kMouseActivate, wp, lp);
        if (r != 0) return r;
      }
      return mouse_activate::kActivate;
    }
    case msg::kSetCursor:
      return DefaultSetCursor(w, wp, lp);
    case msg::kActivate:
      // The focus is taken only if it is not already on w or inside it; without that test,
      // activating a window would pull the focus out of its child control.
      if (LowWord(static_cast<std::intptr_t>(wp)) != active::kInactive && !IsIconic(w) &&
          focus_ != w && !IsDescendant(w, focus_)) {
        SetFocus(w);
      }
      return 0;
    case msg::kSetText:
      SetTitle(w, lp != 0 ? reinterpret_cast<const char*>(lp) : "");
      return 1;
    case msg::kGetText: {
      // wp counts the whole buffer, terminator included, and wp - 1 below would wrap round to a
      // huge size for 0. With a 10-byte title and wp = 5, four bytes are copied, the terminator
      // goes to dest[4] and 4 is returned.
      if (wp == 0 || lp == 0) return 0;
      std::string t = Title(w);
      std::size_t n = std::min<std::size_t>(t.size(), wp - 1);
      char* dest = reinterpret_cast<char*>(lp);
      std::memcpy(dest, t.data(), n);
      dest[n] = '\0';
      return static_cast<LResult>(n);
    }
    case msg::kGetTextLength:
      return static_cast<LResult>(Title(w).size());
    case msg::kQueryEndSession:
    case msg::kQueryOpen:
      return 1;
    default:
      return 0;
  }
}

LResult WindowSystem::DefaultSysCommand(WindowId w, WParam command, LParam lp) {
  // The low four bits carry a detail, such as the edge being dragged, and are masked off to find
  // the command. The sc::kMove + 2 sent by a caption press therefore lands on the kMove case.
  switch (command & 0xFFF0) {
    case sc::kClose:
      Send(w, msg::kClose, 0, 0);
      return 0;
    case sc::kMinimize:
      ShowWindow(w, show::kMinimize);
      return 0;
    case sc::kMaximize:
      ShowWindow(w, show::kShowMaximized);
      return 0;
    case sc::kRestore:
      ShowWindow(w, show::kRestore);
      return 0;
    case sc::kMove:
      TrackMoveSize(w, hit::kCaption);
      return 0;
    case sc::kSize: {
      int detail = static_cast<int>(command & 0xF);
      // Undoes the coding in DefaultNcButtonDown: detail 1 is hit::kLeft, detail 3 is hit::kLeft +
      // 2, and so on to 8. A command without a detail sizes from the bottom right corner.
      TrackMoveSize(w, detail >= 1 && detail <= 8 ? hit::kLeft + detail - 1 : hit::kBottomRight);
      return 0;
    }
    case sc::kMouseMenu:
      // DefaultNcButtonDown adds the hit code to the command, so hit::kMenu has to fit in four
      // bits for this test to work.
      if ((command & 0xF) == static_cast<WParam>(hit::kMenu)) {
        if (menu_bar_.press) menu_bar_.press(w, PointOf(lp));
      } else if (system_menu_handler_) {
        system_menu_handler_(w, PointOf(lp));
      }
      return 0;
    case sc::kKeyMenu:
      // A space opens the system menu at the window's top left corner. Any other value, including
      // the 0 of F10 or an Alt tap, goes to the menu bar if the window has one.
      if (lp == ' ') {
        if (system_menu_handler_) {
          Rect d = DesktopRect(w);
          system_menu_handler_(w, {d.left, d.top});
        }
      } else if (MenuBarHeight(w) > 0 && menu_bar_.key) {
        menu_bar_.key(w, static_cast<int>(lp));
      }
      return 0;
    default:
      return 0;
  }
}

LResult WindowSystem::DefaultNcButtonDown(WindowId w, int code, LParam lp) {
  switch (code) {
    case hit::kCaption:
      // A maximised window stays put, so its caption starts no drag.
      if (IsSystemCommandEnabled(w, sc::kMove) && !IsZoomed(w)) Send(w, msg::kSysCommand, sc::kMove + 2, lp);
      return 0;
    case hit::kSysMenu:
    case hit::kMenu:
      Send(w, msg::kSysCommand, sc::kMouseMenu + static_cast<WParam>(code), lp);
      return 0;
    case hit::kMinButton:
      if (IsSystemCommandEnabled(w, sc::kMinimize)) Send(w, msg::kSysCommand, sc::kMinimize, lp);
      return 0;
    case hit::kMaxButton:
      Send(w, msg::kSysCommand, IsZoomed(w) ? sc::kRestore : sc::kMaximize, lp);
      return 0;
    case hit::kVScroll:
    case hit::kHScroll:
      TrackScrollBar(w, code == hit::kVScroll ? bar::kVertical : bar::kHorizontal, PointOf(lp));
      return 0;
    default:
      if (code >= hit::kLeft && code <= hit::kBottomRight && IsSystemCommandEnabled(w, sc::kSize) &&
          !IsZoomed(w)) {
        // Codes the dragged part as 1 to 8 in the low bits of the command. This relies on the hit
        // codes from kLeft to kBottomRight being consecutive.
        Send(w, msg::kSysCommand, sc::kSize + static_cast<WParam>(code - hit::kLeft + 1), lp);
      }
      return 0;
  }
}

// Lets the parent decide first; then the class pointer over the client area,
// sizing arrows over the sizing border, the arrow elsewhere.
LResult WindowSystem::DefaultSetCursor(WindowId w, WParam wp, LParam lp) {
  WindowId parent = Parent(w);
  if (parent != 0 && Send(parent, msg::kSetCursor, wp, lp) != 0) return 1;
  // The parent's handler may have destroyed w, and Find(w) is dereferenced below.
  if (!IsWindow(w)) return 0;
  // Hit codes are signed 16-bit values, so the cast keeps a negative one negative.
  int code = static_cast<std::int16_t>(LowWord(lp));
  PointerShape shape = PointerShape::kArrow;
  switch (code) {
    case hit::kClient: shape = Find(w)->cls->wc.cursor; break;
    case hit::kLeft:
    case hit::kRight: shape = PointerShape::kSizeWe; break;
    case hit::kTop:
    case hit::kBottom: shape = PointerShape::kSizeNs; break;
    case hit::kTopLeft:
    case hit::kBottomRight: shape = PointerShape::kSizeNwse; break;
    case hit::kTopRight:
    case hit::kBottomLeft: shape = PointerShape::kSizeNesw; break;
    default: break;
  }
  SetPointer(shape);
  return code == hit::kClient ? 1 : 0;
}

// ---- Dragging ---------------------------------------------------------------------

namespace {

// The rectangle r0 dragged by (dx, dy) at the given part, kept inside the
// tracking sizes.
Rect Dragged(const Rect& r0, int code, int dx, int dy, const MinMaxInfo& mmi) {
  if (code == hit::kCaption) return r0.Offset(dx, dy);
  Rect r = r0;
  const bool left = code == hit::kLeft || code == hit::kTopLeft || code == hit::kBottomLeft;
  const bool right = code == hit::kRight || code == hit::kTopRight || code == hit::kBottomRight;
  const bool top = code == hit::kTop || code == hit::kTopLeft || code == hit::kTopRight;
  const bool bottom = code == hit::kBottom || code == hit::kBottomLeft || code == hit::kBottomRight;
  // std::clamp needs its lower bound not to exceed the upper one; TrackMoveSize sees to that
  // before it calls.
  auto width_ok = [&](int w) { return std::clamp(w, mmi.min_track.width, mmi.max_track.width); };
  auto height_ok = [&](int h) { return std::clamp(h, mmi.min_track.height, mmi.max_track.height); };
  // The size is limited first and the dragged edge is then placed from the opposite one, which
  // stays still. With left 100, right 300, a minimum width of 120 and dx = 150, the width of 50
  // becomes 120 and left becomes 180.
  if (left) r.left = r0.right - width_ok(r0.width() - dx);
  if (right) r.right = r0.left + width_ok(r0.width() + dx);
  if (top) r.top = r0.bottom - height_ok(r0.height() - dy);
  if (bottom) r.bottom = r0.top + height_ok(r0.height() + dy);
  return r;
}

// Ends a drag however its loop is left (a window procedure may throw).
class DragGuard {
 public:
  DragGuard(WindowId& capture, WindowId w, std::optional<Rect>* outline)
      : capture_(capture), window_(w), outline_(outline) {}
  ~DragGuard() {
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (capture_ == window_) capture_ = 0;
    if (outline_ != nullptr) outline_->reset();
  }
  DragGuard(const DragGuard&) = delete;
  DragGuard& operator=(const DragGuard&) = delete;

 private:
  WindowId& capture_;
  WindowId window_;
  std::optional<Rect>* outline_;
};

}  // namespace

// Moves or sizes w by the mouse or the arrow keys: an outline follows until
// the button goes up or Enter is pressed (Escape cancels), then the window
// takes the outline's place. Other messages are handled meanwhile.
void WindowSystem::TrackMoveSize(WindowId w, int code) {
  // A minimised window can be moved but not sized.
  if (!IsWindow(w) || (IsIconic(w) && code != hit::kCaption)) return;
  const Rect r0 = DesktopRect(w);
  MinMaxInfo mmi;
  mmi.max_size = options_.desktop;
  mmi.min_track = {Metric(sm::kCxMinTrack), Metric(sm::kCyMinTrack)};
  mmi.max_track = {options_.desktop.width + 2 * Metric(sm::kCxFrame),
                   options_.desktop.height + 2 * Metric(sm::kCyFrame)};
  // The procedure may change the limits through the pointer. A plain move keeps the size, so it
  // does not ask.
  if (code != hit::kCaption) Send(w, msg::kGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mmi));
  // Done after the message, since the procedure may have raised a minimum above its maximum.
  mmi.max_track.width = std::max(mmi.max_track.width, mmi.min_track.width);
  mmi.max_track.height = std::max(mmi.max_track.height, mmi.min_track.height);
  const Point start = pointer_pos_;
  Point mouse{0, 0};  // the pointer's way so far
  Point keys{0, 0};   // the arrow keys' way so far (8 pixels a press)
  Rect r = r0;
  SetCapture(w);
  DragGuard guard(capture_, w, &tracking_outline_);
  tracking_outline_ = r;
  needs_present_ = true;
  bool done = false;
  for (bool going = true; going && IsWindow(w);) {
    Message m;
    Wait got = Get(m);
    if (got == Wait::kQuit) {
      // The quit was meant for the loop outside, which would otherwise never see it.
      PostQuit(static_cast<int>(m.wparam));
      break;
    }
    if (got != Wait::kMessage) break;
    switch (m.message) {
      case msg::kMouseMove: {
        // Mouse messages carry client coordinates, while start is a desktop point. From (200, 50)
        // to (230, 45) gives mouse = (30, -5); one press of the right arrow adds 8, so the drag is
        // (38, -5) from r0.
        Point p = ClientToDesktop(w, PointOf(m.lparam));
        mouse = {p.x - start.x, p.y - start.y};
        r = Dragged(r0, code, mouse.x + keys.x, mouse.y + keys.y, mmi);
        tracking_outline_ = r;
        needs_present_ = true;
        break;
      }
      case msg::kLButtonUp:
        done = true;
        going = false;
        break;
      case msg::kKeyDown:
        if (m.wparam == key::kEscape) going = false;
        if (m.wparam == key::kReturn) done = !(going = false);
        if (m.wparam >= key::kLeft && m.wparam <= key::kDown) {
          // Indexed by key code from kLeft, in the order left, up, right, down.
          static constexpr int kStep[4][2] = {{-8, 0}, {0, -8}, {8, 0}, {0, 8}};
          keys.x += kStep[m.wparam - key::kLeft][0];
          keys.y += kStep[m.wparam - key::kLeft][1];
          r = Dragged(r0, code, mouse.x + keys.x, mouse.y + keys.y, mmi);
          tracking_outline_ = r;
          needs_present_ = true;
        }
        break;
      case msg::kKeyUp:
      case msg::kChar:
      case msg::kLButtonDown:
      case msg::kRButtonDown:
      case msg::kRButtonUp:
        break;
      default:
        // Painting, timers and the rest go on during the drag. Such a handler may destroy w, hence
        // the test in the loop's condition.
        Dispatch(m);
        break;
    }
  }
  if (capture_ == w) ReleaseCapture();
  tracking_outline_.reset();
  needs_present_ = true;
  if (!done || !IsWindow(w) || r == r0) return;
  Rect in_parent = r;
  if (WindowId p = Parent(w)) {
    // The outline is in desktop coordinates, but a child is placed relative to its parent's client
    // area. With the parent's origin at (50, 80), an outline starting at x = 130 moves the child
    // to x = 80.
    Point o = ClientToDesktop(p, {});
    in_parent = r.Offset(-o.x, -o.y);
  }
  MoveWindow(w, in_parent, true);
}

// A press on a scroll bar: the arrow boxes give a line up or down, the track
// a page (repeated while held), and the thumb follows the pointer
// (thumb-track messages, then the thumb position); every action ends with
// an end-scroll when the button goes up.
void WindowSystem::TrackScrollBar(WindowId w, int which, Point desktop) {
  Window* win = Find(w);
  if (win == nullptr) return;
  const bool vertical = which == bar::kVertical;
  const MessageId id = vertical ? msg::kVScroll : msg::kHScroll;
  NcLayout l = Layout(*win);
  const Rect bar_rect = vertical ? l.vscroll : l.hscroll;
  Rect d = DesktopRect(w);
  Point p{desktop.x - d.left, desktop.y - d.top};
  // The bar's thickness, which also serves as the length of each arrow box and of the thumb.
  const int a = vertical ? bar_rect.width() : bar_rect.height();
  const int along = vertical ? p.y - bar_rect.top : p.x - bar_rect.left;
  const int len = vertical ? bar_rect.height() : bar_rect.width();
  // A copy, because handlers run by the Sends below may change the scroll state or destroy the
  // window. Thumb dragging counts from this starting position.
  const ScrollInfo info = win->scroll[which];
  Rect thumb = ScrollThumbBox(bar_rect, vertical, info);
  const int thumb_at = thumb.empty() ? -1 : (vertical ? thumb.top : thumb.left) - (vertical ? bar_rect.top : bar_rect.left);
  bool on_thumb = false;
  WParam code;
  // With a thickness of 16 and a length of 200, 0 to 15 is a line up and 184 to 199 a line down. A
  // thumb at 60 covers 60 to 75, so a press at 30 pages up and one at 90 pages down.
  if (along < a) {
    code = sb::kLineUp;
  } else if (along >= len - a) {
    code = sb::kLineDown;
  } else if (thumb_at >= 0 && along >= thumb_at && along < thumb_at + a) {
    on_thumb = true;
    code = sb::kThumbTrack;
  } else {
    code = thumb_at >= 0 && along >= thumb_at + a ? sb::kPageDown : sb::kPageUp;
  }
  if (!on_thumb) Send(w, id, code, MakeLParam(info.pos, 0));
  int track_pos = info.pos;
  SetCapture(w);
  DragGuard guard(capture_, w, nullptr);
  // Held on an arrow or the track, the action repeats: first after a
  // pause, then steadily, until the button goes up.
  constexpr std::int64_t kFirstRepeat = 400;
  constexpr std::int64_t kRepeat = 50;
  // The thumb acts only on movement, so it gets no repeat time.
  std::int64_t next_repeat = on_thumb ? kNoDeadline : clock_.NowMs() + kFirstRepeat;
  for (bool going = IsWindow(w); going && IsWindow(w);) {
    Message m;
    Wait got = Get(m, {}, next_repeat);
    if (got == Wait::kTimeout) {
      // Reads the position afresh, since the handler may have scrolled after the last action.
      Send(w, id, code, MakeLParam(GetScrollInfo(w, which).pos, 0));
      // Counted from the end of the Send, so a slow handler does not make repeats pile up.
      next_repeat = clock_.NowMs() + kRepeat;
      continue;
    }
    if (got == Wait::kQuit) {
      PostQuit(static_cast<int>(m.wparam));
      break;
    }
    if (got != Wait::kMessage) break;
    if (m.message == msg::kLButtonUp) break;
    if (m.message == msg::kMouseMove) {
      // The thumb can travel the length less two arrow boxes and itself. A bar too short for that
      // would divide by zero or reverse the movement below.
      if (!on_thumb || len - 3 * a <= 0) continue;
      Point q = ClientToDesktop(w, PointOf(m.lparam));
      int moved = vertical ? q.y - desktop.y : q.x - desktop.x;
      int span = info.max - info.min;
      // With a length of 248 and a thickness of 16 the travel is 200; over a range of 0 to 100,
      // moving 50 pixels adds 25. The product is taken in long long so that a wide range does not
      // overflow.
      int pos = info.pos + static_cast<int>(static_cast<long long>(moved) * span / (len - 3 * a));
      pos = std::clamp(pos, info.min, info.max);
      if (pos != track_pos) {
        track_pos = pos;
        Send(w, id, sb::kThumbTrack, MakeLParam(pos, 0));
      }
      continue;
    }
    // Keys and further mouse messages are dropped while the bar is held; the others are
    // dispatched.
    if (m.message >= msg::kKeyFirst && m.message <= msg::kKeyLast) continue;
    if (m.message >= msg::kMouseFirst && m.message <= msg::kMouseLast) continue;
    Dispatch(m);
  }
  if (capture_ == w) ReleaseCapture();
  if (!IsWindow(w)) return;
  // Reached after a quit as well as a button release, so the owner gets its closing messages while
  // the window exists.
  if (on_thumb) Send(w, id, sb::kThumbPosition, MakeLParam(track_pos, 0));
  if (IsWindow(w)) Send(w, id, sb::kEndScroll, 0);
}

}  // namespace kr::ws
