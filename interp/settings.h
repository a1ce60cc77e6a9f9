// The 57 numbered settings: 16-bit values that SET statements write and many
// statements read. Numbers and initial values are fixed by the p-code (the
// numbered SET names a setting by number). Beside them: the variables behind
// the settings that are actions rather than values, and the event procedure
// slots that the SET variants fill.
#ifndef KR_INTERP_SETTINGS_H_
#define KR_INTERP_SETTINGS_H_

#include <array>
#include <cstdint>

namespace kr::interp {

inline constexpr int kSettingCount = 57;

enum Setting : int {
  kOpenMode = 0,   // open flags of tables and indexes
  kAlternate = 2,  // streamed output also goes to the alternate file
  kColours = 5,    // action: SET COLOR (no value of its own)
  kSayColour = 9,  // attribute of ? output and @ SAY
  kEnhancedColour = 10,
  kStandardColour = 11,  // action: stored here and selected at once
  kExact = 12,           // SET EXACT
  kConsole = 17,         // console output enabled
  kPrint = 20,           // output echoed to the printer
  kCentury = 22,
  kDecimals = 25,  // SET DECIMALS
  kDeleted = 26,
  kFixed = 27,  // SET FIXED
  kDateStyle = 30,
  kDevice = 31,            // output to the printer device; action: turning it on opens the printer
  kInputColourMode = 34,   // input fields in the enhanced (nonzero) or the standard colour
  kPrintWithPrinter = 35,  // action: the print switch, opening or closing the printer
  kColourNumber = 42,      // colour number of console output
  kConsoleOption = 44,
  kTerminalFont = 48,   // kept; consoles reselect their font 0
  kCursor = 49,         // kept; nonzero shows the caret
  kPictureWindow = 53,  // action: a picture-window routine
};

// The numbers without effect: SET stores nothing for them.
inline bool IsInertSetting(int n) { return n == 24 || n == 28 || n == 29 || n == 36 || n == 40; }

// Entry positions of the procedures that events run; 0 = none. The ON ERROR
// procedure is the Machine's error_proc.
struct EventProcedures {
  std::array<std::uint16_t, 10> function_keys{};  // F1-F10, key codes 550-559
  std::uint16_t escape = 0;
  std::uint16_t spare = 0;      // set by its SET variant, read by nothing
  std::uint16_t screen = 0;     // global copy of the work area's procedure; READ runs it
  std::uint16_t dde_watch = 0;  // run on DDE changes
};

struct Settings {
  std::array<std::int16_t, kSettingCount> value{};

  // Colour of input fields: the enhanced or the standard colour as setting
  // 34 chooses, and the enhanced colour whenever SET COLOR sets that.
  std::int16_t input_colour = 15;
  std::int16_t border_colour = 0;
  // Set at start from the display. On a monochrome one SET COLOR reduces
  // every attribute to black on white or white on black. Reset keeps it.
  bool colour_display = true;
  EventProcedures procedures;

  Settings() { Reset(); }
  // Every setting, special variable and event slot back to its initial value.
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
  input_colour = 15;
  border_colour = 0;
  procedures = {};
}

}  // namespace kr::interp

#endif  // KR_INTERP_SETTINGS_H_
