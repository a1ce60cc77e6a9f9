#include "functions/text_functions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/field_entry.h"
#include "core/pattern.h"
#include "interp/machine.h"
#include "interp/variable_access.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::kMaxText;
using interp::Machine;

constexpr std::size_t kNpos = std::string_view::npos;
// Counts and positions that a built text may reach: 1-2045 (a result of
// 2046 characters is the longest value, and the functions keep below it).
constexpr int kMaxCount = static_cast<int>(kMaxText) - 1;

// ---- Arguments and results ----

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// A text argument, read as far as its first byte 0.
std::string_view TakeArg(Machine& m) { return UpToNul(interp::TakeText(m)); }

void Give(Machine& m, std::string_view text) { interp::GiveText(m, UpToNul(text)); }

// The text argument on top, read as far as its first byte 0 and left in its
// slot to become the result: the functions that only cut or convert their
// text build the result there, with no copy (interp::TakeTextForResult).
std::string& TakeArgForResult(Machine& m) {
  std::string& text = interp::TakeTextForResult(m);
  // erase to the end only sets the length: no call, unlike resize.
  const std::size_t n = UpToNul(text).size();
  if (n != text.size()) text.erase(n);
  return text;
}

// Makes `text` its piece of `count` characters from `start`, cut to the
// longest value. REQUIRES: start + count <= text.size().
void KeepPiece(std::string& text, std::size_t start, std::size_t count) {
  count = std::min(count, kMaxText);
  // The piece moves toward the front, so a forward copy is safe.
  if (start != 0) std::copy_n(text.data() + start, count, text.data());
  text.erase(count);
}

// A count or a position: an Integer while it fits, else a Numeric (memos
// are read whole, so their positions may exceed 16 bits).
void GiveCount(Machine& m, std::size_t n) {
  if (n <= 32767)
    m.stack.PushInteger(static_cast<std::int16_t>(n));
  else
    m.stack.PushNumeric(static_cast<double>(n));
}

void GiveLogical(Machine& m, bool b) { m.stack.PushLogical(b ? 1 : 0); }

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(unsigned char c) { return IsUpper(c) || IsLower(c); }
char ToUpper(char c) {
  return IsLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 32) : c;
}
char ToLower(char c) {
  return IsUpper(static_cast<unsigned char>(c)) ? static_cast<char>(c + 32) : c;
}

std::string_view TrimRight(std::string_view s) {
  std::size_t last = s.find_last_not_of(' ');
  return last == kNpos ? std::string_view() : s.substr(0, last + 1);
}
std::string_view TrimLeft(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  return first == kNpos ? std::string_view() : s.substr(first);
}

// ---- Case and trimming ----

template <char (*Convert)(char)>
void ChangeCase(Machine& m, const Args&) {
  std::string& out = TakeArgForResult(m);
  KeepPiece(out, 0, out.size());
  for (char& c : out) c = Convert(c);
}

// Keeps the piece `trimmed` of `text`. REQUIRES: trimmed views part of text.
void KeepTrimmed(std::string& text, std::string_view trimmed) {
  if (trimmed.empty()) return text.clear();
  KeepPiece(text, static_cast<std::size_t>(trimmed.data() - text.data()), trimmed.size());
}

void Rtrim(Machine& m, const Args&) {
  std::string& text = TakeArgForResult(m);
  KeepTrimmed(text, TrimRight(text));
}
void Ltrim(Machine& m, const Args&) {
  std::string& text = TakeArgForResult(m);
  KeepTrimmed(text, TrimLeft(text));
}
void Alltrim(Machine& m, const Args&) {
  std::string& text = TakeArgForResult(m);
  KeepTrimmed(text, TrimLeft(TrimRight(text)));
}

// TONAME(text): the first letter of each run of letters upper-cased, the
// others lower-cased; everything else as it is.
void ToName(Machine& m, const Args&) {
  std::string out(TakeArg(m).substr(0, kMaxText));
  bool in_word = false;
  for (char& c : out) {
    bool letter = IsLetter(static_cast<unsigned char>(c));
    if (letter) c = in_word ? ToLower(c) : ToUpper(c);
    in_word = letter;
  }
  Give(m, out);
}

