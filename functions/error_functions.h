// The error functions: the number of the last run-time error.
#ifndef KR_FUNCTIONS_ERROR_FUNCTIONS_H_
#define KR_FUNCTIONS_ERROR_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> ErrorFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_ERROR_FUNCTIONS_H_
