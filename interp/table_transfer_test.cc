// COPY TO, APPEND FROM, the text statements and the record copy as the run
// loop calls them: the fields and records they take, memo contents carried
// into the new memo file, the exact bytes of the text files, the round trip
// of every layout, the refusals (87 for the table itself, 120, 78, 42) and
// failures on the way that are raised and leave no file open.
#include "interp/table_transfer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "db/dbf_field.h"
#include "db/dbt_memo.h"
#include "db/text_records.h"
#include "interp/machine.h"
#include "interp/scope.h"
#include "interp/set_testing.h"
#include "interp/table_fields.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

using Op = platform::FaultyFileSystem::Op;

// Only the letter is set here; Records tests the type member, which it reads from the fields of an
// opened table. The casts narrow silently, so width must fit 16 bits and decimals 8.
db::DbfField Field(const char* name, char letter, int width, int decimals = 0) {
  db::DbfField f;
  f.name = name;
  f.letter = letter;
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::uint8_t>(decimals);
  return f;
}

// One source row for MakeTable. Its members are stored by field name, so the same rows can fill
// any structure that uses these names; those the structure lacks are dropped.
struct Row {
  const char* name;
  double qty;
  int born_year;  // 0: the blank date
  bool ok;
  const char* note;
  bool deleted;
};

// NAME C8, QTY N6.2, BORN D, OK L, NOTE M.
std::vector<db::DbfField> Items() {
  return {Field("NAME", 'C', 8), Field("QTY", 'N', 6, 2), Field("BORN", 'D', 8), Field("OK", 'L', 1),
          Field("NOTE", 'M', 10)};
}

// The expected strings in the tests below depend on these values. BOB combines a deletion mark, a
// blank date, an empty note and a number that fills N6.2 completely (-12.50). DAVE Z has a space
// inside the name, which matters once a blank separates the fields. CAROL's note contains a line
// end.
const Row kRows[] = {
    {"ALICE", 3.25, 1990, true, "first note", false},
    {"BOB", -12.5, 0, false, "", true},
    {"CAROL", 0, 2000, true, "a longer\r\nnote of two lines", false},
    {"DAVE Z", 99.99, 2024, false, "", false},
};

