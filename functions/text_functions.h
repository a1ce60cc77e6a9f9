// The text functions: case, trimming, extraction, searching, padding and
// centring, repetition, replacement, wildcard matching, tokens, the lines of
// long texts and the sound code.
//
// A text argument is a Character or a Memo value (anything else: 111), read
// up to its first byte 0. Functions that only read a text (LEN, AT, RAT,
// MLCOUNT, MEMOLINE and the like) read all of it, however long a memo is; a
// text a function builds ends at its first byte 0 and holds at most 2046
// characters. Numbers out of a function's range give "" rather than an error.
#ifndef KR_FUNCTIONS_TEXT_FUNCTIONS_H_
#define KR_FUNCTIONS_TEXT_FUNCTIONS_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> TextFunctions();

// The setting that makes SUBSTR raise 6 when a length runs past the end of
// its text (nonzero: on).
inline constexpr int kSubstringStrictSetting = 56;

// ---- Lines of a long text (MEMOLINE, MLCOUNT) ----
// A line holds at most `width` characters; a CR, with one LF after it, ends a
// line and is consumed. A line that is full at a CR leaves that CR to end an
// empty line of its own. Widths above 2046 count as 2046.

// Line `line` (from 1) of `text`: "" past the last line or for a width or
// line below 1, a single blank for an empty line.
std::string MemoLine(std::string_view text, int width, int line);
// The number of lines MemoLine gives (its last line is the count's); 0 for
// an empty text or a width below 1.
int MemoLineCount(std::string_view text, int width);

// ---- Tokens (GETTOKEN, BACKTOKEN) ----

struct TokenScan {
  std::string token;  // in text order, except a backward one over 200 characters
  int next = 0;       // the position the function gives
};
// The token next to 1-based `position` of `text` in direction +1 (GETTOKEN)
// or -1 (BACKTOKEN): blanks and tabs are skipped first when `skip_blanks`, one
// delimiter at the start is stepped over, and the token runs up to a
// delimiter, the end of the text or `capacity` characters. `next` is the
// 1-based position where the token stopped; running off the end gives the
// length + 1 when a token was collected and 0 otherwise, running off the
// start 0. REQUIRES: 1 <= position <= text.size() + 1, capacity >= 0.
TokenScan ScanToken(std::string_view text, std::string_view delimiters, int position, int direction,
                    bool skip_blanks, std::size_t capacity);

// ---- The sound code ----

// Four characters: the first character of `text` upper-cased, then the
// digits of the letters after it (B F P V 1, C G J K Q 2, D T 3, L 4, M N 5,
// R 6, X Z 7, S 8; a letter equal to the one before it is skipped, vowels
// and H W Y only separate), up to a comma or a period; "0" fills the rest.
std::string Soundex(std::string_view text);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_TEXT_FUNCTIONS_H_
