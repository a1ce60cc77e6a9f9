#include "shell/tamrel_main.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "platform/instance_lock.h"
#include "platform/posix_file_system.h"
#include "platform/process_paths.h"
#include "platform/qt/qt_host.h"
#include "platform/ws/controls.h"
#include "platform/ws/file_chooser.h"
#include "platform/ws/menu.h"
#include "platform/ws/window_system.h"
#include "print/output.h"
#include "shell/configuration.h"
#include "shell/desktop_frontend.h"
#include "shell/desktop_script.h"
#include "shell/linked_name.h"
#include "shell/main_window.h"
#include "shell/main_window_layout.h"
#include "shell/registry.h"
#include "ui/console.h"
#include "ui/console_window.h"

namespace kr::shell {
namespace {

constexpr const char* kVersion = "tamrel 0.1";
constexpr int kExitNormal = 0;
constexpr int kExitError = 1;
constexpr int kExitInputExhausted = 2;
constexpr int kExitSystem = 255;

constexpr const char* kUsage =
    "Usage: tamrel [options] OVERLAY\n"
    "Runs a compiled overlay (.KVO). A linked copy (made by tamrel-link) runs its\n"
    "own overlay and takes no OVERLAY.\n"
    "\n"
    "Without OVERLAY (and not linked) a file chooser asks for one.\n"
    "\n"
    "  --headless      run without a display: the same windows on Qt's offscreen\n"
    "                  platform, a 648x480 desktop (80 by 25 cells), input only\n"
    "                  from --script (none: every wait for input ends the run),\n"
    "                  a clock that moves only when the script waits, every\n"
    "                  message box also reported on standard error; headless runs\n"
    "                  may run side by side, other runs once per executable\n"
    "  --platform NAME the Qt platform of the window (xcb, wayland, offscreen,\n"
    "                  vnc, vnc:size=800x600); by default the desktop's own\n"
    "  --script FILE   input events, one a line: 'type TEXT', 'key NAME',\n"
    "                  'poll NAME', 'answer BUTTON', 'select TEXT', 'click ROW COL',\n"
    "                  'dclick ROW COL', 'click-pixel TITLE X Y', 'menu ITEM',\n"
    "                  'move TITLE X Y', 'size TITLE W H', 'close', 'wait MS'\n"
    "                  (the README tells each)\n"
    "  --screen FILE   when the run ends, write the consoles' text to FILE (the main\n"
    "                  console's, then each program window's after its title)\n"
    "  --screenshot FILE  when the run ends, write the desktop as PNG\n"
    "  --screenshot-at N FILE  write the desktop as PNG just before the script's\n"
    "                  N-th event line (from 1, comments not counted) is taken;\n"
    "                  may be given for several lines\n"
    "  --hold          keep the window after the end until a key or Close\n"
    "  --echo          also write all console output to standard output (UTF-8)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status (headless): 0 normal end, 1 ended by a run-time error, 2 the input\n"
    "script ran out while the program waited for input, 255 system error or\n"
    "unloadable overlay. On a display every end gives 0 but a system error or an\n"
    "unloadable overlay (255) and input that can no longer come (2).\n";

struct Options {
  std::string overlay;
  std::string script;
  std::string screen;
  std::string platform;
  std::string screenshot;
  std::vector<std::pair<int, std::string>> step_screenshots;  // --screenshot-at
  bool hold = false;
  bool echo = false;
  bool headless = false;
};

// Returns -1 to go on, or an exit status. A linked copy ignores the
// overlay named on the command line.
int ParseOptions(int argc, char** argv, Options* o, bool linked) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tamrel: %s needs a file name\n", a.c_str());
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitNormal;
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return kExitNormal;
    } else if (a == "--headless") {
      o->headless = true;
    } else if (a == "--hold") {
      o->hold = true;
    } else if (a == "--echo") {
      o->echo = true;
    } else if (a == "--script") {
      if (!value(&o->script)) return kExitSystem;
    } else if (a == "--screen") {
      if (!value(&o->screen)) return kExitSystem;
    } else if (a == "--screenshot") {
      if (!value(&o->screenshot)) return kExitSystem;
    } else if (a == "--screenshot-at") {
      int n = 0;
      char end = 0;
      if (i + 2 >= argc || std::sscanf(argv[i + 1], "%d%c", &n, &end) != 1 || n < 1) {
        std::fprintf(stderr, "tamrel: --screenshot-at needs a line number (from 1) and a file\n");
        return kExitSystem;
      }
      o->step_screenshots.emplace_back(n, argv[i + 2]);
      i += 2;
    } else if (a == "--platform") {
      if (!value(&o->platform)) return kExitSystem;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "tamrel: unknown option %s\n%s", a.c_str(), kUsage);
      return kExitSystem;
    } else if (o->overlay.empty()) {
      o->overlay = a;
    } else {
      std::fprintf(stderr, "tamrel: more than one overlay given\n");
      return kExitSystem;
    }
  }
  if (linked) {
    o->overlay.clear();
  } else if (o->overlay.empty() && o->headless) {
    std::fprintf(stderr, "tamrel: no overlay given\n%s", kUsage);
    return kExitSystem;
  }
  if (!o->step_screenshots.empty() && o->script.empty()) {
    std::fprintf(stderr, "tamrel: --screenshot-at needs --script\n");
    return kExitSystem;
  }
  if (o->headless && !o->platform.empty()) {
    std::fprintf(stderr, "tamrel: --headless runs on its own platform (no --platform)\n");
    return kExitSystem;
  }
  return -1;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes the consoles' text, in UTF-8, to `path` (--screen): the main
