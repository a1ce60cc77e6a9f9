// Whole-machine tests: overlays assembled in memory and run against a
// recording frontend, with a few test-only statements that look inside.
#include "interp/machine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "db/file_table.h"
#include "interp/core_commands.h"
#include "platform/memory_file_system.h"
#include "tools/kvo_asm.h"

namespace kr::interp {
namespace {

class RecordingFrontend : public Frontend {
 public:
  void WriteConsole(std::string_view text) override { console += text; }
  void ClearConsole() override {}
  void Beep() override {}
  int WaitKey() override { throw ProgramEnd{ProgramEnd::kInputExhausted, ""}; }
  Button ErrorChoice(std::string_view text, std::string_view detail) override {
    boxes.push_back(std::string(text) + " | " + std::string(detail));
    if (answers.empty()) return Button::kAbort;
    Button b = answers.front();
    answers.erase(answers.begin());
    return b;
  }
  void ErrorBox(std::string_view text, std::string_view detail) override {
    boxes.push_back(std::string(text) + " | " + std::string(detail));
  }

  std::string console;
  std::vector<std::string> boxes;
  std::vector<Button> answers;
};

// What the test statements saw.
std::vector<std::string>* g_log = nullptr;
platform::MemoryFileSystem* g_fs = nullptr;

void Log(std::string s) { g_log->push_back(std::move(s)); }

// Row 114: evaluates the FOR block and logs its value.
int EvalFor(Machine& m) {
  Value v = m.EvaluateBlock(m.regs.for_cond, true);
  Log(v.tag == Tag::kInteger ? "value " + std::to_string(v.word)
                             : "value of tag " + std::to_string(int(v.tag)));
  return kContinue;
}
// Row 116: logs the top value's text (it is popped).
int Note(Machine& m) {
  Log(m.ValueToText());
  return kContinue;
}
// Row 117: logs the last error number.
int NoteError(Machine& m) {
  Log("error " + std::to_string(m.last_error));
  return kContinue;
}
// Row 118: sets the ON ERROR procedure to the popped entry position.
int SetErrorProc(Machine& m) {
  m.error_proc = static_cast<std::uint16_t>(m.stack.PopInteger());
  return kContinue;
}
// Row 113: copies the FOR block, then evaluates the copy and logs its value.
int EvalStoredFor(Machine& m) {
  const std::uint16_t* b = m.regs.for_cond;
  std::vector<std::uint16_t> copy(b, b + 2 + b[1]);
  Value v = m.EvaluateStoredBlock(copy, true);
  Log(v.tag == Tag::kInteger ? "stored " + std::to_string(v.word) : "stored tag");
  return kContinue;
}
// Row 112: logs the program name that error boxes show.
int NoteName(Machine& m) {
  Log("name " + m.regs.program_name);
  return kContinue;
}
// Row 115: removes MAIN.KVO, so that returning to it fails.
int RemoveMain(Machine&) {
  (void)g_fs->Delete("/MAIN.KVO");
  return kContinue;
}

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : files_(fs_) {
    files_.Build(20);
    commands_.Register(CoreCommands());
    static constexpr CommandRow kTestRows[] = {
        {112, NoteName}, {113, EvalStoredFor}, {114, EvalFor}, {115, RemoveMain},
        {116, Note},     {117, NoteError},     {118, SetErrorProc}};
    commands_.Register(kTestRows);
    g_log = &log_;
    g_fs = &fs_;
  }

  void AddOverlay(const std::string& name, const std::string& source) {
    kvo::AsmResult r = kvo::Assemble(source);
    ASSERT_TRUE(r.ok()) << kvo::FormatErrors(name, r.errors);
    ASSERT_TRUE(fs_.WriteFile("/" + name, std::string(r.bytes.begin(), r.bytes.end())).ok());
  }

