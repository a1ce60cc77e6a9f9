/*
 * Checks the conversions between attribute bytes and colours, and the font table. The colour tests
 * run tables of nibbles and attributes through both display kinds, then build start-up attributes
 * from window colours. The font test reads built-in entries first and then redefines some, so its
 * later checks depend on the Define calls before them.
 */
#include "ui/colours.h"

#include <gtest/gtest.h>

#include "ui/font_table.h"

namespace kr::ui {
namespace {

TEST(ColoursTest, NibblesBecomeColoursOnColourAndMonochromeDisplays) {
  struct Case {
    int nibble;
    ws::Color colour;
    ws::Color mono;
  };
  const Case cases[] = {
      {0x0, ws::Rgb(0, 0, 0), ws::Rgb(0, 0, 0)},
      {0x1, ws::Rgb(0, 0, 128), ws::Rgb(0, 0, 0)},
      {0x4, ws::Rgb(128, 0, 0), ws::Rgb(0, 0, 0)},
      {0x7, ws::Rgb(128, 128, 128), ws::Rgb(255, 255, 255)},  // 384: not below 383
      {0x8, ws::Rgb(0, 0, 0), ws::Rgb(0, 0, 0)},              // bright alone has no primary
      {0x9, ws::Rgb(0, 0, 255), ws::Rgb(0, 0, 0)},
      {0xB, ws::Rgb(0, 255, 255), ws::Rgb(255, 255, 255)},
      {0xE, ws::Rgb(255, 255, 0), ws::Rgb(255, 255, 255)},
      {0xF, ws::Rgb(255, 255, 255), ws::Rgb(255, 255, 255)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(NibbleColour(k.nibble, true), k.colour) << k.nibble;
    EXPECT_EQ(NibbleColour(k.nibble, false), k.mono) << k.nibble;
  }
  // 0x1E splits into foreground 0xE, bright red and green, and background 0x1, dim blue.
  EXPECT_EQ(ForegroundColour(0x1E, true), ws::Rgb(255, 255, 0));
  EXPECT_EQ(BackgroundColour(0x1E, true), ws::Rgb(0, 0, 128));
}

TEST(ColoursTest, MonochromeDisplaysReduceEveryAttributeToTwo) {
  struct Case {
    std::uint8_t given;
    std::uint8_t mono;
  };
  // 0x03 and 0x04 sit on either side of the limit. 0x70 and 0x0F show that the background nibble
  // has no influence.
  const Case cases[] = {{0x01, 15}, {0x04, 240}, {0x03, 15}, {0x70, 15}, {0x1E, 240}, {0x0F, 240}};
  for (const Case& k : cases) {
    // The int conversion makes a failure print a number; a std::uint8_t would print as a
    // character.
    EXPECT_EQ(ReduceForDisplay(k.given, false), k.mono) << int{k.given};
    EXPECT_EQ(ReduceForDisplay(k.given, true), k.given) << int{k.given};
  }
}

TEST(ColoursTest, DefaultAttributesComeFromTheWindowColours) {
  // White window, black text: bright white background, black foreground.
  Attributes a = DefaultAttributes(ws::Rgb(255, 255, 255), ws::Rgb(0, 0, 0), true);
  EXPECT_EQ(a.standard, 0xF0);
  EXPECT_EQ(a.say, 0xF0);
  EXPECT_EQ(a.enhanced, 0x0F);
  EXPECT_EQ(a.saved_enhanced, 0x0F);
  // Dim components: a primary's bit without the bright bit.
  a = DefaultAttributes(ws::Rgb(0, 0, 128), ws::Rgb(128, 128, 0), true);
  // The window has only blue, nibble 1, and the text red and green, nibble 6. 128 is not above
  // 128, so neither gets the bright bit.
  EXPECT_EQ(a.standard, 0x16);
  EXPECT_EQ(a.enhanced, 0xE9);
  // The same colours on a monochrome display have no effect on the result.
  a = DefaultAttributes(ws::Rgb(0, 0, 128), ws::Rgb(128, 128, 0), false);
  EXPECT_EQ(a.standard, 240);
  EXPECT_EQ(a.enhanced, 15);
}

TEST(FontTableTest, BuiltInEntriesAndDefinitions) {
  FontTable t;
  EXPECT_EQ(t.FontFor(0, false), ws::Font::Stock(ws::StockFont::kSystemFixed));
  EXPECT_EQ(t.FontFor(0, true), ws::Font::Stock(ws::StockFont::kOemFixed));
  EXPECT_EQ(t.FontFor(99, false), t.FontFor(0, false)) << "out of range is font 0";
  const ws::Font f11 = t.FontFor(11, false);  // 24 points bold Swiss
  // Heights are four thirds of the point size: 24 points give 32 here, and 12 points give 16
  // below.
  EXPECT_EQ(f11.height, 32);
  EXPECT_EQ(f11.weight, ws::kWeightBold);
  EXPECT_EQ(f11.face, "Helv");
  EXPECT_EQ(t.FontFor(5, false).face, "Tms Rmn");
  ASSERT_TRUE(t.Define(3, "Courier", 12, "BI"));
  const ws::Font f3 = t.FontFor(3, false);
  EXPECT_EQ(f3.face, "Courier");
  EXPECT_EQ(f3.height, 16);
  EXPECT_EQ(f3.weight, ws::kWeightBold);
  EXPECT_TRUE(f3.italic);
  // The 40-letter face is cut to 25, a size of 0 becomes 1, and the B after the blank does not
  // make the font bold.
  ASSERT_TRUE(t.Define(4, std::string(40, 'n'), 0, "I BX"));  // letters stop at the blank
  EXPECT_EQ(t.entry(4).face.size(), 25u);
  EXPECT_EQ(t.entry(4).points, 1);
  EXPECT_TRUE(t.entry(4).italic);
  EXPECT_EQ(t.entry(4).weight, ws::kWeightNormal);
  EXPECT_FALSE(t.Define(-1, "x", 10, ""));
}

}  // namespace
}  // namespace kr::ui
