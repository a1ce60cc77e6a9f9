// The work-area statements: USE (open, complete, close), SELECT, GO, SKIP,
// CLOSE DATABASES, SET FILTER, SET RELATION and the clearing of relations.
// Filters and relation keys keep copies of their blocks, evaluated in their
// own area with the running overlay's symbols.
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
