// Font resolution and measurement on QFont, QFontMetrics and QRawFont.
#include "platform/qt/font_book.h"

#include <QtGui/QFontMetrics>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/qt/text_edge.h"

namespace kr::qt {
namespace {

constexpr int kMaxHeight = 1024;  // pixels: larger fonts are drawn at this size

// Indexed by the value of Family, so the order must follow that enum.
constexpr const char* kFamilyNames[] = {"DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif"};

struct FaceName {
  const char* name;  // lower case
  Family family;
};

// A name must match in whole. FamilyOfFace lower-cases the asked name first, so an entry with a
// capital letter would not be found.
constexpr FaceName kFaces[] = {
    {"courier", Family::kMono},       {"courier new", Family::kMono},
    {"fixedsys", Family::kMono},      {"terminal", Family::kMono},
    {"lucida console", Family::kMono}, {"monospace", Family::kMono},
    {"dejavu sans mono", Family::kMono},
    {"tms rmn", Family::kSerif},      {"times", Family::kSerif},
    {"times new roman", Family::kSerif}, {"roman", Family::kSerif},
    {"serif", Family::kSerif},        {"dejavu serif", Family::kSerif},
    {"helv", Family::kSans},          {"helvetica", Family::kSans},
    {"arial", Family::kSans},         {"ms sans serif", Family::kSans},
    {"swiss", Family::kSans},         {"modern", Family::kSans},
    {"system", Family::kSans},        {"sans", Family::kSans},
    {"dejavu sans", Family::kSans},
};

QFont BaseFont(Family family, int weight, bool italic, bool underline) {
  QFont f(QString::fromLatin1(kFamilyNames[static_cast<int>(family)]));
  f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoFontMerging |
                                                       QFont::PreferMatch));
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setKerning(false);
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  f.setItalic(italic);
  f.setUnderline(underline);
  // Measure reads this flag back through fixedPitch() to decide whether all bytes get the same
  // advance.
  f.setFixedPitch(family == Family::kMono);
  return f;
}

// The largest pixel size whose cell (ascent + descent) fits in height. The
// DejaVu cells are a little over 8/7 of the em, so the search starts just
// above that and takes a step or two. Heights are kept to kMaxHeight.
void FitHeight(QFont& f, int height) {
  // The clamp also keeps height * 7 from overflowing.
  height = std::clamp(height, 1, kMaxHeight);
  // For height 16 the first try is 16 * 7 / 8 + 2 = 16 pixels, then 15, and so on until the cell
  // is 16 or less. If no size above 1 fits, 1 is used even when its cell is taller.
  for (int px = height * 7 / 8 + 2; px > 1; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= height) return;
  }
  f.setPixelSize(1);
}

}  // namespace

Family FamilyOfFace(std::string_view face, bool fixed_pitch) {
  std::string lower;
  // std::tolower is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char c : face) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const FaceName& f : kFaces) {
    if (lower == f.name) return f.family;
  }
  return fixed_pitch ? Family::kMono : Family::kSans;
}

int FontFace::Width(std::string_view text) const {
  int w = 0;
  // Where char is signed, bytes from 0x80 up would index before the array without the cast.
  for (char c : text) w += advances[static_cast<std::uint8_t>(c)];
  return w;
}

QFont FontBook::QFontFor(const ws::Font& font) const {
  if (font.stock != ws::StockFont::kNone) {
    const bool system = font.stock == ws::StockFont::kSystem;
    QFont f = BaseFont(system ? Family::kSans : Family::kMono, ws::kWeightNormal, false, false);
    FitHeight(f, system ? sizes_.system_height : sizes_.fixed_height);
    return f;
  }
  QFont f = BaseFont(FamilyOfFace(font.face, font.fixed_pitch), font.weight, font.italic,
                     font.underline);
  // The limit is tested before the sign is turned, since the lowest int has no positive
  // counterpart.
  if (font.height < 0) {
    // A character height: the em square.
    f.setPixelSize(font.height < -kMaxHeight ? kMaxHeight : -font.height);
  } else {
    FitHeight(f, font.height > 0 ? font.height : sizes_.fixed_height);
  }
  if (font.width > 0) {
    // The asked-for average width, by stretching the glyphs.
    const int natural = QFontMetrics(f).averageCharWidth();
    if (natural > 0 && natural != font.width) {
      const std::int64_t stretch = static_cast<std::int64_t>(font.width) * 100 / natural;
      // QFont takes a stretch from 1 to 4000.
      f.setStretch(static_cast<int>(std::clamp<std::int64_t>(stretch, 1, 4000)));
    }
  }
  return f;
}

