// DesktopFrontend: the frontend of a run on the window system. Output goes
// to the current output window's console; keys and events come from the
// window system's queue through the event reader; the error and
// confirmation boxes are the window system's message boxes; long operations
// show the progress dialog and keep the windows alive.
#ifndef KR_SHELL_DESKTOP_FRONTEND_H_
#define KR_SHELL_DESKTOP_FRONTEND_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "interp/frontend.h"
#include "interp/settings.h"
#include "platform/ws/progress_dialog.h"
#include "platform/ws/window_system.h"
#include "shell/desktop_script.h"
#include "shell/main_window.h"
#include "ui/console_window.h"
#include "ui/event_reader.h"

namespace kr::shell {

// The message-box family, owned by `owner` (0: no owner). The error choice
// shows "text\ndetail" with Abort, Retry and Ignore; the error box
// "text \ndetail" with OK; the confirmation box text with OK and Cancel.
// A box that cannot be shown answers Abort, OK and Cancel.
interp::Button ErrorChoiceBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                              std::string_view detail);
void ErrorOkBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                std::string_view detail);
interp::Button ConfirmOkCancelBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                                  std::string_view caption);

class DesktopFrontend : public interp::Frontend, private ui::EventClient {
 public:
  // None is owned; all must outlive this.
  DesktopFrontend(ui::Screen& screen, MainWindow& main);
  ~DesktopFrontend() override;

  // The program's settings (colours, the event mask, progress); until they
  // are given, the initial ones. Not owned.
  void set_settings(const interp::Settings* settings) { settings_ = settings; }
  // Whether an overlay is running (key procedures run only then).
  void set_running(bool running) { running_ = running; }
  // Runs the procedure at an entry position as DO does (F1-F10 and Escape
  // procedures); unset: the keys are the program's.
  void set_run_procedure(std::function<void(std::uint16_t)> run) {
    run_procedure_ = std::move(run);
  }
  ui::EventReader& reader() { return reader_; }
  // The script a scripted run takes its input from (not owned; null: the
  // user's input). A box that ended for want of input then ends the run as
  // a key wait does, and a timed INKEY with no key left in the script ends
  // at once with none.
  void set_script(const DesktopScript* script) { script_ = script; }
  // Every message box is also reported here, one line each with the answer
  // (headless runs: standard error); null: nowhere.
  void set_report(std::FILE* report) { report_ = report; }

  void WriteConsole(std::string_view text) override;
  void ClearConsole() override;
  void Beep() override;
  int WaitKey() override;
  int PollKey() override;
  interp::Button ErrorChoice(std::string_view text, std::string_view detail) override;
  void ErrorBox(std::string_view text, std::string_view detail) override;
  interp::Button ConfirmBox(std::string_view text, std::string_view caption) override;
  // Opens (when the progress setting is on), advances or closes the
  // progress dialog, which closes by itself when done reaches total, and
  // pumps the window system's messages.
  void Progress(std::string_view text, long done, long total) override;
  void DrawCentredText(std::string_view text, int row, int left, int right, int font) override;

  int Inkey(std::int64_t wait_ms) override;
  int LastKey() override { return reader_.state().last_key; }
  int NextKey() override;
  std::int32_t Keystrokes() override { return reader_.state().keystrokes; }
  void SetKeystrokes(std::int32_t n) override { reader_.state().keystrokes = n; }
  int ReadkeyResult(bool updated) override;
  int EventKind() override { return reader_.state().kind; }
  int CheckEvent() override;
  int MouseState() override { return reader_.state().mouse; }
  int MouseRow(bool pixel) override;
  int MouseCol(bool pixel) override;
  bool MousePresent() override { return reader_.mouse_present(); }
  std::string EventWindowName() override { return reader_.state().window_name; }
  void TrapCursor(bool on) override { reader_.TrapCursor(on); }
  int LineHeight() override;
  int CharWidth() override;
  bool TrackRect(std::array<int, 4>& cells, bool line) override;
  void StuffKeys(std::string_view text) override { reader_.Keyboard(text); }
  void DiscardKeys() override { reader_.DiscardKeys(); }
  void SetPointerShape(int n) override { reader_.SetPointerShape(n); }

 private:
  const interp::Settings& settings() const { return settings_ != nullptr ? *settings_ : initial_; }
  ws::WindowSystem& ws() { return screen_.ws(); }
  const ui::CellMetrics& MetricsOf(const ui::ConsoleWindow* c) const;
  // The reader's event mask follows the program's setting before each wait.
  void SyncMask();
  // Before a look for a key without waiting: the host's pending input.
  void TakePendingInput() { ws().PollInput(); }
  void Report(std::string_view caption, std::string_view text, std::string_view detail,
              std::string_view answer);

  // ui::EventClient
  ws::WindowId OutputWindow() override { return screen_.current_window(); }
  ui::CellGrid GridOf(ws::WindowId w) override;
  std::string WindowName(ws::WindowId w) override;
  bool IsProgramWindow(ws::WindowId w) override;
  void SetOutputWindow(ws::WindowId w) override { screen_.SetCurrentOutput(w); }
  bool ProgramRunning() override { return running_; }
  void RunProcedure(std::uint16_t proc) override;
  void SyncState(ui::EventState& state) override;
  void EndProgram(std::string_view message) override;
  void InputEnded() override;
  bool HelpMode() override { return main_.help_mode(); }

  ui::Screen& screen_;
  MainWindow& main_;
  ui::EventReader reader_;
  ws::ProgressDialog progress_;
  std::string progress_text_;  // the open dialog's caption
  const interp::Settings* settings_ = nullptr;
  interp::Settings initial_;
  bool running_ = false;
  std::function<void(std::uint16_t)> run_procedure_;
  const DesktopScript* script_ = nullptr;
  std::FILE* report_ = nullptr;

  // Ends the run when the box just closed for want of input.
  void EndIfInputGone();
};

}  // namespace kr::shell

#endif  // KR_SHELL_DESKTOP_FRONTEND_H_
