#include "shell/desktop_frontend.h"

#include <algorithm>
#include <climits>
#include <string>

#include "base/code_page.h"
#include "platform/ws/dialog.h"
#include "platform/ws/message_box.h"
#include "ui/key_codes.h"

namespace kr::shell {
namespace {

constexpr int kProgressSetting = 13;  // INDEX, PACK and the sorts show their progress
constexpr std::int64_t kEndlessWaitMs = std::int64_t{32000} * 1000;  // INKEY(0)

std::int32_t Clamp32(long v) {
  return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// The answer's name in the report: the buttons are numbered as the
// window system's standard ones.
static_assert(static_cast<int>(interp::Button::kOk) == ws::kIdOk &&
              static_cast<int>(interp::Button::kNo) == ws::kIdNo);
std::string_view ButtonName(interp::Button b) { return ws::ButtonName(static_cast<int>(b)); }

// A box's text on one line of the report, in UTF-8.
std::string OneLine(std::string_view s) {
  std::string out = Cp1252ToUtf8(s);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

// ---- The message-box family ----

interp::Button ErrorChoiceBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                              std::string_view detail) {
  std::string shown(text);
  shown.append("\n").append(detail);
  const int answer = ws::MessageBox(ws, owner, shown, kErrorCaption,
                                    ws::mb::kAbortRetryIgnore | ws::mb::kIconHand);
  switch (answer) {
    case ws::kIdRetry:
      return interp::Button::kRetry;
    case ws::kIdIgnore:
      return interp::Button::kIgnore;
    default:
      return interp::Button::kAbort;  // also when the box could not be shown
  }
}

void ErrorOkBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                std::string_view detail) {
  std::string shown(text);
  shown.append(" \n").append(detail);
  ws::MessageBox(ws, owner, shown, kErrorCaption, ws::mb::kOk | ws::mb::kIconExclamation);
}

interp::Button ConfirmOkCancelBox(ws::WindowSystem& ws, ws::WindowId owner, std::string_view text,
                                  std::string_view caption) {
  const int answer = ws::MessageBox(ws, owner, text, caption.empty() ? kConfirmCaption : caption,
                                    ws::mb::kOkCancel | ws::mb::kIconHand);
  if (answer == ws::kIdOk) return interp::Button::kOk;
  return interp::Button::kCancel;
}

// ---- DesktopFrontend ----

DesktopFrontend::DesktopFrontend(ui::Screen& screen, MainWindow& main)
    : screen_(screen), main_(main), reader_(screen.ws(), *this), progress_(screen.ws()) {
  main_.set_event_reader(&reader_);
}

DesktopFrontend::~DesktopFrontend() {
  main_.set_event_reader(nullptr);
  reader_.EndOfProgram();
}

void DesktopFrontend::WriteConsole(std::string_view text) {
  if (ui::ConsoleWindow* c = screen_.current()) c->console().WriteText(text);
}

void DesktopFrontend::ClearConsole() {
  if (ui::ConsoleWindow* c = screen_.current())
    c->console().ClearWindow(static_cast<std::uint8_t>(settings()[interp::kStandardColour]));
}

void DesktopFrontend::Beep() {
  if (screen_.beep) screen_.beep();
}

void DesktopFrontend::SyncMask() { reader_.state().mask = settings()[kEventMaskSetting]; }

int DesktopFrontend::WaitKey() {
  SyncMask();
  for (;;) {
    // Other events are recorded as they come; a wait for a key waits on.
    if (reader_.WaitEvent() == ui::event::kKey) return reader_.state().last_key;
  }
}

int DesktopFrontend::PollKey() {
  SyncMask();
  TakePendingInput();
  return reader_.CheckEvent() == ui::event::kKey ? reader_.state().last_key : 0;
}

int DesktopFrontend::Inkey(std::int64_t wait_ms) {
  SyncMask();
  if (wait_ms <= 0) {
    TakePendingInput();
    return reader_.Inkey(0);
  }
  // A script with no key left for a timed wait: the wait finds none at
  // once (only what is pending already), without the script's polled keys.
  if (script_ != nullptr && wait_ms < kEndlessWaitMs && !script_->HasInputForWait())
    return reader_.Inkey(0);
  return reader_.Inkey(std::min(wait_ms, kEndlessWaitMs));
}

int DesktopFrontend::NextKey() {
  TakePendingInput();
  return reader_.PeekKey();
}

int DesktopFrontend::ReadkeyResult(bool updated) {
  return ui::ReadkeyCode(reader_.state().last_key, updated);
}

int DesktopFrontend::CheckEvent() {
  SyncMask();
  TakePendingInput();
  return reader_.CheckEvent();
}

int DesktopFrontend::MouseRow(bool pixel) {
  return pixel ? reader_.state().mouse_y : reader_.state().mouse_row;
}

int DesktopFrontend::MouseCol(bool pixel) {
  return pixel ? reader_.state().mouse_x : reader_.state().mouse_col;
}

// A console's cell size, or the screen's last measured one without it.
const ui::CellMetrics& DesktopFrontend::MetricsOf(const ui::ConsoleWindow* c) const {
  return c != nullptr ? c->metrics() : screen_.metrics();
}

int DesktopFrontend::LineHeight() { return MetricsOf(screen_.current()).line_height; }

int DesktopFrontend::CharWidth() { return MetricsOf(screen_.current()).char_width; }

bool DesktopFrontend::TrackRect(std::array<int, 4>& cells, bool line) {
  ui::CellRect r{cells[0], cells[1], cells[2], cells[3]};
  if (line) {
    reader_.TrackLine(&r);
  } else if (!reader_.TrackRect(&r, false)) {
    return false;
  }
  cells = {r.top, r.left, r.bottom, r.right};
  return true;
}

void DesktopFrontend::DrawCentredText(std::string_view text, int row, int left, int right,
                                      int font) {
  // The printer page takes the text instead once a printer can be open and
  // printer output is on; until then it is always the output window's.
  if (ui::ConsoleWindow* c = screen_.current()) c->DrawCentredText(row, left, right, text, font);
}

void DesktopFrontend::EndIfInputGone() {
  if (script_ != nullptr && script_->ended()) InputEnded();
}

void DesktopFrontend::Report(std::string_view caption, std::string_view text,
                             std::string_view detail, std::string_view answer) {
  if (report_ == nullptr) return;
  std::fprintf(report_, "tamrel: [%.*s] %s | %s -> %.*s\n", static_cast<int>(caption.size()),
               caption.data(), OneLine(text).c_str(), OneLine(detail).c_str(),
               static_cast<int>(answer.size()), answer.data());
  std::fflush(report_);
}

interp::Button DesktopFrontend::ErrorChoice(std::string_view text, std::string_view detail) {
  const interp::Button b = ErrorChoiceBox(ws(), main_.window(), text, detail);
  Report(kErrorCaption, text, detail, ButtonName(b));
  EndIfInputGone();
  return b;
}

void DesktopFrontend::ErrorBox(std::string_view text, std::string_view detail) {
  ErrorOkBox(ws(), main_.window(), text, detail);
  Report(kErrorCaption, text, detail, "OK");
  EndIfInputGone();
}

interp::Button DesktopFrontend::ConfirmBox(std::string_view text, std::string_view caption) {
  const interp::Button b = ConfirmOkCancelBox(ws(), main_.window(), text, caption);
  Report(caption.empty() ? std::string_view(kConfirmCaption) : caption, text, "", ButtonName(b));
  EndIfInputGone();
  return b;
}

void DesktopFrontend::Progress(std::string_view text, long done, long total) {
  const ws::WindowId owner = main_.window();
  if (done == 0 && total == 0) {
    progress_.Show(owner, nullptr, 0, 0);
  } else if (total > 0 && (settings()[kProgressSetting] != 0 || progress_.window() != 0)) {
    // The callers report every step with their text: the first call of an
    // operation opens the dialog, the others advance it, the last one
    // closes it.
    if (progress_.window() == 0 || text != progress_text_) {
      progress_text_ = std::string(text);
      progress_.Show(owner, progress_text_.c_str(), 0, Clamp32(total));
    }
    progress_.Show(owner, nullptr, Clamp32(done), Clamp32(total));
    if (done >= total) progress_.Show(owner, nullptr, 0, 0);
  }
  main_.PumpDuringOperation();
}

// ---- What the event reader asks ----

ui::CellGrid DesktopFrontend::GridOf(ws::WindowId w) {
  ui::CellGrid g;
  const ui::CellMetrics& m = MetricsOf(screen_.Find(w));
  if (m.line_height > 0) g.line_height = m.line_height;
  if (m.char_width > 0) g.char_width = m.char_width;
  return g;
}

std::string DesktopFrontend::WindowName(ws::WindowId w) {
  if (w == 0 || w == main_.window()) return "CONSOLE";
  std::string name = ws().Title(w);
  if (name.size() > ui::kMaxWindowName) name.resize(ui::kMaxWindowName);
  return name;
}

bool DesktopFrontend::IsProgramWindow(ws::WindowId w) {
  return w != 0 && (w == main_.window() || screen_.Find(w) != nullptr);
}

// The key procedures SET gave (F1-F10, Escape) reach the reader before it
// reads.
void DesktopFrontend::SyncState(ui::EventState& state) {
  state.function_keys = settings().procedures.function_keys;
  state.escape = settings().procedures.escape;
}

void DesktopFrontend::RunProcedure(std::uint16_t proc) {
  if (run_procedure_) run_procedure_(proc);
}

void DesktopFrontend::EndProgram(std::string_view message) {
  throw interp::ProgramEnd{interp::ProgramEnd::kNormal, std::string(message)};
}

void DesktopFrontend::InputEnded() {
  throw interp::ProgramEnd{interp::ProgramEnd::kInputExhausted, ""};
}

}  // namespace kr::shell
