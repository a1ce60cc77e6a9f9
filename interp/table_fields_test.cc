// Field resolution over the work areas: names found in the area before the
// memory variables, values loaded from the current record, stores that
// reach the table and its memo file, and the refusals of AssignField.
#include "interp/table_fields.h"

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "db/dbf_table.h"
#include "interp/machine.h"
#include "interp/set_testing.h"
#include "memvars/name_lookup.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

// Width is narrowed to 16 bits and decimals to 8, so arguments must fit those ranges.
db::DbfField FieldOf(std::string name, char letter, int width, int decimals = 0) {
  db::DbfField f;
  f.name = std::move(name);
  f.letter = letter;
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::uint8_t>(decimals);
  return f;
}

class TableFieldsTest : public ::testing::Test {
 protected:
  TableFieldsTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
  }
  // NOTES.DBF: NAME C6, QTY N5.1, TEXT M, with one blank record.
  void MakeTable() {
    // The table is built through its own DbfTable and closed again, so UseIn later opens a
    // finished file.
    db::DbfTable t(files_);
    ASSERT_TRUE(
        t.Create("notes", {FieldOf("NAME", 'C', 6), FieldOf("QTY", 'N', 5, 1), FieldOf("TEXT", 'M', 10)})
            .ok());
    ASSERT_TRUE(t.AppendBlank().ok());
    ASSERT_TRUE(t.Close().ok());
  }
  // Refresh must follow Use, because it makes the descriptors that FindField returns. The checks
  // are EXPECT, since ASSERT cannot be used in a function that returns a value.
  TableFields& UseIn(int area) {
    TableFields& t = Tables(machine_);
    Status s = t.areas().Use(area, "notes", "");
    EXPECT_TRUE(s.ok()) << s.ToString();
    t.Refresh(area);
    EXPECT_TRUE(t.areas().GoTop(*t.areas().area(area)).ok());
    return t;
  }

  // Members are constructed in this order, and files_ and machine_ are handed the ones above them,
  // so the order must stay.
  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  QuietFrontend frontend_;
  CommandTable commands_;
  Machine machine_;
};

TEST_F(TableFieldsTest, FieldsOfTheAreaComeBeforeMemoryVariables) {
  MakeTable();
  ASSERT_TRUE(machine_.vars.Create("NAME", kNoOwner).ok());
  EXPECT_TRUE(memvars::FindByName(machine_.vars, "NAME", 3)->is_memvar());
  UseIn(3);
  FieldEntry* f = memvars::FindByName(machine_.vars, "NAME", 3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->area, 3);
  EXPECT_EQ(f->width, 6);
  EXPECT_TRUE(memvars::FindByName(machine_.vars, "NAME", 4)->is_memvar());
  // The qualifier picks the area: D is the fourth letter, so area 3 is searched although 0 is
  // passed.
  EXPECT_EQ(memvars::FindByName(machine_.vars, "D->QTY", 0), Tables(machine_).FindField(3, "QTY"));
  EXPECT_EQ(Tables(machine_).FindField(3, "NONE"), nullptr);
  EXPECT_EQ(Tables(machine_).AreaOfAlias("notes"), 3);
  // Closed again, the name is the memory variable's.
  ASSERT_TRUE(Tables(machine_).areas().Close(3).ok());
  Tables(machine_).Refresh(3);
  EXPECT_TRUE(memvars::FindByName(machine_.vars, "NAME", 3)->is_memvar());
}

TEST_F(TableFieldsTest, StoresReachTheTableAndTheMemoFile) {
  MakeTable();
  TableFields& t = UseIn(0);
  FieldEntry& name = *t.FindField(0, "NAME");
  FieldEntry& qty = *t.FindField(0, "QTY");
  FieldEntry& text = *t.FindField(0, "TEXT");
  // Nine characters go into a field of width 6, so only KIWIFR is kept.
  ASSERT_TRUE(t.AssignField(name, CharacterValue("KIWIFRUIT"), 9).ok());
  ASSERT_TRUE(t.AssignField(qty, NumericValue(2.26), 0).ok());
  ASSERT_TRUE(t.AssignField(text, CharacterValue("hello memo"), 10).ok());
  // A memo field refuses a number, and the text stored just before survives, as the reload below
  // shows.
  EXPECT_EQ(t.AssignField(text, NumericValue(1), 0).code(), err::kWrongKind);
  ASSERT_TRUE(t.areas().CloseAll().ok());
  // This drops the descriptors, so name, qty and text must not be used from here on.
  for (int i = 0; i < db::kProgramAreas; ++i) t.Refresh(i);

  // Reopening in another area makes fresh descriptors, so the values checked below must come from
  // the files.
  UseIn(1);
  FieldEntry& name2 = *t.FindField(1, "NAME");
  FieldEntry& qty2 = *t.FindField(1, "QTY");
  FieldEntry& text2 = *t.FindField(1, "TEXT");
  t.LoadValue(name2);
  t.LoadValue(qty2);
  t.LoadValue(text2);
  EXPECT_EQ(name2.type, static_cast<int>(Tag::kCharacter));
  EXPECT_EQ(name2.text, "KIWIFR");
  EXPECT_EQ(qty2.type, static_cast<int>(Tag::kNumeric));
  EXPECT_DOUBLE_EQ(qty2.number, 2.3);  // one decimal in the file
  EXPECT_EQ(text2.type, static_cast<int>(Tag::kMemo));
  EXPECT_EQ(text2.text, "hello memo");

  // At the end of file there is no record to store into.
  db::WorkArea& a = *t.areas().area(1);
  // The table has one record, so a single step forward passes the end.
  ASSERT_EQ(t.areas().Skip(a, 1).code(), err::kEndOfFile);
  EXPECT_EQ(t.AssignField(name2, CharacterValue("X"), 1).code(), err::kEndOfFile);
  t.LoadValue(name2);
  // With no current record, the field loads as blanks of its full width, six here.
  EXPECT_EQ(name2.text, "      ");
}

TEST_F(TableFieldsTest, TheProgramsEndWritesAPendingStore) {
  MakeTable();
  TableFields& t = UseIn(0);
  // Nothing commits this store, so closing the tables has to write it.
  ASSERT_TRUE(t.AssignField(*t.FindField(0, "NAME"), CharacterValue("LAST"), 4).ok());
  CloseTables(machine_);
  EXPECT_EQ(t.areas().area(0), nullptr);
  EXPECT_EQ(t.FindField(0, "NAME"), nullptr);
  std::string bytes = fs_.ReadFile("/NOTES.DBF");
  // A DBF header has 32 fixed bytes, 32 for each of the three fields and a terminator: 129 bytes,
  // so the first record starts at offset 129.
  const std::size_t header = 32 + 3 * 32 + 1;
  ASSERT_GE(bytes.size(), header + 7);
  // The leading blank is the deletion mark of a live record; LAST is then padded to six
  // characters.
  EXPECT_EQ(bytes.substr(header, 7), " LAST  ");
}

}  // namespace
}  // namespace kr::interp
