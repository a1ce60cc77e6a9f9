/*
 * Calls each idle function by number and checks that it leaves one result, either its own argument
 * or an empty value of the right class, and that missing arguments raise an error.
 */
#include "functions/idle_functions.h"

#include <vector>

#include <gtest/gtest.h>

#include "functions/function_testing.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Text;

class IdleFunctionsTest : public testing::FunctionTest {
 protected:
  IdleFunctionsTest() : FunctionTest(IdleFunctions()) {}
};

TEST_F(IdleFunctionsTest, OneArgumentNumbersGiveTheirArgumentBack) {
  for (std::uint16_t number : {12, 248, 290, 297}) {
    Value v = Call(number, {Text("as it was")});
    EXPECT_EQ(v.tag, Tag::kCharacter) << number;
    EXPECT_EQ(v.text, "as it was");
    // A date after a text shows that the value passes through whatever its class.
    v = Call(number, {Day(42)});
    EXPECT_EQ(v.tag, Tag::kDate) << number;
    EXPECT_EQ(v.date, 42);
  }
}

TEST_F(IdleFunctionsTest, OthersDropTheirArgumentsAndGiveTheNeutralValue) {
  struct Case {
    std::uint16_t number;
    std::vector<Value> args;
    Tag tag;
  } cases[] = {
      {162, {}, Tag::kLogical},
      {188, {}, Tag::kCharacter},
      {251, {Text("picture"), Int(2)}, Tag::kLogical},
      {267, {Text("a"), Int(1), Int(2), Int(3), Int(4), Log(true)}, Tag::kLogical},
      {295, {}, Tag::kLogical},
      {296, {}, Tag::kCharacter},
  };
  for (const Case& c : cases) {
    Value v = Call(c.number, c.args);
    ASSERT_EQ(v.tag, c.tag) << c.number;
    // The neutral value is false for a Logical and an empty text for a Character.
    if (c.tag == Tag::kLogical)
      EXPECT_EQ(v.word, 0) << c.number;
    else
      EXPECT_EQ(v.text, "") << c.number;
  }
}

TEST_F(IdleFunctionsTest, AMissingArgumentIsStackMisuse) {
  // Number 12 finds no value to give back, and 251 has only one of its two arguments to drop.
  EXPECT_EQ(ErrorOf(12, {}), 44);
  EXPECT_EQ(ErrorOf(251, {Int(1)}), 44);
}

}  // namespace
}  // namespace kr::functions
