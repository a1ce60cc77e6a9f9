// The program's key codes: what a key-down of the window system becomes,
// and the two re-mappings INKEY() and READKEY() give programs.
//
// Characters (printable ones, Backspace 8, Tab 9, Escape 27, Ctrl+letter
// 1-26) arrive as character messages and are their own codes; the other keys
// that programs see are translated from the key-down here. The rest give 0
// and are left to the window system.
#ifndef KR_UI_KEY_CODES_H_
#define KR_UI_KEY_CODES_H_

namespace kr::ui {

namespace keycode {
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
inline constexpr int kHome = 528, kUp = 529, kPageUp = 530, kLeft = 531, kRight = 533,
                     kEnd = 534, kDown = 535, kPageDown = 536, kInsert = 537, kDelete = 538;
inline constexpr int kCtrlOffset = 11;  // Ctrl+Home 539 ... Ctrl+PgDn 547
inline constexpr int kCtrlEnter = 513;
inline constexpr int kShiftTab = 65295;  // -241 as a signed word
inline constexpr int kShiftPadStar = 1159;
inline constexpr int kF1 = 550;  // F1..F16: 550..565; Ctrl: 1550..; Shift: 1650..
inline constexpr int kF10 = 559;
}  // namespace keycode

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Besides its code, a key-down can turn help mode on (Shift+F1) or off
// (Escape while it is on); the main window is then told.
enum class KeySignal { kNone, kHelpOn, kHelpOff };

struct TranslatedKey {
  int code = 0;
  KeySignal signal = KeySignal::kNone;
};

// The key code of a key-down of `virtual_key`, or 0. Shift+Ins and
// Shift+Del give 0 (they are the clipboard's in edit boxes) unless
// `pass_shift_insert_delete`.
TranslatedKey TranslateKey(int virtual_key, KeyModifiers mods, bool help_mode,
                           bool pass_shift_insert_delete);

// INKEY()'s codes: the cursor keys as control characters (Home 1, Up 5, ...);
// every other code unchanged.
int InkeyCode(int code);

// READKEY()'s code of the key that ended a READ: codes below 32 and above
// 128 re-mapped, then 256 added when the READ changed a value, except for
// Escape (12).
int ReadkeyCode(int code, bool updated);

}  // namespace kr::ui

#endif  // KR_UI_KEY_CODES_H_
