/*
 * Calls the text functions by number through the fixture and compares the text, number, logical or
 * error code that comes back. Most tests are tables of arguments and wanted results, which the
 * fixture's helpers walk; Soundex, MemoLine and MemoLineCount are also called directly. The token
 * functions answer in two ways, with a position as their result and a token left in a variable, so
 * their tests create variables first and read the entry after the call. Settings, variables and
 * the list of drawn texts are state that calls within a test share, so there the order of
 * statements matters.
 */
#include "functions/text_functions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "functions/function_testing.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

// The numbers by which the tests pick a function. A failing table case prints this number and not
// a name, so this list is also the way back from a message to the function.
constexpr std::uint16_t kUpper = 0, kRtrim = 1, kLtrim = 2, kSubstr = 4, kChr = 6, kSpace = 8,
                        kMidstr = 13, kLpad = 14, kSoundex = 17, kExtract = 18, kToname = 19,
                        kRat = 22, kCenter = 26, kRtjust = 27, kLower = 35, kRight = 38,
                        kStuff = 47, kLeft = 48, kEsc = 49, kReplicate = 50, kAlltrim = 53,
                        kIsalpha = 79, kIsupper = 81, kIslower = 82, kLen = 86, kAt = 87,
                        kCtoa = 90, kAsc = 160, kDescend = 212, kMemoline = 223, kMemotran = 225,
                        kMlcount = 227, kStrtran = 238, kGettoken = 274, kBacktoken = 275,
                        kLike = 276;

// Gives the same bytes a memo's tag, for cases where the argument may be longer than a built text
// can be.
Value Memo(std::string_view s) { return Text(s, Tag::kMemo); }
// An argument that names a variable instead of carrying a text. The token functions need this for
// their source and their target; a plain text in the source's place raises 110.
Value Name(std::string_view name) { return Text(name, Tag::kName); }
// The parentheses matter: braces would choose the constructor that takes a list of characters, not
// a count and a character.
std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// One call and the text it must give. The arguments are a vector because the same function is
// tried with different numbers of them. A wanted text written as a plain literal ends at its first
// byte 0.
struct TextCase {
  std::uint16_t function;
  std::vector<Value> args;
  std::string want;
};

struct NumberCase {
  std::uint16_t function;
  std::vector<Value> args;
  double want;
};

struct ErrorCase {
  std::uint16_t function;
  std::vector<Value> args;
  int error;
};

// The fixture hands the rows of TextFunctions() to the base class, so a function number in a test
// is looked up among the text functions.
class TextFunctionsTest : public testing::FunctionTest {
 protected:
  TextFunctionsTest() : FunctionTest(TextFunctions()) {}


  // The checks do not stop at a failure, so one run reports all the wrong cases of a table. The
  // printed index counts from 0 in the order of the table.
  void ExpectTexts(std::span<const TextCase> cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(TextOf(cases[i].function, cases[i].args), cases[i].want)
          << "case " << i << ", function " << cases[i].function;
  }
  void ExpectNumbers(std::span<const NumberCase> cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(NumberOf(cases[i].function, cases[i].args), cases[i].want)
          << "case " << i << ", function " << cases[i].function;
  }
  void ExpectErrors(std::span<const ErrorCase> cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(ErrorOf(cases[i].function, cases[i].args), cases[i].error)
          << "case " << i << ", function " << cases[i].function;
  }

  // Creates a variable and stores `v` in it. The length of a stored text is also the room a token
  // gets later: ten blanks make room for ten characters. The reference goes straight to the
  // variable's entry, so a test sees what a function stored there, and
  // LongBackwardTokensStayReversed relies on it staying valid while further variables are created.
  FieldEntry& Variable(std::string_view name, const Value& v) {
    Result<FieldEntry*> d = machine().vars.Create(name, kNoOwner);
    EXPECT_TRUE(d.ok());
    EXPECT_TRUE(memvars::StoreValue(machine().vars, **d, v, 2).ok());
    return **d;
  }
};

// The text with a byte 0 inside is built with an explicit length of 5, since a bare literal would
// already end at that byte and test nothing. The name function raises a letter that follows a
// non-letter and lowers the others: "3rd" becomes "3Rd", and the "t" after byte E9 is raised
// because that byte counts as no letter.
TEST_F(TextFunctionsTest, CaseTrimmingAndNames) {
  const TextCase cases[] = {
      {kUpper, {Text("abcXYZ\xe9 1")}, "ABCXYZ\xe9 1"},  // only ASCII letters change
      {kLower, {Text("ABCxyz\xc9")}, "abcxyz\xc9"},
      {kUpper, {Memo("memo")}, "MEMO"},
      {kUpper, {Text(std::string("ab\0cd", 5))}, "AB"},  // a text ends at its first byte 0
      {kRtrim, {Text("  a b  ")}, "  a b"},
      {kRtrim, {Text("   ")}, ""},
      {kRtrim, {Text("a\t")}, "a\t"},  // a tab is no blank
      {kLtrim, {Text("  a b  ")}, "a b  "},
      {kLtrim, {Text("\ta")}, "\ta"},
      {kAlltrim, {Text("  a b  ")}, "a b"},
      {kAlltrim, {Text("")}, ""},
      {kToname, {Text("joHN o'neil-SMITH 3rd")}, "John O'Neil-Smith 3Rd"},
      {kToname, {Text("\xe9tienne")}, "\xe9Tienne"},  // 128-255 are no letters
  };
  ExpectTexts(cases);
}

