/*
 * Converts variables to the bytes of a memory file and back. For writing, RecordsOfStore picks
 * variables, RecordOfVariable turns them into records with their value as text, and
 * EncodeMemoryFile joins the records. For reading, DecodeMemoryFile checks the bytes and yields
 * records, and RestoreRecords checks them all against the settings before RestoreRecord applies
 * them one by one. Values come back from their text through Assign, not from the binary value
 * bytes, so the text writers prefer forms that read back as the same value.
 */
#include "memvars/memory_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/coding.h"
#include "base/error_code.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "core/pattern.h"
#include "core/value.h"

namespace kr::memvars {
namespace {

constexpr int T(Tag t) { return static_cast<int>(t); }

// Counts the closing NUL, so a name has at most 10 characters.
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kTypeAt = 11;
constexpr std::size_t kWidthAt = 12;
constexpr std::size_t kDecimalsAt = 14;
constexpr std::size_t kFlagsAt = 15;
constexpr std::size_t kValueAt = 36;
constexpr std::uint8_t kKnownFlags = kFlagCreated | kFlagChanged | kFlagPublic;
constexpr std::size_t kPictureHeader = 32;

// Depends on the value tags being consecutive from kInteger to kCharacter; a tag inserted between
// them would be accepted as a record type.
bool IsValueType(int type) { return type >= T(Tag::kInteger) && type <= T(Tag::kCharacter); }

std::string RightAligned(std::string text, int width) {
  auto w = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() < w) text.insert(0, w - text.size(), ' ');
  return text;
}

// Cuts first and then resizes, so the result has exactly `width` bytes for long and short text
// alike; a negative width counts as 0.
std::string NulPadded(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  out.resize(static_cast<std::size_t>(std::max(width, 0)), '\0');
  return out;
}

// An asterisk marks a number that did not fit its columns, and such text holds no value to read
// back.
bool ReadsBack(std::string_view text, int width) {
  return static_cast<int>(text.size()) <= width && text.find('*') == std::string_view::npos &&
         text != kTooLong;
}

// The shortest general form of `value` that fits `width`, or "".
std::string ShortestFitting(double value, int width) {
  if (std::isnan(value)) return {};
  if (std::isinf(value)) {
    std::string s = value > 0 ? "1e999" : "-1e999";  // reads back as the infinity
    return static_cast<int>(s.size()) <= width ? s : std::string();
  }
  // Precision falls from 17, so the first form that fits keeps the most digits. For 123456789 in 5
  // columns, "123456789" and "1.2e+08" are too long, and precision 1 gives "1e+08".
  for (int precision = 17; precision >= 1; --precision) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    // to_chars writes no closing NUL, so the string must be cut at r.ptr.
    if (r.ec == std::errc() && r.ptr - buf <= width) return std::string(buf, r.ptr);
  }
  return {};
}

Status Short() { return Status::Error(err::kEndOfFile, "memory file ends too soon"); }
Status Bad(std::string what) { return Status::Error(kErrNotMemoryFile, std::move(what)); }

// The extent of the picture object at `p` (`left` bytes there), or 0 when
// the bytes do not hold it; `short_read` tells the two failures apart.
std::size_t PictureExtent(const std::uint8_t* p, std::size_t left, bool& short_read) {
  short_read = false;
  // Both length words must be present before either is read.
  if (left < 4) return short_read = true, 0;
  std::size_t total = 0;
  if (DecodeLE16(p + 2) != 0) {
    if (left < kPictureHeader) return short_read = true, 0;
    // A third word of 100 gives 32 + 100 = 132 bytes.
    total = kPictureHeader + DecodeLE16(p + 4);
  } else {
    total = DecodeLE16(p);
    // Returns 0 with short_read still false, so the caller reports a damaged file, not one that
    // ends early.
    if (total < 4) return 0;  // the block must hold its own two words
  }
  if (left < total) return short_read = true, 0;
  return total;
}

// The record head at `p` (44 bytes) into r; 70 for what cannot be a record.
Status DecodeHead(const std::uint8_t* p, MemRecord& r) {
  // Byte 10 is the name's NUL, whatever the file holds there.
  std::size_t n = 0;
  while (n < kNameBytes - 1 && p[n] != 0) ++n;
  r.name.assign(reinterpret_cast<const char*>(p), n);
  // Must come before IsRecordName, which accepts no lower-case letters. The fold covers ASCII
  // alone and does not depend on the locale.
  for (char& c : r.name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!IsRecordName(r.name)) return Bad("memory file: record name");
  r.type = p[kTypeAt];
  r.width = DecodeLE16(p + kWidthAt);
  r.decimals = p[kDecimalsAt];
  r.flags = p[kFlagsAt];
  std::copy(p + kValueAt, p + kMemRecordSize, r.value.begin());
  // A picture's length comes from its own object, so the width checks below do not apply to it.
  if (r.type == kMemTypePicture) return Status::Ok();
  if (!IsValueType(r.type)) return Bad("memory file: " + r.name + ": type");
  bool empty_ok = r.type == T(Tag::kCharacter);
  int limit = r.type == T(Tag::kDate) ? kMemMaxDateWidth : kMemMaxWidth;
  if ((r.width == 0 && !empty_ok) || r.width > limit)
    return Bad("memory file: " + r.name + ": width");
  return Status::Ok();
}

}  // namespace

