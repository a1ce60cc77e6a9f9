// Field values of the current record: decoding the record text into values,
// storing values as record text, blanking, and the display text of each type.
//
// Record text per type: C the characters padded with spaces; N the number
// formatted to width and decimals as STR() does, right-aligned; L 'Y' or
// 'N' (reading: any of "TtYy" is true); D eight digits YYYYMMDD, spaces (or
// anything that is not a valid date, "00000000" included) the blank date;
// M and P the first memo block as up to 10 right-aligned digits, spaces for
// none.
#ifndef KR_DB_DBF_FIELD_H_
#define KR_DB_DBF_FIELD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "core/value.h"
#include "db/dbf_table.h"

namespace kr::db {

// The settings that steer the text of dates and numbers.
struct FieldTextSettings {
  int date_style = 0;    // SET DATE
  bool century = false;  // SET CENTURY
  int decimals = 2;      // SET DECIMALS
};

// Blanks field i: spaces, or a formatted zero for N fields.
void BlankField(DbfTable& table, int i);

// The value of field i: C Character (the stored text, full width); N
// Numeric; L Logical; D Date; M and P a Memo or Picture value whose text is
// the display text ("NOTE"/"note", "PICT"/"pict").
Value FetchField(const DbfTable& table, int i);

// The memo block number field i refers to (M and P fields), 0 for none or
// for text that is not a block number. Read in 64 bits.
std::uint64_t MemoBlock(const DbfTable& table, int i);

// Stores `v` into field i:
//  - L: a Logical, or a Character whose first character is one of "TtYy"
//    for true (any other text, the empty one included, false);
//  - D: a Date, or a Character that reads as a date in the date style
//    (74 otherwise);
//  - N: a Numeric or Integer, or a Character read as VAL() reads it;
//  - C: a Character, copied up to the width; a Logical as "Y"/"N", a Date in
//    the date style, a Numeric in 17 positions with SET DECIMALS (when that
//    text does not fit, its leading blanks are dropped first), an Integer
//    likewise;
// anything else, and every value for M and P fields (the memo layer stores
// those), gives 99. On success the record buffer is marked dirty.
Status StoreField(DbfTable& table, int i, const Value& v, const FieldTextSettings& settings);

// The display text of field i: C and N as stored; L "Y" or "N"; D in the
// date style; M "NOTE", or "note" when its text is spaces; P "PICT"/"pict".
std::string DisplayText(const DbfTable& table, int i, const FieldTextSettings& settings);

// DISPLAY STRUCTURE's text pieces, in order, each as the console receives
// it: the file line, the record count (plus one while an append is
// pending), the date of the last update, the column titles, one line per
// field and the total (sum of the widths plus one).
std::vector<std::string> StructureLines(const DbfTable& table, const FieldTextSettings& settings);

}  // namespace kr::db

#endif  // KR_DB_DBF_FIELD_H_
