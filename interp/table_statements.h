// The work-area statements: USE (open, complete, close), SELECT, GO, SKIP
// and CLOSE DATABASES.
#ifndef KR_INTERP_TABLE_STATEMENTS_H_
#define KR_INTERP_TABLE_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

class Machine;

std::span<const CommandRow> TableCommands();

// Makes area n (0-25, not 12) the selected and the current area; any other
// number makes area 8 current and raises 10.
void SelectArea(Machine& m, int n);

}  // namespace kr::interp

#endif  // KR_INTERP_TABLE_STATEMENTS_H_
