// Number display text: how a number becomes the fixed-width text that STR, ?,
// @SAY, TOSTRING and the report writer show. Pure functions: the settings that
// steer them (SET DECIMALS, SET FIXED) are passed in.
#ifndef KR_CORE_NUMBER_FORMAT_H_
#define KR_CORE_NUMBER_FORMAT_H_

#include <cstdint>
#include <string>

namespace kr {

// Display width of a number when its expression recorded none.
inline constexpr int kDefaultNumberWidth = 17;
// width + decimals at or above this gives "Too Long".
inline constexpr int kNumberTextLimit = 40;
inline constexpr char kTooLong[] = "Too Long";

// The text of `value` in a field of `width` characters:
//  - width + decimals >= 40: "Too Long";
//  - decimals >= 0: RoundedText with decimals, right-justified in width;
//  - decimals < 0 (free format): RoundedText with 8 decimals right-justified in
//    19, TrimDecimals with width 24, leading blanks removed; when that is
//    longer than width, printf "%*.*e" with width and max(0, width - 7)
//    instead; a shorter text is right-justified in width;
//  - then a text longer than width + decimals + 1 becomes width asterisks;
//    otherwise it is cut to width + 1 characters when `terminate` is set (a
//    text one wider than width is kept whole) and to width when it is not.
// NaN and infinities give width asterisks (after the "Too Long" check), and
// no zero is shown with a sign.
// `decimals_setting` is SET DECIMALS; only the free-format trimming reads it.
// Formatting is that of printf in the C locale whatever the process locale, and
// no intermediate text is limited to a 40-character buffer: a printed text of
// 40 or more characters (|value| of 1e31 and above, say) goes through the same
// rules, so it ends as asterisks, a cut text or the exponential form.
// REQUIRES: width and decimals within the 16-bit range that values carry.
std::string FormatNumber(double value, int width, int decimals, bool terminate,
                         int decimals_setting);
// FormatNumber into `out`, whose storage is reused: a whole number of a
// usual field is built there with no allocation once `out` has the room.
void FormatNumberTo(std::string& out, double value, int width, int decimals, bool terminate,
                    int decimals_setting);

// The decimal text of a finite `value` rounded to `decimals` places: printf
// "%.*f" in the C locale, except that a value exactly halfway between two
// results (2.5, 0.125) is rounded away from zero, as people round money and
// as ROUND's users expect, where printf would round to even; 2.675, whose
// double lies below the half, still gives 2.67. Negative decimals round to tens, hundreds
// and so on (-2: 1250 gives 1300) and give a whole number without a point. A
// result that shows no digit but 0 carries no sign. Every number text and
// ROUND go through this one rounding.
// REQUIRES: std::isfinite(value).
std::string RoundedText(double value, int decimals);

// Trims the printed number `text` in place and returns the decimals it then
// shows (0 when it has no "."). A text without "." is left alone. Otherwise
// trailing "0"s and blanks become blanks, and so does a "." left last; when
// exactly decimals_setting - 1 decimals remain and something was trimmed, one
// "0" comes back (setting 2: 2.50 stays 2.50, 2.00 becomes 2; setting 3: 2.500
// becomes 2.5, 2.250 stays 2.250). The text is right-justified in its original
// length and, when that is width or more, leading blanks are dropped down to
// width characters.
// Deliberately differs: the cut to width never removes a digit or sign. Cutting
// to the last width characters regardless would show 123456.5 in width 8 as
// 23456.50; such a text is kept whole, one or more characters wider than width,
// as FormatNumber keeps a text one wider.
int TrimDecimals(std::string& text, int width, int decimals_setting);

// Display text of a numeric value (?, @SAY without a picture, TOSTRING):
// width = recorded_width when above 0, else 17; decimals = decimals_setting
// when `fixed` (SET FIXED) is on, else recorded_decimals when >= 0, else free
// format. FormatNumber with terminate set; with `fixed` on, TrimDecimals with
// the width follows. recorded_width and recorded_decimals are the widest
// numeric field and the most decimals the expression read (0 and -1 for none).
std::string DisplayNumber(double value, int recorded_width, int recorded_decimals, bool fixed,
                          int decimals_setting);

// Display text of an Integer value: printf "%17d".
std::string DisplayInteger(std::int16_t value);

}  // namespace kr

#endif  // KR_CORE_NUMBER_FORMAT_H_
