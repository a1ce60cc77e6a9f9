// The fonts of the Qt host: every font description resolves to one of the
// DejaVu faces at a pixel size, with its metrics and a glyph for each byte.
//
// Text is drawn the same on every machine:
// - the faces are the six files of fonts-dejavu-core and nothing else:
//   session.cc gives fontconfig a configuration holding only them and no
//   rules, so neither the machine's nor the user's font settings (the
//   autohinter, emboldening, other faces) apply; italics are slanted by
//   FreeType from the upright faces;
// - glyphs are rendered one bit deep (no antialiasing, so no gamma, LCD or
//   sub-pixel settings), hinted fully by the fonts' own TrueType
//   instructions with FreeType's default engine (FREETYPE_PROPERTIES is
//   cleared at start-up);
// - no shaping, kerning or fallback fonts: every byte is one glyph, placed
//   by us at whole-pixel advances, and in a fixed-pitch font at exact
//   multiples of the cell width;
// - sizes are pixel sizes (never points), so the screen's resolution plays
//   no part.
// The same Debian FreeType and Qt then give the same pixels everywhere.
#ifndef KR_PLATFORM_QT_FONT_BOOK_H_
#define KR_PLATFORM_QT_FONT_BOOK_H_

#include <QtGui/QFont>
#include <QtGui/QRawFont>
#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/font_sizes.h"
#include "platform/ws/surface.h"

namespace kr::qt {

// One resolved font.
struct FontFace {
  QFont font;
  QRawFont raw;
  ws::TextMetrics metrics;
  bool oem = false;          // bytes are OEM (cp437)
  int underline_offset = 0;  // below the base line
  int underline_width = 1;
  std::array<quint32, 256> glyphs{};
  std::array<int, 256> advances{};  // whole pixels; all the cell width when fixed

  int Width(std::string_view text) const;
};

// The three families the faces come from.
enum class Family : std::uint8_t { kMono, kSans, kSerif };

// The family a face name asks for ("Courier" is mono, "Tms Rmn" serif,
// "Helv" sans); an unknown face gives mono when fixed pitch is asked for,
// sans otherwise. Case does not matter.
Family FamilyOfFace(std::string_view face, bool fixed_pitch);

class FontBook : public ws::Fonts {
 public:
  explicit FontBook(const FontSizes& sizes = {}) : sizes_(sizes) {}

  // The face for a description; it lives as long as the book.
  const FontFace& Face(const ws::Font& font);

  ws::TextMetrics Metrics(const ws::Font& font) override { return Face(font).metrics; }
  ws::Size TextExtent(const ws::Font& font, std::string_view text) override;

 private:
  QFont QFontFor(const ws::Font& font) const;
  static void Measure(FontFace& face);
  std::unique_ptr<FontFace> Make(const ws::Font& font) const;
  FontSizes sizes_;
  std::vector<std::pair<ws::Font, std::unique_ptr<FontFace>>> faces_;
};

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_FONT_BOOK_H_
