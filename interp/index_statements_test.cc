// The index statements as the run loop calls them: INDEX ON's key and text
// checks and its progress report, keys copied straight from the record,
// the file box and error of an index file that cannot be used, SEEK of a
// value of the other type, the key change's code limit, keyed filters and
// the commands without a table or an index.
#include "interp/index_statements.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/dbf_table.h"
#include "functions/text_functions.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "interp/set_testing.h"
#include "interp/table_fields.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

constexpr int kFind = 11, kIndexOn = 74, kSetIndex = 83, kCloseIndex = 91, kReindex = 92,
              kSetOrder = 102, kKeyChange = 113;

class IndexStatementsTest : public ::testing::Test {
 protected:
  IndexStatementsTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
    functions_.Register(functions::TextFunctions());
    machine_.functions = &functions_;
  }
  // T.DBF: NAME C`width` holding "N<count>", ..., "N2", "N1" in `count`
  // records, opened in area 0.
  void UseTable(int count, int width = 4) {
    db::DbfField f;
    f.name = "NAME";
    f.letter = 'C';
    f.width = static_cast<std::uint16_t>(width);
    db::DbfTable t(files_);
    ASSERT_TRUE(t.Create("t", {f}).ok());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(t.AppendBlank().ok());
      std::string name = std::to_string(count - i);
      name.insert(name.begin(), 'N');
      std::copy(name.begin(), name.end(), t.MutableFieldBytes(0));
    }
    ASSERT_TRUE(t.Close().ok());
    ASSERT_TRUE(Tables(machine_).areas().Use(0, "t", "").ok());
    Tables(machine_).Refresh(0);
  }
  // Runs command `index`; the run-time error it raises, or 0.
  int Run(int index) {
    return RunCommandRow(IndexCommands(), index, machine_);
  }
  int IndexOn(const std::string& key, const std::string& file, int flags = 0,
              const std::string& for_text = "") {
    machine_.regs.text1 = key;
    machine_.regs.text2 = for_text;
    machine_.regs.file_name2 = file;
    machine_.regs.stmt_flags = static_cast<std::int16_t>(flags);
    return Run(kIndexOn);
  }
  db::WorkArea& Area() { return *Tables(machine_).areas().area(0); }

  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  db::FileTable files_;
  ProgressFrontend frontend_;
  CommandTable commands_;
  FunctionTable functions_;
  Machine machine_;
};

TEST_F(IndexStatementsTest, WithoutATableOrAnIndex) {
  EXPECT_EQ(IndexOn("NAME", "I.NDX"), 81);
  EXPECT_EQ(Run(kReindex), 81);
  machine_.stack.PushString("N1");
  EXPECT_EQ(Run(kFind), err::kNoTable);
  machine_.stack.PushInteger(1);
  EXPECT_EQ(Run(kSetOrder), err::kNoTable);
  UseTable(3);
  machine_.stack.PushString("N1");
  EXPECT_EQ(Run(kFind), db::kErrNoIndex);
  EXPECT_EQ(Run(kKeyChange), db::kErrNoIndex);
  machine_.stack.PushInteger(1);
  EXPECT_EQ(Run(kSetOrder), err::kNoTable);
  machine_.regs.stmt_mode = 0;
  EXPECT_EQ(Run(kCloseIndex), 0);
}

TEST_F(IndexStatementsTest, IndexOnRefusesKeysAndTextsThatDoNotFit) {
  UseTable(3, 122);
  struct Case {
    std::string key, for_text;
    int flags;
    int code;
  } cases[] = {
      {"NAME", "", 0, 0},
      {"NAME+NAME", "", 0, 0},                            // 244 characters
      {"NAME+NAME+'x'", "", 0, db::ndx_err::kBadLength},  // 245
      {std::string(128, 'N'), "", 0, db::ndx_err::kBadLength},
      {"", "", 0, db::ndx_err::kBadLength},
      {"NOSUCH", "", 0, 64},
      {"NAME", "NAME = 'N1'", kIndexForFlag, 0},
      {"NAME", "NOSUCH", kIndexForFlag, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.substr(0, 20));
    EXPECT_EQ(IndexOn(c.key, "I.NDX", c.flags, c.for_text), c.code);
    if (c.code == 0) {
      ASSERT_EQ(Area().indexes.size(), 1u);
      EXPECT_EQ(Area().indexes[0]->key_text, c.key);
      EXPECT_EQ(Area().indexes[0]->for_text, c.for_text);
    }
  }
}

