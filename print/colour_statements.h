// The SET statements as the console sees them: the numbered SET (command 78)
// and the SET variants (command 96), with the current console selecting the
// colours that SET COLOR and the standard colour setting choose.
#ifndef KR_PRINT_COLOUR_STATEMENTS_H_
#define KR_PRINT_COLOUR_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::print {

std::span<const interp::CommandRow> SetStatementCommands();

}  // namespace kr::print

#endif  // KR_PRINT_COLOUR_STATEMENTS_H_