// ---- Extraction ----

// SUBSTR(text, start [, length]). A length below 1 or above 2046 counts as
// none: the rest of the text. A start below 1 raises 6, and so does one past
// the end without a length. A length that runs past the end raises 6 when
// strictness is on, else stops at the end.
void Substr(Machine& m, const Args& args) {
  int length = args.count >= 3 ? interp::TakeInteger(m) : 0;
  int start = interp::TakeInteger(m) - 1;
  if (start < 0) Raise(err::kBadArgument);
  std::string& text = TakeArgForResult(m);
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 32767));
  if (length < 0 || length > static_cast<int>(kMaxText)) length = 0;
  if (length > 0) {
    if (start + length > n) {
      if (m.settings[kSubstringStrictSetting] != 0) Raise(err::kBadArgument);
      // Deliberately differs: a start past the end gives "" where the
      // shortened length would have gone negative.
      length = std::max(0, n - start);
    }
    return KeepPiece(text, static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  }
  if (start > n) Raise(err::kBadArgument);
  KeepPiece(text, static_cast<std::size_t>(start), text.size() - static_cast<std::size_t>(start));
}

// LEFT(text, n): the first n characters for n of 1-2045, else "".
void Left(Machine& m, const Args&) {
  int n = interp::TakeInteger(m);
  std::string& text = TakeArgForResult(m);
  if (n < 1 || n > kMaxCount) return text.clear();
  KeepPiece(text, 0, std::min(text.size(), static_cast<std::size_t>(n)));
}

// RIGHT(text, n): the last n characters, the whole text when n reaches its
// length. Deliberately differs: a count below 1 gives "" (it used to point
// past the end), and a long memo gives its own tail rather than its head.
void Right(Machine& m, const Args&) {
  int n = interp::TakeInteger(m);
  std::string& text = TakeArgForResult(m);
  if (n < 1) return text.clear();
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  KeepPiece(text, text.size() - count, count);
}

// MIDSTR(new, text, position): new written over the text from position
// 1-2045 on, lengthening it when new runs past its end; any other position,
// or one beyond the character after the end, gives the text unchanged.
void Midstr(Machine& m, const Args&) {
  int position = interp::TakeInteger(m);
  std::string_view text = TakeArg(m);
  std::string_view add = TakeArg(m);
  std::string out(text.substr(0, kMaxText));
  if (position >= 1 && position <= kMaxCount &&
      static_cast<std::size_t>(position - 1) <= out.size()) {
    std::size_t at = static_cast<std::size_t>(position - 1);
    out.replace(at, std::min(add.size(), out.size() - at), add);
  }
  Give(m, out);
}

// STUFF(text, start, delete count, insert): the text with `delete count`
// characters from start replaced by insert. A start outside 1-2045, or an
// insert of 2046 characters or more, gives "". Deliberately differs: a start
// past the end appends, and the count is kept inside the text (a negative
// one deletes nothing), where both used to copy from outside it.
void Stuff(Machine& m, const Args&) {
  std::string_view insert = TakeArg(m);
  interp::NumberPair p = interp::TakeTwoNumbers(m);
  std::int32_t start = p.integers ? p.a_int : DoubleToInt32(p.a);
  std::int32_t remove = p.integers ? p.b_int : DoubleToInt32(p.b);
  std::string_view text = TakeArg(m);
  if (start < 1 || start > kMaxCount || insert.size() >= kMaxText) return Give(m, "");
  std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(start - 1), text.size());
  std::size_t gone =
      std::clamp<std::int64_t>(remove, 0, static_cast<std::int64_t>(text.size() - at));
  std::string out(text.substr(0, at));
  out.append(insert);
  out.append(text.substr(at + gone, kMaxText - std::min(kMaxText, out.size())));
  Give(m, out);
}

