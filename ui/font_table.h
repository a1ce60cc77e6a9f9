// The sixteen output fonts of a program. Font 0 is the consoles' own font
// (a stock fixed font); the others are created fonts that output in them
// places text at pixel positions.
#ifndef KR_UI_FONT_TABLE_H_
#define KR_UI_FONT_TABLE_H_

#include <array>
#include <string>
#include <string_view>

#include "platform/ws/surface.h"

namespace kr::ui {

inline constexpr int kFontCount = 16;

struct FontEntry {
  bool stock = false;  // use the consoles' stock fixed font
  int weight = ws::kWeightNormal;
  int points = 10;
  std::string face;  // up to 25 characters; empty: the family decides
  bool italic = false;
  bool oem = false;  // drawn in the OEM code page
  bool fixed_pitch = false;
  bool roman = false;  // the serif family when no face is named
};

class FontTable {
 public:
  FontTable();

  // Numbers outside 0..15 give entry 0.
  const FontEntry& entry(int number) const;

  // Redefines a font: the face (cut to 25 characters), the size in points
  // (at least 1) and up to three style letters (stopping at a blank): A ANSI,
  // B bold, D default quality, F fixed pitch, I italic, O OEM, V variable
  // pitch. Numbers outside 0..15 are ignored (false).
  bool Define(int number, std::string_view face, int points, std::string_view style);

  // The description to select for a font number; a stock entry gives the
  // OEM fixed font when `terminal_font` is on, else the system fixed font.
  ws::Font FontFor(int number, bool terminal_font) const;

 private:
  std::array<FontEntry, kFontCount> entries_;
};

}  // namespace kr::ui

#endif  // KR_UI_FONT_TABLE_H_
