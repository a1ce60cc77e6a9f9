// The numeric and conversion functions: STR and VAL, rounding and the parts
// of a number, the mathematical functions, MOD, MIN and MAX, RANDOM, the
// 16-bit bit operations, the conversions between numbers, logicals and dates
// (TOINT, TONUM, NTOL, LTON, LTOC), TOSTRING and TOMONEY.
//
// Every number text comes from FormatNumber and RoundedText (core/number_format.h),
// so it is the same whatever the process locale.
#ifndef KR_FUNCTIONS_NUMBER_FUNCTIONS_H_
#define KR_FUNCTIONS_NUMBER_FUNCTIONS_H_

#include <span>
#include <string>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> NumberFunctions();

// STR's text of `value` in `width` columns with `decimals` decimals: a zero,
// or a width outside 1-2045, gives a "0" in the last column of the field (the
// "0" alone for a width outside the range); anything else is FormatNumber with
// terminate set, so a text one wider than width is kept whole.
std::string StrText(double value, int width, int decimals, int decimals_setting);
// StrText into `out`, whose storage is reused.
void StrTextTo(std::string& out, double value, int width, int decimals, int decimals_setting);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_NUMBER_FUNCTIONS_H_
