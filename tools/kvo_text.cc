/*
 * Converts between characters and values for the overlay text: Tokenize cuts a line into tokens,
 * and separate functions parse or print numbers, doubles and quoted strings. Tokenize walks one
 * index through the line and picks a branch by the first character, handing quotes to LexString
 * and brackets to ParsePoolRef. Atoms keep their spelling, so the caller decides whether one is a
 * name, an integer or a double. The printing side must match the parsing side: QuoteBytes may emit
 * only escapes that LexString reads, and FormatDouble tests its own output with ParseDouble.
 * Nothing is kept between calls.
 */
#include "tools/kvo_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace kr::kvo {
namespace {

// Sign and dot count as atom characters so that -1.5e+3 stays one token. The price is that a name
// containing them has to be told apart later, by IsIdentifier.
bool IsAtomChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Space is outside the quoted range and would show as 0x20. The cast keeps a negative char from
// being sign-extended, so byte 0xFF prints as 0xFF and fits the buffer.
std::string Printable(char c) {
  if (c >= 0x21 && c <= 0x7E) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(c));
  return buf;
}

// Reads a quoted string starting at line[*i] == '"'; leaves *i after the
// closing quote.
bool LexString(std::string_view line, std::size_t* i, std::string* bytes, std::string* error) {
  // Decoded bytes are appended to *bytes as they are found, even if an error follows; *i moves
  // only on success.
  std::size_t p = *i + 1;
  while (p < line.size() && line[p] != '"') {
    char c = line[p];
    if (c != '\\') {
      bytes->push_back(c);
      ++p;
      continue;
    }
    if (p + 1 >= line.size()) {
      p = line.size();  // a backslash that ends the line escapes nothing
      break;
    }
    char e = line[p + 1];
    // Both characters of the escape are consumed here, so in the x case p already stands on the
    // first hex digit.
    p += 2;
    switch (e) {
      case 'n': bytes->push_back('\n'); break;
      case 'r': bytes->push_back('\r'); break;
      case 't': bytes->push_back('\t'); break;
      case '0': bytes->push_back('\0'); break;
      case '\\': bytes->push_back('\\'); break;
      case '"': bytes->push_back('"'); break;
      case 'x': {
        // Exactly two digits are taken: \x414 is the byte 0x41 followed by the character 4. In
        // \x4" the quote is no digit, so lo is -1 and the escape is refused.
        int hi = p < line.size() ? HexDigit(line[p]) : -1;
        int lo = p + 1 < line.size() ? HexDigit(line[p + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hex digits";
          return false;
        }
        bytes->push_back(static_cast<char>(hi * 16 + lo));
        p += 2;
        break;
      }
      default:
        *error = "unknown escape \\" + std::string(1, e) +
                 " (use \\n \\r \\t \\0 \\\\ \\\" or \\xHH)";
        return false;
    }
  }
  // Reached at the end of the line as well as at a closing quote; only the latter leaves p inside
  // the line.
  if (p >= line.size()) {
    *error = "unterminated string";
    return false;
  }
  *i = p + 1;
  return true;
}

bool ParsePoolRef(std::string_view inside, Token* token, std::string* error) {
  while (!inside.empty() && inside.front() == ' ') inside.remove_prefix(1);
  while (!inside.empty() && inside.back() == ' ') inside.remove_suffix(1);
  // The search starts at 1 so that a leading sign stays with the base: [-5] is offset -5 with no
  // addend. For "lbl - 2" the split is at the minus, giving the base "lbl" once trimmed.
  std::size_t split = inside.find_first_of("+-", 1);
  std::string_view base = inside.substr(0, split);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (split != std::string_view::npos) {
    std::string addend(inside.substr(split));
    // ParseInteger accepts no spaces, so "- 2" has to become "-2" first. The sign is part of the
    // addend text and needs no separate handling.
    std::erase(addend, ' ');
    if (!ParseInteger(addend, &token->addend)) {
      *error = "bad pool reference [" + std::string(inside) + "]";
      return false;
    }
  }
  // An identifier cannot begin with a digit or a sign, so a base never qualifies as both label and
  // offset. Empty brackets fail both tests and end in the error.
  if (IsIdentifier(base)) {
    token->text = std::string(base);
  } else if (ParseInteger(base, &token->base)) {
    token->numeric_base = true;
    token->text = std::string(base);
  } else {
    *error = "bad pool reference [" + std::string(inside) +
             "] (write [label], [label+N] or [offset])";
    return false;
  }
  return true;
}

}  // namespace

bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  // Old tokens are dropped at once; after a failure the vector holds those read before the bad
  // spot.
  tokens->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Carriage return counts as blank, so lines with CRLF endings work once split at the newline.
    // A newline itself is not accepted.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '#' || c == ';') {
      break;
    } else if (c == '"') {
      Token t{TokenKind::kString, {}};
      if (!LexString(line, &i, &t.text, error)) return false;
      tokens->push_back(std::move(t));
    } else if (c == '{' || c == '}' || c == '=' || c == ':') {
      TokenKind kind = c == '{'   ? TokenKind::kOpenBrace
                       : c == '}' ? TokenKind::kCloseBrace
                       : c == '=' ? TokenKind::kEquals
                                  : TokenKind::kColon;
      tokens->push_back(Token{kind, std::string(1, c)});
      ++i;
    } else if (c == '@' || c == '$') {
      std::size_t j = i + 1;
      while (j < line.size() && IsAtomChar(line[j])) ++j;
      std::string_view name = line.substr(i + 1, j - i - 1);
      // The name is scanned with the wider atom set and then checked, so @a.b is refused as a
      // whole instead of being split into @a and .b.
      if (!IsIdentifier(name)) {
        *error = std::string(c == '@' ? "a label reference" : "a symbol reference") +
                 " needs a name after '" + c + "'";
        return false;
      }
      tokens->push_back(
          Token{c == '@' ? TokenKind::kLabelRef : TokenKind::kSymbolRef, std::string(name)});
      i = j;
    } else if (c == '[') {
      std::size_t close = line.find(']', i);
      if (close == std::string_view::npos) {
        *error = "'[' without ']'";
        return false;
      }
      Token t{TokenKind::kPoolRef, {}};
      if (!ParsePoolRef(line.substr(i + 1, close - i - 1), &t, error)) return false;
      tokens->push_back(std::move(t));
      i = close + 1;
    } else if (IsAtomChar(c)) {
      std::size_t j = i;
      while (j < line.size() && IsAtomChar(line[j])) ++j;
      tokens->push_back(Token{TokenKind::kAtom, std::string(line.substr(i, j - i))});
      i = j;
    } else {
      *error = "unexpected character " + Printable(c);
      return false;
    }
  }
  return true;
}

bool ParseInteger(std::string_view text, std::int64_t* value) {
  bool negative = false;
  // The sign and the 0x prefix are removed by hand because from_chars accepts neither a plus sign
  // nor a prefix.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare 0x is too short for this branch; it is read as decimal, stops at the x and is refused
  // below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  // Capping the magnitude at the int64 maximum keeps the casts and the negation below from
  // overflowing.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  *value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool ParseDouble(std::string_view text, double* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // Trailing text makes the call fail, but the number before it has been stored by then: 1.5.2
  // leaves 1.5 in *value. Use the value only after a true result.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

std::string FormatDouble(double value, bool* exact) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? ptr : buf);
  // The text is parsed back and compared by bits, since == would take -0.0 for 0.0 and would
  // reject every NaN. Had to_chars failed, the text would be empty and *exact false.
  double back = 0;
  std::uint64_t a, b;
  std::memcpy(&a, &value, sizeof a);
  *exact = ParseDouble(text, &back) && (std::memcpy(&b, &back, sizeof b), a == b);
  return text;
}

bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string QuoteBytes(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out.push_back(c);
        } else {
          static constexpr char kHex[] = "0123456789abcdef";
          // Where char is signed, a high byte is negative and would index before the table. Byte
          // 0xE9 gives digits 14 and 9, written \xe9. Two digits are written each time, so a digit
          // that follows in the data is not read as part of the escape.
          auto u = static_cast<unsigned char>(c);
          out += "\\x";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 15]);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace kr::kvo
