// Virtual key codes: the numbers the window system's key messages carry, and
// that programs test for. They are fixed by the programs and must not change.
#ifndef KR_PLATFORM_WS_KEYS_H_
#define KR_PLATFORM_WS_KEYS_H_

#include <cstdint>

namespace kr::ws::key {

inline constexpr int kLeftButton = 0x01;  // mouse buttons in the key state table
inline constexpr int kRightButton = 0x02;
inline constexpr int kCancel = 0x03;
inline constexpr int kMiddleButton = 0x04;
inline constexpr int kBack = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kClear = 0x0C;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kAlt = 0x12;
inline constexpr int kPause = 0x13;
inline constexpr int kCapsLock = 0x14;
inline constexpr int kEscape = 0x1B;
inline constexpr int kSpace = 0x20;
inline constexpr int kPageUp = 0x21;
inline constexpr int kPageDown = 0x22;
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kSelect = 0x29;
inline constexpr int kPrint = 0x2A;
inline constexpr int kExecute = 0x2B;
inline constexpr int kSnapshot = 0x2C;
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
inline constexpr int kHelp = 0x2F;
inline constexpr int k0 = 0x30;  // '0'..'9' are 0x30..0x39
inline constexpr int kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
inline constexpr int kNumpad0 = 0x60;  // numeric pad 0..9 are 0x60..0x69
inline constexpr int kMultiply = 0x6A;
inline constexpr int kAdd = 0x6B;
inline constexpr int kSeparator = 0x6C;
inline constexpr int kSubtract = 0x6D;
inline constexpr int kDecimal = 0x6E;
inline constexpr int kDivide = 0x6F;
inline constexpr int kF1 = 0x70;  // F1..F16 are 0x70..0x7F
inline constexpr int kF10 = 0x79;
inline constexpr int kNumLock = 0x90;
inline constexpr int kScrollLock = 0x91;

inline constexpr int kCount = 256;  // size of the key state table

}  // namespace kr::ws::key

#endif  // KR_PLATFORM_WS_KEYS_H_