// console's, then each other console's (the program's windows, oldest
// first) after a line naming its window by its title.
bool WriteScreenDump(ui::Screen& screen, ws::WindowId main, const std::string& path) {
  auto utf8 = [](std::string_view s) { return Cp1252ToUtf8(s); };
  std::ofstream out(path, std::ios::binary);
  if (const ui::ConsoleWindow* c = screen.Find(main)) out << c->console().DumpText(utf8);
  for (ws::WindowId w : screen.ConsoleWindows()) {
    if (w == main) continue;
    out << "== window \"" << Cp1252ToUtf8(screen.ws().Title(w)) << "\" ==\n";
    out << screen.Find(w)->console().DumpText(utf8);
  }
  if (!out) std::fprintf(stderr, "tamrel: cannot write screen dump %s\n", path.c_str());
  return static_cast<bool>(out);
}

int ExitStatus(interp::ProgramEnd::Reason r) {
  switch (r) {
    case interp::ProgramEnd::kNormal:
    case interp::ProgramEnd::kQuit:
      return kExitNormal;
    case interp::ProgramEnd::kAbort:
    case interp::ProgramEnd::kFatal:
      return kExitError;
    case interp::ProgramEnd::kInputExhausted:
      return kExitInputExhausted;
    case interp::ProgramEnd::kLoadFailed:
      return kExitSystem;
  }
  return kExitSystem;
}

constexpr const char* kChooserTitle = "Select an Overlay to Execute";
constexpr const char* kCancelled = "Cancelled by operator";
constexpr const char* kNormalExit = "Normal Exit";

// The desktop's size: the one a platform option names ("vnc:size=800x600"),
// else one that holds the 80 by 25 main window with room around it.
ws::Size DesktopSize(const std::string& platform) {
  ws::Size size{1024, 768};
  const std::size_t at = platform.find("size=");
  if (at != std::string::npos) {
    int w = 0, h = 0;
    if (std::sscanf(platform.c_str() + at + 5, "%dx%d", &w, &h) == 2 && w >= 160 && h >= 120 &&
        w <= 8192 && h <= 8192)
      size = {w, h};
  }
  return size;
}

// The desktop of headless runs: the one whose main window shows exactly the
// 80 by 25 cells of the classic screen with the pinned fonts (a larger one
// gives it a part of a row and a column more).
constexpr ws::Size kHeadlessDesktop{648, 480};

// Desktop runs end with 0 unless the overlay could not be loaded or no
// input can ever come (the display went away).
int DesktopExitStatus(interp::ProgramEnd::Reason r) {
  if (r == interp::ProgramEnd::kLoadFailed) return kExitSystem;
  if (r == interp::ProgramEnd::kInputExhausted) return kExitInputExhausted;
  return kExitNormal;
}

// After the end: the window stays, painted, until a key, its Close or the
// end of the session.
void HoldUntilDismissed(ws::WindowSystem& wsys) {
  ws::Message m;
  while (wsys.Get(m) == ws::Wait::kMessage) {
    const bool dismissed =
        m.message == ws::msg::kKeyDown || m.message == ws::msg::kSysKeyDown ||
        m.message == ws::msg::kQueryEndSession ||
        (m.message == ws::msg::kSysCommand && (m.wparam & 0xFFF0) == ws::sc::kClose);
    if (dismissed) return;
    if (m.message >= ws::msg::kPrivateFirst && m.message <= ws::msg::kPrivateLast) continue;
    wsys.Dispatch(m);
  }
}

