/*
 * Turns text into tokens, one for each Next() call, all held in the tokenizer's single token_.
 * Next() resets that token, and Read() skips blanks, tests for the end and picks a reader by the
 * first character; the reader moves pos_ forward and finishes through Set or Bad. Words are
 * upper-cased and looked up by FindKeyword in the table mode_ selects, and the first word read in
 * command mode turns the mode to clauses. The reference Next() gives is to that shared token, so
 * its contents change with the next token read.
 */
#include "core/macro_tokens.h"

#include <algorithm>

namespace kr::macro {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

const Keyword* FindKeyword(std::span<const Keyword> table, std::string_view word) {
  if (word.empty()) return nullptr;
  // The first entry not below the word: an equal entry when there is one,
  // else the alphabetically first that the word may abbreviate.
  auto it = std::lower_bound(table.begin(), table.end(), word,
                             [](const Keyword& k, std::string_view w) { return k.name < w; });
  // Names sharing a prefix stand together in a sorted table, so if this entry does not start with
  // the word, none does: ENDC lands on ENDCASE, SUSPENDX on TALK.
  if (it == table.end() || !it->name.starts_with(word)) return nullptr;
  if (it->name.size() != word.size() && word.size() < 4) return nullptr;
  return &*it;
}

Tokenizer::Tokenizer(std::string_view source, std::span<const Keyword> functions, Mode mode)
    : src_(source), functions_(functions), mode_(mode) {}

const Token& Tokenizer::Next() {
  // pos_ already stands past the pushed-back token, which comes again just as it was classified,
  // even if set_mode has been called since.
  if (pushed_) {
    pushed_ = false;
    return token_;
  }
  token_.text.clear();
  token_.subscript = false;
  token_.path = false;
  token_.error = 0;
  Read();
  return token_;
}

void Tokenizer::SkipBlanks() {
  for (;;) {
    char c = At(pos_);
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '&' && At(pos_ + 1) == '&' && At(pos_ + 2) == '&') {
      // Three ampersands count as a blank and must be taken here, before AtEnd sees the first two
      // as the end of the text: a &&& b is two names, a && b only one.
      pos_ += 3;
    } else {
      return;
    }
  }
}

bool Tokenizer::AtEnd() const {
  if (pos_ >= src_.size()) return true;
  char c = src_[pos_];
  return c == '\0' || c == '\n' || c == '\r' || c == '|' || (c == '&' && At(pos_ + 1) == '&');
}

void Tokenizer::Read() {
  SkipBlanks();
  if (AtEnd()) return Set(State::kEnd, 0);
  char c = src_[pos_];
  if (IsDigit(c)) return ReadNumber();
  if (IsLetter(c)) return ReadWord();
  if (c == '.') {
    if (IsDigit(At(pos_ + 1))) return ReadNumber();
    return ReadDotWord();
  }
  if (c == '"' || c == '\'') {
    ++pos_;
    return ReadDelimited(c, State::kString);
  }
  if (c == '[') {
    ++pos_;
    return ReadDelimited(']', State::kString);
  }
  if (c == '{') {
    ++pos_;
    return ReadDelimited('}', State::kDate);
  }
  ++pos_;
  if (c == '&') return Set(State::kMacro, 12);
  if (c == 26) return Set(State::kCtrlZ, 0);
  ReadOperator(c);
}

void Tokenizer::ReadNumber() {
  bool dot = false;
  std::size_t start = pos_;
  for (;;) {
    char c = At(pos_);
    if (IsDigit(c)) {
      ++pos_;
    } else if (c == '.' && !dot && !IsLetter(At(pos_ + 1))) {
      // The point joins the number only when no letter follows, which leaves 1.AND.x to give 1,
      // AND and X; a second point starts a new number, so 1.2.3 gives 1.2 and .3.
      dot = true;
      ++pos_;
    } else {
      break;
    }
  }
  std::size_t n = pos_ - start;
  if (n > kMaxTokenLength) return Bad(kTooLongWordError);
  token_.text.assign(src_.substr(start, n));
  Set(State::kNumber, static_cast<int>(n));
}

void Tokenizer::ReadWord() {
  std::size_t start = pos_;
  bool path = false;
  for (;;) {
    char c = At(pos_);
    if (IsLetter(c) || IsDigit(c) || c == '_') {
      ++pos_;
    } else if (c == '-' && At(pos_ + 1) == '>') {
      pos_ += 2;
    } else if (c == ':' || c == '\\') {
      path = true;
      ++pos_;
    } else {
      break;
    }
  }
  std::size_t n = pos_ - start;
  if (n > kMaxTokenLength) return Bad(kTooLongWordError);
  token_.text.resize(n);
  std::transform(src_.begin() + start, src_.begin() + pos_, token_.text.begin(), Upper);
  token_.path = path;

  // This word is looked up in the mode that held before it; the switch to clauses happens even
  // when the word turns out to be no command.
  Mode mode = mode_;
  if (mode_ == Mode::kCommands) mode_ = Mode::kClauses;
  // Blanks may stand between a function keyword and its '('.
  std::size_t after = pos_;
  while (At(after) == ' ' || At(after) == '\t') ++after;
  bool paren = At(after) == '(';

  if (!path) {
    if (mode == Mode::kCommands) {
      if (const Keyword* k = FindKeyword(tables::kCommands, token_.text)) return Set(State::kCommand, k->code);
    } else if (mode == Mode::kClauses) {
      if (const Keyword* k = FindKeyword(tables::kClauses, token_.text)) return Set(State::kClause, k->code);
    } else if (const Keyword* k = FindKeyword(functions_, token_.text)) {
      // For example 0x2C30 splits into 0x2C30 >> 10 = 11, kFunction, and 0x2C30 & 0x3FF = 48, the
      // descriptor index.
      auto state = static_cast<State>(StateOf(k->code));
      // A function keyword without its argument list is a name.
      if (state != State::kFunction || paren) return Set(state, ValueOf(k->code));
    }
  }
  if (mode == Mode::kFunctions && paren) return Bad(kUserFunctionError);
  // Only a bracket touching the name opens a subscript; after a blank it starts a string, so b [c]
  // gives the name B and the string c.
  if (At(pos_) == '[') {
    ++pos_;
    token_.subscript = true;
  }
  Set(State::kName, static_cast<int>(n));
}

