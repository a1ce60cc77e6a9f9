// The DBF header: a 32-byte prefix, one 32-byte descriptor per field and a
// 0x0D mark, followed by fixed-length records. Decoding checks everything a
// record access relies on, so a header that decodes can be used without
// further trust in the file. Pure functions over bytes; no file access.
//
// Prefix (little-endian): 0 version 0x03 (no memo fields) or 0x83; 1-3 the
// date of the last update (year - 1900, month, day); 4-7 record count; 8-9
// header length; 10-11 record length (1 + sum of widths); 12-31 zero.
// Descriptor: 0-10 name, NUL-padded; 11 type letter; 16 width; 17 decimals;
// the rest zero.
#ifndef KR_DB_DBF_HEADER_H_
#define KR_DB_DBF_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "core/field_entry.h"

namespace kr::db {

inline constexpr std::uint8_t kDbfVersionPlain = 0x03;
inline constexpr std::uint8_t kDbfVersionMemo = 0x83;
inline constexpr std::uint8_t kDbfDescriptorEnd = 0x0D;
inline constexpr int kDbfPrefixSize = 32;
inline constexpr int kDbfDescriptorSize = 32;
inline constexpr int kDbfMaxFields = 128;
inline constexpr int kDbfMaxFieldWidth = 254;
inline constexpr int kDbfMaxDataLength = 4000;  // sum of the widths
// Smallest header: the prefix and the 0x0D mark.
inline constexpr int kDbfMinHeaderLength = kDbfPrefixSize + 1;

// One field. `type` is the value tag (9 C, 8 N, 6 L, 7 D, 11 M, 16 P);
// `letter` is the type letter as the header stores it ('F' stays 'F' though
// the field is numeric), so that a rewritten header keeps it.
struct DbfField {
  std::string name;  // upper case, 1-10 characters
  std::uint8_t type = 0;
  char letter = 0;
  std::uint16_t width = 0;
  std::uint8_t decimals = 0;
  std::uint16_t offset = 0;  // first byte inside the record (after the deletion mark)
};

struct DbfHeader {
  std::uint8_t version = kDbfVersionPlain;
  std::uint8_t year = 0;  // minus 1900
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;  // deletion mark + fields
  std::vector<DbfField> fields;
};

// The value tag of a type letter ('F' gives the numeric tag), or -1.
int DbfTypeOfLetter(char letter);

// Decodes a whole header (`bytes` holds header_length bytes or more). Error
// 42 with a context naming the fault when: fewer than 33 bytes or a header
// length below 33 or beyond `bytes`; a version other than 0x03 and 0x83; no
// field; a name that is empty, longer than 10 characters or has a byte
// outside 0x20..0x7F before its first NUL; an unknown type letter; a width
// of 0 or above 254; a record length other than 1 + the sum of the widths;
// a sum above 4000. Descriptors are read while fewer than 128 were read, the
// next one lies wholly inside the header length and does not start with
// 0x0D. Names are upper-cased; bytes after a name's NUL are ignored.
Result<DbfHeader> DecodeDbfHeader(std::string_view bytes);

// The field list made fit for a new table: names upper-cased; width 1 for L,
// 8 for D, 10 for M and P; decimals 0 except for N; offsets assigned. Error
// 42 (context naming the field) for: no field or more than 128; a name that
// is empty, longer than 10, has a byte outside 0x21..0x7E or repeats another;
// a type with no letter; a C or N width of 0 or above 254; N decimals that
// leave no room for the point and a digit (decimals > 0 and width < decimals
// + 2); a sum above 4000.
Result<std::vector<DbfField>> PrepareDbfFields(std::vector<DbfField> fields);

// The header bytes of `header` (REQUIRES: fields as PrepareDbfFields gives
// them): 32 + 32n + 1 bytes. The version, header length and record length
// are computed from the fields, not taken from `header`.
std::string EncodeDbfHeader(const DbfHeader& header);


// A FieldEntry describing the field for the variable and field lookups.
FieldEntry ToFieldEntry(const DbfField& field, std::uint8_t area);

}  // namespace kr::db

#endif  // KR_DB_DBF_HEADER_H_
