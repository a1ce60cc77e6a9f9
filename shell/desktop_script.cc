/*
 * Turns script text into a queue of steps and plays them as synthetic mouse and key events, at the
 * moments the program waits or looks for input. Parse checks the whole text up front; after that
 * WaitEvents drives everything. It drains the host, releases held modifiers, then serves either a
 * look, one queued follow-up, a message box or the next eligible step. Deliver finds the target
 * window, list entry or menu item at that moment and sends events to the sink. Gestures that span
 * several waits leave their remainder in follow_up_, which goes ahead of boxes and steps. A step
 * that cannot be delivered drops the rest of the script.
 */
#include "shell/desktop_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "platform/ws/controls.h"
#include "platform/ws/dialog.h"
#include "platform/ws/keys.h"
#include "platform/ws/menu.h"
#include "platform/ws/message_box.h"
#include "platform/ws/window_system.h"

namespace kr::shell {
namespace {

using Kind = DesktopScript::Kind;

// The casts to unsigned char matter: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Gives a view into the caller's characters, so the result must not outlive them. Text of blanks
// alone comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The virtual key of a key name of the scripts, or 0.
int VirtualKeyNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kNamed[] = {
      {"Enter", ws::key::kReturn},   {"Esc", ws::key::kEscape},  {"Tab", ws::key::kTab},
      {"Backspace", ws::key::kBack}, {"Up", ws::key::kUp},       {"Down", ws::key::kDown},
      {"Left", ws::key::kLeft},      {"Right", ws::key::kRight}, {"Home", ws::key::kHome},
      {"End", ws::key::kEnd},        {"PgUp", ws::key::kPageUp}, {"PgDn", ws::key::kPageDown},
      {"Ins", ws::key::kInsert},     {"Del", ws::key::kDelete},
  };
  for (const auto& [n, vk] : kNamed)
    if (EqualsNoCase(n, name)) return vk;
  // The length test leaves a lone "F" to the letter case below.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int f = 0;
    auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), f);
    // The whole rest must be the number, so "F1x" fails here, and "F12" fails the range; both end
    // in 0. "F3" gives kF1 + 2.
    if (ec == std::errc() && p == name.data() + name.size() && f >= 1 && f <= 10)
      return ws::key::kF1 + f - 1;
  }
  // A letter's key is the code of its capital, so "a" and "A" both give 65; a digit's key is its
  // own character code.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  return 0;
}

int ButtonNamed(std::string_view name) {
  // Counts through the ids from kIdOk to kIdNo, so a button outside that run cannot be named in a
  // script.
  for (int id = ws::kIdOk; id <= ws::kIdNo; ++id)
    if (EqualsNoCase(ws::ButtonName(id), name)) return id;
  return 0;
}

// Accepts a non-negative decimal number with blanks around it and nothing else. On false, *out may
// still have been written: "12x" leaves 12 there, so callers must not use it after a failure.
bool Number(std::string_view s, long long* out) {
  s = Trim(s);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size() && *out >= 0;
}

// "TEXT A B": the text before the last two numbers, which must be 0-limit.
bool TitleAndTwoNumbers(std::string_view rest, long long limit, std::string* title, int* a,
                        int* b) {
  long long n[2] = {0, 0};
  // Reads from the right because the title may hold blanks and digits itself. "Report 7 10 20"
  // first gives n[1] = 20, then n[0] = 10, and leaves "Report 7" as the title. The outputs are
  // written only once everything has passed.
  for (int i = 1; i >= 0; --i) {
    const std::size_t gap = rest.find_last_of(" \t");
    if (gap == std::string_view::npos || !Number(rest.substr(gap + 1), &n[i]) || n[i] > limit)
      return false;
    rest = Trim(rest.substr(0, gap));
  }
  if (rest.empty()) return false;
  *title = std::string(rest);
  *a = static_cast<int>(n[0]);
  *b = static_cast<int>(n[1]);
  return true;
}

// The virtual key that makes a character on a plain keyboard; 0 for the
// characters whose key the script need not name (the text carries them).
int VirtualKeyOfChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return std::toupper(u);
  if (std::isdigit(u)) return u;
  if (c == ' ') return ws::key::kSpace;
  return 0;
}

