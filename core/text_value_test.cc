/*
 * Checks the text classifier and the number reader, each with a table of inputs and expected
 * results that one loop runs through. A further case needs only a new row.
 */
#include "core/text_value.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kr {
namespace {

struct ClassCase {
  std::string text;
  int date_style;
  TextClass expected;
};

// Close rows pin the order of the rules: "Y" is Logical while "YES" is Character, and "15/03/91"
// turns from Numeric to Date with the style.
TEST(ClassifyTextTest, Table) {
  const ClassCase kCases[] = {
      {"12", 0, TextClass::kNumeric},
      {"A1", 0, TextClass::kCharacter},
      {"", 0, TextClass::kNumeric},
      {"1E3", 0, TextClass::kNumeric},
      {"12abc", 0, TextClass::kNumeric},
      {"-5", 0, TextClass::kNumeric},
      {" A", 0, TextClass::kNumeric},  // the first character decides
      {"Y", 0, TextClass::kLogical},
      {"n", 0, TextClass::kLogical},
      {"t", 0, TextClass::kLogical},
      {"X", 0, TextClass::kCharacter},
      {"YES", 0, TextClass::kCharacter},
      {"1", 0, TextClass::kNumeric},
      {"03/15/91", 0, TextClass::kDate},
      {"03/15/1991", 0, TextClass::kDate},
      {"  /  /  ", 0, TextClass::kDate},     // the blank date
      {"13/15/91", 0, TextClass::kNumeric},  // not a date: a digit comes first
      {"15/03/91", 0, TextClass::kNumeric},
      {"15/03/91", 1, TextClass::kDate},  // the style decides
      {"15.03.91", 5, TextClass::kDate},
      {"3/15/91", 0, TextClass::kNumeric},   // a date, but only 7 characters
      {"19910315", 0, TextClass::kNumeric},  // CTOD reads it; it is no date text
      {"Jan 5, 91", 0, TextClass::kCharacter},
      {"\xC9t\xE9", 0, TextClass::kNumeric},  // cp1252 letters are not letters here
  };
  for (const ClassCase& c : kCases) {
    // The quotes in the message make an empty text or leading blanks visible when a row fails.
    EXPECT_EQ(ClassifyText(c.text, c.date_style), c.expected)
        << "'" << c.text << "' style " << c.date_style;
  }
}

struct NumberCase {
  std::string text;
  double expected;
};

// In "0.001e311" and "1000e-311" the exponent alone lies beyond the double range, but the mantissa
// brings the value back inside, so neither may become infinity or 0.
TEST(TextToNumberTest, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase kCases[] = {
      {"12", 12},
      {"12abc", 12},
      {"  -3.5abc", -3.5},
      {"\t\n 7", 7},
      {"+.5e1", 5},
      {".5", 0.5},
      {"5.", 5},
      {"1E3", 1000},
      {"2.5e-1", 0.25},
      {"1e", 1},  // the exponent needs a digit
      {"1e+", 1},
      {"1e+x", 1},
      {"1,5", 1},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {".e1", 0},
      {"nan", 0},
      {"inf", 0},
      {"-infinity", 0},
      {"0x10", 0},
      {"0x1p3", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1e400", inf},
      {"-1e400", -inf},
      {"0.001e311", 1e308},
      {"1000e-311", 1e-308},
      {"1e99999999999999999999", inf},
      {"1e-400", 0},
      {"0e999999", 0},
  };
  for (const NumberCase& c : kCases) {
    // The comparison has no tolerance: a nonzero result must be the very double that the row's
    // literal gives.
    EXPECT_EQ(TextToNumber(c.text), c.expected) << "'" << c.text << "'";
  }
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign that TextToNumber applies after the
  // conversion needs signbit to show.
  EXPECT_TRUE(std::signbit(TextToNumber("-0")));
}

}  // namespace
}  // namespace kr