  // Runs MAIN.KVO; returns how the run ended.
  ProgramEnd::Reason Run() {
    Machine m(files_, frontend_, commands_);
    m.err_dat_path = KR_ERR_DAT_PATH;
    try {
      m.RunProgram("\\MAIN.KVO");
    } catch (const ProgramEnd& e) {
      return e.reason;
    }
    return ProgramEnd::kNormal;
  }

  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  CommandTable commands_;
  RecordingFrontend frontend_;
  std::vector<std::string> log_;
};

using Log_ = std::vector<std::string>;

TEST_F(MachineTest, BlockValueComesBackAndTheStackIsBalanced) {
  AddOverlay("MAIN.KVO", R"(
    FOR { INT 6 INT 7 MUL } CHART TEXT "after" DRAWLINE
    end
  )");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"value 42", "after"}));
}

TEST_F(MachineTest, StoredBlockCopiesRunAndTheirErrorsRecover) {
  // A copy of a block outside the loaded code gives its value; an error in a
  // copy resumes after the enclosing statement, in the loaded code again.
  AddOverlay("MAIN.KVO", R"(
    FOR { INT 6 INT 7 MUL } KEYCHANGE TEXT "a" DRAWLINE
    FOR { INT 1 INT 0 DIV } KEYCHANGE TEXT "never" DRAWLINE
    TEXT "b" DRAWLINE
    end
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"stored 42", "a", "b"}));
}

TEST_F(MachineTest, ErrorInsideABlockResumesAfterTheEnclosingStatement) {
  // Ignore: the rest of the failing statement and of the block is abandoned;
  // execution goes on with the statement after the one that asked for the block.
  AddOverlay("MAIN.KVO", R"(
    TEXT "s1" DRAWLINE FOR { INT 1 INT 0 DIV } CHART TEXT "never" DRAWLINE
    TEXT "s2" DRAWLINE
    end
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"s1", "s2"}));
}

TEST_F(MachineTest, NestedBlocksKeepTheOutermostStatementAsTheResumePoint) {
  // The outer block's statement evaluates an inner block that fails. Retry
  // runs the outermost statement again; Ignore goes on after it.
  AddOverlay("MAIN.KVO", R"(
    TEXT "outer" DRAWLINE FOR { FOR { INT 1 INT 0 DIV } CHART INT 5 } CHART
    TEXT "next" DRAWLINE
    end
  )");
  frontend_.answers = {Button::kRetry, Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"outer", "outer", "next"}));
  EXPECT_EQ(frontend_.boxes.size(), 2u);
}

TEST_F(MachineTest, OnErrorProcedureSeesTheErrorNumberAndNoBoxIsShown) {
  AddOverlay("MAIN.KVO", R"(
    INT @handler LOADPICT
    TEXT "a" DRAWLINE INT 1 TEXT "x" SUB TEXT "never" DRAWLINE
    TEXT "b" DRAWLINE
    end
  handler:
    PLAY RETURN
  )");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"a", "error 3", "b"}));
  EXPECT_TRUE(frontend_.boxes.empty());
}

