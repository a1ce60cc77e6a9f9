/*
 * Drives the numeric and conversion functions by number through a fixture built on their function
 * table, and checks the type of each result as well as its value. Most tests walk a table of
 * arguments and expected results through TextOf, NumericOf, IntegerOf or LogicalOf, while refusals
 * go through ErrorOf, which yields the error code. Tests that depend on the decimals setting, the
 * clock or the registers change the fixture's machine first, so the order of statements matters
 * there. The last test changes the process locale and has to put it back.
 */
#include "functions/number_functions.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "functions/function_testing.h"
#include "interp/settings.h"
#include "platform/clock.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

// NaN compares unequal to everything, itself included, so results that should be NaN are checked
// with std::isnan and never with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// These numbers select rows of the table passed to the fixture, so a function that is renumbered
// there has to be renumbered here too.
constexpr std::uint16_t kStr = 3, kToMoney = 20, kLtoc = 24, kNrange = 62, kNtol = 72, kInt = 88,
                        kVal = 89, kMin = 103, kMax = 104, kLog = 117, kLog10 = 118, kExp = 119,
                        kNate = 120, kFrac = 121, kSqrt = 122, kPi = 124, kSin = 125, kCos = 126,
                        kTan = 127, kAsin = 128, kAcos = 129, kAtan = 130, kAbs = 131, kRound = 132,
                        kLton = 143, kMod = 155, kBitAnd = 158, kBitOr = 159, kRandom = 161,
                        kBitNot = 168, kTestAnd = 169, kTestOr = 170, kSetBit = 171,
                        kBitReset = 172, kDtor = 198, kRtod = 199, kSign = 203, kFloor = 204,
                        kCeiling = 205, kToInt = 242, kToNum = 243, kToString = 246;

// Pads on the left to `width` columns. The text must not be longer than `width`: the unsigned
// subtraction would wrap and the string constructor would throw.
std::string Right(std::size_t width, const std::string& text) {
  return std::string(width - text.size(), ' ') + text;
}

class NumberFunctionsTest : public testing::FunctionTest {
 protected:
  NumberFunctionsTest() : FunctionTest(NumberFunctions()) {}

  // The tag must be exactly kCharacter. A wrong tag is recorded as a failure but does not stop the
  // test, so the caller's comparison still runs and reports as well.
  std::string TextOf(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    EXPECT_EQ(v.tag, Tag::kCharacter) << "function " << function;
    return v.text;
  }
  // A Numeric result; anything else fails and gives NaN.
  double NumericOf(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    EXPECT_EQ(v.tag, Tag::kNumeric) << "function " << function;
    // Returning NaN makes a following EXPECT_EQ fail too. A check for NaN or for a non-finite
    // result would pass on it, but the tag mismatch is already recorded by then.
    return v.tag == Tag::kNumeric ? v.number : kNaN;
  }
  // A whole number with the Numeric tag fails here, so this also pins which functions keep 16-bit
  // integers instead of widening to a double.
  int IntegerOf(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    EXPECT_EQ(v.tag, Tag::kInteger) << "function " << function;
    return v.word;
  }
  // Any nonzero word counts as true; the tests do not fix which value stands for true.
  bool LogicalOf(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    EXPECT_EQ(v.tag, Tag::kLogical) << "function " << function;
    return v.word != 0;
  }
  // Writes the slot directly, so whatever checks a program's own change of the setting might go
  // through are bypassed; pass a value that fits in 16 bits.
  void SetDecimals(int n) { machine().settings[interp::kDecimals] = static_cast<std::int16_t>(n); }
};

struct TextCase {
  std::vector<Value> args;
  std::string expected;
};