// A start one past the end is allowed and gives "": 4 in "abc". Beyond that the length decides: a
// start of 5 raises 6 without a length but gives "" with a length of 2. A start below 1 raises 6
// either way. The memo case starts at 3001, which shows that the limit of 2046 binds the result
// and not the position.
TEST_F(TextFunctionsTest, Substr) {
  const TextCase cases[] = {
      {kSubstr, {Text("abcdef"), Int(3), Int(10)}, "cdef"},  // the length stops at the end
      {kSubstr, {Text("abcdef"), Int(3)}, "cdef"},
      {kSubstr, {Text("abcdef"), Int(2), Int(3)}, "bcd"},
      {kSubstr, {Text("abcdef"), Num(2.9), Num(3.9)}, "bcd"},  // truncated
      {kSubstr, {Text("abcdef"), Text("2"), Int(3)}, "bcd"},   // a text that reads as a number
      {kSubstr, {Text("abc"), Int(4)}, ""},
      {kSubstr, {Text("abc"), Int(2), Int(0)}, "bc"},     // a length of 0 counts as none
      {kSubstr, {Text("abc"), Int(2), Int(-1)}, "bc"},    // so does a negative one
      {kSubstr, {Text("abc"), Int(2), Int(3000)}, "bc"},  // and one above 2046
      {kSubstr, {Text("abc"), Int(4), Int(1)}, ""},
      {kSubstr, {Text("abc"), Int(5), Int(2)}, ""},  // a start past the end with a length
      {kSubstr, {Memo(Repeat('x', 3000) + "tail"), Int(3001), Int(4)}, "tail"},
  };
  ExpectTexts(cases);
  const ErrorCase errors[] = {
      {kSubstr, {Text("abc"), Int(0)}, 6},
      {kSubstr, {Text("abc"), Int(5)}, 6},
      {kSubstr, {Text("abc"), Int(-3), Int(2)}, 6},
      {kSubstr, {Text("abc"), Int(1), Int(1), Int(1)}, 77},
      {kSubstr, {Text("abc"), Text("x")}, 3},
      {kSubstr, {Int(1), Int(1)}, 111},
  };
  ExpectErrors(errors);
}

// With the setting on, the last character asked for must exist. Start 3 with length 10 asks for
// position 12 of 6 and raises 6; start 3 with length 4 ends at position 6 and passes. Without a
// length nothing can run past the end, so the last call is unaffected.
TEST_F(TextFunctionsTest, SubstrStrictness) {
  machine().settings[kSubstringStrictSetting] = 1;
  EXPECT_EQ(ErrorOf(kSubstr, {Text("abcdef"), Int(3), Int(10)}), 6);
  EXPECT_EQ(ErrorOf(kSubstr, {Text("abc"), Int(5), Int(2)}), 6);
  EXPECT_EQ(TextOf(kSubstr, {Text("abcdef"), Int(3), Int(4)}), "cdef");  // ends at the end exactly
  EXPECT_EQ(TextOf(kSubstr, {Text("abcdef"), Int(3)}), "cdef");
}

TEST_F(TextFunctionsTest, PartsByCountAndPosition) {
  // 5000 characters with digits only in the last ten, so a tail taken from a shortened copy of the
  // memo would show up as x's.
  std::string memo = Repeat('x', 4990) + "0123456789";
  // The highest count for LEFT and SPACE is 2045; 2046 is already out of range and gives "", not a
  // shortened text. MIDSTR overwrites and does not insert: "XY" at 2 replaces "bc" of "abcdef". It
  // may lengthen the text, and position 4 of "abc" appends, but 5 would leave a gap and changes
  // nothing. CHR keeps the low byte: 0x141 is 321, less 256 is 65, and -56 plus 256 is 200, or C8.
  const TextCase cases[] = {
      {kLeft, {Text("abc"), Int(0)}, ""},
      {kLeft, {Text("abc"), Int(2)}, "ab"},
      {kLeft, {Text("abc"), Int(5)}, "abc"},
      {kLeft, {Text("abc"), Int(-1)}, ""},
      {kLeft, {Memo(memo), Int(2045)}, Repeat('x', 2045)},
      {kLeft, {Memo(memo), Int(2046)}, ""},
      {kRight, {Text("abc"), Int(5)}, "abc"},
      {kRight, {Text("abc"), Int(2)}, "bc"},
      {kRight, {Text("abc"), Int(0)}, ""},
      {kRight, {Text("abc"), Int(-2)}, ""},           // no longer reads past the end
      {kRight, {Memo(memo), Int(10)}, "0123456789"},  // the tail of a long memo
      {kMidstr, {Text("XY"), Text("abcdef"), Int(2)}, "aXYdef"},
      {kMidstr, {Text("XYZ"), Text("abc"), Int(2)}, "aXYZ"},  // ends after the new characters
      {kMidstr, {Text("XY"), Text("abc"), Int(4)}, "abcXY"},
      {kMidstr, {Text("XY"), Text("abc"), Int(5)}, "abc"},  // beyond the end: unchanged
      {kMidstr, {Text("XY"), Text("abc"), Int(0)}, "abc"},
      {kMidstr, {Text("XY"), Text("abc"), Int(2046)}, "abc"},
      {kSpace, {Int(0)}, ""},
      {kSpace, {Int(3)}, "   "},
      {kSpace, {Int(2045)}, Repeat(' ', 2045)},
      {kSpace, {Int(2046)}, ""},
      {kSpace, {Int(-1)}, ""},
      {kChr, {Int(65)}, "A"},
      {kChr, {Int(0)}, ""},
      {kChr, {Int(0x141)}, "A"},  // the low 8 bits
      {kChr, {Int(-56)}, "\xc8"},
  };
  ExpectTexts(cases);
}

