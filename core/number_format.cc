#include "core/number_format.h"

#include <algorithm>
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
// printf's precision when a negative one is given.
constexpr int kDefaultPrecision = 6;
// Characters of a double printed in fixed or exponential form, apart from the
// digits after the point: sign, 309 integer digits, point, "e+308".
constexpr std::size_t kMaxDoubleChars = 320;

// Blank-pads `text` to `width` as printf does: on the left, or on the right
// for a negative width (the "-" flag that "%%%d" writes for one).
std::string PadField(std::string text, int width) {
  const std::int64_t field = width < 0 ? -static_cast<std::int64_t>(width) : width;
  if (static_cast<std::int64_t>(text.size()) >= field) return text;
  const std::string blanks(static_cast<std::size_t>(field) - text.size(), ' ');
  return width < 0 ? text + blanks : blanks + text;
}

// printf("%*.*f") or printf("%*.*e") of a finite value in the C locale.
std::string PrintFloat(double value, int width, int precision, std::chars_format format) {
  if (precision < 0) precision = kDefaultPrecision;
  std::string text(kMaxDoubleChars + static_cast<std::size_t>(precision), '\0');
  const std::to_chars_result r =
      std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
  // The buffer holds the longest text of that precision, so r.ec is never set.
  text.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
  return PadField(std::move(text), width);
}

std::string Asterisks(int width) { return std::string(width > 0 ? width : 0, '*'); }

// Free format (FormatNumber with decimals < 0), before the asterisk rule.
std::string FreeFormat(double value, int width, int decimals_setting) {
  std::string text = PrintFloat(value, kFreeWidth, kFreeDecimals, std::chars_format::fixed);
  TrimDecimals(text, kFreeTrimWidth, decimals_setting);
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  if (static_cast<std::int64_t>(text.size()) > width) {
    return PrintFloat(value, width, width - kExponentOverhead, std::chars_format::scientific);
  }
  return PadField(std::move(text), width > 0 ? width : 0);
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals, bool terminate,
                         int decimals_setting) {
  const std::int64_t w = width;
  if (w + decimals >= kNumberTextLimit) return kTooLong;
  // Not a number the field can show; printf would write "nan" or "inf".
  if (!std::isfinite(value)) return Asterisks(width);
  std::string text = decimals < 0 ? FreeFormat(value, width, decimals_setting)
                                  : PrintFloat(value, width, decimals, std::chars_format::fixed);
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  if (n > w + decimals + 1) return Asterisks(width);
  const std::int64_t keep = w + (terminate ? 1 : 0);
  if (n > keep) text.resize(keep > 0 ? static_cast<std::size_t>(keep) : 0);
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
