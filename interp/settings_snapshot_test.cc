/*
 * Checks the settings snapshot in both directions on a bare machine. The saving tests compare the
 * buffer with a fixed hex image and fill it with 0xEE beforehand, so a byte that still reads 0xEE
 * was not written. The restoring tests feed words that encode their own index, which shows a
 * misplaced, skipped or byte-swapped word at once. The last test chains the two through a reset.
 */
#include "interp/settings_snapshot.h"

#include <string>

#include <gtest/gtest.h>

#include "interp/set_testing.h"

namespace kr::interp {
namespace {

// Skips anything but 0-9 and a-f, upper-case digits included, without dropping a pending digit; an
// odd last digit yields no byte.
std::string FromHex(std::string_view hex) {
  std::string out;
  int digits = 0, byte = 0;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    byte = byte * 16 + v;
    if (++digits == 2) {
      out += static_cast<char>(byte);
      digits = byte = 0;
    }
  }
  return out;
}

// The initial settings with the print switch on, over a buffer of 0xEE bytes:
// words 5, 24, 28, 29, 36, 40 and 53 keep the buffer's bytes, word 35 is the
// print switch of setting 20.
constexpr char kInitialSnapshot[] =
    "0300 0000 0000 0000 0000 eeee 0000 3a3a"   // 0-7
    "0000 f000 0f00 f000 0000 0000 0000 0100"   // 8-15
    "0000 0100 0000 0000 0100 0100 0000 0100"   // 16-23
    "eeee 0200 0000 0000 eeee eeee 0000 0000"   // 24-31
    "3200 0000 0000 0100 eeee 0f00 0f00 0000"   // 32-39
    "eeee ffff feff 0100 0000 0100 0000 1e00"   // 40-47
    "0000 0000 5000 0000 0100 eeee ff00 0000";  // 48-55

class SnapshotTest : public ::testing::Test {
 protected:
  BareMachine bare_;
  // Bound to a member of bare_, which therefore has to be declared first.
  Machine& m = bare_.machine;
};

TEST_F(SnapshotTest, SaveWritesFiftySixLittleEndianWords) {
  m.settings[kPrint] = 1;
  // Raw values behind settings that have none of their own never reach the buffer.
  m.settings[kColours] = 9;
  m.settings[kPrintWithPrinter] = 7;
  m.settings[56] = 5;
  std::string buffer(120, '\xee');
  EXPECT_TRUE(SaveSettings(m, buffer, 120));
  ASSERT_EQ(buffer.size(), 120u);
  EXPECT_EQ(buffer.substr(0, kSnapshotBytes), FromHex(kInitialSnapshot));
  EXPECT_EQ(buffer.substr(kSnapshotBytes), std::string(8, '\xee'));  // setting 56 is not saved
}

TEST_F(SnapshotTest, SaveWritesWhatTheCapacityHolds) {
  struct Case {
    std::size_t capacity;
    std::size_t written;
    bool all;
  };
  // Capacity 21 holds 21 / 2 = 10 whole words, so 20 bytes are written and the odd byte stays; 111
  // holds 55 words, one short of true.
  const Case kCases[] = {
      {0, 0, false}, {1, 0, false}, {21, 20, false}, {111, 110, false}, {112, 112, true}};
  const std::string want = FromHex(kInitialSnapshot);
  m.settings[kPrint] = 1;
  for (const Case& c : kCases) {
    std::string buffer(kSnapshotBytes, '\xee');
    EXPECT_EQ(SaveSettings(m, buffer, c.capacity), c.all) << c.capacity;
    EXPECT_EQ(buffer.substr(0, c.written), want.substr(0, c.written)) << c.capacity;
    EXPECT_EQ(buffer.substr(c.written), std::string(kSnapshotBytes - c.written, '\xee'))
        << c.capacity;
  }
}

TEST_F(SnapshotTest, SaveExtendsAShortBufferWithZeros) {
  std::string buffer = "AB";
  EXPECT_TRUE(SaveSettings(m, buffer, 200));
  // The capacity of 200 is only a limit: the buffer grows to the 112 bytes of the words, no
  // further.
  ASSERT_EQ(buffer.size(), kSnapshotBytes);
  EXPECT_EQ(buffer.substr(0, 2), FromHex("0300"));
  EXPECT_EQ(buffer.substr(10, 2), FromHex("0000"));  // word 5: zero fill, left as it was
}

// A buffer whose word n is 1000 + n.
std::string NumberedWords() {
  std::string buffer;
  for (int n = 0; n < kSnapshotWords; ++n) {
    // Word 0 is 1000 = 0x03E8, stored as E8 03.
    int v = 1000 + n;
    buffer += static_cast<char>(v & 0xFF);
    buffer += static_cast<char>(v >> 8);
  }
  return buffer;
}

// The settings without a word, plus 11, 31 and 35, which are saved but never restored.
bool Skipped(int n) {
  return n == 5 || n == 11 || n == 24 || n == 28 || n == 29 || n == 31 || n == 35 || n == 36 ||
         n == 40 || n == 53;
}

TEST_F(SnapshotTest, RestoreSkipsTheSpecialWords) {
  const Settings before;
  EXPECT_TRUE(RestoreSettings(m, NumberedWords(), kSnapshotBytes));
  for (int n = 0; n < kSettingCount; ++n) {
    // Settings from 56 up have no word and must keep their initial value too.
    int want = n < kSnapshotWords && !Skipped(n) ? 1000 + n : before[n];
    EXPECT_EQ(m.settings[n], want) << "setting " << n;
  }
}

TEST_F(SnapshotTest, RestoreReadsWhatTheCapacityHolds) {
  const Settings before;
  EXPECT_FALSE(RestoreSettings(m, NumberedWords(), 21));  // ten words
  for (int n = 0; n < kSettingCount; ++n)
    EXPECT_EQ(m.settings[n], n < 10 && n != 5 ? 1000 + n : before[n]) << "setting " << n;
}

TEST_F(SnapshotTest, RestoreReadsMissingBytesAsZero) {
  // Five bytes still give true, because the capacity decides the result, not the buffer's length.
  EXPECT_TRUE(RestoreSettings(m, FromHex("0700 0500 09"), kSnapshotBytes));
  EXPECT_EQ(m.settings[0], 7);
  EXPECT_EQ(m.settings[1], 5);
  EXPECT_EQ(m.settings[2], 9);  // low byte given, high byte past the end
  EXPECT_EQ(m.settings[kDecimals], 0);
  EXPECT_EQ(m.settings[kSayColour], 0);
  // Word 11 is not restored, so the zeros read for it leave the colour alone.
  EXPECT_EQ(m.settings[kStandardColour], 240);
}

TEST_F(SnapshotTest, RoundTripKeepsTheSettings) {
  m.settings[kDecimals] = 4;
  m.settings[kDateStyle] = 12;
  // Saved as the word 0xFFF9; it must come back as -7, not 65529.
  m.settings[kColourNumber] = -7;
  m.settings[kPrint] = 1;
  std::string buffer;
  ASSERT_TRUE(SaveSettings(m, buffer, kSnapshotBytes));
  const Settings saved = m.settings;
  // Without the reset, a restore that did nothing would pass.
  m.settings.Reset();
  ASSERT_TRUE(RestoreSettings(m, buffer, kSnapshotBytes));
  EXPECT_EQ(m.settings.value, saved.value);
}

}  // namespace
}  // namespace kr::interp