TEST_F(NumberFunctionsTest, StrWidthDecimalsAndOverflow) {
  // An omitted width means 16 columns and omitted decimals mean none. A text may be one column
  // wider than its field: -12.5 needs five columns and is kept in four, while 123456 needs six and
  // becomes asterisks. Halves are judged on the stored double: 0.125 is exact and gives 0.13, but
  // 2.675 is stored slightly low and gives 2.67.
  const TextCase kCases[] = {
      {{Num(123.456), Int(8), Int(2)}, "  123.46"},
      {{Num(12345), Int(4)}, "12345"},  // one wider than the field is kept
      {{Num(123456), Int(4)}, "****"},
      {{Num(0), Int(10), Int(2)}, Right(10, "0")},
      {{Num(-0.0), Int(5), Int(2)}, Right(5, "0")},
      {{Num(5)}, Right(16, "5")},
      {{Int(7), Int(3)}, "  7"},
      {{Num(1), Int(30), Int(10)}, "Too Long"},
      {{Num(-12.5), Int(4), Int(1)}, "-12.5"},
      {{Num(2.5), Int(3)}, "  3"},  // halfway rounds away from zero
      {{Num(-2.5), Int(3)}, " -3"},
      {{Num(0.125), Int(5), Int(2)}, " 0.13"},
      {{Num(2.675), Int(5), Int(2)}, " 2.67"},
      {{Num(-0.001), Int(6), Int(2)}, "  0.00"},  // no negative zero
      {{Num(1e20), Int(10)}, std::string(10, '*')},
      {{Num(5), Int(10), Int(-1)}, Right(10, "5")},  // free format
      {{Num(123456), Int(5), Int(-1)}, "1e+05"},     // a narrow exponential form
      {{Num(kNaN), Int(5)}, "*****"},
      {{Num(kInf), Int(8), Int(2)}, "********"},
      {{Num(-kInf), Int(3)}, "***"},
      {{Num(5), Int(0)}, "0"},  // widths outside 1-2045
      {{Num(5), Int(-3)}, "0"},
      {{Num(5), Int(2046)}, "0"},
      {{Text("12"), Int(4)}, "  12"},  // a text that reads as a number
      {{Num(3.7), Num(4.9)}, "   4"},  // the width is truncated to 4
  };
  // The loop has to bind by reference, because the failure message finds the case's index by
  // subtracting the array's address from that of `c`; a copy would give a meaningless number.
  for (const TextCase& c : kCases) {
    EXPECT_EQ(TextOf(kStr, c.args), c.expected) << "STR case " << &c - kCases;
  }
  // A text is accepted where a number is due if it starts with one, as "12" does above; other
  // texts and logicals raise 3.
  EXPECT_EQ(ErrorOf(kStr, {Text("abc")}), 3);
  EXPECT_EQ(ErrorOf(kStr, {Log(true), Int(4)}), 3);
}

TEST_F(NumberFunctionsTest, StrFreeFormatFollowsTheDecimalsSetting) {
  // Decimals of -1 choose the free format, where the setting is not simply a count of places: with
  // 3 the value 2.5 shows as "2.5", yet with 2 it is filled out to "2.50".
  SetDecimals(3);
  EXPECT_EQ(TextOf(kStr, {Num(2.5), Int(10), Int(-1)}), Right(10, "2.5"));
  SetDecimals(2);
  EXPECT_EQ(TextOf(kStr, {Num(2.5), Int(10), Int(-1)}), Right(10, "2.50"));
}

struct NumberCase {
  std::vector<Value> args;
  double expected;
};

TEST_F(NumberFunctionsTest, ValReadsDecimalFormsOnly) {
  // VAL reads the longest decimal prefix after leading blanks and tabs, and gives 0 if there is
  // none. "1e" is 1 because an exponent without digits is left out, "0x10" stops at the x after
  // reading 0, and "- 5" is 0 because a sign must touch its digits. Names such as "inf" are not
  // numbers here, although the C library's strtod would take them.
  const struct {
    const char* text;
    double expected;
  } kCases[] = {
      {"12abc", 12},    {"  -3.5e2x", -350}, {"abc", 0},     {"", 0},
      {"0x10", 0},      {"inf", 0},          {"-nan", 0},    {"1,5", 1},
      {".5", 0.5},      {"1e", 1},           {"+7", 7},      {"1e+3", 1000},
      {"\t 42 43", 42}, {"- 5", 0},          {"1.2.3", 1.2}, {"007", 7},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumericOf(kVal, {Text(c.text)}), c.expected) << '"' << c.text << '"';
  }
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is tested separately.
  EXPECT_FALSE(std::signbit(NumericOf(kVal, {Text("-0")})));
  EXPECT_EQ(NumericOf(kVal, {Text("12", Tag::kMemo)}), 12);
  // VAL wants a character or memo text and refuses numbers with 111, whereas STR and ABS convert
  // in the other direction and take numeric texts.
  EXPECT_EQ(ErrorOf(kVal, {Int(5)}), 111);
  EXPECT_EQ(ErrorOf(kVal, {Num(5)}), 111);
}

