/*
 * Checks the tokenizer and FindKeyword, mostly through tables of input and expected result.
 * Tokens() runs one text through a fresh Tokenizer and flattens its tokens into a single string,
 * which lets a whole sequence be compared at once, the first bad token included. The macro-word
 * and push-back tests drive a Tokenizer by hand, since they depend on calls made between tokens.
 * Function mode is tested mainly against the small table kTestFunctions, whose codes have the same
 * packed layout as kFunctionWords.
 */
#include "core/macro_tokens.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kr::macro {
namespace {

// A small function table: two function keywords (descriptor 0 and 48) and
// the seven words.
constexpr auto kTestFunctions = SortedKeywords(std::to_array<Keyword>({
    {"UPPER", 0x2C00}, {"LEFT", 0x2C30}, {"AND", 0x1400}, {"OR", 0x1401}, {"NOT", 0x1402},
    {"TRUE", 0x801}, {"FALSE", 0x800}, {"IN", 0x1006}, {"NOTE", 0x2431},
}));

// "state:value[:text]" for every token up to the end.
std::string Tokens(std::string_view text, Mode mode = Mode::kFunctions) {
  Tokenizer t(text, kTestFunctions, mode);
  std::string out;
  // The bound makes a tokenizer that never reaches kEnd fail the comparison instead of hanging the
  // test; a text of more than 50 tokens would be cut off.
  for (int guard = 0; guard < 50; ++guard) {
    const Token& k = t.Next();
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(k.state));
    out += ':';
    out += std::to_string(k.value);
    if (!k.text.empty()) {
      out += ':';
      out += k.text;
    }
    if (k.subscript) out += '[';
    // A bad token shows its error last: upp(x) gives 254:0:UPP!156, with the text because the word
    // was stored before the check failed.
    if (k.state == State::kBad) {
      out += '!';
      out += std::to_string(k.error);
    }
    if (k.state == State::kEnd || k.state == State::kBad) break;
  }
  return out;
}

