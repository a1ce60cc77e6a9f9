/*
 * Calls TRANSFORM, function 54, with a value and a picture and compares the text that comes back.
 * Most tests hand a table of cases to the fixture, which makes each call and checks the result's
 * tag and text. Tests about settings or the width register change the machine first, so their
 * later calls run under that state. The length and error tests make their calls directly.
 */
#include "functions/transform_functions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "functions/function_testing.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Num;
using testing::Pointer;
using testing::Text;

constexpr std::uint16_t kTransform = 54;
constexpr std::int32_t k15Mar1991 = 726921;

// Pads on the left to `width`. The text must not be longer than that, since the unsigned
// subtraction would wrap; "5.00" at 17 gets 13 blanks.
std::string Right(std::size_t width, const std::string& text) {
  return std::string(width - text.size(), ' ') + text;
}

class TransformTest : public testing::FunctionTest {
 protected:
  TransformTest() : FunctionTest(TransformFunctions()) {}

  struct Case {
    Value value;
    std::string picture;
    std::string expected;
  };
  void ExpectTransforms(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const Value r = Call(kTransform, {c.value, Text(c.picture)});
      EXPECT_EQ(r.tag, Tag::kCharacter) << c.picture;
      EXPECT_EQ(r.text, c.expected) << "picture '" << c.picture << "'";
    }
  }
};

TEST_F(TransformTest, Numbers) {
  ExpectTransforms({
      {Num(1234.5), "9,999.99", "1,234.50"},
      {Num(5), "9,999", "    5"},
      {Num(5), "$$$$", "$$$5"},
      {Num(-5), "999", " -5"},
      {Num(-5), "$$$$", "$$-5"},
      {Num(12345.5), "9,999.99", "*,***.**"},
      {Num(-5), "@X 999", "  5 DB"},
      {Num(-5), "@( 999", "(  5)"},
      {Num(-5), "@< 999", "<  5>"},
      {Num(5), "@C 999", "  5 CR"},
      {Num(0), "@C 999", "  0 CR"},
      {Num(0), "@Z 999", "   "},
      {Num(1234.56), "@S10", " 1.235e+03"},
      {Num(1234.56), "@S5", "1e+03"},
      {Num(5551234), "@R 999-9999", "555-1234"},
      {Int(42), "9999", "  42"},
      {Int(-42), "@x 999", " 42 DB"},
      {Int(5), "", Right(17, "5.00")},  // the default template: 17 wide, 2 decimals
      {Num(2.5), "@N", Right(17, "2.50")},
  });
}

// A literal in a template replaces the character at its place unless @R is given. "1234567"
// through "999-9999" loses its 4, while @R inserts the hyphen and keeps all seven digits. A
// logical under "X" shows the first character of its display text ".T.", the period.
TEST_F(TransformTest, TextsDatesAndLogicals) {
  Value memo = Text("memo", Tag::kMemo);
  ExpectTransforms({
      {Text("abc"), "@!", "ABC"},
      {Text("1234567"), "@R 999-9999", "123-4567"},
      {Text("1234567"), "999-9999", "123-567"},
      {Text("abc"), "", "abc"},
      {memo, "@! X-XX", "M-MO"},
      {Day(k15Mar1991), "@D", "03/15/91"},
      {Day(k15Mar1991), "@E", "15-03-91"},
      {Day(k15Mar1991), "99-99-99", "03-15-91"},
      {Day(0), "@D", "  /  /  "},
      {Log(true), "L", "T"},
      {Log(false), "L", "F"},
      {Log(true), "Y", "Y"},
      {Log(false), "@Y", "N"},
      {Log(true), "X", "."},
      {Log(false), "", ".F."},
  });
}

// @D and @E keep their own order and separators whatever the date style, and follow only the
// century setting. "XXXX-XX" works on the display text 1991.03.15 instead, where the hyphen takes
// the place of the first period.
TEST_F(TransformTest, FollowsTheSettings) {
  interp::Settings& s = machine().settings;
  s[interp::kDecimals] = 3;
  s[interp::kCentury] = 1;
  s[interp::kDateStyle] = 3;  // yy.mm.dd
  ExpectTransforms({
      {Int(5), "@N", Right(17, "5.000")},
      {Num(2.5), "999.99", "  2.50"},  // a template's own decimals
      {Day(k15Mar1991), "@D", "03/15/1991"},
      {Day(k15Mar1991), "@E", "15-03-1991"},
      {Day(k15Mar1991), "XXXX-XX", "1991-03"},  // the display text in the date style
  });
}

// The width 10 must neither reach the result, which stays 17 wide, nor be lost: the register holds
// 10 again after the call.
TEST_F(TransformTest, NumbersShowSeventeenWideAndTheStatementKeepsItsWidth) {
  machine().regs.expr_width = 10;
  ExpectTransforms({{Num(5), "@N", Right(17, "5.00")}});
  EXPECT_EQ(machine().regs.expr_width, 10);
}

// The first picture uses 1023 digits and adds one literal, 1024 in all. The second would give 2048
// characters, so the two closing hyphens fall beyond 2046.
TEST_F(TransformTest, LongResultsAreCutToTheLongestText) {
  const std::string digits(2046, '1');
  const Value r = Call(kTransform, {Text(digits), Text("@R " + std::string(1023, 'X') + "-")});
  ASSERT_EQ(r.text.size(), 1024u);
  EXPECT_EQ(r.text.back(), '-');
  const Value cut = Call(kTransform, {Text(digits), Text("@R " + std::string(2046, 'X') + "--")});
  EXPECT_EQ(cut.text, digits);  // the literals past the longest text are cut
}

// The picture argument is taken first, so one that is not text fails whatever the value is. With a
// good picture, the conversion to display text raises before any template is applied. `cell` only
// supplies a non-null address.
TEST_F(TransformTest, Errors) {
  int cell = 0;
  struct Case {
    Value value, picture;
    int error;
  };
  const Case kCases[] = {
      {Num(5), Num(999), err::kNotAString},
      {Num(5), Log(true), err::kNotAString},
      {Pointer(Tag::kPicture, &cell), Text("XX"), err::kUnusableType},
      {Pointer(Tag::kArray, &cell), Text("XX"), err::kUnusableType},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ErrorOf(kTransform, {c.value, c.picture}), c.error)
        << "value tag " << static_cast<int>(c.value.tag);
  }
}

}  // namespace
}  // namespace kr::functions