// EXTRACT(delimiter, text, n): the characters between the (n-1)-th and the
// n-th separator (the first character of delimiter); "" when the n-th is
// missing, so a last field without a separator after it is never found.
// With an empty delimiter the end of the text is the one separator.
void Extract(Machine& m, const Args&) {
  int n = interp::TakeInteger(m);
  std::string_view text = TakeArg(m);
  std::string_view delimiter = TakeArg(m);
  if (n < 1 || n > static_cast<int>(kMaxText)) return Give(m, "");
  if (delimiter.empty()) return Give(m, n == 1 ? text : "");
  std::size_t from = 0;
  for (int k = 1;; ++k) {
    std::size_t at = text.find(delimiter[0], from);
    if (at == kNpos) return Give(m, "");
    if (k == n) return Give(m, text.substr(from, at - from));
    from = at + 1;
  }
}

// ---- Single characters ----

// CHR(n): the byte of n's low 8 bits; CHR(0) is "".
void Chr(Machine& m, const Args&) {
  char c = static_cast<char>(interp::TakeInteger(m) & 0xFF);
  Give(m, std::string_view(&c, 1));
}

// ASC, CTOA, RANK(text): the first byte as a signed 8-bit number; 0 for "".
void Asc(Machine& m, const Args&) {
  std::string_view text = TakeArg(m);
  m.stack.PushInteger(text.empty() ? 0
                                   : static_cast<std::int16_t>(static_cast<signed char>(text[0])));
}

template <bool (*Test)(unsigned char)>
void FirstIs(Machine& m, const Args&) {
  std::string_view text = TakeArg(m);
  GiveLogical(m, !text.empty() && Test(static_cast<unsigned char>(text[0])));
}

// ---- Blanks, repetition, padding ----

// SPACE(n): n blanks for n of 1-2045, else "".
void Space(Machine& m, const Args&) {
  int n = interp::TakeInteger(m);
  Give(m, n >= 1 && n <= kMaxCount ? std::string(static_cast<std::size_t>(n), ' ') : "");
}

// REPLICATE, DUPCHAR(text, n). One character: n copies for n of 1-2045,
// else "". A longer (or empty) text is given once whatever n is, and copied
// again while n allows and the result stays below 2046 characters.
void Replicate(Machine& m, const Args&) {
  int n = interp::TakeInteger(m);
  std::string_view text = TakeArg(m);
  if (text.size() == 1) {
    return Give(m,
                n >= 1 && n <= kMaxCount ? std::string(static_cast<std::size_t>(n), text[0]) : "");
  }
  std::string out(text.substr(0, kMaxText));
  if (!text.empty())
    for (; n - 1 > 0 && out.size() + text.size() < kMaxText; --n) out.append(text);
  Give(m, out);
}

// LPAD(text, pad, width): the text without trailing blanks, right-aligned in
// width characters filled on the left with pad's first character (a blank
// when pad is empty). A width outside 2-2045, or a text already that wide,
// leaves the trimmed text as it is; a text of 2046 characters or more gives "".
void Lpad(Machine& m, const Args&) {
  int width = interp::TakeInteger(m);
  std::string_view pad = TakeArg(m);
  std::string_view text = TakeArg(m);
  if (text.size() >= kMaxText) return Give(m, "");
  std::string_view trimmed = TrimRight(text);
  if (width < 2 || width > kMaxCount || trimmed.size() >= static_cast<std::size_t>(width))
    return Give(m, trimmed);
  std::string out(static_cast<std::size_t>(width) - trimmed.size(), pad.empty() ? ' ' : pad[0]);
  out.append(trimmed);
  Give(m, out);
}

// RTJUST(text, width): for a width of 2-2045 the text without leading and
// trailing blanks at the right of width blanks, cut to its first width
// characters when longer; other widths give "". Any length of text is read.
void Rtjust(Machine& m, const Args&) {
  int width = interp::TakeInteger(m);
  std::string_view text = TrimLeft(TrimRight(TakeArg(m)));
  if (width < 2 || width > kMaxCount) return Give(m, "");
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() >= w) return Give(m, text.substr(0, w));
  std::string out(w - text.size(), ' ');
  out.append(text);
  Give(m, out);
}

