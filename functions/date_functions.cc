#include "functions/date_functions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/value.h"
#include "interp/machine.h"
#include "interp/settings.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

// String resources: the weekday names (110-116, Sunday first) and the month
// names (117-128, January first).
struct NameResource {
  int number;
  std::string_view text;
};
constexpr NameResource kNameResources[] = {
    {110, "Sunday"},    {111, "Monday"},   {112, "Tuesday"},  {113, "Wednesday"}, {114, "Thursday"},
    {115, "Friday"},    {116, "Saturday"}, {117, "January"},  {118, "February"},  {119, "March"},
    {120, "April"},     {121, "May"},      {122, "June"},     {123, "July"},      {124, "August"},
    {125, "September"}, {126, "October"},  {127, "November"}, {128, "December"},
};
constexpr int kFirstWeekdayResource = 110;
constexpr int kFirstMonthResource = 117;

std::string_view Resource(int number) {
  for (const NameResource& r : kNameResources)
    if (r.number == number) return r.text;
  return "";
}

// Weekday 1 (Sunday) to 7, month 1 to 12; anything else has no name.
std::string_view WeekdayName(int weekday) {
  return weekday >= 1 && weekday <= 7 ? Resource(kFirstWeekdayResource + weekday - 1) : "";
}
std::string_view MonthName(int month) {
  return month >= 1 && month <= 12 ? Resource(kFirstMonthResource + month - 1) : "";
}

