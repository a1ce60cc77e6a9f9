// The output font table.
#include "ui/font_table.h"

#include <algorithm>

namespace kr::ui {
namespace {

// Longer face names are cut to this many characters by Define.
constexpr int kFaceLimit = 25;
constexpr int kPixelsPerInch = 96;  // the screen's logical resolution
constexpr int kPointsPerInch = 72;

}  // namespace

FontTable::FontTable() {
  struct Builtin {
    int weight;
    int points;
    bool roman;
  };
  // The position in the table is the font number, so rows must keep their order.
  static constexpr Builtin kBuiltins[kFontCount] = {
      {400, 10, false},  // 0: the stock font
      {400, 8, false},  {400, 10, false}, {400, 12, false}, {400, 8, true},   {400, 10, true},
      {400, 12, true},  {700, 8, false},  {700, 10, false}, {700, 12, false}, {700, 18, false},
      {700, 24, false}, {700, 8, true},   {700, 10, true},  {700, 12, true},  {700, 24, true},
  };
  for (int i = 0; i < kFontCount; ++i) {
    entries_[i].weight = kBuiltins[i].weight;
    entries_[i].points = kBuiltins[i].points;
    entries_[i].roman = kBuiltins[i].roman;
  }
  entries_[0].stock = true;
  entries_[0].fixed_pitch = true;
}

const FontEntry& FontTable::entry(int number) const {
  // Any number out of range falls back to font 0, so callers get a valid reference.
  return entries_[number >= 0 && number < kFontCount ? number : 0];
}

bool FontTable::Define(int number, std::string_view face, int points, std::string_view style) {
  if (number < 0 || number >= kFontCount) return false;
  // Starts from a new entry, so nothing of the earlier definition survives.
  FontEntry e;
  e.face = std::string(face.substr(0, kFaceLimit));
  // At least one point, so the pixel height computed in FontFor cannot be zero.
  e.points = std::max(points, 1);
  // Reads at most three letters and stops at a space: "B I" gives bold without italic.
  for (std::size_t i = 0; i < style.size() && i < 3 && style[i] != ' '; ++i) {
    // Setting bit 0x20 makes ASCII capitals lowercase, so either case is accepted.
    switch (style[i] | 0x20) {
      case 'a':
        e.oem = false;
        break;
      case 'b':
        e.weight = ws::kWeightBold;
        break;
      case 'f':
        e.fixed_pitch = true;
        break;
      case 'i':
        e.italic = true;
        break;
      case 'o':
        e.oem = true;
        break;
      case 'v':
        e.fixed_pitch = false;
        break;
      default:
        break;  // D (quality) and unknown letters change nothing here
    }
  }
  entries_[number] = e;
  return true;
}

ws::Font FontTable::FontFor(int number, bool terminal_font) const {
  const FontEntry& e = entry(number);
  if (e.stock)
    return ws::Font::Stock(terminal_font ? ws::StockFont::kOemFixed : ws::StockFont::kSystemFixed);
  ws::Font f;
  f.stock = ws::StockFont::kNone;
  // Adding half the divisor rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11, where
  // plain division would give 10.
  f.height = (e.points * kPixelsPerInch + kPointsPerInch / 2) / kPointsPerInch;
  f.weight = e.weight;
  f.italic = e.italic;
  f.fixed_pitch = e.fixed_pitch;
  // A given face wins, then fixed pitch, then roman.
  f.face = !e.face.empty() ? e.face : e.fixed_pitch ? "Courier" : e.roman ? "Tms Rmn" : "Helv";
  return f;
}

}  // namespace kr::ui