// A text as the user reads it: without the '&' of its mnemonic and without
// what a tab puts at the right.
std::string Shown(std::string text) {
  // An entry stored as "&Open\tCtrl+O" becomes "Open", which is what a script line is compared
  // with.
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
  std::erase(text, '&');
  return std::string(Trim(text));
}

// The button of a box with the id of the answer, else (a dialog of its
// own ids) the push button whose title without its '&' is the answer's name.
ws::WindowId ButtonOf(const ws::WindowSystem& wsys, ws::WindowId box, int id,
                      std::string_view name) {
  // The id is tried on all children before any title, so a button with the standard id wins over
  // an earlier one that merely has the right caption. The class test keeps other controls with the
  // same id from being clicked.
  for (ws::WindowId c : wsys.Children(box)) {
    if (id != 0 && wsys.ControlId(c) == id && EqualsNoCase(wsys.ClassName(c), "BUTTON")) return c;
  }
  for (ws::WindowId c : wsys.Children(box)) {
    if (!EqualsNoCase(wsys.ClassName(c), "BUTTON")) continue;
    if (EqualsNoCase(Shown(wsys.Title(c)), name)) return c;
  }
  return 0;
}

// The shown window titled title: a top-level one first, else a child.
ws::WindowId WindowTitled(const ws::WindowSystem& wsys, std::string_view title) {
  // Goes through the window tree level by level, so of several windows with the same title the one
  // nearest the desktop is taken, and within a level the first in the order of Children.
  std::vector<ws::WindowId> level = wsys.Children(0);
  while (!level.empty()) {
    std::vector<ws::WindowId> next;
    for (ws::WindowId w : level) {
      if (wsys.IsVisible(w) && EqualsNoCase(Trim(wsys.Title(w)), title)) return w;
      for (ws::WindowId c : wsys.Children(w)) next.push_back(c);
    }
    level = std::move(next);
  }
  return 0;
}

ws::Point Centre(const ws::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void Mouse(ws::InputSink& sink, ws::MouseEvent::Kind kind, ws::Point at) {
  ws::MouseEvent e;
  e.kind = kind;
  e.button = kind == ws::MouseEvent::Kind::kMove ? ws::MouseButton::kNone : ws::MouseButton::kLeft;
  e.pos = at;
  sink.OnMouse(e);
}

// The move comes first so that the pointer is already at the spot when the button goes down.
void Click(ws::InputSink& sink, ws::Point at) {
  Mouse(sink, ws::MouseEvent::Kind::kMove, at);
  Mouse(sink, ws::MouseEvent::Kind::kDown, at);
  Mouse(sink, ws::MouseEvent::Kind::kUp, at);
}

void Key(ws::InputSink& sink, int vk, bool down, ws::Modifiers mods, std::string text = {}) {
  ws::KeyEvent e;
  e.vk = vk;
  e.down = down;
  e.mods = mods;
  e.text = std::move(text);
  sink.OnKey(e);
}

// The first point of w's frame along the vertical through x that hit-tests
// as what; nullopt when none does.
std::optional<ws::Point> FramePoint(const ws::WindowSystem& wsys, ws::WindowId w, int what) {
  // The rectangle's bottom is exclusive. Only the middle column is probed, so a part of the frame
  // that does not cross it is not found.
  const ws::Rect r = wsys.DesktopRect(w);
  const int x = (r.left + r.right) / 2;
  for (int y = r.top; y < r.bottom; ++y)
    if (wsys.HitTest(w, {x, y}) == what) return ws::Point{x, y};
  return std::nullopt;
}

// The positions leading from menu to the item (its text or its command id),
// searching popups depth first; empty when there is none.
bool PathTo(const ws::Menus& menus, ws::MenuId menu, std::string_view item,
            std::vector<std::pair<ws::MenuId, int>>* path) {
  long long id = -1;
  // Number may leave a value behind when it fails, as for an item called "3 columns". Resetting id
  // to -1 makes such an item be searched by its text.
  if (!Number(item, &id)) id = -1;
  const int n = menus.GetMenuItemCount(menu);
  for (int pos = 0; pos < n; ++pos) {
    // The position is pushed before the item is examined, so that on success path holds one entry
    // per menu level, bar first, ending at the item. A branch without a match takes its entry off
    // again.
    path->push_back({menu, pos});
    const ws::MenuId sub = menus.GetSubMenu(menu, pos);
    const bool hit =
        id >= 0
            ? sub == 0 && menus.GetMenuItemID(menu, pos) == id
            : EqualsNoCase(
                  Shown(menus.GetMenuString(menu, static_cast<unsigned>(pos), ws::mf::kByPosition)),
                  item);
    if (hit || (sub != 0 && PathTo(menus, sub, item, path))) return true;
    path->pop_back();
  }
  return false;
}

}  // namespace