void Tokenizer::ReadDotWord() {
  std::size_t start = ++pos_;
  while (IsLetter(At(pos_))) ++pos_;
  std::size_t n = pos_ - start;
  if (n == 0) return Set(State::kOther, '.');
  if (n > kMaxTokenLength) return Bad(kTooLongWordError);
  token_.text.resize(n);
  std::transform(src_.begin() + start, src_.begin() + pos_, token_.text.begin(), Upper);
  // The closing point is optional but must be taken when present, or the one after T in .T..AND.
  // would be read as a token of its own.
  if (At(pos_) == '.') ++pos_;
  if (n == 1) {
    char c = token_.text[0];
    if (c == 'F' || c == 'N') return Set(State::kLogical, 0);
    if (c == 'T' || c == 'Y') return Set(State::kLogical, 1);
  } else if (const Keyword* k = FindKeyword(tables::kFunctionWords, token_.text)) {
    // The lookup uses the fixed word table, not functions_, so dotted operators work in each mode
    // and with an empty function table; IN and NOTE are filtered out and become names.
    int state = StateOf(k->code);
    if (state == static_cast<int>(State::kLogical) || state == static_cast<int>(State::kLogicalOp))
      return Set(static_cast<State>(state), ValueOf(k->code));
  }
  Set(State::kName, static_cast<int>(n));
}

void Tokenizer::ReadDelimited(char close, State state) {
  std::size_t start = pos_;
  std::size_t end = src_.find(close, start);
  // The text ends at its first NUL too, as every text it came from did.
  std::size_t nul = src_.find('\0', start);
  if (end == std::string_view::npos || (nul != std::string_view::npos && nul < end)) {
    pos_ = nul == std::string_view::npos ? src_.size() : nul;
    return Bad(kUnterminatedError);
  }
  pos_ = end + 1;
  std::size_t n = end - start;
  if (n > kMaxTokenLength) return Bad(kUnterminatedError);
  token_.text.assign(src_.substr(start, n));
  Set(state, state == State::kDate ? 10 : static_cast<int>(n));
}

void Tokenizer::ReadOperator(char c) {
  char next = At(pos_);
  switch (c) {
    case '+': return Set(State::kArithmetic, op::kPlus);
    case '-': return Set(State::kArithmetic, op::kMinus);
    case '*': return Set(State::kArithmetic, op::kTimes);
    case '/': return Set(State::kArithmetic, op::kDivide);
    case '(': return Set(State::kArithmetic, op::kOpen);
    case ')': return Set(State::kArithmetic, op::kClose);
    case '\\': return Set(State::kArithmetic, op::kModulus);
    case '^': return Set(State::kArithmetic, op::kPower);
    case '$': return Set(State::kArithmetic, op::kContains);
    case '#': return Set(State::kRelation, 3);
    case '=': return Set(State::kRelation, 2);
    case '>':
      if (next == '=') {
        ++pos_;
        return Set(State::kRelation, 4);
      }
      return Set(State::kRelation, 0);
    case '<':
      if (next == '>') {
        ++pos_;
        return Set(State::kRelation, 3);
      }
      if (next == '=') {
        ++pos_;
        return Set(State::kRelation, 5);
      }
      return Set(State::kRelation, 1);
    case '!': return Set(State::kCommand, 71);
    case ':': return Set(State::kCommand, 117);
    case '@': return Set(State::kCommand, op::kAt);
    case '?':
      if (next == '?') {
        ++pos_;
        return Set(State::kCommand, 56);
      }
      return Set(State::kCommand, 42);
    default:
      // The cast keeps bytes above 127 positive where char is signed: 0xE9 gives 233, not -23.
      return Set(State::kOther, static_cast<unsigned char>(c));
  }
}

bool Tokenizer::ReadMacroWord(std::string& word) {
  // The word is read from pos_, so a & that was only peeked at must be dropped or Next() would
  // give it again.
  pushed_ = false;
  std::size_t start = pos_;
  for (;;) {
    char c = At(pos_);
    if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == '+' || c == ',' || c == '|' ||
        c == '\0' || c == '\n' || c == '\r' || pos_ >= src_.size())
      break;
    ++pos_;
  }
  std::size_t n = pos_ - start;
  // On failure pos_ is already past the word, while the caller's string is left as it was.
  if (n > kMaxTokenLength) return false;
  word.resize(n);
  std::transform(src_.begin() + start, src_.begin() + pos_, word.begin(), Upper);
  return true;
}

}  // namespace kr::macro
