// The main window of a run on the window system: the class "krMainW" and its
// window procedure, which serves the main console and every console window
// the program opens. Painting, sizing and the focus go to the console
// pieces; the user's scroll bars, moves, sizes and close requests become the
// private messages that the event reader picks up while the program waits;
// the system menu's Close and the end of the session are guarded by their
// boxes; and long operations pump messages through here.
#ifndef KR_SHELL_MAIN_WINDOW_H_
#define KR_SHELL_MAIN_WINDOW_H_

#include <functional>
#include <string>
#include <string_view>

#include "interp/settings.h"
#include "platform/ws/menu.h"
#include "platform/ws/window_system.h"
#include "shell/main_window_layout.h"
#include "ui/console_window.h"
#include "ui/event_reader.h"

namespace kr::shell {

inline constexpr const char* kMainWindowClass = "krMainW";
inline constexpr const char* kShadowClass = "krBG";  // the shadows behind program windows
inline constexpr int kEventMaskSetting = 47;         // bit 1: close requests are events
inline constexpr int kSessionEndSetting = 51;        // the session may end

// The texts of the boxes the main window shows.
inline constexpr const char* kExitQuestion = "Exit this Program?";
inline constexpr const char* kConfirmCaption = "!!! Please Confirm !!!";
inline constexpr const char* kErrorCaption = "!!! Error !!!";
inline constexpr const char* kUserAborted = "User Aborted";
inline constexpr const char* kUnsafeToExit = "Unsafe to Exit.";
inline constexpr const char* kCloseFirst = "Close Application First";
inline constexpr const char* kDataDamage = "Possible Data File Damage!! \n    Exit Anyway?";

// What the window procedure asks of the program around it.
struct MainWindowHooks {
  // The program ends with this message. A run in progress is ended from
  // inside (the hook throws); otherwise it may return.
  std::function<void(std::string_view message)> end_program;
  // The session really ends: every work area is closed (commit, header,
  // indexes, memos), then the remaining file slots, then the printer.
  std::function<void()> session_end;
  std::function<void()> beep;
  // A menu of the window (its bar or its system menu) is about to open:
  // the program's items are enabled or grayed by their conditions here.
  std::function<void(ws::MenuId menu)> init_menu;
};

class MainWindow {
 public:
  // Neither is owned; both must outlive this and every window of the class.
  MainWindow(ui::Screen& screen, MainWindowHooks hooks);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The settings the procedure reads (the event mask, the session end);
  // until they are given, the initial ones. Not owned.
  void set_settings(const interp::Settings* settings) { settings_ = settings; }

  // Registers "krMainW": double clicks, its own drawing state, room for the
  // console's window words, the arrow, the window colour. False when the
  // class exists already.
  bool RegisterClass();

  // Registers "krBG", the class of the shadows behind program windows:
  // painted black, never activated by the mouse.
  static bool RegisterShadowClass(ws::WindowSystem& ws);

  // Creates the main window with the layout's place and style and the
  // title, gives it a console of rows + 1 by columns (record type 1) and
  // makes it the main and the current output window. 0 when it cannot be
  // made.
  ws::WindowId Create(const MainWindowLayout& layout, std::string_view title);
  ws::WindowId window() const { return main_; }

  // The window procedure of the class.
  ws::LResult Proc(ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                   ws::LParam lp);

  // The reader of the program's keys, whose settings the pump changes for
  // a while (not owned; null: none).
  void set_event_reader(ui::EventReader* reader) { reader_ = reader; }

  // Called by long operations between their steps: pending messages are
  // dispatched, except commands, scroll bars and the system menu's Close,
  // which are dropped with a beep. While it runs the session may not end
  // and long_operation_active() is true (peers' commands that could change
  // tables are to be answered busy meanwhile); while it answers the end of
  // the session, Shift+Ins and Shift+Del are passed to the program.
  void PumpDuringOperation();
  bool long_operation_active() const { return long_operation_; }

  bool help_mode() const { return help_mode_; }
  int last_scroll() const { return last_scroll_; }

 private:
  int Setting(int n) const;
  bool IsProgramWindow(ws::WindowId w) const;
  // A window of the class is being activated (wp, lp as msg::kActivate).
  void Activated(ws::WindowSystem& ws, ws::WindowId w, ws::WParam wp, ws::LParam lp);
  ws::LResult SysCommand(ws::WindowSystem& ws, ws::WindowId w, ws::WParam wp, ws::LParam lp);
  ws::LResult Scroll(ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                     ws::LParam lp);
  bool QueryEndSession(ws::WindowSystem& ws);

  ui::Screen& screen_;
  MainWindowHooks hooks_;
  const interp::Settings* settings_ = nullptr;
  interp::Settings initial_;
  ui::EventReader* reader_ = nullptr;
  ws::WindowId main_ = 0;
  bool created_ = false;
  bool help_mode_ = false;
  bool long_operation_ = false;
  int last_scroll_ = -1;
};

}  // namespace kr::shell

#endif  // KR_SHELL_MAIN_WINDOW_H_
