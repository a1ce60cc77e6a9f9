#include "shell/desktop_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

#include "base/error_code.h"
#include "platform/ws/dialog.h"
#include "platform/ws/keys.h"
#include "platform/ws/window_system.h"

namespace kr::shell {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The virtual key of a key name of the scripts, or 0.
int VirtualKeyNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kNamed[] = {
      {"Enter", ws::key::kReturn}, {"Esc", ws::key::kEscape},   {"Tab", ws::key::kTab},
      {"Backspace", ws::key::kBack}, {"Up", ws::key::kUp},      {"Down", ws::key::kDown},
      {"Left", ws::key::kLeft},    {"Right", ws::key::kRight},  {"Home", ws::key::kHome},
      {"End", ws::key::kEnd},      {"PgUp", ws::key::kPageUp},  {"PgDn", ws::key::kPageDown},
      {"Ins", ws::key::kInsert},   {"Del", ws::key::kDelete},  
  };
  for (const auto& [n, vk] : kNamed)
    if (EqualsNoCase(n, name)) return vk;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int f = 0;
    auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), f);
    if (ec == std::errc() && p == name.data() + name.size() && f >= 1 && f <= 10)
      return ws::key::kF1 + f - 1;
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  return 0;
}

int ButtonNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kButtons[] = {
      {"OK", ws::kIdOk},       {"Cancel", ws::kIdCancel}, {"Abort", ws::kIdAbort},
      {"Retry", ws::kIdRetry}, {"Ignore", ws::kIdIgnore}, {"Yes", ws::kIdYes},
      {"No", ws::kIdNo},
  };
  for (const auto& [n, id] : kButtons)
    if (EqualsNoCase(n, name)) return id;
  return 0;
}

bool Number(std::string_view s, long long* out) {
  s = Trim(s);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size() && *out >= 0;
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

// The button of a box with the id of the answer, else (a dialog of its
// own ids) the push button whose title without its '&' is the answer's name.
ws::WindowId ButtonOf(const ws::WindowSystem& wsys, ws::WindowId box, int id,
                      std::string_view name) {
  for (ws::WindowId c : wsys.Children(box)) {
    if (wsys.ControlId(c) == id && EqualsNoCase(wsys.ClassName(c), "BUTTON")) return c;
  }
  for (ws::WindowId c : wsys.Children(box)) {
    if (!EqualsNoCase(wsys.ClassName(c), "BUTTON")) continue;
    std::string title = wsys.Title(c);
    std::erase(title, '&');
    if (EqualsNoCase(Trim(title), name)) return c;
  }
  return 0;
}

}  // namespace

Result<std::deque<DesktopScript::Step>> DesktopScript::Parse(std::string_view text) {
  std::deque<Step> steps;
  int line_no = 0;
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
    if (verb == "type") {
      // The text is the rest of the line after one separating blank, as written.
      std::string_view body = Trim(line).substr(verb.size());
      if (!body.empty()) body.remove_prefix(1);
      for (char c : body) {
        s.kind = Kind::kChar;
        s.ch = c;
        s.vk = VirtualKeyOfChar(c);
        steps.push_back(s);
      }
    } else if (verb == "key") {
      std::string_view name = rest;
      if (name.size() > 5 && EqualsNoCase(name.substr(0, 5), "Ctrl+")) {
        s.ctrl = true;
        name.remove_prefix(5);
      } else if (name.size() > 6 && EqualsNoCase(name.substr(0, 6), "Shift+")) {
        s.shift = true;
        name.remove_prefix(6);
      }
      s.kind = Kind::kKey;
      s.vk = VirtualKeyNamed(name);
      if (s.vk == 0) return fail("unknown key '" + std::string(rest) + "'");
      steps.push_back(s);
    } else if (verb == "answer") {
      s.kind = Kind::kAnswer;
      s.button = ButtonNamed(rest);
      s.name = std::string(rest);
      if (s.button == 0) return fail("unknown button '" + std::string(rest) + "'");
      steps.push_back(s);
    } else if (verb == "click") {
      const std::size_t gap = rest.find_first_of(" \t");
      long long row = 0, col = 0;
      if (gap == std::string_view::npos || !Number(rest.substr(0, gap), &row) ||
          !Number(rest.substr(gap + 1), &col) || row > 10000 || col > 10000)
        return fail("click needs a row and a column");
      s.kind = Kind::kClick;
      s.row = static_cast<int>(row);
      s.col = static_cast<int>(col);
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
                  "' (type, key, answer, click, close or wait)");
    }
  }
  return steps;
}