TEST_F(NumberFunctionsTest, TextWhereANumberIsExpected) {
  // ABS stands in for functions that expect a number. A leading number is enough, so "12abc" is
  // 12, but a text without one raises 3 where VAL would quietly give 0.
  EXPECT_EQ(NumericOf(kAbs, {Text("12abc")}), 12);
  EXPECT_EQ(NumericOf(kAbs, {Text("-4")}), 4);
  EXPECT_EQ(ErrorOf(kAbs, {Text("abc")}), 3);
  EXPECT_EQ(ErrorOf(kAbs, {Text("T")}), 3);  // a logical text
  EXPECT_EQ(ErrorOf(kAbs, {Day(730135)}), 3);
}

TEST_F(NumberFunctionsTest, RoundDecimalsTensAndHalves) {
  // Negative decimals round to tens, hundreds and so on, with halves going away from zero: at -2,
  // 1250 becomes 1300 and 49 becomes 0. The extreme counts guard the scaling, since 10 to the
  // 400th overflows a double and must still lead to 0, and 32000 decimals must leave 0.1
  // untouched. The comparison is exact, so a result has to be the very double that the literal
  // denotes.
  const NumberCase kCases[] = {
      {{Num(2.675), Int(2)}, 2.67},  // the double lies below the half
      {{Num(2.5), Int(0)}, 3},        {{Num(-2.5), Int(0)}, -3},
      {{Num(0.125), Int(2)}, 0.13},   {{Num(1.005), Int(2)}, 1.0},
      {{Num(999.5), Int(0)}, 1000},   {{Num(1234), Int(-2)}, 1200},
      {{Num(1250), Int(-2)}, 1300},   {{Num(-1250), Int(-2)}, -1300},
      {{Num(1249.9), Int(-2)}, 1200}, {{Num(49), Int(-2)}, 0},
      {{Num(50), Int(-2)}, 100},      {{Num(5), Int(-400)}, 0},
      {{Int(7), Int(1)}, 7},          {{Num(1e300), Int(2)}, 1e300},
      {{Num(0.1), Int(32000)}, 0.1},  {{Num(3.14159), Int(3)}, 3.142},
  };
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(NumericOf(kRound, c.args), c.expected) << "ROUND case " << &c - kCases;
  }
  // A small negative that rounds away must lose its sign, while NaN and infinity pass through the
  // scaling unchanged.
  EXPECT_FALSE(std::signbit(NumericOf(kRound, {Num(-0.001), Int(2)})));
  EXPECT_TRUE(std::isnan(NumericOf(kRound, {Num(kNaN), Int(2)})));
  EXPECT_EQ(NumericOf(kRound, {Num(kInf), Int(-2)}), kInf);
}

TEST_F(NumberFunctionsTest, RoundDefaultsToTheDecimalsSetting) {
  // The first result relies on the setting being 2 before any SetDecimals call; moving this line
  // below one would change its expected value.
  EXPECT_EQ(NumericOf(kRound, {Num(3.14159)}), 3.14);
  SetDecimals(4);
  EXPECT_EQ(NumericOf(kRound, {Num(3.14159)}), 3.1416);
  SetDecimals(0);
  EXPECT_EQ(NumericOf(kRound, {Num(3.5)}), 4);
}

TEST_F(NumberFunctionsTest, PartsOfANumber) {
  // INT cuts toward zero and FLOOR goes down, so -2.7 gives -2 and -3. The results are Numeric
  // even for integer arguments, which lets ABS of -32768 be 32768, a value that 16 bits cannot
  // hold. INT of 1e300 fails if the value ever passes through an integer type.
  const struct {
    std::uint16_t function;
    Value arg;
    double expected;
  } kCases[] = {
      {kInt, Num(-2.7), -2},     {kInt, Num(2.7), 2},        {kInt, Int(5), 5},
      {kInt, Num(1e300), 1e300}, {kFrac, Num(-2.5), -0.5},   {kFrac, Num(2.25), 0.25},
      {kFrac, Int(5), 0},        {kFloor, Num(-2.7), -3},    {kFloor, Num(2.7), 2},
      {kCeiling, Num(-2.7), -2}, {kCeiling, Num(2.1), 3},    {kAbs, Int(-3), 3},
      {kAbs, Num(-2.5), 2.5},    {kAbs, Int(-32768), 32768},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumericOf(c.function, {c.arg}), c.expected) << "function " << c.function;
  }
  // 2.7 has no exact double, so what is left after removing the whole part differs from the
  // literal -0.7 in its last bits; EXPECT_DOUBLE_EQ allows 4 units in the last place.
  EXPECT_DOUBLE_EQ(NumericOf(kFrac, {Num(-2.7)}), -0.7);
  // Whole parts of small negatives and ceilings above them are plain zeros.
  for (std::uint16_t f : {kInt, kCeiling, kAbs, kFrac}) {
    // FRAC gets -0.0 because its result for -0.5 is rightly negative; the other three must give a
    // result without a sign for -0.5.
    EXPECT_FALSE(std::signbit(NumericOf(f, {Num(f == kFrac ? -0.0 : -0.5)}))) << f;
  }
  // SIGN has two results only: zero counts as positive and gives 1.
  EXPECT_EQ(IntegerOf(kSign, {Num(0)}), 1);
  EXPECT_EQ(IntegerOf(kSign, {Num(-0.5)}), -1);
  EXPECT_EQ(IntegerOf(kSign, {Int(7)}), 1);
  EXPECT_EQ(IntegerOf(kSign, {Int(-7)}), -1);
}

