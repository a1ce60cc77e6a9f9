/*
 * Shows values through picture strings and supports the editing of fields against them.
 * ParsePicture splits a picture into a function letter and a template; PictureText then either
 * fits a number into the template from the right or lays other text over it from the left. For
 * editing, GetTemplate builds the format that StoreText later needs, while AcceptChar and NextStop
 * work on the template one position at a time. Nothing is kept between calls. IsCursorStop tells
 * places that take a character from literals, so a change to its set reaches both display and
 * editing.
 */
#include "core/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/date_text.h"
#include "core/number_format.h"
#include "core/text_value.h"

namespace kr {
namespace {

// Upper case only: a lower-case 'x' in a template counts as a literal here.
constexpr std::string_view kCursorStops = "$*YL#9X!A.";
// The longest text a value holds; no width read from a picture goes beyond it.
constexpr int kMaxWidth = 2046;
// The exponential form of @S has W - 7 digits after the point.
constexpr int kExponentOverhead = 7;
// A GET's scroll width, when the picture gives none, is the field's length up to this.
constexpr int kMaxDefaultScroll = 20;
// The date styles that @D and @E choose.
constexpr int kStyleD = 0;
constexpr int kStyleE = 1;

bool IsNumber(const Value& v) { return v.tag == Tag::kInteger || v.tag == Tag::kNumeric; }
// Reads v.number for every tag but kInteger, so call it only after IsNumber.
double NumberOf(const Value& v) { return v.tag == Tag::kInteger ? v.word : v.number; }
bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiLetter(char c) { return IsAsciiLower(c) || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The letters that, without a template, build one of themselves for the
// value's (or field's) length.
bool BuildsTemplate(char letter) {
  return letter != 0 && std::string_view("!A#9LXY").find(letter) != std::string_view::npos;
}

// Gives 99/99/99 for D and 99-99-99 for E; with a century the year takes four places, as in
// 99/99/9999.
std::string DateTemplate(char letter, bool century) {
  const char sep = letter == 'E' ? '-' : '/';
  std::string t = std::string("99") + sep + "99" + sep + "99";
  if (century) t += "99";
  return t;
}

// The width W written after "S" (blanks before it skipped), 0 for none, at
// most kMaxWidth; `rest` becomes the text after it, leading blanks skipped.
int ScrollWidth(std::string_view tmpl, std::string_view* rest) {
  std::size_t i = 0;
  int width = 0;
  while (i < tmpl.size() && IsDigit(tmpl[i])) {
    // Capping after each digit keeps a long run of digits from overflowing int: the sum never goes
    // past 2046 * 10 + 9.
    width = std::min(kMaxWidth, width * 10 + (tmpl[i] - '0'));
    ++i;
  }
  while (i < tmpl.size() && tmpl[i] == ' ') ++i;
  if (rest != nullptr) *rest = tmpl.substr(i);
  return width;
}

// printf "%W.Pe" with P = max(0, W - 7), in the C locale; a value that is not
// finite shows W asterisks.
std::string ExponentText(double x, int width) {
  if (!std::isfinite(x)) return std::string(static_cast<std::size_t>(width), '*');
  const int precision = std::max(0, width - kExponentOverhead);
  // Sign, one digit, point, the digits, "e+308".
  std::string text(static_cast<std::size_t>(precision) + 16, '\0');
  // to_chars ignores the locale, so the point stays a point. For x = 1234.5 and width 12 the
  // precision is 5, giving 1.23450e+03, 11 characters, which then get one blank in front.
  const std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), x,
                                               std::chars_format::scientific, precision);
  text.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text.data()) : 0);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// Stops after the template's first "." (none: 0): the decimals a number is
// formatted with.
int TemplateDecimals(std::string_view tmpl) {
  const std::size_t dot = tmpl.find('.');
  if (dot == std::string_view::npos) return 0;
  int decimals = 0;
  for (char t : tmpl.substr(dot + 1))
    if (IsCursorStop(t) && t != '.') ++decimals;
  return decimals;
}

// The template of a number that does not fit: "*" in every stop but ".".
std::string OverflowText(std::string_view tmpl) {
  std::string out(tmpl);
  for (char& t : out)
    if (IsCursorStop(t) && t != '.') t = '*';
  return out;
}