// A run on the window system: the Qt host, the main window, the overlay
// named, linked or chosen, run through the desktop frontend. Headless, the
// host is Qt's offscreen platform, the clock the script's, the input the
// script's alone, and every message box is reported on standard error.
int RunOnWindowSystem(const Options& opt, platform::FileSystem& fs, db::FileTable& files,
                      const Configuration& config, const std::vector<std::string>& complaints,
                      interp::CommandTable& commands, interp::FunctionTable& functions,
                      std::optional<std::deque<DesktopScript::Step>> steps) {
  ws::SteadyTickClock steady;
  ScriptClock script_clock;
  ws::TickClock& clock = opt.headless ? static_cast<ws::TickClock&>(script_clock) : steady;
  if (opt.headless && !steps) steps.emplace();  // no input at all
  qt::HostOptions ho;
  ho.session.platform = opt.platform;
  // Qt's VNC server has no password and listens on every network interface:
  // whoever reaches the port sees and drives the program.
  if (opt.platform.compare(0, 3, "vnc") == 0)
    std::fprintf(stderr,
                 "tamrel: warning: the VNC desktop has no password and accepts connections on "
                 "every network interface; use it behind a firewall or an SSH tunnel\n");
  ho.session.headless = opt.headless;
  ho.show_window = !opt.headless;
  ho.title = MainWindowTitle(opt.overlay);
  Result<std::unique_ptr<qt::QtHost>> started = qt::QtHost::Start(ho, clock);
  if (!started.ok()) {
    std::fprintf(stderr, "tamrel: cannot open the display: %s\n",
                 started.status().ToString().c_str());
    return kExitSystem;
  }
  qt::QtHost& host = *started.value();
  // With a script its steps are the input, fed whenever the program waits.
  std::optional<DesktopScript> scripted;
  std::optional<ScriptedHost> scripted_host;
  ws::Host* input_host = &host;
  if (steps) {
    if (opt.headless) {
      scripted.emplace(std::move(*steps), host.events(), script_clock);
    } else {
      scripted.emplace(std::move(*steps), host.events(), steady);
    }
    scripted_host.emplace(host, *scripted);
    input_host = &*scripted_host;
  }
  ws::WindowSystem wsys(*input_host, clock,
                        ws::WindowSystemOptions{
                            .desktop = opt.headless ? kHeadlessDesktop : DesktopSize(opt.platform),
                            .queue_capacity = 24});
  ws::CallbackClipboard clipboard([&host] { return host.ClipboardText(); },
                                  [&host](std::string_view t) { host.SetClipboardText(t); });
  ws::RegisterControlClasses(wsys, &clipboard);
  // The windows' system menus and the menu bars.
  ws::Menus menus(wsys);

  ui::Screen screen(wsys);
  screen.SetDefaultColours();
  // The desktop as PNG, every console painted first; false (and said) when
  // it cannot be written.
  auto save_screenshot = [&wsys, &screen, &host](const std::string& file) {
    for (ws::WindowId w : screen.ConsoleWindows()) wsys.UpdateWindow(w);
    wsys.Present();
    Status st = host.SaveScreenshot(file);
    if (!st.ok())
      std::fprintf(stderr, "tamrel: cannot write screenshot %s: %s\n", file.c_str(),
                   st.ToString().c_str());
    return st.ok();
  };
  if (scripted) {
    scripted->Attach(&wsys, [&screen](ws::Size* cell) -> ws::WindowId {
      const ui::ConsoleWindow* c = screen.current();
      if (c == nullptr) return 0;
      *cell = {c->metrics().char_width, c->metrics().line_height};
      return screen.current_window();
    });
    scripted->set_menus(&menus);
    if (!opt.step_screenshots.empty()) {
      scripted->set_on_event([&opt, &save_screenshot](int event) {
        for (const auto& [n, file] : opt.step_screenshots)
          if (n == event) save_screenshot(file);
      });
    }
  }
  // The grid from the screen and the stock fixed font.
  const ws::TextMetrics tm = wsys.fonts().Metrics(ws::Font::Stock(ws::StockFont::kSystemFixed));
  LayoutInputs in;
  in.screen = wsys.desktop_size();
  in.menu_height = wsys.Metric(ws::sm::kCyMenu);
  in.frame_height = wsys.Metric(ws::sm::kCyFrame);
  in.frame_width = wsys.Metric(ws::sm::kCxFrame);
  in.caption_height = wsys.Metric(ws::sm::kCyCaption);
  in.font_height = tm.height;
  in.font_leading = tm.external_leading;
  in.char_width = tm.ave_char_width;
  in.window_type = config.wtype;
  in.window_cells = config.wbegin;
  const MainWindowLayout layout = LayOutMainWindow(in);

  interp::Machine* machine = nullptr;
  MainWindowHooks hooks;
  hooks.end_program = [](std::string_view message) {
    throw interp::ProgramEnd{interp::ProgramEnd::kNormal, std::string(message)};
  };
  // The session's end loses nothing pending: the work areas first, then
  // the remaining file slots.
  hooks.session_end = [&machine, &files] {
    if (machine != nullptr) interp::CloseTables(*machine);
    files.CloseAll();
  };
  MainWindow main_window(screen, hooks);
  if (!main_window.RegisterClass() || !MainWindow::RegisterShadowClass(wsys)) return kExitSystem;
  const ws::WindowId main = main_window.Create(layout, MainWindowTitle(opt.overlay));
  if (main == 0) {
    std::fprintf(stderr, "tamrel: cannot create the main window\n");
    return kExitSystem;
  }
  ui::ConsoleWindow* main_console = screen.Find(main);
  ui::Console& console = main_console->console();

  DesktopFrontend frontend(screen, main_window);
  if (scripted) frontend.set_script(&*scripted);
  if (opt.headless) frontend.set_report(stderr);
  interp::Machine m(files, frontend, commands,
                    memvars::StoreConfig{.slots = config.memvar, .text_bytes = config.memsize});
  machine = &m;
  m.functions = &functions;
  m.settings[interp::kDecimals] = config.decimals;
  m.settings[interp::kStandardColour] = screen.attributes().standard;
  frontend.set_settings(&m.settings);
  main_window.set_settings(&m.settings);
  frontend.set_run_procedure([&m](std::uint16_t entry) { m.RunEventProcedure(entry); });
  print::Output output(console, m.settings);
  m.host.console = &console;
  m.host.output = &output;
  m.err_dat_dirs.push_back(platform::ProgramDirectory());
  screen.set_on_current_changed([&output, &console](ui::ConsoleWindow* c) {
    output.set_console(c != nullptr ? c->console() : console);
  });
  if (opt.echo) {
    console.set_tap([](std::string_view text) {
      std::string out = Cp1252ToUtf8(text);
      for (char c : out)
        if (c != '\r') std::fputc(c, stdout);
      std::fflush(stdout);
    });
  }

  int status = kExitNormal;
  std::string message;
  try {
    for (const std::string& complaint : complaints)
      frontend.ConfirmBox(complaint, kConfirmCaption);  // the answer changes nothing
    std::string overlay = opt.overlay;
    if (overlay.empty()) {
      std::string start = platform::WorkingDirectory();
      if (start.empty() || start.back() != '/') start.push_back('/');
      ws::FileSystemDirectory dir(fs, start);
      ws::FileChooserState chooser;
      std::string chosen;
      if (!ws::ChooseOverlayFile(wsys, main, dir, chooser, kChooserTitle, chosen)) {
        if (scripted && scripted->ended())
          throw interp::ProgramEnd{interp::ProgramEnd::kInputExhausted, ""};
        throw interp::ProgramEnd{interp::ProgramEnd::kNormal, kCancelled};
      }
      overlay = ws::ChosenPath(dir.Current(), chosen);
      wsys.SetTitle(main, MainWindowTitle(overlay));
    }
    frontend.set_running(true);
    m.RunProgram(overlay);
    // Headless runs leave the console as the program left it.
    if (!opt.headless) message = kNormalExit;
  } catch (const interp::ProgramEnd& end) {
    status = opt.headless ? ExitStatus(end.reason) : DesktopExitStatus(end.reason);
    message = end.message;
    if (end.reason == interp::ProgramEnd::kNormal && message.empty() && !opt.headless)
      message = kNormalExit;
    if (end.reason == interp::ProgramEnd::kLoadFailed)
      std::fprintf(stderr, "tamrel: %s\n", message.c_str());
  } catch (const RunError& e) {
    std::fprintf(stderr, "tamrel: System Error, Exiting (error %d)\n", e.code);
    status = kExitSystem;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tamrel: System Error, Exiting (%s)\n", e.what());
    status = kExitSystem;
  }
  frontend.set_running(false);

  // The orderly end: every work area (commit, header, indexes, memos),
  // then the remaining file slots; the message at the foot of the output
  // window.
  interp::CloseTables(m);
  files.CloseAll();
  frontend.reader().EndOfProgram();
  if (!message.empty() && status != kExitSystem) {
    // A headless run tells its end on standard error as well: a script
    // that ran it sees why it ended without reading the screen.
    if (opt.headless) std::fprintf(stderr, "tamrel: %s\n", message.c_str());
    screen.SetCurrentOutput(main);
    console.WriteAt(console.visible_rows() - 2, 0, message,
                    static_cast<std::uint8_t>(m.settings[interp::kStandardColour]));
  }
  if (!opt.screen.empty() && !WriteScreenDump(screen, main, opt.screen)) return kExitSystem;
  if (!opt.screenshot.empty() && !save_screenshot(opt.screenshot)) return kExitSystem;
  if (opt.hold && status != kExitSystem) HoldUntilDismissed(wsys);
  machine = nullptr;
  return status;
}

}  // namespace

