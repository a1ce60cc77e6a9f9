/*
 * Runs ACOPY, AFILL, ASCAN and AGETSTR by function number, the way a program's call reaches them,
 * and checks results, error codes and the state of the arrays afterwards. The fixture creates
 * variables in the machine's store and fills them; a call then refers to them by name, while the
 * test keeps direct references to inspect the elements. Script-side element numbers count from 1
 * and the elements vector from 0, so element 3 in a call is elements[2] in a check. Elements never
 * assigned matter throughout, because ASCAN matches them with anything and AGETSTR stops at them.
 */
#include "functions/array_functions.h"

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
using testing::Text;

// These must agree with the numbers in the table that ArrayFunctions returns.
constexpr std::uint16_t kAcopy = 67, kAfill = 71, kAscan = 178, kAgetstr = 234;

// The tag makes the value a reference to a variable. Plain text with the same letters is refused
// with 110 where an array is expected.
Value Name(std::string_view name) { return Text(name, Tag::kName); }
constexpr int T(Tag t) { return static_cast<int>(t); }

class ArrayFunctionsTest : public testing::FunctionTest {
 protected:
  ArrayFunctionsTest() : FunctionTest(ArrayFunctions()) {}

  FieldEntry& Variable(std::string_view name) {
    Result<FieldEntry*> d = machine().vars.Create(name, kNoOwner);
    EXPECT_TRUE(d.ok());
    return **d;
  }
  // With columns left at 0 the array has one dimension, as ACOPY and AFILL require.
  FieldEntry& Array(std::string_view name, int rows, int columns = 0) {
    FieldEntry& d = Variable(name);
    EXPECT_TRUE(memvars::Declare(machine().vars, d, rows, columns).ok());
    return d;
  }
  void Set(FieldEntry& d, const Value& v) {
    EXPECT_TRUE(memvars::StoreValue(machine().vars, d, v, 2).ok());
  }
  // An array of n Numerics 1..n.
  FieldEntry& Counting(std::string_view name, int n) {
    FieldEntry& a = Array(name, n);
    for (int i = 0; i < n; ++i) Set(a.elements[i], Num(i + 1));
    return a;
  }
  // The tag is checked before word is used, since word carries the result only for an Integer
  // value.
  int Number(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    EXPECT_EQ(v.tag, Tag::kInteger);
    return v.word;
  }
};

TEST_F(ArrayFunctionsTest, AscanMatchesByTheElementsType) {
  FieldEntry& a = Array("A", 10);
  Set(a.elements[0], Int(5));
  Set(a.elements[1], Text("abc  "));
  // Element 3 was never assigned: it matches whatever is searched for.
  for (const Value& v : {Text("zzz"), Log(true), Day(9), Num(1.5)})
    EXPECT_EQ(Number(kAscan, {Name("A"), v}), 3);
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(5)}), 1);
  EXPECT_EQ(Number(kAscan, {Name("A"), Num(5.9)}), 1);  // truncated to the integer 5
  EXPECT_EQ(Number(kAscan, {Name("A"), Text("abc")}), 2);
  EXPECT_EQ(Number(kAscan, {Name("A"), Text("abc    ")}), 2);  // trailing blanks do not count
  EXPECT_EQ(Number(kAscan, {Name("A"), Text("ab")}), 3);
  EXPECT_EQ(Number(kAscan, {Name("a"), Int(5)}), 1);  // names are upper-cased

  // All five elements are assigned here, so a search without a match gives 0 instead of stopping
  // at an unassigned element.
  FieldEntry& b = Array("B", 5);
  Set(b.elements[0], Num(2.5));
  Set(b.elements[1], Log(false));
  Set(b.elements[2], Day(730135));
  Set(b.elements[3], Text(""));
  Set(b.elements[4], Num(7));
  EXPECT_EQ(Number(kAscan, {Name("B"), Num(2.5)}), 1);
  // 2.5 is compared with 2 as it stands. Truncation applies only when the element is an Integer
  // and the searched value a Numeric.
  EXPECT_EQ(Number(kAscan, {Name("B"), Int(2)}), 0);  // a Numeric element wants the exact value
  EXPECT_EQ(Number(kAscan, {Name("B"), Int(7)}), 5);
  EXPECT_EQ(Number(kAscan, {Name("B"), Log(false)}), 2);
  EXPECT_EQ(Number(kAscan, {Name("B"), Day(730135)}), 3);
  EXPECT_EQ(Number(kAscan, {Name("B"), Text("   ")}), 4);  // two empty texts match
}

TEST_F(ArrayFunctionsTest, AscanComparesAtMost263CharactersOfAnElement) {
  FieldEntry& a = Array("A", 1);
  Set(a.elements[0], Text(std::string(263, 'x') + "tail"));
  // The element is cut to 263 characters before the comparison, so "tail" is never seen. The
  // searched text is not cut, which is why 264 characters cannot match in the next check.
  EXPECT_EQ(Number(kAscan, {Name("A"), Text(std::string(263, 'x'))}), 1);
  EXPECT_EQ(Number(kAscan, {Name("A"), Text(std::string(264, 'x'))}), 0);
}