TEST_F(MachineTest, AnErrorInsideTheErrorProcedureShowsTheBox) {
  AddOverlay("MAIN.KVO", R"(
    INT @handler LOADPICT
    INT 1 INT 0 DIV
    TEXT "b" DRAWLINE
    end
  handler:
    PLAY LOG 1 NOT NOT INT 3 NOT
    RETURN
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  ASSERT_EQ(frontend_.boxes.size(), 1u);
  EXPECT_NE(frontend_.boxes[0].find("Syntax error"), std::string::npos) << frontend_.boxes[0];
  EXPECT_EQ(log_, (Log_{"error 1", "b"}));
}

TEST_F(MachineTest, DetailTextIsClearedAfterEachBox) {
  AddOverlay("MAIN.KVO", R"(
    INT 1 BLOCK { INT 1 } GT
    INT 1 INT 0 DIV
    end
  )");
  frontend_.answers = {Button::kIgnore, Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  ASSERT_EQ(frontend_.boxes.size(), 2u);
  EXPECT_NE(frontend_.boxes[0].find("Unknown Variable proc 5."), std::string::npos);
  EXPECT_EQ(frontend_.boxes[1].find("Unknown Variable"), std::string::npos) << frontend_.boxes[1];
}

TEST_F(MachineTest, MissingErrorTextsSayWhichError) {
  AddOverlay("MAIN.KVO", "  end\n");
  Machine m(files_, frontend_, commands_);
  m.err_dat_path = "/nowhere/ERR.DAT";
  EXPECT_EQ(m.LoadMessage(1), -1);
  EXPECT_EQ(m.message_text, "Can't Open ERR.DAT, Error 1");
  m.err_dat_path = KR_ERR_DAT_PATH;
  for (int n : {0, 166}) {
    EXPECT_EQ(m.LoadMessage(n), -1);
    EXPECT_EQ(m.message_text, "Can't Open ERR.DAT, Error " + std::to_string(n));
  }
  EXPECT_EQ(m.LoadMessage(1), 0);
  EXPECT_EQ(m.LoadMessage(12), 1);  // fatal
}

TEST_F(MachineTest, UserFunctionResultJoinsAStringPushedBeforeTheCall) {
  // The function takes many temporaries; the left operand below it survives.
  AddOverlay("MAIN.KVO", R"(
    TEXT "Total: " INT @f UDF CONCAT DRAWLINE
    end
  f:
    TEXT "1" TEXT "2" CONCAT TEXT "3" CONCAT TEXT "4" CONCAT TEXT "5" CONCAT TEXT "6" CONCAT TEXT "7" CONCAT TEXT "8" CONCAT TEXT "9" CONCAT EVAL
    TEXT "a" TEXT "b" CONCAT RETURN
  )");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"Total: ab"}));
}

TEST_F(MachineTest, ProcedureCallsNest24Deep) {
  AddOverlay("MAIN.KVO", R"(
    INT @p DO
    end
  p:
    TEXT "p" DRAWLINE INT @p DO
  )");
  EXPECT_EQ(Run(), ProgramEnd::kAbort);
  EXPECT_EQ(log_.size(), 24u);
  ASSERT_EQ(frontend_.boxes.size(), 1u);
  EXPECT_NE(frontend_.boxes[0].find("procedure"), std::string::npos) << frontend_.boxes[0];
}

TEST_F(MachineTest, OverlayCallsFromProceduresAndBlocksAreRefused) {
  AddOverlay("MAIN.KVO", R"(
    INT @p DO
    FOR { TEXT "SUB" FNRAW DOFILE INT 1 } CHART
    TEXT "main goes on" DRAWLINE
    end
  p:
    TEXT "SUB" FNRAW DOFILE
    RETURN
  )");
  AddOverlay("SUB.KVO", "  TEXT \"in sub\" DRAWLINE RETURN\n");
  frontend_.answers = {Button::kIgnore, Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"main goes on"}));
  ASSERT_EQ(frontend_.boxes.size(), 2u);
  for (const std::string& box : frontend_.boxes)
    EXPECT_NE(box.find("Overlay call"), std::string::npos) << box;
}

TEST_F(MachineTest, AFailedReloadOnReturnIsFatalWhateverTheChoice) {
  AddOverlay("MAIN.KVO", R"(
    TEXT "SUB" FNRAW DOFILE
    TEXT "never" DRAWLINE
    end
  )");
  AddOverlay("SUB.KVO", "  BUTTON RETURN\n  end\n");
  frontend_.answers = {Button::kRetry};
  EXPECT_EQ(Run(), ProgramEnd::kFatal);
  ASSERT_EQ(frontend_.boxes.size(), 1u);
  EXPECT_NE(frontend_.boxes[0].find("..Fatal..."), std::string::npos) << frontend_.boxes[0];
  EXPECT_TRUE(log_.empty());
}

TEST_F(MachineTest, UnwindingStopsAtTheMainProgramOfACalledOverlay) {
  // An error in a called overlay's main program is an error at main-program
  // level: Retry runs the failing statement again there, Ignore goes on after it.
  AddOverlay("MAIN.KVO", R"(
    TEXT "call" DRAWLINE TEXT "SUB" FNRAW DOFILE
    TEXT "back" DRAWLINE
    end
  )");
  AddOverlay("SUB.KVO", "  TEXT \"sub\" DRAWLINE INT 1 INT 0 DIV\n  RETURN\n");
  frontend_.answers = {Button::kRetry, Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"call", "sub", "sub", "back"}));
}