int TamrelMain(int argc, char** argv) {
  Options opt;
  const bool linked = IsLinked();
  if (int status = ParseOptions(argc, argv, &opt, linked); status >= 0) return status;

  // One instance of an executable at a time, except headless runs (tests and
  // scripts run many side by side). A second start ends at once.
  std::unique_ptr<platform::InstanceLock> instance;
  if (!opt.headless) {
    Result<std::string> dir = platform::RuntimeDirectory();
    bool held = false;
    std::string why;
    if (dir.ok())
      instance = platform::InstanceLock::TryAcquire(dir.value(), platform::ExecutableLockName(),
                                                    &held, &why);
    if (held) {
      std::fprintf(stderr, "tamrel: this program is already running\n");
      return kExitNormal;
    }
    if (instance == nullptr)
      std::fprintf(stderr, "tamrel: running without the one-instance lock: %s\n",
                   dir.ok() ? why.c_str() : dir.status().ToString().c_str());
  }

  std::optional<std::deque<DesktopScript::Step>> script_steps;
  if (!opt.script.empty()) {
    std::string text;
    if (!ReadFile(opt.script, &text)) {
      std::fprintf(stderr, "tamrel: cannot read input script %s\n", opt.script.c_str());
      return kExitSystem;
    }
    Result<std::deque<DesktopScript::Step>> steps = DesktopScript::Parse(text);
    if (!steps.ok()) {
      std::fprintf(stderr, "tamrel: %s:%s\n", opt.script.c_str(), steps.status().context().c_str());
      return kExitSystem;
    }
    script_steps = std::move(steps.value());
  }

  platform::PosixFileSystem fs;
  db::FileTable files(fs);
  files.Build(20);
  // Relative names start where the user started the program.
  const std::string start_directory = platform::WorkingDirectoryAsDos();
  if (Status s = files.paths().ChangeDirectory(start_directory); !s.ok())
    std::fprintf(stderr, "tamrel: cannot use the working directory: %s\n", s.ToString().c_str());

  // config.dat, read once through the table built with the default count;
  // the table is then built again with the count it asks for.
  Configuration config;
  std::vector<std::string> complaints;
  if (std::string path = FindSystemFile(files, "config.dat", start_directory); !path.empty()) {
    std::string text;
    if (ReadSmallFile(files, path, &text)) complaints = ReadConfiguration(text, config);
  }
  files.Build(config.files);
  files.set_tab_size(config.tabsize);
  if (linked) {
    // The overlay stands in the working directory or, failing that, beside
    // the linked copy itself.
    opt.overlay = LinkedOverlayPath(LinkedName(), "");
    if (!files.Exists(opt.overlay)) {
      std::string beside = LinkedOverlayPath(LinkedName(), platform::ProgramDirectory());
      if (files.Exists(beside)) opt.overlay = beside;
    }
  }
  interp::CommandTable commands = BuildCommandTable();
  interp::FunctionTable functions = BuildFunctionTable();
  return RunOnWindowSystem(opt, fs, files, config, complaints, commands, functions,
                           std::move(script_steps));
}

}  // namespace kr::shell
