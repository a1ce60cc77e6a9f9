/*
 * Converts between calendar dates, day numbers and date text. DayNumber validates a date and
 * applies a closed formula; SplitDate inverts it with a year estimate, and falls back to a search
 * for far years. DateToText and DayOfWeek start from SplitDate's parts, while the text readers
 * pick out three integers and leave all validation to DayNumber. The formula, its inverse and the
 * leap-year rule share constants and must change together.
 */
#include "core/date_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kr {
namespace {

// The same texts as the month-name string resources.
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
constexpr const char* kMonthAbbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// The last day number SplitDate's year estimate inverts exactly: 31 December 3027.
constexpr std::int32_t kLastEstimatedDay = 1105611;

// Every fourth year is leap, centuries included, which is what the 365.25 in YearBase counts on.
bool IsLeapYear(std::int64_t year) { return year % 4 == 0; }

int MonthLength(int month, std::int64_t year) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

bool IsValidDay(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The month test comes first, since MonthLength indexes its table with it.
  return month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(static_cast<int>(month), year);
}

std::int64_t Trunc(double x) { return static_cast<std::int64_t>(std::trunc(x)); }

// Start of the year's count: trunc(year * 365.25 - 395.25), in double precision
// as every product of the calendar. Exact for any int year.
std::int64_t YearBase(std::int64_t year) {
  return Trunc(static_cast<double>(year) * 365.25 - 395.25);
}

// The day-number formula, with no validation and no two-digit years.
std::int64_t RawDayNumber(std::int64_t year, int month, int day) {
  // Trunc(month * 30.57) gives 30, 61, 91, 122 and so on: the right month lengths, but with
  // February as 30 days. From March on the surplus of 2 days, or 1 in a leap year, is taken off. 1
  // March 2000 is 730104 + 91 + 1 - 1 = 730195.
  std::int64_t n = YearBase(year) + Trunc(month * 30.57) + day;
  if (month > 2) n -= IsLeapYear(year) ? 1 : 2;
  return n;
}

// The date of day number n >= 1 by search: for the far years where the year
// estimate of SplitDate falls short.
void SplitExactly(std::int64_t n, DateParts& parts) {
  // Only a starting point: late in December it is one year too high, and the loops below settle
  // it.
  std::int64_t year = std::max<std::int64_t>(1, Trunc((static_cast<double>(n) + 395.25) / 365.25));
  while (RawDayNumber(year + 1, 1, 1) <= n) ++year;
  while (year > 1 && RawDayNumber(year, 1, 1) > n) --year;
  // Walks back from December to the last month that starts on or before n. The week in parts is
  // left as the caller set it.
  int month = 12;
  while (month > 1 && RawDayNumber(year, month, 1) > n) --month;
  parts.year = static_cast<int>(year);
  parts.month = month;
  parts.day = static_cast<int>(n - RawDayNumber(year, month, 1) + 1);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The first pass only measures. It uses up args, so the second pass needs the copy.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

char PackedDecimal(int value) {
  // One decimal digit per half byte: 1999 gives 0x99. The second modulo brings negative values
  // into 0-99.
  const int v = ((value % 100) + 100) % 100;
  return static_cast<char>(((v / 10) << 4) | (v % 10));
}

char SeparatorOf(int style) {
  if (style == 3 || style == 5) return '.';
  if (style == 4) return '-';
  return '/';
}

std::string_view Slice(std::string_view text, std::size_t pos, std::size_t count) {
  // substr throws when pos is past the end; an empty view reads as 0 instead.
  return pos >= text.size() ? std::string_view() : text.substr(pos, count);
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The leading integer of `text` as atoi reads it: white space, an optional
// sign, digits; no digits read as 0. Clamped to int, far beyond any date part.
int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Clamping at each digit keeps value * 10 within 64 bits however long the text is.
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(negative ? -value : value);
}

// The styled reading of CTOD, without the yyyymmdd fallback.
std::optional<std::int32_t> ReadStyled(std::string_view text, int style) {
  // Five characters is the shortest form, as in 1/1/9; ten is the longest, with a four-digit year.
  if (text.size() < 5 || text.size() > 10) return std::nullopt;
  int reading = style;
  const std::size_t other = text.find_first_not_of("0123456789 ");
  // The separator found can override the style: '-' always means day first, and '.' means year
  // first unless style 5 asks for day first.
  if (other != std::string_view::npos) {
    if (text[other] == '.' && style != 5) reading = 3;
    if (text[other] == '-') reading = 4;
  }
  const char separator = SeparatorOf(reading);
  const std::size_t first = text.find(separator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(separator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const int a = LeadingInteger(text);
  const int b = LeadingInteger(text.substr(first + 1));
  const int c = LeadingInteger(text.substr(second + 1));
  // For 12/31/99 in style 0, a is the month, b the day and c the year. A blank date such as "  /
  // /  " yields three zeros, which DayNumber turns into kBlankDate.
  switch (reading) {
    case 1:
    case 4:
    case 5:
      return DayNumber(c, b, a);
    case 2:
    case 3:
      return DayNumber(a, b, c);
    default:
      return DayNumber(c, a, b);
  }
}

}  // namespace

std::optional<std::int32_t> DayNumber(int year, int month, int day) {
  if (year == 0 && month == 0 && day == 0) return kBlankDate;
  // Checking before 1900 is added is sound, because 1900 is a multiple of 4 and leaves the
  // leap-year test unchanged.
  if (!IsValidDay(year, month, day)) return std::nullopt;
  // Years below 100 belong to the 1900s: 99 is 1999 and 0 is 1900.
  const std::int64_t full_year = year < 100 ? std::int64_t{year} + 1900 : year;
  if (full_year < 1) return std::nullopt;
  const std::int64_t n = RawDayNumber(full_year, month, day);
  if (n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

DateParts SplitDate(std::int32_t day_number) {
  const std::int64_t n = day_number;
  // Dividing by slightly more than 365.25 keeps the last day of a leap year in its own year: day
  // 1461 ends year 4, and 1461 / 365.25 would be exactly 4, giving year 5.
  std::int64_t year = Trunc(static_cast<double>(n) / 365.26) + 1;
  std::int64_t d = n - YearBase(year);
  const int k = IsLeapYear(year) ? 1 : 2;
  // Puts back the days RawDayNumber took off from March on. In a common year 1 March has d = 90,
  // which becomes 92, and 92 - 91 is day 1.
  if (d > 91 - k) d += k;
  DateParts parts;
  parts.week = static_cast<int>(d / 7 + 1);
  std::int64_t month = Trunc(static_cast<double>(d) / 30.57);
  const std::int64_t day = d - Trunc(static_cast<double>(month) * 30.57);
  // The estimate lags about a day per century, so early January can appear as month 13 of the year
  // before. Day 730135 gives 1999, month 13, day 1, which is 1 January 2000.
  if (month > 12) {
    month = 1;
    ++year;
  }
  parts.year = static_cast<int>(year);
  parts.month = static_cast<int>(month);
  parts.day = static_cast<int>(day);
  // Deliberately differs past 3027, where the estimate is a year short: the
  // date is searched for instead, so SplitDate always inverts DayNumber.
  if (n > kLastEstimatedDay &&
      !(IsValidDay(year, month, day) && RawDayNumber(year, parts.month, parts.day) == n)) {
    SplitExactly(n, parts);
  }
  return parts;
}

int DayOfWeek(std::int32_t day_number) {
  const DateParts p = SplitDate(day_number);
  std::int64_t year = p.year < 100 ? std::int64_t{p.year} + 1900 : p.year;
  std::int64_t month = p.month;
  if (month < 3) {  // January and February count as months 13 and 14 of the year before
    month += 12;
    --year;
  }
  // Rounds down where C++ division rounds toward zero, so that k stays in 0-99 for negative years.
  const auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
  const std::int64_t k = year - floor_div(year, 100) * 100;
  const std::int64_t j = floor_div(year, 100);
  // Zeller's congruence, with 5 * j in place of -2 * j, which is equal modulo 7. For 1 January
  // 2000, taken as month 13 of 1999, the sum is 1 + 36 + 99 + 24 + 4 + 95 = 259, so h is 0.
  const std::int64_t sum = p.day + (13 * (month + 1)) / 5 + k + k / 4 + floor_div(j, 4) + 5 * j;
  const int h = static_cast<int>(((sum % 7) + 7) % 7);  // 0 is Saturday
  // The result runs from 1 for Sunday to 7 for Saturday.
  return h == 0 ? 7 : h;
}

std::string DateToText(std::int32_t day_number, int style, bool century) {
  if (style < 0 || style >= kDateStyleCount) return "";
  if (day_number == kBlankDate) {
    const char s = SeparatorOf(style);
    return std::string("  ") + s + "  " + s + (century ? "    " : "  ");
  }
  const DateParts p = SplitDate(day_number);
  // yy is the year modulo 100, or the whole year with century.
  const int year = century ? p.year : p.year % 100;
  const unsigned yy = static_cast<unsigned>(year);
  const unsigned mm = static_cast<unsigned>(p.month);
  const unsigned dd = static_cast<unsigned>(p.day);
  // Keeps the name tables from being indexed with a month outside 1-12.
  const bool named = p.month >= 1 && p.month <= 12;
  const char* name = named ? kMonthNames[p.month - 1] : "";
  const char* abbreviation = named ? kMonthAbbreviations[p.month - 1] : "";
  const char* two = "%02u/%02u/%02u";
  const char* four = "%02u/%02u/%04u";
  // Styles 6, 10, 11 and the default ignore century; the others follow it through year.
  switch (style) {
    case 0:
      return Printf(century ? four : two, mm, dd, yy);
    case 1:
      return Printf(century ? four : two, dd, mm, yy);
    case 2:
      return Printf(century ? "%04u/%02u/%02u" : two, yy, mm, dd);
    case 3:
      return Printf(century ? "%04u.%02u.%02u" : "%02u.%02u.%02u", yy, mm, dd);
    case 4:
      return Printf(century ? "%02u-%02u-%04u" : "%02u-%02u-%02u", dd, mm, yy);
    case 5:
      return Printf(century ? "%02u.%02u.%04u" : "%02u.%02u.%02u", dd, mm, yy);
    case 6:
      // Three raw bytes, not readable text: 31 December 1999 is 0x99 0x12 0x31. A zero byte, as
      // for the year 2000, still counts in the string's length.
      return {PackedDecimal(p.year), PackedDecimal(p.month), PackedDecimal(p.day)};
    case 7:
      // The width is a minimum, so 31 December 1999 is 991231, or 19991231 with century.
      return Printf("%02d%02d%02d", year, p.month, p.day);
    case 8:
      return Printf("%02d%02d%02d", p.month, p.day, year);
    case 9:
      return Printf("%02d-%02d-%02d", p.month, p.day, year);
    case 10:
      return Printf("%s %d, %d", abbreviation, p.day, p.year);
    case 11:
      return Printf("%s %d, %d", name, p.day, p.year);
    case 12:
      return Printf("%02d %s %02d", p.day, abbreviation, year);
    default:
      return Printf("%02d %s %d", p.day, abbreviation, p.year);
  }
}

// Needs separators: 19991231 is refused here although ParseDateText accepts it.
bool IsDateText(std::string_view text, int style) { return ReadStyled(text, style).has_value(); }

std::optional<std::int32_t> ParseDateText(std::string_view text, int style) {
  if (const std::optional<std::int32_t> n = ReadStyled(text, style)) return n;
  // Step 5: yyyymmdd, for texts of digits and blanks alone.
  if (text.size() > 8 || text.find_first_not_of("0123456789 ") != std::string_view::npos) {
    return std::nullopt;
  }
  // Missing parts read as 0, so an empty text gives kBlankDate, while 199912 fails because its day
  // is 0.
  return DayNumber(LeadingInteger(Slice(text, 0, 4)), LeadingInteger(Slice(text, 4, 2)),
                   LeadingInteger(Slice(text, 6, 2)));
}

}  // namespace kr