// CENTER(text, width): the text at offset (width - length) / 2 of width
// blanks, cut to width when longer; widths outside 1-2045 give "". Three or
// four arguments raise 104.
// CENTER(text, row, left column, right column, font) draws the text on the
// output window (see Frontend::DrawCentredText) and gives "".
void Center(Machine& m, const Args& args) {
  if (args.count == 5) {
    const int font = interp::TakeInteger(m);
    const int right = interp::TakeInteger(m);
    const int left = interp::TakeInteger(m);
    const int row = interp::TakeInteger(m);
    const std::string text(TakeArg(m));
    m.frontend.DrawCentredText(text, row, left, right, font);
    return Give(m, "");
  }
  if (args.count != 2) {
    interp::DropArguments(m, args);
    Raise(err::kNotALogicalOperand);
  }
  int width = interp::TakeInteger(m);
  std::string_view text = TakeArg(m);
  if (width < 1 || width > kMaxCount) return Give(m, "");
  std::size_t w = static_cast<std::size_t>(width);
  if (text.size() > w) return Give(m, text.substr(0, w));
  std::string out(w, ' ');
  out.replace((w - text.size()) / 2, text.size(), text);
  Give(m, out);
}

// ---- Length and searching ----

void Len(Machine& m, const Args&) { GiveCount(m, TakeArg(m).size()); }

// AT(search, text): 1-based position of the first occurrence, 0 for none
// and for an empty search.
void At(Machine& m, const Args&) {
  interp::TextPair t = interp::TakeTwoTexts(m);
  std::string_view search = UpToNul(t.first), text = UpToNul(t.second);
  std::size_t at = search.empty() ? kNpos : text.find(search);
  GiveCount(m, at == kNpos ? 0 : at + 1);
}

// RAT(search, text): the last occurrence that a scan from the left finds,
// each search starting after the occurrence before it, so occurrences do not
// overlap: RAT("aa", "aaa") is 1.
void Rat(Machine& m, const Args&) {
  interp::TextPair t = interp::TakeTwoTexts(m);
  std::string_view search = UpToNul(t.first), text = UpToNul(t.second);
  std::size_t last = 0;
  if (!search.empty())
    for (std::size_t at = text.find(search); at != kNpos;
         at = text.find(search, at + search.size()))
      last = at + 1;
  GiveCount(m, last);
}

// LIKE(pattern, text): the wildcard match of the LIKE operator.
void Like(Machine& m, const Args&) {
  interp::TextPair t = interp::TakeTwoTexts(m);
  GiveLogical(m, PatternMatches(UpToNul(t.second), UpToNul(t.first)));
}

// STRTRAN(text, search [, replacement [, count [, ignored]]]): occurrences
// of search replaced, from the left, by the replacement (none: deleted); a
// count above 0 replaces that many. Deliberately differs: the result stops at
// 2046 characters, where it used to run past its buffer.
void Strtran(Machine& m, const Args& args) {
  if (args.count >= 5) m.stack.Pop();
  int count = args.count >= 4 ? interp::TakeInteger(m) : 0;
  std::string_view replacement = args.count >= 3 ? TakeArg(m) : std::string_view();
  interp::TextPair t = interp::TakeTwoTexts(m);
  std::string_view text = UpToNul(t.first), search = UpToNul(t.second);
  std::size_t at = search.empty() ? kNpos : text.find(search);
  if (at == kNpos) return Give(m, text);
  std::string out;
  std::size_t from = 0;
  for (int done = 1; at != kNpos && out.size() < kMaxText; ++done) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + search.size();
    if (done == count) break;
    at = text.find(search, from);
  }
  if (out.size() < kMaxText) out.append(text.substr(from, kMaxText - out.size()));
  Give(m, out);
}

// ---- Codes ----

// SOUNDEX(text): see Soundex.
void SoundCode(Machine& m, const Args&) { Give(m, Soundex(TakeArg(m))); }

