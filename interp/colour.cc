#include "interp/colour.h"

#include <array>

namespace kr::interp {
namespace {

constexpr int kMaxItems = 4;  // the fourth is read and dropped

// The item after colour character `c` (not '/'); -1 when `c` is not one.
int Apply(char c, int item, int shift) {
  switch (c) {
    case ' ':
    case '0':
    case 'N':
    case 'X':
      return item;
    case 'B':
      return item + (1 << shift);
    case 'G':
      return item + (2 << shift);
    case 'R':
      return item + (4 << shift);
    case 'Y':
      return item + (14 << shift);
    case 'W':
      return item + (15 << shift);
    case 'U':
      return item + 1;
    case '+':
      return item + 8;
    case '*':
      return item + 128;
    case 'I':
      return 112;
    default:
      return -1;
  }
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Result<ColourItems> ParseColour(std::string_view text) {
  std::array<int, kMaxItems> items{-1, -1, -1, -1};
  int index = 0;
  int item = 0;
  int shift = 0;  // 0 at the foreground, 4 at the background
  bool has_characters = false;
  for (char raw : text) {
    char c = Upper(raw);
    if (c == ',') {
      items[index] = item;  // an empty item between commas is 0
      if (++index == kMaxItems) return Status::Error(kBadColourString, "a fifth colour item");
      item = 0;
      shift = 0;
      has_characters = false;
      continue;
    }
    if (c == '/') {
      if (shift != 0) return Status::Error(kBadColourString, "two slashes in a colour item");
      shift = 4;
    } else {
      int next = Apply(c, item, shift);
      if (next < 0) break;  // any other character ends the text
      item = next;
    }
    has_characters = true;
  }
  // The item being read is the last: present only when it has characters.
  if (has_characters) items[index] = item;
  ColourItems result;
  result.standard = static_cast<std::int16_t>(items[0]);
  result.enhanced = static_cast<std::int16_t>(items[1]);
  result.border = static_cast<std::int16_t>(items[2]);
  return result;
}

namespace {

int Nibble(Rgb c) {
  int n = 0;
  if (c.red != 0) n |= 4;
  if (c.green != 0) n |= 2;
  if (c.blue != 0) n |= 1;
  if (c.red > 128 || c.green > 128 || c.blue > 128) n |= 8;
  return n;
}

}  // namespace

DefaultAttributes DefaultColours(bool colour_display, Rgb window, Rgb text) {
  if (!colour_display) return {240, 15};
  auto standard = static_cast<std::uint8_t>(Nibble(window) * 16 + Nibble(text));
  return {standard, static_cast<std::uint8_t>(~standard)};
}

std::int16_t DisplayAttribute(std::int16_t attribute, bool colour_display) {
  if (colour_display) return attribute;
  return (attribute & 0x0F) < 4 ? 15 : 240;
}

}  // namespace kr::interp
