/*
 * Calls TYPE and EMPTY, functions 11 and 64, on prepared values. TYPE is tested along both of its
 * routes: the tag of a value that is not Character, and the lookup of a Character text as a name,
 * which needs variables created in the machine's store beforehand. EMPTY is tested with the tags
 * it accepts, which give a logical, and with tags it refuses, which raise an error.
 */
#include "functions/value_functions.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "functions/function_testing.h"
#include "memvars/arrays.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Num;
using testing::Pointer;
using testing::Text;

constexpr std::uint16_t kType = 11, kEmpty = 64;

class ValueFunctionsTest : public testing::FunctionTest {
 protected:
  ValueFunctionsTest() : FunctionTest(ValueFunctions()) {}
};

// TYPE looks only at the tag here, so the null block and the address of `cell` serve as payloads.
// "\xFF" is the single byte 255 that stands for a tag without a letter.
TEST_F(ValueFunctionsTest, TypeGivesTheLetterOfTheValue) {
  int cell = 0;
  Value block;
  block.tag = Tag::kExpression;
  block.block = nullptr;
  Value ref;
  ref.tag = Tag::kRef;
  ref.word = 0;
  struct Case {
    Value value;
    std::string letter;
  } cases[] = {
      {Int(1), "N"},
      {Num(2.5), "N"},
      {Log(false), "L"},
      {Day(0), "D"},
      {Text("memo text", Tag::kMemo), "M"},
      {block, "E"},
      {Pointer(Tag::kPicture, &cell), "P"},
      {Pointer(Tag::kArray, &cell), "\xFF"},
      {Pointer(Tag::kPointer, &cell), "\xFF"},
      {ref, "\xFF"},
  };
  for (const Case& c : cases) {
    Value v = Call(kType, {c.value});
    EXPECT_EQ(v.tag, Tag::kCharacter);
    EXPECT_EQ(v.text, c.letter) << "tag " << int(c.value.tag);
  }
}

// The text is looked up as a name and is not evaluated: "1+2" gives "C", not the "N" of its sum.
TEST_F(ValueFunctionsTest, TypeOfATextNamingNoVariableIsC) {
  for (const char* name : {"X", "", "1+2", "A->NAME"})
    EXPECT_EQ(Call(kType, {Text(name)}).text, "C") << name;
}

TEST_F(ValueFunctionsTest, TypeOfATextNamingAVariableIsThatVariablesType) {
  memvars::VariableStore& vars = machine().vars;
  auto make = [&](std::string_view name) -> FieldEntry& {
    Result<FieldEntry*> d = vars.Create(name, kNoOwner);
    EXPECT_TRUE(d.ok());
    return **d;
  };
  // X is the variable that P refers to below; the pointer carries its id, so X has to exist before
  // P is stored.
  FieldEntry& x = make("X");
  vars.Enroll(x);
  ASSERT_TRUE(memvars::StoreValue(vars, x, Num(1), 2).ok());
  ASSERT_TRUE(memvars::StoreValue(vars, make("S"), Text("abc"), 2).ok());
  ASSERT_TRUE(memvars::StoreValue(vars, make("ABCDEFGHIJ"), Day(3), 2).ok());
  ASSERT_TRUE(memvars::Declare(vars, make("ARR"), 3, 0).ok());
  make("NEW");  // created, never assigned
  // A parameter passed by reference: a Pointer to X.
  ASSERT_TRUE(
      memvars::StoreValue(vars, make("P"), Pointer(Tag::kPointer, PointerPayload(x.id)), 2).ok());
  // "ABCDEFGHIJK" is cut to ten characters and so finds the date variable. "A->X" looks in work
  // area A and misses the memory variable X, while "M->X" finds it. NEW is found but has no value,
  // so it gives 255 and not the "C" of an unknown name. P gives the type of X, not that of a
  // pointer.
  struct Case {
    const char* text;
    const char* letter;
  } cases[] = {
      {"X", "N"},           {"x", "N"},      {"M->X", "N"},   {"A->X", "C"}, {"S", "C"},
      {"ABCDEFGHIJK", "D"}, {"ARR", "\xFF"}, {"NEW", "\xFF"}, {"P", "N"},    {"Y", "C"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(kType, {Text(c.text)}).text, c.letter) << c.text;
}

// Negative zero compares equal to 0.0 and is empty; a NaN equals nothing and is not. The text "  /
// /  " looks like a blank date, but a slash is neither a blank nor a period, so as text it is not
// empty.
TEST_F(ValueFunctionsTest, EmptyByTag) {
  int cell = 0;
  Value nan_number = Num(std::numeric_limits<double>::quiet_NaN());
  struct Case {
    Value value;
    bool empty;
  } cases[] = {
      {Int(0), true},
      {Int(-1), false},
      {Log(false), true},
      {Log(true), false},
      {Day(0), true},
      {Day(1), false},
      {Num(0.0), true},
      {Num(-0.0), true},
      {Num(1e-300), false},
      {nan_number, false},
      {Text(""), true},
      {Text("..."), true},
      {Text("  .  "), true},
      {Text("  /  /  "), false},
      {Text(" x "), false},
      {Pointer(Tag::kPicture, nullptr), true},
      {Pointer(Tag::kPicture, &cell), false},
  };
  for (const Case& c : cases) {
    Value v = Call(kEmpty, {c.value});
    EXPECT_EQ(v.tag, Tag::kLogical);
    EXPECT_EQ(v.word != 0, c.empty)
        << "tag " << int(c.value.tag) << " text [" << c.value.text << "]";
  }
}

// The tag decides before the content is looked at, so even a memo with no text raises 76.
TEST_F(ValueFunctionsTest, EmptyRefusesMemosAndUntypedValues) {
  int cell = 0;
  EXPECT_EQ(ErrorOf(kEmpty, {Text("", Tag::kMemo)}), 76);
  EXPECT_EQ(ErrorOf(kEmpty, {Pointer(Tag::kArray, &cell)}), 76);
}

}  // namespace
}  // namespace kr::functions
