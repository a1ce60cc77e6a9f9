// The table-maintenance statements as the run loop calls them: the area
// each acts on, the errors they raise without a table or in a form not
// available yet, the progress PACK reports, the file error box of a failed
// rebuild and the durable write of the write-through statement.
#include "interp/table_maintenance.h"

#include <string>
#include <utility>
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

class TableMaintenanceTest : public ::testing::Test {
 protected:
  TableMaintenanceTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
  }
  // T.DBF: NAME C4 with `count` records, every third one deleted; opened
  // in area n.
  void UseTable(int n, int count) {
    db::DbfField f;
    f.name = "NAME";
    f.letter = 'C';
    f.width = 4;
    db::DbfTable t(files_);
    ASSERT_TRUE(t.Create("t", {f}).ok());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(t.AppendBlank().ok());
      if (i % 3 == 1) t.Delete();
    }
    ASSERT_TRUE(t.Close().ok());
    ASSERT_TRUE(Tables(machine_).areas().Use(n, "t", "").ok());
    Tables(machine_).Refresh(n);
  }
  // Runs command `index`; the run-time error it raises, or 0.
  int Run(int index) {
    return RunCommandRow(TableMaintenanceCommands(), index, machine_);
  }
  db::WorkArea* Area(int n) { return Tables(machine_).areas().area(n); }

  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  db::FileTable files_;
  ProgressFrontend frontend_;
  CommandTable commands_;
  Machine machine_;
};

TEST_F(TableMaintenanceTest, WithoutATableOrInAFormNotAvailable) {
  struct Case {
    const char* what;
    int index;
    std::int16_t flags;
    bool table;
    int code;
  } cases[] = {
      {"PACK", 20, 0, false, 81},
      {"ZAP", 47, 0, false, 81},
      {"APPEND BLANK", 21, 0, false, err::kNoTable},
      {"interactive APPEND", 21, 1, false, err::kNoTable},
      {"interactive APPEND", 21, 1, true, err::kNotAvailable},
      {"INSERT", 120, 0, false, err::kNoTable},
      {"interactive INSERT", 93, 0, false, err::kNoTable},
      {"interactive INSERT", 93, 0, true, err::kNotAvailable},
      {"write-through", 94, 0, false, err::kNoTable},
      {"cancel append", 82, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.table) UseTable(0, 2);
    machine_.regs.stmt_flags = c.flags;
    EXPECT_EQ(Run(c.index), c.code);
    (void)Tables(machine_).areas().Close(0);
  }
}

// The statement's area comes from the code, which may name no area at all:
// the commands that renew an area's fields refuse it (10) and touch nothing.
TEST_F(TableMaintenanceTest, AnAreaOutsideTheWorkAreasIsRefused) {
  UseTable(0, 2);
  machine_.regs.file_name = "new";
  machine_.regs.file_name2 = "t";
  for (int area : {774, -5, db::kAreaSlots}) {
    SCOPED_TRACE(area);
    machine_.regs.cur_area = area;
    EXPECT_EQ(Run(28), err::kBadWorkArea);  // CREATE FROM
    EXPECT_NE(Area(0), nullptr) << "the open table stays";
  }
}

TEST_F(TableMaintenanceTest, PackReportsItsProgressAndRefreshesTheFields) {
  UseTable(2, 33);  // 11 deleted
  machine_.regs.cur_area = 2;
  ASSERT_EQ(Run(20), 0);
  EXPECT_EQ(Area(2)->table.record_count(), 22u);
  EXPECT_EQ(frontend_.progress,
            (std::vector<std::string>{"Packing File T.DBF 10/33", "Packing File T.DBF 20/33"}));
  EXPECT_NE(Tables(machine_).FindField(2, "NAME"), nullptr);
  EXPECT_TRUE(frontend_.boxes.empty());
}

TEST_F(TableMaintenanceTest, AFailedPackShowsTheFileBoxAndRaises) {
  UseTable(0, 4);
  const std::string before = mem_.ReadFile("/T.DBF");
  fs_.FailNth(Op::kReplace, 1);
  EXPECT_EQ(Run(20), err::kFileNotFound);
  EXPECT_EQ(frontend_.boxes, std::vector<std::string>{"File T.DBF"});
  EXPECT_EQ(mem_.ReadFile("/T.DBF"), before);
  ASSERT_NE(Area(0), nullptr);
  EXPECT_EQ(Area(0)->table.record_count(), 4u);
}

TEST_F(TableMaintenanceTest, InsertBeforeAndAfterByTheModeBit) {
  UseTable(0, 3);
  db::WorkArea& a = *Area(0);
  ASSERT_TRUE(Tables(machine_).areas().GoRecord(a, 2).ok());
  machine_.regs.stmt_mode = 1;  // BEFORE
  ASSERT_EQ(Run(120), 0);
  EXPECT_EQ(a.table.record_number(), 2u);
  machine_.regs.stmt_mode = 0;
  ASSERT_EQ(Run(120), 0);
  EXPECT_EQ(a.table.record_number(), 3u);
  EXPECT_EQ(a.table.record_count(), 5u);
}

TEST_F(TableMaintenanceTest, WriteThroughMakesTheOtherAreaDurable) {
  UseTable(4, 2);
  machine_.regs.cur_area = 0;  // empty
  machine_.regs.other_area = 4;
  machine_.regs.stmt_mode = 0x80;
  db::WorkArea& a = *Area(4);
  ASSERT_TRUE(Tables(machine_).areas().GoRecord(a, 1).ok());
  a.table.Delete();
  int syncs = fs_.calls(Op::kSync);
  ASSERT_EQ(Run(94), 0);
  EXPECT_EQ(fs_.calls(Op::kSync), syncs + 1);
  EXPECT_EQ(mem_.ReadFile("/T.DBF")[a.table.header().header_length], '*');
  fs_.FailNth(Op::kSync, 1);
  EXPECT_EQ(Run(94), err::kWriteFailed);
  EXPECT_EQ(frontend_.boxes, std::vector<std::string>{"File T.DBF"});
  machine_.regs.stmt_mode = 0;
  EXPECT_EQ(Run(94), err::kNoTable);  // the current area
}

}  // namespace
}  // namespace kr::interp
