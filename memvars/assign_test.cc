/*
 * Exercises storing, converting and stepping values in variables and table fields. The fixture
 * gives a test its own small store, and the helpers build values and create variables of a chosen
 * type in it. StoreValue sets a variable's type along with its value, while Assign fits a value to
 * the type already there, and Step adds a signed delta. The conversion rules sit in a table of
 * cases, with results compared as text made by Shown. Fields go through a recording table instead
 * of the store.
 */
#include "memvars/assign.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "base/error_code.h"

namespace kr::memvars {
namespace {

// Being constexpr lets the result serve as a case label in Shown, where the entry's type is
// compared as a plain integer.
constexpr int T(Tag t) { return static_cast<int>(t); }

Value Day(std::int32_t d) {
  Value x;
  x.tag = Tag::kDate;
  x.date = d;
  return x;
}
Value Text(std::string s, Tag tag = Tag::kCharacter) {
  Value x;
  x.tag = tag;
  x.text = std::move(s);
  return x;
}

// A table that records the assignments it is asked for.
class RecordingTables : public FieldDirectory {
 public:
  FieldEntry* FindField(int, std::string_view) override { return nullptr; }
  int AreaOfAlias(std::string_view) override { return -1; }
  // Supplies a known current value, so a step of -1 on a field must come out as 40 if the value
  // was loaded first.
  void LoadValue(FieldEntry& f) override {
    ++loads;
    f.number = 41;
  }
  // Numbers are recorded through std::to_string and other values by their text, so one list shows
  // both what arrived and whether it was converted beforehand.
  Status AssignField(FieldEntry&, const Value& v, int length) override {
    assigned.push_back(v.tag == Tag::kNumeric ? std::to_string(v.number) : v.text);
    lengths.push_back(length);
    return Status::Ok();
  }
  int loads = 0;
  std::vector<std::string> assigned;
  std::vector<int> lengths;
};

class AssignTest : public ::testing::Test {
 protected:
  // Repeated calls with the same name give separate variables, which the loops and the array of
  // four in the tests below depend on.
  FieldEntry& Make(const std::string& name = "V") { return *store_.Create(name, kNoOwner).value(); }
  FieldEntry& MakeTyped(const Value& v, int decimals = 2) {
    FieldEntry& d = Make();
    // EXPECT is needed here because the ASSERT macros return without a value, which does not
    // compile in a function that returns a reference.
    EXPECT_TRUE(StoreValue(store_, d, v, decimals).ok());
    return d;
  }

