// Text standing where a value is expected: which kind of value a Character
// text counts as, and the decimal reading of a text as a number (VAL and the
// take-number operation).
#ifndef KR_CORE_TEXT_VALUE_H_
#define KR_CORE_TEXT_VALUE_H_

#include <cstdint>
#include <string_view>

namespace kr {

// The kind a text classifies as; the values are the value tags.
enum class TextClass : std::uint16_t {
  kLogical = 6,
  kDate = 7,
  kNumeric = 8,
  kCharacter = 9,
};

// A one-character text from "YNTFyntf" is Logical; a text of 8 to 10
// characters that IsDateText accepts in `date_style` is Date; otherwise a text
// whose first character is a letter is Character and any other text, the empty
// one included, is Numeric. Letters are the ASCII letters only, as for ISALPHA:
// a text that starts with a byte of 128-255 (an accented cp1252 letter, say) is
// Numeric, and reads as 0.
TextClass ClassifyText(std::string_view text, int date_style);

// The number at the start of `text` as the C library's atof reads decimal
// text: white space skipped, an optional sign, digits with an optional point,
// an optional exponent (taken only when a digit follows the "e" and its sign);
// reading stops at the first character that does not fit, and a text without
// digits gives 0. The forms atof did not know are not read: "inf", "nan" and
// "0x10" give 0, 0 and 0. A magnitude beyond the double range gives an
// infinity, one below it 0, as atof did. Independent of the process locale.
double TextToNumber(std::string_view text);

}  // namespace kr

#endif  // KR_CORE_TEXT_VALUE_H_
