// The settings snapshot: settings 0-55 as 16-bit little-endian words in the
// text buffer of a Character variable, word n at byte 2n, so that a program
// can save every setting and put it back later.
//
// Words 11, 31 and 35 carry the variables behind those actions: the standard
// colour, the device switch and the print switch (setting 20). The settings
// with no value of their own (5, 24, 28, 29, 36, 40, 53) have no word: theirs
// is left as it was.
#ifndef KR_INTERP_SETTINGS_SNAPSHOT_H_
#define KR_INTERP_SETTINGS_SNAPSHOT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kr::interp {

class Machine;

inline constexpr int kSnapshotWords = 56;
inline constexpr std::size_t kSnapshotBytes = 2 * kSnapshotWords;

// Writes the first min(56, capacity / 2) words into `buffer`, the variable's
// bytes, which is first extended with zero bytes when it is shorter than
// those words. True when all 56 were written (capacity of 112 or more).
bool SaveSettings(const Machine& m, std::string& buffer, std::size_t capacity);

// Reads min(56, capacity / 2) words of `buffer` (bytes past its end read as
// 0) back into the settings, skipping 11, 31 and 35 and the settings without
// a value; no action runs. True when all 56 were read.
bool RestoreSettings(Machine& m, std::string_view buffer, std::size_t capacity);

}  // namespace kr::interp

#endif  // KR_INTERP_SETTINGS_SNAPSHOT_H_