// Stops at the first bad line and returns its error, so no partial script is ever run.
Result<std::deque<DesktopScript::Step>> DesktopScript::Parse(std::string_view text) {
  std::deque<Step> steps;
  int line_no = 0;
  int event = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::size_t sp = trimmed.find_first_of(" \t");
    const std::string_view verb = trimmed.substr(0, sp);
    const std::string_view rest =
        sp == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(sp + 1));
    auto fail = [line_no](std::string what) {
      return Status::Error(err::kBadArgument, std::to_string(line_no) + ": " + what);
    };
    Step s;
    s.line = line_no;
    s.event = ++event;
    if (verb == "type") {
      // The text is the rest of the line after one separating blank, as written.
      std::string_view body = Trim(line).substr(verb.size());
      if (!body.empty()) body.remove_prefix(1);
      // Each character is a step of its own with the same event number, so one wait gets one
      // character. A bare "type" uses up an event number but adds no step.
      for (char c : body) {
        s.kind = Kind::kChar;
        s.ch = c;
        s.vk = VirtualKeyOfChar(c);
        steps.push_back(s);
      }
    } else if (verb == "key" || verb == "poll") {
      std::string_view name = rest;
      // The length test demands a key name after the prefix. Only one prefix is removed, so
      // "Ctrl+Shift+A" leaves "Shift+A", which is no key name and is refused.
      if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "Ctrl+")) {
        s.ctrl = true;
        name.remove_prefix(5);
      } else if (name.size() > 6 && EqualsNoCase(name.substr(0, 6), "Shift+")) {
        s.shift = true;
        name.remove_prefix(6);
      }
      s.kind = verb == "key" ? Kind::kKey : Kind::kPoll;
      s.vk = VirtualKeyNamed(name);
      if (s.vk == 0) return fail("unknown key '" + std::string(rest) + "'");
      steps.push_back(s);
    } else if (verb == "answer") {
      s.kind = Kind::kAnswer;
      s.button = ButtonNamed(rest);
      s.name = std::string(rest);
      if (s.button == 0) return fail("unknown button '" + std::string(rest) + "'");
      steps.push_back(s);
    } else if (verb == "select" || verb == "menu") {
      if (rest.empty()) return fail(std::string(verb) + " needs the entry's text");
      s.kind = verb == "select" ? Kind::kSelect : Kind::kMenu;
      s.name = std::string(rest);
      steps.push_back(s);
    } else if (verb == "click" || verb == "dclick") {
      const std::size_t gap = rest.find_first_of(" \t");
      long long row = 0, col = 0;
      // The second number is everything after the first gap, so a third word makes it fail. The
      // limits keep both values well within int for the casts below.
      if (gap == std::string_view::npos || !Number(rest.substr(0, gap), &row) ||
          !Number(rest.substr(gap + 1), &col) || row > 10000 || col > 10000)
        return fail(std::string(verb) + " needs a row and a column");
      s.kind = verb == "click" ? Kind::kClick : Kind::kDoubleClick;
      s.row = static_cast<int>(row);
      s.col = static_cast<int>(col);
      steps.push_back(s);
    } else if (verb == "click-pixel" || verb == "move" || verb == "size") {
      // The first number goes to col and the second to row, so for these kinds col is the x or
      // width and row the y or height. A size of zero is refused.
      if (!TitleAndTwoNumbers(rest, 8192, &s.name, &s.col, &s.row) ||
          (verb == "size" && (s.col == 0 || s.row == 0)))
        return fail(std::string(verb) + " needs a window title and two pixel numbers");
      s.kind = verb == "click-pixel" ? Kind::kPixelClick
               : verb == "move"      ? Kind::kMove
                                     : Kind::kSize;
      steps.push_back(s);
    } else if (verb == "close") {
      if (!rest.empty()) return fail("close takes nothing");
      s.kind = Kind::kClose;
      steps.push_back(s);
    } else if (verb == "wait") {
      long long ms = 0;
      if (!Number(rest, &ms) || ms > 600000) return fail("wait needs milliseconds (0-600000)");
      s.kind = Kind::kWait;
      s.ms = ms;
      steps.push_back(s);
    } else {
      return fail("unknown event '" + std::string(verb) +
                  "' (type, key, poll, answer, select, click, dclick, click-pixel, menu, move, "
                  "size, close or wait)");
    }
  }
  return steps;
}

