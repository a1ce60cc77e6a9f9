// The date and time functions: today and the time of day (through the
// Machine's clock), date text in the date style and back, the parts and names
// of a date, week and month comparisons, and seconds counted since 1970.
#ifndef KR_FUNCTIONS_DATE_FUNCTIONS_H_
#define KR_FUNCTIONS_DATE_FUNCTIONS_H_

#include <span>
#include <string>

#include "interp/function_table.h"
#include "platform/clock.h"

namespace kr::functions {

std::span<const interp::FunctionRow> DateFunctions();

// TIME's text of the time of day `t` in time style 0-7: 0 four packed-decimal
// bytes hh mm ss 00, 1 hhmmss, 2 hh:mm:ss, 3 hhmmss00, 4 hh:mm:ss.00, 5 hh:mm,
// 6 hh:mm:ss AM/PM, 7 hh:mm AM/PM (12-hour: 0 is 12 AM, 12 is 12 PM). Any
// other style gives "".
std::string TimeText(const platform::LocalTime& t, int style);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_DATE_FUNCTIONS_H_
