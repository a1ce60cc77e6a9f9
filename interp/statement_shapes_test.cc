// Shaped statements must leave exactly what running their ops one by one
// leaves: each program here runs both ways and everything it shows, every
// error box and how the run ended are compared.
#include "interp/statement_shapes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/file_table.h"
#include "interp/core_commands.h"
#include "interp/machine.h"
#include "interp/variable_statements.h"
#include "platform/memory_file_system.h"
#include "tools/kvo_asm.h"

namespace kr::interp {
namespace {

// Collects console text and error boxes in one string in the order they come, so comparing two
// strings also compares where a box fell between two lines of output.
class Recorder : public Frontend {
 public:
  void WriteConsole(std::string_view text) override { out += text; }
  void ClearConsole() override {}
  void Beep() override {}
  // The programs are meant to run without input. One that asked for a key would end here, and the
  // end reason would reach the Outcome instead of the test hanging.
  int WaitKey() override { throw ProgramEnd{ProgramEnd::kInputExhausted, ""}; }
  Button ErrorChoice(std::string_view text, std::string_view detail) override {
    out.append("[box ").append(text).append(" | ").append(detail).append("]");
    return Button::kIgnore;  // go on after the failing statement
  }
  void ErrorBox(std::string_view text, std::string_view detail) override {
    out.append("[box ").append(text).append(" | ").append(detail).append("]");
  }
  std::string out;
};

// A command row is a plain function that gets just the Machine, so Show finds the record of the
// current run through this pointer. RunBoth points it at its local Recorder, so it must not be
// used after RunBoth returns.
std::string* g_out = nullptr;

// Row 116: the top value's text, and its tag, into the record.
int Show(Machine& m) {
  // The tag is recorded beside the text so that a result with the right digits but the wrong type
  // still makes the two runs differ, such as an Integer left where the ops leave a Numeric.
  int tag = static_cast<int>(m.stack.Peek().tag);
  std::string text = m.ValueToText();
  g_out->append("<").append(text).append(":").append(std::to_string(tag)).append(">");
  return kContinue;
}

// What one run leaves to compare. The defaulted comparison covers the end reason as well as the
// text, which the budget test relies on.
struct Outcome {
  std::string out;
  int reason;
  bool operator==(const Outcome&) const = default;
};

// Runs the program once, shaped or op by op as `shaped` says; the tests call it twice and compare.
// Files, commands and machine are built anew in each call, so nothing carries over from one run to
// the next. The default budget is too large for these programs to use up.
Outcome RunBoth(const std::string& source, bool shaped, std::uint64_t budget = UINT64_MAX) {
  platform::MemoryFileSystem fs;
  db::FileTable files(fs);
  files.Build(20);
  CommandTable commands;
  commands.Register(CoreCommands());
  commands.Register(VariableCommands());
  static constexpr CommandRow kRows[] = {{116, Show}};
  commands.Register(kRows);
  kvo::AsmResult r = kvo::Assemble(source);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
  // used in a function that returns one.
  EXPECT_TRUE(r.ok()) << kvo::FormatErrors("MAIN", r.errors);
  EXPECT_TRUE(fs.WriteFile("/MAIN.KVO", std::string(r.bytes.begin(), r.bytes.end())).ok());
  Recorder frontend;
  g_out = &frontend.out;
  Machine m(files, frontend, commands);
  m.err_dat_path = KR_ERR_DAT_PATH;
  // Of all the settings made here, this is the one that differs between the two runs of a pair, so
  // a difference in their outcomes comes from the shapes.
  m.shape_statements = shaped;
  m.statement_budget = budget;
  // Stays -1 when RunProgram returns without throwing, so a run that returned and one that ended
  // by ProgramEnd do not pass for the same.
  int reason = -1;
  try {
    m.RunProgram("\\MAIN.KVO");
  } catch (const ProgramEnd& e) {
    reason = e.reason;
  }
  return {frontend.out, reason};
}

// The name tells the reader what the program is about; the test itself reads just the source.
struct ShapeCase {
  const char* name;
  const char* source;
};

const ShapeCase kCases[] = {
    {"an Integer counter that passes 32767 becomes Numeric", R"(
.symbol I
  REF $I INT 32760 MODE 1 STORE
loop:
  INT @done VAR I NUM 32775 NLT JMPF
  REF $I VAR I INT 1 ADD MODE 1 STORE
  VAR I DRAWLINE
  INT @loop JMP
done:
  VAR I DRAWLINE
  end
)"},
    {"every comparison against an Integer, a pool number and a variable", R"(
.symbol I
.symbol N
.symbol C
  REF $N INT 3 MODE 1 STORE
  REF $C INT 0 MODE 1 STORE
  REF $I INT 0 MODE 1 STORE
loop:
  INT @done VAR I INT 6 LT JMPF
  INT @a VAR I INT 3 GT JMPF
  REF $C VAR C INT 1 ADD MODE 1 STORE
a:
  INT @b VAR I NUM 2.5 NGE JMPF
  REF $C VAR C INT 10 ADD MODE 1 STORE
b:
  INT @c VAR I VAR N LE JMPF
  REF $C VAR C INT 100 ADD MODE 1 STORE
c:
  INT @d VAR I VAR N NEQ JMPF
  REF $C VAR C INT 1000 ADD MODE 1 STORE
d:
  INT @e VAR I NUM 4 NNE JMPF
  REF $C VAR C NUM 0.5 ADD MODE 1 STORE
e:
  REF $I VAR I INT 1 ADD MODE 1 STORE
  INT @loop JMP
done:
  VAR C DRAWLINE
  VAR I DRAWLINE
  end
)"},
    {"steps that subtract, add a variable, and change a Numeric", R"(
.symbol X
.symbol Y
.symbol Z
  REF $X NUM 10.5 MODE 1 STORE
  REF $Y INT 4 MODE 1 STORE
  REF $Z INT 7 MODE 1 STORE
  REF $X VAR X VAR Y SUB MODE 1 STORE
  VAR X DRAWLINE
  REF $X VAR X NUM 6.5 SUB MODE 1 STORE
  VAR X DRAWLINE
  REF $Z VAR Z VAR Y SUB MODE 1 STORE
  VAR Z DRAWLINE
  REF $Z VAR Z VAR X ADD MODE 1 STORE
  VAR Z DRAWLINE
  REF $Y VAR Y NUM 0.25 ADD MODE 1 STORE
  VAR Y DRAWLINE
  end
)"},
    {"variables that are no numbers, or missing, fail as their ops do", R"(
.symbol S
.symbol I
.symbol Q
  REF $S TEXT "abc" MODE 1 STORE
  REF $I INT 1 MODE 1 STORE
  INT @x VAR S INT 1 LT JMPF
x:
  REF $S VAR S INT 1 ADD MODE 1 STORE
  VAR S DRAWLINE
  INT @y VAR Q INT 1 LT JMPF
y:
  REF $Q VAR Q INT 1 ADD MODE 1 STORE
  INT @z VAR I VAR S LT JMPF
z:
  REF $I VAR I VAR Q ADD MODE 1 STORE
  VAR I DRAWLINE
  end
)"},
    {"a jump out of the code fails as JMP does", R"(
.symbol I
  REF $I INT 1 MODE 1 STORE
  INT 30000 JMP
  VAR I DRAWLINE
  INT 30000 VAR I INT 5 GT JMPF
  VAR I DRAWLINE
  end
)"},
    {"a stack too full for the statement's ops overflows as they do", R"(
.symbol I
  REF $I INT 1 MODE 1 STORE
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  REF $I VAR I INT 1 ADD MODE 1 STORE
  VAR I DRAWLINE
  end
)"},
};

class ShapesTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapesTest, ShapedStatementsLeaveWhatTheirOpsLeave) {
  Outcome by_ops = RunBoth(GetParam().source, false);
  Outcome shaped = RunBoth(GetParam().source, true);
  EXPECT_EQ(shaped.out, by_ops.out);
  EXPECT_EQ(shaped.reason, by_ops.reason);
  // Two empty records would be equal and prove nothing, so a program must show something.
  EXPECT_FALSE(by_ops.out.empty());
}

// A gtest name may hold just letters, digits and underscores, which the case names do not keep to,
// so the tests are called case0 to case5 by position.
INSTANTIATE_TEST_SUITE_P(Programs, ShapesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The second program passes f's value to DRAWLINE, so its call statement has no shape while f's
// parameters and return do. The third stores the values of f and g. The step in g adds 0 and
// changes nothing, but it stands between the parameters and the return, so g is no leaf and its
// call has to fall back to the ops without counting a statement twice.
TEST(ShapesBudgetTest, EveryShapedStatementCountsAgainstTheBudget) {
  // The counting loop, and a loop calling a function whose parameters are
  // shaped, stop after exactly as many statements both ways.
  const char* sources[] = {R"(
.symbol I
  REF $I INT 0 MODE 1 STORE
loop:
  INT @done VAR I NUM 1000 NLT JMPF
  REF $I VAR I INT 1 ADD MODE 1 STORE
  VAR I DRAWLINE
  INT @loop JMP
done:
  end
)",
                           R"(
.symbol I
.symbol A
.symbol B
  REF $I INT 0 MODE 1 STORE
loop:
  INT @done VAR I NUM 1000 NLT JMPF
  VAR I INT 2 INT @f UDF DRAWLINE
  REF $I VAR I INT 1 ADD MODE 1 STORE
  INT @loop JMP
done:
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
)",
                           R"(
.symbol I
.symbol S
.symbol A
.symbol B
  REF $I INT 0 MODE 1 STORE
  REF $S INT 0 MODE 1 STORE
loop:
  INT @done VAR I NUM 1000 NLT JMPF
  REF $S VAR S VAR I INT 2 INT @f UDF ADD MODE 1 STORE
  VAR S DRAWLINE
  REF $S VAR S VAR I INT 2 INT @g UDF ADD MODE 1 STORE
  REF $I VAR I INT 1 ADD MODE 1 STORE
  INT @loop JMP
done:
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
g:
  REF $B CREATEVAR
  REF $A CREATEVAR
  REF $B VAR B INT 0 ADD MODE 1 STORE
  VAR A VAR B SUB RETURN
)"};
  for (const char* source : sources) {
    // Counting a source line as a statement, a pass takes 4, 7 and 13 statements in the three
    // programs, calls included. The unbroken run from 5 to 16 therefore stops inside f and g as
    // well as between statements. Even 100 is used up long before the 1000 passes are done.
    for (std::uint64_t budget : {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 37, 38, 39, 100}) {
      Outcome by_ops = RunBoth(source, false, budget);
      Outcome shaped = RunBoth(source, true, budget);
      // Outcome has no printer for gtest to use, so the message carries the source and both
      // records.
      EXPECT_EQ(shaped, by_ops) << "budget " << budget << " in\n"
                                << source << "shaped: " << shaped.out << "\nby ops: " << by_ops.out;
    }
  }
}

