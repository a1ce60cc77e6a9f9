/*
 * Turns what the user does to the program's windows into private messages that the program takes
 * later, and leaves the rest to the console procedure. Proc is the entry for the class: a case
 * that returns ends the message there, one that breaks hands it on to ui::ConsoleWindowProc. main_
 * tells the main window from the others, and several cases depend on when it is set and cleared.
 * RegisterClass has to run before Create, since the window is made from that class.
 * long_operation_ links PumpDuringOperation with QueryEndSession, which refuses while it is set.
 */
#include "shell/main_window.h"

#include <string>
#include <utility>

#include "shell/desktop_frontend.h"

namespace kr::shell {
namespace {

namespace msg = ws::msg;
namespace sc = ws::sc;

// The pointer of help mode.
constexpr ws::PointerShape kHelpPointer = ws::PointerShape::kUpArrow;

// Shift+Ins and Shift+Del go to the program for as long as this lives; the
// reader's setting is put back after.
class PassClipboardKeys {
 public:
  // The old setting is read in the initialiser list, before the body overwrites it. With a null
  // reader both ends do nothing.
  explicit PassClipboardKeys(ui::EventReader* reader)
      : reader_(reader), before_(reader != nullptr && reader->pass_shift_insert_delete()) {
    if (reader_ != nullptr) reader_->set_pass_shift_insert_delete(true);
  }
  ~PassClipboardKeys() {
    if (reader_ != nullptr) reader_->set_pass_shift_insert_delete(before_);
  }
  PassClipboardKeys(const PassClipboardKeys&) = delete;
  PassClipboardKeys& operator=(const PassClipboardKeys&) = delete;