TEST_F(ArrayFunctionsTest, AscanStartAndCount) {
  Counting("A", 10);
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(1), Int(2)}), 0);  // elements 2-10
  // The result is the position in the whole array, not within the searched range: the ninth
  // element looked at, from start 2, is number 10.
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(10), Int(2)}), 10);
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(5), Int(2), Int(3)}), 0);  // elements 2-4
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(4), Int(2), Int(3)}), 4);
  EXPECT_EQ(Number(kAscan, {Name("A"), Int(4), Int(2), Int(0)}), 0);
  // A two-dimensional array is searched row by row.
  FieldEntry& t = Array("T", 2, 3);
  // With three columns, elements[4] is row 2, column 2, which is number 5. The search starts at 4
  // because elements 1 to 3 are unassigned and would match at once; element 4 gets a 1 for the
  // same reason.
  Set(t.elements[4], Int(9));
  Set(t.elements[3], Int(1));
  EXPECT_EQ(Number(kAscan, {Name("T"), Int(9), Int(4)}), 5);
}

TEST_F(ArrayFunctionsTest, ArgumentErrors) {
  Counting("A", 10);
  Counting("B", 5);
  Array("T", 2, 2);
  Set(Variable("N"), Num(1));
  // ASCAN and AFILL reject this value by its tag, so the null block is not touched.
  Value block;
  block.tag = Tag::kExpression;
  block.block = nullptr;
  // Arguments are taken from the last to the first, so a bad count or value is reported before the
  // array is looked at. For ranges the limit is size - start + 1: starting at 2 in ten elements
  // leaves 9, so a count of 10 gives 131, and ACOPY of 5 elements to target start 7 fails because
  // only 4 are left. ACOPY checks for copying onto itself before it checks dimensions and ranges.
  struct Case {
    std::uint16_t function;
    std::vector<Value> args;
    int error;
  } cases[] = {
      {kAscan, {Name("A"), Int(1), Int(0)}, 131},  // a start below 1
      {kAscan, {Name("A"), Int(1), Int(11)}, 131},
      {kAscan, {Name("A"), Int(1), Int(2), Int(10)}, 131},  // runs past the end
      {kAscan, {Name("A"), Int(1), Int(1), Int(-1)}, 131},
      {kAscan, {Name("A"), Text("x", Tag::kMemo)}, 76},
      {kAscan, {Name("A"), block}, 76},
      {kAscan, {Name("N"), Int(1)}, 132},
      {kAscan, {Name("NOSUCH"), Int(1)}, 2},
      {kAscan, {Int(1), Int(1)}, 110},
      {kAscan, {Text("A"), Int(1)}, 110},
      {kAscan, {Name("A"), Int(1), Text("x")}, 3},
      {kAcopy, {Name("A"), Name("B"), Int(3), Int(8)}, 131},  // 8 elements into 5
      {kAcopy, {Name("A"), Name("B")}, 131},
      {kAcopy, {Name("B"), Name("A"), Int(1), Int(5), Int(7)}, 131},
      {kAcopy, {Name("B"), Name("A"), Int(0)}, 131},
      {kAcopy, {Name("A"), Name("A")}, 94},
      {kAcopy, {Name("T"), Name("A")}, 131},
      {kAcopy, {Name("A"), Name("T")}, 131},
      {kAcopy, {Name("A"), Name("N")}, 132},
      {kAfill, {Name("A"), block}, 76},
      {kAfill, {Name("A"), Text("m", Tag::kMemo)}, 76},
      {kAfill, {Name("T"), Int(1)}, 131},
      {kAfill, {Name("A"), Int(1), Int(5), Int(7)}, 131},
      {kAfill, {Name("N"), Int(1)}, 132},
      {kAgetstr, {Int(3)}, 110},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.function, c.args), c.error) << c.function;
}

TEST_F(ArrayFunctionsTest, AcopyCopiesTypeLengthDecimalsAndText) {
  FieldEntry& a = Array("A", 10);
  Set(a.elements[2], Text("three"));
  Set(a.elements[3], Day(4));
  Set(a.elements[4], Num(5.5));
  // Set directly, so that the copy can be told from one that takes its decimals from elsewhere.
  a.elements[4].decimals = 3;
  Set(a.elements[5], Log(true));
  FieldEntry& b = Counting("B", 5);
  // Taken before the copy so that the growth can be measured: of the four elements copied only
  // "three" needs a buffer, hence a single block for 5 characters.
  int used = machine().vars.text().used();

  // Source elements 3 to 6 go to target elements 2 to 5, so a.elements[2] ends up in
  // b.elements[1].
  EXPECT_EQ(Number(kAcopy, {Name("A"), Name("B"), Int(3), Int(4), Int(2)}), 4);
  EXPECT_EQ(b.elements[0].number, 1.0);  // before the target start: untouched
  EXPECT_EQ(b.elements[1].type, T(Tag::kCharacter));
  EXPECT_EQ(b.elements[1].text, "three");
  EXPECT_EQ(b.elements[1].width, a.elements[2].width);
  EXPECT_EQ(b.elements[2].type, T(Tag::kDate));
  EXPECT_EQ(b.elements[2].date, 4);
  EXPECT_EQ(b.elements[3].number, 5.5);
  EXPECT_EQ(b.elements[3].decimals, 3);
  EXPECT_EQ(b.elements[4].type, T(Tag::kLogical));
  // The copied text has a buffer of its own.
  EXPECT_EQ(machine().vars.text().used(), used + memvars::TextSpace::BlockBytes(5));
  a.elements[2].text = "other";
  EXPECT_EQ(b.elements[1].text, "three");

  // The default count runs from the start to the end of the source.
  Counting("C", 3);
  // Start 2 of three elements leaves a count of 3 - 2 + 1 = 2, and the values 2 and 3 land at the
  // target's default start, 1.
  EXPECT_EQ(Number(kAcopy, {Name("C"), Name("A"), Int(2)}), 2);
  EXPECT_EQ(a.elements[0].number, 2.0);
  EXPECT_EQ(a.elements[1].number, 3.0);
}

