// SAVE and RESTORE as the run loop calls them, against an in-memory disk
// that can fail: the file a SAVE leaves when a write fails, what RESTORE
// releases and keeps when its file is missing or damaged, the size bound of
// the files it reads and SAVE of a table's current record.
#include "interp/memory_file_statements.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "db/dbf_field.h"
#include "db/dbf_table.h"
#include "interp/machine.h"
#include "interp/set_testing.h"
#include "interp/table_fields.h"
#include "interp/variable_access.h"
#include "memvars/assign.h"
#include "memvars/memory_file.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

using Op = platform::FaultyFileSystem::Op;
constexpr int kRestore = 31;
constexpr int kSave = 33;

class MemoryFileStatementsTest : public ::testing::Test {
 protected:
  MemoryFileStatementsTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
  }
  // Runs command `index` on fileName `name`; the run-time error it raises, or 0.
  int Run(int index, const std::string& name, int mode = 0) {
    machine_.regs.file_name = name;
    machine_.regs.stmt_mode = static_cast<std::int16_t>(mode);
    return RunCommandRow(MemoryFileCommands(), index, machine_);
  }
  FieldEntry& Store(const std::string& name, const Value& v) {
    FieldEntry& d = *machine_.vars.Create(name, kNoOwner).value();
    EXPECT_TRUE(memvars::StoreValue(machine_.vars, d, v, 0).ok());
    return d;
  }
  double Number(const std::string& name) {
    FieldEntry* d = machine_.vars.FindMemvar(name);
    return d == nullptr ? -1 : d->number;
  }
  std::vector<std::string> Files() {
    Result<std::vector<std::string>> listed = mem_.ListDirectory("/");
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? std::move(listed).value() : std::vector<std::string>{};
  }

  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  db::FileTable files_;
  QuietFrontend frontend_;
  CommandTable commands_;
  Machine machine_;
};

TEST_F(MemoryFileStatementsTest, SaveWritesTheFileAndRestoreReplacesTheVariables) {
  Store("A", NumericValue(1));
  Store("B", CharacterValue("bee"));
  ASSERT_EQ(Run(kSave, "V.MEM"), 0);
  memvars::AssignContext c = AssignContextOf(machine_);
  EXPECT_EQ(mem_.ReadFile("/V.MEM"), memvars::EncodeMemoryFile(memvars::RecordsOfStore(
                                         machine_.vars, memvars::ReleaseMode::kAll, {}, c)));
  EXPECT_EQ(Files(), std::vector<std::string>{"V.MEM"});  // nothing else left behind

  machine_.vars.FindMemvar("A")->number = 9;
  Store("EXTRA", NumericValue(3));
  ASSERT_EQ(Run(kRestore, "V.MEM"), 0);
  EXPECT_EQ(Number("A"), 1);
  EXPECT_EQ(machine_.vars.FindMemvar("B")->text, "bee");
  EXPECT_EQ(machine_.vars.FindMemvar("EXTRA"), nullptr);

  Store("EXTRA", NumericValue(3));
  machine_.vars.FindMemvar("A")->number = 9;
  ASSERT_EQ(Run(kRestore, "V.MEM", 1), 0);  // ADDITIVE
  EXPECT_EQ(Number("A"), 1);
  EXPECT_EQ(Number("EXTRA"), 3);
}

TEST_F(MemoryFileStatementsTest, AFailedSaveLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(platform::FaultyFileSystem&)> arm;
    int error;
  };
  const Case cases[] = {
      {"write refused", [](platform::FaultyFileSystem& fs) { fs.FailNth(Op::kWrite, 1); },
       err::kWriteFailed},
      {"disk full", [](platform::FaultyFileSystem& fs) { fs.ShortenNthWrite(1, 10); },
       err::kWriteFailed},
      {"cannot create", [](platform::FaultyFileSystem& fs) { fs.FailNth(Op::kCreate, 1); }, 86},
      {"cannot put in place", [](platform::FaultyFileSystem& fs) { fs.FailNth(Op::kReplace, 1); },
       86},
  };
  Store("A", NumericValue(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mem_.WriteFile("/V.MEM", "old contents").ok());
    c.arm(fs_);
    EXPECT_EQ(Run(kSave, "V.MEM"), c.error);
    EXPECT_EQ(mem_.ReadFile("/V.MEM"), "old contents");
    EXPECT_EQ(Files(), std::vector<std::string>{"V.MEM"});
  }
}

TEST_F(MemoryFileStatementsTest, SaveTakesATextSkeletonOnly) {
  Store("AB", NumericValue(1));
  machine_.stack.PushNumeric(1);
  EXPECT_EQ(Run(kSave, "V.MEM", 2), err::kNotAString);
  EXPECT_FALSE(mem_.Exists("/V.MEM"));
  // Any mode but LIKE and EXCEPT pops the skeleton and writes no variable.
  machine_.stack.PushString("A");
  ASSERT_EQ(Run(kSave, "V.MEM", 5), 0);
  EXPECT_EQ(mem_.ReadFile("/V.MEM"), memvars::EncodeMemoryFile({}));
  // A skeleton in lower case matches the upper-case names.
  machine_.stack.PushString("a*");
  ASSERT_EQ(Run(kSave, "V.MEM", 2), 0);
  machine_.vars.ReleaseAll();
  ASSERT_EQ(Run(kRestore, "V.MEM"), 0);
  EXPECT_EQ(Number("AB"), 1);
}