 private:
  ui::EventReader* reader_;
  bool before_;
};

}  // namespace

MainWindow::MainWindow(ui::Screen& screen, MainWindowHooks hooks)
    : screen_(screen), hooks_(std::move(hooks)) {}

int MainWindow::Setting(int n) const {
  return settings_ != nullptr ? (*settings_)[n] : initial_[n];
}

// main_ is compared first, so the main window counts even while screen_ finds no console for it; 0
// is ruled out because main_ is 0 while there is no main window.
bool MainWindow::IsProgramWindow(ws::WindowId w) const {
  return w != 0 && (w == main_ || screen_.Find(w) != nullptr);
}

bool MainWindow::RegisterClass() {
  ws::WindowClass wc;
  wc.name = kMainWindowClass;
  wc.style = ws::cs_style::kDblClks | ws::cs_style::kOwnDc;
  wc.extra_bytes = ui::kConsoleClassBytes;
  wc.cursor = ws::PointerShape::kArrow;
  wc.background = ws::syscolor::kWindow + 1;
  wc.proc = [this](ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                   ws::LParam lp) { return Proc(ws, w, m, wp, lp); };
  return screen_.ws().RegisterClass(std::move(wc));
}

bool MainWindow::RegisterShadowClass(ws::WindowSystem& ws) {
  ws::WindowClass wc;
  wc.name = kShadowClass;
  wc.extra_bytes = 0;
  wc.background = 0;  // its paint fills everything
  wc.proc = [](ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
               ws::LParam lp) -> ws::LResult {
    if (m == msg::kPaint) {
      ws::PaintScope paint = ws.BeginPaint(w);
      if (paint.valid()) {
        ws::Brush black;
        black.color = ws::Color{0, 0, 0};
        paint.surface().FillRect(paint.paint_rect(), black);
      }
      return 0;
    }
    if (m == msg::kMouseActivate) return ws::mouse_activate::kNoActivate;
    return ws.DefWindowProc(w, m, wp, lp);
  };
  return ws.RegisterClass(std::move(wc));
}

ws::WindowId MainWindow::Create(const MainWindowLayout& layout, std::string_view title) {
  ws::WindowSystem& ws = screen_.ws();
  ws::CreateParams p;
  p.class_name = kMainWindowClass;
  p.title = std::string(title);
  p.style = layout.style;
  p.rect = layout.rect;
  const ws::WindowId w = ws.CreateWindow(p);
  if (w == 0) return 0;
  main_ = w;
  ui::BufferRequest request;
  request.flags = ui::kTextConsole;
  request.rows = layout.rows + 1;
  request.columns = layout.columns;
  if (ui::ConsoleWindow::Create(screen_, w, request) == nullptr) {
    // Cleared before the window is destroyed: kDestroy posts a quit when the window is main_, and
    // a failed creation must not end the message loop.
    main_ = 0;
    ws.DestroyWindow(w);
    return 0;
  }
  screen_.set_main_window(w);
  screen_.SetCurrentOutput(w);
  ws.SetMainWindow(w);
  ws.SetFocus(w);
  return w;
}

ws::LResult MainWindow::Proc(ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                             ws::LParam lp) {
  switch (m) {
    case msg::kCreate:
      // The program decides itself about minimising, maximising and
      // closing its windows.
      ws.EnableSystemCommand(w, sc::kMinimize, false);
      ws.EnableSystemCommand(w, sc::kMaximize, false);
      ws.EnableSystemCommand(w, sc::kClose, false);
      created_ = true;
      return 0;

    case msg::kDestroy:
      if (w == main_) ws.PostQuit(0);
      break;  // the console frees its store

    case msg::kMove:
      if (w != main_ && IsProgramWindow(w)) {
        // The new place in cells of the main console, column low, row high.
        const ui::CellMetrics& cm = screen_.metrics();
        const ws::Rect r = ws.WindowRect(w);
        // Whole cells, the remainder dropped: with cells 8 wide, a left edge at 44 gives column 5.
        // Metrics of 0 give 0 instead of a division by zero.
        const int column = cm.char_width > 0 ? r.left / cm.char_width : 0;
        const int row = cm.line_height > 0 ? r.top / cm.line_height : 0;
        ws.Post(w, msg::kPrivateMoved, 0, ws::MakeLParam(column, row));
      }
      break;

    case msg::kSize:
      // A minimised window has no useful size, so neither the program nor the console procedure
      // hears of it.
      if (wp == ws::size::kMinimized) return ws.DefWindowProc(w, m, wp, lp);
      if (IsProgramWindow(w)) {
        // The visible rows and columns the new size holds.
        int rows = 0, columns = 0;
        if (const ui::ConsoleWindow* c = screen_.Find(w)) {
          const ui::CellMetrics& cm = c->metrics();
          const int width = ws::LowWord(lp) - 2 * ui::kConsoleMargin;
          const int height = ws::HighWord(lp) - 2 * ui::kConsoleMargin;
          if (cm.char_width > 0 && width > 0) columns = width / cm.char_width;
          if (cm.line_height > 0 && height > 0) rows = height / cm.line_height;
        }
        ws.Post(w, msg::kPrivateSized, wp, ws::MakeLParam(columns, rows));
      }
      break;

    case msg::kActivate:
      if (ws::LowWord(static_cast<std::intptr_t>(wp)) != ws::active::kInactive)
        Activated(ws, w, wp, lp);
      break;

    case msg::kSetFocus:
      // An icon that gets the focus is opened first, and the console's own focus handling is
      // passed over for this message.
      if (ws.IsIconic(w)) {
        ws.ShowWindow(w, ws::show::kShowNormal);
        return ws.DefWindowProc(w, m, wp, lp);
      }
      break;

    case msg::kClose:
      if (main_ != 0) {
        const bool was_main = w == main_;
        // main_ keeps its value until the window is gone, because kDestroy, handled inside this
        // call, compares with it to post the quit.
        ws.DestroyWindow(w);
        if (was_main) main_ = 0;
      }
      return 0;

    case msg::kQueryEndSession:
      return QueryEndSession(ws) ? 1 : 0;

    case msg::kEndSession:
      // wp is 0 when the session end was called off. The main window alone runs the hook, so that
      // several windows of the class do not repeat it.
      if (wp != 0 && w == main_ && hooks_.session_end) hooks_.session_end();
      return 0;

    case msg::kSetCursor:
      if (help_mode_) {
        ws.SetPointer(kHelpPointer);
        return 1;
      }
      break;

    case msg::kMouseActivate:
      if (IsProgramWindow(w)) {
        // The output window needs no notice. A press on another window's menu goes to the console
        // procedure without one; elsewhere the program is told that the user picked that window.
        if (w == screen_.current_window()) return ws::mouse_activate::kActivate;
        if (ws::LowWord(lp) == ws::hit::kMenu) break;
        ws.Post(w, msg::kPrivateActivated, 0, 0);
        return ws::mouse_activate::kActivate;
      }
      break;

    case msg::kGetMinMaxInfo:
      if (w != main_) {
        if (const ui::ConsoleWindow* c = screen_.Find(w)) {
          // Never larger than the cell store.
          auto* info = reinterpret_cast<ws::MinMaxInfo*>(lp);
          const ws::Size client = c->StoreClientSize();
          info->max_track = ws.WindowSizeForClient(ws.GetStyle(w), client);
        }
      }
      break;

    case msg::kNcLButtonDown:
      if (help_mode_ && static_cast<int>(wp) != ws::hit::kMenu) {
        // A click on a frame in help mode ends help mode; there is no help
        // viewer to ask.
        help_mode_ = false;
        ws.SetPointer(ws::PointerShape::kArrow);
        return 0;
      }
      break;

    case msg::kCommand:
      if (ws::LowWord(lp) != 0) ws.DefWindowProc(w, m, wp, lp);
      ws.Post(w, msg::kPrivateCommand, wp, lp);
      return 0;

    case msg::kSysCommand:
      return SysCommand(ws, w, wp, lp);

    case msg::kHScroll:
    case msg::kVScroll:
      return Scroll(ws, w, m, wp, lp);

    case msg::kInitMenu:
      if (hooks_.init_menu) hooks_.init_menu(static_cast<ws::MenuId>(wp));
      return 0;

    case msg::kPrivateHelpOn:
      help_mode_ = true;
      ws.SetPointer(kHelpPointer);
      return 0;

    case msg::kPrivateHelpOff:
      help_mode_ = false;
      ws.SetPointer(ws::PointerShape::kArrow);
      return 0;

    default:
      break;
  }
  // Painting, sizing, the focus and the end of a console: its own pieces.
  return ui::ConsoleWindowProc(screen_, ws, w, m, wp, lp);
}

void MainWindow::Activated(ws::WindowSystem& ws, ws::WindowId w, ws::WParam wp, ws::LParam lp) {
  const ws::WindowId current = screen_.current_window();
  if (w != current) {
    // Activated as an icon, or from outside the program: the output window
    // takes the activation back once this one has settled. Its caret comes
    // back with the focus that activation gives it.
    const bool minimized = (wp & ws::active::kMinimized) != 0;
    // An lp of 0 names no window that lost the activation, which is how one from outside shows;
    // the output window itself may be gone, hence the check.
    if ((minimized || lp == 0) && ws.IsWindow(current))
      ws.Post(current, msg::kActivate, ws::active::kActive, static_cast<ws::LParam>(w));
    return;
  }
  // The output window: its focused control gets the focus back after the
  // window's own.
  ui::ConsoleWindow* c = screen_.Find(w);
  if (c == nullptr || c->objects().focused() == 0) return;
  const ui::ScreenObject* o = c->objects().Find(c->objects().focused());
  // An object may have no control, or one already destroyed; then the focus stays with the window.
  if (o != nullptr && o->control != 0 && ws.IsWindow(o->control))
    ws.Post(o->control, msg::kActivate, wp, lp);
}

ws::LResult MainWindow::SysCommand(ws::WindowSystem& ws, ws::WindowId w, ws::WParam wp,
                                   ws::LParam lp) {
  // The low four bits are not part of the command: 0xF012 and 0xF010 both count as 0xF010 here.
  switch (wp & 0xFFF0) {
    case sc::kMinimize:
      // Close of the main window is switched off here, whichever window is minimised, and kRestore
      // switches it on again once the default handling is done.
      if (main_ != 0) ws.EnableSystemCommand(main_, sc::kClose, false);
      return ws.DefWindowProc(w, msg::kSysCommand, wp, lp);
    case sc::kRestore: {
      const ws::LResult r = ws.DefWindowProc(w, msg::kSysCommand, wp, lp);
      if (main_ != 0) ws.EnableSystemCommand(main_, sc::kClose, true);
      return r;
    }
    case sc::kClose: {
      if (main_ != 0 && ws.IsIconic(main_)) return 0;
      // The mask is tested for bit 0x01: 30 has it clear, so the main window asks the user; 31 has
      // it set, so the request goes to the program. Other windows post whatever the mask says.
      if ((Setting(kEventMaskSetting) & 0x01) != 0 || w != main_) {
        ws.Post(w, msg::kPrivateClose, 0, 0);
        return 0;
      }
      const interp::Button answer = ConfirmOkCancelBox(ws, w, kExitQuestion, kConfirmCaption);
      if (answer == interp::Button::kOk && hooks_.end_program) hooks_.end_program(kUserAborted);
      return 0;
    }
    default:
      return ws.DefWindowProc(w, msg::kSysCommand, wp, lp);
  }
}

ws::LResult MainWindow::Scroll(ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                               ws::LParam lp) {
  if (!IsProgramWindow(w)) return ws.DefWindowProc(w, m, wp, lp);
  const int code = static_cast<int>(wp & 0xFFFF);
  // End and track codes are not remembered, so at kEndScroll last_scroll_ still holds the action
  // that is ending.
  if (code != static_cast<int>(ws::sb::kEndScroll) && code != static_cast<int>(ws::sb::kThumbTrack))
    last_scroll_ = code;
  const int before = last_scroll_;
  ws.DefWindowProc(w, m, wp, lp);
  // Tracking gets the default handling and is not passed on; the program hears of the final
  // position.
  if (code == static_cast<int>(ws::sb::kThumbTrack)) return 0;
  if (w != screen_.current_window()) {
    // Releasing the thumb gives kThumbPosition and then kEndScroll; the first has posted the
    // activation already, so the end that follows does not post a second one.
    const bool end_after_thumb = code == static_cast<int>(ws::sb::kEndScroll) &&
                                 before == static_cast<int>(ws::sb::kThumbPosition);
    if (!end_after_thumb) ws.Post(w, msg::kPrivateActivated, 0, 0);
    return 0;
  }
  ws.Post(w, m == msg::kVScroll ? msg::kPrivateVScroll : msg::kPrivateHScroll, wp, lp);
  return 0;
}

bool MainWindow::QueryEndSession(ws::WindowSystem& ws) {
  // While a long operation runs the session may never end.
  if (Setting(kSessionEndSetting) == 0 || long_operation_) {
    ErrorOkBox(ws, main_, kUnsafeToExit, kCloseFirst);
    return false;
  }
  return ConfirmOkCancelBox(ws, main_, kDataDamage, kConfirmCaption) == interp::Button::kOk;
}

void MainWindow::PumpDuringOperation() {
  ws::WindowSystem& ws = screen_.ws();
  // A dispatched message can lead to another pump; the flag is then already set, and the inner
  // call must leave it for the outer one to clear.
  const bool outer = !long_operation_;
  long_operation_ = true;
  ws::Message m;
  for (;;) {
    // The time limit is now, so the wait ends at once when nothing is pending.
    const ws::Wait got = ws.Get(m, {}, ws.clock().NowMs());
    if (got == ws::Wait::kQuit) {
      ws.PostQuit(static_cast<int>(m.wparam));  // left for the wait that follows
      break;
    }
    if (got != ws::Wait::kMessage) break;
    const bool dropped = m.message == msg::kCommand || m.message == msg::kHScroll ||
                         m.message == msg::kVScroll ||
                         (m.message == msg::kSysCommand && (m.wparam & 0xFFF0) == sc::kClose);
    if (dropped) {
      if (hooks_.beep) hooks_.beep();
      continue;
    }
    if (m.message == msg::kQueryEndSession) {
      // Held across the dispatch, because the refusal box opens inside it and takes its keys
      // there.
      PassClipboardKeys pass(reader_);
      ws.Dispatch(m);
      continue;
    }
    ws.Translate(m);
    ws.Dispatch(m);
  }
  if (outer) long_operation_ = false;
}

}  // namespace kr::shell
