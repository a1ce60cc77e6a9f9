/*
 * Converts between the bytes at the start of a table file and a DbfHeader, and checks field lists
 * meant for new tables. DecodeDbfHeader checks what it reads, while PrepareDbfFields normalizes a
 * caller's list and fills in types, fixed widths and offsets. EncodeDbfHeader does no checking, so
 * its fields should already have passed through one of these two. Both stop at the first problem
 * and return kBadHeader with a text that tells where it lies.
 */
#include "db/dbf_header.h"

#include <set>

#include "base/coding.h"
#include "base/error_code.h"
#include "core/value.h"

namespace kr::db {
namespace {

Status Bad(std::string context) { return Status::Error(err::kBadHeader, std::move(context)); }

// Changes ASCII letters alone, independent of the locale; other bytes pass through.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = Upper(c);
  return s;
}

}  // namespace

int DbfTypeOfLetter(char letter) {
  switch (letter) {
    case 'C':
      return static_cast<int>(Tag::kCharacter);
    case 'N':
    // F shares the Numeric type with N; the field's letter member is what still tells them apart.
    // Lower-case letters are not recognized.
    case 'F':
      return static_cast<int>(Tag::kNumeric);
    case 'L':
      return static_cast<int>(Tag::kLogical);
    case 'D':
      return static_cast<int>(Tag::kDate);
    case 'M':
      return static_cast<int>(Tag::kMemo);
    case 'P':
      return static_cast<int>(Tag::kPicture);
    default:
      return -1;
  }
}