// 1 January 1970, where the seconds of DAYTOSEC and TSTRING count from.
constexpr std::int32_t kDay1970 = 719178;
constexpr std::int64_t kSecondsPerDay = 86400;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length <= 0) return "";
  return std::string(buffer,
                     std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

platform::LocalTime Now(const Machine& m) {
  return (m.clock != nullptr ? *m.clock : platform::TheSystemClock()).Now();
}

int DateStyle(const Machine& m) { return m.settings[interp::kDateStyle]; }
bool Century(const Machine& m) { return m.settings[interp::kCentury] != 0; }

// An Integer when the value fits one, else a Numeric.
void GiveWhole(Machine& m, std::int64_t v) {
  if (v >= INT16_MIN && v <= INT16_MAX)
    m.stack.PushInteger(static_cast<std::int16_t>(v));
  else
    m.stack.PushNumeric(static_cast<double>(v));
}

char PackedDecimal(int value) {
  const int v = ((value % 100) + 100) % 100;
  return static_cast<char>(((v / 10) << 4) | (v % 10));
}

// The 12-hour clock of the time styles: 0 is 12 AM, 12 is 12 PM.
struct TwelveHour {
  int hour;
  const char* suffix;
};
TwelveHour ToTwelveHour(int hour) {
  if (hour == 0) return {12, "AM"};
  if (hour < 12) return {hour, "AM"};
  if (hour == 12) return {12, "PM"};
  return {hour - 12, "PM"};
}

// ---- Dates ----

// DATE(): today, from the machine's clock.
void Date(Machine& m, const Args&) {
  const platform::LocalTime t = Now(m);
  const std::optional<std::int32_t> day = DayNumber(t.year, t.month, t.day);
  if (!day) Raise(err::kInvalidDateText);
  m.stack.PushDate(*day);
}

// CTOD(text): the date the text gives in the date style; 74 when none.
void Ctod(Machine& m, const Args&) {
  const std::string_view text = interp::TakeText(m);
  const std::optional<std::int32_t> day = ParseDateText(text, DateStyle(m));
  if (!day) Raise(err::kInvalidDateText);
  m.stack.PushDate(*day);
}

// DTOC(date): the date in the date style (packed style 6 keeps its three
// bytes, a zero byte among them: the value carries its length).
void Dtoc(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  interp::GiveText(m, DateToText(day, DateStyle(m), Century(m)));
}

// DTOS(date), DTOK(date): yyyymmdd, which sorts as the dates do; the blank
// date gives eight blanks, which sort first.
void Dtos(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  if (day == kBlankDate) return interp::GiveText(m, "        ");
  const DateParts p = SplitDate(day);
  interp::GiveText(m, Printf("%04d%02d%02d", p.year, p.month, p.day));
}

// The year as DMY and MDY write it: the whole year with the century setting,
// else its last two digits.
int NamedYear(const Machine& m, int year) { return Century(m) ? year : year % 100; }

// DMY(date): "15 March 1991"; MDY(date): "March 15, 1991". The blank date
// gives "".
void Dmy(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  if (day == kBlankDate) return interp::GiveText(m, "");
  const DateParts p = SplitDate(day);
  const std::string month(MonthName(p.month));
  interp::GiveText(m, Printf("%d %s %d", p.day, month.c_str(), NamedYear(m, p.year)));
}

void Mdy(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  if (day == kBlankDate) return interp::GiveText(m, "");
  const DateParts p = SplitDate(day);
  const std::string month(MonthName(p.month));
  interp::GiveText(m, Printf("%s %d, %d", month.c_str(), p.day, NamedYear(m, p.year)));
}

// CMONTH(date) and CDOW(date): the month's and the weekday's name; "" for the
// blank date.
void Cmonth(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  interp::GiveText(m, day == kBlankDate ? "" : MonthName(SplitDate(day).month));
}

void Cdow(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  interp::GiveText(m, day == kBlankDate ? "" : WeekdayName(DayOfWeek(day)));
}

// DOW, DAY, MONTH and YEAR of a date; 0 for the blank date.
void Dow(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  GiveWhole(m, day == kBlankDate ? 0 : DayOfWeek(day));
}

void Day(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  GiveWhole(m, day == kBlankDate ? 0 : SplitDate(day).day);
}

void Month(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  GiveWhole(m, day == kBlankDate ? 0 : SplitDate(day).month);
}

void Year(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  GiveWhole(m, day == kBlankDate ? 0 : SplitDate(day).year);
}

struct DatePair {
  std::int32_t a, b;  // in argument order
};
DatePair TakeTwoDates(Machine& m) {
  const std::int32_t b = interp::TakeDate(m);
  const std::int32_t a = interp::TakeDate(m);
  return {a, b};
}

// SAMEMONTH(a, b): the same month number, in whatever years.
void SameMonth(Machine& m, const Args&) {
  const DatePair d = TakeTwoDates(m);
  m.stack.PushLogical(SplitDate(d.a).month == SplitDate(d.b).month ? 1 : 0);
}

// SAMEWEEK(a, b): the same week number of the split, in whatever years.
void SameWeek(Machine& m, const Args&) {
  const DatePair d = TakeTwoDates(m);
  m.stack.PushLogical(SplitDate(d.a).week == SplitDate(d.b).week ? 1 : 0);
}

// WOY(a, b): whole weeks between the two dates.
void Woy(Machine& m, const Args&) {
  const DatePair d = TakeTwoDates(m);
  GiveWhole(m, std::llabs(std::int64_t{d.a} - d.b) / 7);
}

// LONGYEAR([flag]): the century setting as it was; a flag sets it.
void LongYear(Machine& m, const Args& args) {
  const bool was = Century(m);
  if (args.count >= 1) m.settings[interp::kCentury] = interp::TakeLogical(m) != 0 ? 1 : 0;
  m.stack.PushLogical(was ? 1 : 0);
}

// TODATE(value): a number truncated to a day number, or a date; 99 for any
// other value.
void ToDate(Machine& m, const Args&) {
  const Value& v = m.stack.Peek();
  std::int32_t day;
  switch (v.tag) {
    case Tag::kInteger:
      day = v.word;
      break;
    case Tag::kNumeric:
      day = DoubleToInt32(v.number);
      break;
    case Tag::kDate:
      day = v.date;
      break;
    default:
      Raise(err::kWrongKind);
  }
  m.stack.Pop();
  m.stack.PushDate(day);
}

// ---- Times ----

// TIME([style]): the time of day in a time style; with no argument style 2.
void Time(Machine& m, const Args& args) {
  const int style = args.count >= 1 ? interp::TakeInteger(m) : 2;
  interp::GiveText(m, TimeText(Now(m), style));
}

// SECONDS(): seconds since midnight, hundredths included.
void Seconds(Machine& m, const Args&) {
  const platform::LocalTime t = Now(m);
  m.stack.PushNumeric(t.hour * 3600 + t.minute * 60 + t.second + t.hundredths / 100.0);
}

// One number part of a time text: up to three digits, which count only when
// the end, a blank or ":" follows them. `stop` is set when they do not.
int TimePart(std::string_view text, std::size_t& i, bool& stop) {
  int value = 0;
  const std::size_t start = i;
  while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9')
    value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] != ' ' && text[i] != ':') {
    stop = true;
    return 0;
  }
  return value;
}

void SkipSeparators(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == ':')) ++i;
}

