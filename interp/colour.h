// Colour attributes: the colour strings of SET COLOR and the default colours.
// An attribute is one byte, foreground in the low nibble and background in
// the high nibble; in each nibble bit 0 is blue, bit 1 green, bit 2 red and
// bit 3 bright. Pure functions.
#ifndef KR_INTERP_COLOUR_H_
#define KR_INTERP_COLOUR_H_

#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "base/status.h"

namespace kr::interp {

// A colour string that does not parse (104: syntax error or invalid operand).
inline constexpr int kBadColourString = err::kNotALogicalOperand;

// The attributes a colour string gives, -1 for an item that is absent. The
// sums are not limited to a byte ("W+/W+" gives 271); users take the low byte.
struct ColourItems {
  std::int16_t standard = -1;  // standard and say colour
  std::int16_t enhanced = -1;  // enhanced colour
  std::int16_t border = -1;    // border colour
  bool operator==(const ColourItems&) const = default;
};

// Reads a colour string, case-insensitively. Items are separated by commas:
// the first three give the attributes, a fourth is read and ignored, a fifth
// is an error. Each item starts at 0 and at the foreground; its characters
// apply in turn:
//   blank 0 N X   nothing (black)
//   B G R Y W     + 1, 2, 4, 14, 15 at the current position (foreground, or
//                 background after '/', there 16 times as much)
//   U +1    + +8    * +128    I the item becomes 112
//   /             moves to the background; twice in one item is an error
// Any other character ends the text. An item with no characters between two
// commas is 0; an item not given, or an empty last one, is absent.
Result<ColourItems> ParseColour(std::string_view text);

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// The colours of the host's windows: their background and their text.
inline constexpr Rgb kWindowColour{255, 255, 255};
inline constexpr Rgb kWindowTextColour{0, 0, 0};

struct DefaultAttributes {
  std::uint8_t standard;  // standard and say colour
  std::uint8_t enhanced;  // enhanced colour and its companions
};

// The colours a program starts with and SET COLOR's reset forms return to.
// On a colour display each system colour becomes a nibble (red, green and
// blue bits for nonzero components, the bright bit when any component is
// above 128); standard = background * 16 + foreground and enhanced is its
// complement. On a monochrome display: 240 and 15.
DefaultAttributes DefaultColours(bool colour_display, Rgb window = kWindowColour,
                                 Rgb text = kWindowTextColour);

// The attribute SET COLOR stores for `attribute`: itself on a colour display;
// on a monochrome one 15 (white on black) for a foreground below 4, else 240.
std::int16_t DisplayAttribute(std::int16_t attribute, bool colour_display);

}  // namespace kr::interp

#endif  // KR_INTERP_COLOUR_H_