std::string_view MemRecord::Text() const {
  // Without a NUL, find gives npos and min brings it back to the full size. The view points into
  // data, so the record must outlive it.
  std::string_view s(data);
  return s.substr(0, std::min(s.find('\0'), s.size()));
}

bool IsRecordName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Tries the display text, then a general form with as many digits as fit, then asterisks. All
// three outcomes fill the width: "5" in 17 columns gets 16 blanks before it.
std::string NumberData(double value, int width, int decimals, int decimals_setting) {
  std::string text = FormatNumber(value, width, decimals, true, decimals_setting);
  if (ReadsBack(text, width)) return RightAligned(std::move(text), width);
  std::string fitting = ShortestFitting(value, width);
  if (!fitting.empty()) return RightAligned(std::move(fitting), width);
  return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
}

std::string DateData(std::int32_t day, int style, bool century) {
  std::string text = DateToText(day, style, century);
  // The text is parsed again as a test. With a two-digit year, 15 March 1850 gives "03/15/50",
  // which reads as 1950, so "18500315" is written instead.
  if (text.size() <= kMemMaxDateWidth && ParseDateText(text, style) == day) return text;
  DateParts p = SplitDate(day);
  // The year range keeps %04d at four digits, so the result is exactly eight characters.
  if (day > 0 && p.year >= 1 && p.year <= 9999) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", p.year, p.month, p.day);
    if (ParseDateText(digits, style) == day) return digits;
  }
  // Nothing reads back: the styled text as far as a record holds it.
  return text.substr(0, kMemMaxDateWidth);
}

std::string LogicalData(bool value, int width) { return NulPadded(value ? "Y" : "N", width); }

std::string CharacterData(std::string_view text, int width) { return NulPadded(text, width); }

// Keeps data.size() equal to out.width, because the reader finds the next record by skipping width
// bytes. When it returns false, `out` is left as it was.
bool RecordOfVariable(const FieldEntry& d, const AssignContext& c, MemRecord& out) {
  if (!IsValueType(d.type) || !IsRecordName(d.name)) return false;
  out = MemRecord{};
  out.name = d.name;
  out.type = d.type;
  out.width = d.width;
  out.decimals = static_cast<std::uint8_t>(d.type == T(Tag::kNumeric) ? d.decimals : 0);
  out.flags = d.flags;
  switch (d.type) {
    case T(Tag::kInteger):
      // The cast keeps the two's complement bits, so -1 is stored as FF FF.
      EncodeLE16(out.value.data(), static_cast<std::uint16_t>(d.word));
      out.data = NumberData(d.word, d.width, 0, c.decimals_setting);
      break;
    case T(Tag::kLogical):
      EncodeLE16(out.value.data(), static_cast<std::uint16_t>(d.word));
      out.data = LogicalData(d.word != 0, d.width);
      break;
    case T(Tag::kDate):
      EncodeLE32(out.value.data(), static_cast<std::uint32_t>(d.date));
      out.data = DateData(d.date, c.date_style, c.century);
      // A date's text can differ in length from the variable's own width, so the record takes the
      // length of the text actually written.
      out.width = static_cast<std::uint16_t>(out.data.size());
      break;
    case T(Tag::kNumeric): {
      std::uint64_t bits;
      // memcpy takes the double's bits without breaking aliasing rules; EncodeLE64 then fixes the
      // byte order whatever the machine uses.
      std::memcpy(&bits, &d.number, sizeof bits);
      EncodeLE64(out.value.data(), bits);
      out.data = NumberData(d.number, d.width, out.decimals, c.decimals_setting);
      break;
    }
    default:  // Character: the whole buffer, the text NUL-terminated in it
      out.data = CharacterData(d.text, d.width);
      break;
  }
  return true;
}

std::vector<MemRecord> RecordsOfStore(const VariableStore& store, ReleaseMode mode,
                                      std::string_view skeleton, const AssignContext& context) {
  std::vector<MemRecord> out;
  for (int i = 0; i < store.count(); ++i) {
    const FieldEntry* d = store.slot(i);
    if (d == nullptr || d->name.empty()) continue;
    // A variable is skipped when its match result differs from what the mode wants: kLike wants
    // true, kExcept wants false. With kAll the skeleton is not looked at.
    if (mode != ReleaseMode::kAll &&
        PatternMatches(d->name, skeleton) != (mode == ReleaseMode::kLike))
      continue;
    MemRecord r;
    // Variables that cannot stand in a record are left out without an error.
    if (RecordOfVariable(*d, context, r)) out.push_back(std::move(r));
  }
  return out;
}