TEST_F(MemoryFileStatementsTest, RestoreOfAMissingOrDamagedFile) {
  Store("A", NumericValue(1));
  ASSERT_EQ(Run(kSave, "V.MEM"), 0);
  const std::string good = mem_.ReadFile("/V.MEM");
  std::string too_large = good.substr(0, good.size() - 2);
  // Records of the longest value, past the bound, with no end marker.
  memvars::MemRecord big{"BIG", 9, 2046, 0, 3, {}, std::string(2046, 'x')};
  while (too_large.size() <= memvars::kMemMaxFileBytes) memvars::AppendRecord(too_large, big);
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    int error;
  };
  const Case cases[] = {
      {"missing", "", err::kFileNotFound},
      {"cut after the record", good.substr(0, good.size() - 2), err::kEndOfFile},
      {"wrong signature", "\x0F\xFF\xFF\x00" + good.substr(4), memvars::kErrNotMemoryFile},
      {"too large", too_large, memvars::kErrNotMemoryFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)mem_.Delete("/D.MEM");
    if (!c.file.empty()) {
      ASSERT_TRUE(mem_.WriteFile("/D.MEM", c.file).ok());
    }
    // ADDITIVE: nothing changes.
    machine_.vars.FindMemvar("A")->number = 5;
    EXPECT_EQ(Run(kRestore, "D.MEM", 1), c.error);
    EXPECT_EQ(Number("A"), 5);
    EXPECT_EQ(machine_.vars.live(), 1);
    // Without it the variables were released before the file was opened.
    EXPECT_EQ(Run(kRestore, "D.MEM"), c.error);
    EXPECT_EQ(machine_.vars.live(), 0);
    Store("A", NumericValue(5));
  }
  // A large file whose records end early is read as far as its end marker.
  ASSERT_TRUE(mem_.WriteFile("/D.MEM", good + std::string(memvars::kMemMaxFileBytes, 'z')).ok());
  ASSERT_EQ(Run(kRestore, "D.MEM", 1), 0);
  EXPECT_EQ(Number("A"), 1);
}

TEST_F(MemoryFileStatementsTest, SaveOfATableWritesItsCurrentRecord) {
  std::vector<db::DbfField> fields(5);
  fields[0] = {"NAME", 0, 'C', 6, 0, 0};
  fields[1] = {"QTY", 0, 'N', 7, 2, 0};
  fields[2] = {"PAID", 0, 'L', 1, 0, 0};
  fields[3] = {"DUE", 0, 'D', 8, 0, 0};
  fields[4] = {"NOTES", 0, 'M', 10, 0, 0};
  db::DbfTable t(files_);
  ASSERT_TRUE(t.Create("items", fields).ok());
  ASSERT_TRUE(t.AppendBlank().ok());
  db::FieldTextSettings st;
  ASSERT_TRUE(db::StoreField(t, 0, CharacterValue("bolt"), st).ok());
  ASSERT_TRUE(db::StoreField(t, 1, NumericValue(12.5), st).ok());
  ASSERT_TRUE(db::StoreField(t, 2, LogicalValue(true), st).ok());
  Value due;
  due.tag = Tag::kDate;
  due.date = DayNumber(1991, 3, 15).value();
  ASSERT_TRUE(db::StoreField(t, 3, due, st).ok());
  ASSERT_TRUE(t.Close().ok());
  ASSERT_TRUE(Tables(machine_).areas().Use(3, "items", "").ok());
  Tables(machine_).Refresh(3);
  ASSERT_TRUE(Tables(machine_).areas().GoTop(*Tables(machine_).areas().area(3)).ok());

  machine_.regs.var_area = 3;
  ASSERT_EQ(Run(kSave, "T.MEM"), 0);
  // The number's text as the record holds it.
  EXPECT_NE(mem_.ReadFile("/T.MEM").find("  12.50"), std::string::npos);
  machine_.regs.var_area = kMemvarArea;
  ASSERT_EQ(Run(kRestore, "T.MEM"), 0);
  EXPECT_EQ(machine_.vars.FindMemvar("NAME")->text, "bolt  ");
  EXPECT_EQ(machine_.vars.FindMemvar("NAME")->width, 6);
  EXPECT_EQ(Number("QTY"), 12.5);
  EXPECT_EQ(machine_.vars.FindMemvar("QTY")->decimals, 2);
  EXPECT_EQ(machine_.vars.FindMemvar("PAID")->word, 1);
  EXPECT_EQ(machine_.vars.FindMemvar("DUE")->date, due.date);
  EXPECT_EQ(machine_.vars.FindMemvar("NOTES"), nullptr);  // memo fields are not written

  machine_.regs.var_area = 4;  // no table there
  EXPECT_EQ(Run(kSave, "T.MEM"), err::kNoTable);
  machine_.regs.var_area = db::kScratchArea;
  EXPECT_EQ(Run(kSave, "T.MEM"), err::kBadWorkArea);
}

}  // namespace
}  // namespace kr::interp
