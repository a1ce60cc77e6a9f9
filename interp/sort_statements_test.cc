// SORT, TOTAL, JOIN and UPDATE as the run loop calls them: the tables each
// needs, the key and option checks, the progress SORT reports, and the file
// box of a failed SORT, after which neither the new table nor a temporary
// file is left. What the statements write is shown by the end-to-end cases.
#include "interp/sort_statements.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/dbf_table.h"
#include "interp/machine.h"
#include "interp/set_testing.h"
#include "interp/table_fields.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

using Op = platform::FaultyFileSystem::Op;

constexpr int kSort = 42;
constexpr int kUpdate = 62;
constexpr int kJoin = 63;
constexpr int kTotal = 98;

class SortStatementsTest : public ::testing::Test {
 protected:
  SortStatementsTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
  }
  // NAME.DBF: NAME C4, QTY N3 with `count` records; opened in area n.
  void UseTable(int n, const std::string& name, int count) {
    db::DbfField a;
    a.name = "NAME";
    a.letter = 'C';
    a.width = 4;
    db::DbfField b;
    b.name = "QTY";
    b.letter = 'N';
    b.width = 3;
    db::DbfTable t(files_);
    ASSERT_TRUE(t.Create(name, {a, b}).ok());
    for (int i = 0; i < count; ++i) ASSERT_TRUE(t.AppendBlank().ok());
    ASSERT_TRUE(t.Close().ok());
    ASSERT_TRUE(Tables(machine_).areas().Use(n, name, "").ok());
    Tables(machine_).Refresh(n);
  }
  // The target list: the fields named, of area n.
  void Targets(int n, const std::vector<std::string>& names) {
    machine_.regs.target_list.clear();
    for (const std::string& name : names) {
      machine_.regs.target_list.push_back(Tables(machine_).FindField(n, name));
    }
    machine_.regs.target_list.push_back(nullptr);
  }
  // Runs command `index`; the run-time error it raises, or 0.
  int Run(int index) {
    return RunCommandRow(SortStatementCommands(), index, machine_);
  }
  std::vector<std::string> Files() {
    auto list = mem_.ListDirectory("/");
    std::vector<std::string> out = list.ok() ? list.value() : std::vector<std::string>{};
    std::sort(out.begin(), out.end());
    return out;
  }

  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  db::FileTable files_;
  ProgressFrontend frontend_;
  CommandTable commands_;
  Machine machine_;
};

TEST_F(SortStatementsTest, EachStatementNeedsItsTables) {
  struct Case {
    const char* what;
    int index;
    bool current;
    int other;  // area of the other table, -1 none
    int code;
  } cases[] = {
      {"SORT", kSort, false, -1, err::kNoTable},
      {"TOTAL", kTotal, false, -1, err::kNoTable},
      {"JOIN without tables", kJoin, false, -1, err::kNoTable},
      {"JOIN without the other", kJoin, true, -1, err::kNoTable},
      {"JOIN with itself", kJoin, true, 0, 94},
      {"UPDATE without the other", kUpdate, true, -1, err::kNoTable},
      {"UPDATE without a key", kUpdate, true, 1, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.current) UseTable(0, "T", 2);
    if (c.other > 0) UseTable(c.other, "O", 2);
    machine_.regs.cur_area = 0;
    machine_.regs.other_area = c.other < 0 ? 5 : c.other;
    machine_.regs.file_name = "OUT.DBF";
    machine_.regs.text1.clear();
    EXPECT_EQ(Run(c.index), c.code);
    (void)Tables(machine_).areas().CloseAll();
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"O.DBF", "T.DBF"}));
}

TEST_F(SortStatementsTest, SortKeyOptionsAreChecked) {
  UseTable(0, "T", 3);
  machine_.regs.file_name = "OUT.DBF";
  struct Case {
    const char* options;
    int code;
  } cases[] = {{"/D", 0}, {"/A/C,/D", 0}, {"a d c", 0}, {"/X", err::kBadPcode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Targets(0, {"NAME"});
    machine_.regs.text1 = c.options;
    EXPECT_EQ(Run(kSort), c.code);
  }
  // Keys of two types, or a memory variable for a key.
  machine_.regs.text1.clear();
  Targets(0, {"NAME", "QTY"});
  EXPECT_EQ(Run(kSort), 93);
  machine_.regs.target_list = {nullptr};
  EXPECT_EQ(Run(kSort), 109);
}

TEST_F(SortStatementsTest, SortReportsProgressWithTheTableName) {
  UseTable(0, "T", 5);
  Targets(0, {"NAME"});
  machine_.regs.file_name = "OUT.DBF";
  ASSERT_EQ(Run(kSort), 0);
  EXPECT_EQ(frontend_.progress, std::vector<std::string>{"Sorting File T.DBF 5/5"});
  EXPECT_EQ(Files(), (std::vector<std::string>{"OUT.DBF", "T.DBF"}));
}

// A write failing while the new table is written: the file box names the
// target, the error is raised, and no part of the new table is left.
TEST_F(SortStatementsTest, AFailedSortShowsTheFileBoxAndLeavesNothing) {
  UseTable(0, "T", 200);
  Targets(0, {"NAME"});
  machine_.regs.file_name = "OUT.DBF";
  fs_.FailNth(Op::kWrite, 3);
  EXPECT_EQ(Run(kSort), err::kWriteFailed);
  EXPECT_EQ(frontend_.boxes, std::vector<std::string>{"File OUT.DBF"});
  EXPECT_EQ(Files(), std::vector<std::string>{"T.DBF"});
  EXPECT_NE(Tables(machine_).areas().area(0), nullptr);
}

}  // namespace
}  // namespace kr::interp
