#include "core/number_format.h"

#include <cmath>
#include <limits>
#include <string>

#include <charconv>

#include <gtest/gtest.h>

namespace kr {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// `text` right-aligned in `width` columns.
std::string Right(std::size_t width, const std::string& text) {
  return std::string(width - text.size(), ' ') + text;
}

struct FormatCase {
  double value;
  int width;
  int decimals;
  bool terminate;
  int decimals_setting;
  std::string expected;
};

TEST(FormatNumberTest, FixedDecimals) {
  const FormatCase kCases[] = {
      {123.456, 8, 2, true, 2, "  123.46"},
      {12345, 4, 0, true, 2, "12345"},  // one wider than the field: kept whole
      {12345, 4, 0, false, 2, "1234"},  // without terminate: cut to the field
      {123456, 4, 0, true, 2, "****"},
      {5, 16, 0, true, 2, Right(16, "5")},
      {-2.5, 6, 1, true, 2, "  -2.5"},
      {1234567.5, 8, 2, true, 2, "1234567.5"},   // ten characters, cut to width + 1
      {123456789.5, 8, 2, true, 2, "********"},  // 12 > width + decimals + 1
      {1, 39, 0, true, 2, Right(39, "1")},
      {1e308, 39, 0, true, 2, std::string(39, '*')},  // a 309-digit text
      {2.5, 3, 0, true, 2, "  3"},                    // halfway: away from zero
      {0.125, 5, 2, true, 2, " 0.13"},
      {2.675, 5, 2, true, 2, " 2.67"},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.terminate, c.decimals_setting),
              c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatNumberTest, FreeFormat) {
  const FormatCase kCases[] = {
      {2.5, 17, -1, true, 2, Right(17, "2.50")},  // one decimal left: a 0 comes back
      {2.5, 17, -1, true, 3, Right(17, "2.5")},
      {1.0 / 3, 17, -1, true, 2, Right(17, "0.33333333")},
      {1e-10, 17, -1, true, 2, Right(17, "0")},
      {1e20, 17, -1, true, 2, " 1.0000000000e+20"},
      {1e308, 17, -1, true, 2, "1.0000000000e+308"},
      {-1e100, 17, -1, true, 2, std::string(17, '*')},  // 18 characters in exponent form
      {12345.678, 4, -1, true, 2, "****"},
      {3, 40, -1, true, 2, Right(40, "3")},
      // 2^120 prints 37 digits: kept whole, not cut to the last 24.
      {1329227995784915872903807060280344576.0, 40, -1, true, 2,
       Right(40, "1329227995784915872903807060280344576")},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.terminate, c.decimals_setting),
              c.expected)
        << c.value << " width " << c.width << " setting " << c.decimals_setting;
  }
}

TEST(FormatNumberTest, ZeroNeverShowsASign) {
  const FormatCase kCases[] = {
      {-0.0, 5, 2, true, 2, " 0.00"},
      {-0.001, 6, 2, true, 2, "  0.00"},  // rounds to zero
      {-0.004, 6, 0, true, 2, "     0"},
      {-0.0, 17, -1, true, 2, Right(17, "0")},
      {-1e-12, 17, -1, true, 2, Right(17, "0")},
      {-0.005, 6, 2, true, 2, " -0.01"},  // the double lies above the half
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.terminate, c.decimals_setting),
              c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatNumberTest, NarrowFreeFieldsUseAnExponentWithoutDecimals) {
  // Below width 7 the exponential form has no digits after the point, so
  // 123456 still fits five columns.
  const FormatCase kCases[] = {
      {123456, 5, -1, true, 2, "1e+05"},       {-123456, 6, -1, true, 2, "-1e+05"},
      {12345678, 7, -1, true, 2, "  1e+07"},  // width - 7 is 0 here as well
      {123456789, 8, -1, true, 2, " 1.2e+08"}, {123456, 4, -1, true, 2, "****"},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals, c.terminate, c.decimals_setting),
              c.expected)
        << c.value << " width " << c.width;
  }
}

struct RoundCase {
  double value;
  int decimals;
  std::string expected;
};

