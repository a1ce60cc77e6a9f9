/*
 * Maps key-downs to the program's key codes and re-maps such codes for INKEY() and READKEY().
 * TranslateKey settles the special combinations first and numbers the cursor, editing and function
 * keys last, so the order of its tests decides which rule wins. No function here keeps state: help
 * mode comes in as an argument, and a change to it goes out as a signal.
 */
#include "ui/key_codes.h"

#include "platform/ws/keys.h"

namespace kr::ui {
namespace key = ws::key;

TranslatedKey TranslateKey(int vk, KeyModifiers mods, bool help_mode,
                           bool pass_shift_insert_delete) {
  TranslatedKey t;
  // Alt with a pad digit: the window system composes a character from them.
  if (mods.alt && vk >= key::kNumpad0 && vk <= key::kNumpad0 + 9) return t;
  // Ctrl+Shift+F1 is not the help key: it goes on to the function keys and gives 1550.
  if (mods.shift && !mods.ctrl && vk == key::kF1) {
    t.signal = KeySignal::kHelpOn;
    return t;
  }
  // Outside help mode Escape gets 0 here, because it arrives as character 27 and would otherwise
  // count twice.
  if (vk == key::kEscape && help_mode) {
    t.signal = KeySignal::kHelpOff;
    return t;
  }
  if (vk == key::kReturn) {
    t.code = mods.ctrl ? keycode::kCtrlEnter : keycode::kEnter;
    return t;
  }
  if (vk == key::kTab && mods.shift) {
    t.code = keycode::kShiftTab;
    return t;
  }
  const bool cursor_block = vk >= key::kPageUp && vk <= key::kDown;
  const bool function_key = vk >= key::kF1 && vk <= key::kF1 + 15;
  const bool insert_delete = vk == key::kInsert || vk == key::kDelete;
  if (vk == key::kMultiply && mods.shift && !mods.ctrl) {
    t.code = keycode::kShiftPadStar;
    return t;
  }
  if (!cursor_block && !function_key && !insert_delete) return t;
  // Tested before the Shift setting, so Ctrl+Shift+Ins gives 0 even when Shift+Ins is passed on.
  if (mods.ctrl && insert_delete) return t;
  if (mods.shift && insert_delete && !pass_shift_insert_delete) return t;
  if (insert_delete) {
    t.code = vk == key::kInsert ? keycode::kInsert : keycode::kDelete;
  } else if (cursor_block) {
    // Indexed by distance from Page Up, so the entries must stay in virtual key order.
    static constexpr int kBlock[] = {keycode::kPageUp, keycode::kPageDown, keycode::kEnd,
                                     keycode::kHome,   keycode::kLeft,     keycode::kUp,
                                     keycode::kRight,  keycode::kDown};
    t.code = kBlock[vk - key::kPageUp] + (mods.ctrl ? keycode::kCtrlOffset : 0);
  } else {
    // F1 is virtual key 112: 112 + 438 = 550, with Shift 1650, with Ctrl 1550. Ctrl wins when both
    // are held.
    t.code = vk + (mods.ctrl ? 1438 : mods.shift ? 1538 : 438);
  }
  return t;
}

// Ctrl+Home, Ctrl+Up and Ctrl+Down have no case and keep 539, 540 and 546.
int InkeyCode(int code) {
  switch (code) {
    case keycode::kHome: return 1;
    case keycode::kUp: return 5;
    case keycode::kPageUp: return 18;
    case keycode::kLeft: return 19;
    case keycode::kRight: return 4;
    case keycode::kEnd: return 6;
    case keycode::kDown: return 24;
    case keycode::kPageDown: return 3;
    case keycode::kInsert: return 22;
    case keycode::kDelete: return 7;
    case keycode::kPageUp + keycode::kCtrlOffset: return 31;
    case keycode::kLeft + keycode::kCtrlOffset: return 26;
    case keycode::kRight + keycode::kCtrlOffset: return 2;
    case keycode::kEnd + keycode::kCtrlOffset: return 23;
    case keycode::kPageDown + keycode::kCtrlOffset: return 30;
    default: return code;
  }
}

int ReadkeyCode(int code, bool updated) {
  int r = code;
  if (code < 32 || code > 128) {
    switch (code) {
      case 1: r = 2; break;
      case 3: case keycode::kPageDown: r = 7; break;
      case 4: case 12: r = 1; break;
      case 5: case 11: r = 4; break;
      case 6: r = 3; break;
      case 8: case 19: r = 0; break;
      case 10: case 24: r = 5; break;
      case 13: r = 15; break;
      case 17: case 27: r = 12; break;
      case 18: case keycode::kPageUp: r = 6; break;
      case 23: r = 14; break;
      case keycode::kHome + keycode::kCtrlOffset: r = 33; break;
      case keycode::kPageUp + keycode::kCtrlOffset: r = 34; break;
      case keycode::kEnd + keycode::kCtrlOffset: r = 270; break;
      case keycode::kPageDown + keycode::kCtrlOffset: r = 35; break;
      default: break;
    }
  }
  // Tests the re-mapped value, so code 17 is exempt along with Escape: both became 12 above. Page
  // Up gives 6, or 262 after a change.
  return updated && r != 12 ? r + 256 : r;
}

}  // namespace kr::ui