TEST_F(IndexStatementsTest, IndexOnReportsItsProgressWhenAsked) {
  UseTable(33);
  ASSERT_EQ(IndexOn("NAME", "I.NDX"), 0);
  EXPECT_TRUE(frontend_.progress.empty());
  machine_.settings[kProgressSetting] = 1;
  ASSERT_EQ(IndexOn("NAME", "I.NDX"), 0);
  ASSERT_FALSE(frontend_.progress.empty());
  EXPECT_EQ(frontend_.progress.back(), "Index T.DBF to I.NDX 33/33");
  frontend_.progress.clear();
  ASSERT_EQ(Run(kReindex), 0);
  ASSERT_FALSE(frontend_.progress.empty());
  EXPECT_EQ(frontend_.progress.back(), "Index T.DBF to I.NDX 33/33");
  // In key order: N1, N10, N11, ... with record 33 holding N1.
  EXPECT_EQ(Area().table.record_number(), 33u);
}

// A key that is a character field, alone or in UPPER(), is copied from the
// record instead of evaluated; every entry the build writes is the key the
// evaluator gives for its record (lower case, bytes above 127, a zero byte,
// a field narrower than the key). Other keys are evaluated.
TEST_F(IndexStatementsTest, KeysCopiedFromTheRecordAreTheEvaluatedKeys) {
  db::DbfField name, qty;
  name.name = "NAME";
  name.letter = 'C';
  name.width = 7;  // key length 8: one blank more than the field
  qty.name = "QTY";
  qty.letter = 'N';
  qty.width = 4;
  db::DbfTable t(files_);
  ASSERT_TRUE(t.Create("t", {name, qty}).ok());
  const std::string names[] = {"smith", "ADAMS", "\xC4" "bc", std::string("a\0b", 3), "Zed",
                               "adams", "~x", "Smith"};
  for (const std::string& n : names) {
    ASSERT_TRUE(t.AppendBlank().ok());
    std::copy(n.begin(), n.end(), t.MutableFieldBytes(0));
  }
  ASSERT_TRUE(t.Close().ok());
  ASSERT_TRUE(Tables(machine_).areas().Use(0, "t", "").ok());
  Tables(machine_).Refresh(0);
  struct Case {
    const char* key;
    bool direct, upper;
  } cases[] = {
      {"NAME", true, false},         {"name", true, false},
      {"UPPER(NAME)", true, true},   {"upper( name )", true, true},
      {"TRIM(NAME)", false, false},  {"NAME+NAME", false, false},
      {"UPPER(NAME)+''", false, false},  {"QTY", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(IndexOn(c.key, "I.NDX"), 0);
    db::AreaIndex& index = *Area().indexes[0];
    EXPECT_EQ(index.direct_field >= 0, c.direct);
    EXPECT_EQ(index.direct_upper, c.upper);
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    for (Result<std::uint32_t> r = index.tree->First(); r.ok(); r = index.tree->Next()) {
      entries.emplace_back(index.tree->current_key(), r.value());
    }
    ASSERT_EQ(entries.size(), std::size(names));
    for (const auto& [key, record] : entries) {
      ASSERT_TRUE(Tables(machine_).areas().GoRecord(Area(), record).ok());
      Result<std::string> raw = index.key();
      ASSERT_TRUE(raw.ok());
      EXPECT_EQ(index.tree->StoredKey(raw.value()).value(), key) << record;
    }
  }
}

TEST_F(IndexStatementsTest, AnIndexFileThatCannotBeUsedShowsTheFileBoxAndRaises) {
  UseTable(3);
  ASSERT_EQ(IndexOn("NAME", "I.NDX"), 0);
  std::string good = mem_.ReadFile("/I.NDX");
  machine_.regs.stmt_mode = 0;
  ASSERT_EQ(Run(kCloseIndex), 0);
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"cut header", good.substr(0, 100), db::ndx_err::kNotAnIndex},
      {"root past the end",
       [&] {
         std::string b = good;
         b[0] = 9;
         return b;
       }(),
       db::ndx_err::kNotAnIndex},
      {"key length 0",
       [&] {
         std::string b = good;
         b[12] = b[13] = 0;
         return b;
       }(),
       db::ndx_err::kNotAnIndex},
      {"damaged root page",
       [&] {
         std::string b = good;
         b[512] = b[513] = '\xFF';
         return b;
       }(),
       db::ndx_err::kDamaged},
      {"key naming no field",
       [&] {
         std::string b = good;
         b.replace(24, 4, "XXXX");
         return b;
       }(),
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(mem_.WriteFile("/BAD.NDX", c.bytes).ok());
    frontend_.boxes.clear();
    machine_.regs.file_name2 = "BAD.NDX";
    EXPECT_EQ(Run(kSetIndex), c.code);
    EXPECT_TRUE(Area().indexes.empty());
    std::vector<std::string> boxes;
    if (c.code != 64) boxes.push_back("File BAD.NDX");  // a compile error is raised alone
    EXPECT_EQ(frontend_.boxes, boxes);
  }
  machine_.regs.file_name2 = "I.NDX";
  EXPECT_EQ(Run(kSetIndex), 0);
  EXPECT_EQ(Area().indexes.size(), 1u);
}

