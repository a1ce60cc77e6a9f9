// The statements the interpreter core handles itself: RETURN, DO, QUIT,
// RETRY, resume, DO of another overlay file, evaluate, the no-op trap and the
// rows that do nothing.
#ifndef KR_INTERP_CORE_COMMANDS_H_
#define KR_INTERP_CORE_COMMANDS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::interp {

std::span<const CommandRow> CoreCommands();

}  // namespace kr::interp

#endif  // KR_INTERP_CORE_COMMANDS_H_
