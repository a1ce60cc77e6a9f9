// The conditional functions: IIF and its typed forms IIFN, IIFL, IIFD, IIFC.
#ifndef KR_FUNCTIONS_CONDITIONAL_FUNCTIONS_H_
#define KR_FUNCTIONS_CONDITIONAL_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> ConditionalFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_CONDITIONAL_FUNCTIONS_H_
