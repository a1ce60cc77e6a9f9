/*
 * Checks the picture functions mostly through tables: a row holds the inputs and the expected
 * result, and a loop runs the rows and names the failing one. Rows for PictureText go through one
 * shared helper, which hands over a value and its display text separately, so a test can pair a
 * number with a text that shows something else. The GET side is checked in the order an edit uses
 * it: template characters, stop movement, template and flags, then the stored text, whose cases
 * build their format with GetTemplate. The tests share only constants and small value builders, so
 * they can run in any order.
 */
#include "core/picture.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/date_text.h"

namespace kr {
namespace {

// The day number Value::date holds for 15 March 1991. The Dates test relies on it: with the
// display text "91.03.15", @D must still show "03/15/91", so the digits have to come from this
// number and not from the text.
constexpr std::int32_t k15Mar1991 = 726921;

Value Num(double d) { return NumericValue(d); }
Value Int(std::int16_t i) { return IntegerValue(i); }
Value Log(bool b) { return LogicalValue(b); }
// Sets tag and date by hand and leaves the other members at their defaults. kBlankDate goes
// through here as well.
Value Day(std::int32_t d) {
  Value v;
  v.tag = Tag::kDate;
  v.date = d;
  return v;
}
// Built as a character value first so that the text lands where CharacterValue puts it; then only
// the tag changes.
Value Memo(std::string s) {
  Value v = CharacterValue(std::move(s));
  v.tag = Tag::kMemo;
  return v;
}

// `text` right-aligned in `width` columns: the display text of a number.
std::string Right(std::size_t width, const std::string& text) {
  // `text` must be no longer than `width`, because the subtraction is unsigned and would wrap to a
  // huge count. Right(5, "2.4") gives two blanks and "2.4".
  return std::string(width - text.size(), ' ') + text;
}

// `value_text` is written out in each row and not derived from `value`. Where the function is laid
// over the display text, as for texts or "@!" on a number, the row must give the text that goes
// with the value.
struct ShowCase {
  Value value;
  std::string value_text;
  std::string picture;
  std::string expected;
};

// EXPECT_EQ lets the loop go on after a failing row, so one run reports all the bad rows of a
// table. Without `settings` the rows run with two decimals and no century.
void ExpectShows(const std::vector<ShowCase>& cases, const PictureSettings& settings = {}) {
  for (const ShowCase& c : cases) {
    EXPECT_EQ(PictureText(c.value, c.value_text, c.picture, settings), c.expected)
        << "picture '" << c.picture << "' over '" << c.value_text << "'";
  }
}

TEST(ParsePictureTest, LetterAndTemplate) {
  struct Case {
    std::string picture;
    char function;
    std::string tmpl;
  };
  // The "@S10 XX" row fixes that only blanks directly after the letter are skipped: the width
  // stays at the head of the template, as "10 XX", for the code that handles S to read.
  const Case kCases[] = {
      {"999.99", 0, "999.99"},
      {"@r  999-99", 'R', "999-99"},
      {"@!", '!', ""},
      {"@S10 XX", 'S', "10 XX"},
      {"@", 0, ""},
      {"", 0, ""},
      {"@(999", '(', "999"},
  };
  for (const Case& c : kCases) {
    // Picture::tmpl is a string_view and owns no characters, so the picture string has to outlive
    // `p`; here the table keeps it alive.
    const Picture p = ParsePicture(c.picture);
    EXPECT_EQ(p.function, c.function) << c.picture;
    EXPECT_EQ(p.tmpl, c.tmpl) << c.picture;
  }
}

TEST(PictureTextTest, NumberTemplates) {
  // Serves rows whose value is not 5 too. Each row here has its own template, so the digits come
  // from the value and this text does not show.
  const std::string k17 = Right(17, "5");
  // "9,999.99" has 7 stops, since "." is one and "," is not. 1234.5 becomes "1234.50", also 7
  // characters, and filling from the right steps over the "," to give "1,234.50".
  ExpectShows({
      {Num(1234.5), k17, "9,999.99", "1,234.50"},
      {Num(5), k17, "9,999", "    5"},  // the "," left of the digits shows as the fill
      {Num(1234567), k17, "9,999,999", "1,234,567"},
      {Num(5), k17, "$$$$", "$$$5"},
      {Num(42), k17, "**,***", "****42"},
      {Num(0.5), k17, "$$$.99", "$$0.50"},
      {Num(0.5), k17, "99.99", " 0.50"},
      {Int(42), Right(17, "42"), "9999", "  42"},
      {Num(5), k17, "(999)", "(  5)"},  // literals other than "," keep showing
      {Num(5551234), k17, "999-9999", "555-1234"},
      {Num(5551234), k17, "@R 999-9999", "555-1234"},
      {Num(12.5), k17, "99.99%", "12.50%"},  // decimals are the stops after the "."
      {Num(7), k17, "@N 999", "  7"},
      {Num(123), k17, "999.", "123."},  // a "." the number has none for
  });
}

TEST(PictureTextTest, NegativeNumbersKeepTheirSign) {
  const std::string k17 = Right(17, "-5");
  // The sign needs a stop of its own. "-1234.50" has 8 characters and "99,999.99" has 8 stops, so
  // it just fits.
  ExpectShows({
      {Num(-5), k17, "999", " -5"},
      {Num(-5), k17, "$$$$", "$$-5"},
      {Num(-1234.5), k17, "99,999.99", "-1,234.50"},
      {Num(-0.5), k17, "99.99", "-0.50"},
      {Num(-0.001), k17, "9.99", "0.00"},  // shows as zero: no sign
      {Int(-7), Right(17, "-7"), "99", "-7"},
  });
}

TEST(PictureTextTest, NumbersThatDoNotFitShowAsterisks) {
  const std::string k17 = Right(17, "1");
  const std::string nines45(45, '9');
  // Stops decide the fit, not template length: "12345.50" is 8 characters, as long as "9,999.99",
  // but that template has only 7 stops. The last row fails on the 40-character limit instead,
  // because 5 with 39 decimals takes 41.
  ExpectShows({
      {Num(12345.5), k17, "9,999.99", "*,***.**"},
      {Num(12345), k17, "9999", "****"},  // one wider than the field
      {Num(123456789.5), k17, "999.99", "***.**"},
      {Num(-123), k17, "999", "***"},  // no stop left for the sign
      {Num(-5), k17, "9", "*"},
      {Num(std::numeric_limits<double>::infinity()), k17, "999", "***"},
      {Num(std::numeric_limits<double>::quiet_NaN()), k17, "99.9", "**.*"},
      // Beyond FormatNumber's 40 characters the field is narrowed: small
      // numbers still show, a 40-digit one does not.
      {Num(5), k17, nines45, Right(45, "5")},
      {Num(std::ldexp(1.0, 130)), k17, nines45, std::string(45, '*')},  // 40 digits
      {Num(5), k17, std::string(40, '9') + ".9", Right(42, "5.0")},
      {Num(5), k17, "9." + std::string(39, '9'), "*." + std::string(39, '*')},
  });
}

TEST(PictureTextTest, NumberFunctions) {
  const std::string k17 = Right(17, "5");
  // Marks go outside the template, so the result grows: "@X 999" yields 6 characters for -5 but 3
  // for 5. When the digits do not fit, the brackets still show around the asterisks, as in
  // "(***)".
  ExpectShows({
      {Num(-5), k17, "@X 999", "  5 DB"},
      {Num(5), k17, "@X 999", "  5"},
      {Num(-0.001), k17, "@X 9.99", "0.00"},
      {Num(-5), k17, "@( 999", "(  5)"},
      {Num(5), k17, "@( 999", "  5"},
      {Num(-5), k17, "@< 999", "<  5>"},
      {Num(-12345), k17, "@( 999", "(***)"},
      {Num(5), k17, "@C 999", "  5 CR"},
      {Num(0), k17, "@C 999", "  0 CR"},
      {Num(-5), k17, "@C 999", " -5"},
      {Num(0), k17, "@Z 999", "   "},
      {Num(7), k17, "@Z 999", "  7"},
      {Num(0), Right(17, "0"), "@Z", std::string(17, ' ')},
      {Int(-3), Right(17, "-3"), "@x 99", " 3 DB"},
  });
}

TEST(PictureTextTest, DefaultNumberTemplateFollowsTheDecimalsSetting) {
  ExpectShows({
      {Int(5), Right(17, "5"), "", Right(17, "5.00")},
      {Num(2.5), Right(17, "2.50"), "@N", Right(17, "2.50")},
      {Num(-2.5), Right(17, "-2.50"), "@X", Right(17, "2.50") + " DB"},
  });
  // The display text is 10 wide, so the template is "999999.999" and 2.5 shows as five blanks and
  // "2.500".
  PictureSettings three;
  three.decimals_setting = 3;
  ExpectShows({{Num(2.5), Right(10, "2.5"), "@N", "     2.500"}}, three);
  // Zero decimals put no "." in the template: five stops show 2.4 as "    2", and " CR" follows.
  PictureSettings none;
  none.decimals_setting = 0;
  ExpectShows({{Num(2.4), Right(5, "2.4"), "@C", "    2 CR"}}, none);
}

TEST(PictureTextTest, ExponentialForm) {
  const std::string k17 = Right(17, "1");
  // With W = 12 there are 5 digits after the point; sign, first digit, point and "e+03" fill the
  // other 7 columns. "1e+03" is wider than the 3 of "@S3" and is still shown whole, while infinity
  // gives W asterisks.
  ExpectShows({
      {Num(1234.56), k17, "@S10", " 1.235e+03"},
      {Num(-1234.56), k17, "@S12", "-1.23456e+03"},
      {Num(1234.56), k17, "@S7", "  1e+03"},
      {Num(1234.56), k17, "@S3", "1e+03"},  // W below 7: no digits after the point
      {Num(1234.56), k17, "@S", "1e+03"},
      {Int(5), Right(17, "5"), "@S8", " 5.0e+00"},
      {Num(std::numeric_limits<double>::infinity()), k17, "@S8", "********"},
  });
}

TEST(PictureTextTest, Texts) {
  // The two "1234567" rows show what @R changes: without it the "-" covers the "4" and the result
  // is "123-567"; with it nothing is lost. In "@S4 X-X" the text is first cut to "abcd", then the
  // "-" covers "b", leaving "a-c".
  ExpectShows({
      {CharacterValue("abc"), "abc", "@!", "ABC"},
      {CharacterValue("abcd"), "abcd", "@! XX-X", "AB-D"},  // the literal takes "c"'s place
      {CharacterValue("1234567"), "1234567", "@R 999-9999", "123-4567"},
      {CharacterValue("1234567"), "1234567", "999-9999", "123-567"},
      {CharacterValue("5551234567"), "5551234567", "@R (999) 999-9999", "(555) 123-4567"},
      {CharacterValue("ab"), "ab", "@R (XX) XX", "(ab) "},  // up to the next stop
      {CharacterValue("abc"), "abc", "!!!", "abc"},         // "!" shows the character
      {CharacterValue("a b"), "a b", "$$$", "a$b"},
      {CharacterValue(" b "), " b ", "***", "*b*"},
      {CharacterValue("abcdef"), "abcdef", "XX", "ab"},
      {CharacterValue("ab"), "ab", "XXXX", "ab"},
      {CharacterValue("abc"), "abc", "@A", "abc"},
      {CharacterValue("abc"), "abc", "@Z", "abc"},  // no template: unchanged
      {CharacterValue("abc"), "abc", "", "abc"},
      {CharacterValue("abcdef"), "abcdef", "@S3", "abc"},
      {CharacterValue("abcdef"), "abcdef", "@S4 X-X", "a-c"},
      {CharacterValue("ab"), "ab", "@r X-X", "a-b"},
      {Memo("memo text"), "memo text", "@!", "MEMO TEXT"},
      {Num(5), Right(17, "5"), "@!", Right(17, "5")},  // ! A D E lay over the display text
      {Num(5), Right(8, "5"), "@D", "  /  / 5"},
  });
}

TEST(PictureTextTest, Dates) {
  // In the "123456" row the slashes of "99/99/99" cover "3" and "6", and the text ends at the next
  // stop because no characters are left: "12/45/".
  ExpectShows({
      {Day(k15Mar1991), "03/15/91", "@D", "03/15/91"},
      {Day(k15Mar1991), "03/15/91", "@E", "15-03-91"},
      {Day(k15Mar1991), "91.03.15", "@D", "03/15/91"},  // whatever the date style
      {Day(k15Mar1991), "03/15/91", "99-99-99", "03-15-91"},
      {Day(k15Mar1991), "03/15/91", "99.99.99", "03/15/91"},  // "." is a stop
      {Day(k15Mar1991), "03/15/91", "@E 99-99", "15-03"},
      {Day(kBlankDate), "  /  /  ", "@D", "  /  /  "},
      {Day(kBlankDate), "  /  /  ", "@E", "  -  -  "},
      {CharacterValue("123456"), "123456", "@D", "12/45/"},
  });
  PictureSettings century;
  century.century = true;
  ExpectShows(
      {
          {Day(k15Mar1991), "03/15/1991", "@D", "03/15/1991"},
          {Day(k15Mar1991), "03/15/1991", "@E", "15-03-1991"},
      },
      century);
}

TEST(PictureTextTest, Logicals) {
  // The letter comes from the value, not from ".T." or ".F.". With "X" the display text is laid
  // over instead, so its first character "." shows.
  ExpectShows({
      {Log(true), ".T.", "L", "T"},
      {Log(false), ".F.", "L", "F"},
      {Log(true), ".T.", "Y", "Y"},
      {Log(false), ".F.", "Y", "N"},
      {Log(true), ".T.", "@Y", "Y"},
      {Log(false), ".F.", "@L", "F"},
      {Log(false), ".F.", "@R Paid: Y", "Paid: N"},
      {Log(true), ".T.", "X", "."},  // no L or Y stop: the display text
      {Log(true), ".T.", "", ".T."},
      {Log(true), ".T.", "@Z", ".T."},
  });
}

TEST(AcceptCharTest, ByTemplateCharacter) {
  struct Case {
    std::string tmpl;
    std::size_t position;
    char typed;
    std::optional<char> expected;
  };
  const std::optional<char> kRefused;
  // At position 3 of "999-9999" only the "-" itself is taken, since a literal accepts just its own
  // character. Bytes above 127 are refused by "A" and pass "!" unchanged.
  const Case kCases[] = {
      {"LL", 1, 'y', 'Y'},        {"LL", 0, 'x', kRefused},
      {"L", 0, 't', 'T'},         {"Y", 0, 'n', 'N'},
      {"Y", 0, 'F', 'F'},         {"Y", 0, '1', kRefused},
      {"AA", 0, '5', kRefused},   {"AA", 1, 'q', 'q'},
      {"A", 0, '\xC4', kRefused}, {"A", 0, ' ', kRefused},
      {"!", 0, 'a', 'A'},         {"!", 0, '5', '5'},
      {"!", 0, '\xE9', '\xE9'},   {"9", 0, '5', '5'},
      {"9", 0, '+', '+'},         {"9", 0, '-', '-'},
      {"9", 0, '.', '.'},         {"9", 0, 'a', kRefused},
      {"9", 0, ' ', kRefused},    {"#", 0, '0', '0'},
      {"#", 0, ',', kRefused},    {"X", 0, '%', '%'},
      {"$", 0, 'q', 'q'},         {"*", 0, ' ', ' '},
      {"999-9999", 3, '-', '-'},  {"999-9999", 3, '5', kRefused},
      {".", 0, '.', '.'},         {".", 0, '5', kRefused},
      {"", 0, 'z', 'z'},          {"99", 2, '1', kRefused},
      {"x", 0, 'q', 'q'},  // upper-cased before the test
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AcceptChar(c.tmpl, c.position, c.typed), c.expected)
        << "'" << c.tmpl << "' at " << c.position << " typed '" << c.typed << "'";
  }
}

TEST(NextStopTest, SkipsLiterals) {
  struct Case {
    std::string tmpl;
    // Signed, so that -1 can stand for the place before the first character.
    std::ptrdiff_t position;
    int step;
    std::optional<std::size_t> expected;
  };
  // The start position itself is not a candidate: from 3 in "(999) 999" the next stop is 6.
  // Starting one past the end with step -1 finds the last stop, as in the "99" row.
  const Case kCases[] = {
      {"(999) 999", -1, 1, 1},
      {"(999) 999", 3, 1, 6},
      {"(999) 999", 6, -1, 3},
      {"(999) 999", 1, -1, std::nullopt},
      {"(999) 999", 8, 1, std::nullopt},
      {"--", -1, 1, std::nullopt},
      {"$*YL#9X!A.", 0, 1, 1},
      {"axl", -1, 1, std::nullopt},  // lower case: literals
      {"99", 2, -1, 1},
      {"", -1, 1, std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(NextStop(c.tmpl, c.position, c.step), c.expected)
        << "'" << c.tmpl << "' from " << c.position << " step " << c.step;
  }
}

TEST(GetTemplateTest, TemplatesAndFlags) {
  struct Case {
    std::string picture;
    Tag type;
    int length, decimals, date_style;
    bool century;
    std::string tmpl;  // "" for none
    // Expected GetFormat::length, which can differ from the field's `length`: a date of 8 becomes
    // 10 with century, and a memo given 10 becomes 4.
    int shown_length;
    std::string flags;  // B, R, S<width>, Z, D<style>
  };
  const Tag kN = Tag::kNumeric, kC = Tag::kCharacter, kD = Tag::kDate;
  // The function letter wins over the date style setting: "@D" under style 4 still gives slashes
  // and D0. A scroll width is not always the number written: "@S" gives 20, and "@S1" on a field
  // of 12 gives 12.
  const Case kCases[] = {
      {"", kN, 8, 2, 0, false, "99999.99", 8, ""},
      {"", kN, 5, 0, 0, false, "99999", 5, ""},
      {"", Tag::kInteger, 3, 0, 0, false, "999", 3, ""},
      {"", kD, 8, 0, 0, false, "99/99/99", 8, ""},
      {"", kD, 8, 0, 3, false, "99-99-99", 8, ""},
      {"", kD, 8, 0, 0, true, "99/99/9999", 10, ""},
      {"", kC, 10, 0, 0, false, "", 10, ""},
      {"", Tag::kLogical, 1, 0, 0, false, "", 1, ""},
      {"", Tag::kMemo, 10, 0, 0, false, "", 4, ""},
      {"@!", Tag::kPicture, 10, 0, 0, false, "", 4, ""},
      {"@!", kC, 5, 0, 0, false, "!!!!!", 5, ""},
      {"@a", kC, 3, 0, 0, false, "AAA", 3, ""},
      {"@Y", Tag::kLogical, 1, 0, 0, false, "Y", 1, ""},
      {"@9", kC, 3, 0, 0, false, "999", 3, ""},
      {"@X", kC, 2, 0, 0, false, "XX", 2, ""},
      {"@B", kN, 6, 1, 0, false, "9999.9", 6, "B"},
      {"@B 999", kN, 6, 1, 0, false, "999", 3, "B"},
      {"@D", kD, 8, 0, 4, false, "99/99/99", 8, "D0"},
      {"@E", kD, 8, 0, 0, true, "99-99-9999", 10, "D1"},
      {"@R (999) 999", kC, 7, 0, 0, false, "(999) 999", 9, "R"},
      {"@S10", kC, 30, 0, 0, false, "", 30, "S10"},
      {"@S", kC, 30, 0, 0, false, "", 30, "S20"},
      {"@S1", kC, 12, 0, 0, false, "", 12, "S12"},
      {"@S5 !!!!!!!!", kC, 8, 0, 0, false, "!!!!!!!!", 8, "S5"},
      {"@Z", kN, 4, 0, 0, false, "9999", 4, "Z"},
      {"@Z 99.9", kN, 4, 0, 0, false, "99.9", 4, "Z"},
      {"@C", kN, 3, 0, 0, false, "999", 3, ""},
      {"999-99", kC, 6, 0, 0, false, "999-99", 6, ""},
  };
  for (const Case& c : kCases) {
    const GetFormat f =
        GetTemplate(c.picture, c.type, c.length, c.decimals, c.date_style, c.century);
    // Flags are appended in the order B, R, S, Z, D, and the expected strings must use that order.
    // A date_style of -1 adds nothing, so rows without a D also check that the setting was left in
    // force.
    std::string flags;
    if (f.left_align) flags += "B";
    if (f.literals_out) flags += "R";
    if (f.scroll) flags.append("S").append(std::to_string(f.scroll_width));
    if (f.blank_zero) flags += "Z";
    if (f.date_style >= 0) flags.append("D").append(std::to_string(f.date_style));
    EXPECT_EQ(f.has_template, !c.tmpl.empty()) << c.picture;
    EXPECT_EQ(f.tmpl, c.tmpl) << c.picture;
    EXPECT_EQ(f.length, c.shown_length) << c.picture;
    EXPECT_EQ(flags, c.flags) << c.picture;
    EXPECT_EQ(f.type, c.type) << c.picture;
  }
}

TEST(StoreTextTest, CollectsAndNormalises) {
  struct Case {
    std::string picture;
    Tag type;
    int length, decimals;
    std::string edited;
    std::optional<std::string> expected;
  };
  const Tag kN = Tag::kNumeric, kC = Tag::kCharacter;
  // "1,234.50" is read from the stops as 1234.50 and formatted back to the template's 8
  // characters, giving " 1234.50" without the ",". An all-blank number stores as 0, not as blanks.
  const Case kCases[] = {
      {"@R (999) 999-9999", kC, 10, 0, "(555) 123-4567", "5551234567"},
      {"(999) 999-9999", kC, 14, 0, "(555) 123-4567", "(555) 123-4567"},
      {"@!", kC, 3, 0, "ABC", "ABC"},
      {"", kC, 5, 0, "ab   ", "ab   "},
      {"", Tag::kDate, 8, 0, "03/15/91", "03/15/91"},  // the date reading needs the "/"
      {"9,999.99", kN, 8, 2, "1,234.50", " 1234.50"},
      {"", kN, 5, 0, "12   ", "   12"},  // blanks after the digits: the number ends there
      {"", kN, 6, 2, "  -1.5", " -1.50"},
      {"", kN, 5, 0, "     ", "    0"},
      {"@B", kN, 5, 0, "   42", "42   "},
      {"@B 999.9", kN, 5, 1, " 2.5 ", "2.5  "},
      {"", Tag::kInteger, 3, 0, "+7 ", "  7"},
      {"", kN, 5, 0, "12-3 ", std::nullopt},
      {"", kN, 5, 0, "1 2  ", std::nullopt},
      {"", kN, 5, 0, "1.2.3", std::nullopt},
      {"", kN, 5, 0, "abc  ", std::nullopt},
  };
  for (const Case& c : kCases) {
    // The format comes from GetTemplate, so a fault there can fail these rows too. The decimals
    // setting of 2 does not show in "   12", because that template has no ".".
    const GetFormat f = GetTemplate(c.picture, c.type, c.length, c.decimals, 0, false);
    EXPECT_EQ(StoreText(c.edited, f, 2), c.expected) << c.picture << " '" << c.edited << "'";
  }
}

TEST(NumberIsValidTest, DigitsOnePointAndLeadingSigns) {
  struct Case {
    std::string text;
    bool valid;
  };
  // "12 " is invalid here although StoreText takes "12   ": it drops trailing blanks before
  // asking. Empty and blank texts are valid, which lets a blank number store as 0.
  const Case kCases[] = {
      {"123", true},  {"  -12.5", true}, {"+5", true},     {"", true},      {"   ", true},
      {"-.5", true},  {" + 1", true},    {"1.2.3", false}, {"12-3", false}, {"1 2", false},
      {"12 ", false}, {"1e5", false},    {"1,234", false}, {".5.", false},  {"12+", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(NumberIsValid(c.text), c.valid) << "'" << c.text << "'";
}

TEST(InvalidEntryMessageTest, OwnMessageOrTheStandardOne) {
  // A message of the field's own gets " \n" added and replaces the whole standard text, including
  // its second line; the caption is the same for both.
  const ValidationMessage own = InvalidEntryMessage("Code must be 3 letters");
  EXPECT_EQ(own.caption, "!!! Error !!!");
  EXPECT_EQ(own.text, "Code must be 3 letters \n");
  const ValidationMessage standard = InvalidEntryMessage("");
  EXPECT_EQ(standard.caption, "!!! Error !!!");
  EXPECT_EQ(standard.text, "Invalid Entry \nPlease Re-Enter");
}

}  // namespace
}  // namespace kr
