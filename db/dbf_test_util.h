// Shared fixtures of the table tests: hex bytes and a small three-record
// table whose every byte is written out.
#ifndef KR_DB_DBF_TEST_UTIL_H_
#define KR_DB_DBF_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <utility>

#include "db/dbf_header.h"

namespace kr::db::testing_dbf {

// Bytes from hex digits; blanks are skipped.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// Header of a table dated 2026-12-22 with three records and the fields
// NAME C6, QTY N6.2, BORN D8, OK L1: header length 161, record length 22.
inline std::string SmallHeader() {
  return FromHex(
      "03 7E 0C 16  03 00 00 00  A1 00  16 00  0000000000000000 0000000000000000 00000000"
      "4E414D45 00000000 000000 43 00000000 06 00 0000000000000000000000000000"
      "515459 0000000000000000 4E 00000000 06 02 0000000000000000000000000000"
      "424F524E 00000000 000000 44 00000000 08 00 0000000000000000000000000000"
      "4F4B 000000000000000000 4C 00000000 01 00 0000000000000000000000000000"
      "0D");
}

// The three records of the small table.
inline constexpr char kSmallRecords[] =
    " ALICE   3.1419901231Y"
    "*BOB   -12.50        N"
    " CAROL   0.0020000229T";

inline std::string SmallTable() { return SmallHeader() + kSmallRecords; }

// A field descriptor as a test writes it.
inline DbfField FieldOf(std::string name, char letter, int width, int decimals = 0) {
  DbfField f;
  f.name = std::move(name);
  f.letter = letter;
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::uint8_t>(decimals);
  return f;
}

}  // namespace kr::db::testing_dbf

#endif  // KR_DB_DBF_TEST_UTIL_H_