void FontBook::Measure(FontFace& face) {
  const QFontMetrics fm(face.font);
  ws::TextMetrics& m = face.metrics;
  m.ascent = fm.ascent();
  m.descent = fm.descent();
  m.height = m.ascent + m.descent;
  // The part of the cell beyond the em square. It needs a font sized in pixels, as QFontFor leaves
  // it, because pixelSize() is -1 for one sized in points.
  m.internal_leading = std::max(0, m.height - face.font.pixelSize());
  m.external_leading = std::max(0, fm.leading());
  m.fixed_pitch = face.font.fixedPitch();
  face.underline_offset = std::max(1, fm.underlinePos());
  face.underline_width = std::max(1, fm.lineWidth());
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const QChar c(face.oem ? OemGlyphChar(byte) : AnsiGlyphChar(byte));
    quint32 glyph = 0;
    int count = 1;
    // A byte that maps to no character, or a lookup that fails, ends up with glyph 0.
    if (c.unicode() != 0 && !face.raw.glyphIndexesForChars(&c, 1, &glyph, &count)) glyph = 0;
    face.glyphs[b] = glyph;
  }
  // Every cell of a fixed-pitch face is as wide as 'X': only that advance is
  // measured (each measured glyph is loaded).
  const QList<quint32> measured =
      m.fixed_pitch ? QList<quint32>{face.glyphs['X']}
                    : QList<quint32>(face.glyphs.begin(), face.glyphs.end());
  const QList<QPointF> adv = face.raw.advancesForGlyphIndexes(measured);
  for (qsizetype i = 0; i < measured.size(); ++i) {
    // In a proportional face the position in measured is the byte itself; in a fixed one the
    // single entry belongs to 'X'.
    const int b = m.fixed_pitch ? 'X' : static_cast<int>(i);
    face.advances[b] = i < adv.size() ? static_cast<int>(std::lround(adv[i].x())) : 0;
  }
  if (m.fixed_pitch) {
    const int cell = face.advances['X'];
    // Gives the advance of 'X' to all 256 bytes, so Width comes to the byte count times the cell.
    face.advances.fill(cell);
    m.ave_char_width = cell;
    m.max_char_width = cell;
  } else {
    m.ave_char_width = fm.averageCharWidth();
    m.max_char_width = *std::max_element(face.advances.begin(), face.advances.end());
  }
}

std::unique_ptr<FontFace> FontBook::Make(const ws::Font& font) const {
  auto face = std::make_unique<FontFace>();
  face->oem = font.stock == ws::StockFont::kOemFixed;
  face->font = QFontFor(font);
  face->raw = QRawFont::fromFont(face->font);
  // Measure reads oem, font and raw, so it must come after they are set.
  Measure(*face);
  return face;
}

const FontFace& FontBook::Face(const ws::Font& asked) {
  // A stock font ignores the other fields, so they must not split the cache.
  const ws::Font font = asked.stock == ws::StockFont::kNone ? asked : ws::Font::Stock(asked.stock);
  for (const auto& [key, face] : faces_) {
    if (key == font) return *face;
  }
  // The entries hold pointers, so growing faces_ moves only those, and references returned earlier
  // stay valid.
  faces_.emplace_back(font, Make(font));
  return *faces_.back().second;
}

ws::Size FontBook::TextExtent(const ws::Font& font, std::string_view text) {
  const FontFace& face = Face(font);
  // The height is that of the cell whatever the text holds, so an empty text has width 0 but full
  // height.
  return {face.Width(text), face.metrics.height};
}

}  // namespace kr::qt