// The five texts fit into the text space once but not twice. Room is checked element by element,
// before the target's old data is freed, so a copy that stops midway keeps the elements already
// copied.
TEST_F(ArrayFunctionsTest, AcopyStopsWhenTheTextSpaceIsFull) {
  FieldEntry& a = Array("A", 5);
  for (FieldEntry& e : a.elements) Set(e, Text(std::string(2000, 'x')));
  Array("B", 5);
  EXPECT_EQ(ErrorOf(kAcopy, {Name("A"), Name("B")}), 123);
}

TEST_F(ArrayFunctionsTest, AfillStoresTheValueWithItsWidth) {
  // AFILL takes the decimals from this setting, not from the value.
  machine().settings[interp::kDecimals] = 4;
  FieldEntry& a = Array("A", 10);
  EXPECT_EQ(Number(kAfill, {Name("A"), Int(5)}), 10);
  for (const FieldEntry& e : a.elements) {
    EXPECT_EQ(e.type, T(Tag::kNumeric));  // an Integer is stored as a Numeric
    EXPECT_EQ(e.number, 5.0);
    EXPECT_EQ(e.width, 17);
    EXPECT_EQ(e.decimals, 4);
  }
  // Start 3 and count 2 change elements[2] and elements[3]; elements[4] must still hold the
  // Numeric of the first fill.
  EXPECT_EQ(Number(kAfill, {Name("A"), Log(true), Int(3), Int(2)}), 2);
  EXPECT_EQ(a.elements[2].type, T(Tag::kLogical));
  EXPECT_EQ(a.elements[2].width, 2);
  EXPECT_EQ(a.elements[3].word, 1);
  EXPECT_EQ(a.elements[4].type, T(Tag::kNumeric));
  // Without a count the fill runs to the end: 10 - 9 + 1 = 2 elements. The width of a text is its
  // length plus 2, so "ab" gives 4.
  EXPECT_EQ(Number(kAfill, {Name("A"), Text("ab"), Int(9)}), 2);
  EXPECT_EQ(a.elements[8].text, "ab");
  EXPECT_EQ(a.elements[9].width, 4);
  EXPECT_EQ(Number(kAfill, {Name("A"), Day(77), Int(1), Int(1)}), 1);
  EXPECT_EQ(a.elements[0].date, 77);
  EXPECT_EQ(a.elements[0].width, 8);
}

TEST_F(ArrayFunctionsTest, AgetstrJoinsTextElements) {
  FieldEntry& a = Array("A", 5);
  Set(a.elements[0], Text("a"));
  Set(a.elements[1], Text("b"));
  Set(a.elements[2], Num(5));
  Set(a.elements[3], Text("c"));
  // The Numeric in element 3 ends the joining, so the "c" behind it is left out.
  EXPECT_EQ(Call(kAgetstr, {Name("A")}).text, "a;b");
  // Unassigned elements are not Character, so the joining ends at the first one.
  Array("E", 2);
  EXPECT_EQ(Call(kAgetstr, {Name("E")}).text, "");
  Set(Variable("S"), Text("hello"));
  EXPECT_EQ(Call(kAgetstr, {Name("S")}).text, "hello");
  Set(Variable("N"), Num(5));
  EXPECT_EQ(Call(kAgetstr, {Name("N")}).text, "");

  FieldEntry& big = Array("BIG", 3);
  for (FieldEntry& e : big.elements) Set(e, Text(std::string(1000, 'x')));
  std::string s = Call(kAgetstr, {Name("BIG")}).text;
  // Each text adds 1001 characters with its separator, so the third takes the total to 3003, over
  // the limit, and the result is cut to 2046.
  ASSERT_EQ(s.size(), 2046u);
  EXPECT_EQ(s.substr(999, 3), "x;x");
  // A result that fits loses its last separator, but a cut one has its final character replaced by
  // ";".
  EXPECT_EQ(s.back(), ';');
}

}  // namespace
}  // namespace kr::functions
