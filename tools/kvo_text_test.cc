/*
 * Tests the lexical layer with tables of input and expected result, then with round trips for
 * doubles and quoted bytes. Show flattens a token list into one string, so a mismatch in kind,
 * text or addend appears as a plain string difference. The tables use EXPECT for comparisons, so
 * later rows still run, and ASSERT where the following lines depend on success.
 */
#include "tools/kvo_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kr::kvo {
namespace {

// Tokens as "kind:text" strings, so that a table can show them compactly.
std::string Show(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::kAtom: out.append("A:").append(t.text); break;
      case TokenKind::kString: out.append("S:").append(t.text); break;
      case TokenKind::kLabelRef: out.append("@").append(t.text); break;
      case TokenKind::kSymbolRef: out.append("$").append(t.text); break;
      case TokenKind::kPoolRef:
        out += '[';
        // A numeric base is shown by value behind a #, which proves that it was parsed: [0x10]
        // becomes [#16], whereas a label shows its text.
        if (t.numeric_base) out.append("#").append(std::to_string(t.base));
        else out.append(t.text);
        // Only the plus has to be added, as to_string writes the minus itself; a zero addend shows
        // nothing.
        if (t.addend > 0) out += '+';
        if (t.addend != 0) out.append(std::to_string(t.addend));
        out += ']';
        break;
      case TokenKind::kOpenBrace: out += '{'; break;
      case TokenKind::kCloseBrace: out += '}'; break;
      case TokenKind::kEquals: out += '='; break;
      case TokenKind::kColon: out += ':'; break;
    }
  }
  return out;
}

// The rows include comment characters inside a string, an offset with inner blanks, and braces
// that touch their neighbours, where no space separates the tokens.
TEST(KvoTextTest, TokenizesEachKind) {
  struct Case {
    const char* line;
    std::string tokens;
  } cases[] = {
      {"main: INT @end JMP  # jump", "A:main : A:INT @end A:JMP"},
      {"  TEXT \"a#b;c\" ; comment", "A:TEXT S:a#b;c"},
      {"; whole line", ""},
      {".symbol X area=-1", "A:.symbol A:X A:area = A:-1"},
      {"STR [msg] STR [msg+3] STR [0x10] STR [ lbl - 2 ]", "A:STR [msg] A:STR [msg+3] A:STR [#16] A:STR [lbl-2]"},
      {"FOR{VAR $X NUM -1.5e+3}", "A:FOR { A:VAR $X A:NUM A:-1.5e+3 }"},
      {"\"\\n\\t\\r\\\\\\\"\\x41\"", "S:\n\t\r\\\"A"},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    std::string error;
    ASSERT_TRUE(Tokenize(c.line, &tokens, &error)) << c.line << ": " << error;
    EXPECT_EQ(Show(tokens), c.tokens) << c.line;
  }
  // The \0 escape gives a real NUL byte inside the string.
  std::vector<Token> tokens;
  std::string error;
  ASSERT_TRUE(Tokenize("\"a\\0b\"", &tokens, &error));
  // The length 3 is needed because a std::string built from the bare literal would end at the NUL
  // and hold only the a.
  EXPECT_EQ(tokens[0].text, std::string("a\0b", 3));
}

// Each row breaks one rule. The row ending in a lone backslash must give the unterminated error
// and not read past the line, and \x4 meets the closing quote where its second digit belongs.
TEST(KvoTextTest, RejectsMalformedLines) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"TEXT \"abc", "unterminated string"},
      {"TEXT \"abc\\", "unterminated string"},
      {"TEXT \"a\\qb\"", "unknown escape \\q"},
      {"TEXT \"\\x4\"", "\\x needs two hex digits"},
      {"STR [abc", "'[' without ']'"},
      {"STR [a*b]", "bad pool reference [a*b]"},
      {"INT @ JMP", "a label reference needs a name after '@'"},
      {"INT $9x", "a symbol reference needs a name after '$'"},
      {"INT 1 * 2", "unexpected character '*'"},
      {"INT \x01", "unexpected character 0x01"},
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(Tokenize(c.line, &tokens, &error)) << c.line;
    // Only the start of the message is compared, so a row can leave out the advice that follows,
    // such as the list of valid escapes.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.line;
  }
}

// 0xFFFE must give 65534, not -2: nothing is narrowed to 16 bits at this level. The twenty nines
// exceed even an unsigned 64-bit integer, so the conversion itself reports the overflow.
TEST(KvoTextTest, ParsesIntegers) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"0", true, 0},         {"-2", true, -2},       {"+7", true, 7},
      {"0xFFFE", true, 65534}, {"-0x10", true, -16},  {"65535", true, 65535},
      {"0x", false, 0},       {"12x", false, 0},      {"1.5", false, 0},
      {"", false, 0},         {"-", false, 0},        {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t v = 0;
    EXPECT_EQ(ParseInteger(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(KvoTextTest, DoublesRoundTripThroughTheirShortestText) {
  const double values[] = {0.0, -0.0, 1.5, 0.1, -3.25e-300, 1e308, 5e-324,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double v : values) {
    bool exact = false;
    std::string text = FormatDouble(v, &exact);
    EXPECT_TRUE(exact) << text;
    // Starting from 1 rather than 0 means that a parse which stored nothing could not pass for the
    // 0.0 row.
    double back = 1;
    ASSERT_TRUE(ParseDouble(text, &back)) << text;
    // The bytes are compared because 0.0 == -0.0 is true, which would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
  // A NaN with a payload has no text that gives back its bits.
  std::uint64_t bits = 0x7FF0000000000123;
  double nan;
  std::memcpy(&nan, &bits, sizeof nan);
  // Preset to true, so the check below passes only if FormatDouble really stores false.
  bool exact = true;
  FormatDouble(nan, &exact);
  EXPECT_FALSE(exact);
  double d;
  EXPECT_FALSE(ParseDouble("0x10", &d));
  EXPECT_FALSE(ParseDouble("1.5.2", &d));
  EXPECT_TRUE(ParseDouble("+2", &d));
  EXPECT_EQ(d, 2.0);
}

// Covers all 256 byte values in one string, among them the quote, the backslash, NUL and both
// comment characters.
TEST(KvoTextTest, QuotedBytesTokenizeBackToEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string quoted = QuoteBytes(all);
  // With no control characters in the output, a quoted string cannot break the line it is written
  // on.
  for (char c : quoted) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "non-ASCII output";
  std::vector<Token> tokens;
  std::string error;
  ASSERT_TRUE(Tokenize(quoted, &tokens, &error)) << error;
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].text, all);
}

// The name a.b is a valid atom but not an identifier, so it cannot serve as a label or symbol
// reference.
TEST(KvoTextTest, IdentifiersStartWithALetterOrUnderscore) {
  EXPECT_TRUE(IsIdentifier("main"));
  EXPECT_TRUE(IsIdentifier("_x9"));
  EXPECT_FALSE(IsIdentifier("9x"));
  EXPECT_FALSE(IsIdentifier("a.b"));
  EXPECT_FALSE(IsIdentifier(""));
}

}  // namespace
}  // namespace kr::kvo