TEST(RoundedTextTest, Table) {
  const RoundCase kCases[] = {
      {2.675, 2, "2.67"},  // the double is 2.67499999...
      {1.005, 2, "1.00"},  // 1.00499999...
      {2.5, 0, "3"},       // exactly halfway: away from zero
      {-2.5, 0, "-3"},
      {3.5, 0, "4"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.375, 2, "0.38"},
      {999.5, 0, "1000"},
      {9.995, 2, "9.99"},  // 9.99499999...
      {0.5, 0, "1"},
      {0.49999999999999994, 0, "0"},
      {1.25, 1, "1.3"},
      {1.25, 3, "1.250"},
      {123.456, 2, "123.46"},
      {-0.001, 2, "0.00"},
      {-0.0, 1, "0.0"},
      {1234, -2, "1200"},
      {1250, -2, "1300"},
      {-1250, -2, "-1300"},
      {1249.9, -2, "1200"},  // the digits below the tens do not carry
      {1250.1, -2, "1300"},
      {49, -2, "0"},
      {-49, -2, "0"},
      {50, -2, "100"},
      {99999, -1, "100000"},
      {5, -1, "10"},
      {4.9, -1, "0"},
      {12345.678, -400, "0"},
      {1e22, 2, "1" + std::string(22, '0') + ".00"},  // exactly a double
      {std::ldexp(1.0, -1074), 2, "0.00"},            // the smallest double
      {-std::ldexp(1.0, -1074), 0, "0"},
  };
  for (const RoundCase& c : kCases)
    EXPECT_EQ(RoundedText(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
}

TEST(FormatNumberTest, TooLongWhenWidthAndDecimalsReachForty) {
  EXPECT_EQ(FormatNumber(1, 30, 10, true, 2), "Too Long");
  EXPECT_EQ(FormatNumber(1, 40, 0, true, 2), "Too Long");
  EXPECT_EQ(FormatNumber(1, 41, -1, true, 2), "Too Long");
  EXPECT_EQ(FormatNumber(kNaN, 30, 10, true, 2), "Too Long");
  EXPECT_EQ(FormatNumber(1.5, 2046, 0, true, 2), "Too Long");
}

TEST(FormatNumberTest, NonFiniteAndExtremeFieldsStayInBounds) {
  EXPECT_EQ(FormatNumber(kNaN, 17, -1, true, 2), std::string(17, '*'));
  EXPECT_EQ(FormatNumber(kInf, 8, 2, true, 2), "********");
  EXPECT_EQ(FormatNumber(-kInf, 5, 0, false, 2), "*****");
  // A 2046-column field only fits below 40 with very negative decimals; it
  // then overflows by the asterisk rule.
  EXPECT_EQ(FormatNumber(1.5, 2046, -2010, true, 2), std::string(2046, '*'));
  EXPECT_EQ(FormatNumber(1.5, -5, 2, true, 2), "");
  EXPECT_EQ(FormatNumber(1.5, 0, -1, true, 2), "");
}

struct TrimCase {
  std::string text;
  int width;
  int decimals_setting;
  std::string expected;
  int decimals_shown;
};

TEST(TrimDecimalsTest, Table) {
  const TrimCase kCases[] = {
      {"2.50", 4, 2, "2.50", 2},
      {"2.00", 4, 2, "   2", 0},
      {"2.125", 5, 2, "2.125", 3},
      {"2.500", 5, 3, "  2.5", 1},
      {"2.250", 5, 3, "2.250", 3},
      {"2.50", 4, 0, " 2.5", 1},
      {"1.5", 3, 2, "1.5", 1},          // nothing trimmed, so no 0 comes back
      {"   12", 5, 2, "   12", 0},      // no point: untouched
      {"  10.00", 7, 2, "     10", 0},  // zeros before the point stay
      {"  -0.50", 7, 2, "  -0.50", 2},
      {"  2.50", 4, 2, "2.50", 2},          // cut to the width
      {"123456.00", 8, 2, "  123456", 0},   // the cut drops blanks
      {"123456.50", 8, 2, "123456.50", 2},  // and never a digit
  };
  for (const TrimCase& c : kCases) {
    std::string text = c.text;
    EXPECT_EQ(TrimDecimals(text, c.width, c.decimals_setting), c.decimals_shown) << c.text;
    EXPECT_EQ(text, c.expected) << c.text << " setting " << c.decimals_setting;
  }
}

struct DisplayCase {
  double value;
  int recorded_width;
  int recorded_decimals;
  bool fixed;
  int decimals_setting;
  std::string expected;
};

TEST(DisplayNumberTest, Table) {
  const DisplayCase kCases[] = {
      // ? 10/4 and ? 1/3: free format, 17 columns.
      {10.0 / 4, 0, -1, false, 2, Right(17, "2.50")},
      {10.0 / 4, 0, -1, false, 3, Right(17, "2.5")},
      {1.0 / 3, 0, -1, false, 2, Right(17, "0.33333333")},
      // Fixed on, decimals 2: ? 2 and ? 2.5.
      {2, 0, -1, true, 2, Right(17, "2")},
      {2.5, 0, -1, true, 2, Right(17, "2.50")},
      {1.23456, 0, 4, true, 2, Right(17, "1.23")},  // fixed ignores recorded decimals
      // Recorded width and decimals of the fields read.
      {123.456, 8, 2, false, 2, "  123.46"},
      {123.456, 10, 0, false, 2, Right(10, "123")},
      {123.456, 0, 1, false, 2, Right(17, "123.5")},
      {123456.5, 8, -1, true, 2, "123456.50"},
      {1e20, 0, -1, false, 2, " 1.0000000000e+20"},
      {1.5, 2046, -1, false, 2, "Too Long"},
      {kNaN, 0, -1, false, 2, std::string(17, '*')},
      {kInf, 8, 2, true, 2, "********"},
  };
  for (const DisplayCase& c : kCases) {
    EXPECT_EQ(
        DisplayNumber(c.value, c.recorded_width, c.recorded_decimals, c.fixed, c.decimals_setting),
        c.expected)
        << c.value << " width " << c.recorded_width << " fixed " << c.fixed;
  }
}

TEST(DisplayIntegerTest, SeventeenColumns) {
  EXPECT_EQ(DisplayInteger(0), Right(17, "0"));
  EXPECT_EQ(DisplayInteger(-32768), Right(17, "-32768"));
  EXPECT_EQ(DisplayInteger(32767), Right(17, "32767"));
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// Whole numbers take a short path; it must give what the exact fixed
// printing of the double gives, sign and zeros included.
TEST(RoundedTextTest, WholeNumbersGiveTheirExactFixedDigits) {
  const double values[] = {0,        1,          9,         10,           99,
                           12345,    1e15,       4503599627370495.0, 9007199254740991.0,
                           -1,       -32768,     -9007199254740991.0, 9007199254740992.0,
                           1e16,     123456789012.0};
  for (double v : values) {
    for (int precision : {0, 1, 2, 5, 17}) {
      char buf[400];
      std::to_chars_result r =
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
      std::string want(buf, r.ptr);
      EXPECT_EQ(RoundedText(v, precision), want) << v << " " << precision;
    }
  }
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// The field rule applied to the exact fixed printing of the double: the
// reference for the direct path that whole numbers take in FormatNumberTo.
std::string FieldOfExactText(double v, int width, int decimals, bool terminate) {
  char buf[400];
  std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string text(buf, r.ptr);
  if (text.size() < static_cast<std::size_t>(width)) text.insert(0, width - text.size(), ' ');
  if (text.size() > static_cast<std::size_t>(width + decimals + 1)) return std::string(width, '*');
  const std::size_t keep = static_cast<std::size_t>(width + (terminate ? 1 : 0));
  if (text.size() > keep) text.resize(keep);
  return text;
}

TEST(FormatNumberTest, WholeNumbersBuiltInPlaceFollowTheFieldRule) {
  const double values[] = {1,     -1,     7,         -7,        12345,  -12345,
                           99999, 100000, 1e15,      -1e15,     32767,  -32768,
                           9007199254740991.0, -9007199254740991.0, 9007199254740992.0};
  // A string that held a longer text before: its storage is reused.
  std::string out(100, 'x');
  for (double v : values) {
    for (int width : {0, 1, 4, 5, 6, 10, 16, 25}) {
      for (int decimals : {0, 1, 2, 5}) {
        for (bool terminate : {true, false}) {
          FormatNumberTo(out, v, width, decimals, terminate, 2);
          EXPECT_EQ(out, FieldOfExactText(v, width, decimals, terminate))
              << v << " width " << width << " decimals " << decimals << " " << terminate;
          EXPECT_EQ(out, FormatNumber(v, width, decimals, terminate, 2));
        }
      }
    }
  }
}

TEST(FormatNumberTest, IntoAStringReplacesWhatItHeld) {
  std::string out = "previous text that is long";
  FormatNumberTo(out, 2.5, 6, 1, true, 2);
  EXPECT_EQ(out, "   2.5");
  FormatNumberTo(out, kNaN, 4, 0, true, 2);
  EXPECT_EQ(out, "****");
  FormatNumberTo(out, 1, 30, 10, true, 2);
  EXPECT_EQ(out, kTooLong);
  FormatNumberTo(out, -0.0, 3, 0, true, 2);
  EXPECT_EQ(out, "  0");
}

}  // namespace
}  // namespace kr
