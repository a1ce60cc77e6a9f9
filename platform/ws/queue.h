// The message queue and the timer table of the window system. One queue
// serves the whole program: messages posted by the program and the host's
// keys and mouse events wait in it in arrival order, up to a fixed number.
#ifndef KR_PLATFORM_WS_QUEUE_H_
#define KR_PLATFORM_WS_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ws/geometry.h"
#include "platform/ws/messages.h"

namespace kr::ws {

// A window handle. 0 is "no window"; handles fit in 16 bits so that they can
// travel in one half of a parameter, as command sources do.
using WindowId = std::uint16_t;

struct Message {
  WindowId window = 0;  // 0: a message for the program, not for a window
  MessageId message = msg::kNull;
  WParam wparam = 0;
  LParam lparam = 0;
  std::int64_t time = 0;  // tick of the clock when it was queued
  Point pt;               // pointer position (desktop) when it was queued
  // For key-down messages: up to four ANSI characters the key makes, the
  // first in the low byte (0: work them out from the key). Translate
  // turns them into character messages.
  std::uint32_t chars = 0;
};

// Which messages a get or peek takes. Window 0 takes every window's; a range
// of 0..0 takes every number.
struct Filter {
  WindowId window = 0;
  MessageId first = 0;
  MessageId last = 0;

  bool AdmitsNumber(MessageId m) const {
    return (first == 0 && last == 0) || (m >= first && m <= last);
  }
  bool Admits(const Message& m) const {
    return (window == 0 || m.window == window) && AdmitsNumber(m.message);
  }
};

// A bounded first-in first-out queue of messages.
class MessageQueue {
 public:
  explicit MessageQueue(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  void set_capacity(std::size_t n) { capacity_ = n; }
  std::size_t size() const { return items_.size(); }
  bool full() const { return items_.size() >= capacity_; }

  // Appends m; false (and m is lost) when the queue is full.
  bool Push(const Message& m);
  // Puts m first, to be taken next, even when the queue is full (the
  // characters of a translated key replace the key just taken).
  void PushFront(const Message& m) { items_.push_front(m); }
  // When the last queued message is a mouse move of the same number for the
  // same window, m replaces it (moves never pile up); true when it did.
  bool CoalesceMove(const Message& m);
  // The first message the filter admits, taken out when remove is set.
  std::optional<Message> Take(const Filter& f, bool remove);
  // Drops every message for window w (it is being destroyed).
  void DropWindow(WindowId w);

 private:
  std::size_t capacity_;
  std::deque<Message> items_;
};

// Called for a timer message that carries a procedure instead of going to a
// window procedure: (window, timer id, tick).
using TimerProc = std::function<void(WindowId, std::uintptr_t, std::int64_t)>;

// The timers: each fires every interval milliseconds; a fired timer becomes
// one timer message, and a timer that is due several times over still gives
// one (timer messages never pile up).
class TimerTable {
 public:
  // Sets (or resets, same window and id) a timer due interval ms after now.
  // A window of 0 gets a fresh id, which is returned; otherwise id is.
  std::uintptr_t Set(WindowId w, std::uintptr_t id, std::int64_t interval, std::int64_t now,
                     TimerProc proc);
  bool Kill(WindowId w, std::uintptr_t id);
  void KillWindow(WindowId w);

  // The earliest timer due at or before now that the filter admits, as a
  // message; with remove it is rearmed for interval ms after now.
  std::optional<Message> TakeDue(const Filter& f, std::int64_t now, bool remove);
  // The earliest due tick among the timers the filter admits, or nullopt.
  std::optional<std::int64_t> NextDue(const Filter& f) const;
  // The procedure of a timer, or nullptr.
  const TimerProc* ProcOf(WindowId w, std::uintptr_t id) const;
  std::size_t size() const { return timers_.size(); }

 private:
  struct Timer {
    WindowId window;
    std::uintptr_t id;
    std::int64_t interval;
    std::int64_t due;
    TimerProc proc;
  };
  Timer* Find(WindowId w, std::uintptr_t id);
  std::vector<Timer> timers_;
  std::uintptr_t next_free_id_ = 0x7F00;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_QUEUE_H_
