// The work-area functions over tables in an in-memory file system: the area
// arguments and their ranges, the counts, the end flags, SELECT and BSEARCH.
#include "functions/database_functions.h"

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "db/dbf_test_util.h"
#include "functions/function_testing.h"
#include "interp/table_fields.h"

namespace kr::functions {
namespace {

using testing::Int;
using testing::Num;
using testing::Text;

// The numbers must match kRows in the functions' source.
constexpr int kRecno = 85, kRecCount = 105, kRecSize = 106, kEof = 58, kBof = 59;
constexpr int kDeleted = 60, kDbf = 39, kFieldCount = 99, kFieldName = 21, kUsed = 240;
constexpr int kSelect = 98, kBsearch = 197, kLastUpdate = 152;

// FRUIT C8 holding APPLE, BERRY and CHERRY, in ascending order.
std::string FruitTable() {
  // Each record is a flag byte and eight characters, which gives the RECSIZE of 9 expected below.
  // The "*" before BERRY marks record 2 as deleted, and the DELETED check relies on it.
  return db::testing_dbf::FromHex(
             "03 7C 05 11  03 00 00 00  41 00  09 00  0000000000000000 0000000000000000 00000000"
             "4652554954 000000000000 43 00000000 08 00 0000000000000000000000000000"
             "0D") +
         " APPLE   *BERRY    CHERRY  ";
}

// Gives each test both table files but opens neither; a test places them with UseIn and sets
// cur_area itself.
class DatabaseFunctionsTest : public testing::FunctionTest {
 protected:
  DatabaseFunctionsTest() : FunctionTest(DatabaseFunctions()) {
    // EXPECT is used because a gtest ASSERT returns from its function and cannot stand in a
    // constructor.
    EXPECT_TRUE(fs_.WriteFile("/FRUIT.DBF", FruitTable()).ok());
    EXPECT_TRUE(fs_.WriteFile("/SMALL.DBF", db::testing_dbf::SmallTable()).ok());
  }
  // Opens `name` in `area` and goes to its first record.
  void UseIn(int area, std::string_view name) {
    interp::TableFields& t = interp::Tables(machine_);
    Status s = t.areas().Use(area, name, "");
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(s.ok()) << s.ToString();
    // Both tables hold three records, so one check serves for either.
    ASSERT_EQ(t.areas().area(area)->table.record_count(), 3u);
    t.Refresh(area);
    (void)t.areas().GoTop(*t.areas().area(area));
  }
  // The tag is checked too, because GiveCount would push a Numeric for a count above 32767. A
  // wrong tag is reported, but the word is still returned.
  int IntOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    EXPECT_EQ(v.tag, Tag::kInteger);
    return v.word;
  }
  bool LogOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    EXPECT_EQ(v.tag, Tag::kLogical);
    return v.word != 0;
  }
};

// Functions that go through OpenArea raise kNoTable, while those that look the area up themselves
// give a neutral answer: end flags true, counts 0, names empty and a blank date.
TEST_F(DatabaseFunctionsTest, WithoutATable) {
  EXPECT_EQ(ErrorOf(kRecno, {}), err::kNoTable);
  EXPECT_EQ(ErrorOf(kRecCount, {}), err::kNoTable);
  EXPECT_EQ(ErrorOf(kRecSize, {}), err::kNoTable);
  EXPECT_EQ(ErrorOf(kDeleted, {}), err::kNoTable);
  EXPECT_TRUE(LogOf(kEof, {}));
  EXPECT_TRUE(LogOf(kBof, {}));
  EXPECT_FALSE(LogOf(kUsed, {}));
  EXPECT_EQ(IntOf(kFieldCount, {}), 0);
  EXPECT_EQ(Call(kDbf, {}).text, "");
  EXPECT_EQ(Call(kFieldName, {Int(1)}).text, "");
  EXPECT_EQ(Call(kLastUpdate, {}).date, 0);
}

