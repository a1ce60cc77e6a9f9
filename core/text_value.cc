/*
 * Sorts a text into a value kind and reads the decimal number at its start; the two entry points
 * do not call each other. The number reader marks off the longest valid prefix by hand and lets
 * from_chars convert it. LeadingMagnitude comes in only when the result does not fit a double.
 */
#include "core/text_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "core/date_text.h"

namespace kr {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal exponent of the first significant digit of `mantissa` (digits with
// at most one point), plus `exponent`: >= 0 means a magnitude of at least 1.
// An all-zero mantissa counts as below 1.
std::int64_t LeadingMagnitude(std::string_view mantissa, std::int64_t exponent) {
  const std::size_t point = mantissa.find('.');
  const std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return -1;
  // Before the point, "1000" gives 4 - 0 - 1 = 3; behind it, "0.001" has first = 4 and one integer
  // digit, so -(4 - 1) = -3.
  const std::int64_t position = first < integer_digits
                                    ? static_cast<std::int64_t>(integer_digits - first) - 1
                                    : -static_cast<std::int64_t>(first - integer_digits);
  return position + exponent;
}

}  // namespace

TextClass ClassifyText(std::string_view text, int date_style) {
  // This test must precede the letter test below, which would make "Y" a Character.
  if (text.size() == 1 && std::string_view("YNTFyntf").find(text[0]) != std::string_view::npos) {
    return TextClass::kLogical;
  }
  if (text.size() >= 8 && text.size() <= 10 && IsDateText(text, date_style)) {
    return TextClass::kDate;
  }
  return !text.empty() && IsAsciiLetter(text[0]) ? TextClass::kCharacter : TextClass::kNumeric;
}

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return 0.0;
  const std::size_t mantissa_end = i;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // A second index looks ahead, so "1e+" leaves i on the "e" and the prefix stays "1".
    std::size_t j = i + 1;
    const bool minus = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      for (; j < text.size() && IsDigit(text[j]); ++j) {
        // Further digits are still consumed, but the value stops at 999999 at most, so a long run
        // of digits cannot overflow.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
      }
      if (minus) exponent = -exponent;
      i = j;
    }
  }
  // from_chars reads exactly this prefix (no sign, no hex or named forms left).
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(text.data() + start, text.data() + i, value);
  // from_chars leaves value untouched here and reports overflow and underflow alike, so the
  // magnitude decides: "1e400" gives 400 and infinity, "1e-400" gives -400 and 0.
  if (r.ec == std::errc::result_out_of_range) {
    const std::string_view mantissa = text.substr(start, mantissa_end - start);
    value = LeadingMagnitude(mantissa, exponent) >= 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace kr
