#include "interp/set_statements.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

// Settings without effect: nothing stores them.
bool IsInert(int n) { return n == 24 || n == 28 || n == 29 || n == 36 || n == 40; }

// SET n: the setting number is popped, the value is stmtMode.
int SetNumbered(Machine& m) {
  int n = m.stack.PopInteger();
  if (n < 0 || n >= kSettingCount || IsInert(n)) return kContinue;
  // Colours, printer, window and picture actions come with their subsystems.
  if (IsSpecialSetting(n)) Raise(err::kNotAvailable);
  m.settings[n] = m.regs.stmt_mode;
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {78, SetNumbered},
};

}  // namespace

bool IsSpecialSetting(int n) {
  switch (n) {
    case 5:
    case 11:
    case 31:
    case 34:
    case 35:
    case 44:
    case 48:
    case 49:
    case 53:
      return true;
    default:
      return false;
  }
}

std::span<const CommandRow> SetCommands() { return kRows; }

}  // namespace kr::interp
