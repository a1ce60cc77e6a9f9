// Fuzz target: any bytes as an overlay file, loaded and run for a bounded
// number of statements with every statement and function registered. Loading must fail cleanly or run; running must end
// through the recovery point or the program's end, never by a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/file_table.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "platform/memory_file_system.h"
#include "print/output.h"
#include "shell/registry.h"
#include "ui/console.h"

namespace {

// Answers Ignore to the first errors, then Abort, so that runs go on past
// their first error without looping for ever.
class FuzzFrontend : public kr::interp::Frontend {
 public:
  void WriteConsole(std::string_view) override {}
  void ClearConsole() override {}
  void Beep() override {}
  int WaitKey() override {
    if (++keys_ > 8) throw kr::interp::ProgramEnd{kr::interp::ProgramEnd::kInputExhausted, ""};
    return 13;
  }
  kr::interp::Button ErrorChoice(std::string_view, std::string_view) override {
    return ++errors_ > 20 ? kr::interp::Button::kAbort : kr::interp::Button::kIgnore;
  }
  void ErrorBox(std::string_view, std::string_view) override {}

 private:
  int errors_ = 0;
  int keys_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr::platform::MemoryFileSystem fs;
  (void)fs.WriteFile("/FUZZ.KVO", std::string_view(reinterpret_cast<const char*>(data), size));
  kr::db::FileTable files(fs);
  files.Build(20);
  // Every statement and function the program has, as tamrel wires them.
  static const kr::interp::CommandTable commands = kr::shell::BuildCommandTable();
  static const kr::interp::FunctionTable functions = kr::shell::BuildFunctionTable();
  FuzzFrontend frontend;
  kr::interp::Machine m(files, frontend, commands);
  kr::ui::Console console(kr::ui::ConsoleOptions{});
  kr::print::Output output(console, m.settings);
  m.host.console = &console;
  m.host.output = &output;
  m.functions = &functions;
  m.statement_budget = 2000;
  try {
    m.RunProgram("\\FUZZ.KVO");
  } catch (const kr::interp::ProgramEnd&) {
  }
  return 0;
}
