// Scanning long texts: the lines of MEMOLINE and MLCOUNT, and the tokens of
// GETTOKEN and BACKTOKEN.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "functions/text_functions.h"
#include "interp/machine.h"

namespace kr::functions {
namespace {

// One line: its characters are [begin, end) and the next line starts at next.
struct Line {
  std::size_t begin, end, next;
};

// The line that starts at `at`. A CR ends the line and is consumed with one
// LF after it, unless the line was already full: that CR then ends the next,
// empty, line. Every line consumes at least one character (width >= 1).
Line LineAt(std::string_view text, std::size_t at, std::size_t width) {
  std::size_t end = at;
  while (end < text.size() && end - at < width && text[end] != '\r') ++end;
  std::size_t next = end;
  if (next < text.size() && end - at < width) {  // stopped at a CR
    ++next;
    if (next < text.size() && text[next] == '\n') ++next;
  }
  return {at, end, next};
}

std::size_t LineWidth(int width) {
  return static_cast<std::size_t>(std::min<int>(width, static_cast<int>(interp::kMaxText)));
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string MemoLine(std::string_view text, int width, int line) {
  if (width < 1 || line < 1) return "";
  const std::size_t w = LineWidth(width);
  std::size_t at = 0;
  for (int k = 1; k < line; ++k) {
    if (at >= text.size()) return "";
    at = LineAt(text, at, w).next;
  }
  if (at >= text.size()) return "";
  Line l = LineAt(text, at, w);
  if (l.end == l.begin) return " ";
  return std::string(text.substr(l.begin, l.end - l.begin));
}

int MemoLineCount(std::string_view text, int width) {
  if (width < 1) return 0;
  const std::size_t w = LineWidth(width);
  int count = 0;
  for (std::size_t at = 0; at < text.size(); at = LineAt(text, at, w).next) ++count;
  return count;
}

TokenScan ScanToken(std::string_view text, std::string_view delimiters, int position, int direction,
                    bool skip_blanks, std::size_t capacity) {
  TokenScan scan;
  const long n = static_cast<long>(text.size());
  long i = position - 1L;
  if (i < 0 || i >= n) return scan;
  auto is_delimiter = [&](long at) { return delimiters.find(text[at]) != std::string_view::npos; };
  auto inside = [&](long at) { return at >= 0 && at < n; };
  if (position == 1 && is_delimiter(0)) {
    scan.next = direction > 0 ? 2 : 0;
    return scan;
  }
  if (skip_blanks)
    while (inside(i) && IsBlankOrTab(text[i])) i += direction;
  if (inside(i) && is_delimiter(i)) i += direction;
  while (inside(i) && !is_delimiter(i) && scan.token.size() < capacity) {
    scan.token += text[i];
    i += direction;
  }
  // Kept as it always was: a backward token of over 200 characters stays in
  // the order it was collected in.
  if (direction < 0 && scan.token.size() <= 200) std::reverse(scan.token.begin(), scan.token.end());
  if (inside(i))
    scan.next = static_cast<int>(i + 1);
  else if (direction > 0 && !scan.token.empty())
    scan.next = static_cast<int>(n + 1);
  return scan;
}

}  // namespace kr::functions
