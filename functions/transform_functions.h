// TRANSFORM: a value shown through a PICTURE template.
#ifndef KR_FUNCTIONS_TRANSFORM_FUNCTIONS_H_
#define KR_FUNCTIONS_TRANSFORM_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> TransformFunctions();

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_TRANSFORM_FUNCTIONS_H_
