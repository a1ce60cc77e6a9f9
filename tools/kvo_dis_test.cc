/*
 * Checks the disassembler by round trip: a program is assembled, its bytes are left whole or
 * damaged, and the disassembled text must assemble back to the same bytes. AssembleOk supplies the
 * input and RoundTrip compares, then returns the result so that a test can look further at form,
 * text and notes. The earlier tests pin form and wording for input the assembler produced, the
 * later ones damage copies of one base overlay. kVariedProgram feeds both groups, and the damage
 * table addresses its code by word index, so inserting or removing words in the program moves
 * those indices.
 */
#include "tools/kvo_dis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/coding.h"
#include "core/overlay_format.h"
#include "tools/kvo_asm.h"

namespace kr::kvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Errors are reported with EXPECT, since gtest's ASSERT macros need a void function; after a
// failure the test goes on with whatever bytes the assembler returned.
Bytes AssembleOk(const std::string& source) {
  AsmResult r = Assemble(source);
  EXPECT_TRUE(r.ok()) << FormatErrors("test", r.errors);
  return r.bytes;
}

// Disassembles `file` and checks that the text assembles back to it.
DisResult RoundTrip(const Bytes& file, const std::string& what) {
  DisResult d = Disassemble(file);
  AsmResult again = Assemble(d.text);
  EXPECT_TRUE(again.ok()) << what << "\n" << FormatErrors("dis", again.errors) << d.text;
  // The vectors are compared inside EXPECT_TRUE, so a mismatch prints the form and the text rather
  // than two byte dumps.
  EXPECT_TRUE(again.bytes == file) << what << " (" << FormName(d.form) << ")\n" << d.text;
  return d;
}

// Every operand kind, blocks in blocks, raw words, every record option.
constexpr char kVariedProgram[] = R"(
.header signature=-999 unused=77
.extern MessageBox "USER.EXE" call=2 result=2
.extern "_lower" LIB
.symbol COUNT
.symbol "CUST->NAME" area=1 alias=CUSTOMER flags=128 word6=-3 unused=4
.symbol TOTAL area=12
.proc MAIN @main kind=1
.proc HELPER @helper
.proc HIDDEN 0 kind=-1

main:
  LINENO 1 TEXT "Hi \"you\"\n\x80\xff" OUT NEWLINE
  TEXT "" NAME "AB" VARNAME "ABC" OUT
  INT @else VAR COUNT INT 3 NGT JMPF
  STR "caf\xe9" STR "" NUM 3.5 NUM -0 NUM 1e300 NUM inf OUT
  INT @done JMP
else:
  REF 0 TARGETS 1 INT -32768 STORE
  DATE 2451545 DATE 4294967295 DBL 0.1 DBL -2.5e-10 CALL 131 OUT
  FOR { VAR COUNT BLOCK { VAR "CUST->NAME" BLOCK { INT 1 } } NGT } WHILE { LOG 1 } LIST
  EXPRLIST 2 REPLPAIRS 0 MODE -1 FLAGS 0x8000 AREA -1 SCOPE 90 PARAM 7 OUT
  INT @helper DO .word 999 -1 0 INT 5
  .raw 4 74 0 0
  VAR 2 VAR 9 BAD11 TRAP500 FNDBF BYNAME QUIT
done:
  end
helper:
  MKNAME RETURN
  .raw 1 2 3
)";

// The program sets signature and unused itself, and these come back as .header lines without a
// note. Only a header that departs from the derived layout adds one, as the override test below
// shows.
TEST(KvoDisTest, VariedProgramRoundTripsSymbolically) {
  Bytes file = AssembleOk(kVariedProgram);
  DisResult d = RoundTrip(file, "varied");
  EXPECT_EQ(d.form, DisForm::kSymbolic);
  EXPECT_TRUE(d.notes.empty());
  // The text is a fixed point: disassembling its own assembly gives it again.
  EXPECT_EQ(Disassemble(AssembleOk(d.text)).text, d.text);
}

