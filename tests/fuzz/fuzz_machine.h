// The machine a fuzz target runs code in: wired as tamrel wires it (every
// statement and function registered, a headless console and output), over an
// in-memory file system, with a frontend that answers without a person.
#ifndef KR_TESTS_FUZZ_FUZZ_MACHINE_H_
#define KR_TESTS_FUZZ_FUZZ_MACHINE_H_

#include <optional>
#include <string_view>

#include "db/file_table.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "platform/memory_file_system.h"
#include "print/output.h"
#include "shell/registry.h"
#include "ui/console.h"

namespace kr::fuzz {

// Answers Ignore to the first `ignored` errors, then Abort, so that runs go
// on past errors without looping for ever; key waits get Enter a few times.
class FuzzFrontend : public interp::Frontend {
 public:
  explicit FuzzFrontend(int ignored) : ignored_(ignored) {}
  void WriteConsole(std::string_view) override {}
  void ClearConsole() override {}
  void Beep() override {}
  int WaitKey() override {
    if (++keys_ > 8) throw interp::ProgramEnd{interp::ProgramEnd::kInputExhausted, ""};
    return 13;
  }
  interp::Button ErrorChoice(std::string_view, std::string_view) override {
    return ++errors_ > ignored_ ? interp::Button::kAbort : interp::Button::kIgnore;
  }
  void ErrorBox(std::string_view, std::string_view) override {}

 private:
  int ignored_;
  int errors_ = 0;
  int keys_ = 0;
};

struct FuzzMachine {
  FuzzMachine(platform::MemoryFileSystem& fs, int ignored_errors)
      : files(fs), frontend(ignored_errors), console(ui::ConsoleOptions{}) {
    static const interp::CommandTable commands = shell::BuildCommandTable();
    static const interp::FunctionTable functions = shell::BuildFunctionTable();
    files.Build(20);
    m.emplace(files, frontend, commands);
    output.emplace(console, m->settings);
    m->host.console = &console;
    m->host.output = &*output;
    m->functions = &functions;
  }

  db::FileTable files;
  FuzzFrontend frontend;
  ui::Console console;
  std::optional<interp::Machine> m;
  std::optional<print::Output> output;
};

}  // namespace kr::fuzz

#endif  // KR_TESTS_FUZZ_FUZZ_MACHINE_H_