// The number at the start of `digits` as a leading-integer conversion reads
// it: blanks, a sign, digits; 0 when there are none. Saturates far beyond
// the byte range.
long LeadingInteger(std::string_view digits) {
  std::size_t i = digits.find_first_not_of(" \t\n\v\f\r");
  if (i == kNpos) return 0;
  bool negative = digits[i] == '-';
  if (digits[i] == '-' || digits[i] == '+') ++i;
  long v = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
    v = std::min(v * 10 + (digits[i] - '0'), 1L << 30);
  return negative ? -v : v;
}

// ESC(text): each "<n>" replaced by the byte n (at most 255 characters of
// the code are read; a missing ">" runs to the end). Kept as it always was:
// a code of 256 or more, like a code whose byte is 0, ends the result.
void Esc(Machine& m, const Args&) {
  std::string_view text = TakeArg(m);
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxText;) {
    if (text[i] != '<') {
      out += text[i++];
      continue;
    }
    std::size_t close = std::min(text.find('>', i + 1), text.size());
    long code = LeadingInteger(text.substr(i + 1, std::min<std::size_t>(close - i - 1, 255)));
    if (code >= 256 || static_cast<unsigned char>(code) == 0) break;
    out += static_cast<char>(static_cast<unsigned char>(code));
    i = close + 1;
  }
  Give(m, out);
}

// DESCEND(text): every byte b as 255 - b. Kept as it always was: a byte 255
// becomes 0 and ends the result.
void Descend(Machine& m, const Args&) {
  std::string_view text = TakeArg(m);
  std::string out;
  for (char c : text.substr(0, kMaxText)) {
    char d = static_cast<char>(~static_cast<unsigned char>(c));
    if (d == '\0') break;
    out += d;
  }
  Give(m, out);
}

// ---- Lines and tokens ----

// MEMOLINE(text, width, line).
void Memoline(Machine& m, const Args&) {
  int line = interp::TakeInteger(m);
  int width = interp::TakeInteger(m);
  Give(m, MemoLine(TakeArg(m), width, line));
}

// MLCOUNT(text, width). Deliberately differs: it counts every line MEMOLINE
// gives, the last one too when the width ended it (such lines used to count
// nothing), and a width below 1 gives 0 (the count used to make no progress).
void Mlcount(Machine& m, const Args&) {
  int width = interp::TakeInteger(m);
  GiveCount(m, static_cast<std::size_t>(MemoLineCount(TakeArg(m), width)));
}

// MEMOTRAN(text [, hard, soft]): the text unchanged.
void Unchanged(Machine& m, const Args& args) {
  for (int i = 1; i < args.count; ++i) m.stack.Pop();
  Give(m, TakeArg(m));
}

FieldEntry& TakeCharacterVariable(Machine& m) {
  FieldEntry& d = interp::TakeVariable(m);
  if (d.type != static_cast<int>(Tag::kCharacter)) Raise(err::kNotAString);
  return d;
}

// GETTOKEN and BACKTOKEN(source, delimiters, token, position, skip blanks):
// source and token are references to Character variables (else 111); the
// token variable receives at most its width of characters, and at least one
// so that a loop over the tokens always moves on. A position below 0 or past
// the source's length raises 6, and so does 0 for GETTOKEN; 0 is the end of
// the text for BACKTOKEN. Gives the position where the token stopped.
void Token(Machine& m, int direction) {
  bool skip_blanks = interp::TakeLogical(m) != 0;
  int position = interp::TakeInteger(m);
  FieldEntry& token = TakeCharacterVariable(m);
  std::string delimiters(TakeArg(m));
  FieldEntry& source = interp::TakeVariable(m);
  if (!source.is_memvar()) m.vars.fields().LoadValue(source);
  if (source.type != static_cast<int>(Tag::kCharacter)) Raise(err::kNotAString);
  std::string text(UpToNul(source.text));
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 32767));
  if ((direction > 0 && position == 0) || position < 0 || position > n) Raise(err::kBadArgument);
  if (position == 0) position = n;
  TokenScan scan;
  if (n > 0)
    scan = ScanToken(text, delimiters, position, direction, skip_blanks,
                     std::max<std::size_t>(token.width, 1));
  Value v = CharacterValue(std::move(scan.token));
  interp::RaiseIfError(memvars::Assign(m.vars, token, v, static_cast<int>(v.text.size()),
                                       interp::AssignContextOf(m)));
  m.stack.PushInteger(static_cast<std::int16_t>(scan.next));
}

