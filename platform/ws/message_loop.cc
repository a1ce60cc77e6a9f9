// Posting, sending's queued counterpart: get, peek, waits, translating and
// dispatching, quit, and timers.
#include <algorithm>

#include "platform/ws/window_internal.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

namespace {

// wParam of a session-end question that came from the host, so that its
// answer decides whether the session end goes on.
constexpr WParam kFromHost = 0x4853;

// The characters a key makes when the host gave none: the keys of a plain
// layout. 0 for keys that make none.
int PlainChar(int vk, bool shift, bool control) {
  if (vk >= key::kA && vk < key::kA + 26) {
    if (control) return vk - key::kA + 1;
    return shift ? vk : vk - key::kA + 'a';
  }
  if (control) return 0;
  if (vk >= key::k0 && vk <= key::k0 + 9) {
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? kShifted[vk - key::k0] : vk;
  }
  if (vk >= key::kNumpad0 && vk <= key::kNumpad0 + 9) return '0' + (vk - key::kNumpad0);
  switch (vk) {
    case key::kSpace: return ' ';
    case key::kReturn: return '\r';
    case key::kBack: return '\b';
    case key::kTab: return '\t';
    case key::kEscape: return 27;
    case key::kMultiply: return '*';
    case key::kAdd: return '+';
    case key::kSubtract: return '-';
    case key::kDecimal: return '.';
    case key::kDivide: return '/';
    default: return 0;
  }
}

}  // namespace

bool WindowSystem::Post(WindowId w, MessageId m, WParam wp, LParam lp) {
  if (w != 0 && !IsWindow(w)) return false;
  Message msg_;
  msg_.window = w;
  msg_.message = m;
  msg_.wparam = wp;
  msg_.lparam = lp;
  msg_.time = clock_.NowMs();
  msg_.pt = pointer_pos_;
  return queue_.Push(msg_);
}

void WindowSystem::PostQuit(int exit_code) {
  quit_pending_ = true;
  quit_code_ = exit_code;
}

void WindowSystem::QueueInput(const Message& m) {
  if (queue_.CoalesceMove(m)) return;
  if (!queue_.Push(m)) ++dropped_input_;
}

bool WindowSystem::Peek(Message& out, const Filter& filter, unsigned flags) {
  const bool remove = (flags & pm::kRemove) != 0;
  StepCaretBlink();
  if (auto m = queue_.Take(filter, remove)) {
    out = *m;
    return true;
  }
  if (quit_pending_ && filter.AdmitsNumber(msg::kQuit)) {
    out = Message{};
    out.message = msg::kQuit;
    out.wparam = static_cast<WParam>(quit_code_);
    out.time = clock_.NowMs();
    out.pt = pointer_pos_;
    if (remove) quit_pending_ = false;
    return true;
  }
  PaintFrames();
  if (TakePaint(out, filter)) return true;
  if (auto m = timers_.TakeDue(filter, clock_.NowMs(), remove)) {
    out = *m;
    out.pt = pointer_pos_;
    return true;
  }
  if (needs_present_) Present();
  return false;
}

// The wait ends no later than the deadline, the next timer the filter takes,
// or the caret's next blink.
std::int64_t WindowSystem::NextWake(const Filter& f, std::int64_t deadline) const {
  std::int64_t wake = deadline;
  if (auto t = timers_.NextDue(f)) wake = std::min(wake, *t);
  if (CaretShown()) wake = std::min(wake, caret_.next_blink);
  return wake;
}

Wait WindowSystem::Get(Message& out, const Filter& filter, std::int64_t deadline) {
  for (;;) {
    if (Peek(out, filter, pm::kRemove)) return out.message == msg::kQuit ? Wait::kQuit : Wait::kMessage;
    if (clock_.NowMs() >= deadline) return Wait::kTimeout;
    if (!host_.events().WaitEvents(*this, NextWake(filter, deadline))) {
      if (Peek(out, filter, pm::kRemove)) {
        return out.message == msg::kQuit ? Wait::kQuit : Wait::kMessage;
      }
      return Wait::kNoMoreInput;
    }
  }
}