TEST_F(TextFunctionsTest, Stuff) {
  // What fits of 2000 inserted y's followed by the old x's: 2046 - 2000 leaves 46 of them.
  std::string longest = Repeat('y', 2000) + Repeat('x', 46);
  // Two limits act differently here. An inserted text of 2046 characters is out of range and gives
  // "", while a result that merely grows too long is cut at 2046. A start past the end counts as
  // the end, so 10 in "abc" appends, but a start of 0 or 2046 gives "".
  const TextCase cases[] = {
      {kStuff, {Text("abcdef"), Int(2), Int(3), Text("XY")}, "aXYef"},
      {kStuff, {Text("abc"), Int(2), Int(0), Text("XY")}, "aXYbc"},
      {kStuff, {Text("abc"), Int(1), Int(3), Text("")}, ""},
      {kStuff, {Text("abc"), Num(2.7), Int(1), Text("X")}, "aXc"},  // both truncated
      {kStuff, {Text("abc"), Int(10), Int(0), Text("X")}, "abcX"},  // a start past the end
      {kStuff, {Text("abc"), Int(2), Int(10), Text("X")}, "aX"},    // a count past the end
      {kStuff, {Text("abc"), Int(2), Int(-1), Text("X")}, "aXbc"},  // deletes nothing
      {kStuff, {Text("abc"), Int(0), Int(1), Text("X")}, ""},
      {kStuff, {Text("abc"), Int(2046), Int(0), Text("X")}, ""},
      {kStuff, {Text("abc"), Int(1), Int(0), Text(Repeat('z', 2046))}, ""},
      {kStuff, {Text(Repeat('x', 2000)), Int(1), Int(0), Text(Repeat('y', 2000))}, longest},
  };
  ExpectTexts(cases);
}

TEST_F(TextFunctionsTest, RepetitionPaddingAndCentring) {
  // Width 400 less 300 characters leaves 100 blanks in front.
  std::string wide = Repeat(' ', 100) + Repeat('a', 300);
  // Padding drops the trailing blanks first, so "12  " at width 5 counts as two characters and
  // gets three zeros. It never cuts: a width below the text's length returns the trimmed text.
  // Right-justifying and centring do cut to the width. When the spare room is odd, centring puts
  // the extra blank on the right: "ab" in 5 has three spare, one before and two after.
  const TextCase cases[] = {
      {kReplicate, {Text("ab"), Int(0)}, "ab"},  // a longer text is given once at least
      {kReplicate, {Text("ab"), Int(-3)}, "ab"},
      {kReplicate, {Text("ab"), Int(3)}, "ababab"},
      {kReplicate, {Text("x"), Int(0)}, ""},
      {kReplicate, {Text("x"), Int(-5)}, ""},
      {kReplicate, {Text("x"), Int(3)}, "xxx"},
      {kReplicate, {Text("x"), Int(2045)}, Repeat('x', 2045)},
      {kReplicate, {Text("x"), Int(2046)}, ""},
      {kReplicate, {Text(""), Int(5)}, ""},
      {kLpad, {Text("12  "), Text("0"), Int(5)}, "00012"},
      {kLpad, {Text("ab"), Text("xyz"), Int(4)}, "xxab"},
      {kLpad, {Text("ab"), Text(""), Int(4)}, "  ab"},  // no pad character: blanks
      {kLpad, {Text("abc"), Text("*"), Int(2)}, "abc"},
      {kLpad, {Text("abc  "), Text("*"), Int(1)}, "abc"},
      {kLpad, {Text("ab"), Text("*"), Int(2046)}, "ab"},
      {kLpad, {Text(Repeat('a', 2046)), Text("*"), Int(5)}, ""},
      {kRtjust, {Text("  ab "), Int(4)}, "  ab"},
      {kRtjust, {Text("abcdef"), Int(3)}, "abc"},
      {kRtjust, {Text("ab"), Int(1)}, ""},
      {kRtjust, {Text("ab"), Int(2046)}, ""},
      {kRtjust, {Text(Repeat('a', 300)), Int(400)}, wide},  // no 255-character limit
      {kCenter, {Text("ab"), Int(5)}, " ab  "},
      {kCenter, {Text("abc"), Int(5)}, " abc "},
      {kCenter, {Text("abcdef"), Int(3)}, "abc"},
      {kCenter, {Text(""), Int(3)}, "   "},
      {kCenter, {Text("ab"), Int(0)}, ""},
      {kCenter, {Text("ab"), Int(2046)}, ""},
  };
  ExpectTexts(cases);
  // 2043 is 681 copies of three characters. One more copy would make exactly 2046, and that copy
  // is not added.
  EXPECT_EQ(TextOf(kReplicate, {Text("abc"), Int(1000)}).size(), 2043u);
  const ErrorCase errors[] = {
      {kCenter, {Text("ab"), Int(1), Int(2)}, 104},
      {kCenter, {Text("ab"), Int(1), Int(2), Int(3)}, 104},
      {kReplicate, {Text("ab"), Log(true)}, 3},
  };
  ExpectErrors(errors);
}

