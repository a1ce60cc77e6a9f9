/*
 * Starts each row at one raising handler that doubles as the empty mark: registration asserts on
 * it, and calling an unfilled row raises an error instead of jumping through a null pointer.
 */
#include "interp/command_table.h"

#include <cassert>

#include "base/error_code.h"
#include "base/run_error.h"

namespace kr::interp {

int NotAvailable(Machine&) { Raise(err::kNotAvailable); }

CommandTable::CommandTable() { rows_.fill(&NotAvailable); }

void CommandTable::Register(std::span<const CommandRow> rows) {
  for (const CommandRow& row : rows) {
    assert(row.index >= 0 && row.index < kCommandCount);
    assert(rows_[row.index] == &NotAvailable && "command registered twice");
    rows_[row.index] = row.handler;
  }
}

bool CommandTable::filled(int index) const { return rows_[index] != &NotAvailable; }

}  // namespace kr::interp
