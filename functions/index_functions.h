// The index functions: NDX (40), SEEK (202), INDEXEXT (218), INDEXKEY (219)
// and INDEXORD (220), all on the current area except SEEK's area argument
// (from 1).
#ifndef KR_FUNCTIONS_INDEX_FUNCTIONS_H_
#define KR_FUNCTIONS_INDEX_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> IndexFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_INDEX_FUNCTIONS_H_