// The same function number has two forms told apart by the argument count: two arguments centre
// within a width, five draw. The counts in between raise 104.
TEST_F(TextFunctionsTest, CenterWithFiveArgumentsDrawsOnTheOutputWindowAndGivesEmptyText) {
  struct Case {
    std::vector<Value> args;
    const char* drawn;
  } cases[] = {
      {{Text("Title"), Int(2), Int(0), Int(79), Int(10)}, "Title@2,0,79,10"},
      // Numbers are cut to integers; the frontend maps font 99.
      {{Text("x"), Num(3.7), Num(1.2), Int(0), Int(99)}, "x@3,1,0,99"},
      {{Text(""), Int(0), Int(5), Int(2), Int(0)}, "@0,5,2,0"},
  };
  for (const Case& c : cases) {
    // Emptied before each call, so that comparing with a list of one entry proves the call drew
    // exactly once.
    frontend_.drawn.clear();
    EXPECT_EQ(TextOf(kCenter, c.args), "");
    EXPECT_EQ(frontend_.drawn, std::vector<std::string>{c.drawn});
  }
  // Three or four arguments draw nothing.
  frontend_.drawn.clear();
  const ErrorCase errors[] = {
      {kCenter, {Text("ab"), Int(1), Int(2)}, 104},
      {kCenter, {Text("ab"), Int(1), Int(2), Int(3)}, 104},
  };
  ExpectErrors(errors);
  EXPECT_TRUE(frontend_.drawn.empty());
}

TEST_F(TextFunctionsTest, LengthAndSearching) {
  // The needle starts at 40001, above 32767, so a position or length held in a signed 16-bit
  // number would fail these cases.
  std::string memo = Repeat('x', 40000) + "needle";
  // RAT gives the last match of a scan from the left that resumes after each match. In "aaa" the
  // match at 1 is followed by a single "a", so "aa" gives 1, where a search from the right would
  // give 2; in "aaaa" the second match is at 3. The code of a character is a signed byte: C8 is
  // 200, less 256 is -56.
  const NumberCase cases[] = {
      {kLen, {Text("abc")}, 3},
      {kLen, {Text("")}, 0},
      {kLen, {Text(std::string("ab\0cd", 5))}, 2},
      {kLen, {Memo(memo)}, 40006},  // a memo is read whole
      {kAt, {Text(""), Text("x")}, 0},
      {kAt, {Text("b"), Text("abcb")}, 2},
      {kAt, {Text("cb"), Text("abcb")}, 3},
      {kAt, {Text("B"), Text("abc")}, 0},  // case counts
      {kAt, {Text("abcd"), Text("abc")}, 0},
      {kAt, {Text("needle"), Memo(memo)}, 40001},
      {kRat, {Text("a"), Text("banana")}, 6},
      {kRat, {Text("an"), Text("banana")}, 4},
      {kRat, {Text("aa"), Text("aaa")}, 1},  // occurrences do not overlap
      {kRat, {Text("aa"), Text("aaaa")}, 3},
      {kRat, {Text(""), Text("x")}, 0},
      {kRat, {Text("z"), Text("banana")}, 0},
      {kRat, {Text("x"), Memo(memo)}, 40000},
      {kCtoa, {Text("A")}, 65},
      {kAsc, {Text("")}, 0},
      {kAsc, {Text("\xc8")}, -56},  // signed
      {kAsc, {Text("\xff")}, -1},
  };
  ExpectNumbers(cases);
  // These three look at the first character and ignore the rest; an empty text has none and is
  // false.
  struct {
    std::uint16_t function;
    const char* text;
    bool want;
  } tests[] = {
      {kIsalpha, "a1", true},    {kIsalpha, "1a", false}, {kIsalpha, "", false},
      {kIsalpha, "\xe9", false}, {kIsupper, "Ab", true},  {kIsupper, "aB", false},
      {kIslower, "aB", true},    {kIslower, "Ab", false}, {kIslower, "", false},
  };
  for (const auto& t : tests)
    EXPECT_EQ(LogicalOf(t.function, {Text(t.text)}), t.want) << t.function << " " << t.text;
}

