// SORT's engine over an in-memory file system: the order of numeric keys
// (negative ones included), character keys without regard to case,
// descending and mixed-direction keys, ties in record order, many runs,
// memo contents copied into the new table's memo file, the checks made
// before anything is written, and no temporary file left behind.
#include "db/table_sort.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "db/dbf_field.h"
#include "db/dbf_test_util.h"
#include "db/dbt_memo.h"
#include "db/file_table_test_util.h"
#include "db/table_rebuild.h"

namespace kr::db {
namespace {

using testing_dbf::FieldOf;

class TableSortTest : public FileTableTestBase {
 protected:
  // A table NAME C6, AMOUNT N6.1, NOTE M with one record per row, closed.
  struct Row {
    std::string name;
    double amount;
    std::string note;
  };
  void PutTable(const std::vector<Row>& rows) {
    ASSERT_TRUE(areas_.Create(0, "S", {FieldOf("NAME", 'C', 6), FieldOf("AMOUNT", 'N', 6, 1),
                                       FieldOf("NOTE", 'M', 10)})
                    .ok());
    WorkArea& a = *areas_.area(0);
    for (const Row& r : rows) {
      ASSERT_TRUE(AppendBlankRecord(areas_, a).ok());
      ASSERT_TRUE(StoreField(a.table, 0, CharacterValue(r.name), {}).ok());
      ASSERT_TRUE(StoreField(a.table, 1, NumericValue(r.amount), {}).ok());
      if (!r.note.empty()) {
        ASSERT_TRUE(MemoSet(a.memo, a.memo_fields[2], r.note).ok());
        a.table.MarkDirty(kDirtyMemo);
      }
    }
    ASSERT_TRUE(areas_.Close(0).ok());
  }

  // SORT of every record of S into OUT; the result's status.
  Status Sort(std::vector<SortKeyField> keys, std::size_t run_bytes = std::size_t{1} << 20) {
    if (Status s = areas_.Use(0, "S", ""); !s.ok()) return s;
    TableSortOptions o;
    o.run_bytes = run_bytes;
    auto sort = TableSort::Begin(areas_, 0, std::move(keys), "OUT.DBF", o);
    if (!sort.ok()) return sort.status();
    WorkArea& a = *areas_.area(0);
    Status s = areas_.GoTop(a);
    while (s.ok() && !a.table.at_eof()) {
      if (Status add = sort.value()->AddCurrent(); !add.ok()) return add;
      s = areas_.Skip(a, 1);
    }
    runs_ = sort.value()->sorter().runs_written();
    return sort.value()->Write();
  }

  // NAME:AMOUNT:NOTE of each record of OUT, in file order.
  std::vector<std::string> Out() {
    std::vector<std::string> out;
    EXPECT_TRUE(areas_.Use(1, "OUT", "").ok());
    WorkArea& a = *areas_.area(1);
    for (std::uint32_t n = 1; n <= a.table.record_count(); ++n) {
      EXPECT_TRUE(areas_.GoRecord(a, n).ok());
      std::string name(a.table.FieldBytes(0));
      name.erase(name.find_last_not_of(' ') + 1);
      MemoField& f = a.memo_fields[2];
      EXPECT_TRUE(MemoLoad(a.memo, a.table.FieldBytes(2), f).ok());
      std::string amount(a.table.FieldBytes(1));
      amount.erase(0, amount.find_first_not_of(' '));
      out.push_back(name + ":" + amount + ":" + std::string(MemoText(f)));
    }
    EXPECT_TRUE(areas_.Close(1).ok());
    return out;
  }

  std::vector<std::string> TempFiles() {
    std::vector<std::string> out;
    auto list = mem_.ListDirectory("/");
    if (!list.ok()) return out;
    for (const std::string& name : list.value()) {
      if (name.find('$') != std::string::npos) out.push_back(name);
    }
    return out;
  }

