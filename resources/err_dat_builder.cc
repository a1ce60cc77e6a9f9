/*
 * Turns the readable list of error texts into the fixed-size ERR.DAT image. ParseErrTexts cuts the
 * source into lines and passes those with content to ParseLine, which reads the number and the
 * fatal mark, has CheckText judge the text and then fills the table entry. The entry's `line`
 * doubles as the "already given" flag: zero means not seen, which serves both the duplicate check
 * and the final search for gaps. BuildErrDat does no checking of its own, so it must be given a
 * table that parsed without a fault.
 */
#include "resources/err_dat_builder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kr::resources {
namespace {

constexpr std::string_view kHeader = "Run-time error texts";
constexpr std::string_view kFatalMark = "[F]";

// Takes an unsigned char so that a byte such as 0xE9 prints as "0xE9" and not as a sign-extended
// int.
std::string Hex(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// Why `text` cannot be the message of error `number`, or nullopt.
std::optional<std::string> CheckText(std::string_view text, int number) {
  const std::string which = "text of error " + std::to_string(number);
  if (text.empty()) return "no text after error number " + std::to_string(number);
  if (text.size() > kTextSize) {
    return which + " is " + std::to_string(text.size()) + " characters long, more than 60";
  }
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative; the cast makes the range test and the
    // reported value right for them.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E)
      return which + " has the byte " + Hex(byte) + ", not printable ASCII";
  }
  // The empty text has already been refused, so back() has a character to look at.
  if (text.back() == ' ') return which + " ends in a blank";
  if (text.back() == '.') return which + " ends in a period; the run time adds one";
  return std::nullopt;
}

// Parses one line that is neither blank nor a comment into `table`.
std::optional<std::string> ParseLine(std::string_view line, int line_number, ErrTable& table) {
  std::size_t i = 0;
  int number = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    // Stops adding digits once the number is past 165, so a long run cannot overflow: twenty nines
    // stay at 999. `i` still moves on, and the message can quote the digits as written.
    if (number <= kErrorCount) number = number * 10 + (line[i] - '0');
    ++i;
  }
  if (i == 0) return std::string("expected an error number at the start of the line");
  if (number < 1 || number > kErrorCount) {
    return "error number " + std::string(line.substr(0, i)) + " is outside 1-165";
  }
  // A line that ends right after the number passes here and is refused by CheckText as having no
  // text.
  if (i < line.size() && line[i] != ' ')
    return std::string("expected a blank after the error number");
  while (i < line.size() && line[i] == ' ') ++i;
  std::string_view rest = line.substr(i);
  bool fatal = false;
  // The mark counts only when a blank or the end of the line follows, so "[F]x is text" is an
  // ordinary text.
  if (rest.substr(0, kFatalMark.size()) == kFatalMark &&
      (rest.size() == kFatalMark.size() || rest[kFatalMark.size()] == ' ')) {
    fatal = true;
    // For "[F]" alone the search gives npos; min() turns that into the full length, leaving an
    // empty text for CheckText to refuse.
    rest.remove_prefix(std::min(rest.find_first_not_of(' ', kFatalMark.size()), rest.size()));
  }
  if (const std::optional<std::string> fault = CheckText(rest, number)) return fault;
  ErrText& entry = table[number - 1];
  if (entry.line != 0) {
    return "error " + std::to_string(number) + " is already given on line " +
           std::to_string(entry.line);
  }
  // Stored only after every check has passed, so a refused line never changes the table.
  entry = ErrText{std::string(rest), fatal, line_number};
  return std::nullopt;
}

}  // namespace

std::optional<SourceError> ParseErrTexts(std::string_view source, ErrTable& table) {
  table = ErrTable{};
  int line_number = 0;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    ++line_number;
    // The CR must go before the tests below, or a blank line with a CR LF end would be taken for
    // content and a text would end in a nonprintable byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(' ');
    // Leading blanks are allowed only before '#' or on a blank line. An entry is passed on with
    // its blanks and must start with a digit.
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (std::optional<std::string> fault = ParseLine(line, line_number, table)) {
      return SourceError{line_number, std::move(*fault)};
    }
  }
  for (int n = 1; n <= kErrorCount; ++n) {
    if (table[n - 1].line == 0) {
      return SourceError{line_number, "no text for error " + std::to_string(n)};
    }
  }
  return std::nullopt;
}

std::string BuildErrDat(const ErrTable& table) {
  // Filling with blanks first supplies the padding of each text and the unread byte 60; the loop
  // writes only texts and marks.
  std::string image(kErrDatSize, ' ');
  image.replace(0, kHeader.size(), kHeader);
  for (int n = 1; n <= kErrorCount; ++n) {
    const ErrText& entry = table[n - 1];
    // Record 1 starts at 62 + 36 = 98, right after the header; record 165 starts at 10266 and its
    // mark is the last byte, 10327.
    const std::size_t record = kRecordSize * n + kRecordBase;
    const std::string_view text = std::string_view(entry.text).substr(0, kTextSize);
    image.replace(record, text.size(), text);
    image[record + kFatalOffset] = entry.fatal ? '1' : '0';
  }
  return image;
}

}  // namespace kr::resources
