// PICTURE clauses: how a value shows through a picture (TRANSFORM and
// @SAY ... PICTURE), the template a GET edits through, which typed character
// each template position takes, and the text a GET stores when editing ends.
// Pure functions: the settings they read are passed in.
//
// A picture is either a template alone, or "@" with one function letter
// (either case) optionally followed by blanks and a template. Template
// positions holding one of "$*YL#9X!A." are cursor stops, where value
// characters go; every other character is a literal. Template characters are
// matched as written: a lower-case "x" is a literal.
#ifndef KR_CORE_PICTURE_H_
#define KR_CORE_PICTURE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace kr {

struct Picture {
  char function = 0;      // the function letter, upper-cased; 0 for a template picture
  std::string_view tmpl;  // the template; after a letter, its leading blanks skipped
};

// Splits a picture into its function letter and template. A lone "@" is a
// function picture without letter or template (function 0, as "" is).
Picture ParsePicture(std::string_view picture);

// Whether a template character is a cursor stop.
bool IsCursorStop(char t);

// The numeric template a field of `width` characters gets without a picture:
// width "9"s, with "." at position width - decimals (from 1) when decimals
// is above 0 and below width.
std::string DefaultNumberTemplate(int width, int decimals);

struct PictureSettings {
  int decimals_setting = 2;  // SET DECIMALS
  bool century = false;      // SET CENTURY
};

// The text `value` shows through `picture`; `value_text` is its display text
// (what ? would show).
//
// Integer and Numeric values are formatted as numbers unless the function is
// one of ! A D E: the number is formatted to the template's length with as
// many decimals as the template has stops after its ".", and its characters
// fill the template's stops from the right; literals among them are copied.
// A "-" takes the next stop left of the digits. Stops left of the number are
// blank, or "$" or "*" when the template begins with one, and so is a ","
// there. A number that does not fit (more characters than stops, or a text
// that would reach 40 characters) shows "*" in every stop but "." instead.
// Without a template the template is DefaultNumberTemplate of the display
// text's length and the decimals setting. @S instead prints the exponential
// form in the width W that follows the "S", with max(0, W - 7) digits after
// the point. @X, @( and @< show a negative number without sign, followed by
// " DB" or enclosed in "()" or "<>"; @C follows a number of 0 or more with
// " CR"; @Z shows 0 as blanks. A negative number that rounds to zero in the
// template shows as zero, without sign or mark.
//
// Other values: the template is laid over the value text from the left. Stops
// take the next value character ("$" and "*" show themselves for a blank);
// a literal shows itself and, without @R, takes the place of the value
// character there; with @R it is inserted. The text ends with the template,
// or at a stop when the value is used up. @! upper-cases the value text (a-z),
// @D and @E show a date in style 0 or 1 through "99/99/99" or "99-99-99"
// ("99/99/9999", "99-99-9999" with century); the letters ! A L X Y # 9 without
// a template build one of that letter for the value text's length. With no
// template at all the value text shows unchanged. A Logical value shows as
// "T" or "F" when the template has an L or Y stop, and a Y stop shows "Y" or
// "N". Memo values show as texts; @S on a value that is not a number keeps its
// first W characters when W is 1 or more.
std::string PictureText(const Value& value, std::string_view value_text, std::string_view picture,
                        const PictureSettings& settings);

// Whether `typed` may be entered at `position` of `tmpl`, and as which
// character. A character equal to the template character (upper-cased) is
// taken as it is; otherwise by that template character: "!" takes anything,
// a-z upper-cased; "$", "*" and "X" take anything; "#" and "9" digits, "+",
// "-" and "."; "A" ASCII letters; "L" and "Y" T, F, Y or N in either case,
// upper-cased; any other refuses. An empty template takes every character; a
// position past the template's end refuses.
std::optional<char> AcceptChar(std::string_view tmpl, std::size_t position, char typed);

// The first position after `position` (step +1) or before it (step -1) that is
// a cursor stop, or nullopt. Start at -1 with step +1 for the first stop.
// REQUIRES: step is +1 or -1.
std::optional<std::size_t> NextStop(std::string_view tmpl, std::ptrdiff_t position, int step);

// How a GET edits its field.
struct GetFormat {
  Tag type = Tag::kCharacter;  // the field's type
  bool has_template = false;
  std::string tmpl;
  int length = 0;             // characters edited: the template's length, or the field's
  bool left_align = false;    // @B: a number is stored left-aligned
  bool literals_out = false;  // @R: the template's literals are not stored
  bool blank_zero = false;    // @Z: zero shows as blanks
  bool scroll = false;        // @S: the field shows scroll_width characters and scrolls
  int scroll_width = 0;
  int date_style = -1;  // @D 0, @E 1; -1 the date style setting
};

// The template and flags of a GET on a field of `type`, `length` and
// `decimals`, for `picture` ("" for none). `date_style` and `century` are the
// settings, which choose the default date template.
GetFormat GetTemplate(std::string_view picture, Tag type, int length, int decimals, int date_style,
                      bool century);

// The text a GET stores from its edited text. Numeric and Integer fields read
// the number from the stops (literals such as "," are not part of it); text
// that is not a number (see NumberIsValid; trailing blanks are ignored) gives
// nullopt, so the GET refuses it as it refuses an invalid date; a number is
// formatted to the template's length with its decimals, and @B left-aligns
// it. Other fields store the edited text, without the literals under @R.
std::optional<std::string> StoreText(std::string_view edited, const GetFormat& format,
                                     int decimals_setting);

// Whether an edited numeric text reads as a number: digits, at most one ".",
// and blanks, "+" or "-" before the first digit only.
bool NumberIsValid(std::string_view text);

// The warning box READ shows when its final check finds a field whose VALID
// or RANGE condition fails.
struct ValidationMessage {
  std::string caption;
  std::string text;
};
// The field's own error message when the GET gave one ("" when not).
ValidationMessage InvalidEntryMessage(std::string_view own_message);

}  // namespace kr

#endif  // KR_CORE_PICTURE_H_
