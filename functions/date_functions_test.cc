/*
 * Runs the date and time functions by number against a clock the tests control and checks the
 * value or error each one gives. The fixture hands the function table to its base class and points
 * the machine at its own fixed clock. Tests set the date style, the century flag and the clock
 * first, then call through helpers such as TextOf, NumberOf, DateOf and ErrorOf. Style and century
 * live in the machine's settings and hold until the next change, so a case whose text depends on
 * them must set them before its call. Most tests walk a table of cases; two also sweep long ranges
 * of days to compare functions with each other or with std::chrono.
 */
#include "functions/date_functions.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "functions/function_testing.h"
#include "interp/settings.h"
#include "platform/clock.h"

namespace kr::functions {
namespace {

using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

// Function numbers.
constexpr std::uint16_t kTime = 5, kDtoc = 9, kDtos = 10, kCmonth = 44, kCdow = 46, kDate = 55,
                        kCtod = 56, kLongYear = 66, kSameMonth = 68, kSameWeek = 73, kDow = 93,
                        kDay = 94, kMonth = 95, kYear = 96, kWoy = 147, kTString = 173, kDays = 174,
                        kTimeToSec = 175, kDayToSec = 176, kSeconds = 177, kDmy = 200, kMdy = 201,
                        kToDate = 245;

// The day number of a calendar date. The result is unwrapped without a check, so pass only dates
// that DayNumber accepts; 29 February 1900 is one of them.
std::int32_t D(int year, int month, int day) { return DayNumber(year, month, day).value(); }
Value Date(int year, int month, int day) { return testing::Day(D(year, month, day)); }
const Value kBlank = testing::Day(kBlankDate);

class DateFunctionsTest : public testing::FunctionTest {
 protected:
  DateFunctionsTest() : FunctionTest(DateFunctions()), clock_(platform::LocalTime{}) {
    // The machine keeps the address of clock_, not a copy, so a later SetNow is seen by the next
    // call.
    machine().clock = &clock_;
  }

  // Sets both settings that shape date text, so that a case never inherits one of them from the
  // case before.
  void SetStyle(int style, bool century) {
    machine().settings[interp::kDateStyle] = static_cast<std::int16_t>(style);
    machine().settings[interp::kCentury] = century ? 1 : 0;
  }
  // Passes the fields on without checking them, which lets a test set an impossible date such as
  // 29 February 2001.
  void SetNow(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int hundredths = 0) {
    clock_.Set({year, month, day, hour, minute, second, hundredths});
  }


