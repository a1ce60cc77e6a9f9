// The bounded message queue and the timers.
#include "platform/ws/queue.h"

#include <algorithm>

namespace kr::ws {

// Keeps posted messages in arrival order and timers in an unsorted list, both searched from the
// front with a Filter. Messages are stored until taken, while a timer message is made up only when
// TakeDue finds a timer due, so timers use no room in the queue. Push refuses a message once the
// size reaches the capacity.
bool MessageQueue::Push(const Message& m) {
  if (full()) return false;
  items_.push_back(m);
  return true;
}

bool MessageQueue::CoalesceMove(const Message& m) {
  if (items_.empty()) return false;
  // Only the newest message is compared, so a move never jumps over a click or key queued after an
  // earlier move.
  Message& last = items_.back();
  if (last.window != m.window || last.message != m.message) return false;
  if (m.message != msg::kMouseMove && m.message != msg::kNcMouseMove) return false;
  last = m;
  return true;
}

std::optional<Message> MessageQueue::Take(const Filter& f, bool remove) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Message& m) { return f.Admits(m); });
  if (it == items_.end()) return std::nullopt;
  // Copied before the erase, which invalidates the iterator.
  Message m = *it;
  if (remove) items_.erase(it);
  return m;
}

void MessageQueue::DropWindow(WindowId w) {
  std::erase_if(items_, [w](const Message& m) { return m.window == w; });
}

TimerTable::Timer* TimerTable::Find(WindowId w, std::uintptr_t id) {
  for (Timer& t : timers_) {
    if (t.window == w && t.id == id) return &t;
  }
  return nullptr;
}

std::uintptr_t TimerTable::Set(WindowId w, std::uintptr_t id, std::int64_t interval,
                               std::int64_t now, TimerProc proc) {
  interval = std::max<std::int64_t>(interval, 0);
  if (w == 0) {
    // For window 0 the caller's id is discarded, so such a call adds a new timer and never resets
    // one. The loop skips 0 and ids still in use if the counter wraps.
    do {
      id = ++next_free_id_;
    } while (id == 0 || Find(0, id) != nullptr);
  }
  if (Timer* t = Find(w, id)) {
    t->interval = interval;
    t->due = now + interval;
    t->proc = std::move(proc);
    return id;
  }
  timers_.push_back(Timer{w, id, interval, now + interval, std::move(proc)});
  return id;
}

bool TimerTable::Kill(WindowId w, std::uintptr_t id) {
  auto n = std::erase_if(timers_, [&](const Timer& t) { return t.window == w && t.id == id; });
  return n != 0;
}

void TimerTable::KillWindow(WindowId w) {
  std::erase_if(timers_, [w](const Timer& t) { return t.window == w; });
}

std::optional<Message> TimerTable::TakeDue(const Filter& f, std::int64_t now, bool remove) {
  if (!f.AdmitsNumber(msg::kTimer)) return std::nullopt;
  Timer* best = nullptr;
  for (Timer& t : timers_) {
    if (t.due > now || (f.window != 0 && t.window != f.window)) continue;
    // The strict comparison lets the timer added first win when two are due at the same tick.
    if (best == nullptr || t.due < best->due) best = &t;
  }
  if (best == nullptr) return std::nullopt;
  Message m;
  m.window = best->window;
  m.message = msg::kTimer;
  m.wparam = best->id;
  // Only a flag travels in the message; the procedure itself is looked up with ProcOf.
  m.lparam = best->proc ? 1 : 0;
  m.time = now;
  // Counted from now, not from the old due tick: a 50 ms timer due at 50 and taken at 120 is next
  // due at 170.
  if (remove) best->due = now + best->interval;
  return m;
}

std::optional<std::int64_t> TimerTable::NextDue(const Filter& f) const {
  if (!f.AdmitsNumber(msg::kTimer)) return std::nullopt;
  std::optional<std::int64_t> next;
  for (const Timer& t : timers_) {
    if (f.window != 0 && t.window != f.window) continue;
    if (!next || t.due < *next) next = t.due;
  }
  return next;
}

const TimerProc* TimerTable::ProcOf(WindowId w, std::uintptr_t id) const {
  for (const Timer& t : timers_) {
    // The pointer refers into timers_, so adding or removing timers can invalidate it.
    if (t.window == w && t.id == id) return t.proc ? &t.proc : nullptr;
  }
  return nullptr;
}

}  // namespace kr::ws