// Each test builds tables directly through the work areas, fills the machine's registers as the
// decoder would, calls one statement through Run, and then compares records, file bytes and the
// number of open slots.
class TableTransferTest : public ::testing::Test {
 protected:
  // files_ is built on fs_, not on mem_, so the statements' file operations pass through the layer
  // that can be told to fail.
  TableTransferTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
  }
  db::WorkAreas& Areas() { return Tables(machine_).areas(); }
  db::WorkArea* Area(int n) { return Areas().area(n); }

  // Creates `name` with `fields` in area n and the rows (fields missing
  // from the structure are left out).
  void MakeTable(int n, const char* name, const std::vector<db::DbfField>& fields,
                 std::span<const Row> rows) {
    // A failed ASSERT leaves only this helper, not the test that called it. The test then goes on
    // with a missing or half-filled table, so the first failure reported is the one to look at.
    ASSERT_TRUE(Areas().Create(n, name, fields).ok());
    db::WorkArea& a = *Area(n);
    db::FieldTextSettings st;
    for (const Row& r : rows) {
      ASSERT_TRUE(a.table.AppendBlank().ok());
      Put(a, "NAME", CharacterValue(r.name), st);
      Put(a, "QTY", NumericValue(r.qty), st);
      Value born;
      born.tag = Tag::kDate;
      // 28 February exists in every year, so the result is dereferenced without a test. Year 1990
      // ends up as 19900228 in a D field.
      born.date = r.born_year == 0 ? kBlankDate : *DayNumber(r.born_year, 2, 28);
      Put(a, "BORN", born, st);
      Value ok;
      ok.tag = Tag::kLogical;
      ok.word = r.ok ? 1 : 0;
      Put(a, "OK", ok, st);
      // A memo goes through the memo file instead of StoreField. FieldIndex is negative when the
      // structure has no NOTE; that test must come first, because the index is used on
      // memo_fields. An empty note is not stored at all.
      int memo = a.table.FieldIndex("NOTE");
      if (memo >= 0 && *r.note != '\0') {
        ASSERT_TRUE(db::MemoSet(a.memo, a.memo_fields[memo], r.note).ok());
      }
      // The mark is set before Commit so that it is written together with the record's fields.
      if (r.deleted) a.table.Delete();
      ASSERT_TRUE(Areas().Commit(a, true).ok());
    }
    // The status counts only when there are rows; for an empty table either result of GoTop is
    // accepted.
    ASSERT_TRUE(Areas().GoTop(a).ok() || rows.empty());
    // The area was filled through WorkAreas, past the machine's own table layer, so that layer is
    // refreshed before a statement or FindField uses the area.
    Tables(machine_).Refresh(n);
  }
  // Stores by name and ignores a field the table lacks. The value is fitted to the field, so "DAVE
  // Z" put into a C3 field is kept as "DAV".
  void Put(db::WorkArea& a, const char* field, const Value& v, const db::FieldTextSettings& st) {
    int i = a.table.FieldIndex(field);
    if (i >= 0) {
      ASSERT_TRUE(db::StoreField(a.table, i, v, st).ok());
    }
  }
  // Opens `name` in area n.
  void UseTable(int n, const char* name) {
    ASSERT_TRUE(Areas().Use(n, name, "").ok());
    ASSERT_TRUE(Areas().GoTop(*Area(n)).ok());
    Tables(machine_).Refresh(n);
  }

  // Every record of area n from the top: mark and fields as text, memo
  // contents in place of their block numbers.
  std::vector<std::string> Records(int n) {
    // Moves the area's record pointer and does not put it back. A test that needs a certain
    // current record has to position the area after calling this.
    std::vector<std::string> out;
    db::WorkArea& a = *Area(n);
    bool hide = Areas().hide_deleted();
    // With deleted records hidden, BOB would be missing from the list, so hiding is switched off
    // for the walk and the caller's setting is restored at the end.
    Areas().set_hide_deleted(false);
    Status s = Areas().GoTop(a);
    // A failing move also ends the loop, without a message of its own; it shows up as a list that
    // is too short.
    while (s.ok() && !a.table.at_eof()) {
      std::string text(1, a.table.deleted() ? '*' : ' ');
      for (int i = 0; i < static_cast<int>(a.table.fields().size()); ++i) {
        const db::DbfField& f = a.table.fields()[static_cast<std::size_t>(i)];
        text += "|";
        if (f.type == static_cast<int>(Tag::kMemo)) {
          db::MemoField& m = a.memo_fields[static_cast<std::size_t>(i)];
          // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
          // function that returns a vector.
          EXPECT_TRUE(db::MemoLoad(a.memo, a.table.FieldBytes(i), m).ok());
          text += std::string(db::MemoText(m));
        } else {
          text += std::string(a.table.FieldBytes(i));
        }
      }
      out.push_back(text);
      s = Areas().Skip(a, 1);
    }
    Areas().set_hide_deleted(hide);
    return out;
  }

  // Runs command `index`; the run-time error it raises, or 0.
  int Run(int index) {
    return RunCommandRow(TableTransferCommands(), index, machine_);
  }
  // The open slots of the file table.
  int OpenSlots() {
    // The tests use this to find files left open. A table with a memo field takes two slots, which
    // is why 2 is the usual expected count with one such table in use.
    int open = 0;
    for (int i = 0; i < files_.slot_count(); ++i) open += files_.Inspect(i).open ? 1 : 0;
    return open;
  }
  // The order of the names is the order of the fields in the output, and a null entry closes the
  // list. The names are looked up in area n, which need not be the current area.
  void SetFields(int n, std::initializer_list<const char*> names) {
    machine_.regs.target_list.clear();
    for (const char* name : names)
      machine_.regs.target_list.push_back(Tables(machine_).FindField(n, name));
    machine_.regs.target_list.push_back(nullptr);
  }
  // The cast through unsigned char keeps a character above 127 from becoming a negative mode where
  // char is signed. The default 0 selects the double quote.
  void Text(int type, char with = 0, int flags = 0) {
    machine_.regs.stmt_param = static_cast<std::int16_t>(type);
    machine_.regs.stmt_mode = static_cast<std::int16_t>(static_cast<unsigned char>(with));
    machine_.regs.stmt_flags = static_cast<std::int16_t>(flags);
  }

  // The statement numbers Run accepts. WithoutATable goes through all six, so a statement added
  // here belongs in that list too.
  enum { kAppendText = 39, kMerge = 55, kCopyTable = 56, kCopyRecord = 58, kCopyText = 66,
         kAppendTable = 76 };

  // The order of these members matters: each one is constructed from members above it, and they
  // are destroyed in reverse. Reads and writes made directly on mem_ bypass fs_ and so cannot meet
  // an injected failure.
  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  db::FileTable files_;
  ProgressFrontend frontend_;
  CommandTable commands_;
  Machine machine_;
};

