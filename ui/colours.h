// Colour attributes and the colours they stand for. An attribute is one
// byte: foreground in the low nibble, background in the high nibble; in each
// nibble bit 0 is blue, bit 1 green, bit 2 red and bit 3 bright.
#ifndef KR_UI_COLOURS_H_
#define KR_UI_COLOURS_H_

#include <cstdint>

#include "platform/ws/geometry.h"

namespace kr::ui {

// The colour of one nibble: each primary whose bit is set is 255 when the
// bright bit is set, else 128; a clear primary is 0. On a display without
// colours the result is black when the three components sum below 383 and
// white otherwise.
ws::Color NibbleColour(int nibble, bool colour_display);

inline ws::Color ForegroundColour(std::uint8_t attribute, bool colour_display) {
  return NibbleColour(attribute & 0x0F, colour_display);
}
inline ws::Color BackgroundColour(std::uint8_t attribute, bool colour_display) {
  return NibbleColour(attribute >> 4, colour_display);
}

// An attribute given by a colour statement, as the display can show it: on
// a colour display unchanged; on a monochrome one 15 (bright white on
// black) for a foreground nibble below 4, else 240 (black on bright white).
std::uint8_t ReduceForDisplay(std::uint8_t attribute, bool colour_display);

// The attributes the process draws with.
struct Attributes {
  std::uint8_t standard = 0x0F;        // ?/?? output, clearing, new lines
  std::uint8_t say = 0x0F;             // @ ... SAY
  std::uint8_t enhanced = 0xF0;        // GET fields
  std::uint8_t saved_enhanced = 0xF0;  // restored when intensity comes back on
};

// The start-up attributes from the system's window colours: each colour
// becomes a nibble (a primary's bit when that component is not 0, bright
// when any component is above 128); standard and say are background * 16 +
// foreground, the enhanced ones its complement. Monochrome: 240 and 15.
Attributes DefaultAttributes(ws::Color window, ws::Color window_text, bool colour_display);

// The nibble a colour is nearest to by the rule above.
int ColourNibble(ws::Color c);

}  // namespace kr::ui

#endif  // KR_UI_COLOURS_H_
