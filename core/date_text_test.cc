/*
 * Checks the calendar behind Date values in both directions: dates to day numbers and back, and
 * day numbers to styled text and back. The C++ chrono calendar serves as an independent reference
 * for 1901 to 2099, where the two calendars agree; elsewhere the tests rely on round trips and
 * fixed values. The tests share no state, only two small helpers and the constant that lines up
 * the two ways of counting days.
 */
#include "core/date_text.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kr {
namespace {

// Made up of 1969 years of 365 days, 492 leap days and 1 for the day itself: 718685 + 492 + 1.
// Subtracting it gives the same count as GregorianDays, where 1 January 1970 is 0.
constexpr std::int32_t kDay1970 = 719178;

// Days since 1 January 1970 in the proleptic Gregorian calendar.
std::int64_t GregorianDays(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // The parameters hide the chrono types of the same names, so those are written out in full.
  return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
      .time_since_epoch()
      .count();
}

// An invalid date makes value() throw, which fails the test at once instead of letting it go on
// with a wrong number.
std::int32_t Day(int year, int month, int day) { return DayNumber(year, month, day).value(); }

TEST(DayNumberTest, EpochTwoDigitYearsAndValidation) {
  EXPECT_EQ(DayNumber(1970, 1, 1), kDay1970);
  EXPECT_EQ(DayNumber(0, 0, 0), kBlankDate);
  EXPECT_EQ(DayNumber(91, 3, 15), DayNumber(1991, 3, 15));
  EXPECT_EQ(DayNumber(0, 2, 29), DayNumber(1900, 2, 29));  // year 0 as given is a leap year
  struct Case {
    int year, month, day;
    bool valid;
  };
  // A zero month or day is refused unless all three parts are 0. At the upper end, 1 January
  // 5879000 is day 2147304385, just under the 32-bit limit of 2147483647, while year 6000000 would
  // need about 2.19 billion.
  const Case kCases[] = {
      {2000, 2, 29, true},
      {1900, 2, 29, true},  // every fourth year, no century rule
      {2100, 2, 29, true},
      {1991, 2, 29, false},
      {1991, 2, 28, true},
      {1991, 4, 31, false},
      {1991, 4, 30, true},
      {1991, 12, 31, true},
      {1991, 13, 1, false},
      {1991, 0, 1, false},
      {1991, 1, 0, false},
      {1991, 0, 0, false},
      {0, 0, 1, false},
      {-1900, 12, 30, false},  // year 0 after the two-digit rule: before day 1
      {-1899, 1, 1, true},     // year 1
      {6000000, 1, 1, false},  // past the 32-bit day numbers
      {5879000, 1, 1, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day).has_value(), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(DayNumber(-1899, 1, 1), 1);
}

TEST(DayNumberTest, AgreesWithGregorianFrom1901To2099) {
  const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year = 1901; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // Testing only year % 4 is also right for the Gregorian side here, because 2000 is a leap
      // year and both 1900 and 2100 lie outside the loop.
      const int length = month == 2 && year % 4 == 0 ? 29 : kLengths[month - 1];
      for (int day = 1; day <= length; ++day) {
        ASSERT_EQ(Day(year, month, day) - kDay1970, GregorianDays(year, month, day))
            << year << "-" << month << "-" << day;
      }
    }
  }
  // After 2099 the calendar keeps 29 February: 2100 has one more day.
  EXPECT_EQ(Day(2100, 3, 1) - Day(2100, 2, 28), 2);
}

TEST(SplitDateTest, InvertsDayNumberEverywhere) {
  // Years below 100 are two-digit years for DayNumber, so start at year 100;
  // the range passes the last day the estimate alone inverts (end of 3027).
  const std::int32_t first = Day(100, 1, 1);
  const std::int32_t last = Day(9999, 12, 31);
  // Walks every day, not a sample, so a slip at any month or year boundary in the range shows up
  // with its day number.
  for (std::int32_t n = first; n <= last; ++n) {
    const DateParts p = SplitDate(n);
    ASSERT_EQ(DayNumber(p.year, p.month, p.day), n) << n;
  }
  // The largest day number, then the two sides of the point where the estimate starts to fall
  // short: 1105611 is 31 December 3027 and 1105612 the next day.
  for (std::int32_t n : {std::numeric_limits<std::int32_t>::max(), 1105611, 1105612}) {
    const DateParts p = SplitDate(n);
    EXPECT_EQ(DayNumber(p.year, p.month, p.day), n) << n;
  }
}