bool WindowSystem::WaitMessage(std::int64_t deadline) {
  Message m;
  for (;;) {
    if (Peek(m, {}, pm::kNoRemove)) return true;
    if (clock_.NowMs() >= deadline) return false;
    if (!host_.events().WaitEvents(*this, NextWake({}, deadline))) return Peek(m, {}, pm::kNoRemove);
  }
}

bool WindowSystem::PollInput() { return host_.events().WaitEvents(*this, clock_.NowMs()); }

namespace {

// The characters of a key-down message, the first in the lowest byte.
std::uint32_t CharsOf(const WindowSystem& wsys, const Message& m) {
  if (m.message != msg::kKeyDown && m.message != msg::kSysKeyDown) return 0;
  if (m.chars != 0) return m.chars;
  const bool shift = (wsys.KeyState(key::kShift) & 0x8000) != 0;
  const bool control = (wsys.KeyState(key::kControl) & 0x8000) != 0;
  return static_cast<std::uint32_t>(PlainChar(static_cast<int>(m.wparam), shift, control));
}

}  // namespace

int WindowSystem::CharOf(const Message& m) const {
  return static_cast<int>(CharsOf(*this, m) & 0xFF);
}

bool WindowSystem::Translate(const Message& m) {
  std::uint32_t chars = CharsOf(*this, m);
  if (chars == 0) return false;
  std::vector<std::uint8_t> bytes;
  for (; chars != 0; chars >>= 8) bytes.push_back(static_cast<std::uint8_t>(chars & 0xFF));
  MessageId kind = m.message == msg::kKeyDown ? msg::kChar : msg::kSysChar;
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    Message c = m;
    c.message = kind;
    c.wparam = *it;
    c.chars = 0;
    queue_.PushFront(c);
  }
  return true;
}

LResult WindowSystem::Dispatch(const Message& m) {
  if (m.message == msg::kTimer && m.lparam != 0) {
    if (const TimerProc* proc = timers_.ProcOf(m.window, m.wparam)) {
      TimerProc copy = *proc;  // the procedure may kill its own timer
      copy(m.window, m.wparam, clock_.NowMs());
      return 0;
    }
  }
  if (m.window == 0) return 0;
  if (m.message == msg::kQueryEndSession && m.wparam == kFromHost) {
    // The host's session end: the main window answers whether it may end;
    // every top-level window hears the outcome; a yes ends the program.
    bool ends = Send(m.window, msg::kQueryEndSession, 0, 0) != 0;
    std::vector<WindowId> tops = top_level_;
    for (WindowId t : tops) Send(t, msg::kEndSession, ends ? 1 : 0, 0);
    if (ends) PostQuit(0);
    return ends ? 1 : 0;
  }
  return Send(m.window, m.message, m.wparam, m.lparam);
}

// ---- Timers ---------------------------------------------------------------------------

std::uintptr_t WindowSystem::SetTimer(WindowId w, std::uintptr_t id, std::int64_t ms, TimerProc proc) {
  if (w != 0 && !IsWindow(w)) return 0;
  if (w != 0 && id == 0) return 0;
  std::uintptr_t got = timers_.Set(w, id, ms, clock_.NowMs(), std::move(proc));
  return got;
}

bool WindowSystem::KillTimer(WindowId w, std::uintptr_t id) { return timers_.Kill(w, id); }

// ---- Host input ------------------------------------------------------------------------

void WindowSystem::OnCloseRequest() {
  WindowId main = MainWindow();
  if (main == 0) return;
  if (!Post(main, msg::kSysCommand, sc::kClose, 0)) ++dropped_input_;
}

void WindowSystem::OnEndSession() {
  WindowId main = MainWindow();
  if (main == 0) {
    PostQuit(0);
    return;
  }
  if (!Post(main, msg::kQueryEndSession, kFromHost, 0)) ++dropped_input_;
}

}  // namespace kr::ws
