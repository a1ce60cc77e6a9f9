// LIST and DISPLAY of records, the one-line display of an expression list,
// and LIST STRUCTURE / DISPLAY STRUCTURE: the listing commands of a table.
//
// A listing line is the record number right-aligned in 6 and a space (unless
// OFF), the deletion mark, then each value, one space apart. Memo texts and
// long Character values are wrapped: each continuation goes in the column
// where its value began, on the lines that follow.
#ifndef KR_PRINT_RECORD_LISTING_H_
#define KR_PRINT_RECORD_LISTING_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "interp/command_table.h"
#include "interp/settings.h"

namespace kr::print {

std::span<const interp::CommandRow> RecordListingCommands();

// At most this many values of one record are wrapped; those after them
// show their first line only.
inline constexpr int kMaxWrappedValues = 50;

// One value of a listing line.
struct ListedValue {
  std::string text;
  int wrap_width = 0;  // 0: shown whole; above 0: wrapped at this width
};

// The lines of one listing entry, without line ends: `prefix`, then the
// values one space apart. A wrapped value loses its trailing blanks; its
// first line takes as much as fits the width, broken after the last word
// that fits (cut at the width when no space is there) or at a line break of
// its own (CR LF, CR, LF, or the soft return 0x8D); every continuation
// starts in the value's column with its leading blanks dropped. A wrapped
// value that is not the last is padded to its width, so the values after it
// keep their column. Control bytes show as blanks; no line ends in blanks.
std::vector<std::string> ListingLines(std::string_view prefix,
                                      const std::vector<ListedValue>& values);

// The text of a value in a listing: an Integer without padding; a Logical
// ".T."/".F."; a Date in the date style; Character and Memo as they are; a
// Numeric in the recorded width (17 when none), with the recorded decimals
// or else SET DECIMALS, trimmed by TrimDecimals; in free format instead when
// SET FIXED is off and no decimals were recorded. A Picture shows nothing
// (pictures are not drawn yet). Other types raise 75.
std::string ListText(const Value& v, int recorded_width, int recorded_decimals,
                     const interp::Settings& settings);

}  // namespace kr::print

#endif  // KR_PRINT_RECORD_LISTING_H_