TEST(MacroTokens, Tokens) {
  struct Case {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", "255:0"},
      {"  \t", "255:0"},
      {"12 3.5 7.", "1:2:12 1:3:3.5 1:2:7. 255:0"},
      {"1.AND.x", "1:1:1 5:0:AND 7:1:X 255:0"},  // a '.' before a letter is no part of the number
      {".5", "1:2:.5 255:0"},
      {"1.2.3", "1:3:1.2 1:2:.3 255:0"},
      {".T..AND..f. .y .n. .X.", "2:1:T 5:0:AND 2:0:F 2:1:Y 2:0:N 7:1:X 255:0"},
      {".NOT.a .OR. b", "5:2:NOT 7:1:A 5:1:OR 7:1:B 255:0"},
      {".TRUE. .FALSE.", "2:1:TRUE 2:0:FALSE 255:0"},
      {". x", "8:46 7:1:X 255:0"},
      {"\"a|b\" 'c' [d e]", "0:3:a|b 0:1:c 0:3:d e 255:0"},
      {"\"abc", "254:0!115"},
      {"{03/15/91} {", "10:10:03/15/91 254:0!115"},
      {"a|b", "7:1:A 255:0"},
      {"a&&b", "7:1:A 255:0"},
      {"a &&& b", "7:1:A 7:1:B 255:0"},
      {"a\nb", "7:1:A 255:0"},
      {"&x &", "12:12 7:1:X 12:12 255:0"},
      {"+-*/()\\^$", "3:0 3:1 3:2 3:3 3:4 3:5 3:6 3:7 3:8 255:0"},
      {"> < = <> # >= <=", "4:0 4:1 4:2 4:3 4:3 4:4 4:5 255:0"},
      {"! : ? ?? @", "9:71 9:117 9:42 9:56 9:35 255:0"},
      {", ] ~", "8:44 8:93 8:126 255:0"},
      {"\x1a", "253:0 255:0"},
      {"a->b c_1 a-b", "7:4:A->B 7:3:C_1 7:1:A 3:1 7:1:B 255:0"},
      {"c:\\dir x", "7:6:C:\\DIR 7:1:X 255:0"},
      // Function keywords need their '(' (blanks may come between).
      {"upper(x) upper left (", "11:0:UPPER 3:4 7:1:X 3:5 7:5:UPPER 11:48:LEFT 3:4 255:0"},
      {"uppe(x)", "11:0:UPPE 3:4 7:1:X 3:5 255:0"},  // an abbreviation of four
      {"upp(x)", "254:0:UPP!156"},                   // three letters must be whole
      {"myfunc (1)", "254:0:MYFUNC!156"},
      {"and or not true false in note", "5:0:AND 5:1:OR 5:2:NOT 2:1:TRUE 2:0:FALSE 4:6:IN 9:49:NOTE 255:0"},
      {"a[1, 2] b [c]", "7:1:A[ 1:1:1 8:44 1:1:2 8:93 7:1:B 0:1:c 255:0"},
      {"c:x[1]", "7:3:C:X[ 1:1:1 8:93 255:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.want) << c.text;
}

// Both sides of the limit: 256 characters pass and 257 fail. The error depends on the reader:
// words, numbers and dotted words give 104, a delimited text gives 115 even though its closing
// quote is there.
TEST(MacroTokens, BoundedTokens) {
  std::string at_limit(kMaxTokenLength, 'A');
  std::string over = at_limit + "A";
  EXPECT_EQ(Tokens(at_limit), "7:256:" + at_limit + " 255:0");
  EXPECT_EQ(Tokens(over), "254:0!104");
  EXPECT_EQ(Tokens(std::string(kMaxTokenLength + 1, '9')), "254:0!104");
  EXPECT_EQ(Tokens("\"" + over + "\""), "254:0!115");
  EXPECT_EQ(Tokens("." + over + "."), "254:0!104");
  EXPECT_EQ(Tokens("\"" + at_limit + "\"").substr(0, 8), "0:256:AA");
}

TEST(MacroTokens, KeywordModes) {
  // The first word of a command line is a command, the words after it clauses.
  EXPECT_EQ(Tokens("use x alias y", Mode::kCommands), "9:4:USE 7:1:X 6:130:ALIAS 7:1:Y 255:0");
  // REPL is an abbreviation of four, and the token keeps the short text while its code is that of
  // REPLACE; NEXT then has its clause code 1, not its command code 118.
  EXPECT_EQ(Tokens("repl next 3", Mode::kCommands), "9:11:REPL 6:1:NEXT 1:1:3 255:0");
  // USE is a command but no clause; USERS starts with it, yet three letters must match whole, so
  // it is a name.
  EXPECT_EQ(Tokens("next use", Mode::kClauses), "6:1:NEXT 7:3:USE 255:0");
  // A path is never a keyword.
  EXPECT_EQ(Tokens("c:use", Mode::kCommands), "7:5:C:USE 255:0");
  // Without a function table, function-mode words are names.
  Tokenizer t("upper(", {});
  EXPECT_EQ(t.Next().state, State::kBad);
}

// The same short word can select different entries in the two tables: RETU gives RETURN among the
// commands and RETURNING among the clauses. Abbreviation works one way only, so SUSPENDX, longer
// than its keyword, finds nothing.
TEST(MacroTokens, FindKeywordTakesAlphabeticallyFirst) {
  struct Case {
    std::span<const Keyword> table;
    std::string_view word;
    std::string_view want;  // "" none
  } cases[] = {
      {tables::kCommands, "APPE", "APPEND"},
      {tables::kCommands, "ASK", "ASK"},
      {tables::kCommands, "APP", ""},        // short words must be whole
      {tables::kCommands, "END", "END"},     // whole beats longer entries
      {tables::kCommands, "ENDC", "ENDCASE"},
      {tables::kCommands, "ENDS", "ENDSCAN"},
      {tables::kCommands, "ENDT", "ENDTEXT"},
      {tables::kCommands, "RETU", "RETURN"},
      {tables::kCommands, "DISP", "DISPLAY"},
      {tables::kCommands, "DISA", "DISABLE"},
      {tables::kCommands, "SUSPENDX", ""},
      {tables::kClauses, "RETU", "RETURNING"},
      {tables::kClauses, "RIGH", "RIGHT"},
      {tables::kClauses, "F1", "F1"},
      {tables::kClauses, "F", "F"},
      {tables::kClauses, "CHEC", "CHECK"},
      {tables::kClauses, "DATA", "DATABASES"},
      {tables::kClauses, "PROG", "PROGRAM"},
      {tables::kClauses, "PROF", "PROFESSIONAL"},
      {tables::kClauses, "", ""},
  };
  for (const Case& c : cases) {
    const Keyword* k = FindKeyword(c.table, c.word);
    EXPECT_EQ(k == nullptr ? std::string_view() : k->name, c.want) << c.word;
  }
}

TEST(MacroTokens, MacroWord) {
  struct Case {
    std::string_view text;
    std::string_view word;
    std::string_view after;  // the next token's text
  } cases[] = {
      {"&abc.def+1", "ABC.DEF", ""},
      {"&a&b c", "A&B", "C"},
      {"&x(1)", "X", ""},
      {"&x,y", "X", ""},
      {"&x|y", "X", ""},
      {"&", "", ""},
  };
  for (const Case& c : cases) {
    Tokenizer t(c.text, kTestFunctions);
    // The & must be taken first, as ReadMacroWord starts at the character after it.
    ASSERT_EQ(t.Next().state, State::kMacro);
    std::string word;
    ASSERT_TRUE(t.ReadMacroWord(word));
    EXPECT_EQ(word, c.word) << c.text;
    const Token& next = t.Next();
    // An empty `after` skips the check, for a following token that carries no text, such as the (
    // after &x.
    if (!c.after.empty()) {
      EXPECT_EQ(next.text, c.after) << c.text;
    }
  }
  // One & and 257 letters: the word is one longer than the limit.
  std::string long_macro(kMaxTokenLength + 2, 'a');
  long_macro[0] = '&';
  Tokenizer t(long_macro, kTestFunctions);
  t.Next();
  std::string word;
  EXPECT_FALSE(t.ReadMacroWord(word));
}

TEST(MacroTokens, PushBackGivesTheTokenAgain) {
  Tokenizer t("a b", kTestFunctions);
  EXPECT_EQ(t.Peek().text, "A");
  EXPECT_EQ(t.Next().text, "A");
  EXPECT_EQ(t.Next().text, "B");
  t.PushBack();
  EXPECT_EQ(t.Next().text, "B");
  EXPECT_EQ(t.Next().state, State::kEnd);
  // The end is not consumed, so it can be read again and again.
  EXPECT_EQ(t.Next().state, State::kEnd);
}

}  // namespace
}  // namespace kr::macro