// Repeats are judged by letter, not by digit: in "Jackson" both c and k give 2 and both stay, then
// s gives 8, hence J228. In "lloyd" the second l equals the first and is skipped, leaving only d,
// hence L300. The first character is taken as it stands, even a digit or a comma, so the comma of
// ",ab" does not end the code.
TEST_F(TextFunctionsTest, Soundex) {
  struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"Jackson", "J228"}, {"Ashcraft", "A826"}, {"", "0000"},     {"a", "A000"},
      {"Pfister", "P183"}, {"Tymczak", "T527"},  {"Bb,c", "B000"}, {"Smith.son", "S530"},
      {"x-y", "X000"},     {"1abc", "1120"},     {",ab", ",100"},  {"AAB", "A100"},
      {"lloyd", "L300"},   {"Rubin", "R150"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Soundex(c.text), c.code) << c.text;
    EXPECT_EQ(TextOf(kSoundex, {Text(c.text)}), c.code) << c.text;
  }
}

// In EXTRACT a field counts only when a separator ends it, so the "c" of "a,b,c" is not found but
// that of "a,b,c," is. With an empty separator the whole text is field 1.
TEST_F(TextFunctionsTest, ExtractEscAndDescend) {
  // In ESC the number after "<" is read up to the first character that is no digit, and the rest
  // up to ">" is dropped. In the long case 254 zeros and the 6 fill the 255 characters read, so
  // the 5 is lost and the code is 6. DESCEND turns each byte into 255 minus it: "a" is 97 and
  // becomes 158, or 9E. The literal with byte FF is split because a following "b" would be read as
  // another hex digit.
  const TextCase cases[] = {
      {kExtract, {Text(","), Text("a,b,c"), Int(2)}, "b"},
      {kExtract, {Text(","), Text("a,b,c"), Int(1)}, "a"},
      {kExtract, {Text(","), Text("a,b,c"), Int(3)}, ""},  // no separator after the last field
      {kExtract, {Text(","), Text("a,b,c,"), Int(3)}, "c"},
      {kExtract, {Text(","), Text(",x,"), Int(1)}, ""},
      {kExtract, {Text(","), Text(",x,"), Int(2)}, "x"},
      {kExtract, {Text(";,"), Text("a;b,c;"), Int(2)}, "b,c"},  // the first character separates
      {kExtract, {Text(","), Text("a,b"), Int(0)}, ""},
      {kExtract, {Text(","), Text("a,b"), Int(-1)}, ""},
      {kExtract, {Text(","), Text("a,b,"), Int(3000)}, ""},
      {kExtract, {Text(""), Text("abc"), Int(1)}, "abc"},
      {kExtract, {Text(""), Text("abc"), Int(2)}, ""},
      {kEsc, {Text("a<65>b")}, "aAb"},
      {kEsc, {Text("<72><105>")}, "Hi"},
      {kEsc, {Text("a< 66")}, "aB"},  // no ">": the code runs to the end
      {kEsc, {Text("<65xyz>b")}, "Ab"},
      {kEsc, {Text("<200>")}, "\xc8"},
      {kEsc, {Text("<-1>")}, "\xff"},
      {kEsc, {Text("a>b")}, "a>b"},
      {kEsc, {Text("a<300>b")}, "a"},  // a code of 256 or more ends the result
      {kEsc, {Text("a<0>b")}, "a"},
      {kEsc, {Text("x<>y")}, "x"},
      {kEsc,
       {Text(std::string("<").append(254, '0').append("65>z"))},
       "\x06z"},  // 255 characters are read
      {kDescend, {Text("abc")}, "\x9e\x9d\x9c"},
      {kDescend,
       {Text("a\xff"
             "b")},
       "\x9e"},  // 255 becomes 0, which ends the result
      {kDescend, {Text("\x01")}, "\xfe"},
  };
  ExpectTexts(cases);
  // Taking 255 minus a byte twice gives the byte back, so the function undoes itself for texts
  // without a byte 255.
  EXPECT_EQ(TextOf(kDescend, {Text(TextOf(kDescend, {Text("Zz 9")}))}), "Zz 9");
}