bool DesktopScript::HasInputForWait() const {
  return std::any_of(steps_.begin(), steps_.end(), [](const Step& s) {
    return s.kind != Kind::kPoll && s.kind != Kind::kAnswer;
  });
}

void DesktopScript::End() { ended_ = true; }

// A press at from now; the drag to to and the release there at the next
// wait, which the window system's own drag loop makes.
void DesktopScript::Drag(ws::InputSink& sink, ws::Point from, ws::Point to) {
  Mouse(sink, ws::MouseEvent::Kind::kMove, from);
  Mouse(sink, ws::MouseEvent::Kind::kDown, from);
  // The target is captured by value because this call has returned by the time the follow-up runs.
  follow_up_.push_back([to](ws::InputSink& next) {
    Mouse(next, ws::MouseEvent::Kind::kMove, to);
    Mouse(next, ws::MouseEvent::Kind::kUp, to);
    return true;
  });
}

// A key with its modifiers held: they go down before it and come up at
// the next wait or look, so that whoever reads the key finds them held.
void DesktopScript::Press(ws::InputSink& sink, int vk, bool ctrl, bool shift) {
  ws::Modifiers mods;
  mods.control = ctrl;
  mods.shift = shift;
  if (ctrl) Key(sink, ws::key::kControl, true, mods);
  if (shift) Key(sink, ws::key::kShift, true, mods);
  Key(sink, vk, true, mods);
  Key(sink, vk, false, mods);
  // Queued in the reverse of the order they went down, so the last modifier pressed is the first
  // released.
  if (shift) held_.push_back(ws::key::kShift);
  if (ctrl) held_.push_back(ws::key::kControl);
}

