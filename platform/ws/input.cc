// Keys and the mouse: how host input becomes queued messages, the key
// state table, the pointer, capture and confinement.
#include <algorithm>

#include "platform/ws/window_internal.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

void WindowSystem::OnKey(const KeyEvent& e) {
  const int vk = e.vk & 0xFF;
  std::uint16_t& state = key_state_[static_cast<std::size_t>(vk)];
  if (e.down) {
    if (!e.repeat || !(state & 0x8000)) state ^= 1;  // toggled by each fresh press
    state |= 0x8000;
  } else {
    state &= static_cast<std::uint16_t>(~0x8000);
  }
  const bool alt = (key_state_[key::kAlt] & 0x8000) != 0 || e.mods.alt;
  const bool control = (key_state_[key::kControl] & 0x8000) != 0 || e.mods.control;
  // Keys with Alt (not AltGr-style Ctrl+Alt), F10, Alt itself, and keys
  // while no window has the focus come as system keys.
  const bool sys = (alt && !control) || vk == key::kF10 || vk == key::kAlt || focus_ == 0;
  Message m;
  m.window = focus_ != 0 ? focus_ : active_;
  if (m.window == 0) return;
  m.message = e.down ? (sys ? msg::kSysKeyDown : msg::kKeyDown) : (sys ? msg::kSysKeyUp : msg::kKeyUp);
  m.wparam = static_cast<WParam>(vk);
  std::uint32_t lp = 1;                          // repeat count
  if (alt) lp |= 1u << 29;                       // context: Alt held
  if (!e.down || e.repeat) lp |= 1u << 30;       // the key was down before
  if (!e.down) lp |= 1u << 31;                   // released
  m.lparam = static_cast<LParam>(static_cast<std::int32_t>(lp));
  m.time = clock_.NowMs();
  m.pt = pointer_pos_;
  if (e.down) {
    for (std::size_t i = 0; i < e.text.size() && i < 4; ++i) {
      m.chars |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(e.text[i])) << (8 * i);
    }
  }
  QueueInput(m);
}

void WindowSystem::OnMouse(const MouseEvent& e) { RouteMouse(e); }

namespace {

int ButtonKey(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft: return key::kLeftButton;
    case MouseButton::kRight: return key::kRightButton;
    case MouseButton::kMiddle: return key::kMiddleButton;
    default: return 0;
  }
}

// The client message of a mouse event: moves, or the button's down, up or
// double click.
MessageId ClientMessage(const MouseEvent& e) {
  if (e.kind == MouseEvent::Kind::kMove || e.button == MouseButton::kNone) return msg::kMouseMove;
  MessageId base = e.button == MouseButton::kLeft    ? msg::kLButtonDown
                   : e.button == MouseButton::kRight ? msg::kRButtonDown
                                                     : msg::kMButtonDown;
  switch (e.kind) {
    case MouseEvent::Kind::kUp: return base + 1;
    case MouseEvent::Kind::kDoubleClick: return base + 2;
    default: return base;
  }
}

}  // namespace

// Records the button's new state and gives the buttons and keys held, as
// client mouse messages carry them.
WParam WindowSystem::MouseKeys(const MouseEvent& e) {
  if (int vk = ButtonKey(e.button)) {
    std::uint16_t& state = key_state_[static_cast<std::size_t>(vk)];
    if (e.kind == MouseEvent::Kind::kUp) {
      state &= static_cast<std::uint16_t>(~0x8000);
    } else if (e.kind != MouseEvent::Kind::kMove) {
      state = static_cast<std::uint16_t>((state ^ 1) | 0x8000);
    }
  }
  WParam buttons = 0;
  if (key_state_[key::kLeftButton] & 0x8000) buttons |= mk::kLButton;
  if (key_state_[key::kRightButton] & 0x8000) buttons |= mk::kRButton;
  if (key_state_[key::kMiddleButton] & 0x8000) buttons |= mk::kMButton;
  if ((key_state_[key::kShift] & 0x8000) || e.mods.shift) buttons |= mk::kShift;
  if ((key_state_[key::kControl] & 0x8000) || e.mods.control) buttons |= mk::kControl;
  return buttons;
}