TEST_F(NumberFunctionsTest, MathematicalFunctions) {
  const double pi = 3.141592653589793;
  // DTOR divides by 57.29579, so 180 degrees come out slightly below pi. RTOD gives 57.2958 for 1
  // and still 180 for pi, which no plain factor does, as 57.2958 x pi is about 180.00006; both
  // results fit a product rounded to four decimals.
  const struct {
    std::uint16_t function;
    double arg;
    double expected;
  } kCases[] = {
      {kSqrt, 16, 4},
      {kLog, 1, 0},
      {kLog10, 1000, 3},
      {kExp, 0, 1},
      {kSin, 0, 0},
      {kCos, 0, 1},
      {kTan, 0, 0},
      {kAsin, 1, pi / 2},
      {kAcos, 1, 0},
      {kAtan, 1, pi / 4},
      {kDtor, 180, 180 / 57.29579},
      {kRtod, 1, 57.2958},
      {kRtod, pi, 180},
      {kRtod, -1, -57.2958},
      {kLog, std::exp(2.0), 2},
  };
  for (const auto& c : kCases) {
    // Library functions may differ in the last bits between platforms, hence the tolerance; the
    // constants below are compared exactly.
    EXPECT_DOUBLE_EQ(NumericOf(c.function, {Num(c.arg)}), c.expected)
        << "function " << c.function << " of " << c.arg;
  }
  EXPECT_EQ(NumericOf(kNate, {}), 2.718281828459045);
  EXPECT_EQ(NumericOf(kPi, {}), pi);
}

TEST_F(NumberFunctionsTest, DomainErrorsShowAsAsterisks) {
  // The C library's NaN and infinities reach no text: STR of them overflows.
  const struct {
    std::uint16_t function;
    double arg;
  } kCases[] = {{kSqrt, -1}, {kLog, 0}, {kLog, -1}, {kLog10, 0}, {kAsin, 2}, {kExp, 1e6}};
  for (const auto& c : kCases) {
    // None of these arguments raises an error: the NaN or infinity comes back as an ordinary
    // Numeric and is caught when it is turned into text, filling the 8 columns asked of STR and
    // the 17 of TOSTRING.
    const double d = NumericOf(c.function, {Num(c.arg)});
    EXPECT_FALSE(std::isfinite(d)) << c.function;
    EXPECT_EQ(TextOf(kStr, {Num(d), Int(8), Int(2)}), "********") << c.function;
    EXPECT_EQ(TextOf(kToString, {Num(d)}), std::string(17, '*')) << c.function;
  }
}

TEST_F(NumberFunctionsTest, ModTakesTheDivisorsSide) {
  // When value and divisor have opposite signs, the divisor is added to the remainder even if that
  // is zero: -7 by 3 leaves -1 and gives 2, and -6 by 3 leaves 0 and gives 3, not 0. A value of
  // zero is exempt, so 0 by -3 stays 0.
  const NumberCase kCases[] = {
      {{Int(-7), Int(3)}, 2},     {{Int(7), Int(-3)}, -2}, {{Int(-6), Int(3)}, 3},
      {{Int(6), Int(3)}, 0},      {{Int(6), Int(-3)}, -3}, {{Num(7.5), Int(2)}, 1.5},
      {{Num(-7.5), Int(2)}, 0.5}, {{Int(0), Int(-3)}, 0},  {{Int(7), Int(3)}, 1},
  };
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(NumericOf(kMod, c.args), c.expected) << "MOD case " << &c - kCases;
  }
  // The C library's fmod keeps the sign of the value and gives -0.0 here, which must not reach the
  // result.
  EXPECT_FALSE(std::signbit(NumericOf(kMod, {Int(-6), Int(-3)})));
  EXPECT_EQ(ErrorOf(kMod, {Int(5), Int(0)}), 1);
  // Negative zero is a zero divisor as well and raises the same error.
  EXPECT_EQ(ErrorOf(kMod, {Num(5), Num(-0.0)}), 1);
}

