// HeadlessFrontend: the frontend of a run without a display. Output goes to a
// console's cell store; keys and message-box answers come from an input
// script; every message box is also reported on standard error.
#ifndef KR_SHELL_HEADLESS_FRONTEND_H_
#define KR_SHELL_HEADLESS_FRONTEND_H_

#include <cstdint>
#include <cstdio>
#include <deque>

#include "interp/frontend.h"
#include "interp/settings.h"
#include "shell/input_script.h"
#include "ui/console.h"

namespace kr::shell {

class HeadlessFrontend : public interp::Frontend {
 public:
  HeadlessFrontend(ui::Console& console, InputScript script, std::FILE* report)
      : console_(console), script_(std::move(script)), report_(report) {}
  // The settings whose colours clearing uses. Not owned; must outlive this.
  void set_settings(const interp::Settings* settings) { settings_ = settings; }

  void WriteConsole(std::string_view text) override;
  void ClearConsole() override;
  void Beep() override {}
  int WaitKey() override;
  int PollKey() override;
  interp::Button ErrorChoice(std::string_view text, std::string_view detail) override;
  void ErrorBox(std::string_view text, std::string_view detail) override;
  interp::Button ConfirmBox(std::string_view text, std::string_view caption) override;

  // ---- Keys (headless_frontend.cc, "Keys") ----
  // Keys stuffed by KEYBOARD wait in a queue of 24 and come before the
  // script's; waits take the script's keys, looks its polled keys. A wait
  // of INKEY(n) with no key left in the script ends at once with none,
  // except the endless one of INKEY(0), which ends the run as a key wait
  // does.
  int Inkey(std::int64_t wait_ms) override;
  int LastKey() override { return last_key_; }
  int NextKey() override;
  std::int32_t Keystrokes() override { return keystrokes_; }
  void SetKeystrokes(std::int32_t n) override { keystrokes_ = n; }
  int ReadkeyResult(bool updated) override;
  void StuffKeys(std::string_view text) override;
  void DiscardKeys() override { typeahead_.clear(); }

 private:
  // A key taken: it becomes the last key and is counted.
  int Took(int key);

  void Report(std::string_view caption, std::string_view text, std::string_view detail,
              std::string_view answer);

  ui::Console& console_;
  const interp::Settings* settings_ = nullptr;
  InputScript script_;
  std::FILE* report_;  // message boxes are reported here; may be null
  std::deque<int> typeahead_;  // stuffed keys, and a polled key NEXTKEY saw
  int last_key_ = 0;
  std::int32_t keystrokes_ = 0;
};

}  // namespace kr::shell

#endif  // KR_SHELL_HEADLESS_FRONTEND_H_