// Does at most one thing per call and returns true so that the caller can process it and call
// again; false means the script has no more input to give. The order of the checks below is what
// decides who gets the next input.
bool DesktopScript::WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) {
  // What the host has pending comes first; it is not waited for.
  host_.WaitEvents(sink, std::int64_t{0});
  // Comes before the test for a look, so looks release the modifiers too and the next input does
  // not find them still down.
  for (int vk : held_) Key(sink, vk, false, {});
  held_.clear();
  if (deadline_ms <= clock_.NowMs()) return Look(sink);
  // A menu or drag under way must be finished before any new step, otherwise the next step's
  // events would land in the middle of it.
  if (!follow_up_.empty()) {
    // Moved out first because pop_front destroys the element, and the function must still exist
    // when it is called.
    const std::function<bool(ws::InputSink&)> next = std::move(follow_up_.front());
    follow_up_.pop_front();
    if (next(sink)) return true;
    follow_up_.clear();
    steps_.clear();
    End();
    return false;
  }
  const ws::WindowId active = wsys_ != nullptr ? wsys_->ActiveWindow() : 0;
  if (active != 0 && ws::IsMessageBox(*wsys_, active)) return AnswerBox(active, sink);
  // Once a wait finds no message box active, the mark is cleared, so a later box gets its own
  // Enter even if it has the same id.
  defaulted_box_ = 0;
  const bool dialog_up = active != 0 && ws::IsDialog(*wsys_, active);
  // Takes the first step this wait may have, not simply the front one. With an answer and then a
  // key queued and no dialog up, the key is delivered and the answer stays for later.
  for (std::size_t i = 0; i < steps_.size();) {
    const Step& s = steps_[i];
    if (s.kind == Kind::kPoll || (s.kind == Kind::kAnswer && !dialog_up)) {
      ++i;
      continue;
    }
    if (s.kind == Kind::kWait) {
      const std::int64_t now = clock_.NowMs();
      // A negative wait_until_ means the wait step has not begun. Take "wait 500" begun at 1000:
      // the end is 1500. A caller with deadline 1200 gets the clock moved to 1200, the next one
      // with deadline 2000 gets 1500, and the call after that removes the step and goes on.
      if (wait_until_ < 0) {
        Taking(s);
        wait_until_ = now + s.ms;
      }
      if (now < wait_until_) {
        // The caller's own deadline may come first; stopping there lets its timeout run out while
        // the step stays in the queue.
        const std::int64_t until = std::min(deadline_ms, wait_until_);
        if (jumps_ != nullptr) {
          jumps_->AdvanceTo(until);
        } else {
          host_.WaitEvents(sink, until);
        }
        return true;
      }
      wait_until_ = -1;
      // i is not advanced, since the erase moves the following step into this place.
      steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Copied because s refers into steps_, and the erase would leave it dangling.
    const Step step = s;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(i));
    Taking(step);
    if (!Deliver(step, sink)) {
      steps_.clear();
      End();
      return false;
    }
    return true;
  }
  // Polls and answers that were passed over stay in steps_; only a failed step or follow-up clears
  // the queue.
  End();  // nothing left for the wait of the program
  return false;
}

// The first step of an event line tells the watcher that the line is
// taken (the steps of one 'type' line share their line's number).
void DesktopScript::Taking(const Step& s) {
  // last_event_ starts at 0 and events at 1, so the first line is always reported. Numbers need
  // not arrive in ascending order, because polls and answers can be taken ahead of earlier lines.
  if (s.event == last_event_) return;
  last_event_ = s.event;
  if (on_event_) on_event_(s.event);
}

// A look gets the next polled key, unless a key is pending already.
bool DesktopScript::Look(ws::InputSink& sink) {
  if (wsys_ != nullptr) {
    ws::Message m;
    // Only peeks, leaving the message for the program. Without this test, polled keys could pile
    // up behind one that has not been read yet.
    if (wsys_->Peek(m, {0, ws::msg::kKeyDown, ws::msg::kKeyDown}, ws::pm::kNoRemove) ||
        wsys_->Peek(m, {0, ws::msg::kChar, ws::msg::kChar}, ws::pm::kNoRemove))
      return true;
  }
  const auto polled = std::find_if(steps_.begin(), steps_.end(),
                                   [](const Step& s) { return s.kind == Kind::kPoll; });
  if (polled == steps_.end()) return true;
  const Step step = *polled;
  steps_.erase(polled);
  Taking(step);
  Press(sink, step.vk, step.ctrl, step.shift);
  return true;
}

// A message box takes the next answer; a button it lacks, or no answer left,
// gives its default button, the latter once.
bool DesktopScript::AnswerBox(ws::WindowId box, ws::InputSink& sink) {
  // Searches the whole queue, so steps ahead of the answer are passed over and keep their places.
  const auto answer = std::find_if(steps_.begin(), steps_.end(),
                                   [](const Step& s) { return s.kind == Kind::kAnswer; });
  if (answer == steps_.end()) {
    // The Enter already sent did not close this box. Ending here keeps the run from pressing Enter
    // on it forever.
    if (defaulted_box_ == box) {
      End();
      return false;
    }
    defaulted_box_ = box;
    Press(sink, ws::key::kReturn, false, false);
    return true;
  }
  const Step step = *answer;
  steps_.erase(answer);
  Taking(step);
  const ws::WindowId button = ButtonOf(*wsys_, box, step.button, step.name);
  if (button == 0 || !wsys_->IsVisible(button)) {
    Press(sink, ws::key::kReturn, false, false);
  } else {
    Click(sink, Centre(wsys_->DesktopRect(button)));
  }
  return true;
}

