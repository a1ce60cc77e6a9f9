// Day numbers and date text: the calendar behind Date values, the date styles
// that write them (DTOC and every display of a date) and the reading of date
// text (CTOD). Pure functions: the date style and century settings are passed in.
//
// A day number is a signed 32-bit count of days; 0 is the blank date. Leap
// years are the years divisible by 4, with no century exception, so the
// calendar agrees with the Gregorian one from 1901 to 2099; 1 January 1970 is
// day 719178. Counted back, day 1 is 1 January of year 1, a date that DayNumber
// itself never gives (years below 100 are two-digit years).
#ifndef KR_CORE_DATE_TEXT_H_
#define KR_CORE_DATE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kr {

inline constexpr std::int32_t kBlankDate = 0;
// Date styles are 0-13 (setting 30); the default is 0, mm/dd/yy.
inline constexpr int kDateStyleCount = 14;

// The day number of a date. All three 0 give the blank date. Otherwise month
// must be 1-12 and day 1 to the month's length (February has 29 days when the
// year as given is divisible by 4); then a year below 100 means 1900 + year.
// nullopt when the date is invalid (CTOD and the macro compiler raise error 74
// for it). Also invalid, by our choice: a resulting year below 1 and a day
// number that does not fit 32 bits.
std::optional<std::int32_t> DayNumber(int year, int month, int day);

struct DateParts {
  int year;
  int month;
  int day;
  // Week number d / 7 + 1 of the day offset d within the year that the split
  // computes; what SAMEWEEK compares.
  int week;
};

// The inverse of DayNumber, by the year estimate trunc(n / 365.26) + 1 and the
// 30.57-day month steps. Exact for every day number from 1 to 1105611
// (31 December 3027). Beyond, where the estimate falls a year
// short, the date is corrected so it always inverts DayNumber; the week stays
// that of the estimate. Day numbers below 1 are split by the estimate alone:
// the blank date gives year 1, month 0, day 30.
DateParts SplitDate(std::int32_t day_number);

// The weekday of a day number, 1 (Sunday) to 7 (Saturday), by Zeller's
// congruence for the Gregorian calendar over the split date (a year below 100
// taken as 1900 + year). Agrees with the calendar from 1901 to 2099; the blank
// date gives the weekday of its split, which callers usually refuse first.
int DayOfWeek(std::int32_t day_number);

// DTOC: the text of a day number in a date style; years are written with four
// digits when `century` (SET CENTURY) is on, or always for styles 10, 11, 13.
// The blank date gives the style's blank template ("  /  /  ", "  .  .  " or
// "  -  -  ", two blanks longer with century). A style outside 0-13 gives "".
// Style 6 gives three packed-decimal bytes (yy, mm, dd; the year modulo 100
// even with century) and so may contain a zero byte.
std::string DateToText(std::int32_t day_number, int style, bool century);

// Whether `text` reads as a date in `style` by the styled reading of CTOD
// (ParseDateText without its yyyymmdd fallback): 5 to 10 characters, three numbers separated by
// the style's separator, forming a valid date or three zeros ("  /  /  ").
// What the text classification calls a valid date text.
bool IsDateText(std::string_view text, int style);

// CTOD without raising: the day number of `text` read in `style`, or nullopt.
// First the styled reading: the first character that is not a digit or blank
// may switch the reading to style 3 (a ".", unless the style is 5) or to style
// 4 (a "-"); the separator is "." for styles 3 and 5, "-" for 4, "/" for the
// others; each number is a leading integer (blanks read as 0); the order is
// day-month-year for styles 1, 4, 5, year-month-day for 2, 3, month-day-year
// for the rest. When that fails, a text of at most 8 digits and blanks reads
// as yyyymmdd. So "" and "  /  /  " give the blank date, and "19910315" reads
// in every style. The century setting plays no part: years below 100 are
// always 1900 + year.
std::optional<std::int32_t> ParseDateText(std::string_view text, int style);

}  // namespace kr

#endif  // KR_CORE_DATE_TEXT_H_