TEST_F(NumberFunctionsTest, MinMaxKeepIntegers) {
  // Two Integers give an Integer; as soon as one argument is Numeric or a text the result is
  // Numeric, even when the Integer wins, as -1 does over -1.5.
  EXPECT_EQ(IntegerOf(kMax, {Int(3), Int(5)}), 5);
  EXPECT_EQ(IntegerOf(kMin, {Int(3), Int(5)}), 3);
  EXPECT_EQ(IntegerOf(kMin, {Int(-3), Int(-5)}), -5);
  EXPECT_EQ(NumericOf(kMin, {Num(2.5), Int(3)}), 2.5);
  EXPECT_EQ(NumericOf(kMax, {Int(-1), Num(-1.5)}), -1);
  EXPECT_EQ(NumericOf(kMax, {Text("12"), Int(3)}), 12);  // a text reads as a double
  EXPECT_EQ(ErrorOf(kMax, {Int(1), Log(true)}), 3);
}

TEST_F(NumberFunctionsTest, Nrange) {
  // Both ends belong to the range and mixed types compare by value. Bounds in the wrong order are
  // not swapped, so nothing lies between 10 and 1.
  EXPECT_TRUE(LogicalOf(kNrange, {Int(5), Int(1), Int(10)}));
  EXPECT_TRUE(LogicalOf(kNrange, {Num(10), Int(1), Num(10)}));
  EXPECT_TRUE(LogicalOf(kNrange, {Int(1), Num(1.0), Int(2)}));
  EXPECT_FALSE(LogicalOf(kNrange, {Num(0.5), Int(1), Int(10)}));
  EXPECT_FALSE(LogicalOf(kNrange, {Num(10.5), Int(1), Int(10)}));
  EXPECT_FALSE(LogicalOf(kNrange, {Int(5), Int(10), Int(1)}));
}

TEST_F(NumberFunctionsTest, RandomIsTheCLibrarysGenerator) {
  // The sequence of the classic C library rand() with seed 1, and then with
  // seed 0.
  for (int expected : {41, 18467, 6334, 26500}) EXPECT_EQ(IntegerOf(kRandom, {}), expected);
  // An argument reseeds and the same call returns the first number of the new sequence. One step
  // multiplies the state by 214013, adds 2531011 and gives bits 16 to 30: from seed 0 that is
  // 2531011 / 65536 = 38, from seed 1 it is 2745024 / 65536 = 41.
  EXPECT_EQ(IntegerOf(kRandom, {Int(0)}), 38);
  for (int expected : {7719, 21238}) EXPECT_EQ(IntegerOf(kRandom, {}), expected);
  // A nonzero argument seeds with the clock's second.
  platform::FixedClock clock({2026, 12, 22, 10, 30, 0, 0});
  // The machine holds a pointer to this local clock, so the clock has to outlive the RANDOM calls
  // that follow.
  machine().clock = &clock;
  // The argument is tested before any truncation, so 0.5 counts as nonzero. Its value is not the
  // seed: second 0 gives 38 as seed 0 did, and second 1 below gives 41 as seed 1 did.
  EXPECT_EQ(IntegerOf(kRandom, {Num(0.5)}), 38);
  clock.Set({2026, 12, 22, 10, 30, 1, 0});
  EXPECT_EQ(IntegerOf(kRandom, {Int(-1)}), 41);
  EXPECT_EQ(IntegerOf(kRandom, {}), 18467);
  EXPECT_EQ(ErrorOf(kRandom, {Log(true)}), 3);
}

// `expected` is the signed reading of the 16 bits, so a result with the top bit set is written as
// a negative number.
struct BitCase {
  std::uint16_t function;
  std::vector<Value> args;
  int expected;
};

