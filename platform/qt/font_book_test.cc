// Fonts: the pinned faces, stable metrics, the fixed-pitch grid.
#include "platform/qt/font_book.h"

#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <string>


namespace kr::qt {
namespace {

TEST(FontBookTest, OnlyTheDejaVuFacesAreKnown) {
  for (const QString& family : QFontDatabase::families()) {
    const bool ours = family.startsWith(QStringLiteral("DejaVu ")) ||
                      family == QStringLiteral("Monospace") || family == QStringLiteral("Sans Serif") ||
                      family == QStringLiteral("Serif");
    EXPECT_TRUE(ours) << family.toStdString();
  }
  // An empty list would pass the loop above, so one expected family is asked for by name.
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono")));
}

TEST(FontBookTest, FixedFontsKeepEveryCharacterInItsCell) {
  FontBook book;
  for (ws::StockFont stock : {ws::StockFont::kSystemFixed, ws::StockFont::kOemFixed,
                              ws::StockFont::kAnsiFixed}) {
    const ws::Font font = ws::Font::Stock(stock);
    const ws::TextMetrics m = book.Metrics(font);
    EXPECT_TRUE(m.fixed_pitch);
    EXPECT_EQ(m.ave_char_width, m.max_char_width);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    // FitHeight takes the largest size that fits, and one step in pixel size may change the cell
    // by more than a pixel, so a small shortfall is allowed.
    EXPECT_LE(m.height, FontSizes{}.fixed_height);
    EXPECT_GE(m.height, FontSizes{}.fixed_height - 3);
    EXPECT_GT(m.ascent, 2 * m.descent);
    EXPECT_GT(m.descent, 0);
    EXPECT_GT(m.ave_char_width, m.height / 3);
    // The glyphs' own advances agree with the cell, byte by byte.
    const FontFace& face = book.Face(font);
    // Measure gives all bytes the advance of 'X' without looking at theirs, so the raw font is
    // asked here for each glyph.
    for (int b = 0x20; b < 0x100; ++b) {
      if (face.glyphs[b] == 0) continue;
      const QList<QPointF> adv = face.raw.advancesForGlyphIndexes(QList<quint32>{face.glyphs[b]});
      EXPECT_EQ(std::lround(adv[0].x()), m.ave_char_width) << b;
    }
    // Four bytes make four cells: 0xE9 counts as one character, not as part of a longer sequence.
    EXPECT_EQ(book.TextExtent(font, "abc\xE9"), (ws::Size{4 * m.ave_char_width, m.height}));
  }
}

// Each book has its own cache, so the second one measures for itself instead of handing back the
// first one's result.
TEST(FontBookTest, TwoBooksMeasureAlike) {
  FontBook a;
  FontBook b;
  ws::Font f;
  f.stock = ws::StockFont::kNone;
  f.face = "Helv";
  f.height = 22;
  f.italic = true;
  for (const ws::Font& font : {ws::Font::Stock(ws::StockFont::kSystemFixed),
                               ws::Font::Stock(ws::StockFont::kSystem), f}) {
    const ws::TextMetrics ma = a.Metrics(font);
    const ws::TextMetrics mb = b.Metrics(font);
    EXPECT_EQ(ma.height, mb.height);
    EXPECT_EQ(ma.ascent, mb.ascent);
    EXPECT_EQ(ma.ave_char_width, mb.ave_char_width);
    EXPECT_EQ(ma.max_char_width, mb.max_char_width);
    EXPECT_EQ(a.TextExtent(font, "Wide iii"), b.TextExtent(font, "Wide iii"));
  }
}

TEST(FontBookTest, ProportionalFontsHaveTheirOwnWidths) {
  FontBook book;
  const ws::Font sys = ws::Font::Stock(ws::StockFont::kSystem);
  EXPECT_FALSE(book.Metrics(sys).fixed_pitch);
  EXPECT_LT(book.TextExtent(sys, "iiii").width, book.TextExtent(sys, "WWWW").width);
  EXPECT_EQ(book.TextExtent(sys, "").width, 0);
  // Width adds up stored advances byte by byte, so a text is exactly as wide as its parts.
  EXPECT_EQ(book.TextExtent(sys, "ab").width,
            book.TextExtent(sys, "a").width + book.TextExtent(sys, "b").width);  // no kerning
}

TEST(FontBookTest, CreatedFontsFollowTheirDescription) {
  FontBook book;
  ws::Font f;
  f.stock = ws::StockFont::kNone;
  f.face = "Courier";
  // Positive heights ask for the whole cell, so the result may not exceed h.
  for (int h : {10, 16, 24, 40}) {
    f.height = h;
    const ws::TextMetrics m = book.Metrics(f);
    EXPECT_LE(m.height, h);
    EXPECT_GE(m.height, h - 3) << h;
    EXPECT_TRUE(m.fixed_pitch);
  }
  // Out-of-range descriptions are drawn at the nearest size there is.
  for (int h : {-2000000000, -5000, 0, 5000, 2000000000}) {
    // Height and width take the same extreme. Negative heights are em sizes cut to 1024, and
    // negative widths are ignored; 0 falls back to the default fixed height; large positive values
    // are cut to a cell of 1024 and a stretch of 4000.
    ws::Font odd = f;
    odd.height = h;
    odd.width = h;
    const ws::TextMetrics m = book.Metrics(odd);
    EXPECT_GT(m.height, 0) << h;
    // The limit is above 1024 because a 1024-pixel em has a cell a little over 8/7 of that.
    EXPECT_LE(m.height, 1300) << h;
  }
  f.height = 24;
  for (int w : {6, 14, 20}) {
    ws::Font narrow = f;
    narrow.width = w;
    // The stretch is a whole percentage and advances are whole pixels, so the width may be off by
    // one.
    EXPECT_NEAR(book.Metrics(narrow).ave_char_width, w, 1) << w;
  }
  const int normal = book.TextExtent(f, "MMMM").width;
  f.weight = ws::kWeightBold;
  // A bold fixed-pitch face may keep the same cell, so equal widths pass.
  EXPECT_GE(book.TextExtent(f, "MMMM").width, normal);
  EXPECT_FALSE(book.Face(f).raw.familyName().isEmpty());
  // The stock fonts ignore the other fields.
  ws::Font stock = ws::Font::Stock(ws::StockFont::kSystemFixed);
  stock.height = 40;
  // Face reduces a stock description to the plain stock font before the lookup, so the height of
  // 40 has no effect.
  EXPECT_EQ(book.Metrics(stock).height, book.Metrics(ws::Font::Stock(ws::StockFont::kSystemFixed)).height);
}

TEST(FontBookTest, FaceNamesChooseTheFamily) {
  struct Case {
    const char* face;
    bool fixed;
    Family family;
  };
  // A known name wins over the pitch, as "Helv" with fixed set still gives sans; the pitch decides
  // only for an empty or unknown name.
  const Case cases[] = {
      {"Courier", false, Family::kMono}, {"COURIER NEW", false, Family::kMono},
      {"Tms Rmn", true, Family::kSerif}, {"Times New Roman", false, Family::kSerif},
      {"Helv", true, Family::kSans},     {"Arial", false, Family::kSans},
      {"", true, Family::kMono},         {"", false, Family::kSans},
      {"Nowhere", true, Family::kMono},  {"Nowhere", false, Family::kSans},
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyOfFace(c.face, c.fixed), c.family) << c.face;
}

}  // namespace
}  // namespace kr::qt