TEST_F(IndexStatementsTest, SetIndexCloseIndexAndAFileOpenElsewhere) {
  UseTable(3);
  ASSERT_EQ(IndexOn("NAME", "A.NDX"), 0);
  ASSERT_EQ(IndexOn("NAME", "B.NDX"), 0);  // closes A.NDX
  ASSERT_EQ(Area().indexes.size(), 1u);
  machine_.regs.file_name2 = "A.NDX";
  ASSERT_EQ(Run(kSetIndex), 0);  // the new master
  EXPECT_EQ(Area().indexes[0]->file_name, "A.NDX");
  machine_.regs.file_name2 = "B.NDX";
  ASSERT_EQ(Run(kSetIndex), 0);  // already open: back in front, not opened twice
  ASSERT_EQ(Area().indexes.size(), 2u);
  EXPECT_EQ(Area().indexes[0]->file_name, "B.NDX");
  machine_.regs.stmt_mode = 1;
  machine_.regs.file_name2 = "C.NDX";
  ASSERT_EQ(Run(kCloseIndex), 0);  // no such index: nothing happens
  EXPECT_EQ(Area().indexes.size(), 2u);
  machine_.regs.file_name2 = "B.NDX";
  ASSERT_EQ(Run(kCloseIndex), 0);
  ASSERT_EQ(Area().indexes.size(), 1u);
  EXPECT_EQ(Area().indexes[0]->file_name, "A.NDX");
  // A.NDX is open in area 0: area 1 may neither open it nor build over it.
  ASSERT_TRUE(mem_.WriteFile("/U.DBF", mem_.ReadFile("/T.DBF")).ok());
  ASSERT_TRUE(Tables(machine_).areas().Use(1, "u", "").ok());
  Tables(machine_).Refresh(1);
  machine_.regs.cur_area = 1;
  machine_.regs.file_name2 = "A.NDX";
  EXPECT_EQ(Run(kSetIndex), db::kErrFileInUse);
  EXPECT_EQ(IndexOn("NAME", "A.NDX"), db::kErrFileInUse);
  EXPECT_EQ(IndexOn("NAME", "T.DBF"), db::kErrFileInUse);
  machine_.regs.file_name = "A.NDX";
  EXPECT_EQ(Tables(machine_).areas().Use(2, "A.NDX", "").code(), db::kErrFileInUse);
}

TEST_F(IndexStatementsTest, SeekOfTheOtherTypeRaises99) {
  UseTable(3);
  ASSERT_EQ(IndexOn("NAME", "I.NDX"), 0);
  machine_.stack.PushNumeric(1);
  EXPECT_EQ(Run(kFind), err::kWrongKind);
  machine_.stack.PushString("N2");
  EXPECT_EQ(Run(kFind), 0);
  EXPECT_TRUE(Area().found);
  EXPECT_EQ(Area().table.record_number(), 2u);
}

TEST_F(IndexStatementsTest, TheKeyChangeTakesAtMost126BytesOfCode) {
  UseTable(3);
  ASSERT_EQ(IndexOn("NAME", "I.NDX"), 0);
  for (int code_words : {63, 64}) {
    std::vector<std::uint16_t> block = {10, static_cast<std::uint16_t>(code_words + 1)};
    block.resize(block.size() + static_cast<std::size_t>(code_words), 503);  // clause no-ops
    block.push_back(0xFFFE);
    machine_.regs.for_cond = block.data();
    machine_.regs.stmt_mode = 1;
    EXPECT_EQ(Run(kKeyChange), code_words == 63 ? 0 : 118) << code_words;
  }
}

}  // namespace
}  // namespace kr::interp
