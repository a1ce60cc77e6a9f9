/*
 * Checks the cp1252/cp437 conversions from several sides: fixed sample pairs, the ASCII range, the
 * upper half of both pages, whole buffers and the UTF-8 forms. The UTF-8 converters also serve as
 * the reference chart for the byte tables, so a mistake in either can surface as a disagreement.
 * Each test builds its own input and depends on no order.
 */
#include "base/code_page.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kr {
namespace {

struct Pair {
  std::uint8_t ansi;
  std::uint8_t oem;
  const char* what;
};

// Characters both pages have, at their published positions.
constexpr Pair kShared[] = {
    {0xE9, 0x82, "e-acute"},     {0xFC, 0x81, "u-diaeresis"}, {0xA3, 0x9C, "pound"},
    {0xC4, 0x8E, "A-diaeresis"}, {0xDF, 0xE1, "sharp s"},     {0xD1, 0xA5, "N-tilde"},
    {0xBD, 0xAB, "one half"},    {0xB0, 0xF8, "degree"},      {0xA0, 0xFF, "no-break space"},
    {0xE7, 0x87, "c-cedilla"},   {0xC5, 0x8F, "A-ring"},      {0xFF, 0x98, "y-diaeresis"},
    {0x83, 0x9F, "florin"},      {0xA7, 0x15, "section"},     {0xB6, 0x14, "pilcrow"},
};

TEST(CodePageTest, SharedCharactersMapBothWays) {
  for (const Pair& p : kShared) {
    EXPECT_EQ(AnsiToOem(p.ansi), p.oem) << p.what;
    EXPECT_EQ(OemToAnsi(p.oem), p.ansi) << p.what;
  }
}

TEST(CodePageTest, AsciiIsUnchanged) {
  for (int b = 0; b < 0x80; ++b) {
    EXPECT_EQ(AnsiToOem(static_cast<std::uint8_t>(b)), b) << b;
    if (b == 0x14 || b == 0x15) continue;  // pilcrow and section sign, tested above
    EXPECT_EQ(OemToAnsi(static_cast<std::uint8_t>(b)), b) << b;
  }
}

// The tables must agree with the two character charts: wherever a character is
// in both pages, each table sends it to the other page's position of it.
TEST(CodePageTest, TablesAgreeWithCharts) {
  int shared = 0;
  // The counters are int because a uint8_t never reaches 0x100 and the loop would not end.
  // Characters are matched by UTF-8 form: OEM 0x82 and ANSI 0xE9 both give C3 A9, so each must map
  // to the other.
  for (int o = 0x80; o < 0x100; ++o) {
    std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(o)));
    for (int a = 0x80; a < 0x100; ++a) {
      if (Cp1252ToUtf8(std::string(1, static_cast<char>(a))) != u) continue;
      ++shared;
      EXPECT_EQ(OemToAnsi(static_cast<std::uint8_t>(o)), a) << std::hex << o;
      EXPECT_EQ(AnsiToOem(static_cast<std::uint8_t>(a)), o) << std::hex << a;
    }
  }
  // Guards against an empty pass: if no UTF-8 forms matched, no expectation above would run.
  EXPECT_GT(shared, 50);  // the accented letters and the Latin-1 symbols
}

TEST(CodePageTest, LookAlikesArePrintable) {
  for (int b = 0x80; b < 0x100; ++b) {
    auto o = AnsiToOem(static_cast<std::uint8_t>(b));
    // These two become 0x15 and 0x14, below 0x20, so only this direction needs an exemption.
    if (b != 0xA7 && b != 0xB6) {
      EXPECT_TRUE(o >= 0x20 && o != 0x7F) << std::hex << b;
    }
    auto a = OemToAnsi(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(a >= 0x20 && a != 0x7F) << std::hex << b;
  }
}

TEST(CodePageTest, KnownLookAlikes) {
  struct Case {
    // Selects the table, as the same byte differs by page: 0xE3 gives 'a' from ANSI but 'p' from
    // OEM.
    bool to_oem;
    std::uint8_t in;
    char out;
  };
  const Case kCases[] = {
      {true, 0xC0, 'A'},  {true, 0xD8, 'O'},  {true, 0xE3, 'a'},  {true, 0x92, '\''},
      {true, 0x97, '-'},  {true, 0x80, 'E'},  {true, 0xA9, 'c'},  {true, 0xD7, 'x'},
      {true, 0x81, '?'},  {false, 0xDA, '+'}, {false, 0xCD, '='}, {false, 0xB3, '|'},
      {false, 0xDB, '#'}, {false, 0xE3, 'p'}, {false, 0xC4, '-'},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.to_oem ? AnsiToOem(c.in) : OemToAnsi(c.in), static_cast<std::uint8_t>(c.out))
        << std::hex << int{c.in};
  }
}

TEST(CodePageTest, InPlaceFormsConvertEveryByte) {
  // The literals are split because a hex escape takes in every hex digit after it: \xDF followed
  // directly by e would read as \xDFE.
  std::string text =
      "Gr\xFC\xDF"
      "e \xA3"
      "5";  // "Grüße £5" in ANSI
  AnsiToOemInPlace(text);
  EXPECT_EQ(text,
            "Gr\x81\xE1"
            "e \x9C"
            "5");
  // This restores the text only because all its characters are in both pages; a look-alike such as
  // ANSI 0xC0 would come back as plain 'A'.
  OemToAnsiInPlace(text);
  EXPECT_EQ(text,
            "Gr\xFC\xDF"
            "e \xA3"
            "5");

  // A vector of uint8_t selects the other span overload.
  std::vector<std::uint8_t> bytes = {0xC9, 0x41, 0xE9};
  AnsiToOemInPlace(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x90, 0x41, 0x82}));
  OemToAnsiInPlace(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC9, 0x41, 0xE9}));
}

TEST(CodePageTest, Cp1252ToUtf8) {
  EXPECT_EQ(Cp1252ToUtf8("A\x80\xE9\x81\n"), "A\xE2\x82\xAC\xC3\xA9\xC2\x81\n");
  EXPECT_EQ(Cp1252ToUtf8("\x93x\x94"), "\xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
}

TEST(CodePageTest, Cp437ToUtf8) {
  // e-acute, double top-left corner, sharp s, no-break space, and a tab.
  EXPECT_EQ(Cp437ToUtf8("\x82\xC9\xE1\xFF\t"), "\xC3\xA9\xE2\x95\x94\xC3\x9F\xC2\xA0\t");
}

}  // namespace
}  // namespace kr