void AppendRecord(std::string& out, const MemRecord& r) {
  // Starts as zeros, which supplies the unused bytes 16-35 and the NULs after the name. Copying at
  // most 10 name bytes leaves byte 10 as the closing NUL.
  std::uint8_t head[kMemRecordSize] = {};
  std::memcpy(head, r.name.data(), std::min(r.name.size(), kNameBytes - 1));
  head[kTypeAt] = r.type;
  EncodeLE16(head + kWidthAt, r.width);
  head[kDecimalsAt] = r.decimals;
  head[kFlagsAt] = r.flags;
  std::copy(r.value.begin(), r.value.end(), head + kValueAt);
  out.append(reinterpret_cast<const char*>(head), sizeof head);
  out += r.data;
}

std::string EncodeMemoryFile(std::span<const MemRecord> records) {
  std::string out(reinterpret_cast<const char*>(kMemSignature), kMemSignatureSize);
  for (const MemRecord& r : records) AppendRecord(out, r);
  out.append(kMemEndSize, '\0');
  return out;
}

Result<std::vector<MemRecord>> DecodeMemoryFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMemSignatureSize) return Short();
  if (!std::equal(kMemSignature, kMemSignature + kMemSignatureSize, bytes.begin()))
    return Bad("memory file: signature");
  std::vector<MemRecord> records;
  // `at` never passes the end, since it moves on after the remaining bytes have been checked; the
  // unsigned subtractions below therefore cannot wrap.
  std::size_t at = kMemSignatureSize;
  for (;;) {
    // A first byte of 0 is the end marker; its second byte carries nothing,
    // so a file cut after it still ends well.
    if (at == bytes.size()) return Short();
    // No record can start with 0, because an empty name is refused, so this byte is unambiguous.
    if (bytes[at] == 0) return records;
    if (bytes.size() - at < kMemRecordSize) return Short();
    MemRecord r;
    if (Status s = DecodeHead(bytes.data() + at, r); !s.ok()) return s;
    at += kMemRecordSize;
    std::size_t left = bytes.size() - at;
    // For value types the width is the data length; for a picture it is replaced by the extent of
    // the object.
    std::size_t length = r.width;
    if (r.type == kMemTypePicture) {
      bool short_read = false;
      length = PictureExtent(bytes.data() + at, left, short_read);
      if (length == 0) return short_read ? Short() : Bad("memory file: " + r.name + ": picture");
    }
    if (left < length) return Short();
    r.data.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    records.push_back(std::move(r));
  }
}

Status CheckRecords(std::span<const MemRecord> records, const AssignContext& context) {
  // Looks for failures that can be known in advance, so that a bad date in the last record is
  // reported before the first variable changes.
  for (const MemRecord& r : records) {
    if (r.type == kMemTypePicture) return Status::Error(err::kNotAvailable, r.name);
    if (r.type == T(Tag::kDate) && !ParseDateText(r.Text(), context.date_style))
      return Status::Error(err::kInvalidDateText, r.name);
  }
  return Status::Ok();
}

Status RestoreRecord(VariableStore& store, const MemRecord& r, const AssignContext& context) {
  if (r.type == kMemTypePicture) return Status::Error(err::kNotAvailable, r.name);
  FieldEntry* d = store.FindMemvar(r.name);
  bool created = d == nullptr;
  if (created) {
    Result<FieldEntry*> made = store.Create(r.name, kNoOwner);
    if (!made.ok()) return made.status();
    d = made.value();
  }
  // A Pointer (a parameter passed by reference) takes the value for what it
  // refers to, as an assignment does; one whose target is gone is retyped.
  FieldEntry* t = store.Follow(d);
  // Follow gives null when a Pointer's target is gone; the Pointer variable itself then receives
  // the value.
  if (t == nullptr) t = d;
  Status s;
  // A Pointer may lead to a table field, whose type must not change, so retyping is limited to
  // memory variables. A Character of width 4 meeting a record of width 10 is retyped to get the
  // room for 10.
  if (t->is_memvar() &&
      (t->type != r.type || (r.type == T(Tag::kCharacter) && t->width != r.width))) {
    s = SetType(store, *t, r.type, r.width, r.decimals);
  }
  // A variable that already existed keeps its own flags; those in the record go to a new one.
  if (s.ok() && created) d->flags = static_cast<std::uint8_t>(r.flags & kKnownFlags);
  // The record's width is passed as the length, not the length of the text, so a Character "ab"
  // saved in a buffer of 6 gets its 6 back.
  if (s.ok()) s = Assign(store, *t, CharacterValue(std::string(r.Text())), r.width, context);
  // Undoes the creation by releasing the variable and then lowering the count. `s` still holds the
  // first error, which is the one the caller should see.
  if (!s.ok() && created && store.ReleaseOne(*d).ok()) store.LowerCount();
  return s;
}

Status RestoreRecords(VariableStore& store, std::span<const MemRecord> records,
                      const AssignContext& context) {
  if (Status s = CheckRecords(records, context); !s.ok()) return s;
  for (const MemRecord& r : records) {
    // Errors that appear while applying, such as a full text space, stop here with the earlier
    // records already in the store.
    if (Status s = RestoreRecord(store, r, context); !s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace kr::memvars