// Sends the pointer's event where it belongs: to the capture, or through
// hit-testing, the pointer shape and click activation to the window under
// it, as a client or a non-client message.
void WindowSystem::RouteMouse(const MouseEvent& e) {
  Point p = e.pos;
  if (!confine_area_.empty()) {
    p.x = std::clamp(p.x, confine_area_.left, confine_area_.right - 1);
    p.y = std::clamp(p.y, confine_area_.top, confine_area_.bottom - 1);
  }
  pointer_pos_ = p;
  MessageId client_msg = ClientMessage(e);
  const bool press = e.kind == MouseEvent::Kind::kDown || e.kind == MouseEvent::Kind::kDoubleClick;
  const WParam buttons = MouseKeys(e);
  Message m;
  m.time = clock_.NowMs();
  m.pt = p;
  if (capture_ != 0) {
    Point c = DesktopToClient(capture_, p);
    m.window = capture_;
    m.message = client_msg;
    m.wparam = buttons;
    m.lparam = MakeLParam(c.x, c.y);
    QueueInput(m);
    return;
  }
  WindowId target = WindowFromPoint(p);
  if (target == 0) return;
  if (!IsEnabled(target)) {
    // A disabled window (under a modal box) takes no clicks.
    Send(target, msg::kSetCursor, target, MakeLParam(hit::kError & 0xFFFF, client_msg));
    return;
  }
  int code = static_cast<int>(Send(target, msg::kNcHitTest, 0, MakeLParam(p.x, p.y)));
  if (!IsWindow(target) || code == hit::kTransparent) return;
  const bool client = code == hit::kClient;
  MessageId id = client ? client_msg : client_msg - msg::kMouseMove + msg::kNcMouseMove;
  if (client && e.kind == MouseEvent::Kind::kDoubleClick &&
      (Find(target)->cls->wc.style & cs_style::kDblClks) == 0) {
    id -= 2;  // the class takes no double clicks: a plain press
  }
  Send(target, msg::kSetCursor, target, MakeLParam(code, static_cast<int>(id)));
  if (!IsWindow(target)) return;
  if (press && target != active_) {
    WindowId top = TopLevelOf(target);
    LResult answer = Send(target, msg::kMouseActivate, top, MakeLParam(code, static_cast<int>(id)));
    if ((answer == mouse_activate::kActivate || answer == mouse_activate::kActivateAndEat) &&
        top != active_ && IsWindow(top) && IsEnabled(top)) {
      ActivateInternal(top, active::kClickActive);
    }
    if (answer == mouse_activate::kActivateAndEat || answer == mouse_activate::kNoActivateAndEat) return;
    if (!IsWindow(target)) return;
  }
  m.window = target;
  m.message = id;
  if (client) {
    Point c = DesktopToClient(target, p);
    m.wparam = buttons;
    m.lparam = MakeLParam(c.x, c.y);
  } else {
    m.wparam = static_cast<WParam>(code);
    m.lparam = MakeLParam(p.x, p.y);
  }
  QueueInput(m);
}

std::uint16_t WindowSystem::KeyState(int vk) const {
  return key_state_[static_cast<std::size_t>(vk & 0xFF)];
}

// ---- Pointer ------------------------------------------------------------------------

void WindowSystem::SetPointer(PointerShape shape) {
  if (shape == pointer_) return;
  pointer_ = shape;
  host_.SetPointerShape(shape);
}

void WindowSystem::SetPointerPos(Point desktop) {
  if (!confine_area_.empty()) {
    desktop.x = std::clamp(desktop.x, confine_area_.left, confine_area_.right - 1);
    desktop.y = std::clamp(desktop.y, confine_area_.top, confine_area_.bottom - 1);
  }
  pointer_pos_ = desktop;
  host_.SetPointerPos(desktop);
}

WindowId WindowSystem::SetCapture(WindowId w) {
  WindowId old = capture_;
  capture_ = IsWindow(w) ? w : 0;
  return old;
}

void WindowSystem::ReleaseCapture() { capture_ = 0; }

void WindowSystem::ConfinePointer(WindowId owner, const Rect& area) {
  Rect desk{0, 0, options_.desktop.width, options_.desktop.height};
  Rect a = area.Intersect(desk);
  if (a.empty()) {
    FreePointer();
    return;
  }
  confine_owner_ = IsWindow(owner) ? owner : 0;
  confine_area_ = a;
  host_.ConfinePointer(&confine_area_);
  pointer_pos_.x = std::clamp(pointer_pos_.x, a.left, a.right - 1);
  pointer_pos_.y = std::clamp(pointer_pos_.y, a.top, a.bottom - 1);
}

void WindowSystem::FreePointer() {
  if (confine_owner_ == 0 && confine_area_.empty()) return;
  confine_owner_ = 0;
  confine_area_ = {};
  host_.ConfinePointer(nullptr);
}

std::optional<Rect> WindowSystem::PointerConfinement() const {
  if (confine_area_.empty()) return std::nullopt;
  return confine_area_;
}

}  // namespace kr::ws