TEST(ShapesClassifyTest, OnlyTheSixShapesAreShaped) {
  // The zeros let the classifier look ahead past a short statement without leaving the vector. The
  // temporary vector lives to the end of the full expression, so passing its data() to the call is
  // valid.
  auto words = [](std::initializer_list<std::uint16_t> w) {
    std::vector<std::uint16_t> v(w);
    v.resize(v.size() + 8, 0);  // the padding every code area ends in
    return v;
  };
  EXPECT_EQ(ClassifyStatement(words({5, 9, 68}).data(), 64), kShapeJump);
  // INT 9, VAR 0, INT 3, then op 32 and JMPF. The comparison is 32 - 31 = 1, so the code is 3 + 0
  // * 6 + 1 = 4.
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1, 0, 5, 3, 32, 67}).data(), 64),
            ShapeTestCode(kOperandInteger, 1));
  // A pool number takes 8 bytes: 16 + 8 = 24 fits the pool of 64, where 56 is the last offset that
  // does. Op 66 belongs to the second range of comparisons, so its number is 66 - 61 = 5.
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1, 0, 8, 16, 66, 67}).data(), 64),
            ShapeTestCode(kOperandNumber, 5));
  // The code is 21 + 2 * 2 + 1 = 26, the highest of the steps and one below kShapeParameter.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 1, 4, 21, 45, 1, 70}).data(), 64),
            ShapeStepCode(kOperandVariable, true));
  // A pool number past the pool, another variable stored, another mode, a
  // string comparison, no jump: all run op by op.
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1, 0, 8, 60, 66, 67}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 3, 5, 1, 22, 45, 1, 70}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 5, 1, 22, 45, 2, 70}).data(), 64), kShapeNone);
  // Op 50 lies between the two ranges taken as comparisons, 31 to 36 and 61 to 66.
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1, 0, 5, 3, 50, 67}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1, 0, 5, 3, 32, 74}).data(), 64), kShapeNone);
  // A parameter: its reference, CREATEVAR and the close; anything after
  // CREATEVAR, or another command, runs op by op.
  EXPECT_EQ(ClassifyStatement(words({3, 4, 123, 0xFFFE}).data(), 64), kShapeParameter);
  EXPECT_EQ(ClassifyStatement(words({3, 4, 123, 5, 1, 0xFFFE}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 4, 122, 0xFFFE}).data(), 64), kShapeNone);
  // VAR in place of REF leads to the return branch, where 123 is neither RETURN nor an operand.
  EXPECT_EQ(ClassifyStatement(words({1, 4, 123, 0xFFFE}).data(), 64), kShapeNone);
  // A return: one operand, or two added, subtracted or multiplied, then RETURN (78);
  // anything else between them, a pool number past the pool, another op or
  // command after them runs op by op.
  EXPECT_EQ(ClassifyStatement(words({5, 7, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandInteger));
  EXPECT_EQ(ClassifyStatement(words({1, 2, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandVariable));
  // The op parameter is an int, so true arrives as 1, kReturnSubtract, and false below as 0,
  // kReturnAdd. The code is 28 + 3 + (2 * 3 + 2) * 3 + 1 = 56.
  EXPECT_EQ(ClassifyStatement(words({1, 2, 1, 3, 21, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandVariable, kOperandVariable, true));
  EXPECT_EQ(ClassifyStatement(words({8, 16, 5, 3, 22, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandNumber, kOperandInteger, false));
  // Op 29 counts as a subtraction and op 28 in the next check as an addition, the same as 21 and
  // 22.
  EXPECT_EQ(ClassifyStatement(words({5, 1, 8, 0, 29, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandInteger, kOperandNumber, true));
  EXPECT_EQ(ClassifyStatement(words({5, 1, 1, 0, 28, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandInteger, kOperandVariable, false));
  EXPECT_EQ(ClassifyStatement(words({8, 60, 78, 0xFFFE}).data(), 64), kShapeNone);
  // The highest return code, 57, which is kShapeReturnLast; the call codes start right after it.
  EXPECT_EQ(ClassifyStatement(words({1, 2, 1, 3, 24, 78, 0xFFFE}).data(), 64),
            ShapeReturnCode(kOperandVariable, kOperandVariable, kReturnMultiply));
  EXPECT_EQ(ClassifyStatement(words({1, 2, 1, 3, 23, 78, 0xFFFE}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({1, 2, 45, 16, 78, 0xFFFE}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({1, 2, 1, 3, 21, 79, 0xFFFE}).data(), 64), kShapeNone);
  // With a third operand, the word where the op should be is a VAR, so the match fails.
  EXPECT_EQ(ClassifyStatement(words({1, 2, 1, 3, 1, 4, 21, 78}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({14, 0x41, 78, 0xFFFE}).data(), 64), kShapeNone);
  // A call: the reference, the variable again for a step, up to eight
  // arguments and the position (an INT), UDF (576), ADD or SUB for a step,
  // MODE 1 and STORE. More arguments, a position that is no INT, another
  // mode or op, or a step of another variable run op by op.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 1, 3, 5, 2, 5, 40, 576, 22, 45, 1, 70}).data(), 64),
            ShapeCallStepCode(false));
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 8, 0, 5, 40, 576, 21, 45, 1, 70}).data(), 64),
            ShapeCallStepCode(true));
  // No arguments: the function's position alone is enough operands for a call.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 5, 40, 576, 45, 1, 70}).data(), 64), kShapeCallStore);
  // This starts like a step, but MODE follows UDF where ADD or SUB would be. The classifier then
  // reads the operands again from the second VAR on, which makes it the argument.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 5, 40, 576, 45, 1, 70}).data(), 64),
            kShapeCallStore);  // x = f(x)
  // Eight arguments and the position make nine operands, the most that CallAfter accepts; the next
  // check has ten.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 5, 1, 5, 2, 5, 3, 5, 4, 5, 5, 5, 6, 5, 7, 5, 8, 5, 40,
                                     576, 45, 1, 70})
                                  .data(),
                              64),
            kShapeCallStore);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 5, 1, 5, 2, 5, 3, 5, 4, 5, 5, 5, 6, 5, 7, 5, 8, 5, 9,
                                     5, 40, 576, 45, 1, 70})
                                  .data(),
                              64),
            kShapeNone);
  // The operand just before UDF has to be an INT, and here it is a VAR.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 4, 576, 45, 1, 70}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 8, 60, 5, 40, 576, 45, 1, 70}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 5, 40, 576, 45, 2, 70}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 5, 40, 576, 24, 45, 1, 70}).data(), 64),
            kShapeNone);
  // Variable 3 is read and 2 is stored, so this is no step. Taken as an argument instead, VAR 3
  // leaves ADD where the plain store needs MODE.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 3, 5, 40, 576, 22, 45, 1, 70}).data(), 64),
            kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 5, 40, 576}).data(), 64), kShapeNone);
  // A statement that runs into the padding stops matching there.
  EXPECT_EQ(ClassifyStatement(words({5, 9, 1}).data(), 64), kShapeNone);
  EXPECT_EQ(ClassifyStatement(words({3, 2, 1, 2, 5}).data(), 64), kShapeNone);
  // A parameter needs the close word 0xFFFE after CREATEVAR; the padding's 0 does not stand in for
  // it.
  EXPECT_EQ(ClassifyStatement(words({3, 2, 123}).data(), 64), kShapeNone);
}

}  // namespace
}  // namespace kr::interp
