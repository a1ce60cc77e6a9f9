/*
 * Checks which argument IIF and its typed forms give back, with which type, and which error a
 * wrong argument raises. Each case hands a function number and the arguments in written order to
 * Call, or to ErrorOf where an error is expected. IIF chooses its form by the last argument, so
 * the number cases run through both IIF and IIFN to show that they agree.
 */
#include "functions/conditional_functions.h"

#include <vector>

#include <gtest/gtest.h>

#include "functions/function_testing.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

// These must match the numbers in kRows, since the calls below name a function only by its number.
constexpr std::uint16_t kIif = 15, kIifc = 34, kIifd = 57, kIifl = 74, kIifn = 148;

class ConditionalTest : public testing::FunctionTest {
 protected:
  ConditionalTest() : FunctionTest(ConditionalFunctions()) {}
};

TEST_F(ConditionalTest, PicksTheSecondOrThirdArgumentByTheCondition) {
  Value v = Call(kIif, {Log(true), Day(730135), Day(719178)});
  EXPECT_EQ(v.tag, Tag::kDate);
  EXPECT_EQ(v.date, 730135);
  v = Call(kIif, {Log(false), Day(730135), Day(719178)});
  EXPECT_EQ(v.date, 719178);

  v = Call(kIif, {Log(false), Text("yes"), Text("no")});
  EXPECT_EQ(v.tag, Tag::kCharacter);
  EXPECT_EQ(v.text, "no");
  // IIFC takes a memo as its third argument, while IIF raises 75 for one because its switch has no
  // memo case.
  v = Call(kIifc, {Log(true), Text("yes"), Text("no", Tag::kMemo)});
  EXPECT_EQ(v.text, "yes");

  v = Call(kIif, {Log(true), Log(false), Log(true)});
  EXPECT_EQ(v.tag, Tag::kLogical);
  EXPECT_EQ(v.word, 0);
  v = Call(kIifl, {Log(false), Log(false), Log(true)});
  EXPECT_EQ(v.word, 1);
}

TEST_F(ConditionalTest, NonzeroLogicalIsTrue) {
  Value minus_two = Log(true);
  // Any nonzero word counts as true: a test against 1 would pick the third argument here and give
  // 2.
  minus_two.word = -2;
  EXPECT_EQ(Call(kIifd, {minus_two, Day(1), Day(2)}).date, 1);
}

TEST_F(ConditionalTest, NumbersAlwaysComeBackAsDoubles) {
  for (std::uint16_t number : {kIif, kIifn}) {
    Value v = Call(number, {Log(true), Int(1), Int(2)});
    EXPECT_EQ(v.tag, Tag::kNumeric) << number;
    EXPECT_EQ(v.number, 1.0);
    // The false condition picks the Integer -3, which PushNumeric turns into -3.0.
    v = Call(number, {Log(false), Num(1.5), Int(-3)});
    EXPECT_EQ(v.tag, Tag::kNumeric);
    EXPECT_EQ(v.number, -3.0);
  }
  // A text that reads as a number is a number.
  Value v = Call(kIifn, {Log(true), Text("12"), Int(2)});
  EXPECT_EQ(v.tag, Tag::kNumeric);
  EXPECT_EQ(v.number, 12.0);
}

TEST_F(ConditionalTest, WrongArgumentsRaiseTheirTakeErrors) {
  struct Case {
    std::uint16_t number;
    std::vector<Value> args;
    int error;
  };
  // An expression tag matches no case in IIF's switch, so it ends in the default with 75.
  Value block;
  block.tag = Tag::kExpression;
  block.block = nullptr;
  const Case cases[] = {
      {kIif, {Log(true), Text("a", Tag::kMemo), Text("b", Tag::kMemo)}, 75},  // a memo last
      {kIif, {Log(true), Int(1), block}, 75},
      {kIif, {Int(1), Int(1), Int(2)}, 5},          // the condition is a logical
      {kIif, {Log(true), Int(5), Text("x")}, 111},  // the form follows the last argument
      {kIif, {Log(true), Day(5), Int(1)}, 3},
      {kIif, {Log(true), Int(1), Log(false)}, 5},
      {kIifn, {Log(true), Text("A1"), Int(2)}, 3},
      {kIifn, {Log(true), Int(1), Text("Y")}, 3},  // Y is a logical text, not a number
      {kIifd, {Log(true), Int(5), Day(2)}, 4},
      {kIifc, {Log(true), Text("a"), Int(2)}, 111},
      {kIifl, {Text("T"), Log(true), Log(false)}, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.number, c.args), c.error) << c.number;
}

}  // namespace
}  // namespace kr::functions