// The fourth argument limits how many matches are replaced; 0, a negative number or none at all
// means no limit. Matches are taken from the left without overlap and replaced text is not
// searched again: "aaa" becomes "b" plus the remaining "a". The 3000 dashes of the memo case lie
// partly beyond 2046, so the limit must apply to the result and not to the text read.
TEST_F(TextFunctionsTest, Strtran) {
  const TextCase cases[] = {
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+"), Int(1)}, "a+b-c"},
      {kStrtran, {Text("a-b-c"), Text("-")}, "abc"},
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+")}, "a+b+c"},
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+"), Int(0)}, "a+b+c"},
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+"), Int(-1)}, "a+b+c"},
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+"), Int(5)}, "a+b+c"},
      {kStrtran, {Text("a-b-c"), Text("-"), Text("+"), Int(2), Log(true)}, "a+b+c"},
      {kStrtran, {Text("abc"), Text(""), Text("x")}, "abc"},
      {kStrtran, {Text("abc"), Text("z"), Text("x")}, "abc"},
      {kStrtran, {Text("aaa"), Text("aa"), Text("b")}, "ba"},
      {kStrtran, {Text("ABab"), Text("a"), Text("x")}, "ABxb"},
      {kStrtran, {Text(Repeat('a', 2000)), Text("a"), Text("bb")}, Repeat('b', 2046)},
      {kStrtran, {Memo(Repeat('-', 3000) + "a"), Text("-")}, "a"},
  };
  ExpectTexts(cases);
}

// A * at the end needs at least one character, so "a*" does not match "a". Before a letter, * runs
// to the first place where that letter occurs and stays there: in "*ab" it settles on the first
// "a" of "aab", and the next "a" then fails against "b". Apart from the letter after *, case
// counts.
TEST_F(TextFunctionsTest, Like) {
  struct {
    const char* pattern;
    const char* text;
    bool want;
  } cases[] = {
      {"A*c", "AbC", true},  // the letter after * is looked for in either case
      {"a?c", "abc", true},
      {"abc", "ABC", false},
      {"*", "", false},
      {"a*", "a", false},
      {"*", "x", true},
      {"a*e", "abcde", true},
      {"a*c*e", "abxcde", true},
      {"*ab", "aab", false},  // no backtracking: the first "a" is taken
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogicalOf(kLike, {Text(c.pattern), Text(c.text)}), c.want)
        << c.pattern << " ~ " << c.text;
}

TEST_F(TextFunctionsTest, MemoLinesAndTheirCount) {
  // At width 10 this holds three lines: "ab" ended by CR LF, an empty line ended by the lone CR,
  // and "cd".
  const std::string t = "ab\r\n\rcd";
  const TextCase lines[] = {
      {kMemoline, {Text(t), Int(10), Int(1)}, "ab"},
      {kMemoline, {Text(t), Int(10), Int(2)}, " "},  // an empty line is one blank
      {kMemoline, {Text(t), Int(10), Int(3)}, "cd"},
      {kMemoline, {Text(t), Int(10), Int(4)}, ""},
      {kMemoline, {Text(t), Int(10), Int(0)}, ""},
      {kMemoline, {Text(t), Int(1), Int(3)}, " "},
      {kMemoline, {Text(t), Int(0), Int(1)}, ""},
      {kMemoline, {Text("ab\rcd"), Int(2), Int(2)}, " "},  // a full line leaves its CR
      {kMemoline, {Text(""), Int(10), Int(1)}, ""},
      {kMemoline, {Text("abcdefg"), Int(3), Int(3)}, "g"},
  };
  ExpectTexts(lines);
  // At width 1 the same text has six lines: "a", "b", an empty line for the CR LF that the full
  // "b" left behind, another for the lone CR, "c" and "d". A line end at the very end of the text
  // starts no further line, so "a\r\n" counts 1.
  const NumberCase counts[] = {
      {kMlcount, {Text(t), Int(10)}, 3},
      {kMlcount, {Text(t), Int(1)}, 6},       // the width ends lines that count
      {kMlcount, {Text("abcd"), Int(4)}, 1},  // so does the last one
      {kMlcount, {Text("ab\rcd"), Int(2)}, 3},
      {kMlcount, {Text("abcdefg"), Int(3)}, 3},
      {kMlcount, {Text("ab\n"), Int(10)}, 1},  // a lone LF is a character
      {kMlcount, {Text("a\r\n"), Int(10)}, 1},
      {kMlcount, {Text("\r\r"), Int(10)}, 2},
      {kMlcount, {Text(""), Int(10)}, 0},
      {kMlcount, {Text("abc"), Int(0)}, 0},  // no width: no lines, and no hang
      {kMlcount, {Text("abc"), Int(-1)}, 0},
      {kMlcount, {Memo(Repeat('m', 5000)), Int(100)}, 50},
      {kMlcount, {Memo(Repeat('m', 5000)), Int(3000)}, 3},  // widths above 2046 are 2046
  };
  ExpectNumbers(counts);
  // Width 3000 acts as 2046, so two full lines take 4092 of the 5000 characters and the third
  // holds the other 908.
  EXPECT_EQ(TextOf(kMemoline, {Memo(Repeat('m', 5000)), Int(3000), Int(3)}), Repeat('m', 908));
}

