// The array functions ACOPY, AFILL, ASCAN and AGETSTR. An array argument is a
// reference to a memory variable of type Array (anything else: 132); element
// numbers count from 1, and a range that starts below 1 or runs past the end
// of an array raises 131.
#ifndef KR_FUNCTIONS_ARRAY_FUNCTIONS_H_
#define KR_FUNCTIONS_ARRAY_FUNCTIONS_H_

#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> ArrayFunctions();

// Longest part of a Character element that ASCAN compares.
inline constexpr std::size_t kScanTextLimit = 263;

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_ARRAY_FUNCTIONS_H_