TEST_F(TableTransferTest, CopyToATableTakesTheFieldsAndTheScopeWithTheirMemos) {
  MakeTable(0, "items", Items(), kRows);
  SetFields(0, {"NOTE", "NAME"});
  ASSERT_TRUE(Areas().GoRecord(*Area(0), 2).ok());
  machine_.regs.scope_kind = kScopeNext;
  // NEXT counts the current record, so from record 2 it takes records 2 and 3, BOB and CAROL. BOB
  // is deleted and is still copied, with the mark.
  machine_.regs.scope_count = 2;
  machine_.regs.file_name = "OUT.DBF";
  ASSERT_EQ(Run(kCopyTable), 0);
  EXPECT_EQ(Area(db::kScratchArea), nullptr);
  EXPECT_EQ(OpenSlots(), 2);  // the source and its memo file only
  EXPECT_EQ(machine_.regs.scope_kind, kScopeNone);  // the scope is reset
  UseTable(1, "out");
  ASSERT_EQ(Area(1)->table.fields().size(), 2u);
  EXPECT_EQ(Area(1)->table.fields()[0].name, "NOTE");
  EXPECT_EQ(Records(1), (std::vector<std::string>{"*||BOB     ",
                                                  " |a longer\r\nnote of two lines|CAROL   "}));
}

TEST_F(TableTransferTest, CopyToATableWithoutAScopeCopiesEveryRecordWhole) {
  std::vector<db::DbfField> plain = {Field("NAME", 'C', 8), Field("QTY", 'N', 6, 2)};
  MakeTable(0, "plain", plain, kRows);
  machine_.regs.file_name = "SAME";
  ASSERT_EQ(Run(kCopyTable), 0);
  UseTable(1, "same");
  EXPECT_EQ(Records(1), Records(0));  // deletion marks included
  // The first 32 bytes of a DBF file hold the date of the last update among other things, so they
  // are left out. The field descriptors and records after them must agree byte for byte.
  EXPECT_EQ(mem_.ReadFile("/SAME.DBF").substr(32), mem_.ReadFile("/PLAIN.DBF").substr(32));
  EXPECT_EQ(frontend_.progress, std::vector<std::string>{});  // fewer than ten records
}

TEST_F(TableTransferTest, LongCopiesReportTheirProgress) {
  // With 25 records a report is due after 10 and after 20, and none at the end. The frontend's
  // list is not cleared between the two statements, so it holds both pairs; each names the source
  // table, not the output.
  std::vector<Row> many(25, kRows[0]);
  MakeTable(0, "many", {Field("NAME", 'C', 8)}, many);
  machine_.regs.file_name = "OUT";
  ASSERT_EQ(Run(kCopyTable), 0);
  Text(db::kTextSdf);
  ASSERT_EQ(Run(kCopyText), 0);
  EXPECT_EQ(frontend_.progress,
            (std::vector<std::string>{"Copying File MANY.DBF 10/25", "Copying File MANY.DBF 20/25",
                                      "Copying File MANY.DBF 10/25", "Copying File MANY.DBF 20/25"}));
}

