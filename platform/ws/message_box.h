// Message boxes: a caption, a text of one or more lines, an icon, and one of
// the fixed button sets; modal, centred on the desktop, sized to the text.
// The answer is the chosen button's id (kIdOk .. kIdNo of dialog.h).
#ifndef KR_PLATFORM_WS_MESSAGE_BOX_H_
#define KR_PLATFORM_WS_MESSAGE_BOX_H_

#include <string_view>

#include "platform/ws/dialog.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

namespace mb {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kAbortRetryIgnore = 0x2;
inline constexpr unsigned kYesNoCancel = 0x3;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kRetryCancel = 0x5;
inline constexpr unsigned kTypeMask = 0xF;
inline constexpr unsigned kIconHand = 0x10;         // the stop sign
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconAsterisk = 0x40;     // information
inline constexpr unsigned kIconMask = 0xF0;
inline constexpr unsigned kDefButton1 = 0x000;
inline constexpr unsigned kDefButton2 = 0x100;
inline constexpr unsigned kDefButton3 = 0x200;
inline constexpr unsigned kDefMask = 0xF00;
inline constexpr unsigned kApplModal = 0x0000;      // the owner is disabled
inline constexpr unsigned kSystemModal = 0x1000;    // every other window is disabled
inline constexpr unsigned kTaskModal = 0x2000;      // likewise
inline constexpr unsigned kModeMask = 0x3000;
}  // namespace mb

// The class of the drawn icons ("MBICON"): a window of it draws the icon
// that its window word 0 names (mb::kIcon*).
inline constexpr const char* kMessageBoxIconClass = "MBICON";

// Shows the box and waits for the answer. An empty caption shows "Error".
// Esc answers kIdCancel when the box has Cancel, kIdOk for the OK-only box,
// and does nothing otherwise (the Close box follows the same rule). -1 when
// the box could not be shown or input ended first.
int MessageBox(WindowSystem& ws, WindowId owner, std::string_view text, std::string_view caption,
               unsigned type);

// Whether w is a box that MessageBox shows (and not another dialog).
bool IsMessageBox(WindowSystem& ws, WindowId w);

// The button ids of a button set, left to right.
std::vector<int> MessageBoxButtons(unsigned type);

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_MESSAGE_BOX_H_