  WorkAreas areas_{table_};
  std::size_t runs_ = 0;
};

TEST(OrderedNumberKeyTest, KeepsTheOrderOfNumbers) {
  const double numbers[] = {-1e300, -12, -7, -5, -0.5, -1e-300, 0, 1e-300, 0.5, 3, 12, 1e300};
  for (std::size_t i = 0; i + 1 < std::size(numbers); ++i) {
    EXPECT_LT(OrderedNumberKey(numbers[i]), OrderedNumberKey(numbers[i + 1])) << numbers[i];
  }
  EXPECT_EQ(OrderedNumberKey(-0.0), OrderedNumberKey(0.0));
}

// The numbers of the row order, ascending and descending, in one run and
// in runs of one record each (merged through files).
TEST_F(TableSortTest, NumericKeysSortByValueNegativesIncluded) {
  PutTable({{"a", 3, ""}, {"b", -0.5, ""}, {"c", -12, ""}, {"d", 0, ""}, {"e", -5, ""},
            {"f", -7, ""}});
  for (std::size_t run_bytes : {std::size_t{1} << 20, std::size_t{1}}) {
    ASSERT_TRUE(Sort({{1, false}}, run_bytes).ok());
    EXPECT_EQ(Out(), (std::vector<std::string>{"c:-12.0:", "f:-7.0:", "e:-5.0:", "b:-0.5:",
                                               "d:0.0:", "a:3.0:"}))
        << run_bytes;
    EXPECT_EQ(runs_, run_bytes == 1 ? 6u : 0u);
    ASSERT_TRUE(Sort({{1, true}}, run_bytes).ok());
    EXPECT_EQ(Out(), (std::vector<std::string>{"a:3.0:", "d:0.0:", "b:-0.5:", "e:-5.0:",
                                               "f:-7.0:", "c:-12.0:"}))
        << run_bytes;
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
  }
}

// Upper and lower case sort alike; equal keys keep record order in both
// directions; blank keys are ordinary and sort first.
TEST_F(TableSortTest, CharacterKeysIgnoreCaseAndTiesKeepRecordOrder) {
  PutTable({{"beta", 1, ""}, {"ALPHA", 2, ""}, {"Beta", 3, ""}, {"", 4, ""}, {"alpha", 5, ""},
            {"BETA", 6, ""}});
  ASSERT_TRUE(Sort({{0, false}}).ok());
  EXPECT_EQ(Out(), (std::vector<std::string>{":4.0:", "ALPHA:2.0:", "alpha:5.0:", "beta:1.0:",
                                             "Beta:3.0:", "BETA:6.0:"}));
  ASSERT_TRUE(Sort({{0, true}}).ok());
  EXPECT_EQ(Out(), (std::vector<std::string>{"beta:1.0:", "Beta:3.0:", "BETA:6.0:", "ALPHA:2.0:",
                                             "alpha:5.0:", ":4.0:"}));
}

// Several keys, each in its own direction: NAME ascending, then AMOUNT
// descending within equal names. The keys must have one type (93).
TEST_F(TableSortTest, SeveralKeysEachInItsDirection) {
  ASSERT_TRUE(areas_.Create(0, "S", {FieldOf("NAME", 'C', 3), FieldOf("CITY", 'C', 3),
                                     FieldOf("NOTE", 'M', 10)})
                  .ok());
  WorkArea& a = *areas_.area(0);
  const char* rows[][2] = {{"b", "x"}, {"a", "x"}, {"b", "z"}, {"a", "y"}, {"b", "y"}};
  for (const auto& r : rows) {
    ASSERT_TRUE(AppendBlankRecord(areas_, a).ok());
    ASSERT_TRUE(StoreField(a.table, 0, CharacterValue(r[0]), {}).ok());
    ASSERT_TRUE(StoreField(a.table, 1, CharacterValue(r[1]), {}).ok());
  }
  ASSERT_TRUE(areas_.Close(0).ok());
  ASSERT_TRUE(Sort({{0, false}, {1, true}}, 40).ok());
  ASSERT_TRUE(areas_.Use(1, "OUT", "").ok());
  std::vector<std::string> got;
  WorkArea& o = *areas_.area(1);
  for (std::uint32_t n = 1; n <= o.table.record_count(); ++n) {
    ASSERT_TRUE(areas_.GoRecord(o, n).ok());
    got.push_back(std::string(o.table.FieldBytes(0)) + std::string(o.table.FieldBytes(1)));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a  y  ", "a  x  ", "b  z  ", "b  y  ", "b  x  "}));
}

// The sorted table has memo contents of its own: its memo file holds them
// and not the source's blocks.
TEST_F(TableSortTest, MemoContentsAreCopiedIntoTheNewMemoFile) {
  const std::string long_note(700, 'n');
  PutTable({{"c", 1, "third"}, {"a", 2, long_note}, {"b", 3, ""}, {"d", 4, "fourth"}});
  ASSERT_TRUE(Sort({{0, false}}, 1).ok());
  EXPECT_EQ(Out(), (std::vector<std::string>{"a:2.0:" + long_note, "b:3.0:", "c:1.0:third",
                                             "d:4.0:fourth"}));
  // The header block, the long note (two blocks), "third" (one), and
  // "fourth" with its NUL and two end marks.
  EXPECT_EQ(Contents("/OUT.DBT").size(), 4u * 512 + 9);
}

TEST_F(TableSortTest, RefusalsComeBeforeAnyFileIsMade) {
  PutTable({{"a", 1, ""}});
  EXPECT_EQ(Sort({}).code(), kErrNoSortKey);
  EXPECT_EQ(Sort({{0, false}, {1, false}}).code(), kErrSortKeyTypes);
  EXPECT_EQ(Sort({{2, false}}).code(), kErrSortKeyTypes);  // a memo field
  EXPECT_FALSE(mem_.Exists("/OUT.DBF"));
  ASSERT_TRUE(areas_.Use(0, "S", "").ok());
  auto self = TableSort::Begin(areas_, 0, {{0, false}}, "S.DBF", {});
  EXPECT_EQ(self.status().code(), kErrFileInUse);
}

}  // namespace
}  // namespace kr::db