// `x` formatted for `tmpl` (a zero never carries a sign), or nullopt when the
// text cannot fit.
std::optional<std::string> FormattedNumber(double x, std::string_view tmpl, int decimals_setting) {
  const int decimals = TemplateDecimals(tmpl);
  int width = static_cast<int>(tmpl.size());
  // FormatNumber gives "Too Long" from 40 characters on; a narrower field
  // still holds every number whose text is shorter than that.
  const bool narrowed = width + decimals >= kNumberTextLimit;
  // Room for the decimals is taken off first: with a limit of 40, a template of 45 nines asks for
  // width 39, and a long one with two decimals for 37.
  if (narrowed) width = kNumberTextLimit - 1 - decimals;
  if (width < 1) return std::nullopt;
  std::string text = FormatNumber(x, width, decimals, /*terminate=*/true, decimals_setting);
  if (text.find('*') != std::string::npos) return std::nullopt;
  if (narrowed && static_cast<int>(text.size()) > width) return std::nullopt;
  return text;
}

// Lays the formatted number `text` into the stops of `tmpl` from the right;
// nullopt when characters of it are left over.
std::optional<std::string> PlaceNumber(std::string_view text, std::string_view tmpl) {
  const char fill = !tmpl.empty() && (tmpl[0] == '$' || tmpl[0] == '*') ? tmpl[0] : ' ';
  std::string out(tmpl);
  std::size_t next = text.size();  // text[next - 1] is the next character to place
  bool stopped = false;
  // For the text "  12.50" in $999.99 the digits and the point fill the last five places; the
  // blank that comes next ends the number, and the stops left of it take the fill, giving $$12.50.
  for (std::size_t i = tmpl.size(); i-- > 0;) {
    const char t = tmpl[i];
    if (stopped) {
      // Left of the number a ',' is filled like a stop, so 12 in 9,999 shows no stray comma. Other
      // literals stay.
      if ((IsCursorStop(t) && t != '.') || t == ',') out[i] = fill;
      continue;
    }
    if (!IsCursorStop(t)) continue;  // a literal: copied
    const char c = next > 0 ? text[next - 1] : ' ';
    if (t == '.' && c != '.') continue;  // a "." the number has none for shows itself
    if (c == ' ' || c == '+') {
      stopped = true;
      out[i] = fill;
      continue;
    }
    --next;
    out[i] = c;
    if (c == '-') stopped = true;
  }
  // Unplaced blanks do not matter, but an unplaced digit means overflow: 12345 in 9,999 fills
  // 2,345 and leaves the 1.
  if (text.substr(0, next).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return out;
}

std::string NumberPictureText(double x, const Picture& p, std::size_t text_length,
                              const PictureSettings& s) {
  if (p.function == 'S') return ExponentText(x, ScrollWidth(p.tmpl, nullptr));
  const std::string tmpl =
      p.tmpl.empty()
          ? DefaultNumberTemplate(
                text_length > 0 ? static_cast<int>(std::min<std::size_t>(text_length, kMaxWidth))
                                : kDefaultNumberWidth,
                s.decimals_setting)
          : std::string(p.tmpl);
  const bool marks_sign = p.function == 'X' || p.function == '(' || p.function == '<';
  // The mark stands in for the minus sign, so the absolute value is formatted and needs no place
  // for a sign.
  const bool negative = marks_sign && x < 0;
  std::optional<std::string> text = FormattedNumber(negative ? -x : x, tmpl, s.decimals_setting);
  std::optional<std::string> out = text ? PlaceNumber(*text, tmpl) : std::nullopt;
  // A number shown as zero carries no sign mark.
  const bool marked = negative && (!text || text->find_first_of("123456789") != std::string::npos);
  std::string shown = out ? *out : OverflowText(tmpl);
  switch (p.function) {
    case 'X':
      if (marked) shown += " DB";
      break;
    case '(':
      if (marked) shown = "(" + shown + ")";
      break;
    case '<':
      if (marked) shown = "<" + shown + ">";
      break;
    case 'C':
      if (x >= 0) shown += " CR";
      break;
    case 'Z':
      // Tests the value, not its text, so 0.001 shown as 0.00 is not blanked. The width is kept.
      if (x == 0) shown.assign(shown.size(), ' ');
      break;
    default:
      break;
  }
  return shown;
}

// The template laid over the value text from the left (see PictureText).
std::string LayOver(std::string_view text, std::string_view tmpl, bool insert_literals,
                    bool yes_no) {
  std::string out;
  std::size_t next = 0;
  for (char t : tmpl) {
    if (!IsCursorStop(t)) {
      // Without insertion a literal covers a character of the text: 123456 in 999-999 shows
      // 123-56, and the 4 is lost. With insertion it uses up none and the result is 123-456.
      if (!insert_literals) {
        if (next >= text.size()) break;
        ++next;
      }
      out += t;
      continue;
    }
    if (next >= text.size()) break;
    char c = text[next++];
    if ((t == '$' || t == '*') && c == ' ') c = t;
    if (yes_no && t == 'Y') c = c == 'T' ? 'Y' : 'N';
    out += c;
  }
  return out;
}

std::string OtherPictureText(const Value& value, std::string_view value_text, const Picture& p,
                             const PictureSettings& s) {
  std::string text(value_text);
  std::string tmpl(p.tmpl);
  if (p.function == '!')
    for (char& c : text) c = Upper(c);
  if (p.function == 'D' || p.function == 'E') {
    if (tmpl.empty()) tmpl = DateTemplate(p.function, s.century);
    if (value.tag == Tag::kDate)
      text = DateToText(value.date, p.function == 'D' ? kStyleD : kStyleE, s.century);
  }
  if (p.function == 'S') {
    std::string_view rest;
    const int width = ScrollWidth(p.tmpl, &rest);
    if (width >= 1 && static_cast<int>(text.size()) > width) text.resize(width);
    tmpl = std::string(rest);
  }
  if (tmpl.empty() && BuildsTemplate(p.function))
    tmpl.assign(std::min<std::size_t>(text.size(), kMaxWidth), p.function);
  if (tmpl.empty()) return text;
  bool yes_no = false;
  if (value.tag == Tag::kLogical && tmpl.find_first_of("LY") != std::string::npos) {
    // The text is now a single character, so only the first stop of the template is filled.
    text.assign(1, value.word != 0 ? 'T' : 'F');
    yes_no = true;
  }
  return LayOver(text, tmpl, p.function == 'R', yes_no);
}

}  // namespace

