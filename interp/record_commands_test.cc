// The record commands against an in-memory disk that can fail: a write
// refused or cut short in the middle of REPLACE over several records, the
// read-ahead switch of a pass over ALL (undone also when the pass raises),
// and the size limit of a stored LOCATE condition.
#include "interp/record_commands.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "db/dbf_table.h"
#include "db/file_table.h"
#include "interp/core_commands.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "interp/table_statements.h"
#include "platform/memory_file_system.h"
#include "tools/kvo_asm.h"

namespace kr::interp {
namespace {

using Op = platform::FaultyFileSystem::Op;

class RecordingFrontend : public Frontend {
 public:
  void WriteConsole(std::string_view) override {}
  void ClearConsole() override {}
  void Beep() override {}
  int WaitKey() override { throw ProgramEnd{ProgramEnd::kInputExhausted, ""}; }
  Button ErrorChoice(std::string_view text, std::string_view) override {
    boxes.emplace_back(text);
    return answer;
  }
  void ErrorBox(std::string_view text, std::string_view) override { boxes.emplace_back(text); }

  std::vector<std::string> boxes;
  Button answer = Button::kAbort;
};

// The test statements: row 110 (OPENWINDOW in the programs) notes the last
// error number; row 112 (CLOSEWINDOW) arms the fault plan; row 113
// (KEYCHANGE) notes the mode of area 0's table slot.
std::function<void()>* g_arm = nullptr;
std::vector<int>* g_modes = nullptr;
std::vector<int>* g_errors = nullptr;
int NoteError(Machine& m) {
  g_errors->push_back(m.last_error);
  return kContinue;
}
int Arm(Machine&) {
  if (*g_arm) (*g_arm)();
  return kContinue;
}
int NoteMode(Machine& m) {
  db::WorkArea* a = Tables(m).areas().area(0);
  g_modes->push_back(a == nullptr ? -1 : m.files.Inspect(a->table.slot()).mode & 0xFF);
  return kContinue;
}

// ITEMS.DBF: one field QTY N4 and five records holding 1 to 5.
std::string ItemsTable() {
  std::string t(32, '\0');
  t[0] = 0x03;
  t[1] = 124, t[2] = 1, t[3] = 1;
  t[4] = 5;   // records
  t[8] = 65;  // header length
  t[10] = 5;  // record length
  std::string field(32, '\0');
  field.replace(0, 3, "QTY");
  field[11] = 'N';
  field[16] = 4;
  t += field + "\r";
  for (int i = 1; i <= 5; ++i) t += "    " + std::to_string(i);
  return t + "\x1a";
}

class RecordCommandsTest : public ::testing::Test {
 protected:
  RecordCommandsTest() : faulty_(fs_), files_(faulty_) {
    files_.Build(20);
    commands_.Register(CoreCommands());
    commands_.Register(TableCommands());
    commands_.Register(RecordCommands());
    static constexpr CommandRow kTestRows[] = {{110, NoteError}, {112, Arm}, {113, NoteMode}};
    commands_.Register(kTestRows);
    g_errors = &errors_;
    g_arm = &arm_;
    g_modes = &modes_;
    EXPECT_TRUE(fs_.WriteFile("/ITEMS.DBF", ItemsTable()).ok());
  }

  // Runs `body` as MAIN.KVO after opening ITEMS in area 0, with `arm` called
  // once the table is open; returns the last error number (the first error
  // aborts the run).
  int Run(const std::string& body, const std::function<void()>& arm = {}) {
    std::string source =
        ".symbol QTY\n.symbol N\n  TEXT \"items\" FNDBF USE USEDONE CLOSEWINDOW\n" + body +
        "\n  end\n";
    kvo::AsmResult r = kvo::Assemble(source);
    EXPECT_TRUE(r.ok()) << kvo::FormatErrors("main", r.errors);
    EXPECT_TRUE(fs_.WriteFile("/MAIN.KVO", std::string(r.bytes.begin(), r.bytes.end())).ok());
    arm_ = arm;
    Machine m(files_, frontend_, commands_);
    m.err_dat_path = KR_ERR_DAT_PATH;
    try {
      m.RunProgram("\\MAIN.KVO");
    } catch (const ProgramEnd&) {
    }
    return m.last_error;
  }

  // The QTY of each record as the file holds it now (the machine is gone,
  // so every table it had open is closed).
  std::vector<std::string> Quantities() {
    db::FileTable files(fs_);
    files.Build(4);
    db::DbfTable t(files);
    Status s = t.Open("\\ITEMS.DBF");
    EXPECT_TRUE(s.ok()) << s.ToString();
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.record_count(); ++n) {
      EXPECT_TRUE(t.Goto(n).ok());
      out.emplace_back(t.FieldBytes(0));
    }
    return out;
  }

