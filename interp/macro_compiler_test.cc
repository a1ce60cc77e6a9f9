/*
 * Checks the run-time expression compiler at two levels. The first tests compile a text and
 * compare the resulting block, turned back into a line of mnemonics, or the number of the error it
 * raises. The later ones build a small block by hand that pushes a text and runs op 574 on it, so
 * compiling and evaluating are tested together on a machine with prepared variables. Many tests
 * are tables of text and expected result, and a new case is usually one more row.
 */
#include "interp/macro_compiler.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/coding.h"
#include "base/run_error.h"
#include "core/op_table.h"
#include "db/file_table.h"
#include "functions/array_functions.h"
#include "functions/conditional_functions.h"
#include "functions/database_functions.h"
#include "functions/value_functions.h"
#include "interp/command_table.h"
#include "interp/frontend.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "memvars/arrays.h"
#include "memvars/assign.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

// Concatenation without operator+ on temporaries (which GCC 12 warns about
// wrongly at -O3).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The block's code as mnemonics with their operands, read back through the op
// table; "bad block" when the header words or the closing -2 are wrong.
std::string Ops(const std::vector<std::uint16_t>& b) {
  // The second word counts everything after itself, so it must equal the size less 2. The text "1"
  // gives 10, 3, the INT op, 1 and -2: five words, count 3.
  if (b.size() < 3 || b[0] != 10 || b[1] != b.size() - 2 || b.back() != kStatementEnd)
    return "bad block";
  std::string out;
  std::size_t i = 2;
  // Stops one word short of the end, so the closing -2 is not looked up as an op.
  while (i + 1 < b.size()) {
    const OpInfo* info = FindOp(b[i++]);
    // An op that is not in the table has an unknown operand length, so the rest cannot be read in
    // step and the listing ends here.
    if (info == nullptr) return Cat({out, " bad op"});
    if (!out.empty()) out += ' ';
    out += info->name;
    switch (info->operand) {
      case Operand::kWord:
      case Operand::kFunction:
        // Words are stored unsigned; the cast to a signed 16-bit value is what makes "- 5" read
        // back as INT -5 and not 65531.
        out += Cat({" ", std::to_string(static_cast<std::int16_t>(b[i++]))});
        break;
      case Operand::kDword:
        // The low word comes first. Dates need both words: 726921 does not fit in 16 bits.
        out += Cat({" ", std::to_string(b[i] | (static_cast<std::uint32_t>(b[i + 1]) << 16))});
        i += 2;
        break;
      case Operand::kDouble: {
        std::uint8_t bytes[8];
        // Puts the four words back into eight little-endian bytes, lowest word first, before they
        // are read as a double.
        for (int k = 0; k < 4; ++k) EncodeLE16(bytes + 2 * k, b[i++]);
        char text[32];
        std::snprintf(text, sizeof text, " %g", DecodeDoubleLE(bytes));
        out += text;
        break;
      }
      case Operand::kInlineString: {
        std::string s;
        std::size_t start = i;
        // Two characters per word, low byte first, up to the first NUL, which may be in either
        // half: "X" ends in the high byte of its only word, "ab" in the low byte of a second word.
        for (;; ++i) {
          char lo = static_cast<char>(b[i] & 0xFF), hi = static_cast<char>(b[i] >> 8);
          if (lo == 0) break;
          s += lo;
          if (hi == 0) break;
          s += hi;
        }
        // The scan stops on the word that holds the NUL, not after it, so the next op is found
        // from the string's length. "X" takes one word, "ab" two.
        i = start + static_cast<std::size_t>(InlineStringWords(static_cast<int>(s.size())));
        out += Cat({" \"", s, "\""});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// Turns both outcomes into a string, so one comparison covers a wrong block and an unexpected
// error. Exceptions other than RunError are not caught and fail the test.
std::string Compiled(std::string_view text, const CompileOptions& options = {}) {
  try {
    return Ops(CompileExpression(text, options).block);
  } catch (const RunError& e) {
    return Cat({"error ", std::to_string(e.code)});
  }
}

// Returns 0 when the text compiles; the tables below use 0 as the expected value of such rows.
int CompileError(std::string_view text, const CompileOptions& options = {}) {
  try {
    (void)CompileExpression(text, options);
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

// Each expected listing is in evaluation order, operands before their operator. The rows also fix
// how the op is chosen from the classes known at compile time: "a + b" leaves both open and gives
// PLUS, a string on either side gives CONCAT, a number ADD, a date with a number DADD. A minus
// before a number literal becomes part of the literal, while "-x" needs NEG. Whole numbers up to
// 31999 either way are INT; 32000 is already DBL.
TEST(MacroCompiler, Accepted) {
  struct Case {
    std::string_view text;
    std::string_view ops;
  } cases[] = {
      {"1 2", "INT 1"},  // the rest of the text is left
      {"x|y", "VARNAME \"X\""},
      {".T..AND..F.", "LOG 1 LOG 0 AND"},
      {".t. .or. x", "LOG 1 VARNAME \"X\" OR"},
      {".NOT. a", "VARNAME \"A\" NOT"},
      {"not a and b", "VARNAME \"A\" NOT VARNAME \"B\" AND"},
      {"-2^2", "INT -2 INT 2 POW"},
      {"2^3^2", "INT 2 INT 3 INT 2 POW POW"},
      {"-x", "VARNAME \"X\" NEG"},
      {"+x", "VARNAME \"X\""},
      {"- 5", "INT -5"},
      {"31999 -31999", "INT 31999 INT 31999 SUB"},
      {"-31999", "INT -31999"},
      {"32000", "DBL 32000"},
      {"-32000", "DBL -32000"},
      {"1.5", "DBL 1.5"},
      {"3.", "DBL 3"},
      {"a + b", "VARNAME \"A\" VARNAME \"B\" PLUS"},
      {"a - b", "VARNAME \"A\" VARNAME \"B\" MINUS"},
      {"a + 'x'", "VARNAME \"A\" TEXT \"x\" CONCAT"},
      {"\"x\" - a", "TEXT \"x\" VARNAME \"A\" CONCATT"},
      {"[a b] + \"\"", "TEXT \"a b\" TEXT \"\" CONCAT"},
      {"n + 1", "VARNAME \"N\" INT 1 ADD"},
      {"1 - n", "INT 1 VARNAME \"N\" SUB"},
      {"a * b / 2 \\ 3", "VARNAME \"A\" VARNAME \"B\" MUL INT 2 DIV INT 3 MOD"},
      {"1 + 2 * 3", "INT 1 INT 2 INT 3 MUL ADD"},
      {"(1 + 2) * 3", "INT 1 INT 2 ADD INT 3 MUL"},
      {"'a' + ('b' + c)", "TEXT \"a\" TEXT \"b\" VARNAME \"C\" CONCAT CONCAT"},
      {"a $ b", "VARNAME \"A\" VARNAME \"B\" IN"},
      {"a IN 'x*'", "VARNAME \"A\" TEXT \"x*\" LIKE"},
      {"a = b", "VARNAME \"A\" VARNAME \"B\" EQ"},
      {"a > 1", "VARNAME \"A\" INT 1 NGT"},
      {"a < 1", "VARNAME \"A\" INT 1 NLT"},
      {"a >= 1", "VARNAME \"A\" INT 1 NGE"},
      {"a <= 1", "VARNAME \"A\" INT 1 NLE"},
      {"a <> 1", "VARNAME \"A\" INT 1 NNE"},
      {"a # 'x'", "VARNAME \"A\" TEXT \"x\" SNE"},
      {"a = .t.", "VARNAME \"A\" LOG 1 EQ"},
      {"n > 3 .and. s = 'abc'", "VARNAME \"N\" INT 3 NGT VARNAME \"S\" TEXT \"abc\" SEQ AND"},
      {"{03/15/91}", "DATE 726921"},
      {"{}", "DATE 0"},
      {"d > {01/01/90}", "VARNAME \"D\" DATE 726483 DGT"},
      {"{01/01/90} + 30", "DATE 726483 INT 30 DADD"},
      {"date() - 1", "CALL 55 INT 1 DSUB"},
      // A date minus something may be a date or a number: the class is open.
      {"date() - 1 = date()", "CALL 55 INT 1 DSUB CALL 55 DEQ"},
      {"date() - d > 30", "CALL 55 VARNAME \"D\" DSUB INT 30 NGT"},
      {"date() - day(date()) + 1", "CALL 55 CALL 55 CALL 94 DSUB INT 1 ADD"},
      // Calls: the class is kept around the argument list.
      {"LEFT(NAME,1) = \"A\"", "VARNAME \"NAME\" INT 1 CALL 48 TEXT \"A\" SEQ"},
      {"left (name, 1)", "VARNAME \"NAME\" INT 1 CALL 48"},
      {"len(s) > 3", "VARNAME \"S\" CALL 86 INT 3 NGT"},
      {"'x' + upper(s)", "TEXT \"x\" VARNAME \"S\" CALL 0 CONCAT"},
      {"iif(n > 1, 'a', 'b') + 'c'", "VARNAME \"N\" INT 1 NGT TEXT \"a\" TEXT \"b\" CALL 15 TEXT \"c\" CONCAT"},
      {"'c' + iif(n > 1, 2, 3)", "TEXT \"c\" VARNAME \"N\" INT 1 NGT INT 2 INT 3 CALL 15 CONCAT"},
      {"asc('a')", "TEXT \"a\" CALL 90"},  // descriptor 160 compiles to number 90
      // The count goes with every call of a descriptor that has optional arguments.
      {"RECNO()", "INT 0 CALL 85"},
      {"eof()", "INT 0 CALL 58"},
      {"STR(AMOUNT)", "VARNAME \"AMOUNT\" INT 1 CALL 3"},
      {"str(n, 10, 2)", "VARNAME \"N\" INT 10 INT 2 INT 3 CALL 3"},
      {"SUBSTR(s,2)", "VARNAME \"S\" INT 2 INT 2 CALL 4"},
      {"substr(s,2,3)", "VARNAME \"S\" INT 2 INT 3 INT 3 CALL 4"},
      {"date()", "CALL 55"},
      {"substr(s, len(s) - 1)", "VARNAME \"S\" VARNAME \"S\" CALL 86 INT 1 SUB INT 2 CALL 4"},
      {"uppe(s)", "VARNAME \"S\" CALL 0"},  // four letters abbreviate
      {"upper", "VARNAME \"UPPER\""},       // a function keyword without '(' is a name
      // Subscripts: row first, column on top, then the name.
      {"a[1, 2]", "INT 1 INT 2 VARNAME \"A\""},
      {"a[i + 1] + 1", "VARNAME \"I\" INT 1 ADD VARNAME \"A\" INT 1 ADD"},
      {"'x' + a[1]", "TEXT \"x\" INT 1 VARNAME \"A\" CONCAT"},
      {"a[b[1]]", "INT 1 VARNAME \"B\" VARNAME \"A\""},
      {"@x", "VARNAME \"X\""},
      {"a->b", "VARNAME \"A->B\""},
      {"abcdefghijklm", "VARNAME \"ABCDEFGHIJKLM\""},
      // Macros: the parts joined, then op 574.
      {"&x", "VARNAME \"X\" MACRO"},
      {"&x + 1", "VARNAME \"X\" MACRO INT 1 ADD"},
      {"&x.abc", "VARNAME \"X\" TEXT \"ABC\" CONCAT MACRO"},
      {"&a&b.c", "VARNAME \"A\" VARNAME \"B\" CONCAT TEXT \"C\" CONCAT MACRO"},
      {"&a.&b", "VARNAME \"A\" VARNAME \"B\" CONCAT MACRO"},
      {"len(&x)", "VARNAME \"X\" MACRO CALL 86"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.text), c.ops) << c.text;
}

// The listing from Ops hides op numbers and padding, so the raw words are compared here. In the
// first block the count 7 covers VARNAME (2) with "X", TEXT (14) with "ab" in two words, CONCAT
// (43) and the closing -2.
TEST(MacroCompiler, BlockWords) {
  // Inline texts are NUL-terminated, low byte first, padded to a whole word.
  EXPECT_EQ(CompileExpression("x + 'ab'", {}).block,
            (std::vector<std::uint16_t>{10, 7, 2, 0x0058, 14, 0x6261, 0x0000, 43, 0xFFFE}));
  // The sign is inside the literal: one double with its top word 0xBFF8 and no NEG after it.
  EXPECT_EQ(CompileExpression("-1.5", {}).block,
            (std::vector<std::uint16_t>{10, 6, 18, 0x0000, 0x0000, 0x0000, 0xBFF8, 0xFFFE}));
}

TEST(MacroCompiler, Refused) {
  // One character over the limit. The same excess gives 104 for a word but 115 for a string, and
  // the string's quotes are not part of its length.
  std::string long_word(macro::kMaxTokenLength + 1, 'A');
  std::string long_string = Cat({"'", std::string(macro::kMaxTokenLength + 1, 'a'), "'"});
  // With 65 open parentheses the text must raise 112; the 63 of ok_deep must compile.
  std::string deep = Cat({std::string(kMaxCompileNesting + 1, '('), "1", std::string(kMaxCompileNesting + 1, ')')});
  std::string ok_deep = Cat({std::string(kMaxCompileNesting - 1, '('), "1", std::string(kMaxCompileNesting - 1, ')')});
  struct Case {
    // Owns its text, unlike the table in Accepted: some rows are built by Cat from temporaries,
    // and a view of those would dangle once the table is initialised.
    std::string text;
    // 0 marks a text that must compile; such rows stand next to similar ones that are refused, to
    // show where the line runs.
    int error;
  } cases[] = {
      {"", 109},
      {"   ", 109},
      {"|x", 109},
      {"&&x", 109},
      {"1 +", 104},
      {"a = ", 104},
      {")", 104},
      {".NOT.", 104},
      {"@1", 104},
      {"a[1", 104},
      {"a[1, 2, 3]", 104},
      {"note", 104},  // NOTE is a keyword, not a name
      {"x ? y", 0},   // what follows the expression is not read
      {"'a' + 1", 113},
      {"1 + 'a'", 113},
      {"'a' + .t.", 113},
      {"1 = {01/01/90}", 0},  // numbers and dates mix
      {"(1 + 2", 113},
      {"'a' + (1)", 113},
      {"len(s) + 'a'", 113},
      {"'a' + len(s)", 113},
      {"date() + 'a'", 113},
      {"fcreate('x') + 1", 0},  // a handle
      {"fcreate('x') + 'a'", 113},
      {"memowrit('x', 'y') .and. .t.", 0},  // whether all was written
      {"memowrit('x', 'y') + 'a'", 113},
      {"LEFT(s, 1", 106},
      {"UPPER(s, 1)", 106},
      {"UPPER(s", 106},
      {"str(n, 1, 2", 106},
      {"LEFT(s)", 109},
      {"LEFT()", 109},
      {"left(s 1)", 109},
      {"myfunc(1)", 156},
      {"upp(s)", 156},
      {"'abc", 115},
      {"[abc", 115},
      {"{01/01/90", 115},
      {"{13/45/91}", 74},
      {"{x}", 74},
      {"&1x", 111},
      {"&", 111},
      {"&_a", 111},
      {long_word, 104},
      {long_string, 115},
      {Cat({"&", long_word}), 104},
      {deep, 112},
      {ok_deep, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompileError(c.text), c.error) << c.text;
}

TEST(MacroCompiler, BlockLimit) {
  // INT 1 then "+1" as INT 1 ADD: 2 + 3k code words, plus the header and -2.
  auto sum = [](int k) {
    std::string s = "1";
    for (int i = 0; i < k; ++i) s += "+1";
    return s;
  };
  // 83 additions take 2 + 249 = 251 code words, 254 with the two header words and the -2. One more
  // addition makes 257, past the 255 allowed.
  CompiledExpression fits = CompileExpression(sum(83), {});
  EXPECT_EQ(fits.block.size(), 254u);
  EXPECT_EQ(CompileError(sum(84)), macro_err::kTooLong);
  // A string of the longest token still fits.
  std::string longest = Cat({"'", std::string(macro::kMaxTokenLength, 'x'), "'"});
  EXPECT_EQ(CompileError(longest), 0);
  // Each literal is within the token limit by itself; only together do they outgrow the block.
  EXPECT_EQ(CompileError(Cat({longest, "+", longest})), macro_err::kTooLong);
}

TEST(MacroCompiler, RestrictedMode) {
  CompileOptions restricted;
  restricted.restricted = true;
  // The last row hides the refused call inside the arguments of an allowed one, so the check has
  // to reach nested calls too.
  const char* refused[] = {
      "DLLSTRING('a', 'b')", "DLLINTEGER('a', 'b')", "DLLLONG('a', 'b')", "DLLDOUBLE('a', 'b')",
      "SINT86(33)",          "NINT86(33)",           "FCREATE('x')",       "FOPEN('x', 2)",
      "FWRITE(1, s, 2)",     "FPUTS(1, 'x')",        "MEMOWRIT('x', 'y')", "&x",
      "upper(s) + str(fputs(1, s))",
  };
  // Both compiles are needed. An unknown function name also raises 156, so only the unrestricted
  // pass shows that the name is a real keyword and that the refusal came from the option.
  for (const char* text : refused) {
    EXPECT_EQ(CompileError(text, restricted), macro_err::kNotAllowed) << text;
    EXPECT_EQ(CompileError(text), 0) << text;  // the program's own macros may
  }
  const char* allowed[] = {"UPPER(NAME)", "STR(AMOUNT, 10, 2)", "DTOS(D) + SUBSTR(S, 2, 3)",
                           "IIF(DELETED(), 'D', ' ') + FILE('X')", "MEMOREAD('x')"};
  for (const char* text : allowed) EXPECT_EQ(CompileError(text, restricted), 0) << text;
}

TEST(MacroCompiler, KeyMode) {
  CompileOptions key;  // not restricted: key mode alone refuses macros
  // Accepts upper-case names of at most ten characters only, so a lower-case or longer name passes
  // only if the compiler has converted and cut it before asking.
  key.is_key_field = [](std::string_view name) {
    return name == "NAME" || name == "QTY" || name == "ABCDEFGHIJ";
  };
  CompiledExpression c = CompileExpression("UPPER(NAME) + STR(QTY, 5) + NAME", key);
  EXPECT_EQ(Ops(c.block), "VARNAME \"NAME\" CALL 0 VARNAME \"QTY\" INT 5 INT 2 CALL 3 CONCAT VARNAME \"NAME\" CONCAT");
  EXPECT_EQ(c.names, (std::vector<std::string>{"NAME", "QTY"}));
  // Names are looked up by their first ten characters.
  EXPECT_EQ(CompileExpression("abcdefghijkl", key).names, std::vector<std::string>{"ABCDEFGHIJ"});
  EXPECT_EQ(CompileError("NAME + CITY", key), macro_err::kNotAKeyField);
  // NAME alone would be accepted; the subscript is what gets it refused.
  EXPECT_EQ(CompileError("NAME[1]", key), macro_err::kNotAKeyField);
  EXPECT_EQ(CompileError("&NAME", key), macro_err::kNotAllowed);
  EXPECT_TRUE(CompileExpression("DTOS(DATE())", key).names.empty());
}

TEST(MacroCompiler, KeywordTable) {
  std::span<const macro::Keyword> t = FunctionKeywords();
  // The total includes the words that are not functions, such as AND and NOTE, which the loop
  // below does not visit. Adding a keyword to a descriptor changes it.
  EXPECT_EQ(t.size(), 301u);
  // Every keyword of every descriptor is there with its index.
  for (const FunctionInfo& f : kFunctions) {
    std::string_view rest = f.names;
    while (!rest.empty()) {
      std::size_t comma = rest.find(',');
      std::string_view name = rest.substr(0, comma);
      const macro::Keyword* k = macro::FindKeyword(t, name);
      // Has to be an ASSERT, since the next lines read through the pointer.
      ASSERT_NE(k, nullptr) << name;
      EXPECT_EQ(k->name, name);
      EXPECT_EQ(k->code, kFunctionKeywordBase + f.index) << name;
      // The last name has no comma after it. Without this exit, npos + 1 would wrap to 0, nothing
      // would be removed and the loop would not end.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
}

// ---- Values, run through a machine ----

class QuietFrontend : public Frontend {
 public:
  void WriteConsole(std::string_view) override {}
  void ClearConsole() override {}
  void Beep() override {}
  // Answers at once with a fixed key, so a test cannot hang waiting for input.
  int WaitKey() override { return 13; }
  Button ErrorChoice(std::string_view, std::string_view) override { return Button::kAbort; }
  void ErrorBox(std::string_view, std::string_view) override {}
};

Value Text(std::string_view s) {
  Value v;
  v.tag = Tag::kCharacter;
  v.text = std::string(s);
  return v;
}

// Takes the day number that date literals compile to: {03/15/91} is 726921, the value given to D
// below.
Value Day(std::int32_t d) {
  Value v;
  v.tag = Tag::kDate;
  v.date = d;
  return v;
}

// A machine with four groups of functions and a fixed set of variables. gtest builds a new fixture
// for each test, but the rows of a table inside one test share the machine.
class MacroRunTest : public ::testing::Test {
 protected:
  MacroRunTest() : files_(fs_), m_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
    table_.Register(functions::ArrayFunctions());
    table_.Register(functions::ConditionalFunctions());
    table_.Register(functions::DatabaseFunctions());
    table_.Register(functions::ValueFunctions());
    m_.functions = &table_;
    Set("N", NumericValue(5));
    Set("S", Text("abc"));
    Set("CMD", Text("N + 1"));
    Set("A", Text("&B"));  // nested: A's text holds a macro of B
    Set("B", Text("N * 2"));
    Set("PART", Text("N"));
    Set("SELF", Text("&SELF"));
    Set("BAD", IntegerValue(3));
    Set("BLANK", Text(""));
    Set("D", Day(726921));
    // The entry is first created as an ordinary variable and then declared as a 2 by 2 array; only
    // element [2, 1] is given a text.
    FieldEntry* arr = Set("ARR", IntegerValue(0));
    EXPECT_TRUE(memvars::Declare(m_.vars, *arr, 2, 2).ok());
    Result<FieldEntry*> e = memvars::Element(*arr, 2, 1);
    EXPECT_TRUE(e.ok() && memvars::StoreValue(m_.vars, **e, Text("r2c1"), 0).ok());
  }

  FieldEntry* Set(std::string_view name, const Value& v) {
    Result<FieldEntry*> d = m_.vars.Create(name, kNoOwner);
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function that
    // returns a value, nor in the constructor that calls this one.
    EXPECT_TRUE(d.ok());
    EXPECT_TRUE(memvars::StoreValue(m_.vars, **d, v, 2).ok());
    return *d;
  }

  // The value `text` gives: a macro of it is run by op 574, as a program's
  // &name would be; "error N" when it raises.
  std::string Run(std::string_view text) {
    // An expression that raised may have left operands behind; they would make the depth check of
    // the next row fail.
    m_.stack.Clear();
    // The 0 holds the place of the word count, which is known only after the text has been added;
    // 14 is the TEXT op.
    std::vector<std::uint16_t> block = {10, 0, 14};
    std::size_t words = static_cast<std::size_t>(InlineStringWords(static_cast<int>(text.size())));
    std::string padded(text);
    // Fills up with NULs to whole words, so the loop can read two bytes per word and the string
    // ends in a terminator.
    padded.resize(words * 2, '\0');
    for (std::size_t i = 0; i < words; ++i)
      block.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(padded[2 * i]) |
                                                 (static_cast<unsigned char>(padded[2 * i + 1]) << 8)));
    block.push_back(574);
    block.push_back(kStatementEnd);
    // For the text "&a" the block is 10, N, 14, 0x6126, 0, 574, -2: seven words, so N is 5.
    block[1] = static_cast<std::uint16_t>(block.size() - 2);
    try {
      Value v = m_.EvaluateStoredBlock(block, true);
      // The result has been taken off by now, so anything still there means that the compiled ops
      // pushed more than they used.
      if (m_.stack.depth() != 0) return "stack left";
      return Show(v);
    } catch (const RunError& e) {
      return Cat({"error ", std::to_string(e.code)});
    }
  }

  // The leading letter shows the tag, so a right value of the wrong type still fails: 1 + 2 must
  // give I3, not N3.
  static std::string Show(const Value& v) {
    switch (v.tag) {
      case Tag::kInteger:
        return Cat({"I", std::to_string(v.word)});
      case Tag::kNumeric: {
        char text[32];
        std::snprintf(text, sizeof text, "N%g", v.number);
        return text;
      }
      case Tag::kLogical:
        return v.word ? "L.T." : "L.F.";
      case Tag::kDate:
        return Cat({"D", std::to_string(v.date)});
      case Tag::kCharacter:
        return Cat({"C", v.text});
      default:
        return Cat({"tag ", std::to_string(static_cast<int>(v.tag))});
    }
  }

  // Members are built in this order and destroyed in reverse. The machine refers to the ones above
  // it, the function table through a plain pointer, so it has to stay last.
  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  QuietFrontend frontend_;
  CommandTable commands_;
  FunctionTable table_;
  Machine m_;
};

// Some rows show rules the listings cannot. String equality depends on the order: 'ab' = 'a'
// holds, 'a' = 'ab' does not. "-2^2" is 4 because the sign belongs to the literal, and 2^3^2 is
// 2^9 = 512. "&a" goes through two texts, "&B" and then "N * 2", to reach 10. The last two rows
// compile and raise only when evaluated.
TEST_F(MacroRunTest, Values) {
  struct Case {
    std::string_view text;
    std::string_view value;
  } cases[] = {
      {"1 + 2", "I3"},
      {"7 / 2", "N3.5"},
      {"-2^2", "N4"},
      {"2^3^2", "N512"},
      {"32000 - 1", "N31999"},
      {"n * 2 + 1", "N11"},
      {"-n", "N-5"},
      {"s + 'd'", "Cabcd"},
      {"s - 'd'", "Cabcd"},
      {"'ab' = 'a'", "L.T."},
      {"'a' = 'ab'", "L.F."},
      {"'b' $ s", "L.T."},
      {"s IN 'a*'", "L.T."},
      {".T..AND..F.", "L.F."},
      {".t. .and. .not. .f.", "L.T."},
      {"n > 3 .and. s = 'abc'", "L.T."},
      {"d + 1", "D726922"},
      {"d - {03/10/91}", "N5"},
      {"d - 5 = {03/10/91}", "L.T."},
      {"iif(n > 3, 'big', 'small')", "Cbig"},
      {"iif(n > 3, 1, 2) + 1", "N2"},
      {"type('n') + type('s') + type('d')", "CNCD"},
      {"empty(s) .or. empty(blank)", "L.T."},
      {"arr[2, 1]", "Cr2c1"},
      {"arr[1 + 1, 3 - 2] + '!'", "Cr2c1!"},
      {"&cmd", "N6"},
      {"&cmd * 2", "N12"},  // the value of the text, not the text: (N + 1) * 2
      {"&a", "N10"},       // a macro whose text is a macro
      {"&a + &cmd", "N16"},
      {"&part.+1", "N6"},
      {"&part.", "N5"},
      {"&self", "error 112"},  // a macro of itself ends, it does not recurse for ever
      {"&bad", "error 111"},
      {"&blank", "error 109"},
      {"nosuch", "error 2"},
      {"1 / 0", "error 1"},
  };
  // The rows run in order on one machine, so an error must leave it usable: after "&self" has hit
  // the nesting limit, "&bad" still has to give its own 111.
  for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.value) << c.text;
}

TEST_F(MacroRunTest, KeyOfAnAreaWithoutTable) {
  // A key that names no field compiles even with no table open in the area.
  EXPECT_EQ(Ops(CompileKey(m_, "DTOS(DATE())", 0).block), "CALL 55 CALL 10");
  try {
    (void)CompileKey(m_, "NAME", 0);
    // Without this, a compile that raised nothing would pass unnoticed, as the check in the
    // handler would not run.
    ADD_FAILURE() << "no table is open";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, macro_err::kNotAKeyField);
  }
}

}  // namespace
}  // namespace kr::interp
