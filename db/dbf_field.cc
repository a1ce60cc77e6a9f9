/*
 * Converts between the fixed-width text of one record field and a typed value, working on the
 * table's current record bytes through the field's index. FetchField and DisplayText decode those
 * bytes and share DecodeDate and MemoDisplay. StoreField goes the other way: it settles the
 * converted value first and then writes through Put, so a refused value writes no field bytes.
 * StructureLines stands apart and formats the header and the field list. Field indexes are used
 * without a range check, so callers must pass valid ones.
 */
#include "db/dbf_field.h"

#include <cstdio>
#include <cstring>

#include "core/date_text.h"
#include "core/number_format.h"
#include "core/text_value.h"

namespace kr::db {
namespace {

// An empty view counts as blank too, since the search finds nothing in it.
bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool IsTrueLetter(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

// Copies `text` into the field, cut to the width; a shorter text is padded
// with spaces on the right, or on the left when `right_align`.
void Put(char* dest, int width, std::string_view text, bool right_align) {
  // The cut keeps the first bytes in both alignments: "abcdef" in width 3 gives n = 3, pad = 0 and
  // "abc".
  auto n = static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)));
  int pad = width - n;
  // Filling the whole width first removes the old content; "ab" right-aligned in width 4 then
  // lands at offset 2 as "  ab".
  std::memset(dest, ' ', static_cast<std::size_t>(width));
  std::memcpy(dest + (right_align ? pad : 0), text.data(), static_cast<std::size_t>(n));
}

std::string NumberText(const DbfField& f, double v, int decimals_setting) {
  return FormatNumber(v, f.width, f.decimals, false, decimals_setting);
}

std::string DateDigits(std::int32_t day) {
  // Eight spaces read back as the blank date, because DecodeDate stops at the first character that
  // is not a digit.
  if (day == kBlankDate) return std::string(8, ' ');
  DateParts p = SplitDate(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
  // A year beyond 9999 prints more than four digits; the cut holds the result at eight characters.
  return std::string(buf).substr(0, 8);
}

// Reads the digit groups with one running position, so "19910315" becomes 1991, 3 and 15. Short
// text, a non-digit, an early year or an impossible day all end as kBlankDate rather than as an
// error.
std::int32_t DecodeDate(std::string_view s) {
  if (s.size() < 8) return kBlankDate;
  int parts[3] = {0, 0, 0};
  const int lengths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < lengths[k]; ++j, ++at) {
      char c = s[at];
      if (c < '0' || c > '9') return kBlankDate;
      parts[k] = parts[k] * 10 + (c - '0');
    }
  }
  if (parts[0] < 100) return kBlankDate;  // no two-digit years in a record
  // Digits alone do not make a date: "19911345" passes the loop, but month 13 has no day number
  // and the result is blank.
  return DayNumber(parts[0], parts[1], parts[2]).value_or(kBlankDate);
}

Value MakeLogical(bool b) {
  Value v;
  v.tag = Tag::kLogical;
  v.word = b ? 1 : 0;
  return v;
}

// The letter case carries the state: lower case for a blank block reference, upper case for
// anything else in the field, even text MemoBlock reads as 0.
std::string MemoDisplay(const DbfField& f, std::string_view bytes) {
  bool picture = f.type == static_cast<int>(Tag::kPicture);
  if (IsBlank(bytes)) return picture ? "pict" : "note";
  return picture ? "PICT" : "NOTE";
}