TEST_F(TableTransferTest, TheRefusals) {
  MakeTable(0, "items", Items(), kRows);
    struct Case {
    const char* what;
    int index;
    const char* file;
    int type;
    int code;
    // Last and with a default, so that the cases that do not depend on the WITH character can
    // leave it out.
    char with = 0;
  } cases[] = {
      {"COPY TO the table itself", kCopyTable, "ITEMS.DBF", 0, db::kErrFileInUse},
      {"COPY TO the table under another extension", kCopyTable, "ITEMS.XYZ", 0, db::kErrFileInUse},
      {"APPEND FROM the table itself", kAppendTable, "ITEMS", 0, db::kErrFileInUse},
      {"APPEND FROM a missing table", kAppendTable, "NONE", 0, err::kFileNotFound},
      {"COPY TO text of no known type", kCopyText, "OUT", 7, err::kNotAvailable},
      {"APPEND FROM text of no known type", kAppendText, "OUT", 0, err::kNotAvailable},
      {"APPEND FROM a missing text", kAppendText, "NONE", db::kTextSdf, err::kCannotOpen},
      {"DELIMITED WITH the separator", kCopyText, "OUT", db::kTextDelimited, err::kNotAvailable, ','},
      {"DELIMITED WITH a line end", kAppendText, "OUT", db::kTextDelimited, err::kNotAvailable, '\n'},
  };
  // The cases share one open table and run in sequence, so the record and slot counts are checked
  // after each to show which refusal left something behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine_.regs.file_name = c.file;
    Text(c.type, c.with);
    EXPECT_EQ(Run(c.index), c.code);
    EXPECT_EQ(Area(db::kScratchArea), nullptr);
    EXPECT_EQ(Area(0)->table.record_count(), 4u);
    EXPECT_EQ(OpenSlots(), 2);
  }
  // The refused text statements also name OUT, so this shows that the type and the WITH character
  // are tested before the output file is created.
  EXPECT_FALSE(mem_.Exists("/OUT.TXT"));
  EXPECT_EQ(Records(0).size(), 4u);  // the memo file is untouched
  EXPECT_EQ(Records(0)[2], " |CAROL   |  0.00|20000228|Y|a longer\r\nnote of two lines");
}

TEST_F(TableTransferTest, WithoutATable) {
  for (int index : {kAppendText, kMerge, kCopyTable, kCopyRecord, kCopyText, kAppendTable}) {
    SCOPED_TRACE(index);
    machine_.regs.file_name = std::string(1, 'X');
    Text(db::kTextSdf);
    // The merge takes its output name from a block on the stack, so one is supplied; the missing
    // table is then the error that gets reported.
    if (index == kMerge) {
      static const std::uint16_t kBlock[] = {10, 1, 0xFFFE};
      machine_.stack.PushBlock(kBlock);
    }
    EXPECT_EQ(Run(index), err::kNoTable);
  }
}

TEST_F(TableTransferTest, AFieldsEntryOfAnotherTableIsRefused) {
  MakeTable(0, "items", Items(), kRows);
  MakeTable(1, "other", {Field("NAME", 'C', 8)}, kRows);
  machine_.regs.cur_area = 0;
  // Both tables have a NAME field, so the entry is refused for the table it belongs to and not for
  // an unknown name.
  SetFields(1, {"NAME"});
  machine_.regs.file_name = "OUT";
  EXPECT_EQ(Run(kCopyTable), err::kBadHeader);
  EXPECT_FALSE(mem_.Exists("/OUT.DBF"));
}

