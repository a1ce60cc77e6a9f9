// The lexical layer of the overlay text form read by kvoasm and written by
// kvodis: tokens of one line, numbers, doubles and quoted strings. The grammar
// on top of it lives in kvo_asm.cc; docs/kvo-text-form.md describes both.
#ifndef KR_TOOLS_KVO_TEXT_H_
#define KR_TOOLS_KVO_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kr::kvo {

enum class TokenKind : std::uint8_t {
  kAtom,        // a run of [A-Za-z0-9_.+-]: mnemonic, directive, name or number
  kString,      // "..." with escapes; text holds the decoded bytes
  kLabelRef,    // @name
  kSymbolRef,   // $name
  kPoolRef,     // [name], [name+N], [N]
  kOpenBrace,   // {
  kCloseBrace,  // }
  kEquals,      // =
  kColon,       // :
};

struct Token {
  TokenKind kind;
  std::string text;  // atom text, string bytes, or the name of a reference
  // kPoolRef only: a numeric base (an offset, not a label) and the +N/-N part.
  bool numeric_base = false;
  std::int64_t base = 0;
  std::int64_t addend = 0;
};

// Splits one line into tokens. '#' or ';' outside a string starts a comment.
// Returns false with *error set on a malformed line.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error);

// Decimal or 0x hex, with an optional sign. False when `text` is anything else
// or does not fit an int64.
bool ParseInteger(std::string_view text, std::int64_t* value);

// A decimal double, or inf, -inf, nan. Integers are doubles too.
bool ParseDouble(std::string_view text, double* value);

// The shortest text that ParseDouble turns back into `value`; sets *exact to
// false when no text gives back the same bits (NaN payloads).
std::string FormatDouble(double value, bool* exact);

// [A-Za-z_][A-Za-z0-9_]*
bool IsIdentifier(std::string_view text);

// A quoted string that Tokenize decodes back to `bytes`: printable ASCII as
// it stands, \" \\ \n \r \t, and \xHH for every other byte.
std::string QuoteBytes(std::string_view bytes);

}  // namespace kr::kvo

#endif  // KR_TOOLS_KVO_TEXT_H_
