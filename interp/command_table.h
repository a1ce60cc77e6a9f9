// The 131-row command table. Command ops 69-199 call row op - 69. Rows are
// filled by the composition root from each subsystem's registration function;
// a row nobody filled raises error 120 ("statement variant not available"),
// so a partial build still runs every overlay up to the first missing command.
#ifndef KR_INTERP_COMMAND_TABLE_H_
#define KR_INTERP_COMMAND_TABLE_H_

#include <array>
#include <span>

#include "core/op_table.h"

namespace kr::interp {

class Machine;

// A statement handler: reads the stack and the registers and says how to go
// on: kLeaveRun (-3) leaves the current run, any other negative value goes to
// the next statement (the handler may have moved ip), 0 or more goes on with
// the remaining ops of the same statement.
using CommandHandler = int (*)(Machine&);
inline constexpr int kLeaveRun = -3;
inline constexpr int kNextStatement = -2;
inline constexpr int kContinue = 0;

struct CommandRow {
  int index;  // 0-130; op = 69 + index
  CommandHandler handler;
};

class CommandTable {
 public:
  CommandTable();
  // REQUIRES: 0 <= row.index < 131, and the row not yet filled.
  void Register(std::span<const CommandRow> rows);
  CommandHandler handler(int index) const { return rows_[index]; }
  bool filled(int index) const;

 private:
  std::array<CommandHandler, kCommandCount> rows_;
};

// The handler of unfilled rows.
int NotAvailable(Machine& m);

}  // namespace kr::interp

#endif  // KR_INTERP_COMMAND_TABLE_H_
