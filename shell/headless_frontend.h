// HeadlessFrontend: the frontend of a run without a display. Output goes to a
// console's cell store; keys and message-box answers come from an input
// script; every message box is also reported on standard error.
#ifndef KR_SHELL_HEADLESS_FRONTEND_H_
#define KR_SHELL_HEADLESS_FRONTEND_H_

#include <cstdio>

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
  int PollKey() override { return script_.NextPolledKey().value_or(0); }
  interp::Button ErrorChoice(std::string_view text, std::string_view detail) override;
  void ErrorBox(std::string_view text, std::string_view detail) override;

 private:
  void Report(std::string_view caption, std::string_view text, std::string_view detail,
              std::string_view answer);

  ui::Console& console_;
  const interp::Settings* settings_ = nullptr;
  InputScript script_;
  std::FILE* report_;  // message boxes are reported here; may be null
};

}  // namespace kr::shell

#endif  // KR_SHELL_HEADLESS_FRONTEND_H_
