// The variables of procedure and function calls: parameters taken in one
// step (the shaped parameter statement and the name slots the store keeps
// for a symbol) must leave exactly what the parameter statement run op by op
// leaves. Each program runs both ways; what it shows, the memory listing at
// chosen points, every error box and how the run ended are compared.
#include <string>

#include <gtest/gtest.h>

#include "db/file_table.h"
#include "interp/core_commands.h"
#include "interp/machine.h"
#include "interp/variable_statements.h"
#include "platform/memory_file_system.h"
#include "print/colour_statements.h"
#include "print/memory_listing.h"
#include "tools/kvo_asm.h"

namespace kr::print {
namespace {

using interp::Machine;

// Stands in for screen and keyboard. Console text and error boxes go into the same string the
// three test handlers below append to, so the comparison covers their order among each other as
// well as their wording.
class Recorder : public interp::Frontend {
 public:
  void WriteConsole(std::string_view text) override { out += text; }
  // Does nothing on purpose: what was recorded before the clearing stays in the text to be
  // compared.
  void ClearConsole() override {}
  void Beep() override {}
  // There is no keyboard to wait for. A program that asks for a key ends here by exception, and
  // RunProgram turns that into the outcome's reason, so the test cannot hang.
  int WaitKey() override { throw interp::ProgramEnd{interp::ProgramEnd::kInputExhausted, ""}; }
  interp::Button ErrorChoice(std::string_view text, std::string_view detail) override {
    out.append("[box ").append(text).append(" | ").append(detail).append("]\n");
    return interp::Button::kIgnore;  // go on after the failing statement
  }
  void ErrorBox(std::string_view text, std::string_view detail) override {
    out.append("[box ").append(text).append(" | ").append(detail).append("]\n");
  }
  std::string out;
};

// The command handlers are plain functions that get nothing but the machine, so the recorder's
// string reaches them through this pointer. RunProgram sets it before each run to a string local
// to that call; the handlers may run only while that call lasts.
std::string* g_out = nullptr;

// DRAWLINE (row 116): the top value's text and tag.
int Show(Machine& m) {
  // Taken before ValueToText, which works on the machine and not on a value passed to it: at this
  // point the value is still on top of the stack.
  int tag = static_cast<int>(m.stack.Peek().tag);
  std::string text = m.ValueToText();
  // The tag tells apart values that print alike. In a function returning A - B, 5 and 1 give "
  // 4:5>", an Integer, while 30000 and -30000 give "  60000:8>", a Numeric, since 60000 is past
  // 32767. A step that computed the right number with the wrong type would therefore show up as a
  // difference.
  g_out->append("<").append(text).append(":").append(std::to_string(tag)).append(">\n");
  return interp::kContinue;
}

// LISTMEMORY (row 108): the listing's text, as LIST MEMORY routes it.
int List(Machine& m) {
  g_out->append(MemoryListing(m.vars, m.settings));
  return interp::kContinue;
}

// CLOSEWINDOW (row 112): the names the target list and the field list hold.
int Held(Machine& m) {
  g_out->append("<held");
  // Entries of the target list can be null and are passed over. They are untyped pointers, and the
  // cast holds as long as the programs here target memory variables and nothing else. The name is
  // read through the held descriptor, so a parameter still held after its return would appear as
  // an extra name.
  for (void* p : m.regs.target_list)
    if (p != nullptr) g_out->append(" ").append(static_cast<FieldEntry*>(p)->name);
  // The bar keeps the two lists apart even when one is empty. While f runs, the expected line is
  // "<held Q | X P>": the target is the last one set, and the field list has grown from X to X and
  // P. After the return it is "<held | X>".
  g_out->append(" |");
  for (FieldEntry* d : m.field_list) g_out->append(" ").append(d->name);
  g_out->append(">\n");
  return interp::kContinue;
}

// What one run leaves for the comparison; it owns its text, so two outcomes can be held side by
// side after both machines are gone.
struct Outcome {
  std::string out;
  // The reason carried by ProgramEnd, or -1 if the machine came back without throwing it.
  int reason;
};

// Assembles the source, runs it on a machine of its own and returns what it showed and how it
// ended. File system, file table, command table and machine are built anew on each call, so no
// name slot or shaped statement of one run can help or disturb the other.
Outcome RunProgram(const std::string& source, bool shaped) {
  platform::MemoryFileSystem fs;
  db::FileTable files(fs);
  files.Build(20);
  interp::CommandTable commands;
  commands.Register(interp::CoreCommands());
  commands.Register(interp::VariableCommands());
  commands.Register(SetStatementCommands());
  // Binds the codes behind DRAWLINE, LISTMEMORY and CLOSEWINDOW to the handlers above. The
  // programs borrow these three statements as probes; what they would do on a screen plays no part
  // here.
  static constexpr interp::CommandRow kRows[] = {{116, Show}, {108, List}, {112, Held}};
  commands.Register(kRows);
  kvo::AsmResult r = kvo::Assemble(source);
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function has
  // to return an Outcome. A source that does not assemble fails the test with its error list, but
  // the lines below still run.
  EXPECT_TRUE(r.ok()) << kvo::FormatErrors("MAIN", r.errors);
  // Built from the iterator pair so that zero bytes in the code are kept. The path is the one
  // RunProgram is given further down, there written with a backslash; change both together.
  EXPECT_TRUE(fs.WriteFile("/MAIN.KVO", std::string(r.bytes.begin(), r.bytes.end())).ok());
  Recorder frontend;
  // Has to come before the program starts, as the handlers write through the pointer without
  // checking it.
  g_out = &frontend.out;
  // Declared after everything it is given, so it is destroyed first and nothing it was handed goes
  // away before it.
  Machine m(files, frontend, commands);
  m.err_dat_path = KR_ERR_DAT_PATH;
  // The one setting in which the two runs of a case differ: false runs the parameter statements op
  // by op, true allows them to be taken in one step.
  m.shape_statements = shaped;
  int reason = -1;
  try {
    m.RunProgram("\\MAIN.KVO");
  } catch (const interp::ProgramEnd& e) {
    reason = e.reason;
  }
  // The text is copied into the outcome here, since the recorder goes away with this call.
  return {frontend.out, reason};
}

struct CallCase {
  // A sentence saying what the case is about. It is printed when a check fails; the test's own
  // name comes from the case's index.
  const char* name;
  // Assembler text. A caller pushes the arguments in order, then the code position of the
  // function, then DO or UDF. The callee takes the last argument first, which is why f creates B
  // before A: with 5 and 1 pushed, B gets 1, A gets 5, and VAR A VAR B SUB returns 4. LINENO sets
  // the line number looked for in the error boxes.
  const char* source;
  // Texts the run must show both ways: what proves the case reached the
  // path it is about.
  std::vector<std::string> shows;
};

// Many cases call a function twice or more, because the first call runs its ops and a later one
// can go in one step; keep the repeats when editing. Expected numbers start with blanks so that "
// 1:5>" is not found inside "  21:5>". Values often sit at a limit: S starts at 32000 and gains
// 400, giving the Integer 32400, then gains 401, giving the Numeric 32801.00. Likewise -199 times
// 160 is -31840 and stays Integer, while 200 times 200 does not.
const CallCase kCases[] = {
    {"every kind of value a parameter takes; a Numeric one gets the decimals of SET DECIMALS, "
     "not those fetched by the calling statement",
     R"(
.symbol X
.symbol R
.symbol PI
.symbol PN
.symbol PL
.symbol PD
.symbol PC
.symbol PR
  MODE 4 INT 25 SET
  REF $X NUM 1.5 MODE 1 STORE
  MODE 1 INT 25 SET
  REF $R INT 5 MODE 1 STORE
  INT 7 VAR X LOG 1 DATE 730135 TEXT "txt" REF $R MKPTR INT @f DO
  VAR R DRAWLINE
  LISTMEMORY
  INT 7 VAR X LOG 0 DATE 730136 TEXT "udf" REF $R MKPTR INT @f UDF DRAWLINE
  end
f:
  REF $PR CREATEVAR
  REF $PC CREATEVAR
  REF $PD CREATEVAR
  REF $PL CREATEVAR
  REF $PN CREATEVAR
  REF $PI CREATEVAR
  LISTMEMORY
  VAR PN DRAWLINE
  REF $PR VAR PI MODE 1 STORE
  REF $PR MODE 1 INC
  VAR PD RETURN
)",
     {"  8:5>", "  1.5:8>", "01/02/00:7>"}},
    {"a parameter hides the caller's variable of its name, which is back after the return; "
     "a PUBLIC made in the function stays, a PRIVATE goes",
     R"(
.symbol A
.symbol B
.symbol G
.symbol H
  REF $A INT 1 MODE 1 STORE
  VAR A INT 10 INT @g UDF DRAWLINE
  VAR A DRAWLINE
  LISTMEMORY
  VAR A INT 20 INT @g UDF DRAWLINE
  LISTMEMORY
  end
g:
  REF $B CREATEVAR
  REF $A CREATEVAR
  REF $G INT 1 PUBLIC
  REF $H INT 1 PRIVATE
  REF $G VAR A MODE 1 STORE
  LISTMEMORY
  VAR A VAR B ADD RETURN
)",
     {"  11:5>", "  1:5>", "  21:5>"}},
    {"when the last variable goes the name index is emptied: the next calls find their names "
     "again, also after CLEAR MEMORY",
     R"(
.symbol P
.symbol Q
  INT 1 INT 2 INT @h UDF DRAWLINE
  INT 3 INT 5 INT @h UDF DRAWLINE
  REF $P INT 9 MODE 1 STORE
  MODE 4 CLEARV
  INT 8 INT 13 INT @h UDF DRAWLINE
  LISTMEMORY
  end
h:
  REF $Q CREATEVAR
  REF $P CREATEVAR
  LISTMEMORY
  VAR P VAR Q SUB RETURN
)",
     {"  -1:5>", "  -2:5>", "  -5:5>"}},
    {"values and symbols the one-step parameter leaves to the ops: a text, a block, a Pointer "
     "whose target was released, a symbol of another area or with an alias, an empty stack",
     R"(
.symbol A
.symbol B
.symbol P
.symbol M area=12
.symbol Z area=2
.symbol "Y->W" alias=Y flags=128
  REF $A INT 4 MODE 1 STORE
  TEXT "text" INT @one DO
  LINENO 20 BLOCK { INT 1 } INT @one DO
  REF $B INT 1 MODE 1 STORE
  REF $B MKPTR INT @gone DO
  LINENO 30 INT 3 INT @qualified DO
  LINENO 40 INT 3 INT @other DO
  LINENO 50 INT 3 INT @aliased DO
  LINENO 60 REF $P CREATEVAR
  LISTMEMORY
  end
one:
  REF $P CREATEVAR
  LISTMEMORY
  RETURN
gone:
  REF $B INT 1 RELEASE
  LINENO 25 REF $P CREATEVAR
  LISTMEMORY
  RETURN
qualified:
  REF $M CREATEVAR
  LISTMEMORY
  RETURN
other:
  REF $Z CREATEVAR
  RETURN
aliased:
  REF 5 CREATEVAR
  RETURN
)",
     {"text", "Line 20", "Line 25", "Line 40", "Line 50", "Line 60", "M "}},
    {"calls that nest until no slot is free: parameters released in the first calls leave "
     "gaps that compaction closes, then 114 comes as from the ops",
     R"(
.symbol N
.symbol P1
.symbol P2
.symbol P3
.symbol P4
.symbol P5
.symbol P6
  REF $N INT 0 MODE 1 STORE
  INT 1 INT 0 INT 0 INT 0 INT 0 INT 0 INT @r DO
  VAR N DRAWLINE
  LISTMEMORY
  end
r:
  REF $P6 CREATEVAR
  REF $P5 CREATEVAR
  REF $P4 CREATEVAR
  REF $P3 CREATEVAR
  REF $P2 CREATEVAR
  REF $P1 CREATEVAR
  INT @keep VAR P1 INT 5 LT JMPF
  REF $P5 INT 1 RELEASE
keep:
  REF $N VAR N INT 1 ADD MODE 1 STORE
  VAR P1 INT 1 ADD INT 0 INT 0 INT 0 INT 0 INT 0 INT @r DO
  VAR P1 DRAWLINE
  RETURN
)",
     {"Too many memory variables"}},
    {"calls that nest 24 deep, each releasing a parameter below its newest ones: every "
     "return releases what its call made, and the 25th call raises 14",
     R"(
.symbol N
.symbol P1
.symbol P2
.symbol P3
.symbol P4
.symbol P5
.symbol P6
  REF $N INT 0 MODE 1 STORE
  INT 1 INT 0 INT 0 INT 0 INT 0 INT 0 INT @r DO
  VAR N DRAWLINE
  LISTMEMORY
  end
r:
  REF $P6 CREATEVAR
  REF $P5 CREATEVAR
  REF $P4 CREATEVAR
  REF $P3 CREATEVAR
  REF $P2 CREATEVAR
  REF $P1 CREATEVAR
  REF $P5 INT 1 RELEASE
  REF $N VAR N INT 1 ADD MODE 1 STORE
  VAR P1 INT 1 ADD INT 0 INT 0 INT 0 INT 0 INT 0 INT @r DO
  VAR P1 DRAWLINE
  RETURN
)",
     {"Too many nested", "  24:5>", "  1:5>"}},
    {"parameters held by the target list and the field list are let go by the return, the "
     "caller's variables stay; a later parameter of another name reuses a descriptor under "
     "its own name",
     R"(
.symbol X
.symbol P
.symbol Q
.symbol S
  REF $X INT 1 MODE 1 STORE
  REF $X TARGET MODE 1 FIELDLIST
  INT 5 INT 6 INT @f UDF DRAWLINE
  CLOSEWINDOW
  INT 7 INT @g UDF DRAWLINE
  CLOSEWINDOW
  end
f:
  REF $Q CREATEVAR
  REF $P CREATEVAR
  REF $P TARGET MODE 1 FIELDLIST
  REF $Q TARGET
  CLOSEWINDOW
  VAR P VAR Q SUB RETURN
g:
  REF $S CREATEVAR
  REF $S TARGET
  LISTMEMORY
  CLOSEWINDOW
  VAR S RETURN
)",
     {"<held Q | X P>", "<held | X>", "<held S | X>", "  -1:5>", "  7:5>", "S "}},
    {"functions of parameters and a return, each called twice (the second call in one step): "
     "numbers added and subtracted, an Integer result past 32767, a constant, a variable of "
     "the caller; values that are no numbers fall back to the ops; the caller's variable of "
     "a parameter's name is back afterwards and the memory listing is unchanged",
     R"(
.symbol A
.symbol B
.symbol C
.symbol P
.symbol S
  REF $A INT 1 MODE 1 STORE
  REF $C TEXT "c" MODE 1 STORE
  REF $S NUM 2.25 MODE 1 STORE
  LISTMEMORY
  VAR A INT 10 INT @f UDF DRAWLINE
  VAR A INT 10 INT @f UDF DRAWLINE
  VAR A DRAWLINE
  NUM 2.5 INT 3 INT @f UDF DRAWLINE
  NUM 2.5 INT 3 INT @f UDF DRAWLINE
  NUM 2.5 NUM 2.5 INT @f UDF DRAWLINE
  INT 30000 INT -30000 INT @f UDF DRAWLINE
  INT 30000 INT -30000 INT @f UDF DRAWLINE
  LINENO 10 TEXT "x" INT 1 INT @f UDF DRAWLINE
  LINENO 11 TEXT "x" INT 1 INT @f UDF DRAWLINE
  LINENO 12 LOG 1 INT 1 INT @f UDF DRAWLINE
  LINENO 13 LOG 1 INT 1 INT @f UDF DRAWLINE
  INT 4 INT @g UDF DRAWLINE
  INT 4 INT @g UDF DRAWLINE
  INT 4 INT @s UDF DRAWLINE
  INT 4 INT @s UDF DRAWLINE
  INT 4 INT @k UDF DRAWLINE
  INT 4 INT @k UDF DRAWLINE
  NUM 0.5 INT @k UDF DRAWLINE
  INT 4 INT @c UDF DRAWLINE
  INT 4 INT @c UDF DRAWLINE
  INT @n UDF DRAWLINE
  INT @n UDF DRAWLINE
  LISTMEMORY
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
g:
  REF $P CREATEVAR
  VAR C RETURN
s:
  REF $P CREATEVAR
  VAR S RETURN
k:
  REF $P CREATEVAR
  NUM 1.5 VAR P ADD RETURN
c:
  REF $P CREATEVAR
  INT 7 RETURN
n:
  VAR P INT 1 SUB RETURN
)",
     {"  -9:5>", "  1:5>", "  -0.50:8>", "  0:8>", "  60000:8>", "Line 11", "Line 13", "<c:9>",
      "  2.25:8>", "  5.50:8>", "  2:8>", "  7:5>", "Var:P:"}},
    {"a function of parameters and a return, called 24 frames deep after calls that shaped "
     "it, raises 14 as the ops do",
     R"(
.symbol N
.symbol A
.symbol B
  INT 5 INT 1 INT @f UDF DRAWLINE
  INT 5 INT 1 INT @f UDF DRAWLINE
  INT 1 INT @p DO
  LISTMEMORY
  end
p:
  REF $N CREATEVAR
  INT @x VAR N INT 24 LT JMPF
  VAR N INT 1 ADD INT @p DO
  RETURN
x:
  LINENO 70 VAR N INT 1 INT @f UDF DRAWLINE
  LINENO 71 VAR N INT 2 INT @f UDF DRAWLINE
  RETURN
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
)",
     {"  4:5>", "Too many nested", "Line 70"}},
    {"after calls of a function of parameters and a return the main program runs on as "
     "itself: an error there still goes to its ON ERROR procedure",
     R"(
.symbol A
.symbol B
  INT @h MODE 10 FLAGS 1 SETV
  INT 5 INT 1 INT @f UDF DRAWLINE
  INT 5 INT 1 INT @f UDF DRAWLINE
  LINENO 80 TEXT "x" INT 1 SUB DRAWLINE
  INT 8 INT 1 INT @f UDF DRAWLINE
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
h:
  TEXT "in the error procedure" DRAWLINE
  RETURN
)",
     {"  4:5>", "in the error procedure", "  7:5>"}},
    {"call statements of leaf functions, each run three times (the later ones in one step): "
     "steps that add and subtract, an Integer step past 32767, stores of either type, a "
     "function reading a variable of the caller, a parameter named twice, a return of a "
     "constant; a function that is no leaf, one taking fewer or more values than the "
     "statement gives, a parameter of a caller's variable's name and positions outside the "
     "code run as their ops do; the memory listing is unchanged",
     R"(
.symbol S
.symbol I
.symbol N
.symbol G
.symbol A
.symbol B
.symbol P
  REF $S INT 32000 MODE 1 STORE
  REF $N NUM 1.5 MODE 1 STORE
  REF $G INT 100 MODE 1 STORE
  REF $I INT 0 MODE 1 STORE
  LISTMEMORY
loop:
  INT @done VAR I INT 3 LT JMPF
  REF $S VAR S VAR I INT -400 INT @f UDF ADD MODE 1 STORE
  VAR S DRAWLINE
  REF $N VAR N NUM 0.25 VAR I INT @f UDF SUB MODE 1 STORE
  VAR N DRAWLINE
  REF $G VAR I INT 7 INT @f UDF MODE 1 STORE
  VAR G DRAWLINE
  REF $N VAR N NUM 0.5 INT @f UDF MODE 1 STORE
  VAR N DRAWLINE
  REF $G VAR G INT 1 INT @h UDF ADD MODE 1 STORE
  VAR G DRAWLINE
  REF $G VAR G INT 1 INT 2 INT @d UDF SUB MODE 1 STORE
  VAR G DRAWLINE
  REF $N VAR I INT @c UDF MODE 1 STORE
  VAR N DRAWLINE
  REF $N VAR N VAR I INT @e UDF ADD MODE 1 STORE
  VAR N DRAWLINE
  REF $G VAR G INT 5 INT @q UDF ADD MODE 1 STORE
  VAR G DRAWLINE
  LINENO 20 REF $G VAR I INT @f UDF MODE 1 STORE
  LINENO 21 REF $G INT 1 INT 2 INT 3 INT @f UDF MODE 1 STORE
  LINENO 22 REF $G VAR G INT 1 INT 30000 UDF ADD MODE 1 STORE
  LINENO 23 REF $G INT 1 INT -2 UDF MODE 1 STORE
  REF $I VAR I INT 1 ADD MODE 1 STORE
  INT @loop JMP
done:
  VAR G DRAWLINE
  LISTMEMORY
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
h:
  REF $P CREATEVAR
  VAR P VAR G ADD RETURN
d:
  REF $P CREATEVAR
  REF $P CREATEVAR
  VAR P RETURN
c:
  REF $P CREATEVAR
  NUM 2.5 RETURN
e:
  REF $P CREATEVAR
  VAR P DRAWLINE
  VAR P RETURN
q:
  REF $G CREATEVAR
  VAR G INT 1 ADD RETURN
)",
     {"  32400:5>", "  32801.00:8>", "  1.25:8>", "  -7:5>", "  2.50:8>", "Line 20", "Line 21",
      "Line 22", "Line 23"}},
    {"a call statement with the stack too full for its ops overflows as they do",
     R"(
.symbol S
.symbol A
.symbol B
  REF $S INT 1 MODE 1 STORE
  REF $S VAR S INT 1 INT 2 INT @f UDF ADD MODE 1 STORE
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3 NUM 4 NUM 5 NUM 6 NUM 7 NUM 8 NUM 9 NUM 10 NUM 11 NUM 12 NUM 13 NUM 14 NUM 15 NUM 16 NUM 17 NUM 18 NUM 19 NUM 20
  NUM 1 NUM 2 NUM 3
  LINENO 30 REF $S VAR S INT 1 INT 2 INT @f UDF ADD MODE 1 STORE
  VAR S DRAWLINE
  end
f:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B SUB RETURN
)",
     {"Line 30", "  0:5>"}},
    {"returns of numbers reached after other statements, each run twice: a function's, one "
     "whose private text goes with it, a procedure's (its value stays on the stack, the run "
     "goes on after the DO) and the error procedure's return in one step; the main "
     "program's RETURN runs as its op",
     R"(
.symbol A
.symbol B
.symbol P
.symbol S
  INT @h MODE 10 FLAGS 1 SETV
  REF $S INT 0 MODE 1 STORE
  INT 5 INT 1 INT @g UDF DRAWLINE
  INT 5 INT 1 INT @g UDF DRAWLINE
  INT 9 INT @t UDF DRAWLINE
  INT 9 INT @t UDF DRAWLINE
  INT 3 INT @p DO
  INT 3 INT @p DO
  DRAWLINE
  VAR S DRAWLINE
  LINENO 40 TEXT "x" INT 1 SUB DRAWLINE
  LINENO 41 TEXT "x" INT 1 SUB DRAWLINE
  VAR S DRAWLINE
  LISTMEMORY
  VAR S RETURN
  TEXT "after the main program's return" DRAWLINE
  end
g:
  REF $B CREATEVAR
  REF $A CREATEVAR
  REF $S VAR S INT 1 ADD MODE 1 STORE
  VAR A VAR B SUB RETURN
t:
  REF $A CREATEVAR
  REF $P TEXT "abc" MODE 1 STORE
  LISTMEMORY
  VAR A INT 2 SUB RETURN
p:
  REF $P CREATEVAR
  VAR P DRAWLINE
  VAR P INT 1 ADD RETURN
h:
  TEXT "in the error procedure" DRAWLINE
  REF $S VAR S INT 100 ADD MODE 1 STORE
  VAR S INT 100 ADD RETURN
)",
     {"  4:5>", "  7:5>", "abc", "  3:5>", "  2:5>", "in the error procedure", "  202:5>"}},
    {"returns of products, each run twice: Integers within 177 of 0, products that stay "
     "Integers below 32000 and those that become Numeric, Numeric factors; by a leaf called "
     "in an expression and in a call statement, and by a return after another statement",
     R"(
.symbol A
.symbol B
.symbol P
.symbol S
.symbol I
  REF $S INT 0 MODE 1 STORE
  REF $I INT 0 MODE 1 STORE
loop:
  INT @done VAR I INT 2 LT JMPF
  INT 177 INT 177 INT @m UDF DRAWLINE
  INT -177 INT 177 INT @m UDF DRAWLINE
  INT 178 INT 100 INT @m UDF DRAWLINE
  INT 200 INT 200 INT @m UDF DRAWLINE
  INT -200 INT 160 INT @m UDF DRAWLINE
  INT -199 INT 160 INT @m UDF DRAWLINE
  NUM 1.5 INT 3 INT @m UDF DRAWLINE
  NUM 0.5 NUM 0.25 INT @m UDF DRAWLINE
  REF $S VAR S INT 7 INT @k UDF ADD MODE 1 STORE
  VAR S DRAWLINE
  INT 6 INT @g UDF DRAWLINE
  REF $I VAR I INT 1 ADD MODE 1 STORE
  INT @loop JMP
done:
  LISTMEMORY
  end
m:
  REF $B CREATEVAR
  REF $A CREATEVAR
  VAR A VAR B MUL RETURN
k:
  REF $P CREATEVAR
  VAR P INT 3 MUL RETURN
g:
  REF $P CREATEVAR
  REF $P VAR P INT 1 ADD MODE 1 STORE
  VAR P NUM 2.5 MUL RETURN
)",
     {"  31329:5>", "  -31329:5>", "  17800:5>", "  -31840:5>", "  21:5>", "  42:5>"}},
};

