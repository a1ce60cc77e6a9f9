// Colour attributes and their colours.
#include "ui/colours.h"

namespace kr::ui {

ws::Color NibbleColour(int nibble, bool colour_display) {
  const int level = (nibble & 0x8) != 0 ? 255 : 128;
  const int r = (nibble & 0x4) != 0 ? level : 0;
  const int g = (nibble & 0x2) != 0 ? level : 0;
  const int b = (nibble & 0x1) != 0 ? level : 0;
  // On a monochrome display white takes three dim primaries (384) or two bright ones (510); two
  // dim (256) or one bright (255) stay black.
  if (!colour_display) return r + g + b < 383 ? ws::Rgb(0, 0, 0) : ws::Rgb(255, 255, 255);
  return ws::Rgb(r, g, b);
}

std::uint8_t ReduceForDisplay(std::uint8_t attribute, bool colour_display) {
  if (colour_display) return attribute;
  // Only the foreground nibble counts: 0x70 has foreground 0 and gives 15.
  return (attribute & 0x0F) < 4 ? 15 : 240;
}

int ColourNibble(ws::Color c) {
  int nibble = 0;
  if (c.r != 0) nibble |= 0x4;
  if (c.g != 0) nibble |= 0x2;
  if (c.b != 0) nibble |= 0x1;
  // Exactly 128 stays dim, which matches the level NibbleColour gives a primary without the bright
  // bit.
  if (c.r > 128 || c.g > 128 || c.b > 128) nibble |= 0x8;
  return nibble;
}

Attributes DefaultAttributes(ws::Color window, ws::Color window_text, bool colour_display) {
  Attributes a;
  if (!colour_display) {
    a.standard = a.say = 240;
    a.enhanced = a.saved_enhanced = 15;
    return a;
  }
  const auto normal =
      static_cast<std::uint8_t>(ColourNibble(window) * 16 + ColourNibble(window_text));
  a.standard = a.say = normal;
  // The complement is computed as an int; the cast keeps the low byte, so 0x16 becomes 0xE9.
  a.enhanced = a.saved_enhanced = static_cast<std::uint8_t>(~normal);
  return a;
}

}  // namespace kr::ui