TEST_F(NumberFunctionsTest, BitsOfSixteenBitIntegers) {
  // Bit positions count from 1, so bit 8 of 255 is worth 128 and bit 16 is the sign. A position
  // below 1 acts as 1, and one above 16 changes nothing. Numeric arguments lose their fraction and
  // saturate: 1e9 becomes 32767.
  const BitCase kCases[] = {
      {kBitAnd, {Int(12), Int(10)}, 8},
      {kBitOr, {Int(12), Int(10)}, 14},
      {kBitAnd, {Num(12.9), Int(10)}, 8},
      {kBitOr, {Int(-32768), Int(1)}, -32767},
      {kBitNot, {Int(0)}, -1},
      {kBitNot, {Int(-1)}, 0},
      {kBitNot, {Int(255)}, -256},
      {kSetBit, {Int(0), Int(1)}, 1},
      {kSetBit, {Int(0), Int(17)}, 0},
      {kSetBit, {Int(0), Int(0)}, 1},
      {kSetBit, {Int(0), Int(-5)}, 1},
      {kSetBit, {Int(0), Int(16)}, -32768},
      {kSetBit, {Int(5), Int(2)}, 7},
      {kBitReset, {Int(255), Int(8)}, 127},
      {kBitReset, {Int(255), Int(0)}, 254},
      {kBitReset, {Int(-1), Int(16)}, 32767},
      {kBitReset, {Int(255), Int(17)}, 255},
      {kBitAnd, {Num(1e9), Int(-1)}, 32767},
  };
  for (const BitCase& c : kCases) {
    EXPECT_EQ(IntegerOf(c.function, c.args), c.expected) << "bit case " << &c - kCases;
  }
  EXPECT_FALSE(LogicalOf(kTestAnd, {Int(12), Int(3)}));
  EXPECT_TRUE(LogicalOf(kTestAnd, {Int(12), Int(4)}));
  EXPECT_FALSE(LogicalOf(kTestOr, {Int(0), Int(0)}));
  EXPECT_TRUE(LogicalOf(kTestOr, {Int(0), Int(5)}));
  // Arguments are truncated toward zero before the test, so -0.5 and 0.9 both count as 0.
  EXPECT_TRUE(LogicalOf(kTestOr, {Num(-0.5), Int(5)}));
  EXPECT_FALSE(LogicalOf(kTestOr, {Num(-0.5), Num(0.9)}));
}

TEST_F(NumberFunctionsTest, LogicalConversions) {
  // NTOL drops the fraction first, which makes 0.5 false and -1.5 true. The check must happen
  // before any narrowing to 16 bits, where 65536 would turn into 0.
  EXPECT_FALSE(LogicalOf(kNtol, {Num(0.5)}));
  EXPECT_TRUE(LogicalOf(kNtol, {Num(-1.5)}));
  EXPECT_FALSE(LogicalOf(kNtol, {Int(0)}));
  EXPECT_TRUE(LogicalOf(kNtol, {Int(-3)}));
  EXPECT_TRUE(LogicalOf(kNtol, {Num(65536)}));  // no wrap to 0
  EXPECT_FALSE(LogicalOf(kNtol, {Num(kNaN)}));
  EXPECT_EQ(NumericOf(kLton, {Log(true)}), 1.0);
  EXPECT_EQ(NumericOf(kLton, {Log(false)}), 0.0);
  EXPECT_EQ(TextOf(kLtoc, {Log(true)}), "Y");
  EXPECT_EQ(TextOf(kLtoc, {Log(false)}), "N");
  // The conversions from a logical take nothing else; neither 1 nor the text "T" is converted.
  EXPECT_EQ(ErrorOf(kLtoc, {Int(1)}), 5);
  EXPECT_EQ(ErrorOf(kLton, {Text("T")}), 5);
}