// Returns false, after a message with the script line, when the target is not there; WaitEvents
// then drops the remaining steps. The step has already left the queue by now, so it is not tried
// again.
bool DesktopScript::Deliver(const Step& s, ws::InputSink& sink) {
  auto complain = [&s](const char* what) {
    std::fprintf(stderr, "tamrel: script line %d: %s\n", s.line, what);
    return false;
  };
  // Characters, keys and the close request go straight to the sink; the other kinds need windows
  // to look up.
  if (wsys_ == nullptr && s.kind != Kind::kChar && s.kind != Kind::kKey && s.kind != Kind::kClose)
    return complain("no window system to look in");
  switch (s.kind) {
    case Kind::kChar: {
      ws::Modifiers mods;
      // Only capitals are marked with Shift. For a character such as '!' the key is 0 and the
      // event's text alone carries it.
      mods.shift = std::isupper(static_cast<unsigned char>(s.ch)) != 0;
      Key(sink, s.vk, true, mods, std::string(1, s.ch));
      Key(sink, s.vk, false, mods);
      return true;
    }
    case Kind::kKey:
    case Kind::kPoll:
      Press(sink, s.vk, s.ctrl, s.shift);
      return true;
    // Reached only for dialogs, since WaitEvents hands message boxes to AnswerBox. Here a missing
    // button fails the step instead of falling back to Enter.
    case Kind::kAnswer: {
      const ws::WindowId box = wsys_->ActiveWindow();
      const ws::WindowId button = box != 0 ? ButtonOf(*wsys_, box, s.button, s.name) : 0;
      if (button == 0 || !wsys_->IsVisible(button))
        return complain("no box with that button is up");
      Click(sink, Centre(wsys_->DesktopRect(button)));
      return true;
    }
    case Kind::kSelect: {
      const ws::WindowId list = wsys_->Focus();
      if (list == 0 || !EqualsNoCase(wsys_->ClassName(list), "LISTBOX"))
        return complain("no list box has the focus");
      const int count = static_cast<int>(wsys_->Send(list, ws::lb::kGetCount));
      for (int i = 0; i < count; ++i) {
        const auto len = wsys_->Send(list, ws::lb::kGetTextLen, static_cast<ws::WParam>(i));
        if (len < 0) continue;
        // The extra character is room for the terminating null that comes with the text; the
        // resize below cuts it off again.
        std::string entry(static_cast<std::size_t>(len) + 1, '\0');
        wsys_->Send(list, ws::lb::kGetText, static_cast<ws::WParam>(i),
                    reinterpret_cast<ws::LParam>(entry.data()));
        entry.resize(static_cast<std::size_t>(len));
        if (!EqualsNoCase(Trim(entry), s.name)) continue;
        // An entry out of sight is scrolled into view first, as the user
        // would with the scroll bar.
        ws::Rect r;
        wsys_->Send(list, ws::lb::kGetItemRect, static_cast<ws::WParam>(i),
                    reinterpret_cast<ws::LParam>(&r));
        // The rectangle is in client coordinates, so a negative top or a bottom past the client
        // height means the entry is at least partly hidden. It is read again after scrolling
        // because the entry has moved, not necessarily to the very top.
        if (r.top < 0 || r.bottom > wsys_->ClientRect(list).height()) {
          wsys_->Send(list, ws::lb::kSetTopIndex, static_cast<ws::WParam>(i));
          wsys_->Send(list, ws::lb::kGetItemRect, static_cast<ws::WParam>(i),
                      reinterpret_cast<ws::LParam>(&r));
        }
        Click(sink, wsys_->ClientToDesktop(list, Centre(r)));
        return true;
      }
      return complain("the list box has no such entry");
    }
    case Kind::kClick:
    case Kind::kDoubleClick: {
      ws::Size cell;
      const ws::WindowId w = output_ ? output_(&cell) : 0;
      if (w == 0 || cell.width <= 0 || cell.height <= 0)
        return complain("no output window to click");
      // Aims at the middle of the cell, counting from 0. With cells of 8 by 16, row 2 and column 3
      // give x = 3 * 8 + 4 = 28 and y = 2 * 16 + 8 = 40.
      const ws::Point at = wsys_->ClientToDesktop(
          w, {s.col * cell.width + cell.width / 2, s.row * cell.height + cell.height / 2});
      Click(sink, at);
      // Follows the order a real mouse produces: down, up, then a double-click event in place of
      // the second down, and its up.
      if (s.kind == Kind::kDoubleClick) {
        Mouse(sink, ws::MouseEvent::Kind::kDoubleClick, at);
        Mouse(sink, ws::MouseEvent::Kind::kUp, at);
      }
      return true;
    }
    case Kind::kPixelClick: {
      const ws::WindowId w = WindowTitled(*wsys_, s.name);
      if (w == 0) return complain("no window has that title");
      Click(sink, wsys_->ClientToDesktop(w, {s.col, s.row}));
      return true;
    }
    case Kind::kMove:
    case Kind::kSize: {
      const ws::WindowId w = WindowTitled(*wsys_, s.name);
      if (w == 0) return complain("no window has that title");
      const ws::Rect r = wsys_->DesktopRect(w);
      if (s.kind == Kind::kMove) {
        const std::optional<ws::Point> grip = FramePoint(*wsys_, w, ws::hit::kCaption);
        if (!grip) return complain("the window has no caption to drag");
        // The pointer travels as far as the window should. With the window at 100, 50, a grip at
        // 200, 60 and a target of 300, 80, the release is at 400, 90, a shift of 200 and 30.
        Drag(sink, *grip, {grip->x + s.col - r.left, grip->y + s.row - r.top});
      } else {
        // Right and bottom are exclusive, so the last pixel inside is one less. For a window from
        // 10 to 110, the corner is at 109; asking for width 150 drags it to 159, which puts the
        // right edge at 160.
        const ws::Point corner{r.right - 1, r.bottom - 1};
        if (wsys_->HitTest(w, corner) != ws::hit::kBottomRight)
          return complain("the window has no frame to size it by");
        Drag(sink, corner, {corner.x + s.col - r.width(), corner.y + s.row - r.height()});
      }
      return true;
    }
    case Kind::kMenu:
      return DeliverMenu(s, sink);
    case Kind::kClose:
      sink.OnCloseRequest();
      return true;
    // WaitEvents handles waits itself and does not pass them here; the case keeps the switch
    // complete.
    case Kind::kWait:
      return true;
  }
  return true;
}