void GetToken(Machine& m, const Args&) { Token(m, +1); }
void BackToken(Machine& m, const Args&) { Token(m, -1); }

constexpr interp::FunctionRow kRows[] = {
    {0, ChangeCase<ToUpper>},   // UPPER(text)
    {1, Rtrim},                 // RTRIM, TRIM(text)
    {2, Ltrim},                 // LTRIM(text)
    {4, Substr},                // SUBSTR(text, start [, length])
    {6, Chr},                   // CHR(n)
    {8, Space},                 // SPACE(n)
    {13, Midstr},               // MIDSTR(new, text, position)
    {14, Lpad},                 // LPAD(text, pad, width)
    {17, SoundCode},            // SOUNDEX(text)
    {18, Extract},              // EXTRACT(delimiter, text, n)
    {19, ToName},               // TONAME(text)
    {22, Rat},                  // RAT(search, text)
    {26, Center},               // CENTER(text, width)
    {27, Rtjust},               // RTJUST(text, width)
    {35, ChangeCase<ToLower>},  // LOWER(text)
    {38, Right},                // RIGHT(text, n)
    {47, Stuff},                // STUFF(text, start, delete count, insert)
    {48, Left},                 // LEFT(text, n)
    {49, Esc},                  // ESC(text)
    {50, Replicate},            // REPLICATE, DUPCHAR(text, n)
    {53, Alltrim},              // ALLTRIM(text)
    {79, FirstIs<IsLetter>},    // ISALPHA(text)
    {81, FirstIs<IsUpper>},     // ISUPPER(text)
    {82, FirstIs<IsLower>},     // ISLOWER(text)
    {86, Len},                  // LEN(text)
    {87, At},                   // AT(search, text)
    {90, Asc},                  // CTOA, RANK(text)
    {160, Asc},                 // ASC(text); calls compile to 90
    {212, Descend},             // DESCEND(text)
    {223, Memoline},            // MEMOLINE(text, width, line)
    {225, Unchanged},           // MEMOTRAN(text [, hard, soft])
    {227, Mlcount},             // MLCOUNT(text, width)
    {238, Strtran},             // STRTRAN(text, search [, replacement [, count [, ignored]]])
    {274, GetToken},            // GETTOKEN(source, delimiters, token, position, skip blanks)
    {275, BackToken},           // BACKTOKEN(source, delimiters, token, position, skip blanks)
    {276, Like},                // LIKE(pattern, text)
};

// The digit of each upper-case letter A-Z; 0 for the separating ones
// (vowels, H, W, Y).
constexpr std::string_view kSoundDigits = "01230120022455012683010707";
static_assert(kSoundDigits.size() == 26);

}  // namespace

// Kept as it always was: S codes 8 and X, Z 7, unlike the usual table.
std::string Soundex(std::string_view text) {
  std::string code;
  char previous = 0;
  bool have_previous = false;
  for (char c : text) {
    if (code.size() == 4) break;
    c = ToUpper(c);
    if (!have_previous) {  // the first character, whatever it is
      code += c;
      previous = c;
      have_previous = true;
    } else if (c == previous) {
      continue;
    } else if (IsLetter(static_cast<unsigned char>(c))) {
      if (char digit = kSoundDigits[static_cast<std::size_t>(c - 'A')]; digit != '0') code += digit;
      previous = c;
    } else if (c == ',' || c == '.') {
      break;
    }
  }
  code.resize(4, '0');
  return code;
}

std::span<const interp::FunctionRow> TextFunctions() { return kRows; }

}  // namespace kr::functions