TEST_F(NumberFunctionsTest, ToIntAndToNum) {
  // TOINT truncates, saturates to 32 bits and keeps the low 16, unlike the bit functions, which
  // saturate to 16. So 70000 gives 70000 - 65536 = 4464, and 1e20 first becomes 2147483647, whose
  // low word is all ones, or -1. A date goes by its day number: 730135 - 11 x 65536 = 9239.
  const struct {
    Value arg;
    int expected;
  } kInts[] = {
      {Num(2.9), 2},       {Num(-2.9), -2}, {Int(-7), -7},   {Num(70000), 4464}, {Num(-65537), -1},
      {Day(730135), 9239}, {Num(1e20), -1}, {Num(-1e20), 0}, {Num(kNaN), 0},
  };
  for (const auto& c : kInts) EXPECT_EQ(IntegerOf(kToInt, {c.arg}), c.expected);
  EXPECT_EQ(NumericOf(kToNum, {Int(5)}), 5);
  EXPECT_EQ(NumericOf(kToNum, {Num(2.5)}), 2.5);
  EXPECT_EQ(NumericOf(kToNum, {Day(730135)}), 730135);
  // Even "5" is refused, although ABS and STR would read such a text as a number.
  for (const Value& v : {Text("5"), Log(true)}) {
    EXPECT_EQ(ErrorOf(kToInt, {v}), 99);
    EXPECT_EQ(ErrorOf(kToNum, {v}), 99);
  }
}

TEST_F(NumberFunctionsTest, ToStringIsTheDisplayTextInSeventeenColumns) {
  // The 17 columns apply to numbers; logicals and texts come back unpadded, with a text's trailing
  // blanks kept.
  EXPECT_EQ(TextOf(kToString, {Num(10.0 / 4)}), Right(17, "2.50"));
  EXPECT_EQ(TextOf(kToString, {Num(1.0 / 3)}), Right(17, "0.33333333"));
  EXPECT_EQ(TextOf(kToString, {Int(5)}), Right(17, "5"));
  EXPECT_EQ(TextOf(kToString, {Log(true)}), ".T.");
  EXPECT_EQ(TextOf(kToString, {Text("abc ")}), "abc ");
  EXPECT_EQ(TextOf(kToString, {Num(-0.0)}), Right(17, "0"));
  // A field of width 8 read by the statement does not narrow it, and the
  // statement's registers are as they were.
  machine().regs.expr_width = 8;
  machine().regs.expr_decimals = 2;
  machine().regs.stmt_param = 42;
  EXPECT_EQ(TextOf(kToString, {Num(123.456)}), Right(17, "123.46"));
  EXPECT_EQ(machine().regs.expr_width, 8);
  EXPECT_EQ(machine().regs.stmt_param, 42);
  // This call raises after the registers were set, so the check below shows that the width is also
  // restored when TOSTRING fails.
  EXPECT_EQ(ErrorOf(kToString, {testing::Pointer(Tag::kArray, nullptr)}), 76);
  EXPECT_EQ(machine().regs.expr_width, 8);
}

TEST_F(NumberFunctionsTest, ToStringAgreesWithTheOutputStatementsText) {
  machine().settings[interp::kFixed] = 1;
  for (const Value& v : {Num(2), Num(2.5), Num(-1234.5678), Num(1e25), Int(-32768), Log(false)}) {
    // The expected text is produced by the machine's own display routine instead of a literal, so
    // a change to one path that misses the other fails here.
    machine().stack.Push(v);
    const std::string shown = machine().ValueToText();
    EXPECT_EQ(TextOf(kToString, {v}), shown);
  }
}

TEST_F(NumberFunctionsTest, ToMoneyWords) {
  // A group of three digits that is zero gets no words, so 1001000.07 ends at THOUSAND. The sign
  // is judged after rounding, so -0.001 has no MINUS. The optional texts replace "AND " and "/100
  // DOLLARS" exactly as given: "TWELVE" and its blank, then "& ", "NO" and " CENTS".
  const TextCase kCases[] = {
      {{Num(1234.5)}, "ONE THOUSAND TWO HUNDRED THIRTY FOUR AND 50/100 DOLLARS"},
      {{Int(7)}, "SEVEN AND NO/100 DOLLARS"},
      {{Num(0.25)}, "ZERO AND 25/100 DOLLARS"},
      {{Num(0)}, "ZERO AND NO/100 DOLLARS"},
      {{Int(19)}, "NINETEEN AND NO/100 DOLLARS"},
      {{Int(20)}, "TWENTY AND NO/100 DOLLARS"},
      {{Int(115)}, "ONE HUNDRED FIFTEEN AND NO/100 DOLLARS"},
      {{Int(900)}, "NINE HUNDRED AND NO/100 DOLLARS"},
      {{Num(1000000)}, "ONE MILLION AND NO/100 DOLLARS"},
      {{Num(2000017)}, "TWO MILLION SEVENTEEN AND NO/100 DOLLARS"},
      {{Num(1001000.07)}, "ONE MILLION ONE THOUSAND AND 07/100 DOLLARS"},
      {{Num(999999999999999)},
       "NINE HUNDRED NINETY NINE TRILLION NINE HUNDRED NINETY NINE BILLION NINE HUNDRED "
       "NINETY NINE MILLION NINE HUNDRED NINETY NINE THOUSAND NINE HUNDRED NINETY NINE AND "
       "NO/100 DOLLARS"},
      // Cents are rounded before the words: no 100/100, and 00 is NO.
      {{Num(1.999)}, "TWO AND NO/100 DOLLARS"},
      {{Num(5.004)}, "FIVE AND NO/100 DOLLARS"},
      {{Num(0.125)}, "ZERO AND 13/100 DOLLARS"},
      {{Num(2.675)}, "TWO AND 67/100 DOLLARS"},
      {{Num(-5.5)}, "MINUS FIVE AND 50/100 DOLLARS"},
      {{Num(-0.001)}, "ZERO AND NO/100 DOLLARS"},
      {{Text("12"), Text("& "), Text(" CENTS")}, "TWELVE & NO CENTS"},
      {{Num(12.3), Text(""), Text("")}, "TWELVE 30"},
  };
  for (const TextCase& c : kCases) {
    EXPECT_EQ(TextOf(kToMoney, c.args), c.expected) << "TOMONEY case " << &c - kCases;
  }
}