// A click on the bar item opens its popup; each following wait (inside the
// menu's own loop) clicks the next item of the path.
bool DesktopScript::DeliverMenu(const Step& s, ws::InputSink& sink) {
  const ws::WindowId w = wsys_->ActiveWindow();
  const ws::MenuId bar = menus_ != nullptr && w != 0 ? menus_->GetMenu(w) : 0;
  std::vector<std::pair<ws::MenuId, int>> path;
  if (bar == 0 || !PathTo(*menus_, bar, s.name, &path)) {
    std::fprintf(stderr, "tamrel: script line %d: the menu bar has no such item\n", s.line);
    return false;
  }
  // path[0] exists whenever PathTo succeeds and is the bar item. If it is the whole path, this
  // click is all there is to do.
  Click(sink, Centre(menus_->BarItemRect(w, path[0].second)));
  for (std::size_t i = 1; i < path.size(); ++i) {
    // The item and line are copied because s and path are gone by the next wait. The popup's
    // rectangle is asked for only then, since the popup opens in response to the click before.
    follow_up_.push_back([this, item = path[i], line = s.line](ws::InputSink& next) {
      const ws::Rect r = menus_->PopupItemRect(item.first, item.second);
      // An empty rectangle is taken as a popup that is not open; returning false makes WaitEvents
      // give up the script.
      if (r.width() <= 0 || r.height() <= 0) {
        std::fprintf(stderr, "tamrel: script line %d: the menu did not open\n", line);
        return false;
      }
      Click(next, Centre(r));
      return true;
    });
  }
  return true;
}

}  // namespace kr::shell
