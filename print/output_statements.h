// The streamed output statements: output of a value, new line and @ row,col.
#ifndef KR_PRINT_OUTPUT_STATEMENTS_H_
#define KR_PRINT_OUTPUT_STATEMENTS_H_

#include <span>

#include "interp/command_table.h"

namespace kr::print {

std::span<const interp::CommandRow> OutputCommands();

}  // namespace kr::print

#endif  // KR_PRINT_OUTPUT_STATEMENTS_H_