TEST_F(DatabaseFunctionsTest, AreaArgumentsAndTheirRanges) {
  UseIn(0, "small");  // three records of 22 bytes
  UseIn(10, "fruit");
  // Area index 10 is number 11 in the arguments: within RECNO's range of 25 but beyond the 10 that
  // RECCOUNT, RECSIZE and EOF accept.
  machine_.regs.cur_area = 10;
  db::WorkAreas& areas = interp::Tables(machine_).areas();
  // Moves to record 2, so RECNO tells this area (2) from area 1 (1), and DELETED finds the marked
  // record.
  ASSERT_TRUE(areas.Skip(*areas.area(10), 1).ok());
  struct Case {
    int number;
    std::vector<Value> args;
    int want;
  };
  // RECSIZE shows which area was used: 9 is the current one, while 11 falls back to area 1 and
  // gives 22. RECCOUNT cannot, as both tables have 3 records. RECNO(26) falls back to the current
  // area instead, hence 2.
  const Case cases[] = {
      {kRecCount, {}, 3},          {kRecCount, {Int(1)}, 3},   {kRecCount, {Int(11)}, 3},
      {kRecSize, {}, 9},           {kRecSize, {Int(11)}, 22},  {kRecSize, {Num(1)}, 22},
      {kRecno, {}, 2},             {kRecno, {Int(11)}, 2},     {kRecno, {Int(1)}, 1},
      {kRecno, {Int(26)}, 2},      {kFieldCount, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(IntOf(static_cast<std::uint16_t>(c.number), c.args), c.want);
  }
  // The tag is checked before the number is popped, so even a text that reads as a number raises
  // an error.
  EXPECT_EQ(ErrorOf(kRecCount, {Text("1")}), err::kNotANumber);
  EXPECT_EQ(ErrorOf(kEof, {Text("1")}), err::kNotANumber);
  EXPECT_TRUE(LogOf(kDeleted, {}));
  EXPECT_FALSE(LogOf(kEof, {Int(12)}));  // area 1 beyond 10
  EXPECT_TRUE(LogOf(kUsed, {Int(11)}));
  EXPECT_FALSE(LogOf(kUsed, {Int(12)}));
  EXPECT_TRUE(LogOf(kUsed, {Int(28)}));  // outside 1-27: area 1
  EXPECT_EQ(Call(kFieldName, {Int(1)}).text, "FRUIT");
  EXPECT_EQ(Call(kFieldName, {Int(2)}).text, "");
  EXPECT_EQ(Call(kLastUpdate, {}).date, DayNumber(2024, 5, 17).value());
}

TEST_F(DatabaseFunctionsTest, SelectGivesTheAreaBeforeItSelects) {
  machine_.regs.cur_area = 3;
  // cur_area counts from 0 and the result from 1, so index 3 comes back as 4.
  EXPECT_EQ(IntOf(kSelect, {}), 4);
  EXPECT_EQ(IntOf(kSelect, {Int(6)}), 4);
  EXPECT_EQ(machine_.regs.selected_area, 5);
  EXPECT_EQ(IntOf(kSelect, {Int(27)}), 6);  // out of range: the current area again
  EXPECT_EQ(machine_.regs.cur_area, 5);
  // Number 13 is index 12, which lies within the range of 1 to 26 but cannot be selected.
  EXPECT_EQ(ErrorOf(kSelect, {Int(13)}), err::kBadWorkArea);
}

TEST_F(DatabaseFunctionsTest, BinarySearchRestoresTheRecord) {
  UseIn(2, "fruit");
  machine_.regs.cur_area = 2;
  db::WorkArea& a = *interp::Tables(machine_).areas().area(2);
  // Starts on record 2 because the searches for AP and CHERRY end on records 1 and 3, so a missing
  // restore would show.
  ASSERT_TRUE(interp::Tables(machine_).areas().GoRecord(a, 2).ok());
  struct Case {
    const char* text;
    int want;
  };
  // Only the length of the text is compared, so AP matches APPLE: the search reads record 2, then
  // record 1. Case counts in the text, though not in the field name. CHERRYPIE has 9 characters,
  // more than the field's 8, and gives 0 without moving.
  const Case cases[] = {{"AP", 1}, {"CHERRY", 3}, {"apple", 0}, {"BERRY", 2}, {"CHERRYPIE", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IntOf(kBsearch, {Text("fruit"), Text(c.text)}), c.want);
    EXPECT_EQ(a.table.record_number(), 2u);
  }
  // Here 2 is the index itself, the same area as cur_area; counted from 1 it would name an area
  // without a table.
  EXPECT_EQ(IntOf(kBsearch, {Text("FRUIT"), Text("CHERRY"), Int(2)}), 3);
  EXPECT_EQ(ErrorOf(kBsearch, {Text("FRUIT"), Text("A"), Int(12)}), err::kNotALogicalOperand);
  EXPECT_EQ(ErrorOf(kBsearch, {Text("FRUIT"), Text("A"), Int(26)}), err::kNotALogicalOperand);
  // Index 3 is a valid area, so the error comes from its having no table.
  EXPECT_EQ(ErrorOf(kBsearch, {Text("FRUIT"), Text("A"), Int(3)}), err::kNoTable);
  EXPECT_EQ(ErrorOf(kBsearch, {Text("FRUIT")}), err::kNotALogicalOperand);
  UseIn(4, "small");
  machine_.regs.cur_area = 4;
  // 93 is raised both for a name the table lacks and for a field that is not of character type.
  EXPECT_EQ(ErrorOf(kBsearch, {Text("QTY"), Text("1")}), 93);
}

}  // namespace
}  // namespace kr::functions