bool DigitAt(std::string_view text, std::size_t i) {
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// TIMETOSEC(text): hours, minutes and seconds of "hh:mm:ss", "hh:mm" or
// "hh mm ss", with an optional AM or PM after them.
void TimeToSec(Machine& m, const Args&) {
  const std::string_view text = interp::TakeText(m);
  std::size_t i = 0;
  bool stop = false;
  int parts[3] = {0, 0, 0};
  for (int k = 0; k < 3 && !stop; ++k) {
    if (k == 2 && !DigitAt(text, i)) break;  // the seconds are optional
    parts[k] = TimePart(text, i, stop);
    if (!stop) SkipSeparators(text, i);
  }
  int hours = parts[0];
  const char marker = i < text.size() ? static_cast<char>(text[i] & ~0x20) : '\0';
  // Deliberately differs: "12:30 PM" is half past noon and "12:30 AM" half
  // past midnight, as on a 12-hour clock, where 12 PM was once taken for
  // hour 24.
  if (marker == 'P' && hours < 12) hours += 12;
  if (marker == 'A' && hours == 12) hours = 0;
  m.stack.PushNumeric(hours * 3600 + parts[1] * 60 + parts[2]);
}

// DAYTOSEC(date): seconds from 1 January 1970 to the date. Deliberately
// differs: counted in 64 bits, so dates after 19 January 2038 keep their sign.
void DayToSec(Machine& m, const Args&) {
  const std::int32_t day = interp::TakeDate(m);
  m.stack.PushNumeric(static_cast<double>((std::int64_t{day} - kDay1970) * kSecondsPerDay));
}

// The flag of TSTRING: a logical or a number.
bool TakeFlag(Machine& m) {
  if (m.stack.PeekTag() == Tag::kLogical) return interp::TakeLogical(m) != 0;
  return interp::TakeDouble(m) != 0;
}

// TSTRING(seconds, flag): the date and time `seconds` after the start of
// 1970, the date in the date style.
void TString(Machine& m, const Args&) {
  const bool twelve_hour = TakeFlag(m);
  const std::int64_t s = interp::TakeLong(m);
  // Deliberately differs: negative seconds count back to dates before 1970
  // (floor division) instead of wrapping to dates past 2106.
  std::int64_t days = s / kSecondsPerDay;
  std::int64_t rest = s % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int hour = static_cast<int>(rest / 3600);
  const int minute = static_cast<int>(rest / 60 % 60);
  const int second = static_cast<int>(rest % 60);
  const std::string date =
      DateToText(static_cast<std::int32_t>(kDay1970 + days), DateStyle(m), Century(m));
  if (!twelve_hour) {
    interp::GiveText(m, Printf("%s %02d:%02d:%02d", date.c_str(), hour, minute, second));
    return;
  }
  // Kept as documented, unlike TIME's 12-hour styles: only hours above 12
  // become PM, so noon shows as 12:00:00 AM and midnight as 00:00:00 AM.
  const char* suffix = hour > 12 ? "PM" : "AM";
  if (hour > 12) hour -= 12;
  interp::GiveText(m, Printf("%s %02d:%02d:%02d %s", date.c_str(), hour, minute, second, suffix));
}

// DAYS(seconds): the seconds as days.
void Days(Machine& m, const Args&) {
  m.stack.PushNumeric(interp::TakeDouble(m) / static_cast<double>(kSecondsPerDay));
}

constexpr interp::FunctionRow kRows[] = {
    {5, Time},      {9, Dtoc},   {10, Dtos},       {44, Cmonth},    {46, Cdow},
    {55, Date},     {56, Ctod},  {66, LongYear},   {68, SameMonth}, {73, SameWeek},
    {93, Dow},      {94, Day},   {95, Month},      {96, Year},      {147, Woy},
    {173, TString}, {174, Days}, {175, TimeToSec}, {176, DayToSec}, {177, Seconds},
    {200, Dmy},     {201, Mdy},  {245, ToDate},
};

}  // namespace

std::string TimeText(const platform::LocalTime& t, int style) {
  const TwelveHour twelve = ToTwelveHour(t.hour);
  switch (style) {
    case 0:  // the hundredths are always 00
      return {PackedDecimal(t.hour), PackedDecimal(t.minute), PackedDecimal(t.second), '\0'};
    case 1:
      return Printf("%02d%02d%02d", t.hour, t.minute, t.second);
    case 2:
      return Printf("%02d:%02d:%02d", t.hour, t.minute, t.second);
    case 3:
      return Printf("%02d%02d%02d%02d", t.hour, t.minute, t.second, 0);
    case 4:
      return Printf("%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, 0);
    case 5:
      return Printf("%02d:%02d", t.hour, t.minute);
    case 6:
      return Printf("%02d:%02d:%02d %s", twelve.hour, t.minute, t.second, twelve.suffix);
    case 7:
      return Printf("%02d:%02d %s", twelve.hour, t.minute, twelve.suffix);
    default:
      return "";
  }
}

std::span<const interp::FunctionRow> DateFunctions() { return kRows; }

}  // namespace kr::functions