TEST_F(TableTransferTest, WithoutFieldsTheFieldListChoosesWhileSetFieldsIsOn) {
  MakeTable(0, "items", Items(), std::span(kRows, 1));
  MakeTable(1, "other", {Field("NAME", 'C', 8)}, {});
  // The first entry belongs to area 1 and is passed over while area 0 is current, which leaves QTY
  // and then NAME.
  machine_.field_list = {Tables(machine_).FindField(1, "NAME"), Tables(machine_).FindField(0, "QTY"),
                         Tables(machine_).FindField(0, "NAME")};
  machine_.regs.cur_area = 0;
  const struct {
    int set_fields;
    std::vector<std::string> records;
  } cases[] = {
      {1, {" |  3.25|ALICE   "}},  // the current table's fields of the list, in its order
      {0, {" |ALICE   |  3.25|19900228|Y|first note"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set_fields);
    // Setting 23 is the SET FIELDS switch. At 0 the list stays filled but is ignored, and all five
    // fields are copied.
    machine_.settings[23] = static_cast<std::int16_t>(c.set_fields);
    machine_.regs.file_name = "OUT";
    ASSERT_EQ(Run(kCopyTable), 0);
    UseTable(2, "out");
    EXPECT_EQ(Records(2), c.records);
    // The next case writes OUT again. If it were still open here, COPY TO would append to it
    // instead of creating it anew, as CopyToAnOpenTableAppendsToItAndLeavesItOpen shows.
    ASSERT_EQ(Areas().Close(2).code(), 0);
  }
}

TEST_F(TableTransferTest, AppendFromATableMatchesTheFieldsByName) {
  MakeTable(0, "items", Items(), kRows);
  // Other widths, other types, another order, a field the source lacks.
  MakeTable(1, "into",
            {Field("OK", 'C', 3), Field("BORN", 'C', 10), Field("EXTRA", 'N', 3), Field("NAME", 'C', 4),
             Field("QTY", 'N', 8, 3), Field("NOTE", 'M', 10)},
            {});
  // With the source closed, the statement has to open the table itself and close it again
  // afterwards.
  ASSERT_EQ(Areas().Close(0).code(), 0);
  machine_.regs.cur_area = 1;
  machine_.regs.file_name = "items";
  ASSERT_EQ(Run(kAppendTable), 0);
  EXPECT_EQ(Area(db::kScratchArea), nullptr);
  // Values are converted to the target's type and width: ALICE is cut to four characters, 3.25
  // gains a third decimal, and a date stored in a C field takes the display form, with BOB's blank
  // date as "  /  /  ". EXTRA has no source field and stays blank.
  EXPECT_EQ(Records(1), (std::vector<std::string>{
                            " |Y  |02/28/90  |   |ALIC|   3.250|first note",
                            "*|N  |  /  /    |   |BOB | -12.500|",
                            " |Y  |02/28/00  |   |CARO|   0.000|a longer\r\nnote of two lines",
                            " |N  |02/28/24  |   |DAVE|  99.990|"}));
  // The header counts every record: the file read afresh says so.
  ASSERT_EQ(Areas().Close(1).code(), 0);
  UseTable(1, "into");
  EXPECT_EQ(Area(1)->table.record_count(), 4u);
}

TEST_F(TableTransferTest, AppendFromATableOpenElsewhereLeavesItOpen) {
  MakeTable(0, "into", Items(), {});
  MakeTable(3, "items", Items(), kRows);
  // REST starts from the record on which the open source stands. From record 3 it takes CAROL and
  // DAVE Z and leaves out ALICE and BOB.
  ASSERT_TRUE(Areas().GoRecord(*Area(3), 3).ok());
  machine_.regs.cur_area = 0;
  machine_.regs.scope_kind = kScopeRest;
  machine_.regs.file_name = "ITEMS";
  ASSERT_EQ(Run(kAppendTable), 0);
  ASSERT_NE(Area(3), nullptr);
  EXPECT_EQ(Records(0), (std::vector<std::string>{
                            " |CAROL   |  0.00|20000228|Y|a longer\r\nnote of two lines",
                            " |DAVE Z  | 99.99|20240228|N|"}));
}

TEST_F(TableTransferTest, SdfAndDelimitedFilesHoldTheLinesOfTheRecords) {
  MakeTable(0, "items", Items(), kRows);
  // An SDF line is the bare field widths side by side, 8 + 6 + 8 + 1 = 23 characters, so 3.25 runs
  // straight into 19900228. Delimited lines drop the padding, and BOB's blank date leaves two
  // separators in a row. In the blank form only DAVE Z is quoted, because of the space in the
  // name. NOTE is absent from every form.
  struct Case {
    int type;
    char with;
    const char* file;
  } cases[] = {
      {db::kTextSdf, 0,
       "ALICE     3.2519900228Y\r\nBOB     -12.50        N\r\nCAROL     0.0020000228Y\r\n"
       "DAVE Z   99.9920240228N\r\n"},
      {db::kTextDelimited, 0,
       "\"ALICE\",3.25,19900228,Y\r\n\"BOB\",-12.50,,N\r\n\"CAROL\",0.00,20000228,Y\r\n"
       "\"DAVE Z\",99.99,20240228,N\r\n"},
      {db::kTextDelimited, '|',
       "|ALICE|,3.25,19900228,Y\r\n|BOB|,-12.50,,N\r\n|CAROL|,0.00,20000228,Y\r\n"
       "|DAVE Z|,99.99,20240228,N\r\n"},
      {db::kTextDelimited, ' ',
       "ALICE 3.25 19900228 Y\r\nBOB -12.50  N\r\nCAROL 0.00 20000228 Y\r\n"
       "\"DAVE Z\" 99.99 20240228 N\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    machine_.regs.file_name = "OUT.DBF";  // becomes OUT.TXT
    Text(c.type, c.with);
    ASSERT_EQ(Run(kCopyText), 0);
    EXPECT_EQ(mem_.ReadFile("/OUT.TXT"), c.file);
    EXPECT_EQ(OpenSlots(), 2);
  }
}

TEST_F(TableTransferTest, CopyToAnOpenTableAppendsToItAndLeavesItOpen) {
  MakeTable(0, "items", Items(), std::span(kRows, 2));
  // The target starts with one record and only two of the source's fields, so the result shows the
  // old record kept, the names cut to three characters and the unmatched fields dropped.
  MakeTable(4, "other", {Field("NAME", 'C', 3), Field("NOTE", 'M', 10)}, std::span(kRows + 3, 1));
  machine_.regs.cur_area = 0;
  machine_.regs.file_name = "OTHER";
  ASSERT_EQ(Run(kCopyTable), 0);
  ASSERT_NE(Area(4), nullptr);
  EXPECT_EQ(Records(4), (std::vector<std::string>{" |DAV|", " |ALI|first note", "*|BOB|"}));
  // The header on disk counts the new records while the table stays open.
  EXPECT_EQ(static_cast<unsigned char>(mem_.ReadFile("/OTHER.DBF")[4]), 3u);
}

TEST_F(TableTransferTest, TextFilesTakeTheFieldsList) {
  MakeTable(0, "items", Items(), std::span(kRows, 2));
  // A memo field named in FIELDS is left out of a text file without an error; OK and NAME keep
  // their order, giving "Y" followed by "ALICE   ".
  SetFields(0, {"OK", "NOTE", "NAME"});
  machine_.regs.file_name = "OUT";
  Text(db::kTextSdf);
  ASSERT_EQ(Run(kCopyText), 0);
  EXPECT_EQ(mem_.ReadFile("/OUT.TXT"), "YALICE   \r\nNBOB     \r\n");
}

TEST_F(TableTransferTest, TextOutputIsTruncatedOrWithAdditiveExtended) {
  MakeTable(0, "items", {Field("NAME", 'C', 8)}, std::span(kRows, 2));
  // The old content is 100 bytes and the new only 20, so any part that was not truncated would
  // remain visible.
  ASSERT_TRUE(mem_.WriteFile("/OUT.TXT", std::string(100, 'x')).ok());
  machine_.regs.file_name = "OUT";
  Text(db::kTextSdf);
  ASSERT_EQ(Run(kCopyText), 0);
  EXPECT_EQ(mem_.ReadFile("/OUT.TXT"), "ALICE   \r\nBOB     \r\n");
  // The file ends with the end-of-file character 0x1A. ADDITIVE has to remove it, or the added
  // lines would stand behind the mark, where APPEND FROM stops reading.
  ASSERT_TRUE(mem_.WriteFile("/OUT.TXT", "first\r\n\x1A").ok());
  Text(db::kTextDelimited, 0, 1);
  ASSERT_EQ(Run(kCopyText), 0);
  EXPECT_EQ(mem_.ReadFile("/OUT.TXT"), "first\r\n\"ALICE\"\r\n\"BOB\"\r\n");
    machine_.regs.file_name = "NEW";
  Text(db::kTextSdf, 0, 1);  // ADDITIVE of a file that does not exist yet
  ASSERT_EQ(Run(kCopyText), 0);
  EXPECT_EQ(mem_.ReadFile("/NEW.TXT"), "ALICE   \r\nBOB     \r\n");
}

TEST_F(TableTransferTest, AppendFromTextReadsEachLineIntoANewRecord) {
  MakeTable(0, "into", Items(), {});
  // LF, CR LF and CR each end a line, an empty line becomes a blank record, and nothing after 0x1A
  // is read. Tabs advance to every fourth column, so "A", tab, "B" puts B in column 5. An empty
  // delimited field differs from a missing one: "plain,,," stores 0.00 and N, while fields beyond
  // the end of a line stay blank.
  struct Case {
    const char* what;
    int type;
    char with;
    const char* file;
    std::vector<std::string> records;
  } cases[] = {
      {"sdf with every kind of line end", db::kTextSdf, 0,
       "ALICE     3.2519900228Y\nBOB     -12.5\r\n\r\nCAROL     0.00  /  /  \rDAVE\r\n\x1AJUNK",
       {" |ALICE   |  3.25|19900228|Y|", " |BOB     |-12.50|        | |", " |        |      |        | |",
        " |CAROL   |  0.00|        | |", " |DAVE    |      |        | |"}},
      {"sdf in the date style, tabs expanded", db::kTextSdf, 0, "A\tB        102/28/90N",
       {" |A   B   |  1.00|19900228|N|"}},
      {"delimited", db::kTextDelimited, 0,
       "\"A, B\",5,19900228,T\r\n'it''s',-1.5,02/28/90,N\r\nplain,,,\r\n",
       {" |A, B    |  5.00|19900228|Y|", " |it's    | -1.50|19900228|N|",
        " |plain   |  0.00|        |N|"}},
      {"delimited with |", db::kTextDelimited, '|', "|x,y|,2\r\n", {" |x,y     |  2.00|        | |"}},
      {"blank", db::kTextDelimited, ' ', "\"DAVE Z\" 7 20240228 Y", {" |DAVE Z  |  7.00|20240228|Y|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is closed and created again for each case, so the records compared come from that
    // case's file alone.
    ASSERT_EQ(Areas().Close(0).code(), 0);
    MakeTable(0, "into", Items(), {});
    ASSERT_TRUE(mem_.WriteFile("/IN.TXT", c.file).ok());
    machine_.regs.file_name = "IN.DBF";  // read as IN.TXT
    Text(c.type, c.with);
    ASSERT_EQ(Run(kAppendText), 0);
    EXPECT_EQ(Records(0), c.records);
    EXPECT_EQ(OpenSlots(), 2);
  }
}

TEST_F(TableTransferTest, EveryLayoutRoundTripsThroughAnEmptyCopy) {
  MakeTable(0, "items", Items(), kRows);
  const std::pair<int, char> forms[] = {
      {db::kTextSdf, 0}, {db::kTextDelimited, 0}, {db::kTextDelimited, '|'}, {db::kTextDelimited, ' '}};
  std::vector<std::string> want;
  for (std::string r : Records(0)) {
    r[0] = ' ';                         // deletion marks are not in text files
    // NOTE is the last field, so cutting after the last bar removes just its contents: " |ALICE
    // |  3.25|19900228|Y|first note" loses "first note". This works only while no note contains a
    // bar.
    want.push_back(r.substr(0, r.rfind('|') + 1));  // nor memo contents
  }
  for (auto [type, with] : forms) {
    SCOPED_TRACE(with);
    // The previous pass ended with area 1 current and its table closed, so the source area has to
    // be selected again.
    machine_.regs.cur_area = 0;
    machine_.regs.file_name = "OUT";
    Text(type, with);
    ASSERT_EQ(Run(kCopyText), 0);
    MakeTable(1, "copy", Items(), {});
    machine_.regs.cur_area = 1;
    Text(type, with);
    ASSERT_EQ(Run(kAppendText), 0);
    EXPECT_EQ(Records(1), want);
    ASSERT_EQ(Areas().Close(1).code(), 0);
  }
}

TEST_F(TableTransferTest, AFailedWriteIsRaisedAndClosesTheFile) {
  MakeTable(0, "items", Items(), kRows);
  machine_.regs.file_name = "OUT";
  Text(db::kTextSdf);
  // The count starts at this call: MakeTable has already written through fs_, yet the first write
  // of the statement is the one that fails.
  fs_.FailNth(Op::kWrite, 1);
  EXPECT_EQ(Run(kCopyText), err::kWriteFailed);
  EXPECT_EQ(OpenSlots(), 2);
  machine_.regs.file_name = "COPY";
  // The third write is chosen so that the copy fails after it has begun to write, with the new
  // table open in the scratch area.
  fs_.FailNth(Op::kWrite, 3);
  EXPECT_EQ(Run(kCopyTable), err::kWriteFailed);
  EXPECT_EQ(Area(db::kScratchArea), nullptr);
  EXPECT_EQ(OpenSlots(), 2);
}

TEST_F(TableTransferTest, ADamagedMemoReferenceIsRaisedAndLeavesNothingOpen) {
  MakeTable(0, "items", Items(), kRows);
  db::WorkArea& a = *Area(0);
  ASSERT_TRUE(Areas().GoRecord(a, 2).ok());
  // Ten characters, the full width of the M field, since the copy below overwrites the raw bytes
  // without padding or converting them.
  const std::string past_the_end = "    999999";
  std::copy(past_the_end.begin(), past_the_end.end(), a.table.MutableFieldBytes(4));
  // The bytes were changed behind the table's back, so the record must be marked dirty for Commit
  // to write it. The append below reads the damaged reference from the file.
  a.table.MarkDirty(db::kDirtyRecord);
  ASSERT_TRUE(Areas().Commit(a).ok());
  for (int index : {kCopyTable, kAppendTable}) {
    SCOPED_TRACE(index);
    // Runs second because it closes the damaged table, which COPY TO needs open as its source. The
    // two slots expected afterwards are then those of "into" and its memo file.
    if (index == kAppendTable) {
      MakeTable(1, "into", Items(), {});
      ASSERT_EQ(Areas().Close(0).code(), 0);
      machine_.regs.cur_area = 1;
      machine_.regs.file_name = "ITEMS";
    } else {
      machine_.regs.file_name = "OUT";
    }
    EXPECT_EQ(Run(index), err::kMemoInvalid);
    EXPECT_EQ(Area(db::kScratchArea), nullptr);
    EXPECT_EQ(OpenSlots(), 2);
  }
  // ALICE was complete before the failure and stays. The record begun for BOB, whose memo could
  // not be read, is not kept.
  EXPECT_EQ(Records(1).size(), 1u);  // the record before the damaged one
}

TEST_F(TableTransferTest, TheRecordCopyStoresTheFieldsOfTheSameNames) {
  MakeTable(0, "items", Items(), kRows);
  MakeTable(1, "other", {Field("NOTE", 'M', 10), Field("QTY", 'C', 10), Field("NAME", 'C', 3)},
            std::span(kRows, 1));
  ASSERT_TRUE(Areas().GoRecord(*Area(0), 3).ok());
  machine_.regs.cur_area = 0;
  machine_.regs.other_area = 1;
  ASSERT_EQ(Run(kCopyRecord), 0);
  // The one record of the target is overwritten in place, not appended to. CAROL's quantity
  // becomes the text "0.00" in the C10 field, the name is cut to three characters, and BORN and OK
  // find no field of their name.
  EXPECT_EQ(Records(1), (std::vector<std::string>{" |a longer\r\nnote of two lines|0.00      |CAR"}));
  // No table was opened in area 5, so the error concerns the target area although the current one
  // has a table.
  machine_.regs.other_area = 5;
  EXPECT_EQ(Run(kCopyRecord), err::kNoTable);
}

}  // namespace
}  // namespace kr::interp