Result<DbfHeader> DecodeDbfHeader(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Must precede the fixed reads below, which go up to byte 11.
  if (bytes.size() < static_cast<std::size_t>(kDbfMinHeaderLength)) return Bad("header too short");
  DbfHeader h;
  h.version = p[0];
  h.year = p[1];
  h.month = p[2];
  h.day = p[3];
  h.record_count = DecodeLE32(p + 4);
  h.header_length = DecodeLE16(p + 8);
  h.record_length = DecodeLE16(p + 10);
  if (h.version != kDbfVersionPlain && h.version != kDbfVersionMemo) return Bad("version byte");
  // The stated length must lie within the bytes supplied, because the descriptor loop uses it as
  // its bound.
  if (h.header_length < kDbfMinHeaderLength || h.header_length > bytes.size()) {
    return Bad("header length");
  }
  int sum = 0;
  for (int i = 0; i < kDbfMaxFields; ++i) {
    std::size_t at = static_cast<std::size_t>(kDbfPrefixSize + kDbfDescriptorSize * i);
    // The bound is tested before p[at] is read. The list ends at the end mark, at the field limit,
    // or where a whole descriptor no longer fits.
    if (at + kDbfDescriptorSize > h.header_length || p[at] == kDbfDescriptorEnd) break;
    const std::uint8_t* d = p + at;
    // The name has up to 11 bytes and may end early at a zero; byte 11 is already the type letter.
    std::size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    std::string raw(reinterpret_cast<const char*>(d), len);
    std::string label = "field " + std::to_string(i + 1);
    if (len == 0 || len > kMaxNameLength) return Bad(label + ": name length");
    for (unsigned char c : raw) {
      if (c < 0x20 || c > 0x7F) return Bad(label + ": name character");
    }
    DbfField f;
    f.name = UpperName(raw);
    f.letter = static_cast<char>(d[11]);
    int type = DbfTypeOfLetter(f.letter);
    if (type < 0) {
      std::string shown = f.letter >= 0x20 && f.letter < 0x7F ? std::string(1, f.letter)
                                                              : "0x" + std::to_string(d[11]);
      return Bad("field " + f.name + ": unknown type " + shown);
    }
    f.type = static_cast<std::uint8_t>(type);
    f.width = d[16];
    f.decimals = d[17];
    if (f.width == 0 || f.width > kDbfMaxFieldWidth) return Bad("field " + f.name + ": width");
    // Offsets start at 1 because one byte precedes the fields in a record: widths 3, 20 and 6 give
    // offsets 1, 4 and 24.
    f.offset = static_cast<std::uint16_t>(sum + 1);
    sum += f.width;
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return Bad("no fields");
  if (sum > kDbfMaxDataLength) return Bad("record too long");
  // The stored length must agree with the widths plus that leading byte, or the offsets would not
  // fit the records.
  if (h.record_length != sum + 1) return Bad("record length");
  return h;
}

Result<std::vector<DbfField>> PrepareDbfFields(std::vector<DbfField> fields) {
  if (fields.empty()) return Bad("no fields");
  if (fields.size() > static_cast<std::size_t>(kDbfMaxFields)) return Bad("too many fields");
  std::set<std::string> seen;
  int sum = 0;
  for (DbfField& f : fields) {
    // Upper-casing comes before the duplicate test, so "Name" and "NAME" collide.
    f.name = UpperName(f.name);
    std::string label = "field " + f.name;
    if (f.name.empty() || f.name.size() > kMaxNameLength) return Bad(label + ": name length");
    for (unsigned char c : f.name) {
      // Stricter than decoding, which lets a space and 0x7F through in names of existing files.
      if (c <= 0x20 || c >= 0x7F) return Bad(label + ": name character");
    }
    if (!seen.insert(f.name).second) return Bad(label + ": name repeated");
    int type = DbfTypeOfLetter(f.letter);
    // A known letter wins over the type member. Otherwise the letter is derived from the type, and
    // a type whose letter is no field letter is refused.
    if (type < 0) {
      int letter = TypeLetter(f.type);
      if (letter < 0 || DbfTypeOfLetter(static_cast<char>(letter)) < 0)
        return Bad(label + ": type");
      f.letter = static_cast<char>(letter);
      type = DbfTypeOfLetter(f.letter);
    }
    f.type = static_cast<std::uint8_t>(type);
    // These types have fixed widths, so whatever width the caller gave is replaced before the
    // width check.
    switch (f.letter) {
      case 'L':
        f.width = 1;
        break;
      case 'D':
        f.width = 8;
        break;
      case 'M':
      case 'P':
        f.width = 10;
        break;
      default:
        break;
    }
    if (f.type != static_cast<int>(Tag::kNumeric)) f.decimals = 0;
    if (f.width == 0 || f.width > kDbfMaxFieldWidth) return Bad(label + ": width");
    // Decimals need room for the point and one digit before it: width 4 with 2 decimals passes,
    // width 3 does not.
    if (f.decimals > 0 && f.width < f.decimals + 2) return Bad(label + ": decimals");
    f.offset = static_cast<std::uint16_t>(sum + 1);
    sum += f.width;
    // Checked inside the loop, so the sum is within the limit when the next offset is taken from
    // it.
    if (sum > kDbfMaxDataLength) return Bad("record too long");
  }
  return fields;
}

std::string EncodeDbfHeader(const DbfHeader& header) {
  std::size_t n = header.fields.size();
  std::size_t length = kDbfPrefixSize + kDbfDescriptorSize * n + 1;
  // The zero fill ends short names and leaves the unassigned descriptor bytes at zero.
  std::string out(length, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  bool memo = false;
  int sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DbfField& f = header.fields[i];
    std::uint8_t* d = p + kDbfPrefixSize + kDbfDescriptorSize * i;
    for (std::size_t k = 0; k < f.name.size() && k < kMaxNameLength; ++k) {
      d[k] = static_cast<std::uint8_t>(f.name[k]);
    }
    d[11] = static_cast<std::uint8_t>(f.letter);
    d[16] = static_cast<std::uint8_t>(f.width & 0xFF);
    d[17] = f.decimals;
    memo = memo || f.letter == 'M' || f.letter == 'P';
    sum += f.width;
  }
  p[length - 1] = kDbfDescriptorEnd;
  // The version and both lengths are worked out from the fields; the values held in the header
  // argument are ignored. One M or P field is enough for the memo version.
  p[0] = memo ? kDbfVersionMemo : kDbfVersionPlain;
  p[1] = header.year;
  p[2] = header.month;
  p[3] = header.day;
  EncodeLE32(p + 4, header.record_count);
  EncodeLE16(p + 8, static_cast<std::uint16_t>(length));
  EncodeLE16(p + 10, static_cast<std::uint16_t>(sum + 1));
  return out;
}

// The letter and the offset are not carried over, so N and F fields look the same in the entry.
FieldEntry ToFieldEntry(const DbfField& field, std::uint8_t area) {
  FieldEntry e;
  e.name = field.name;
  e.type = field.type;
  e.width = field.width;
  e.decimals = field.decimals;
  e.area = area;
  e.flags = 0;
  return e;
}

}  // namespace kr::db