  platform::MemoryFileSystem fs_;
  platform::FaultyFileSystem faulty_;
  db::FileTable files_;
  CommandTable commands_;
  RecordingFrontend frontend_;
  std::vector<int> modes_;
  std::vector<int> errors_;
  std::function<void()> arm_;
};

TEST_F(RecordCommandsTest, AWriteThatFailsDuringReplaceIsReportedAndEarlierRecordsStay) {
  struct Case {
    const char* name;
    std::function<void(platform::FaultyFileSystem&)> arm;
  };
  const Case cases[] = {
      {"write refused", [](platform::FaultyFileSystem& fs) { fs.FailNth(Op::kWrite, 2); }},
      {"disk full", [](platform::FaultyFileSystem& fs) { fs.ShortenNthWrite(2, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fs_.WriteFile("/ITEMS.DBF", ItemsTable()).ok());
    frontend_.boxes.clear();
    // The second record's write (at the move to the third) fails: REPLACE
    // stops there and raises the write error.
    int error =
        Run("  SCOPE 0 REF $QTY BLOCK { INT 70 } REPLPAIRS 1 REPLACE\n"
            "  TEXT \"not reached\" FNDBF USE",
            [&] { c.arm(faulty_); });
    EXPECT_EQ(error, err::kWriteFailed);
    EXPECT_EQ(frontend_.boxes.size(), 1u);
    std::vector<std::string> qty = Quantities();
    ASSERT_EQ(qty.size(), 5u);
    EXPECT_EQ(qty[0], "  70");
    // Record 2 keeps its change in the buffer, written whole when the table
    // closes; the records after it were never reached.
    EXPECT_EQ(qty[1], "  70");
    EXPECT_EQ(qty[2], "   3");
    EXPECT_EQ(qty[3], "   4");
    EXPECT_EQ(qty[4], "   5");
  }
}

TEST_F(RecordCommandsTest, APassOverAllReadsAheadAndSwitchesBackAlsoWhenItRaises) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<int> modes;  // the slot's mode in the condition, then after the command
    int error;
  };
  const int kCount = db::kModeReadAhead | db::kModeWrite;
  const int kStats = kCount | db::kModeRead;
  const int kDefault = db::kDefaultOpenFlags;
  const Case cases[] = {
      {"count all",
       "  SCOPE 0 FOR { KEYCHANGE LOG 1 } REF $N TARGETS 1 COUNT",
       {kCount, kCount, kCount, kCount, kCount, kDefault},
       0},
      {"count rest",
       "  SCOPE 5 INT 4 POPCOUNT MODE 2 GO FOR { KEYCHANGE LOG 1 } REF $N TARGETS 1 COUNT",
       {kDefault, kDefault, kDefault},
       0},
      {"count fails",
       "  SCOPE 0 FOR { KEYCHANGE INT 1 } REF $N TARGETS 1 COUNT",
       {kCount, kDefault},
       err::kNotALogical},
      {"sum all",
       "  SCOPE 0 FOR { KEYCHANGE VAR QTY INT 4 NGT } BLOCK { VAR QTY } EXPRLIST 1 REF $N TARGETS "
       "1 SUM",
       {kStats, kStats, kStats, kStats, kStats, kDefault},
       0},
      {"sum fails",
       "  FOR { KEYCHANGE LOG 1 } BLOCK { TEXT \"x\" } EXPRLIST 1 REF $N TARGETS 1 SUM",
       {kStats, kDefault},
       113},
  };
  frontend_.answer = Button::kIgnore;  // the run goes on after an error
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modes_.clear();
    errors_.clear();
    frontend_.boxes.clear();
    (void)Run(std::string(c.body) + "\n  OPENWINDOW KEYCHANGE");
    EXPECT_EQ(modes_, c.modes);
    EXPECT_EQ(frontend_.boxes.size(), c.error != 0 ? 1u : 0u);
    if (c.error != 0) {
      EXPECT_EQ(errors_, std::vector<int>{c.error});
    }
  }
}

TEST_F(RecordCommandsTest, AStoredLocateConditionHoldsAHundredWordsAtMost) {
  struct Case {
    int nots;        // the FOR block: LOG 1 and this many NOTs (even: true)
    int while_nots;  // with a WHILE block of as many NOTs, -1 none
    int error;
  };
  // A block of k NOTs after LOG 1 holds 2 + 2 + k + 1 words.
  const Case cases[] = {{95, -1, 0}, {96, -1, 118}, {40, 50, 0}, {40, 51, 118}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nots) + " " + std::to_string(c.while_nots));
    auto block = [](int k) {
      std::string b = "{ LOG 1";
      for (int i = 0; i < k; ++i) b += " NOT";
      return b + " }";
    };
    std::string clause = c.while_nots < 0 ? "" : "SCOPE 15 WHILE " + block(c.while_nots) + " ";
    int error = Run("  " + clause + "FOR " + block(c.nots) + " LOCATE\n  CONTINUE");
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kr::interp