  // The 400 bytes are few enough that a fourth text of 100 characters no longer fits.
  VariableStore store_{StoreConfig{32, 400}};
  AssignContext context_;
};

TEST_F(AssignTest, TypesTakeTheirDefaultWidths) {
  struct Case {
    Value value;
    int width, decimals;
  } cases[] = {
      {IntegerValue(5), 17, 0}, {LogicalValue(true), 1, 0}, {Day(5), 8, 0}, {NumericValue(1.5), 17, 3}, {Text("abcd"), 4, 0},
  };
  // The 3 passed as decimals shows up in the Numeric case alone; the other types must report 0
  // whatever is passed.
  for (const Case& c : cases) {
    FieldEntry& d = MakeTyped(c.value, 3);
    EXPECT_EQ(d.type, T(c.value.tag));
    EXPECT_EQ(d.width, c.width) << T(c.value.tag);
    EXPECT_EQ(d.decimals, c.decimals) << T(c.value.tag);
    EXPECT_TRUE(d.flags & kFlagChanged);
  }
}

TEST_F(AssignTest, ACharacterBufferGrowsButNeverShrinks) {
  FieldEntry& d = Make();
  for (const char* s : {"ab", "abcdef", "a"}) ASSERT_TRUE(StoreValue(store_, d, Text(s), 0).ok());
  EXPECT_EQ(d.width, 6);
  EXPECT_EQ(d.text, "a");
  // The charge follows the widest text stored so far, not the current one: "a" still occupies the
  // block made for "abcdef".
  EXPECT_EQ(store_.text().used(), TextSpace::BlockBytes(6));
  ASSERT_TRUE(StoreValue(store_, d, IntegerValue(3), 0).ok());  // another type frees the buffer
  EXPECT_EQ(store_.text().used(), 0);
  EXPECT_TRUE(d.text.empty());
}

TEST_F(AssignTest, AMemoValueIsStoredAsCharacter) {
  FieldEntry& d = MakeTyped(Text("memo text", Tag::kMemo));
  EXPECT_EQ(d.type, T(Tag::kCharacter));
  EXPECT_EQ(d.text, "memo text");
  Value marker;
  marker.tag = Tag::kMarker;
  EXPECT_EQ(StoreValue(store_, d, marker, 0).code(), err::kUnusableType);
}

TEST_F(AssignTest, TheTextSpaceIsABudgetThatReleasesGiveBack) {
  // 392 usable bytes; a 100-character text takes 108.
  std::string hundred(100, 'x');
  FieldEntry* v[4];
  for (int i = 0; i < 3; ++i) v[i] = &MakeTyped(Text(hundred));
  v[3] = &Make();
  // Three texts use 324 of 392 bytes, so 68 are left and the 108 for a fourth are refused.
  EXPECT_EQ(StoreValue(store_, *v[3], Text(hundred), 0).code(), err::kTextSpaceFull);
  EXPECT_EQ(v[3]->type, kTypeUnassigned);  // unchanged
  ASSERT_TRUE(store_.ReleaseOne(*v[1]).ok());
  // The room of a released variable in the middle is usable again.
  ASSERT_TRUE(StoreValue(store_, *v[3], Text(hundred), 0).ok());
  EXPECT_EQ(store_.text().used(), 3 * 108);
  // Growing a buffer counts only the difference.
  EXPECT_EQ(StoreValue(store_, *v[0], Text(std::string(170, 'y')), 0).code(), err::kTextSpaceFull);
  EXPECT_EQ(v[0]->text, hundred);
  ASSERT_TRUE(StoreValue(store_, *v[0], Text(std::string(160, 'y')), 0).ok());
}

TEST_F(AssignTest, SetTypeNeverTouchesATableField) {
  FieldEntry field;
  // Setting a work area makes the entry a table field; its type belongs to the table, so SetType
  // must refuse and leave the type as it was.
  field.area = 3;
  field.type = T(Tag::kNumeric);
  EXPECT_EQ(SetType(store_, field, T(Tag::kCharacter), 5, 0).code(), err::kKindMismatch);
  EXPECT_EQ(field.type, T(Tag::kNumeric));
}

struct ConvertCase {
  const char* what;
  Value start;  // the variable's first value; Marker: left unassigned
  int width;    // Character: the buffer the start value gives
  Value value;
  int error;
  int type;
  std::string text;  // Character result, or the number/date/logical as text
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter; without it
// a failing case would be shown as raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.what; }

// Numeric results carry their decimals after a slash, as in "2.250000/0", so a case can tell a
// changed value from changed decimals. Types without a label here give "?".
std::string Shown(const FieldEntry& d) {
  switch (d.type) {
    case T(Tag::kCharacter):
      return d.text;
    case T(Tag::kNumeric):
      return std::to_string(d.number) + "/" + std::to_string(d.decimals);
    case T(Tag::kDate):
      return std::to_string(d.date);
    case T(Tag::kLogical):
      return d.word ? "T" : "F";
    default:
      return "?";
  }
}

Value Unassigned() {
  Value x;
  x.tag = Tag::kMarker;
  return x;
}

// The test base comes from AssignTest, so the parameter support is added with WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConvertTest : public AssignTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTest, AssignmentConvertsToTheVariablesType) {
  const ConvertCase& c = GetParam();
  // Typed start values are made with MakeTyped's 2 decimals, which is where the "/2" in the
  // Numeric results comes from.
  FieldEntry& d = c.start.tag == Tag::kMarker ? Make() : MakeTyped(c.start);
  Value v = c.value;
  int length = ValueLength(v);
  EXPECT_EQ(Assign(store_, d, v, length, context_).code(), c.error) << c.what;
  // Type and value are checked after failures as well, because a refused assignment must leave
  // both untouched.
  EXPECT_EQ(d.type, c.type) << c.what;
  EXPECT_EQ(Shown(d), c.text) << c.what;
}

std::int32_t Mar15_91() { return *DayNumber(1991, 3, 15); }

// Error 0 means success. In the refused cases the expected text is the start value: the date stays
// 5 after "13/45/91", and the Numeric stays 1 after a date. Text read into a Numeric stops at the
// first character that cannot belong to the number, so "12.5abc" gives 12.5.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertTest,
    ::testing::Values(ConvertCase{"unassigned takes an Integer as Numeric 0", Unassigned(), 0,
                                  IntegerValue(5), 0, T(Tag::kNumeric), "5.000000/0"},
                      ConvertCase{"unassigned takes SET DECIMALS", Unassigned(), 0, NumericValue(1.5), 0,
                                  T(Tag::kNumeric), "1.500000/2"},
                      ConvertCase{"Integer becomes Numeric", IntegerValue(3), 0, NumericValue(2.25), 0,
                                  T(Tag::kNumeric), "2.250000/0"},
                      ConvertCase{"Logical from a letter", LogicalValue(false), 0, Text("yes"), 0,
                                  T(Tag::kLogical), "T"},
                      ConvertCase{"Logical from other letters", LogicalValue(true), 0, Text("no"), 0,
                                  T(Tag::kLogical), "F"},
                      ConvertCase{"Logical refuses a number", LogicalValue(true), 0, NumericValue(1), err::kWrongKind,
                                  T(Tag::kLogical), "T"},
                      ConvertCase{"Date from its text", Day(5), 0, Text("03/15/91"), 0,
                                  T(Tag::kDate), std::to_string(Mar15_91())},
                      ConvertCase{"Date keeps its value on a bad text", Day(5), 0, Text("13/45/91"),
                                  err::kInvalidDateText, T(Tag::kDate), "5"},
                      ConvertCase{"Numeric from decimal text", NumericValue(1), 0, Text("12.5abc"), 0,
                                  T(Tag::kNumeric), "12.500000/2"},
                      ConvertCase{"Numeric refuses a date", NumericValue(1), 0, Day(3), err::kWrongKind,
                                  T(Tag::kNumeric), "1.000000/2"},
                      ConvertCase{"Character from a Logical", Text("abc"), 3, LogicalValue(true), 0,
                                  T(Tag::kCharacter), "Y"},
                      ConvertCase{"a number keeps the leading blanks of its 17-wide text",
                                  Text("abcde"), 5, NumericValue(5), 0, T(Tag::kCharacter), "        "},
                      ConvertCase{"a longer text is cut to what the buffer grows to", Text("ab"), 2,
                                  Text("abcdef"), 0, T(Tag::kCharacter), "abcdef"},
                      ConvertCase{"Character from a date", Text("0123456789"), 10, Day(Mar15_91()),
                                  0, T(Tag::kCharacter), "03/15/91"}));

TEST_F(AssignTest, AssignmentFollowsPointersAndStopsAtReleasedTargets) {
  FieldEntry& target = MakeTyped(NumericValue(1));
  store_.Enroll(target);
  FieldEntry& p = Make("P");
  Value ptr;
  ptr.tag = Tag::kPointer;
  // The pointer holds the target's id rather than its address, so the store can notice later that
  // the target has been released.
  ptr.pointer = PointerPayload(target.id);
  ASSERT_TRUE(StoreValue(store_, p, ptr, 0).ok());
  ASSERT_TRUE(Assign(store_, p, NumericValue(7), 8, context_).ok());
  EXPECT_EQ(target.number, 7);
  // The value went to the target; the pointer variable itself must still be a Pointer.
  EXPECT_EQ(p.type, T(Tag::kPointer));
  ASSERT_TRUE(Step(store_, p, 1).ok());
  EXPECT_EQ(target.number, 8);
  ASSERT_TRUE(store_.ReleaseOne(target).ok());
  // With the target gone, both Assign and Step report the missing variable instead of overwriting
  // the pointer.
  EXPECT_EQ(Assign(store_, p, NumericValue(9), 8, context_).code(), err::kVariableNotFound);
  EXPECT_EQ(Step(store_, p, 1).code(), err::kVariableNotFound);
}

TEST_F(AssignTest, FieldsAreAssignedByTheirTableWithoutATypeChange) {
  RecordingTables tables;
  store_.set_fields(&tables);
  FieldEntry field;
  field.area = 1;
  field.type = T(Tag::kNumeric);
  ASSERT_TRUE(Assign(store_, field, Text("12"), 2, context_).ok());
  ASSERT_TRUE(Step(store_, field, -1).ok());
  // The text "12" reaches the table unconverted although the field is Numeric, since conversion is
  // the table's task. The step arrives as the finished number: 41 loaded, minus 1.
  EXPECT_EQ(tables.assigned, (std::vector<std::string>{"12", std::to_string(40.0)}));
  // The single load belongs to Step, which needs the current value; a plain assignment must not
  // ask for it.
  EXPECT_EQ(tables.loads, 1);
  EXPECT_EQ(field.type, T(Tag::kNumeric));
  field.type = T(Tag::kCharacter);
  EXPECT_EQ(Step(store_, field, 1).code(), err::kKindMismatch);
  // Passing null makes field assignments fail as they do with no table open. It also drops the
  // store's pointer to the local table, which ends before the fixture's store does.
  store_.set_fields(nullptr);
  EXPECT_EQ(Assign(store_, field, Text("x"), 1, context_).code(), err::kWorkAreaTable);
}

TEST_F(AssignTest, StepsChangeByOneAndIntegersOverflowIntoNumeric) {
  struct Case {
    Value start;
    int delta, error, type;
    std::string shown;
  } cases[] = {
      {IntegerValue(32767), 1, 0, T(Tag::kNumeric), "32768.000000/0"},
      {IntegerValue(-32768), -1, 0, T(Tag::kNumeric), "-32769.000000/0"},
      {NumericValue(1.5), -1, 0, T(Tag::kNumeric), "0.500000/2"},
      {Day(100), 1, 0, T(Tag::kDate), "101"},
      {Text("abc"), 1, err::kKindMismatch, T(Tag::kCharacter), "abc"},
      {LogicalValue(true), -1, err::kKindMismatch, T(Tag::kLogical), "T"},
  };
  for (const Case& c : cases) {
    FieldEntry& d = MakeTyped(c.start);
    EXPECT_EQ(Step(store_, d, c.delta).code(), c.error);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(Shown(d), c.shown);
  }
  // Inside the 16-bit range the type must stay Integer. The value is read from word directly, as
  // Shown has no form for an Integer.
  FieldEntry& small = MakeTyped(IntegerValue(41));
  ASSERT_TRUE(Step(store_, small, 1).ok());
  EXPECT_EQ(small.type, T(Tag::kInteger));
  EXPECT_EQ(small.word, 42);
}

}  // namespace
}  // namespace kr::memvars