// Disassemble sees only bytes, so the source labels else and done return as L54 and L152. Operands
// are normalized too: VAR 2 becomes VAR TOTAL because TOTAL is the third symbol, counting from 0,
// while VAR 9 matches no symbol and stays a number. FLAGS 0x8000 is printed as the signed 16-bit
// value -32768.
TEST(KvoDisTest, SymbolicFormUsesNamesLiteralsAndLabels) {
  Bytes file = AssembleOk(kVariedProgram);
  std::string text = Disassemble(file).text;
  const char* expected_lines[] = {
      ".header signature=-999\n",
      ".header unused=77\n",
      ".extern MessageBox \"USER.EXE\" call=2 result=2\n",
      ".symbol \"CUST->NAME\" area=1 alias=CUSTOMER flags=128 word6=-3 unused=4  # 1\n",
      ".proc MAIN 0 kind=1\n",      // entry 0 has no label
      ".proc HELPER @helper\n",
      ".proc HIDDEN 0 kind=-1\n",
      "  TEXT \"\" NAME \"AB\" VARNAME \"ABC\" OUT\n",
      "  INT @L54 VAR COUNT INT 3 NGT JMPF\n",  // labels are named by word index
      "  STR \"caf\\xe9\" STR \"\" NUM 3.5 NUM -0 NUM 1e+300 NUM inf OUT\n",
      "  INT @L152 JMP\nL54:\n  REF 0 TARGETS 1 INT -32768 STORE\n",
      "  DATE 2451545 DATE 4294967295 DBL 0.1 DBL -2.5e-10 CALL 131 OUT\n",
      "  FOR { VAR COUNT BLOCK { VAR \"CUST->NAME\" BLOCK { INT 1 } } NGT } WHILE { LOG 1 } LIST\n",
      "  INT @helper DO .word 999 -1 0 INT 5\n",
      "  EXPRLIST 2 REPLPAIRS 0 MODE -1 FLAGS -32768 AREA -1 SCOPE 90 PARAM 7 OUT\n",
      "  .raw 4 74 0 0\n  VAR TOTAL VAR 9 BAD11 TRAP500 FNDBF BYNAME QUIT\nL152:\n  end\n",
      "helper:\n  MKNAME RETURN\n  .raw 1 2 3\n",
  };
  // Each entry is searched for on its own, so the order of the array says nothing about the order
  // in the text. An entry that spans several lines does pin their sequence.
  for (const char* line : expected_lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

// Literals would lay these pools out differently: two STR "x" operands, for instance, would share
// one entry where the file holds two. Writing the entries out in file order is what keeps the
// bytes equal.
TEST(KvoDisTest, PoolsOutOfLiteralOrderUseTheExplicitForm) {
  const char* sources[] = {
      // Entries placed before the literals that would come first.
      ".symbol A\nSTR [late] OUT\nlate: .string \"late\"\n",
      // The same string twice, which the assembler would share.
      "a: .string \"x\"\nb: .string \"x\"\nSTR [a] STR [b] OUT\n",
      // A picture object has no literal form.
      "pic: .bytes 1 2 3 4 \"\\0\\0\"\nPICT [pic] OUT\n",
      // References into the middle of an entry and past the pool.
      "s: .string \"hello\"\nSTR [s+2] STR [s] STR [4000] NUM [s] OUT\n",
      // Bytes no record or op refers to.
      ".bytes \"junk\\xff\"\n.symbol A\nVAR A OUT\n",
  };
  for (const char* source : sources) {
    DisResult d = RoundTrip(AssembleOk(source), source);
    EXPECT_EQ(d.form, DisForm::kExplicitPool) << source;
  }
}

// Both offsets contradict the layout the assembler derives, yet the code and pool are intact, so
// the symbolic form survives. The value 0xFFFFFFFF must come back as unsigned decimal, and the two
// overrides together make a single note.
TEST(KvoDisTest, HeaderFieldsOffTheLayoutBecomeOverrides) {
  Bytes file = AssembleOk(".header symbolOffset=0 procOffset=0xFFFFFFFF\nINT 1 OUT\nend\n");
  DisResult d = RoundTrip(file, "overrides");
  EXPECT_EQ(d.form, DisForm::kSymbolic);
  EXPECT_NE(d.text.find(".header symbolOffset=0\n"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find(".header procOffset=4294967295\n"), std::string::npos) << d.text;
  ASSERT_EQ(d.notes.size(), 1u);
}

TEST(KvoDisTest, DataInTheCodeAreaStaysSymbolicAsRawLines) {
  // A report definition after the end marker, a statement whose L runs past
  // the code, and one without its closing -2.
  Bytes file = AssembleOk("INT 1 OUT\nend\n.raw 4 1 2 3\n.raw 3 74 74\n.raw 9 1\n");
  // Of the three lines, 3 74 74 is the one lacking -2, and 9 1 announces nine words where two are
  // left. The find below takes all three as one string, so they must also stay separate, adjacent
  // and in order.
  DisResult d = RoundTrip(file, "data");
  EXPECT_EQ(d.form, DisForm::kSymbolic);
  EXPECT_NE(d.text.find("  .raw 4 1 2 3\n  .raw 3 74 74\n  .raw 9 1\n"), std::string::npos)
      << d.text;
}

// Offsets in the header of the base overlay below.
constexpr std::size_t kSymbolCountAt = 4, kSymbolOffsetAt = 6, kPoolOffsetAt = 10,
                      kPoolEndAt = 14, kCodeSizeAt = 18, kCodeOffsetAt = 22,
                      kProcCountAt = 28, kExternCountAt = 30;

// One kind of damage: apply edits a copy of the base overlay in place, and form is the form the
// disassembler must then choose.
struct Mutilation {
  const char* name;
  std::function<void(Bytes&)> apply;
  DisForm form;
};

TEST(KvoDisTest, DamagedOverlaysNeverCrashAndStillRoundTrip) {
  const Bytes base = AssembleOk(kVariedProgram);
  const Header h = DecodeHeader(base);
  // The inner lambdas copy their arguments, because they run long after the helper call that built
  // them has returned.
  auto set16 = [](std::size_t at, std::uint16_t v) {
    return [=](Bytes& b) { EncodeLE16(b.data() + at, v); };
  };
  auto set32 = [](std::size_t at, std::uint32_t v) {
    return [=](Bytes& b) { EncodeLE32(b.data() + at, v); };
  };
  auto truncate = [](std::size_t n) { return [=](Bytes& b) { b.resize(n); }; };
  // Here h is held by reference, which works because it outlives the table; word and v belong to
  // the finished call and must be copied. Code words are two bytes, so word 9 lies 18 bytes past
  // code_offset. The first TEXT has 11 bytes and a NUL, filling words 4 to 9, so overwriting word
  // 9 removes that NUL.
  auto code = [&](std::size_t word, std::uint16_t v) {
    return [&h, word, v](Bytes& b) { EncodeLE16(b.data() + h.code_offset + 2 * word, v); };
  };
  // Damage to the file's structure mostly ends in the raw form, while damage inside the code or to
  // a single reference keeps one of the two decoded forms. A codeSize that is too large but even
  // can be written as a header override; an odd one cannot be split into words and goes raw.
  const Mutilation cases[] = {
      {"empty file", truncate(0), DisForm::kRaw},
      {"shorter than a header", truncate(20), DisForm::kRaw},
      {"header only", truncate(kHeaderSize), DisForm::kRaw},
      {"cut in the pool", truncate(h.pool_offset + 10), DisForm::kRaw},
      {"cut in the code", truncate(base.size() - 7), DisForm::kRaw},
      {"one byte short", truncate(base.size() - 1), DisForm::kRaw},
      {"a byte too many", [](Bytes& b) { b.push_back(0x5A); }, DisForm::kRaw},
      {"poolOffset past the end", set32(kPoolOffsetAt, 100000), DisForm::kRaw},
      {"poolEnd before poolOffset", set32(kPoolEndAt, 20), DisForm::kRaw},
      {"poolEnd past the end", set32(kPoolEndAt, 0xFFFFFFFF), DisForm::kRaw},
      {"codeOffset past the end", set16(kCodeOffsetAt, 0xFFFF), DisForm::kRaw},
      {"odd codeSize", set32(kCodeSizeAt, h.code_size - 1), DisForm::kRaw},
      {"codeSize past the end", set32(kCodeSizeAt, h.code_size + 2), DisForm::kSymbolic},
      {"codeSize high bits", set32(kCodeSizeAt, h.code_size | 0x10000), DisForm::kSymbolic},
      {"huge symbolCount", set16(kSymbolCountAt, 0xFFFF), DisForm::kRaw},
      {"huge procCount", set16(kProcCountAt, 0xFFFF), DisForm::kRaw},
      {"huge externCount", set16(kExternCountAt, 0xFFFF), DisForm::kRaw},
      {"symbolOffset past the end", set32(kSymbolOffsetAt, 0xFFFFFFF0), DisForm::kRaw},
      {"header all 0xFF", [](Bytes& b) { std::fill(b.begin(), b.begin() + 32, 0xFF); }, DisForm::kRaw},
      // The code becomes one raw run, so nothing refers to the code's pool
      // literals any more: they can only be written as explicit entries.
      {"first L is 0", code(0, 0), DisForm::kExplicitPool},
      {"first L is 0xFFFF", code(0, 0xFFFF), DisForm::kExplicitPool},
      {"FOR block length huge", code(87, 0x7FFF), DisForm::kSymbolic},
      {"inline string NUL overwritten", code(9, 0x4141), DisForm::kSymbolic},
      {"string pad byte set", code(18, 0x4100), DisForm::kSymbolic},
      {"STR past the pool", code(36, 0xFFF0), DisForm::kExplicitPool},
      {"NUM into a string", code(40, 0), DisForm::kExplicitPool},
      {"symbol name past the pool",
       set16(h.symbol_offset, 0x7000), DisForm::kExplicitPool},
  };
  for (const Mutilation& m : cases) {
    // A fresh copy for each case keeps the damage from adding up.
    Bytes file = base;
    m.apply(file);
    DisResult d = RoundTrip(file, m.name);
    EXPECT_EQ(d.form, m.form) << m.name << "\n" << d.text;
    // A raw result has to say why it was needed.
    if (d.form == DisForm::kRaw) {
      EXPECT_FALSE(d.notes.empty()) << m.name;
    }
  }
}

TEST(KvoDisTest, RandomDamageAlwaysRoundTrips) {
  const Bytes base = AssembleOk(kVariedProgram);
  // The fixed seed makes mt19937 give the same sequence on each run, so a failing mutation number
  // can be reproduced. Adding or removing an rng() call changes all the damage after it.
  std::mt19937 rng(12345);
  int raw = 0;
  for (int i = 0; i < 1500; ++i) {
    Bytes file = base;
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      std::size_t at = rng() % file.size();
      // Bias towards the header and small values, where damage matters most.
      if (rng() % 3 == 0) at %= kHeaderSize;
      // Half of the writes use a random byte, the other half a value from 0 to 3.
      file[at] = static_cast<std::uint8_t>(rng() % 2 ? rng() : rng() % 4);
    }
    // Cutting comes after the byte changes: the remainder is below the current size and may be 0,
    // and an empty file would make the modulo above divide by zero.
    if (rng() % 5 == 0) file.resize(rng() % file.size());
    DisResult d = RoundTrip(file, "mutation " + std::to_string(i));
    if (d.form == DisForm::kRaw) ++raw;
    // Stops at the first failing mutation, so that its number and text are not buried under later
    // ones.
    if (HasFailure()) break;
  }
  // Both paths get exercised.
  EXPECT_GT(raw, 100);
  // With the check above, this requires 101 to 1399 of the 1500 files to end in the raw form, so
  // neither raw nor decoded output can silently drop out of the test.
  EXPECT_LT(raw, 1400);
}

}  // namespace
}  // namespace kr::kvo
