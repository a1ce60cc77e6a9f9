#include "shell/tamrel_main.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "base/code_page.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "platform/posix_file_system.h"
#include "platform/process_paths.h"
#include "print/output.h"
#include "shell/headless_frontend.h"
#include "shell/input_script.h"
#include "shell/registry.h"
#include "ui/console.h"

namespace kr::shell {
namespace {

constexpr const char* kVersion = "tamrel 0.1";
constexpr int kExitNormal = 0;
constexpr int kExitError = 1;
constexpr int kExitInputExhausted = 2;
constexpr int kExitSystem = 255;

constexpr const char* kUsage =
    "Usage: tamrel [options] OVERLAY\n"
    "Runs a compiled overlay (.KVO).\n"
    "\n"
    "  --headless      run without a display (the only mode of this build)\n"
    "  --script FILE   input events for the run: 'type TEXT', 'key NAME', 'answer BUTTON'\n"
    "  --screen FILE   when the run ends, write the main console's text to FILE\n"
    "  --echo          also write all console output to standard output (UTF-8)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 normal end, 1 ended by a run-time error, 2 the input script ran\n"
    "out while the program waited for input, 255 system error or unloadable overlay.\n";

struct Options {
  std::string overlay;
  std::string script;
  std::string screen;
  bool echo = false;
};

// Returns -1 to go on, or an exit status.
int ParseOptions(int argc, char** argv, Options* o) {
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
    } else if (a == "--echo") {
      o->echo = true;
    } else if (a == "--script") {
      if (!value(&o->script)) return kExitSystem;
    } else if (a == "--screen") {
      if (!value(&o->screen)) return kExitSystem;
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
  if (o->overlay.empty()) {
    std::fprintf(stderr, "tamrel: no overlay given\n%s", kUsage);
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

}  // namespace

int TamrelMain(int argc, char** argv) {
  Options opt;
  if (int status = ParseOptions(argc, argv, &opt); status >= 0) return status;

  InputScript script;
  if (!opt.script.empty()) {
    std::string text;
    if (!ReadFile(opt.script, &text)) {
      std::fprintf(stderr, "tamrel: cannot read input script %s\n", opt.script.c_str());
      return kExitSystem;
    }
    Result<InputScript> parsed = InputScript::Parse(text);
    if (!parsed.ok()) {
      std::fprintf(stderr, "tamrel: %s:%s\n", opt.script.c_str(),
                   parsed.status().context().c_str());
      return kExitSystem;
    }
    script = std::move(parsed.value());
  }

  platform::PosixFileSystem fs;
  db::FileTable files(fs);
  files.Build(20);
  // Relative names start where the user started the program.
  if (Status s = files.paths().ChangeDirectory(platform::WorkingDirectoryAsDos()); !s.ok())
    std::fprintf(stderr, "tamrel: cannot use the working directory: %s\n", s.ToString().c_str());
  interp::CommandTable commands = BuildCommandTable();
  interp::FunctionTable functions = BuildFunctionTable();

  interp::Settings initial;
  ui::ConsoleOptions co;
  co.attribute = static_cast<std::uint8_t>(initial[interp::kStandardColour]);
  ui::Console console(co);
  if (opt.echo) {
    console.set_tap([](std::string_view text) {
      std::string out = Cp1252ToUtf8(text);
      for (char c : out)
        if (c != '\r') std::fputc(c, stdout);
      std::fflush(stdout);
    });
  }

  HeadlessFrontend frontend(console, std::move(script), stderr);
  interp::Machine m(files, frontend, commands);
  m.functions = &functions;
  frontend.set_settings(&m.settings);
  print::Output output(console, m.settings);
  m.host.console = &console;
  m.host.output = &output;
  m.err_dat_dirs.push_back(platform::ProgramDirectory());

  int status = kExitSystem;
  std::string message;
  try {
    m.RunProgram(opt.overlay);
  } catch (const interp::ProgramEnd& end) {
    status = ExitStatus(end.reason);
    message = end.message;
    if (end.reason == interp::ProgramEnd::kLoadFailed)
      std::fprintf(stderr, "tamrel: %s\n", message.c_str());
  } catch (const RunError& e) {
    // An error outside every recovery point is a fault of ours.
    std::fprintf(stderr, "tamrel: System Error, Exiting (error %d)\n", e.code);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tamrel: System Error, Exiting (%s)\n", e.what());
  }

  // The orderly end: tables and files closed, the message at the foot of
  // the console.
  interp::CloseTables(m);
  files.CloseAll();
  if (!message.empty() && status != kExitSystem) {
    console.WriteAt(console.visible_rows() - 2, 0, message,
                    static_cast<std::uint8_t>(m.settings[interp::kStandardColour]));
  }
  if (!opt.screen.empty()) {
    std::ofstream out(opt.screen, std::ios::binary);
    out << console.DumpText([](std::string_view s) { return Cp1252ToUtf8(s); });
    if (!out) {
      std::fprintf(stderr, "tamrel: cannot write screen dump %s\n", opt.screen.c_str());
      return kExitSystem;
    }
  }
  return status;
}

}  // namespace kr::shell
