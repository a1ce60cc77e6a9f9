/*
 * Feeds small overlay programs, written as text, to Assemble and compares the result with byte
 * layouts worked out by hand. In the success tests the source goes through AssembleOk, the header
 * is decoded from the returned bytes, and CodeWords and PoolBytes use its offsets to cut out the
 * code and the pool. The error tests call Assemble directly and look at the line and the opening
 * words of the first error. Expected offsets depend on record sizes and on the order of pool
 * entries, so a layout change shifts many of the numbers at once.
 */
#include "tools/kvo_asm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/coding.h"
#include "core/overlay_format.h"

namespace kr::kvo {
namespace {

// Trusts codeOffset and codeSize from the header, so it suits only files whose codeSize is even
// and not overridden. With codeSize=7, for instance, it would stop after four words, however long
// the code area is.
std::vector<std::uint16_t> CodeWords(const std::vector<std::uint8_t>& file) {
  Header h = DecodeHeader(file);
  std::vector<std::uint16_t> words;
  for (std::uint32_t i = 0; i < h.code_size; i += 2)
    words.push_back(DecodeLE16(file.data() + h.code_offset + i));
  return words;
}

// Takes the half-open range from poolOffset to poolEnd, so a pad byte after the pool is left out.
// Building the string from iterators keeps the NUL bytes that separate entries.
std::string PoolBytes(const std::vector<std::uint8_t>& file) {
  Header h = DecodeHeader(file);
  return std::string(file.begin() + h.pool_offset, file.begin() + h.pool_end);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// caller therefore carries on with an empty vector, which is why some tests assert the size before
// decoding.
std::vector<std::uint8_t> AssembleOk(const std::string& source) {
  AsmResult r = Assemble(source);
  EXPECT_TRUE(r.ok()) << FormatErrors("test", r.errors);
  return r.bytes;
}

constexpr char kSmallProgram[] = R"(# every record kind, pool dedupe, padding and a block
.extern Beep "SOUND.DLL" result=1
.symbol X
.symbol Y area=3 alias=ALIASED flags=0x81 word6=-1 unused=9
.proc MAIN @start kind=2
start:
  TEXT "ab" OUT
  TEXT "abc" OUT
  STR "X" STR "hi" NUM 2.5 NUM 2.5 OUT
  INT @start JMP
  BLOCK { VAR Y INT -2 } EVAL
  end
)";

// The sizes add up as 32 header bytes + 43 pool bytes = 75, one 8-byte extern record to 83, two
// 10-byte symbol records to 103, one 6-byte procedure record to 109, and 40 code words (80 bytes)
// to 189.
TEST(KvoAsmTest, SmallProgramWordByWord) {
  std::vector<std::uint8_t> file = AssembleOk(kSmallProgram);
  ASSERT_EQ(file.size(), 189u);
  Header h = DecodeHeader(file);
  EXPECT_EQ(h.signature, kSignature);
  EXPECT_EQ(h.unused, 0);
  EXPECT_EQ(h.pool_offset, 32u);
  EXPECT_EQ(h.pool_end, 75u);
  EXPECT_EQ(h.extern_count, 1);
  EXPECT_EQ(h.symbol_count, 2);
  EXPECT_EQ(h.symbol_offset, 83u);
  EXPECT_EQ(h.proc_count, 1);
  EXPECT_EQ(h.proc_offset, 103u);
  EXPECT_EQ(h.code_offset, 109);
  EXPECT_EQ(h.code_size, 80u);

  // Literals in record order (externs, symbols, procedures), then code order;
  // "X" of the code and the second 2.5 reuse earlier entries.
  std::string pool = PoolBytes(file);
  std::uint8_t two_and_half[8];
  EncodeDoubleLE(two_and_half, 2.5);
  // The explicit length 35 is needed because the literal holds NUL bytes, at which the plain
  // constructor would stop. The entries start at 0, 5, 15, 17, 19, 27 and 32, and the double at
  // 35; the records and code below refer to these offsets.
  std::string expected_pool = std::string("Beep\0SOUND.DLL\0X\0Y\0ALIASED\0MAIN\0hi\0", 35) +
                              std::string(reinterpret_cast<char*>(two_and_half), 8);
  EXPECT_EQ(pool, expected_pool);

  ExternRecord e = DecodeExtern(std::span(file).subspan(75));
  EXPECT_EQ(e.name, 0);
  EXPECT_EQ(e.library, 5);
  // The source gives no call= option, so this checks the default; result=1 on the next line is
  // explicit.
  EXPECT_EQ(e.call_kind, 1);
  EXPECT_EQ(e.result_kind, 1);
  SymbolRecord x = DecodeSymbol(std::span(file).subspan(83));
  EXPECT_EQ(x.name, 15);
  // X is declared without options, so its area, alias and flags must come out as the defaults,
  // while Y sets each of them.
  EXPECT_EQ(x.area, kNoArea);
  EXPECT_EQ(x.alias, kNoAlias);
  EXPECT_EQ(x.flags, 0);
  SymbolRecord y = DecodeSymbol(std::span(file).subspan(93));
  EXPECT_EQ(y.name, 17);
  EXPECT_EQ(y.area, 3);
  EXPECT_EQ(y.alias, 19);
  EXPECT_EQ(y.flags, 0x81);
  EXPECT_EQ(y.word6, 0xFFFF);
  EXPECT_EQ(y.unused, 9);
  ProcRecord p = DecodeProc(std::span(file).subspan(103));
  EXPECT_EQ(p.name, 27);
  // The entry is a word index into the code, not a byte offset; start labels the first statement,
  // hence 0.
  EXPECT_EQ(p.entry, 0);
  EXPECT_EQ(p.kind, 2);

  // A statement opens with its length in words, counting that word and the closing 0xFFFE: TEXT
  // "ab" OUT gives 6. A block's own count N covers the words after it up to and including the
  // block's 0xFFFE, so VAR Y INT -2 gives 5. The operand -2 is also stored as 0xFFFE, so an
  // operand can look like a terminator.
  const std::vector<std::uint16_t> code = {
      6,  14, 0x6261, 0x0000, 74, 0xFFFE,           // "ab" + NUL + pad byte
      6,  14, 0x6261, 0x0063, 74, 0xFFFE,           // "abc" + NUL, no pad
      11, 9,  15,     9,      32, 8, 35, 8, 35, 74, 0xFFFE,
      5,  5,  0,      68,     0xFFFE,               // INT @start
      10, 10, 5,      1,      1,  5, 0xFFFE, 0xFFFE, 91, 0xFFFE,  // N = 5
      2,  0xFFFF,
  };
  EXPECT_EQ(CodeWords(file), code);
}

TEST(KvoAsmTest, LabelsOverridesAndRawWords) {
  std::vector<std::uint8_t> file = AssembleOk(R"(
.header signature=0x1234 unused=-1 codeSize=7
.symbol A
  INT @later JMP len=9
  .raw 1 -1 @later $A
  BLOCK { len=2 INT 1 } .word 300 0xFFFF
later:
  FOR { } WHILE { LOG 0 }
  end
)");
  Header h = DecodeHeader(file);
  EXPECT_EQ(h.signature, 0x1234);
  EXPECT_EQ(h.unused, 0xFFFF);
  EXPECT_EQ(h.code_size, 7u);  // overridden in the header only
  std::vector<std::uint16_t> code;
  // Walks to the end of the file instead of using codeSize, which the override has set to 7. This
  // works because the code area comes last.
  for (std::size_t at = h.code_offset; at + 1 < file.size(); at += 2)
    code.push_back(DecodeLE16(file.data() + at));
  // In the third row the block's len=2 replaces a computed 3, while the statement length stays 9
  // because it counts the words really present. In the fourth row the empty block has count 1, for
  // its terminator alone.
  const std::vector<std::uint16_t> expected = {
      9,  5, 18, 68, 0xFFFE,            // len=9 replaces the computed 5
      1,  0xFFFF, 18, 0,                // .raw: no framing
      9,  10, 2, 5, 1, 0xFFFE, 300, 0xFFFF, 0xFFFE,
      12, 567, 10, 1, 0xFFFE, 570, 10, 3, 6, 0, 0xFFFE, 0xFFFE,
      2,  0xFFFF,
  };
  EXPECT_EQ(code, expected);
}

// The entries are defined below the code that names them, so references must resolve forwards. The
// pool holds hello at 0, pi at 6, pic at 14, then the literals "two words" at 18 and "new" at 28.
// [greet+2] gives 2, inside an entry, and a bare [3] is used as the offset itself.
TEST(KvoAsmTest, ExplicitPoolEntriesComeFirstAndServeEqualLiterals) {
  std::vector<std::uint8_t> file = AssembleOk(R"(
.symbol "two words"
  STR [greet+2] STR "hello" NUM [pi] NUM 3.25 STR "new" PICT [pic] STR [3] OUT
greet: .string "hello"
pi: .double 3.25
pic: .bytes 1 0xff "ab"
)");
  std::uint8_t pi[8];
  EncodeDoubleLE(pi, 3.25);
  // The split before "ab" is required: a hex escape takes every hex digit that follows, so
  // "\xffab" would be read as one character.
  std::string expected = std::string("hello\0", 6) + std::string(reinterpret_cast<char*>(pi), 8) +
                         std::string("\x01\xff" "ab", 4) + std::string("two words\0new\0", 14);
  EXPECT_EQ(PoolBytes(file), expected);
  std::vector<std::uint16_t> code = CodeWords(file);
  const std::vector<std::uint16_t> want = {17, 9, 2, 9, 0, 8, 6, 8, 6, 9, 28, 16, 14, 9, 3, 74, 0xFFFE};
  EXPECT_EQ(code, want);
  EXPECT_EQ(DecodeSymbol(std::span(file).subspan(DecodeHeader(file).symbol_offset)).name, 18);
}

TEST(KvoAsmTest, APadByteFollowsAPoolThatEndsTheFile) {
  std::vector<std::uint8_t> file = AssembleOk(".string \"x\"\n");
  ASSERT_EQ(file.size(), 32u + 2 + 1);
  Header h = DecodeHeader(file);
  EXPECT_EQ(h.pool_end, 34u);
  EXPECT_EQ(h.code_size, 0u);
  // codeOffset equals poolEnd even here, so it points at the pad byte, which codeSize does not
  // count.
  EXPECT_EQ(h.code_offset, 34);
  EXPECT_EQ(file.back(), 0);
  // Anything after the pool makes the pad byte unnecessary.
  EXPECT_EQ(AssembleOk(".string \"x\"\nend\n").size(), 32u + 2 + 4);
}

// An image has no header, pool or framing, and an .image line without digits is valid and yields
// an empty file.
TEST(KvoAsmTest, ImageLinesGiveTheBytesAsWritten) {
  EXPECT_EQ(AssembleOk("# raw\n.image 18 fc 0000  # comment\n.image AB\n"),
            (std::vector<std::uint8_t>{0x18, 0xFC, 0, 0, 0xAB}));
  EXPECT_TRUE(AssembleOk(".image\n").empty());
}

TEST(KvoAsmTest, MnemonicsAndEndAreCaseInsensitive) {
  EXPECT_EQ(CodeWords(AssembleOk("int 1 out\nEND\n")),
            (std::vector<std::uint16_t>{5, 5, 1, 74, 0xFFFE, 2, 0xFFFF}));
}

struct ErrorCase {
  std::string source;
  // Zero for an error that concerns the whole file, as in AsmError.
  int line;
  std::string message;  // the start of the first error's message
};

TEST(KvoAsmTest, ReportsErrorsWithTheirLine) {
  std::string nested = "BLOCK ";
  // The <= makes 65 opening braces, one more than the permitted depth of 64.
  for (int i = 0; i <= kMaxBlockDepth; ++i) nested += "{ BLOCK ";
  // Only the first error is compared, so a row's source may cause further ones. Doubled
  // backslashes pass the escape on to the assembler: "a\\x00b" reaches it as a backslash sequence,
  // not as a real NUL. Two symbols with the same name are accepted, and the error falls on the
  // line that uses the name.
  const ErrorCase cases[] = {
      {"FOO 1", 1, "unknown mnemonic 'FOO'"},
      {"\nINT", 2, "INT needs an operand: a word (a number, @label or $symbol)"},
      {"BLOCK { INT }", 1, "INT needs an operand"},
      {"INT OUT", 1, "INT: expected a word (a number, @label or $symbol), got 'OUT'"},
      {"INT @nowhere JMP", 1, "undefined label 'nowhere'"},
      {"TEXT \"" + std::string(2047, 'x') + "\"", 1,
       "TEXT: string too long (2047 bytes; an inline string holds at most 2046)"},
      {"TEXT \"a\\x00b\"", 1, "TEXT: an inline string cannot hold a NUL byte"},
      {"INT 70000", 1, "a word 70000 is out of range (-32768..65535)"},
      {"INT 12x", 1, "bad number '12x' for a word"},
      {"NUM 1.2.3", 1, "NUM: bad number '1.2.3'"},
      {"DATE 5000000000", 1, "a day number 5000000000 is out of range"},
      {"STR 5", 1, "STR: expected a quoted string or a pool reference [label], got '5'"},
      {"PICT \"x\"", 1, "PICT: expected a pool reference [label], got a string"},
      {"TEXT \"abc", 1, "unterminated string"},
      {"VAR Z", 1, "unknown symbol 'Z'"},
      {"INT $nobody", 1, "unknown symbol 'nobody'"},
      {".symbol A\n.symbol A\nVAR A", 3, "symbol name 'A' is ambiguous (indexes 0, 1)"},
      {"x:\nINT 1\nx: INT 2", 3, "label 'x' is already defined on line 1"},
      {"x: .string \"a\"\nINT @x JMP", 2, "'x' labels a pool entry"},
      {"x: INT 1\nSTR [x]", 2, "'x' labels code, not a pool entry"},
      {"STR [nope]", 1, "undefined pool label 'nope'"},
      {"STR [65000+1000]", 1, "pool offset 66000 is out of range (0..65535)"},
      {"BLOCK VAR X", 1, "BLOCK needs a block { ... }"},
      {"BLOCK { INT 1", 1, "missing '}'"},
      {"INT 1 }", 1, "'}' without '{'"},
      {nested, 1, "blocks nested too deeply (at most 64)"},
      {"5 OUT", 1, "a bare number '5' needs .word in front"},
      {".word", 1, ".word needs one or more words"},
      {"len=3 len=4 OUT", 1, "len= given twice"},
      {"INT 1 .raw 2", 1, "'.raw' cannot stand inside a statement"},
      {"END 5", 1, "nothing may follow end on its line"},
      {".foo", 1, "unknown directive .foo"},
      {".header bogus=1", 1, "unknown header field 'bogus' (fields: signature, unused,"},
      {".header codeSize=12x", 1, "bad number '12x' for header field codeSize"},
      {".header codeOffset=65536", 1, "header field codeOffset 65536 is out of range"},
      {".header", 1, ".header needs at least one field=value"},
      {".symbol A colour=3", 1, "unknown .symbol option 'colour'"},
      {".symbol A flags=256", 1, "flags 256 is out of range (0..255)"},
      {".symbol 12", 1, "expected a symbol name (an identifier, a \"string\" or a [pool reference]), got '12'"},
      {".proc P", 1, ".proc takes a name and an entry"},
      {".proc P MAIN", 1, ".proc entry: expected @label or a word index, got 'MAIN'"},
      {".extern F", 1, ".extern takes a function name and a library name"},
      {".extern F L call=x", 1, "bad number 'x' for call"},
      {".string 5", 1, ".string: expected a quoted string, got '5'"},
      {".double abc", 1, ".double: bad number 'abc'"},
      {"b: .string \"a\\0\"\nSTR [b] OUT", 1, ".string cannot hold a NUL byte (use .bytes)"},
      {".bytes 256", 1, "a byte 256 is out of range (0..255)"},
      {"x: .symbol A", 1, "a label cannot stand before .symbol"},
      {".image 18 fc\nINT 1", 2, ".image (line 1) cannot be mixed with other content"},
      {".image 1g", 1, ".image takes hex bytes (pairs of hex digits), got '1g'"},
      {"INT 1 OUT\ndangling:", 2, "label 'dangling' labels nothing"},
      {"@x", 1, "expected a mnemonic, got '@x'"},
  };
  for (const ErrorCase& c : cases) {
    AsmResult r = Assemble(c.source);
    // Must be an ASSERT, since errors[0] below would be out of bounds on an empty list. The cut to
    // 80 characters keeps the very long sources out of the failure output.
    ASSERT_FALSE(r.ok()) << c.source.substr(0, 80);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.errors[0].line, c.line) << c.source.substr(0, 80);
    EXPECT_EQ(r.errors[0].message.substr(0, c.message.size()), c.message)
        << c.source.substr(0, 80);
  }
}

TEST(KvoAsmTest, ReportsEveryBadLineFormatted) {
  AsmResult r = Assemble("FOO\nINT 1 OUT\nBAR 2\nINT @missing JMP\n");
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(FormatErrors("prog.kvs", r.errors),
            "prog.kvs:1: unknown mnemonic 'FOO'\n"
            "prog.kvs:3: unknown mnemonic 'BAR'\n"
            "prog.kvs:4: undefined label 'missing'\n");
}

TEST(KvoAsmTest, EnforcesTheFileLimits) {
  std::string big_entries = ".bytes \"" + std::string(40000, 'a') + "\"\n";
  std::string many_literals;
  for (int i = 0; i < 7000; ++i)  // four to a line: the code stays small
    many_literals += "STR \"literal" + std::to_string(i) + (i % 4 == 3 ? "\"\n" : "\" ");
  std::string long_code;
  for (int i = 0; i < 11000; ++i) long_code += "OUT\n";
  std::string late_code = ".bytes \"" + std::string(65000, 'a') + "\"\n";
  // The pool itself fits: 65000 bytes plus 230 for the names. With the 32-byte header and 60
  // records of 10 bytes the code would start at 65862, past the 16-bit range.
  for (int i = 0; i < 60; ++i) late_code += ".symbol S" + std::to_string(i) + "\n";
  const ErrorCase cases[] = {
      {big_entries + big_entries, 0, "the explicit pool entries take 80000 bytes"},
      {many_literals, 1389, "the pool grows past 65534 bytes here"},
      {long_code, 0, "the code area takes 66000 bytes; at most 65534 fit"},
      {late_code, 0, "the code would start at byte 65862"},
  };
  for (const ErrorCase& c : cases) {
    AsmResult r = Assemble(c.source);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.errors[0].line, c.line) << c.message;
    EXPECT_EQ(r.errors[0].message.substr(0, c.message.size()), c.message);
  }
  // Just inside the limits.
  std::string fits;
  // One more OUT would need 6 bytes and reach 65538, over the limit of 65534.
  for (int i = 0; i < 10922; ++i) fits += "OUT\n";  // 10922 * 3 words = 65532 bytes
  EXPECT_TRUE(Assemble(fits).ok());
  EXPECT_TRUE(Assemble("TEXT \"" + std::string(2046, 'x') + "\"").ok());
}

}  // namespace
}  // namespace kr::kvo