Picture ParsePicture(std::string_view picture) {
  Picture p;
  if (picture.empty() || picture[0] != '@') {
    p.tmpl = picture;
    return p;
  }
  if (picture.size() < 2) return p;
  // Just one letter is read, in either case: "@s10 XXX" gives S and the template "10 XXX", from
  // which ScrollWidth later takes the width.
  p.function = Upper(picture[1]);
  std::string_view rest = picture.substr(2);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  p.tmpl = rest;
  return p;
}

bool IsCursorStop(char t) { return kCursorStops.find(t) != std::string_view::npos; }

std::string DefaultNumberTemplate(int width, int decimals) {
  std::string t(static_cast<std::size_t>(std::max(0, width)), '9');
  // Width 10 with 2 decimals gives 9999999.99, and width 3 gives .99. When the decimals leave no
  // place for the point, the template is all nines.
  if (decimals > 0 && decimals < width) t[static_cast<std::size_t>(width - decimals - 1)] = '.';
  return t;
}

std::string PictureText(const Value& value, std::string_view value_text, std::string_view picture,
                        const PictureSettings& settings) {
  const Picture p = ParsePicture(picture);
  const bool text_letter =
      p.function != 0 && std::string_view("!ADE").find(p.function) != std::string_view::npos;
  // The letters !, A, D and E treat even a number as text, laid over from the left.
  if (IsNumber(value) && !text_letter)
    return NumberPictureText(NumberOf(value), p, value_text.size(), settings);
  return OtherPictureText(value, value_text, p, settings);
}

