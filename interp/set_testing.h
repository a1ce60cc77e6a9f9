// A Machine with no overlay for tests that call statement handlers directly:
// operands are pushed and registers set by hand.
#ifndef KR_INTERP_SET_TESTING_H_
#define KR_INTERP_SET_TESTING_H_

#include <cstdint>
#include <vector>

#include "db/file_table.h"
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