TEST_F(NumberFunctionsTest, ToMoneyRefusals) {
  EXPECT_EQ(ErrorOf(kToMoney, {Num(5), Text("AND ")}), 111);  // the pair comes together
  EXPECT_EQ(ErrorOf(kToMoney, {Num(1e15)}), 6);               // no scale word above TRILLION
  EXPECT_EQ(ErrorOf(kToMoney, {Num(-1e20)}), 6);
  EXPECT_EQ(ErrorOf(kToMoney, {Num(kNaN)}), 6);
  EXPECT_EQ(ErrorOf(kToMoney, {Num(kInf)}), 6);
  // The surrounding texts must really be texts (111), while the amount follows the usual rule for
  // numbers, so "abc" raises 3.
  EXPECT_EQ(ErrorOf(kToMoney, {Num(5), Int(1), Text("x")}), 111);
  EXPECT_EQ(ErrorOf(kToMoney, {Text("abc")}), 3);
  // Long texts around the words are cut to the longest text a value holds.
  const std::string long_text(2000, 'x');
  // The result stops at 4 + 2000 + 2 + 40 = 2046 characters, which leaves 40 of the last text's
  // 2000.
  EXPECT_EQ(TextOf(kToMoney, {Int(1), Text(long_text), Text(long_text)}),
            "ONE " + long_text + "NO" + std::string(40, 'x'));
}

// Number text and VAL must not change with the process's LC_NUMERIC: under a
// locale with a decimal comma the C library would print and read "1,5".
TEST_F(NumberFunctionsTest, TextIsTheSameUnderACommaLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the buffer that
  // the returned pointer refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  // Locale names differ between systems. The first one accepted stays active for the rest of the
  // test.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = name;
      break;
    }
  }
  // Skipping without a restore is fine at this point: each attempt failed, and a failed setlocale
  // leaves the locale as it was.
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Confirms that the comma is really in effect; with a locale that prints a point, the checks
  // below would pass without proving anything.
  EXPECT_STREQ(probe, "1,5") << comma;
  EXPECT_EQ(TextOf(kStr, {Num(1.5), Int(6), Int(2)}), "  1.50");
  EXPECT_EQ(TextOf(kStr, {Num(-1234.5), Int(10), Int(-1)}), Right(10, "-1234.50"));
  EXPECT_EQ(TextOf(kStr, {Num(123456), Int(5), Int(-1)}), "1e+05");
  EXPECT_EQ(NumericOf(kVal, {Text("1.5")}), 1.5);
  EXPECT_EQ(NumericOf(kVal, {Text("1,5")}), 1);
  EXPECT_EQ(NumericOf(kRound, {Num(2.675), Int(2)}), 2.67);
  EXPECT_EQ(TextOf(kToString, {Num(2.5)}), Right(17, "2.50"));
  EXPECT_EQ(TextOf(kToMoney, {Num(3.25)}), "THREE AND 25/100 DOLLARS");
  // The locale belongs to the whole process and would leak into later tests. The checks above are
  // EXPECT and not ASSERT, so a failed one still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kr::functions
