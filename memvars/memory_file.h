// Memory files: the file SAVE writes and RESTORE reads, a signature, one
// record per variable (its descriptor image, then its value as text) and an
// end marker. This layer turns variables into file bytes and file bytes back
// into variables; the statements open, read and write the files.
//
// Layout (words little-endian):
//   OFFSET  SIZE  CONTENT
//   0       4     signature 0F FF FF FF
//   4       ...   records, oldest variable first
//   end-2   2     end marker: a 0 byte, then a byte that carries nothing
// Record:
//   0       11    name, upper case, NUL-terminated (never empty)
//   11      1     type: 5 Integer, 6 Logical, 7 Date, 8 Numeric, 9 Character,
//                 16 Picture
//   12      2     width: the count of value bytes after the record (types 5-9)
//   14      1     decimals of a Numeric
//   15      1     flags (0x04 public)
//   16      20    zeros (the in-memory links, meaningless in a file)
//   36      8     the value as it is held: Integer and Logical 16 bits, Date
//                 32 bits, Numeric the double; zeros otherwise. Not read back.
//   44      width the value text: Integer and Numeric right-aligned digits,
//                 Logical "Y"/"N", Date its text, Character the value and
//                 NULs up to the width
// A Picture record is followed by its picture object instead: when the
// object's second word is nonzero, a 32-byte header and as many data bytes
// as its third word says; when it is 0, a block of as many bytes as its first
// word says. This system holds no picture variables: it never writes such a
// record, and RESTORE refuses a file that has one (120).
#ifndef KR_MEMVARS_MEMORY_FILE_H_
#define KR_MEMVARS_MEMORY_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "core/field_entry.h"
#include "memvars/assign.h"
#include "memvars/variable_store.h"

namespace kr::memvars {

inline constexpr std::size_t kMemSignatureSize = 4;
inline constexpr std::size_t kMemRecordSize = 44;
inline constexpr std::size_t kMemEndSize = 2;
inline constexpr std::uint8_t kMemSignature[kMemSignatureSize] = {0x0F, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t kMemTypePicture = 16;
// The longest value text a record may carry: the longest Character value.
inline constexpr int kMemMaxWidth = 2046;
// The longest date text a record may carry.
inline constexpr int kMemMaxDateWidth = 10;
// No file SAVE writes is larger: every variable of the largest store, each
// with the longest value. RESTORE reads no more than this of a file.
inline constexpr std::size_t kMemMaxFileBytes =
    kMemSignatureSize + 1000 * (kMemRecordSize + kMemMaxWidth) + kMemEndSize;

// Error number of a file that is not a memory file, or a damaged one.
inline constexpr int kErrNotMemoryFile = 70;

// One record of a memory file.
struct MemRecord {
  std::string name;  // upper case, 1-10 characters of A-Z, 0-9 and '_'
  std::uint8_t type = 0;
  std::uint16_t width = 0;
  std::uint8_t decimals = 0;
  std::uint8_t flags = 0;
  std::array<std::uint8_t, 8> value{};  // bytes 36-43 of the record
  // Types 5-9: the `width` bytes of the value text; a Picture: its object.
  std::string data;

  // The value text: the data up to its first NUL.
  std::string_view Text() const;
};

// ---- Writing ----

// True when `name` can stand in a record: 1-10 characters, each an upper-case
// letter, a digit or '_', the first not a digit.
bool IsRecordName(std::string_view name);

// The value texts of a record, each exactly `width` bytes.
// A number formatted in `width` columns with `decimals`. Deliberately differs
// from a plain cut of the display text: a number whose display text does not
// fit the width (asterisks, or one column too many) is written in the
// shortest exponent form that fits, so that it reads back with its
// magnitude; when none fits, the asterisks are kept.
std::string NumberData(double value, int width, int decimals, int decimals_setting);
// A date in the date style. Deliberately differs from writing the styled
// text always: when that text does not read back as the same day in the
// style (the styles that spell months, a two-digit year outside 1900-1999,
// packed bytes), the date is written as eight digits yyyymmdd, which every
// style reads. The width is the text's own length (at most 10).
std::string DateData(std::int32_t day, int style, bool century);
// "Y" or "N", NUL-padded to the width.
std::string LogicalData(bool value, int width);
// The text cut to the width, NUL-padded to it.
std::string CharacterData(std::string_view text, int width);

// The record of memory variable d with its value as text, or false when d is
// not written: a type other than 5-9 (arrays, Pointers, Expressions, never
// assigned), or a name that cannot stand in a record.
bool RecordOfVariable(const FieldEntry& d, const AssignContext& context, MemRecord& out);

// The records of the store's variables, oldest slot first; with kLike only
// those whose names match `skeleton` (core/pattern.h), with kExcept only
// those whose names do not.
std::vector<MemRecord> RecordsOfStore(const VariableStore& store, ReleaseMode mode,
                                      std::string_view skeleton, const AssignContext& context);

// The whole file: signature, records, end marker (a zero byte twice).
std::string EncodeMemoryFile(std::span<const MemRecord> records);
// One record's bytes: the 44-byte image and the data.
void AppendRecord(std::string& out, const MemRecord& r);

// ---- Reading ----

// Decodes a memory file's bytes, checking everything: 39 when the bytes end
// before the signature, a record, a value or the end marker is complete; 70
// for a wrong signature, an unknown type, an empty or invalid name, a width
// of 0 (allowed for a Character, an empty value) or above 2046, a Date
// width above 10, or a picture object whose lengths do not hold it. The
// name's 11th byte is taken as its NUL whatever it holds, and lower-case
// letters are made upper case. Bytes after the end marker are not read.
Result<std::vector<MemRecord>> DecodeMemoryFile(std::span<const std::uint8_t> bytes);

// Checks that every record can be applied under the settings before any
// is: 120 for a Picture record (no picture variables here), 74 for a date
// text the date style cannot read.
Status CheckRecords(std::span<const MemRecord> records, const AssignContext& context);

// Applies one record: the newest memory variable of the name (a Pointer
// followed to what it refers to) is retyped when its type differs, or when
// both are Character of other widths; a missing one is created with no owner
// and the record's flags (0x01, 0x02, 0x04 kept, other bits dropped). Then
// the text is assigned with conversion: an Integer comes back Numeric, a
// Character with the record's capacity. Errors: 114 no free slot, 123 text
// space, 74 and 99 of the assignment, 120 a Picture. A variable created for
// a record that fails is released again.
Status RestoreRecord(VariableStore& store, const MemRecord& r, const AssignContext& context);

// CheckRecords, then every record in order; the first error stops.
Status RestoreRecords(VariableStore& store, std::span<const MemRecord> records,
                      const AssignContext& context);

}  // namespace kr::memvars

#endif  // KR_MEMVARS_MEMORY_FILE_H_
