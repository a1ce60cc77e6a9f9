#include "core/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace kr {
namespace {

// Free format prints "%19.8f" and trims it in this width.
constexpr int kFreeWidth = 19;
constexpr int kFreeDecimals = 8;
constexpr int kFreeTrimWidth = 24;
// The exponential form of free format has width - 7 digits after the point.
constexpr int kExponentOverhead = 7;
// Bits of a double's significand.
constexpr int kMantissaBits = 53;
// Characters of a double printed in fixed or exponential form, apart from the
// digits after the point: sign, 309 integer digits, point, "e+308".
constexpr int kMaxDoubleChars = 320;
// Decimal places beyond which the exact text of every double is complete.
constexpr int kMaxExactDecimals = 1075;

// Blank-pads `text` to `width` as printf does: on the left, or on the right
// for a negative width (the "-" flag that "%%%d" writes for one).
std::string PadField(std::string text, int width) {
  const std::int64_t field = width < 0 ? -static_cast<std::int64_t>(width) : width;
  if (static_cast<std::int64_t>(text.size()) >= field) return text;
  const std::string blanks(static_cast<std::size_t>(field) - text.size(), ' ');
  return width < 0 ? text + blanks : blanks + text;
}

// printf("%*.*e") of a finite value in the C locale.
std::string PrintExponent(double value, int width, int precision) {
  std::string text(static_cast<std::size_t>(kMaxDoubleChars + precision), '\0');
  const std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), value,
                                               std::chars_format::scientific, precision);
  // The buffer holds the longest text of that precision, so r.ec is never set.
  text.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
  return PadField(std::move(text), width);
}

// Longest precision printed in a buffer on the stack; beyond it the buffer
// comes from the heap.
constexpr int kStackPrecision = 64;

// Digits of a whole number below 2^53 and the zeros after the point, appended
// to `out`. REQUIRES: magnitude is such a whole number, precision >= 0.
void AppendWhole(std::string& out, double magnitude, int precision) {
  char digits[24];
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(magnitude));
  out.append(digits, r.ptr);
  if (precision > 0) {
    out.push_back('.');
    out.append(static_cast<std::size_t>(precision), '0');
  }
}

bool IsSmallWhole(double magnitude) {
  return magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude);
}

// The exact decimal text of |value| (finite) with `precision` >= 0 places,
// rounded to nearest with ties to even, as printf rounds.
std::string PrintMagnitude(double value, int precision) {
  // A whole number below 2^53 is its integer's digits and the zeros after
  // the point: the common case (counters, codes) without the long buffer.
  const double magnitude = std::fabs(value);
  std::string text;
  if (IsSmallWhole(magnitude) && precision <= 40) {
    AppendWhole(text, magnitude, precision);
    return text;
  }
  if (precision <= kStackPrecision) {
    char buffer[kMaxDoubleChars + kStackPrecision];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                 std::chars_format::fixed, precision);
    // The buffer holds the longest text of that precision, so r.ec is never set.
    if (r.ec == std::errc()) text.assign(buffer, r.ptr);
    return text;
  }
  text.assign(static_cast<std::size_t>(kMaxDoubleChars + precision), '\0');
  const std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                               std::chars_format::fixed, precision);
  text.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
  return text;
}

// Binary digits after the point in the exact value of a finite double (0 for
// a whole number). Its exact decimal text has as many digits after the point,
// the last of them a 5.
int FractionBits(double value) {
  if (value == 0.0) return 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, kMantissaBits));
  const int bits = kMantissaBits - exponent - std::countr_zero(mantissa);
  return bits > 0 ? bits : 0;
}

// Adds one unit in the last place to a text of digits with at most one ".".
void IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// |value| (finite) rounded to a multiple of 10^places, half away from zero,
// as a whole number's digits. REQUIRES: places > 0.
std::string RoundToTens(double value, int places) {
  // The digits below the rounding digit never move the result, so the whole
  // part alone decides: 1249.9 rounds to hundreds as 1249 does.
  std::string digits = PrintMagnitude(std::trunc(value), 0);
  if (static_cast<std::size_t>(places) > digits.size()) return "0";
  const std::size_t cut = digits.size() - static_cast<std::size_t>(places);
  const bool up = digits[cut] >= '5';
  std::fill(digits.begin() + static_cast<std::ptrdiff_t>(cut), digits.end(), '0');
  if (up) {
    std::string head = digits.substr(0, cut);
    IncrementDigits(head);
    digits = head + digits.substr(cut);
  }
  return digits.find_first_not_of('0') == std::string::npos ? "0" : digits;
}

// The characters of a field of `width`: none for a negative one.
std::size_t FieldSize(int width) { return width > 0 ? static_cast<std::size_t>(width) : 0; }

// Free format (FormatNumber with decimals < 0), before the asterisk rule.
std::string FreeFormat(double value, int width, int decimals_setting) {
  std::string text = PadField(RoundedText(value, kFreeDecimals), kFreeWidth);
  TrimDecimals(text, kFreeTrimWidth, decimals_setting);
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  if (static_cast<std::int64_t>(text.size()) > width) {
    // A field narrower than the overhead gets no digits after the point
    // (printf would take a negative precision as its default of 6).
    return PrintExponent(value, width, std::max(0, width - kExponentOverhead));
  }
  return PadField(std::move(text), width > 0 ? width : 0);
}

}  // namespace