// Needs no members or set-up, as RunProgram builds all that a run uses.
class CallVariablesTest : public ::testing::TestWithParam<CallCase> {};

// The run by ops is the reference and the shaped run is measured against it. No full expected
// output is written down, so a change in the listing's layout does not break the comparison by
// itself.
TEST_P(CallVariablesTest, OneStepParametersLeaveWhatTheirOpsLeave) {
  const CallCase& c = GetParam();
  Outcome by_ops = RunProgram(c.source, false);
  Outcome shaped = RunProgram(c.source, true);
  // One comparison of the whole text covers shown values, listings and error boxes, including
  // their order.
  EXPECT_EQ(shaped.out, by_ops.out) << c.name;
  // Catches runs that show the same text but end differently, for instance one that returns and
  // one that throws.
  EXPECT_EQ(shaped.reason, by_ops.reason) << c.name;
  // Guards against a case that agrees for the wrong reason, such as both runs stopping at an early
  // error before the calls in question. Searching the text of the run by ops is enough: if the
  // other text differs, the check above has already failed.
  for (const std::string& s : c.shows)
    EXPECT_NE(by_ops.out.find(s), std::string::npos) << c.name << ": no " << s << " in\n"
                                                     << by_ops.out;
}

// Names each test by its position, as case0, case1 and so on, because the names in the table are
// sentences and gtest allows no blanks or punctuation there. A case put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Programs, CallVariablesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kr::print