TEST(SplitDateTest, GregorianDatesAndBlank) {
  // The step of 13 shares no factor with the 1461 days of a four-year cycle, so within about 52
  // years the samples have landed on each day of the cycle.
  for (std::int32_t n = Day(1901, 1, 1); n <= Day(2099, 12, 31); n += 13) {
    const DateParts p = SplitDate(n);
    ASSERT_EQ(GregorianDays(p.year, p.month, p.day), n - kDay1970) << n;
  }
  // These two splits cannot be checked by a round trip: DayNumber refuses month 0 with day 30, and
  // it reads year 1 as 1901.
  const DateParts blank = SplitDate(kBlankDate);
  EXPECT_EQ(blank.year, 1);
  EXPECT_EQ(blank.month, 0);
  EXPECT_EQ(blank.day, 30);
  const DateParts one = SplitDate(1);  // day 1 counts back to 1 January of year 1
  EXPECT_EQ(one.year, 1);
  EXPECT_EQ(one.month, 1);
  EXPECT_EQ(one.day, 1);
}

TEST(DateToTextTest, EveryStyle) {
  const std::int32_t march15 = Day(1991, 3, 15);
  struct Case {
    int style;
    std::string two_digit;
    std::string century;
  };
  // Styles 10, 11 and 13 have equal columns because they write four digits anyway, and style 6
  // because its year is a single packed byte.
  const Case kCases[] = {
      {0, "03/15/91", "03/15/1991"},
      {1, "15/03/91", "15/03/1991"},
      {2, "91/03/15", "1991/03/15"},
      {3, "91.03.15", "1991.03.15"},
      {4, "15-03-91", "15-03-1991"},
      {5, "15.03.91", "15.03.1991"},
      {6, "\x91\x03\x15", "\x91\x03\x15"},
      {7, "910315", "19910315"},
      {8, "031591", "03151991"},
      {9, "03-15-91", "03-15-1991"},
      {10, "MAR 15, 1991", "MAR 15, 1991"},
      {11, "March 15, 1991", "March 15, 1991"},
      {12, "15 MAR 91", "15 MAR 1991"},
      {13, "15 MAR 1991", "15 MAR 1991"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DateToText(march15, c.style, false), c.two_digit) << "style " << c.style;
    EXPECT_EQ(DateToText(march15, c.style, true), c.century) << "style " << c.style;
  }
  // The year 2000 shows the zero padding of the two-digit year, and style 10 shows that its day
  // gets none.
  EXPECT_EQ(DateToText(Day(2000, 1, 5), 0, false), "01/05/00");
  EXPECT_EQ(DateToText(Day(2000, 1, 5), 10, false), "JAN 5, 2000");
  // The explicit length is needed because the first byte is zero; without it the expected string
  // would end there and be empty.
  EXPECT_EQ(DateToText(Day(2000, 1, 5), 6, false), std::string("\x00\x01\x05", 3));
}

TEST(DateToTextTest, BlankTemplatesAndUnknownStyles) {
  EXPECT_EQ(DateToText(kBlankDate, 0, false), "  /  /  ");
  EXPECT_EQ(DateToText(kBlankDate, 0, true), "  /  /    ");
  EXPECT_EQ(DateToText(kBlankDate, 3, false), "  .  .  ");
  EXPECT_EQ(DateToText(kBlankDate, 5, true), "  .  .    ");
  EXPECT_EQ(DateToText(kBlankDate, 4, false), "  -  -  ");
  EXPECT_EQ(DateToText(kBlankDate, 6, false), "  /  /  ");
  EXPECT_EQ(DateToText(kBlankDate, 13, false), "  /  /  ");
  // A real date is used here, so the empty result comes from the style and not from the blank
  // date. 14 and -1 are the nearest values outside the range.
  EXPECT_EQ(DateToText(Day(1991, 3, 15), 14, false), "");
  EXPECT_EQ(DateToText(Day(1991, 3, 15), -1, false), "");
}