  platform::FixedClock clock_;
};

// The 1991 date is written under both century settings, the 2005 date only without century. 9
// January 2005 has a one-digit day, month and short year, so it shows where zeros are filled in:
// style 10 writes "JAN 9" but style 12 writes "09 JAN".
TEST_F(DateFunctionsTest, DtocWritesEveryStyleWithAndWithoutCentury) {
  struct Case {
    int style;
    std::string two_digit, century;  // 15 March 1991
    std::string two_digit_2005;      // 9 January 2005: the year modulo 100
  };
  // Style 6 packs two decimal digits into each byte, so 91 is the byte 0x91. Styles 6, 10, 11 and
  // 13 give the same text with and without century, since the flag does not change their year.
  const Case kCases[] = {
      {0, "03/15/91", "03/15/1991", "01/09/05"},
      {1, "15/03/91", "15/03/1991", "09/01/05"},
      {2, "91/03/15", "1991/03/15", "05/01/09"},
      {3, "91.03.15", "1991.03.15", "05.01.09"},
      {4, "15-03-91", "15-03-1991", "09-01-05"},
      {5, "15.03.91", "15.03.1991", "09.01.05"},
      {6, "\x91\x03\x15", "\x91\x03\x15", std::string("\x05\x01\x09", 3)},
      {7, "910315", "19910315", "050109"},
      {8, "031591", "03151991", "010905"},
      {9, "03-15-91", "03-15-1991", "01-09-05"},
      {10, "MAR 15, 1991", "MAR 15, 1991", "JAN 9, 2005"},
      {11, "March 15, 1991", "March 15, 1991", "January 9, 2005"},
      {12, "15 MAR 91", "15 MAR 1991", "09 JAN 05"},
      {13, "15 MAR 1991", "15 MAR 1991", "09 JAN 2005"},
  };
  for (const Case& c : kCases) {
    SetStyle(c.style, false);
    EXPECT_EQ(TextOf(kDtoc, {Date(1991, 3, 15)}), c.two_digit) << "style " << c.style;
    EXPECT_EQ(TextOf(kDtoc, {Date(2005, 1, 9)}), c.two_digit_2005) << "style " << c.style;
    SetStyle(c.style, true);
    EXPECT_EQ(TextOf(kDtoc, {Date(1991, 3, 15)}), c.century) << "style " << c.style;
  }
  SetStyle(14, false);  // no such style: nothing is written
  EXPECT_EQ(TextOf(kDtoc, {Date(1991, 3, 15)}), "");
}

TEST_F(DateFunctionsTest, BlankDateInEveryStyle) {
  for (int style = 0; style < kDateStyleCount; ++style) {
    // The separators of a blank date do not follow the style's normal text in every case: styles 6
    // to 13 all use "/", even style 9, which writes real dates with "-".
    const char s = style == 3 || style == 5 ? '.' : style == 4 ? '-' : '/';
    // Two blanks for each part make eight characters. With century on, the year part is four
    // blanks wide, hence the two blanks added below.
    const std::string blank = std::string("  ") + s + "  " + s + "  ";
    SetStyle(style, false);
    EXPECT_EQ(TextOf(kDtoc, {kBlank}), blank) << style;
    EXPECT_EQ(DateOf(kCtod, {Text(blank)}), kBlankDate) << style;
    SetStyle(style, true);
    EXPECT_EQ(TextOf(kDtoc, {kBlank}), blank + "  ") << style;
    EXPECT_EQ(DateOf(kCtod, {Text(blank + "  ")}), kBlankDate) << style;
  }
  // DTOS gives blanks that sort before every date and read back as blank.
  EXPECT_EQ(TextOf(kDtos, {kBlank}), "        ");
  EXPECT_EQ(DateOf(kCtod, {Text("        ")}), kBlankDate);
  EXPECT_EQ(DateOf(kCtod, {Text("")}), kBlankDate);
}

// The separator can override the style: under style 0 a "/" reads month first, a "." year first
// and a "-" day first. Under style 5, however, a "." reads day first. Text that names no valid
// date raises an error instead of giving a blank date.
TEST_F(DateFunctionsTest, CtodReadsAndValidatesText) {
  struct Case {
    int style;
    std::string text;
    std::optional<std::int32_t> expected;  // nullopt: error 74
  };
  // Cases that differ only in order or separator share this day. The same text may pass or fail by
  // style: "13/01/91" is month 13 in style 0 and 13 January in style 1.
  const std::int32_t march15 = D(1991, 3, 15);
  const Case kCases[] = {
      {0, "03/15/91", march15},
      {0, "3/15/1991", march15},
      {1, "15/03/91", march15},
      {2, "91/03/15", march15},
      {4, "15-03-91", march15},
      {5, "15.03.91", march15},
      {0, "91.03.15", march15},       // a "." reads year first
      {0, "15.03.91", std::nullopt},  // ... so this is year 15, month 3, day 91
      {0, "15-03-91", march15},       // a "-" reads day first
      {0, "02/29/91", std::nullopt},
      {0, "02/29/92", D(1992, 2, 29)},
      {0, "02/29/00", D(1900, 2, 29)},  // no century exception
      {0, "04/31/91", std::nullopt},
      {0, "13/01/91", std::nullopt},
      {1, "13/01/91", D(1991, 1, 13)},
      {0, "00/00/91", std::nullopt},    // only all three zero make the blank date
      {0, "01/15/05", D(1905, 1, 15)},  // two-digit years are 1900 + yy
      {0, "03/15", std::nullopt},
      {0, "03/15/19911", std::nullopt},  // longer than 10
      {0, "hello", std::nullopt},
      {0, "1991", std::nullopt},
  };
  for (const Case& c : kCases) {
    SetStyle(c.style, false);
    if (c.expected) {
      EXPECT_EQ(DateOf(kCtod, {Text(c.text)}), *c.expected) << c.text << " style " << c.style;
    } else {
      EXPECT_EQ(ErrorOf(kCtod, {Text(c.text)}), err::kInvalidDateText)
          << c.text << " style " << c.style;
    }
  }
  // Eight digits without separators read as yyyymmdd whatever the style. Even styles run with
  // century on and odd ones with it off, so the flag is seen not to matter either.
  for (int style = 0; style < kDateStyleCount; ++style) {
    SetStyle(style, style % 2 == 0);
    EXPECT_EQ(DateOf(kCtod, {Text("19910315")}), march15) << style;
  }
  EXPECT_EQ(ErrorOf(kCtod, {Int(5)}), err::kNotAString);
}

// CTOD(DTOC(d)) and CTOD(DTOS(d)) over every day from 1900 to 2100.
TEST_F(DateFunctionsTest, TextRoundTrips1900To2100) {
  const std::int32_t first = D(1900, 1, 1), last = D(2100, 12, 31);
  // This is 36525 days, because 1900 counts as a leap year here. 2100 counts as one too, so any
  // whole number of centuries between the same two calendar days is a multiple of it.
  const std::int32_t hundred_years = D(2000, 1, 1) - D(1900, 1, 1);
  for (std::int32_t n = first; n <= last; ++n) {
    // The eight-digit form does not depend on the date style, so no style is set before this loop.
    const std::string dtos = TextOf(kDtos, {testing::Day(n)});
    ASSERT_EQ(DateOf(kCtod, {Text(dtos)}), n) << dtos;
  }
  // Styles whose text reads back in the same style.
  for (int style : {0, 1, 2, 3, 4, 5, 7}) {
    // Style 0 is checked on each day, the others on every seventh, which still reaches every part
    // of the month over the two centuries.
    for (std::int32_t n = first; n <= last; n += style == 0 ? 1 : 7) {
      SetStyle(style, true);
      const std::string full = TextOf(kDtoc, {testing::Day(n)});
      ASSERT_EQ(DateOf(kCtod, {Text(full)}), n) << full << " style " << style;
      if (style == 7) continue;  // yymmdd without century is no styled text
      // Without century the year is two digits and reads back in the 1900s.
      SetStyle(style, false);
      const std::string two = TextOf(kDtoc, {testing::Day(n)});
      // 9 January 2005 becomes "01/09/05" and reads back as 9 January 1905, so the result matches
      // the start only up to 1999.
      const std::int32_t back = DateOf(kCtod, {Text(two)});
      const int year = static_cast<int>(NumberOf(kYear, {testing::Day(n)}));
      if (year <= 1999) {
        ASSERT_EQ(back, n) << two << " style " << style;
      } else {  // the same day and month in the 1900s
        // 2005 gives 1 and 2100 gives 2, since "00" reads back as 1900.
        const int centuries = (year - 1900) / 100;
        ASSERT_EQ(n - back, centuries * hundred_years) << two << " style " << style;
        ASSERT_EQ(NumberOf(kYear, {testing::Day(back)}), year - 100 * centuries) << two;
      }
    }
  }
}

// Days since 1 January 1970 by the proleptic Gregorian calendar.
std::int64_t GregorianDays(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Converting to sys_days makes the standard library count the days, so the expected value owes
  // nothing to DayNumber.
  return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
      .time_since_epoch()
      .count();
}

// Weekdays run from 1 for Sunday to 7 for Saturday. A blank date gives 0 for each number and ""
// for the names, while DTOS still gives eight blanks.
TEST_F(DateFunctionsTest, PartsAndNamesOfDates) {
  struct Case {
    Value date;
    int day, month, year, dow;
    std::string cmonth, cdow, dtos;
  };
  const Case kCases[] = {
      {Date(2000, 1, 1), 1, 1, 2000, 7, "January", "Saturday", "20000101"},
      {Date(2000, 3, 1), 1, 3, 2000, 4, "March", "Wednesday", "20000301"},
      {Date(1999, 1, 1), 1, 1, 1999, 6, "January", "Friday", "19990101"},
      {Date(1991, 3, 15), 15, 3, 1991, 6, "March", "Friday", "19910315"},
      {Date(1970, 1, 1), 1, 1, 1970, 5, "January", "Thursday", "19700101"},
      {Date(2099, 12, 31), 31, 12, 2099, 5, "December", "Thursday", "20991231"},
      {Date(1900, 2, 29), 29, 2, 1900, 5, "February", "Thursday", "19000229"},
      {kBlank, 0, 0, 0, 0, "", "", "        "},
  };
  for (const Case& c : kCases) {
    const std::string what = c.dtos;
    EXPECT_EQ(NumberOf(kDay, {c.date}), c.day) << what;
    EXPECT_EQ(NumberOf(kMonth, {c.date}), c.month) << what;
    EXPECT_EQ(NumberOf(kYear, {c.date}), c.year) << what;
    EXPECT_EQ(NumberOf(kDow, {c.date}), c.dow) << what;
    EXPECT_EQ(TextOf(kCmonth, {c.date}), c.cmonth) << what;
    EXPECT_EQ(TextOf(kCdow, {c.date}), c.cdow) << what;
    EXPECT_EQ(TextOf(kDtos, {c.date}), c.dtos) << what;
  }
  // DOW agrees with the Gregorian weekday (1 January 1970 was a Thursday).
  const std::int32_t day1970 = D(1970, 1, 1);
  // The sweep stays inside 1901 to 2099, where a leap day every fourth year agrees with the
  // Gregorian calendar. 1900 and 2100 are leap years only for the functions tested here.
  for (int year = 1901; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // These days exist in every month, so D always gets a valid date.
      for (int day : {1, 13, 28}) {
        const std::int64_t since = GregorianDays(year, month, day);
        ASSERT_EQ(since, D(year, month, day) - day1970);
        // Day 0 is a Thursday, so 0 + 4 + 1 gives 5. Adding 7 before the second remainder handles
        // days before 1970, where % is negative: -5 gives -1, then 6, then 7, a Saturday.
        const int weekday = static_cast<int>(((since + 4) % 7 + 7) % 7) + 1;
        ASSERT_EQ(NumberOf(kDow, {Date(year, month, day)}), weekday)
            << year << "-" << month << "-" << day;
      }
    }
  }
  // Text that looks like a date is refused, not converted on the way in.
  for (std::uint16_t f : {kDtoc, kDtos, kCmonth, kCdow, kDow, kDay, kMonth, kYear, kDmy}) {
    EXPECT_EQ(ErrorOf(f, {Text("03/15/91")}), err::kNotADate) << f;
  }
}

// The day and the short year are not filled with zeros, so 2005 without century ends in "5" where
// DTOC would write "05".
TEST_F(DateFunctionsTest, DmyAndMdy) {
  struct Case {
    Value date;
    bool century;
    std::string dmy, mdy;
  };
  const Case kCases[] = {
      {Date(1991, 3, 15), false, "15 March 91", "March 15, 91"},
      {Date(1991, 3, 15), true, "15 March 1991", "March 15, 1991"},
      {Date(2005, 3, 15), false, "15 March 5", "March 15, 5"},  // the year modulo 100
      {Date(2005, 3, 15), true, "15 March 2005", "March 15, 2005"},
      {Date(2010, 12, 1), false, "1 December 10", "December 1, 10"},
      {kBlank, false, "", ""},
      {kBlank, true, "", ""},
  };
  for (const Case& c : kCases) {
    SetStyle(0, c.century);
    EXPECT_EQ(TextOf(kDmy, {c.date}), c.dmy);
    EXPECT_EQ(TextOf(kMdy, {c.date}), c.mdy);
  }
}

TEST_F(DateFunctionsTest, MonthAndWeekComparisons) {
  struct Case {
    Value a, b;
    bool same_month, same_week;
    int woy;
  };
  // The week count is the distance in days divided by 7, fraction dropped: 5 March 1991 to 20
  // March 1992 is 381 days, so 54. The same-week test ignores the year, so 1 January 1991 and 1
  // January 1992 share a week although they lie 52 weeks apart.
  const Case kCases[] = {
      {Date(1991, 3, 5), Date(1992, 3, 20), true, false, 54},  // years are not compared
      {Date(1991, 3, 5), Date(1991, 4, 5), false, false, 4},
      {Date(1991, 3, 5), Date(1991, 3, 6), true, true, 0},
      {Date(1991, 1, 1), Date(1992, 1, 1), true, true, 52},
      {Date(1991, 1, 31), Date(1991, 2, 1), false, true, 0},  // the week of the split
      {Date(1991, 1, 1), Date(1990, 12, 25), false, false, 1},
      {kBlank, kBlank, true, true, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(LogicalOf(kSameMonth, {c.a, c.b}), c.same_month) << c.a.date << " " << c.b.date;
    EXPECT_EQ(LogicalOf(kSameWeek, {c.a, c.b}), c.same_week) << c.a.date << " " << c.b.date;
    EXPECT_EQ(NumberOf(kWoy, {c.a, c.b}), c.woy) << c.a.date << " " << c.b.date;
    // Swapping the dates must not change the count or its sign.
    EXPECT_EQ(NumberOf(kWoy, {c.b, c.a}), c.woy) << c.a.date << " " << c.b.date;
  }
  // The distance between the extremes is 4294967295 days, which does not fit in 32 signed bits, so
  // both the function and the expected value need 64-bit arithmetic.
  EXPECT_EQ(NumberOf(kWoy, {testing::Day(INT32_MIN), testing::Day(INT32_MAX)}),
            (std::int64_t{INT32_MAX} - INT32_MIN) / 7);
  EXPECT_EQ(ErrorOf(kSameMonth, {Date(1991, 3, 5), Num(1)}), err::kNotADate);
}

// The function gives the setting as it was before the call, then stores its argument if there is
// one. The calls therefore build on each other: the one that turns century on still returns false,
// and the one that turns it off returns true.
TEST_F(DateFunctionsTest, LongYearReportsAndSetsCentury) {
  SetStyle(0, false);
  EXPECT_FALSE(LogicalOf(kLongYear, {}));
  EXPECT_FALSE(LogicalOf(kLongYear, {Log(true)}));
  EXPECT_EQ(machine().settings[interp::kCentury], 1);
  EXPECT_EQ(TextOf(kDtoc, {Date(1991, 3, 15)}), "03/15/1991");
  EXPECT_TRUE(LogicalOf(kLongYear, {}));
  EXPECT_TRUE(LogicalOf(kLongYear, {Log(false)}));
  EXPECT_EQ(TextOf(kDtoc, {Date(1991, 3, 15)}), "03/15/91");
  EXPECT_EQ(ErrorOf(kLongYear, {Int(1)}), err::kNotALogical);
}

// A number is taken as a day number with its fraction dropped, so 726921.9 is 15 March 1991, and
// one too large is held at INT32_MAX. Text and logical values are refused, even text made of
// digits.
TEST_F(DateFunctionsTest, ToDate) {
  EXPECT_EQ(DateOf(kToDate, {Num(726921.9)}), D(1991, 3, 15));
  EXPECT_EQ(DateOf(kToDate, {Int(12)}), 12);
  EXPECT_EQ(DateOf(kToDate, {Date(1991, 3, 15)}), D(1991, 3, 15));
  EXPECT_EQ(DateOf(kToDate, {Num(1e300)}), INT32_MAX);
  EXPECT_EQ(ErrorOf(kToDate, {Text("726921")}), err::kWrongKind);
  EXPECT_EQ(ErrorOf(kToDate, {Log(true)}), err::kWrongKind);
}

TEST_F(DateFunctionsTest, DateAndSecondsFollowTheClock) {
  SetNow(1991, 3, 15, 13, 5, 9, 42);
  EXPECT_EQ(DateOf(kDate, {}), D(1991, 3, 15));
  // 13:05:09.42 is 46800 + 300 + 9 + 0.42 = 47109.42 seconds since midnight.
  EXPECT_DOUBLE_EQ(NumberOf(kSeconds, {}), 13 * 3600 + 5 * 60 + 9 + 0.42);
  SetNow(2000, 2, 29, 0, 0, 0, 0);
  EXPECT_EQ(DateOf(kDate, {}), D(2000, 2, 29));
  EXPECT_EQ(NumberOf(kSeconds, {}), 0);
  SetNow(2001, 2, 29);  // a clock that gives no date
  EXPECT_EQ(ErrorOf(kDate, {}), err::kInvalidDateText);
  // Without a clock of its own the machine reads the host's.
  machine().clock = nullptr;
  const platform::LocalTime host = platform::TheSystemClock().Now();
  // Midnight may pass between the two readings of the host's clock, so a difference of one day is
  // accepted.
  EXPECT_NEAR(DateOf(kDate, {}), D(host.year, host.month, host.day), 1);
}

TEST_F(DateFunctionsTest, TimeStyles) {
  struct Case {
    int hour, minute, second;
    std::vector<Value> args;
    std::string expected;
  };
  // The packed style ends in a zero byte, so its expected string needs an explicit length; without
  // it the literal would stop after three bytes. A fractional style loses its fraction, so 6.7
  // acts as 6.
  const Case kCases[] = {
      {13, 5, 9, {}, "13:05:09"},  // no argument: style 2
      {13, 5, 9, {Int(0)}, std::string("\x13\x05\x09\x00", 4)},
      {13, 5, 9, {Int(1)}, "130509"},
      {13, 5, 9, {Int(2)}, "13:05:09"},
      {13, 5, 9, {Int(3)}, "13050900"},
      {13, 5, 9, {Int(4)}, "13:05:09.00"},
      {13, 5, 9, {Int(5)}, "13:05"},
      {13, 5, 9, {Int(6)}, "01:05:09 PM"},
      {13, 5, 9, {Int(7)}, "01:05 PM"},
      {0, 5, 9, {Int(6)}, "12:05:09 AM"},
      {12, 0, 0, {Int(6)}, "12:00:00 PM"},
      {11, 59, 59, {Int(7)}, "11:59 AM"},
      {23, 59, 59, {Num(6.7)}, "11:59:59 PM"},
      {13, 5, 9, {Int(8)}, ""},
      {13, 5, 9, {Int(-1)}, ""},
  };
  for (const Case& c : kCases) {
    // The clock holds 99 hundredths in every case, which shows that the final 00 of styles 0, 3
    // and 4 is fixed and not read from the clock.
    SetNow(1991, 3, 15, c.hour, c.minute, c.second, 99);
    EXPECT_EQ(TextOf(kTime, c.args), c.expected)
        << c.hour << ":" << c.minute << ":" << c.second << " with " << c.args.size();
  }
}

TEST_F(DateFunctionsTest, TimeToSec) {
  struct Case {
    std::string text;
    double seconds;
  };
  // PM adds 12 hours unless the hour is already 12, so "01:30 PM" is 3600 + 1800 + 43200 = 48600.
  // In "12:30PM" the 30 is followed by "P" and counts as 0, leaving only the 12 hours, 43200.
  // Hours are not limited to a day: "100:00" gives 360000.
  const Case kCases[] = {
      {"10:20:30", 37230},
      {"10 20 30", 37230},
      {"10:20", 37200},
      {"1:2:3", 3723},
      {"01:30 PM", 48600},
      {"01:30 pm", 48600},
      {"12:30 PM", 45000},  // half past noon, not hour 24
      {"12:30 AM", 1800},   // half past midnight
      {"11:15:00 am", 40500},
      {"12:30PM", 43200},  // a number not followed by a blank or ":" reads as 0
      {"1x:30", 0},
      {"1234", 0},  // at most three digits
      {"100:00", 360000},
      {"", 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NumberOf(kTimeToSec, {Text(c.text)}), c.seconds) << "'" << c.text << "'";
  }
}

TEST_F(DateFunctionsTest, SecondsSince1970) {
  struct Case {
    Value date;
    double seconds;
  };
  // Midnight on 19 January 2038 is still below 2147483647, the largest signed 32-bit value; the
  // next midnight is above it and must not wrap to a negative number.
  const Case kCases[] = {
      {Date(1970, 1, 1), 0},
      {Date(1970, 1, 2), 86400},
      {Date(1969, 12, 31), -86400},
      {Date(2038, 1, 19), 2147472000.0},
      {Date(2038, 1, 20), 2147558400.0},  // past 32 bits, still positive
      {Date(2100, 1, 1), 4102444800.0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NumberOf(kDayToSec, {c.date}), c.seconds) << c.date.date;
  }
  // DAYS divides by 86400 and keeps the fraction: 129600 seconds are one and a half days.
  EXPECT_DOUBLE_EQ(NumberOf(kDays, {Num(129600)}), 1.5);
  EXPECT_DOUBLE_EQ(NumberOf(kDays, {Int(-8640)}), -0.1);
}

// The result is the date in the current style, a blank and the time; a nonzero flag selects the
// 12-hour form. Only hours above 12 become PM and lose 12, so noon shows "12:00:00 AM" and
// midnight "00:00:00 AM", unlike TIME, which writes "12:00:00 PM" for noon. A flag of 0.5 counts
// as set, so it is not cut to an integer first.
TEST_F(DateFunctionsTest, TString) {
  struct Case {
    Value seconds, flag;
    int style;
    std::string expected;
  };
  const Case kCases[] = {
      {Num(0), Int(0), 0, "01/01/70 00:00:00"},
      {Num(43200), Int(1), 0, "01/01/70 12:00:00 AM"},  // noon kept as AM
      {Num(0), Int(1), 0, "01/01/70 00:00:00 AM"},
      {Num(46800), Log(true), 0, "01/01/70 01:00:00 PM"},
      {Num(46800), Log(false), 0, "01/01/70 13:00:00"},
      {Num(86399.9), Num(0.5), 0, "01/01/70 11:59:59 PM"},
      {Num(-1), Int(0), 0, "12/31/69 23:59:59"},  // before 1970, not past 2106
      {Num(-86400), Int(0), 0, "12/31/69 00:00:00"},
      {Num(2147483647), Int(0), 3, "38.01.19 03:14:07"},
      {Num(1e12), Int(0), 3, "38.01.19 03:14:07"},  // saturated to 32 bits
      {Num(668995200 + 3661), Int(0), 11, "March 15, 1991 01:01:01"},
  };
  for (const Case& c : kCases) {
    SetStyle(c.style, false);
    EXPECT_EQ(TextOf(kTString, {c.seconds, c.flag}), c.expected) << c.expected;
  }
  // TSTRING of DAYTOSEC gives the date back at midnight.
  SetStyle(0, true);
  // The range starts before 1970 to cover negative seconds and ends with 2037, because TSTRING
  // holds its seconds to 32 bits and DAYTOSEC passes that limit in January 2038.
  for (std::int32_t n = D(1950, 1, 1); n <= D(2037, 12, 31); n += 97) {
    const double s = NumberOf(kDayToSec, {testing::Day(n)});
    EXPECT_EQ(TextOf(kTString, {Num(s), Int(0)}), TextOf(kDtoc, {testing::Day(n)}) + " 00:00:00");
  }
  EXPECT_EQ(ErrorOf(kTString, {Text("x"), Int(0)}), err::kNotANumber);
}

}  // namespace
}  // namespace kr::functions
