/*
 * Turns table records into lines of text and back, and cuts a file's bytes into such lines. Going
 * out, EncodeRecordLine slices each field from the record and passes it to the fixed-width or the
 * separated writer. Coming in, TextLineReader yields lines, DecodeRecordLine splits one into
 * optional texts, and StoreFieldText puts a text into the table's record buffer. Encoder and
 * decoder derive the separator from the encloser in the same way, so a line reads back only with
 * the TextForm it was written with. The line reader alone keeps state between calls: feed it,
 * drain it with Next, and call Finish once the bytes run out.
 */
#include "db/text_records.h"

#include <cstdio>

#include "base/error_code.h"
#include "core/date_text.h"
#include "core/value.h"

namespace kr::db {
namespace {

bool IsType(const DbfField& f, Tag t) { return f.type == static_cast<int>(t); }

// A view into the record, valid no longer than its bytes. substr throws when the start lies past
// the end, hence the check before it; a field cut by the record's end comes back shorter than its
// width.
std::string_view FieldOfRecord(std::string_view record, const DbfField& f) {
  std::size_t at = f.offset;  // counted from the deletion mark
  if (at >= record.size()) return {};
  return record.substr(at, f.width);
}

std::string_view TrimRight(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view Trim(std::string_view s) {
  std::size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return TrimRight(s.substr(start));
}

bool IsTrueLetter(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; }

// YYYYMMDD of the date the stored bytes hold, empty for the blank date (and
// for bytes that are no date, which read as blank).
std::string DateColumn(std::string_view bytes) {
  if (bytes.size() < 8) return {};
  int parts[3] = {0, 0, 0};
  const int lengths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < lengths[k]; ++j, ++at) {
      char c = bytes[at];
      // The spaces of a blank date leave here at the first byte, so blank needs no test of its
      // own.
      if (c < '0' || c > '9') return {};
      parts[k] = parts[k] * 10 + (c - '0');
    }
  }
  // The digits alone prove no date: 19901399 passes the loop, but month 13 has no day number, so
  // the column is blank.
  if (parts[0] < 100 || !DayNumber(parts[0], parts[1], parts[2])) return {};
  return std::string(bytes.substr(0, 8));
}

// The text of one field for a line, before padding or enclosing.
std::string ColumnText(std::string_view bytes, const DbfField& f) {
  if (IsType(f, Tag::kLogical)) return !bytes.empty() && IsTrueLetter(bytes[0]) ? "Y" : "N";
  if (IsType(f, Tag::kDate)) return DateColumn(bytes);
  return std::string(bytes);
}

void PutSdf(std::string& line, std::string text, std::size_t width) {
  // Resizing both pads and cuts, which keeps the later columns in place; the empty text of a blank
  // date becomes eight spaces here.
  text.resize(width, ' ');
  line += text;
}

// The WITH character encloses too, unless it is BLANK's space.
bool IsQuote(char c, char encloser) {
  return c == '"' || c == '\'' || (c == encloser && encloser != kBlankEncloser);
}

void PutEnclosed(std::string& line, std::string_view text, char q) {
  line += q;
  for (char c : text) {
    line += c;
    if (c == q) line += q;
  }
  line += q;
}

void PutDelimited(std::string& line, std::string_view bytes, const DbfField& f, char encloser) {
  bool blank = encloser == kBlankEncloser;
  if (IsType(f, Tag::kCharacter)) {
    std::string_view text = TrimRight(bytes);
    bool needs = !text.empty() && (IsQuote(text[0], encloser) ||
                                   text.find(' ') != std::string_view::npos);
    // A real encloser goes around even an empty text, giving "". In the BLANK form an empty text
    // adds nothing, and the two separators around it are what shows the value.
    if (!blank) {
      PutEnclosed(line, text, encloser);
    } else if (needs) {
      PutEnclosed(line, text, kDefaultEncloser);
    } else {
      line += text;
    }
    return;
  }
  if (IsType(f, Tag::kNumeric)) {
    line += Trim(bytes);
    return;
  }
  line += ColumnText(bytes, f);
}

// One DELIMITED value starting at `at`: its text, `at` moved past the
// separator after it (or to the line's end).
std::string NextValue(std::string_view line, std::size_t& at, char separator, char encloser) {
  std::size_t start = at;
  // Skipping blanks serves the search for an opening quote; a bare value is still taken from `at`
  // and keeps its leading blanks. With a space as separator nothing may be skipped, or empty
  // values would vanish.
  if (separator != ' ') {
    while (start < line.size() && line[start] == ' ') ++start;
  }
  std::string out;
  if (start < line.size() && IsQuote(line[start], encloser)) {
    char q = line[start];
    std::size_t i = start + 1;
    while (i < line.size()) {
      if (line[i] == q) {
        // A doubled closer is tested before a single one: 'it''s' gives it's, where a plain stop
        // at the first closer would give it.
        if (i + 1 < line.size() && line[i + 1] == q) {
          out += q;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out += line[i++];
    }
    std::size_t sep = line.find(separator, i);
    // Two end positions differ by meaning: size() says one more empty value follows, size() + 1
    // says none. For "A", of four characters the separator at 3 leaves `at` at 4, and the empty
    // value read there moves it to 5.
    at = sep == std::string_view::npos ? line.size() + 1 : sep + 1;
    return out;
  }
  std::size_t sep = line.find(separator, at);
  if (sep == std::string_view::npos) {
    out.assign(line.substr(at));
    at = line.size() + 1;
  } else {
    out.assign(line.substr(at, sep - at));
    at = sep + 1;
  }
  return out;
}

}  // namespace

bool HasTextColumn(const DbfField& f) {
  return !IsType(f, Tag::kMemo) && !IsType(f, Tag::kPicture);
}

std::string EncodeRecordLine(std::string_view record, std::span<const DbfField> fields,
                             const TextForm& form) {
  std::string line;
  bool first = true;
  const char separator = form.encloser == kBlankEncloser ? ' ' : ',';
  for (const DbfField& f : fields) {
    if (!HasTextColumn(f)) continue;
    std::string_view bytes = FieldOfRecord(record, f);
    if (form.type == kTextSdf) {
      PutSdf(line, ColumnText(bytes, f), f.width);
      continue;
    }
    // A flag and not line.empty() decides: in the BLANK form the first value may be empty and
    // still needs the separator after it.
    if (!first) line += separator;
    first = false;
    PutDelimited(line, bytes, f, form.encloser);
  }
  return line;
}

std::vector<std::optional<std::string>> DecodeRecordLine(std::string_view line,
                                                         std::span<const DbfField> fields,
                                                         const TextForm& form) {
  std::vector<std::optional<std::string>> out(fields.size());
  std::size_t at = 0;
  const char separator = form.encloser == kBlankEncloser ? ' ' : ',';
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const DbfField& f = fields[k];
    if (!HasTextColumn(f)) continue;
    if (form.type == kTextSdf) {
      if (at >= line.size()) break;
      out[k] = std::string(line.substr(at, f.width));
      at += f.width;
      continue;
    }
    // A line ending in a separator holds one more, empty, value.
    if (at > line.size()) break;
    out[k] = NextValue(line, at, separator, form.encloser);
  }
  return out;
}

Status StoreFieldText(DbfTable& table, int i, std::string_view text,
                      const FieldTextSettings& settings) {
  // The index is not checked here; i must name a field of the table.
  const DbfField& f = table.fields()[static_cast<std::size_t>(i)];
  if (IsType(f, Tag::kDate)) {
    std::string_view t = Trim(text);
    std::optional<std::int32_t> day = ParseDateText(t, settings.date_style);
    Value v;
    v.tag = Tag::kDate;
    // A text that is no date is stored as the blank date and is not reported as an error.
    v.date = day.value_or(kBlankDate);
    return StoreField(table, i, v, settings);
  }
  Value v;
  v.tag = Tag::kCharacter;
  v.text.assign(text);
  return StoreField(table, i, v, settings);
}

// ---- TextLineReader ----

void TextLineReader::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (ended_) return;
    // Tested before the flags are cleared, and kept in a member, so a CR LF split between two Feed
    // calls still counts as one line end.
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = false;
    // The flag holds for a single byte, so it is copied before it is cleared. With max 4, ABCD CR
    // LF gives one line: the fourth letter completes it, the CR ends nothing and the LF is
    // dropped.
    bool after_full = after_full_;
    after_full_ = false;
    if (static_cast<unsigned char>(c) == kEndOfFileMark) {
      Finish();
      return;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      if (!after_full) EndLine();  // a full line's own end ends nothing more
      continue;
    }
    if (c == '\t') {
      // With tab stops of 4, a tab at column 1 stops at 4 and adds three spaces. Blanks that do
      // not fit into a full line are dropped, not carried over.
      std::size_t stop = (column_ / static_cast<std::size_t>(tab_) + 1) * static_cast<std::size_t>(tab_);
      while (column_ < stop && partial_.size() < max_) {
        partial_ += ' ';
        ++column_;
      }
    } else {
      partial_ += c;
      ++column_;
    }
    if (partial_.size() >= max_) {
      EndLine();
      after_full_ = true;
    }
  }
}

void TextLineReader::EndLine() {
  ready_.push_back(std::move(partial_));
  partial_.clear();
  column_ = 0;
}

void TextLineReader::Finish() {
  if (ended_) return;
  // Text closed by its own line end leaves nothing partial, so no extra empty line appears at the
  // end.
  if (!partial_.empty()) EndLine();
  ended_ = true;
}

bool TextLineReader::Next(std::string& line) {
  if (next_ >= ready_.size()) {
    // The list is emptied once it has been read to its end, so callers loop until false; otherwise
    // lines already given keep their places in it.
    ready_.clear();
    next_ = 0;
    return false;
  }
  line = std::move(ready_[next_++]);
  return true;
}

}  // namespace kr::db