std::optional<char> AcceptChar(std::string_view tmpl, std::size_t position, char typed) {
  if (tmpl.empty()) return typed;
  if (position >= tmpl.size()) return std::nullopt;
  const char t = Upper(tmpl[position]);
  // Comes before the classes below, so a literal can be typed over itself, and a '.' stop, which
  // has no case of its own, takes just a '.'.
  if (typed == t) return typed;
  switch (t) {
    case '!':
      return Upper(typed);
    case '$':
    case '*':
    case 'X':
      return typed;
    case '#':
    case '9':
      if (IsDigit(typed) || typed == '+' || typed == '-' || typed == '.') return typed;
      return std::nullopt;
    case 'A':
      if (IsAsciiLetter(typed)) return typed;
      return std::nullopt;
    case 'L':
    case 'Y': {
      const char u = Upper(typed);
      if (u == 'T' || u == 'F' || u == 'Y' || u == 'N') return u;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// The starting position itself is not tested. It is signed so that -1 with step 1 finds the first
// stop; the template's size with step -1 finds the last. The step must not be 0, or the loop might
// not end.
std::optional<std::size_t> NextStop(std::string_view tmpl, std::ptrdiff_t position, int step) {
  const auto size = static_cast<std::ptrdiff_t>(tmpl.size());
  for (std::ptrdiff_t i = position + step; i >= 0 && i < size; i += step)
    if (IsCursorStop(tmpl[static_cast<std::size_t>(i)])) return static_cast<std::size_t>(i);
  return std::nullopt;
}

GetFormat GetTemplate(std::string_view picture, Tag type, int length, int decimals, int date_style,
                      bool century) {
  GetFormat f;
  f.type = type;
  f.length = length;
  // These types get no template, so StoreText hands their edited text back unchanged.
  if (type == Tag::kMemo || type == Tag::kPicture) {
    f.length = 4;
    return f;
  }
  const Picture p = ParsePicture(picture);
  const bool numeric = type == Tag::kInteger || type == Tag::kNumeric;
  std::string tmpl(p.tmpl);
  switch (p.function) {
    case 'B':
      f.left_align = true;
      break;
    case 'D':
    case 'E':
      f.date_style = p.function == 'D' ? kStyleD : kStyleE;
      tmpl = DateTemplate(p.function, century);
      break;
    case 'R':
      f.literals_out = true;
      break;
    case 'S': {
      std::string_view rest;
      const int width = ScrollWidth(p.tmpl, &rest);
      f.scroll = true;
      // Widths 0 and 1 both fall back to the field's length, at most 20: a field of 30 scrolls in
      // 20.
      f.scroll_width = width > 1 ? width : std::min(length, kMaxDefaultScroll);
      tmpl = std::string(rest);
      break;
    }
    case 'Z':
      f.blank_zero = true;
      break;
    default:
      if (BuildsTemplate(p.function))
        tmpl.assign(static_cast<std::size_t>(std::clamp(length, 0, kMaxWidth)), p.function);
      break;
  }
  if (tmpl.empty()) {
    if (numeric) {
      tmpl = DefaultNumberTemplate(std::clamp(length, 0, kMaxWidth), decimals);
    } else if (type == Tag::kDate) {
      tmpl = DateTemplate(date_style == kStyleD ? 'D' : 'E', century);
    }
  }
  if (!tmpl.empty()) {
    f.has_template = true;
    // The edited length follows the template, not the field: 999-9999 gives 8 even for a field of
    // 7.
    f.length = static_cast<int>(tmpl.size());
    f.tmpl = std::move(tmpl);
  }
  return f;
}

std::optional<std::string> StoreText(std::string_view edited, const GetFormat& format,
                                     int decimals_setting) {
  if (!format.has_template) return std::string(edited);
  const bool numeric = format.type == Tag::kInteger || format.type == Tag::kNumeric;
  std::string text;
  if (numeric || format.literals_out) {
    // Literals are dropped, while '.' is kept because it is a stop: 1,234.50 under 9,999.99 leaves
    // 1234.50.
    for (std::size_t i = 0; i < edited.size() && i < format.tmpl.size(); ++i)
      if (IsCursorStop(format.tmpl[i])) text += edited[i];
  } else {
    text = std::string(edited);
  }
  if (!numeric) return text;
  // NumberIsValid refuses a blank after a digit, so trailing blanks must go first. For an
  // all-blank field npos + 1 is 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  if (!NumberIsValid(text)) return std::nullopt;
  const int width = static_cast<int>(format.tmpl.size());
  std::string number = FormatNumber(TextToNumber(text), width, TemplateDecimals(format.tmpl),
                                    /*terminate=*/true, decimals_setting);
  if (static_cast<int>(number.size()) > width) number.assign(static_cast<std::size_t>(width), '*');
  if (format.left_align) {
    number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
    number.resize(static_cast<std::size_t>(width), ' ');
  }
  return number;
}

// Signs and blanks may come only before the first digit, and one '.' is allowed: "- 1.5" passes,
// "1-", "1 2" and "1.2.3" do not. No digit is required, so empty text and a lone sign pass.
bool NumberIsValid(std::string_view text) {
  bool digit_seen = false;
  bool dot_seen = false;
  for (char c : text) {
    if (IsDigit(c)) {
      digit_seen = true;
    } else if (c == '.') {
      if (dot_seen) return false;
      dot_seen = true;
    } else if (c == ' ' || c == '+' || c == '-') {
      if (digit_seen) return false;
    } else {
      return false;
    }
  }
  return true;
}

ValidationMessage InvalidEntryMessage(std::string_view own_message) {
  // An own message replaces both default lines; the newline stays, so the text then ends in an
  // empty second line.
  const std::string first = own_message.empty() ? "Invalid Entry" : std::string(own_message);
  const std::string second = own_message.empty() ? "Please Re-Enter" : "";
  return {"!!! Error !!!", first + " \n" + second};
}

}  // namespace kr
