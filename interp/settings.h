// The 57 numbered settings: 16-bit values that SET statements write and many
// statements read. Numbers and initial values are fixed by the p-code (the
// numbered SET names a setting by number).
#ifndef KR_INTERP_SETTINGS_H_
#define KR_INTERP_SETTINGS_H_

#include <array>
#include <cstdint>

namespace kr::interp {

inline constexpr int kSettingCount = 57;

enum Setting : int {
  kOpenMode = 0,   // open flags of tables and indexes
  kAlternate = 2,  // streamed output also goes to the alternate file
  kSayColour = 9,  // attribute of ? output and @ SAY
  kEnhancedColour = 10,
  kStandardColour = 11,
  kExact = 12,    // SET EXACT
  kConsole = 17,  // console output enabled
  kPrint = 20,    // output echoed to the printer
  kCentury = 22,
  kDecimals = 25,  // SET DECIMALS
  kDeleted = 26,
  kFixed = 27,  // SET FIXED
  kDateStyle = 30,
  kDevice = 31,  // output to the printer device
};

struct Settings {
  std::array<std::int16_t, kSettingCount> value{};

  Settings() { Reset(); }
  void Reset();
  std::int16_t operator[](int n) const { return value[n]; }
  std::int16_t& operator[](int n) { return value[n]; }
};

inline void Settings::Reset() {
  value.fill(0);
  value[0] = 3;
  value[7] = 14906;  // ':' ':'
  value[9] = 240;
  value[10] = 15;
  value[11] = 240;
  value[15] = 1;
  value[17] = 1;
  value[21] = 1;
  value[23] = 1;
  value[25] = 2;
  value[32] = 50;
  value[37] = 15;
  value[38] = 15;
  value[41] = -1;
  value[42] = -2;
  value[43] = 1;
  value[45] = 1;
  value[47] = 30;
  value[50] = 80;
  value[52] = 1;
  value[54] = 255;
}

}  // namespace kr::interp

#endif  // KR_INTERP_SETTINGS_H_
