// A Machine with no overlay for tests that call statement handlers directly:
// operands are pushed and registers set by hand.
#ifndef KR_INTERP_SET_TESTING_H_
#define KR_INTERP_SET_TESTING_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "db/file_table.h"
#include "interp/command_table.h"
#include "interp/machine.h"
#include "interp/set_statements.h"
#include "platform/memory_file_system.h"

namespace kr::interp {

class QuietFrontend : public Frontend {
 public:
  void WriteConsole(std::string_view) override {}
  void ClearConsole() override {}
  void Beep() override {}
  int WaitKey() override { throw ProgramEnd{ProgramEnd::kInputExhausted, ""}; }
  Button ErrorChoice(std::string_view, std::string_view) override { return Button::kAbort; }
  void ErrorBox(std::string_view, std::string_view) override {}
};

// Runs the row `index` of a command family: the run-time error it raises,
// or 0; a test failure (and -1) when the family has no such row.
inline int RunCommandRow(std::span<const CommandRow> rows, int index, Machine& m) {
  for (const CommandRow& row : rows) {
    if (row.index != index) continue;
    try {
      row.handler(m);
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }
  ADD_FAILURE() << "no row " << index;
  return -1;
}

// Keeps the texts of the file error boxes and of the progress reports
// ("Packing File T.DBF 10/30") that table commands give.
class ProgressFrontend : public QuietFrontend {
 public:
  void ErrorBox(std::string_view text, std::string_view) override { boxes.emplace_back(text); }
  void Progress(std::string_view text, long done, long total) override {
    progress.push_back(std::string(text) + " " + std::to_string(done) + "/" +
                       std::to_string(total));
  }
  std::vector<std::string> boxes;
  std::vector<std::string> progress;
};

class BareMachine {
 public:
  BareMachine() : files_(fs_), machine(files_, frontend_, commands_) {}

 private:
  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  QuietFrontend frontend_;
  CommandTable commands_;

 public:
  Machine machine;
};

// Console actions that record the attributes selected.
inline std::vector<int>* g_selected = nullptr;
inline void RecordSelection(Machine&, std::uint8_t attribute) { g_selected->push_back(attribute); }
inline constexpr ConsoleActions kRecordingConsole{&RecordSelection};

}  // namespace kr::interp

#endif  // KR_INTERP_SET_TESTING_H_
