// TYPE and EMPTY: what kind of value an argument is, and whether it is blank.
#ifndef KR_FUNCTIONS_VALUE_FUNCTIONS_H_
#define KR_FUNCTIONS_VALUE_FUNCTIONS_H_

#include <span>
#include <string_view>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> ValueFunctions();

// EMPTY of a text: every character is a blank or a period ("" included).
bool IsBlankText(std::string_view text);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_VALUE_FUNCTIONS_H_
