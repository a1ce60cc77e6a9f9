/*
 * Copies settings to and from a byte buffer, setting n as a little-endian word at byte 2n. Both
 * directions return whether the capacity held the full snapshot.
 */
#include "interp/settings_snapshot.h"

#include <algorithm>
#include <cstdint>

#include "base/coding.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

bool HasNoValue(int n) { return n == kColours || n == kPictureWindow || IsInertSetting(n); }

// An odd last byte is dropped: capacity 7 gives 3 words.
int WordCount(std::size_t capacity) {
  return static_cast<int>(std::min<std::size_t>(kSnapshotWords, capacity / 2));
}

}  // namespace

bool SaveSettings(const Machine& m, std::string& buffer, std::size_t capacity) {
  int count = WordCount(capacity);
  // Only grows; skipped settings keep the bytes already there.
  if (buffer.size() < 2 * static_cast<std::size_t>(count)) buffer.resize(2 * count, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
  for (int n = 0; n < count; ++n) {
    if (HasNoValue(n)) continue;
    // Setting 35's word is the print switch it turns on and off.
    int source = n == kPrintWithPrinter ? kPrint : n;
    EncodeLE16(bytes + 2 * n, static_cast<std::uint16_t>(m.settings[source]));
  }
  return count == kSnapshotWords;
}

bool RestoreSettings(Machine& m, std::string_view buffer, std::size_t capacity) {
  int count = WordCount(capacity);
  for (int n = 0; n < count; ++n) {
    // Settings 11, 31 and 35 are saved but not loaded back.
    if (HasNoValue(n) || n == kStandardColour || n == kDevice || n == kPrintWithPrinter) continue;
    std::uint8_t word[2] = {0, 0};
    // Bytes past the end read as 0.
    for (std::size_t i = 0; i < 2; ++i)
      if (2 * n + i < buffer.size()) word[i] = static_cast<std::uint8_t>(buffer[2 * n + i]);
    m.settings[n] = static_cast<std::int16_t>(DecodeLE16(word));
  }
  return count == kSnapshotWords;
}

}  // namespace kr::interp