// A value of another type as character text (storing into a C field).
bool AsText(const Value& v, const FieldTextSettings& st, int width, std::string& out) {
  switch (v.tag) {
    case Tag::kCharacter:
      out = v.text;
      return true;
    case Tag::kLogical:
      out.assign(1, v.word ? 'Y' : 'N');
      return true;
    case Tag::kDate:
      out = DateToText(v.date, st.date_style, st.century);
      return true;
    case Tag::kNumeric:
    case Tag::kInteger: {
      // Widening the integer lets both number tags share one format, so 42 comes out as "42.00"
      // under two decimals.
      double d = v.tag == Tag::kInteger ? v.word : v.number;
      out = FormatNumber(d, kDefaultNumberWidth, st.decimals, false, st.decimals);
      // Put cuts on the right, so without this step a narrow field would receive just the leading
      // blanks. With 5 and width 3, the 17 positions shrink to "5.00" and Put keeps "5.0". At
      // width 20 the text fits and keeps its blanks.
      if (static_cast<int>(out.size()) > width) {
        out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Makes no MarkDirty call itself, unlike StoreField.
void BlankField(DbfTable& table, int i) {
  const DbfField& f = table.fields()[static_cast<std::size_t>(i)];
  char* dest = table.MutableFieldBytes(i);
  if (f.type == static_cast<int>(Tag::kNumeric)) {
    // The zero follows the field's own format: width 6 with 2 decimals gives "  0.00".
    Put(dest, f.width, NumberText(f, 0, 0), true);
  } else {
    std::memset(dest, ' ', f.width);
  }
}

Value FetchField(const DbfTable& table, int i) {
  const DbfField& f = table.fields()[static_cast<std::size_t>(i)];
  std::string_view bytes = table.FieldBytes(i);
  Value v;
  switch (static_cast<Tag>(f.type)) {
    case Tag::kNumeric:
      v.tag = Tag::kNumeric;
      v.number = TextToNumber(bytes);
      break;
    case Tag::kLogical:
      // The emptiness test must come first, as it guards the read of bytes[0].
      return MakeLogical(!bytes.empty() && IsTrueLetter(bytes[0]));
    case Tag::kDate:
      v.tag = Tag::kDate;
      v.date = DecodeDate(bytes);
      break;
    case Tag::kMemo:
    case Tag::kPicture:
      v.tag = static_cast<Tag>(f.type);
      // The value carries just the display marker; the block number has to be asked for through
      // MemoBlock.
      v.pointer = nullptr;
      v.text = MemoDisplay(f, bytes);
      break;
    default:
      v.tag = Tag::kCharacter;
      v.text = std::string(bytes);
      break;
  }
  return v;
}

std::uint64_t MemoBlock(const DbfTable& table, int i) {
  std::string_view bytes = table.FieldBytes(i);
  std::size_t at = bytes.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  std::uint64_t n = 0;
  for (; at < bytes.size(); ++at) {
    char c = bytes[at];
    // A space ends the number, and the loop below then accepts nothing but spaces. So "  12  "
    // gives 12, while "12 3" and "12x" give 0.
    if (c == ' ') break;
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');  // at most 10 digits: no overflow
  }
  for (; at < bytes.size(); ++at) {
    if (bytes[at] != ' ') return 0;
  }
  return n;
}

Status StoreField(DbfTable& table, int i, const Value& v, const FieldTextSettings& st) {
  const DbfField& f = table.fields()[static_cast<std::size_t>(i)];
  char* dest = table.MutableFieldBytes(i);
  // Built once up front for the several branches that refuse a tag; it names the field.
  const Status mismatch = Status::Error(err::kWrongKind, f.name);
  switch (static_cast<Tag>(f.type)) {
    case Tag::kLogical: {
      bool b;
      if (v.tag == Tag::kLogical) {
        b = v.word != 0;
      } else if (v.tag == Tag::kCharacter) {
        b = !v.text.empty() && IsTrueLetter(v.text[0]);
      } else {
        return mismatch;
      }
      // Reading accepts four letters but storing writes one form, so a Character "t" ends up as
      // "Y".
      Put(dest, f.width, b ? "Y" : "N", false);
      break;
    }
    case Tag::kDate: {
      std::int32_t d;
      if (v.tag == Tag::kDate) {
        d = v.date;
      } else if (v.tag == Tag::kCharacter) {
        // Unreadable text yields no value and is an error, whereas an empty date such as "  /  /
        // " parses to the blank date and is stored as spaces.
        std::optional<std::int32_t> parsed = ParseDateText(v.text, st.date_style);
        if (!parsed) return Status::Error(err::kInvalidDateText, f.name);
        d = *parsed;
      } else {
        return mismatch;
      }
      Put(dest, f.width, DateDigits(d), false);
      break;
    }
    case Tag::kNumeric: {
      double d;
      if (v.tag == Tag::kNumeric) {
        d = v.number;
      } else if (v.tag == Tag::kInteger) {
        d = v.word;
      } else if (v.tag == Tag::kCharacter) {
        d = TextToNumber(v.text);
      } else {
        return mismatch;
      }
      // A number too wide for the field is not refused: 123456 in width 4 is stored as "****" and
      // the call still succeeds.
      Put(dest, f.width, NumberText(f, d, st.decimals), true);
      break;
    }
    case Tag::kCharacter: {
      std::string text;
      if (!AsText(v, st, f.width, text)) return mismatch;
      Put(dest, f.width, text, false);
      break;
    }
    default:
      return mismatch;
  }
  // Refusals return earlier, so the mark is set after a successful write.
  table.MarkDirty(kDirtyRecord);
  return Status::Ok();
}

std::string DisplayText(const DbfTable& table, int i, const FieldTextSettings& st) {
  const DbfField& f = table.fields()[static_cast<std::size_t>(i)];
  std::string_view bytes = table.FieldBytes(i);
  switch (static_cast<Tag>(f.type)) {
    case Tag::kLogical:
      // Going through FetchField normalizes the letter: a stored "t" shows as "Y" and a space as
      // "N".
      return FetchField(table, i).word ? "Y" : "N";
    case Tag::kDate:
      return DateToText(DecodeDate(bytes), st.date_style, st.century);
    case Tag::kMemo:
    case Tag::kPicture:
      return MemoDisplay(f, bytes);
    default:
      return std::string(bytes);
  }
}

std::vector<std::string> StructureLines(const DbfTable& table, const FieldTextSettings& st) {
  std::vector<std::string> out;
  char buf[160];
  out.push_back("\r\nStructure for database: " + table.file_name());
  long count = static_cast<long>(table.record_count()) + (table.append_pending() ? 1 : 0);
  std::snprintf(buf, sizeof buf, "\r\nNumber of Data Records: %ld", count);
  out.emplace_back(buf);
  const DbfHeader& h = table.header();
  // The header year counts from 1900, so 91 means 1991; a month and day that form no date show as
  // the blank date.
  std::int32_t day = DayNumber(1900 + h.year, h.month, h.day).value_or(kBlankDate);
  out.push_back("\r\nDate of last update: " + DateToText(day, st.date_style, st.century));
  out.emplace_back("\nField   Field Name  Type            Width   Dec");
  int sum = 0;
  int position = 0;
  for (const DbfField& f : table.fields()) {
    std::string name(TypeName(f.type));
    std::snprintf(buf, sizeof buf, "\r\n%-6d  %-11s %-10s   %8d  %4d", ++position, f.name.c_str(),
                  name.c_str(), f.width, f.decimals);
    out.emplace_back(buf);
    sum += f.width;
  }
  // The extra one matches the record length, which has one byte ahead of the first field: widths 3
  // and 6 total 10.
  std::snprintf(buf, sizeof buf, "\r\n**Total**                            %4d\n", sum + 1);
  out.emplace_back(buf);
  return out;
}

}  // namespace kr::db
