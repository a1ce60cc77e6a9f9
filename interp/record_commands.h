// The record commands that walk a scope: LOCATE and CONTINUE, REPLACE,
// DELETE and RECALL, COUNT, and the record statistics (SUM, AVERAGE, the
// full statistics and the standard deviation). Each one resets the scope
// when it ends, also when it raises, and raises every scope result other
// than 0 and 39.
#ifndef KR_INTERP_RECORD_COMMANDS_H_
#define KR_INTERP_RECORD_COMMANDS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> RecordCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_RECORD_COMMANDS_H_