std::string RoundedText(double value, int decimals) {
  std::string text;
  if (decimals < 0) {
    text = RoundToTens(value, decimals < -kMaxDoubleChars ? kMaxDoubleChars + 1 : -decimals);
  } else if (decimals < kMaxExactDecimals && !IsSmallWhole(std::fabs(value)) &&
             FractionBits(value) == decimals + 1) {
    // Exactly halfway: the exact text ends in the 5 one place further.
    text = PrintMagnitude(value, decimals + 1);
    text.pop_back();
    if (decimals == 0) text.pop_back();  // the "."
    IncrementDigits(text);
  } else {
    text = PrintMagnitude(value, decimals);
  }
  const bool zero = text.find_first_of("123456789") == std::string::npos;
  return value < 0 && !zero ? "-" + text : text;
}

namespace {

// FormatNumber of a whole number below 2^53 with decimals >= 0 in a field of
// width >= 0, built straight into `out`: the text RoundedText and the padding
// give, without their intermediate strings. False, with `out` untouched, for
// any other number or field.
bool FormatWholeNumber(std::string& out, double value, int width, int decimals, bool terminate) {
  const double magnitude = std::fabs(value);
  if (width < 0 || decimals < 0 || decimals > 40 || !IsSmallWhole(magnitude)) return false;
  char digits[24];
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(magnitude));
  const auto count = static_cast<std::size_t>(r.ptr - digits);
  // A whole number shows a digit other than 0 unless it is 0, which carries
  // no sign (and -0 was made 0 before).
  const bool negative = value < 0;
  const std::size_t length =
      (negative ? 1 : 0) + count + (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0);
  const auto field = static_cast<std::size_t>(width);
  const std::size_t n = std::max(length, field);
  if (n > field + static_cast<std::size_t>(decimals) + 1) {
    out.assign(field, '*');
    return true;
  }
  out.assign(n - length, ' ');
  if (negative) out.push_back('-');
  out.append(digits, count);
  if (decimals > 0) {
    out.push_back('.');
    out.append(static_cast<std::size_t>(decimals), '0');
  }
  const std::size_t keep = field + (terminate ? 1 : 0);
  if (out.size() > keep) out.resize(keep);
  return true;
}

}  // namespace

void FormatNumberTo(std::string& out, double value, int width, int decimals, bool terminate,
                    int decimals_setting) {
  const std::int64_t w = width;
  if (w + decimals >= kNumberTextLimit) {
    out.assign(kTooLong);
    return;
  }
  // Not a number the field can show; printf would write "nan" or "inf".
  if (!std::isfinite(value)) {
    out.assign(FieldSize(width), '*');
    return;
  }
  if (value == 0.0) value = 0.0;  // -0 prints as 0
  if (FormatWholeNumber(out, value, width, decimals, terminate)) return;
  std::string text = decimals < 0 ? FreeFormat(value, width, decimals_setting)
                                  : PadField(RoundedText(value, decimals), width);
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  if (n > w + decimals + 1) {
    out.assign(FieldSize(width), '*');
    return;
  }
  const std::int64_t keep = w + (terminate ? 1 : 0);
  if (n > keep) text.resize(keep > 0 ? static_cast<std::size_t>(keep) : 0);
  out = std::move(text);
}

std::string FormatNumber(double value, int width, int decimals, bool terminate,
                         int decimals_setting) {
  std::string text;
  FormatNumberTo(text, value, width, decimals, terminate, decimals_setting);
  return text;
}

int TrimDecimals(std::string& text, int width, int decimals_setting) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return 0;
  const std::size_t length = text.size();
  // The loop stops at the "." at the latest: it is neither "0" nor blank.
  std::size_t end = length;  // one past the last character kept
  while (text[end - 1] == '0' || text[end - 1] == ' ') text[--end] = ' ';
  if (end - 1 == dot) {
    text[--end] = ' ';
  } else if (static_cast<std::int64_t>(end - 1 - dot) ==
                 static_cast<std::int64_t>(decimals_setting) - 1 &&
             end < length) {
    text[end++] = '0';
  }
  const std::size_t first = text.find_first_not_of(' ');
  const std::string kept = first == std::string::npos ? "" : text.substr(first, end - first);
  text = std::string(length - kept.size(), ' ') + kept;
  // The cut to width drops leading blanks only (see the header).
  const std::size_t target = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (text.size() > target) {
    const std::size_t blanks = text.size() - kept.size();
    text.erase(0, std::min(blanks, text.size() - target));
  }
  const std::size_t new_dot = text.find('.');
  return new_dot == std::string::npos ? 0 : static_cast<int>(text.size() - new_dot - 1);
}

std::string DisplayNumber(double value, int recorded_width, int recorded_decimals, bool fixed,
                          int decimals_setting) {
  const int width = recorded_width > 0 ? recorded_width : kDefaultNumberWidth;
  const int decimals = fixed ? decimals_setting : (recorded_decimals >= 0 ? recorded_decimals : -1);
  std::string text = FormatNumber(value, width, decimals, /*terminate=*/true, decimals_setting);
  if (fixed) TrimDecimals(text, width, decimals_setting);
  return text;
}

std::string DisplayInteger(std::int16_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%17d", static_cast<int>(value));
  return text;
}

}  // namespace kr