// Whatever the text and the width, MLCOUNT counts the lines MEMOLINE gives,
// no line is wider than the width, and the lines hold the whole text.
TEST_F(TextFunctionsTest, MlcountAgreesWithMemoline) {
  const char* texts[] = {"",         "a",     "abcd",         "ab\rcd",   "ab\r\n\rcd",
                         "\r\n\r\n", "abc\r", "a\rb\nc\r\nd", "abcdefgh", "abcd\r\nefgh\r\n"};
  for (const char* text : texts) {
    std::string joined, want;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
      // Builds the text without its line ends by the rule of the header: a CR goes together with
      // one LF after it, while a lone LF stays as an ordinary character. Looking at the next
      // character is fine at the end, where it is the terminating zero.
      if (text[i] == '\r') {
        if (text[i + 1] == '\n') ++i;
        continue;
      }
      want += text[i];
    }
    // Small widths make lines fill up exactly at a CR, as "ab\rcd" does at width 2, which is where
    // counting and cutting could drift apart.
    for (int width = 1; width <= 6; ++width) {
      int lines = 0;
      joined.clear();
      // Stopping at "" works because an empty line comes back as a single blank, so "" can only
      // mean that the lines are used up.
      for (std::string line; !(line = MemoLine(text, width, lines + 1)).empty(); ++lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(width));
        if (line != " ") joined += line;  // the texts hold no blanks of their own
      }
      EXPECT_EQ(MemoLineCount(text, width), lines) << "'" << text << "' width " << width;
      EXPECT_EQ(joined, want) << "'" << text << "' width " << width;
    }
  }
}

// Each step starts where the one before stopped, on the delimiter, which is then stepped over. In
// this text of 9 characters the commas are at 3, 6 and 7, so starting at 6 stops at once at 7 with
// an empty token, and the last token runs off the end and gives 10.
TEST_F(TextFunctionsTest, TokensForward) {
  Variable("S", Text("ab,cd,,ef"));
  FieldEntry& token = Variable("T", Text(Repeat(' ', 10)));
  struct {
    int position;
    int next;
    const char* token;
  } steps[] = {{1, 3, "ab"}, {3, 6, "cd"}, {6, 7, ""}, {7, 10, "ef"}};
  for (const auto& s : steps) {
    EXPECT_EQ(NumberOf(kGettoken, {Name("S"), Text(","), Name("T"), Int(s.position), Log(false)}),
              s.next)
        << s.position;
    EXPECT_EQ(token.text, s.token) << s.position;
  }
  // The stored "ef" is shorter than the variable, but the width must not shrink with it, or later
  // tokens would be cut to the length of earlier ones.
  EXPECT_EQ(token.width, 10);  // the variable keeps its room
}

// The steps mirror the forward ones. Position 0 means starting from the end of the text, and a
// result of 0 means the start was reached, so a loop must stop at 0: handing it back would begin
// again with "ef".
TEST_F(TextFunctionsTest, TokensBackward) {
  Variable("S", Text("ab,cd,,ef"));
  FieldEntry& token = Variable("T", Text(Repeat(' ', 10)));
  struct {
    int position;
    int next;
    const char* token;
  } steps[] = {{0, 7, "ef"}, {7, 6, ""}, {6, 3, "cd"}, {3, 0, "ab"}};
  for (const auto& s : steps) {
    EXPECT_EQ(NumberOf(kBacktoken, {Name("S"), Text(","), Name("T"), Int(s.position), Log(false)}),
              s.next)
        << s.position;
    EXPECT_EQ(token.text, s.token) << s.position;
  }
}

TEST_F(TextFunctionsTest, TokenEdges) {
  Variable("S", Text(",x"));
  Variable("B", Text("a,  bc"));
  Variable("L", Text("abcdefg"));
  // Three characters, so tokens are cut at three in the calls below, even after a call has stored
  // an empty one.
  FieldEntry& token = Variable("T", Text("old"));
  auto get = [&](int function, const char* source, int position, bool skip) {
    return NumberOf(function, {Name(source), Text(","), Name("T"), Int(position), Log(skip)});
  };
  // At position 1 a delimiter ends an empty first token. Further on it would be stepped over as
  // the end of the token before.
  EXPECT_EQ(get(kGettoken, "S", 1, false), 2);  // a delimiter first: the next position
  EXPECT_EQ(token.text, "");
  EXPECT_EQ(get(kBacktoken, "S", 1, false), 0);
  // Skipping the two blanks at 3 and 4 leaves "bc", which runs to the end of the 6 characters and
  // gives 7. Without skipping, the blanks use up two of the three places and the token stops at 6.
  EXPECT_EQ(get(kGettoken, "B", 3, true), 7);
  EXPECT_EQ(token.text, "bc");
  EXPECT_EQ(get(kGettoken, "B", 3, false), 6);
  EXPECT_EQ(token.text, "  b");  // the token's room is three characters
  // A token longer than the variable comes in pieces.
  EXPECT_EQ(get(kGettoken, "L", 1, false), 4);
  EXPECT_EQ(token.text, "abc");
  EXPECT_EQ(get(kGettoken, "L", 4, false), 7);
  EXPECT_EQ(token.text, "def");
  EXPECT_EQ(get(kGettoken, "L", 7, false), 8);
  EXPECT_EQ(token.text, "g");

  Variable("N", Num(1));
  // "L" has 7 characters, and 8, the position GETTOKEN gives after the last token, is not accepted
  // as a start. Going backward 0 is valid and -1 is not. A named variable must also hold a text,
  // whether it is the source or the target.
  const ErrorCase errors[] = {
      {kGettoken, {Name("L"), Text(","), Name("T"), Int(0), Log(false)}, 6},
      {kGettoken, {Name("L"), Text(","), Name("T"), Int(8), Log(false)}, 6},
      {kBacktoken, {Name("L"), Text(","), Name("T"), Int(-1), Log(false)}, 6},
      {kBacktoken, {Name("L"), Text(","), Name("T"), Int(8), Log(false)}, 6},
      {kGettoken, {Name("N"), Text(","), Name("T"), Int(1), Log(false)}, 111},
      {kGettoken, {Name("L"), Text(","), Name("N"), Int(1), Log(false)}, 111},
      {kGettoken, {Text("L"), Text(","), Name("T"), Int(1), Log(false)}, 110},
      {kGettoken, {Name("L"), Text(","), Name("T"), Int(1), Int(0)}, 5},
  };
  ExpectErrors(errors);
}

