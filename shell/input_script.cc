/*
 * Reads an input script line by line into queues of key codes and button answers, which the Next
 * methods hand out from the front, giving nullopt when empty. Parse splits a line into verb and
 * rest, and KeyCode or ButtonNamed turns a name into its value. Verbs must be in lower case, while
 * key and button names match in any case. The first bad line stops the parse, and the caller gets
 * an error instead of a partly filled script.
 */
#include "shell/input_script.h"

#include <cctype>
#include <utility>

#include "base/error_code.h"

namespace kr::shell {
namespace {

// The Ctrl code is stored, not computed, as the distance varies: Home has 528 and 539, Enter 13
// and 513.
struct NamedKey {
  std::string_view name;
  int plain;
  int ctrl;  // 0: no Ctrl form
};

// Key codes of the keys that are not characters (virtual keys mapped as the
// run-time does), and of Enter, Esc, Tab and Backspace, which are characters.
constexpr NamedKey kKeys[] = {
    {"Home", 528, 539},  {"Up", 529, 540},    {"PgUp", 530, 541}, {"Left", 531, 542},
    {"Right", 533, 544}, {"End", 534, 545},   {"Down", 535, 546}, {"PgDn", 536, 547},
    {"Ins", 537, 0},     {"Del", 538, 0},     {"Enter", 13, 513}, {"Esc", 27, 0},
    {"Tab", 9, 0},       {"Backspace", 8, 0},
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// F1-F10 as a number 1-10, else 0.
int FunctionKey(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return 0;
  int n = 0;
  for (char c : name.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = n * 10 + (c - '0');
  }
  // The range is checked on the finished number, so F0 and F11 both give 0, which callers read as
  // "not a function key".
  return n >= 1 && n <= 10 ? n : 0;
}

std::optional<interp::Button> ButtonNamed(std::string_view name) {
  using interp::Button;
  static constexpr std::pair<std::string_view, Button> kButtons[] = {
      {"OK", Button::kOk},       {"Cancel", Button::kCancel}, {"Abort", Button::kAbort},
      {"Retry", Button::kRetry}, {"Ignore", Button::kIgnore}, {"Yes", Button::kYes},
      {"No", Button::kNo},
  };
  for (const auto& [n, b] : kButtons)
    if (EqualsNoCase(n, name)) return b;
  return std::nullopt;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// One prefix at most is removed: "Ctrl+Shift+F1" leaves "Shift+F1", which matches nothing below
// and gives nullopt.
std::optional<int> KeyCode(std::string_view name) {
  bool ctrl = false, shift = false;
  if (StartsWithNoCase(name, "Ctrl+")) {
    ctrl = true;
    name.remove_prefix(5);
  } else if (StartsWithNoCase(name, "Shift+")) {
    shift = true;
    name.remove_prefix(6);
  }
  if (int f = FunctionKey(name)) {
    // F1 is virtual key 112: plain +438, Ctrl +1438, Shift +1538.
    int vk = 111 + f;
    // Shift+F2 gives 113 + 1538 = 1651.
    return vk + (ctrl ? 1438 : shift ? 1538 : 438);
  }
  // Apart from the function keys, Tab is the one key with a Shift code. This test must come before
  // the table, which would return the plain code for a name such as Shift+Up.
  if (shift) {
    if (EqualsNoCase(name, "Tab")) return 65295;
    return std::nullopt;
  }
  for (const NamedKey& k : kKeys) {
    if (!EqualsNoCase(k.name, name)) continue;
    if (!ctrl) return k.plain;
    if (k.ctrl != 0) return k.ctrl;
    // A known key without a Ctrl form, such as Ctrl+Ins, is an error and does not fall back on its
    // plain code.
    return std::nullopt;
  }
  // Ctrl with a letter gives 1 to 26, so Ctrl+Z is 26. A letter without Ctrl is no key name;
  // scripts enter it with "type".
  if (ctrl && name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0])) - 'A' + 1;
  return std::nullopt;
}

Result<InputScript> InputScript::Parse(std::string_view text) {
  InputScript script;
  int line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The npos case needs its own branch: npos + 1 wraps to 0, and the last line would be read
    // again without end.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank lines and comments are skipped, so that errors give the line's place in
    // the file.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::size_t sp = trimmed.find_first_of(" \t");
    std::string_view verb = trimmed.substr(0, sp);
    std::string_view rest =
        sp == std::string_view::npos ? std::string_view() : trimmed.substr(sp + 1);
    auto fail = [line_no](std::string what) {
      return Status::Error(err::kBadArgument, std::to_string(line_no) + ": " + what);
    };
    if (verb == "type") {
      // The text is the rest of the line after one separating blank, as written.
      std::string_view body = Trim(line).substr(verb.size());
      // Removes just the separator, so "type" with two blanks before x queues a blank and then x.
      // A bare "type" queues nothing. Blanks at the end of the line are already trimmed away.
      if (!body.empty()) body.remove_prefix(1);
      // Without the cast, characters above 127 could become negative key codes.
      for (char c : body) script.keys_.push_back(static_cast<unsigned char>(c));
    } else if (verb == "key") {
      std::optional<int> code = KeyCode(Trim(rest));
      if (!code) return fail("unknown key '" + std::string(Trim(rest)) + "'");
      script.keys_.push_back(*code);
    } else if (verb == "poll") {
      std::optional<int> code = KeyCode(Trim(rest));
      if (!code) return fail("unknown key '" + std::string(Trim(rest)) + "'");
      script.polled_.push_back(*code);
    } else if (verb == "answer") {
      std::optional<interp::Button> b = ButtonNamed(Trim(rest));
      if (!b) return fail("unknown button '" + std::string(Trim(rest)) + "'");
      script.answers_.push_back(*b);
    } else {
      return fail("unknown event '" + std::string(verb) + "' (type, key, answer or poll)");
    }
  }
  return script;
}

std::optional<int> InputScript::NextKey() {
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<int> InputScript::NextPolledKey() {
  if (polled_.empty()) return std::nullopt;
  int k = polled_.front();
  polled_.pop_front();
  return k;
}

std::optional<interp::Button> InputScript::NextAnswer() {
  if (answers_.empty()) return std::nullopt;
  interp::Button b = answers_.front();
  answers_.pop_front();
  return b;
}

}  // namespace kr::shell
