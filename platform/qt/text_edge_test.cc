// Code pages at the Qt edge.
#include "platform/qt/text_edge.h"

#include <gtest/gtest.h>

#include <string>

namespace kr::qt {
namespace {

// Checks the code-page conversions byte by byte, against fixed characters of both pages, and on
// line ends and characters the ANSI page lacks. The first test lets AnsiGlyphChar pick the
// drawable bytes, then sends them through both string conversions in one go.
TEST(TextEdgeTest, EveryPrintableAnsiByteRoundTrips) {
  std::string all;
  for (int b = 0x20; b < 0x100; ++b) {
    if (AnsiGlyphChar(static_cast<std::uint8_t>(b)) != 0) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(all.size(), 224u - 1 - 5);  // without 0x7F and the five unassigned bytes
  EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
}

TEST(TextEdgeTest, CharactersOfBothPages) {
  EXPECT_EQ(AnsiGlyphChar(0x80), u'\u20AC');  // euro
  EXPECT_EQ(AnsiGlyphChar(0xE9), u'\u00E9');
  EXPECT_EQ(AnsiGlyphChar(0x09), u'\0');
  EXPECT_EQ(AnsiGlyphChar(0x81), u'\0');
  EXPECT_EQ(OemGlyphChar(0x01), u'\u263A');  // the face
  EXPECT_EQ(OemGlyphChar(0x7F), u'\u2302');
  EXPECT_EQ(OemGlyphChar(0xC4), u'\u2500');  // a box line
  EXPECT_EQ(OemGlyphChar(0x82), u'\u00E9');
}

TEST(TextEdgeTest, LineEndsAndMissingCharacters) {
  EXPECT_EQ(AnsiToQString("a\r\nb"), QStringLiteral("a\nb"));
  // A bare LF and a CR LF both come out as one CR LF.
  EXPECT_EQ(QStringToAnsi(QStringLiteral("a\nb\r\nc")), "a\r\nb\r\nc");
  // The input is an infinity sign, a space and "café": the sign has no ANSI byte and becomes '?',
  // while the accented letter becomes 0xE9.
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("\xE2\x88\x9E caf\xC3\xA9")), "? caf\xE9");
  EXPECT_EQ(AnsiByteOf(U'\u20AC'), 0x80);
  EXPECT_EQ(AnsiByteOf(U'\u221E'), 0);
  EXPECT_EQ(AnsiByteOf(U'\U0001F600'), 0);
}

}  // namespace
}  // namespace kr::qt
