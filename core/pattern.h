// The wildcard match of the LIKE operator and of the RELEASE ALL LIKE/EXCEPT
// skeletons: '*' and '?' over a text, without copying either.
#ifndef KR_CORE_PATTERN_H_
#define KR_CORE_PATTERN_H_

#include <cctype>
#include <string_view>

namespace kr {

// True when `text` matches `pattern`. '?' matches any one character; '*'
// followed by a character c skips the text up to the first c (looked for in
// upper case first, then in lower case) and matches it; a '*' that ends the
// pattern matches whatever text remains, but not an exhausted text. Any other
// pattern character must equal the text character exactly.
inline bool PatternMatches(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  while (t < text.size()) {
    if (p == pattern.size()) return false;
    char pc = pattern[p];
    if (pc == '*') {
      if (++p == pattern.size()) return true;
      unsigned char want = static_cast<unsigned char>(pattern[p]);
      std::string_view rest = text.substr(t);
      std::size_t at = rest.find(static_cast<char>(std::toupper(want)));
      if (at == std::string_view::npos) at = rest.find(static_cast<char>(std::tolower(want)));
      if (at == std::string_view::npos) return false;
      t += at + 1;
      ++p;
    } else if (pc == '?' || pc == text[t]) {
      ++t;
      ++p;
    } else {
      return false;
    }
  }
  return p == pattern.size();
}

}  // namespace kr

#endif  // KR_CORE_PATTERN_H_