bool DesktopScript::WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) {
  // What the host has pending comes first; it is not waited for.
  host_.WaitEvents(sink, std::int64_t{0});
  while (!steps_.empty()) {
    const Step& s = steps_.front();
    if (s.kind == Kind::kWait) {
      const std::int64_t now = clock_.NowMs();
      if (wait_until_ < 0) wait_until_ = now + s.ms;
      if (now < wait_until_) {
        host_.WaitEvents(sink, std::min(deadline_ms, wait_until_));
        return true;
      }
      wait_until_ = -1;
      steps_.pop_front();
      continue;
    }
    const Step step = s;
    steps_.pop_front();
    if (!Deliver(step, sink)) {
      steps_.clear();
      ended_ = true;
      return false;
    }
    return true;
  }
  ended_ = true;  // the script ran out while the program waits
  return false;
}

bool DesktopScript::Deliver(const Step& s, ws::InputSink& sink) {
  auto key = [&sink](int vk, bool down, ws::Modifiers mods, std::string text = {}) {
    ws::KeyEvent e;
    e.vk = vk;
    e.down = down;
    e.mods = mods;
    e.text = std::move(text);
    sink.OnKey(e);
  };
  auto click = [&sink](ws::Point at) {
    ws::MouseEvent e;
    e.pos = at;
    sink.OnMouse(e);
    e.kind = ws::MouseEvent::Kind::kDown;
    e.button = ws::MouseButton::kLeft;
    sink.OnMouse(e);
    e.kind = ws::MouseEvent::Kind::kUp;
    sink.OnMouse(e);
  };
  switch (s.kind) {
    case Kind::kChar: {
      ws::Modifiers mods;
      mods.shift = std::isupper(static_cast<unsigned char>(s.ch)) != 0;
      key(s.vk, true, mods, std::string(1, s.ch));
      key(s.vk, false, mods);
      return true;
    }
    case Kind::kKey: {
      ws::Modifiers mods;
      mods.control = s.ctrl;
      mods.shift = s.shift;
      if (s.ctrl) key(ws::key::kControl, true, mods);
      if (s.shift) key(ws::key::kShift, true, mods);
      key(s.vk, true, mods);
      key(s.vk, false, mods);
      if (s.shift) key(ws::key::kShift, false, {});
      if (s.ctrl) key(ws::key::kControl, false, {});
      return true;
    }
    case Kind::kAnswer: {
      const ws::WindowId box = wsys_ != nullptr ? wsys_->ActiveWindow() : 0;
      const ws::WindowId button = box != 0 ? ButtonOf(*wsys_, box, s.button, s.name) : 0;
      if (button == 0 || !wsys_->IsVisible(button)) {
        std::fprintf(stderr, "tamrel: script line %d: no box with that button is up\n", s.line);
        return false;
      }
      const ws::Rect r = wsys_->DesktopRect(button);
      click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      return true;
    }
    case Kind::kClick: {
      ws::Size cell;
      const ws::WindowId w = wsys_ != nullptr && output_ ? output_(&cell) : 0;
      if (w == 0 || cell.width <= 0 || cell.height <= 0) {
        std::fprintf(stderr, "tamrel: script line %d: no output window to click\n", s.line);
        return false;
      }
      click(wsys_->ClientToDesktop(
          w, {s.col * cell.width + cell.width / 2, s.row * cell.height + cell.height / 2}));
      return true;
    }
    case Kind::kClose:
      sink.OnCloseRequest();
      return true;
    case Kind::kWait:
      return true;
  }
  return true;
}

}  // namespace kr::shell
