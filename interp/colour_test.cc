#include "interp/colour.h"

#include <string>

#include <gtest/gtest.h>

namespace kr::interp {
namespace {

struct ParseCase {
  std::string text;
  ColourItems want;
};

TEST(ColourTest, ColourStringsGiveTheirAttributes) {
  // clang-format off
  const ParseCase kCases[] = {
      {"W+/B", {39, -1, -1}},  // 15, + 8, and B after the slash adds 16
      {"w+/b", {39, -1, -1}},
      {"W", {15, -1, -1}},
      {"N/W", {240, -1, -1}},
      {"GR+/N", {14, -1, -1}},
      {"Y/B", {30, -1, -1}},
      {"W+/W+", {271, -1, -1}},  // + is 8 at either position
      {"W/U", {16, -1, -1}},     // U adds 1 wherever it stands
      {"W*", {143, -1, -1}},
      {"I", {112, -1, -1}},
      {"WI", {112, -1, -1}},     // I replaces what came before
      {"IW", {127, -1, -1}},
      {"X0N /", {0, -1, -1}},
      {"W/N, GR/N, B", {15, 6, 1}},
      {"W,R,B,G", {15, 4, 1}},   // a fourth item is read and dropped
      {"W,,R", {15, 0, 4}},      // an empty item before a comma is black on black
      {",R", {0, 4, -1}},
      {"W,R,", {15, 4, -1}},     // an empty last item is absent
      {"W, ", {15, 0, -1}},      // a blank is black, not nothing
      {"", {-1, -1, -1}},
      {"R/G;,W", {36, -1, -1}},  // any other character ends the text
      {"W,Q,R", {15, -1, -1}},
      {"1", {-1, -1, -1}},
  };
  // clang-format on
  for (const ParseCase& c : kCases) {
    Result<ColourItems> r = ParseColour(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->standard, c.want.standard) << c.text;
    EXPECT_EQ(r->enhanced, c.want.enhanced) << c.text;
    EXPECT_EQ(r->border, c.want.border) << c.text;
  }
}

TEST(ColourTest, BadColourStringsRaise104) {
  const char* kBad[] = {
      "B/W/R",        // a second slash
      "W//",          //
      "W,R/G/B",      // in a later item
      "W,R,B,G/B/R",  // in the item that is dropped
      "W,R,B,G,",     // a fifth item, even an empty one
      "W,R,B,G,W",
  };
  for (const char* text : kBad) {
    Result<ColourItems> r = ParseColour(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.status().code(), 104) << text;
  }
}

TEST(ColourTest, DefaultColoursFollowTheSystemColours) {
  struct Case {
    bool colour_display;
    Rgb window, text;
    int standard, enhanced;
  };
  const Case kCases[] = {
      {true, {255, 255, 255}, {0, 0, 0}, 240, 15},
      {true, {0, 0, 128}, {255, 255, 0}, 0x1E, 0xE1},  // dim blue, bright yellow
      {true, {192, 192, 192}, {128, 0, 0}, 0xF4, 0x0B},
      {true, {128, 128, 128}, {0, 0, 0}, 0x70, 0x8F},  // 128 is not bright
      {false, {0, 0, 128}, {255, 255, 0}, 240, 15},
  };
  for (const Case& c : kCases) {
    DefaultAttributes d = DefaultColours(c.colour_display, c.window, c.text);
    EXPECT_EQ(d.standard, c.standard);
    EXPECT_EQ(d.enhanced, c.enhanced);
  }
  EXPECT_EQ(DefaultColours(true).standard, 240);
  EXPECT_EQ(DefaultColours(true).enhanced, 15);
}

TEST(ColourTest, MonochromeDisplaysReduceAttributes) {
  struct Case {
    int attribute, colour, monochrome;
  };
  const Case kCases[] = {
      {1, 1, 15}, {3, 3, 15}, {4, 4, 240}, {0x1E, 0x1E, 240}, {0xF0, 0xF0, 15}, {39, 39, 240},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DisplayAttribute(static_cast<std::int16_t>(c.attribute), true), c.colour);
    EXPECT_EQ(DisplayAttribute(static_cast<std::int16_t>(c.attribute), false), c.monochrome);
  }
}

}  // namespace
}  // namespace kr::interp