// Numbers below 1 are split by the estimate alone, so their parts need not form a valid date. All
// that is asked is that the call returns and the text stays within 40 bytes.
TEST(DateToTextTest, AnyDayNumberGivesText) {
  for (std::int32_t n : {std::numeric_limits<std::int32_t>::min(), -1, 1,
                         std::numeric_limits<std::int32_t>::max()}) {
    for (int style = 0; style < kDateStyleCount; ++style) {
      EXPECT_LE(DateToText(n, style, true).size(), 40u) << n << " style " << style;
    }
  }
}

// An empty `expected` means the text is no date, which differs from kBlankDate, a successful
// reading with the value 0.
struct ParseCase {
  int style;
  std::string text;
  std::optional<std::int32_t> expected;
};

TEST(ParseDateTextTest, Table) {
  const std::int32_t march15 = Day(1991, 3, 15);
  // Texts with a separator cannot fall back to yyyymmdd, so "03/15" and "1/1/" fail for good. The
  // fallback takes "1991031" as 1991, 03 and 1, but "1991" leaves month and day 0 beside a nonzero
  // year, which is invalid.
  const ParseCase kCases[] = {
      {0, "03/15/91", march15},
      {0, "03/15/1991", march15},
      {0, " 3/15/91", march15},
      {0, "3/15/91", march15},
      {1, "15/03/91", march15},
      {2, "91/03/15", march15},
      {3, "91.03.15", march15},
      {4, "15-03-91", march15},
      {5, "15.03.91", march15},
      {0, "91.03.15", march15},       // a "." switches to year-month-day
      {0, "15.03.91", std::nullopt},  // ... so this one is year 15, day 91
      {3, "15.03.91", std::nullopt},
      {0, "15-03-91", march15},       // a "-" switches to day-month-year
      {9, "03-15-91", std::nullopt},  // ... even in style 9
      {0, "03/15/91/", march15},
      {0, "03/15/9x", Day(1909, 3, 15)},  // each number is a leading integer
      {0, "1/1/1", Day(1901, 1, 1)},
      {0, "02/29/91", std::nullopt},
      {0, "02/29/00", Day(1900, 2, 29)},
      {0, "03/15", std::nullopt},
      {0, "03/15/1991x", std::nullopt},  // 11 characters
      {0, "  /  /  ", kBlankDate},
      {3, "  .  .  ", kBlankDate},
      {0, "", kBlankDate},
      {0, "  ", kBlankDate},
      {0, "19910315", march15},  // yyyymmdd
      {0, "1991031", Day(1991, 3, 1)},
      {0, "1991", std::nullopt},
      {0, "1/1/", std::nullopt},
      {0, "abcdefgh", std::nullopt},
  };
  for (const ParseCase& c : kCases) {
    EXPECT_EQ(ParseDateText(c.text, c.style), c.expected) << "'" << c.text << "' style " << c.style;
  }
  // Without a separator the styled reading fails in each style, and the fallback does not depend
  // on the style.
  for (int style = 0; style < kDateStyleCount; ++style) {
    EXPECT_EQ(ParseDateText("19910315", style), march15) << "style " << style;
  }
}

TEST(ParseDateTextTest, RoundTripsDateText) {
  // Later styles are left out because their text does not all read back: style 9 writes
  // "03-15-91", and its "-" switches the reading to day first.
  for (int style : {0, 1, 2, 3, 4, 5}) {
    for (bool century : {false, true}) {
      // The range ends with 1999 because a two-digit year is read as 19xx; a date in 2000 would
      // come back as 1900.
      for (std::int32_t n = Day(1901, 1, 1); n <= Day(1999, 12, 31); n += 37) {
        ASSERT_EQ(ParseDateText(DateToText(n, style, century), style), n)
            << DateToText(n, style, century) << " style " << style;
      }
    }
  }
}

TEST(IsDateTextTest, StyledReadingOnly) {
  EXPECT_TRUE(IsDateText("03/15/91", 0));
  EXPECT_TRUE(IsDateText("  /  /  ", 0));
  EXPECT_TRUE(IsDateText("3/15/91", 0));
  EXPECT_FALSE(IsDateText("13/15/91", 0));
  EXPECT_TRUE(IsDateText("13/03/91", 1));
  EXPECT_FALSE(IsDateText("19910315", 0));  // yyyymmdd is not a styled reading
  // ParseDateText accepts the empty text as the blank date through its fallback, whereas the
  // styled reading needs at least 5 characters.
  EXPECT_FALSE(IsDateText("", 0));
}

}  // namespace
}  // namespace kr