TEST_F(MachineTest, UnwindingIgnoresTheFailingStatementsMode) {
  // MODE 16 on the failing statement must not turn the unwinding into a
  // RETURN TO MASTER: Ignore returns from the inner procedure only.
  AddOverlay("MAIN.KVO", R"(
    INT @outer DO
    TEXT "main" DRAWLINE
    end
  outer:
    INT @inner DO
    TEXT "outer goes on" DRAWLINE
    RETURN
  inner:
    MODE 16 INT 1 INT 0 DIV
    RETURN
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"outer goes on", "main"}));
}

TEST_F(MachineTest, HandlerAndFunctionKeepTheRunStateOfTheirCaller) {
  // A user function called inside the error procedure returns to run state 0,
  // so an error after it in the procedure shows the box instead of recursing.
  AddOverlay("MAIN.KVO", R"(
    INT @handler LOADPICT
    INT 1 INT 0 DIV
    TEXT "after" DRAWLINE
    end
  handler:
    INT @f UDF EVAL PLAY
    INT 3 NOT
    RETURN
  f:
    INT 7 RETURN
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"error 1", "after"}));
  EXPECT_EQ(frontend_.boxes.size(), 1u);
}

TEST_F(MachineTest, ReturnToMasterFromAFunctionLeavesTheNestedRun) {
  AddOverlay("MAIN.KVO", R"(
    INT @p DO
    TEXT "main after the DO" DRAWLINE
    end
  p:
    INT @f UDF DRAWLINE TEXT "never" DRAWLINE
    RETURN
  f:
    MODE 16 RETURN
  )");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"main after the DO"}));
}

// A procedure's name change is undone by its return, however deep, and by
// RETURN TO MASTER past procedures that changed it and some that did not.
TEST_F(MachineTest, ProgramNamesComeBackWithEachReturn) {
  AddOverlay("MAIN.KVO", R"(
    TEXT "MAIN" PROGNAME
    INT @a DO
    CLOSEWINDOW
    INT @c DO
    CLOSEWINDOW
    INT @b DO
    CLOSEWINDOW
    end
  a:
    CLOSEWINDOW
    TEXT "A" PROGNAME
    INT @b DO
    CLOSEWINDOW
    INT @c UDF DRAWLINE
    CLOSEWINDOW
    RETURN
  b:
    TEXT "B" PROGNAME
    TEXT "B2" PROGNAME
    CLOSEWINDOW
    RETURN
  c:
    INT @d DO
    TEXT "never" DRAWLINE
    RETURN
  d:
    TEXT "D" PROGNAME
    INT @e DO
    RETURN
  e:
    CLOSEWINDOW
    TEXT "E" PROGNAME
    MODE 16 RETURN
  )");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"name MAIN", "name B2", "name A", "name D", "name MAIN", "name D",
                        "name MAIN", "name B2", "name MAIN"}));
}

TEST_F(MachineTest, CallByNameFindsTheProcedureOrTheOverlayFile) {
  AddOverlay("MAIN.KVO", R"(
  .proc SHOW @show kind=2
    PARAM 2 TEXT "show" BYNAME DO
    PARAM 2 TEXT "c:\\dir\\show.prg" BYNAME DO
    PARAM 2 TEXT "other" BYNAME DO
    TEXT "never: the overlay's end ends the program" DRAWLINE
    end
  show:
    TEXT "in show" DRAWLINE RETURN
  )");
  AddOverlay("OTHER.KVO", "  TEXT \"in other\" DRAWLINE\n  end\n");
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"in show", "in show", "in other"}));
}

TEST_F(MachineTest, CallByNameOfAnUnknownProcedureRaises133) {
  AddOverlay("MAIN.KVO", R"(
  .proc SHOW @show kind=2
    PARAM 1 TEXT "show" BYNAME DO
    TEXT "next" DRAWLINE
    end
  show:
    RETURN
  )");
  frontend_.answers = {Button::kIgnore};
  EXPECT_EQ(Run(), ProgramEnd::kNormal);
  EXPECT_EQ(log_, (Log_{"next"}));  // SHOW is there, but with another kind
  ASSERT_EQ(frontend_.boxes.size(), 1u);
  EXPECT_NE(frontend_.boxes[0].find("rocedure"), std::string::npos) << frontend_.boxes[0];
}

}  // namespace
}  // namespace kr::interp