TEST_F(TextFunctionsTest, LongBackwardTokensStayReversed) {
  // Room for 300 characters, more than either token, so the variable's width cuts nothing here.
  FieldEntry& token = Variable("T", Text(Repeat(' ', 300)));
  for (std::size_t length : {200u, 201u}) {
    // An uneven split, 150 a's and 50 b's for length 200, makes the text differ from its reverse.
    // The two lengths sit on either side of the limit: 200 comes back in text order, 201 reversed.
    std::string text = Repeat('a', length - 50) + Repeat('b', 50);
    std::string source = std::string("S").append(std::to_string(length));
    Variable(source, Text(text));
    EXPECT_EQ(NumberOf(kBacktoken, {Name(source), Text(","), Name("T"), Int(0), Log(false)}), 0);
    std::string reversed(text.rbegin(), text.rend());
    EXPECT_EQ(token.text, length <= 200 ? text : reversed) << length;
  }
}

// Every function that builds a text stops at 2046 characters, whatever the
// length of a memo it is given; the ones that only read see all of it.
TEST_F(TextFunctionsTest, BuiltTextsStopAt2046Characters) {
  const std::string big = Repeat('a', 4000) + "  ";
  const Value memo = Memo(big);
  // Argument lists shared by the cases, which hold references to them and no copies.
  const std::vector<Value> calls[] = {
      {memo},
      {memo, Int(1)},
      {memo, Int(1), Int(2046)},
      {Text("b"), memo, Int(1)},
      {memo, Int(1), Int(0), Text("b")},
      {memo, Text("a"), Text("bb")},
  };
  struct {
    std::uint16_t function;
    const std::vector<Value>& args;
  } cases[] = {
      {kUpper, calls[0]},    {kLower, calls[0]},  {kRtrim, calls[0]},   {kLtrim, calls[0]},
      {kAlltrim, calls[0]},  {kToname, calls[0]}, {kEsc, calls[0]},     {kDescend, calls[0]},
      {kMemotran, calls[0]}, {kSubstr, calls[1]}, {kSubstr, calls[2]},  {kRight, calls[1]},
      {kMidstr, calls[3]},   {kStuff, calls[4]},  {kStrtran, calls[5]}, {kReplicate, calls[1]},
      {kRtjust, calls[1]},
  };
  // The result must be a Character value even though the argument was a memo.
  for (const auto& c : cases) {
    Value v = Call(c.function, c.args);
    EXPECT_EQ(v.tag, Tag::kCharacter) << c.function;
    EXPECT_LE(v.text.size(), 2046u) << c.function;
  }
  // The size check above would also accept an empty result, so these calls pin the exact text. The
  // two blanks at the end of the memo lie beyond the cut, which leaves RTRIM 2046 a's.
  EXPECT_EQ(TextOf(kMemotran, {memo, Text(";"), Text(" ")}), big.substr(0, 2046));
  EXPECT_EQ(TextOf(kStrtran, {memo, Text("a"), Text("bb")}), Repeat('b', 2046));
  EXPECT_EQ(TextOf(kRtrim, {memo}), Repeat('a', 2046));
}

// A wrong type raises 111 where a text is due and 3 where a number is. In STRTRAN the third
// argument is always the replacement, so a number there is an error and not taken as the count.
TEST_F(TextFunctionsTest, TextArgumentsMustBeTexts) {
  const ErrorCase errors[] = {
      {kUpper, {Int(1)}, 111},
      {kLen, {Num(1)}, 111},
      {kAt, {Text("a"), Log(true)}, 111},
      {kStrtran, {Text("a"), Text("a"), Int(1)}, 111},
      {kLeft, {Text("abc"), Text("x")}, 3},
      {kMemoline, {Text("abc"), Log(true), Int(1)}, 3},
  };
  ExpectErrors(errors);
}

}  // namespace
}  // namespace kr::functions
