// The error-text file ERR.DAT and its readable source err_texts.txt: parsing
// and checking the source, and laying out the file. Used by the build-time
// generator make_err_dat and by its tests.
//
// ERR.DAT layout (10328 bytes):
//   OFFSET      SIZE  DESCRIPTION
//   0           98    not read: a header text padded with blanks
//   62*n + 36   62    record of error n, 1 <= n <= 165:
//                       0-59  message text, padded with blanks
//                       60    not read: a blank
//                       61    fatal mark: '1' fatal, '0' not
//
// Source format, one line per error number, any order:
//   NN text          NN [F] text         # comment
// [F] marks a fatal error. Blank lines and lines starting with '#' are ignored.
// A text is 1-60 printable ASCII characters with no trailing blank or period
// (the run time appends "." when it shows a message).
#ifndef KR_RESOURCES_ERR_DAT_BUILDER_H_
#define KR_RESOURCES_ERR_DAT_BUILDER_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kr::resources {

inline constexpr int kErrorCount = 165;
inline constexpr std::size_t kRecordSize = 62;
inline constexpr std::size_t kRecordBase = 36;  // record n starts at 62 * n + 36
inline constexpr std::size_t kTextSize = 60;
inline constexpr std::size_t kFatalOffset = 61;
inline constexpr std::size_t kErrDatSize = kRecordSize * kErrorCount + kRecordBase + kRecordSize;

struct ErrText {
  std::string text;  // empty until the source names the number
  bool fatal = false;
  int line = 0;  // source line that gave it
};

// Index n - 1 holds error n.
using ErrTable = std::array<ErrText, kErrorCount>;

// Where and why the source was refused.
struct SourceError {
  int line;  // 1-based; the last line for a number that no line gives
  std::string message;
};

// Parses the whole source into `table`. Returns the first fault: a line that
// is not "NN [F] text", a number outside 1-165 or given twice, a text that is
// empty, longer than 60, not printable ASCII or ending in a blank or a period,
// or a number no line gives. `table` is complete only when nullopt is returned.
std::optional<SourceError> ParseErrTexts(std::string_view source, ErrTable& table);

// The ERR.DAT image of a complete table: kErrDatSize bytes.
std::string BuildErrDat(const ErrTable& table);

}  // namespace kr::resources

#endif  // KR_RESOURCES_ERR_DAT_BUILDER_H_
