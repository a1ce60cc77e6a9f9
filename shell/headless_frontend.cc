/*
 * Serves a program's screen, keyboard and message boxes from a console object and an InputScript.
 * A key request looks in the typeahead queue first and then in one of the script's queues; Took
 * records the keys handed out, and ReadkeyResult reads the last one back. A box uses up one
 * scripted answer, falls back on a default when that does not fit, and is reported as a single
 * line.
 */
#include "shell/headless_frontend.h"

#include <string>

#include "base/code_page.h"
#include "ui/key_codes.h"

namespace kr::shell {
namespace {

std::string_view ButtonName(interp::Button b) {
  switch (b) {
    case interp::Button::kOk:
      return "OK";
    case interp::Button::kCancel:
      return "Cancel";
    case interp::Button::kAbort:
      return "Abort";
    case interp::Button::kRetry:
      return "Retry";
    case interp::Button::kIgnore:
      return "Ignore";
    case interp::Button::kYes:
      return "Yes";
    case interp::Button::kNo:
      return "No";
  }
  return "?";
}

// A CR LF pair becomes two blanks. Replacing after the conversion cannot split a character, since
// the bytes of a multi-byte UTF-8 character are all 0x80 or above.
std::string OneLine(std::string_view s) {
  std::string out = Cp1252ToUtf8(s);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

void HeadlessFrontend::WriteConsole(std::string_view text) { console_.WriteText(text); }

void HeadlessFrontend::ClearConsole() {
  interp::Settings defaults;
  // Until set_settings is called, default-constructed settings supply the colour.
  const interp::Settings& s = settings_ != nullptr ? *settings_ : defaults;
  console_.ClearWindow(static_cast<std::uint8_t>(s[interp::kStandardColour]));
}

int HeadlessFrontend::WaitKey() {
  if (!typeahead_.empty()) {
    const int key = typeahead_.front();
    typeahead_.pop_front();
    return Took(key);
  }
  std::optional<int> key = script_.NextKey();
  // Nothing can add a key during the wait, so an empty script ends the run instead of blocking.
  if (!key) throw interp::ProgramEnd{interp::ProgramEnd::kInputExhausted, ""};
  return Took(*key);
}

// ---- Keys ----

namespace {
constexpr std::size_t kQueuePlaces = 24;
constexpr std::int64_t kEndlessWaitMs = 32000 * 1000;  // INKEY(0)
}  // namespace

int HeadlessFrontend::Took(int key) {
  last_key_ = key;
  ++keystrokes_;
  return key;
}

int HeadlessFrontend::PollKey() {
  if (!typeahead_.empty()) {
    const int key = typeahead_.front();
    typeahead_.pop_front();
    return Took(key);
  }
  std::optional<int> key = script_.NextPolledKey();
  return key ? Took(*key) : 0;
}

// A wait of 0 is a look. Inkey(5000) with no key left returns 0 at once, while a wait of
// kEndlessWaitMs or more goes to WaitKey, which throws.
int HeadlessFrontend::Inkey(std::int64_t wait_ms) {
  if (wait_ms == 0) return ui::InkeyCode(PollKey());
  if (typeahead_.empty() && !script_.keys_left() && wait_ms < kEndlessWaitMs) return 0;
  return ui::InkeyCode(WaitKey());
}

// Peeks at the next key. The script can only hand keys out, so a polled key is moved to the
// typeahead, where the next PollKey or WaitKey takes it. Took is not called, so the last key and
// the count stay as they are.
int HeadlessFrontend::NextKey() {
  if (typeahead_.empty()) {
    std::optional<int> key = script_.NextPolledKey();
    if (!key) return 0;
    typeahead_.push_back(*key);
  }
  return typeahead_.front();
}

int HeadlessFrontend::ReadkeyResult(bool updated) { return ui::ReadkeyCode(last_key_, updated); }

void HeadlessFrontend::StuffKeys(std::string_view text) {
  for (char c : text) {
    if (typeahead_.size() >= kQueuePlaces) break;  // the rest is lost, as in a full queue
    // The cast keeps characters above 127 positive, as codes 128 to 255.
    typeahead_.push_back(static_cast<std::uint8_t>(c));
  }
}

interp::Button HeadlessFrontend::ErrorChoice(std::string_view text, std::string_view detail) {
  using interp::Button;
  std::optional<Button> answer = script_.NextAnswer();
  // Only the box's own buttons can answer it; anything else takes the default.
  if (!answer ||
      (*answer != Button::kAbort && *answer != Button::kRetry && *answer != Button::kIgnore))
    answer = Button::kAbort;
  Report("!!! Error !!!", text, detail, ButtonName(*answer));
  return *answer;
}

void HeadlessFrontend::ErrorBox(std::string_view text, std::string_view detail) {
  script_.NextAnswer();  // the box has one button; any answer closes it
  Report("!!! Error !!!", text, detail, "OK");
}

interp::Button HeadlessFrontend::ConfirmBox(std::string_view text, std::string_view caption) {
  using interp::Button;
  std::optional<Button> answer = script_.NextAnswer();
  if (!answer || (*answer != Button::kOk && *answer != Button::kCancel)) answer = Button::kOk;
  Report(caption, text, "", ButtonName(*answer));
  return *answer;
}

void HeadlessFrontend::Report(std::string_view caption, std::string_view text,
                              std::string_view detail, std::string_view answer) {
  if (report_ == nullptr) return;
  // The views need not end in a null, so they are printed with a length, which printf takes as an
  // int. The strings made by OneLine live until the call returns.
  std::fprintf(report_, "tamrel: [%.*s] %s | %s -> %.*s\n", static_cast<int>(caption.size()),
               caption.data(), OneLine(text).c_str(), OneLine(detail).c_str(),
               static_cast<int>(answer.size()), answer.data());
}

}  // namespace kr::shell
