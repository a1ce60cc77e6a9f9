// Message numbers and the codes that travel with them. The numbers are the
// ones the programs and the screens were written against; range filters
// (key messages, mouse messages) depend on their order, so each is written
// out and none may change.
#ifndef KR_PLATFORM_WS_MESSAGES_H_
#define KR_PLATFORM_WS_MESSAGES_H_

#include <cstdint>

namespace kr::ws {

using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Packing of two 16-bit halves into one parameter, low half first: mouse
// positions (x low, y high), sizes (width low, height high), command
// sources (window low, notification high).
constexpr LParam MakeLParam(int low, int high) {
  return static_cast<LParam>(static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(high & 0xFFFF) << 16) | static_cast<std::uint32_t>(low & 0xFFFF)));
}
constexpr int LowWord(std::intptr_t v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HighWord(std::intptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
// The halves as signed numbers (mouse positions left of or above a window).
constexpr int LowSigned(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int HighSigned(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

namespace msg {
inline constexpr MessageId kNull = 0x0000;
inline constexpr MessageId kCreate = 0x0001;         // lParam: const CreateParams*
inline constexpr MessageId kDestroy = 0x0002;
inline constexpr MessageId kMove = 0x0003;           // lParam: client origin x, y in the parent
inline constexpr MessageId kSize = 0x0005;           // wParam: size::k*; lParam: client width, height
inline constexpr MessageId kActivate = 0x0006;       // wParam: active::k* | minimised << 16; lParam: the other window
inline constexpr MessageId kSetFocus = 0x0007;       // wParam: the window that lost it
inline constexpr MessageId kKillFocus = 0x0008;      // wParam: the window that gets it
inline constexpr MessageId kEnable = 0x000A;         // wParam: 1 enabled, 0 disabled
inline constexpr MessageId kSetRedraw = 0x000B;
inline constexpr MessageId kSetText = 0x000C;        // lParam: const char* (NUL-terminated)
inline constexpr MessageId kGetText = 0x000D;        // wParam: room; lParam: char*; answer: length
inline constexpr MessageId kGetTextLength = 0x000E;
inline constexpr MessageId kPaint = 0x000F;
inline constexpr MessageId kClose = 0x0010;
inline constexpr MessageId kQueryEndSession = 0x0011;
inline constexpr MessageId kQuit = 0x0012;           // wParam: exit code
inline constexpr MessageId kQueryOpen = 0x0013;
inline constexpr MessageId kEraseBackground = 0x0014;  // answer non-zero when erased
inline constexpr MessageId kSysColorChange = 0x0015;
inline constexpr MessageId kEndSession = 0x0016;     // wParam: 1 the session really ends
inline constexpr MessageId kShowWindow = 0x0018;     // wParam: 1 shown, 0 hidden
inline constexpr MessageId kControlColor = 0x0019;
inline constexpr MessageId kActivateApp = 0x001C;
inline constexpr MessageId kCancelMode = 0x001F;
inline constexpr MessageId kSetCursor = 0x0020;      // wParam: window under the pointer; lParam: hit code, mouse message
inline constexpr MessageId kMouseActivate = 0x0021;  // wParam: top-level window; lParam: hit code, mouse message
inline constexpr MessageId kGetMinMaxInfo = 0x0024;  // lParam: MinMaxInfo*
inline constexpr MessageId kSetFont = 0x0030;
inline constexpr MessageId kGetFont = 0x0031;
inline constexpr MessageId kNcCreate = 0x0081;       // answer 0 refuses the creation
inline constexpr MessageId kNcDestroy = 0x0082;
inline constexpr MessageId kNcCalcSize = 0x0083;
inline constexpr MessageId kNcHitTest = 0x0084;      // lParam: desktop x, y; answer: hit::k*
inline constexpr MessageId kNcPaint = 0x0085;
inline constexpr MessageId kNcActivate = 0x0086;     // wParam: 1 active
inline constexpr MessageId kGetDlgCode = 0x0087;
inline constexpr MessageId kNcMouseMove = 0x00A0;    // wParam: hit code; lParam: desktop x, y
inline constexpr MessageId kNcLButtonDown = 0x00A1;
inline constexpr MessageId kNcLButtonUp = 0x00A2;
inline constexpr MessageId kNcLButtonDblClk = 0x00A3;
inline constexpr MessageId kNcRButtonDown = 0x00A4;
inline constexpr MessageId kNcRButtonUp = 0x00A5;
inline constexpr MessageId kNcRButtonDblClk = 0x00A6;
inline constexpr MessageId kNcMButtonDown = 0x00A7;
inline constexpr MessageId kNcMButtonUp = 0x00A8;
inline constexpr MessageId kNcMButtonDblClk = 0x00A9;
inline constexpr MessageId kKeyFirst = 0x0100;
inline constexpr MessageId kKeyDown = 0x0100;        // wParam: virtual key; lParam: repeat, flags
inline constexpr MessageId kKeyUp = 0x0101;
inline constexpr MessageId kChar = 0x0102;           // wParam: the character (ANSI)
inline constexpr MessageId kDeadChar = 0x0103;
inline constexpr MessageId kSysKeyDown = 0x0104;     // keys with Alt, F10, keys with no focus
inline constexpr MessageId kSysKeyUp = 0x0105;
inline constexpr MessageId kSysChar = 0x0106;
inline constexpr MessageId kSysDeadChar = 0x0107;
inline constexpr MessageId kKeyLast = 0x0108;
inline constexpr MessageId kInitDialog = 0x0110;
inline constexpr MessageId kCommand = 0x0111;        // wParam: id; lParam: control window, notification
inline constexpr MessageId kSysCommand = 0x0112;     // wParam: sc::k*; lParam: desktop x, y
inline constexpr MessageId kTimer = 0x0113;          // wParam: timer id; lParam: 1 when the timer has a procedure
inline constexpr MessageId kHScroll = 0x0114;        // wParam: sb::k*; lParam: position, control window
inline constexpr MessageId kVScroll = 0x0115;
inline constexpr MessageId kInitMenu = 0x0116;
inline constexpr MessageId kInitMenuPopup = 0x0117;
inline constexpr MessageId kMenuSelect = 0x011F;
inline constexpr MessageId kMenuChar = 0x0120;
inline constexpr MessageId kEnterIdle = 0x0121;
inline constexpr MessageId kMouseFirst = 0x0200;
inline constexpr MessageId kMouseMove = 0x0200;      // wParam: mk::k* buttons; lParam: client x, y
inline constexpr MessageId kLButtonDown = 0x0201;
inline constexpr MessageId kLButtonUp = 0x0202;
inline constexpr MessageId kLButtonDblClk = 0x0203;
inline constexpr MessageId kRButtonDown = 0x0204;
inline constexpr MessageId kRButtonUp = 0x0205;
inline constexpr MessageId kRButtonDblClk = 0x0206;
inline constexpr MessageId kMButtonDown = 0x0207;
inline constexpr MessageId kMButtonUp = 0x0208;
inline constexpr MessageId kMButtonDblClk = 0x0209;
inline constexpr MessageId kMouseLast = 0x0209;
inline constexpr MessageId kParentNotify = 0x0210;
inline constexpr MessageId kCut = 0x0300;
inline constexpr MessageId kCopy = 0x0301;
inline constexpr MessageId kPaste = 0x0302;
inline constexpr MessageId kClear = 0x0303;
inline constexpr MessageId kUndo = 0x0304;
inline constexpr MessageId kDdeFirst = 0x03E0;       // 992: the DDE messages run to 0x03E8
inline constexpr MessageId kDdeInitiate = 0x03E0;
inline constexpr MessageId kDdeLast = 0x03E8;
inline constexpr MessageId kUser = 0x0400;           // 1024: the first number for window classes' own use

// The run-time's private messages (posted by the main window procedure and
// read by the event reader).
inline constexpr MessageId kPrivateCommand = 1280;         // a menu or control command
inline constexpr MessageId kPrivateClose = 1281;           // close requested from a system menu
inline constexpr MessageId kPrivateClick = 1282;           // click in another program window
inline constexpr MessageId kPrivateVScroll = 1283;
inline constexpr MessageId kPrivateHScroll = 1284;
inline constexpr MessageId kPrivateMoved = 1286;
inline constexpr MessageId kPrivateSized = 1287;
inline constexpr MessageId kPrivateHelpOn = 1288;
inline constexpr MessageId kPrivateHelpOff = 1289;
inline constexpr MessageId kPrivateActivated = 1297;
inline constexpr MessageId kPrivatePrintCancelled = 1298;
inline constexpr MessageId kPrivateFirst = 1280;
inline constexpr MessageId kPrivateLast = 1298;
}  // namespace msg

// wParam of msg::kSize.
namespace size {
inline constexpr WParam kRestored = 0;
inline constexpr WParam kMinimized = 1;
inline constexpr WParam kMaximized = 2;
}  // namespace size

// Low half of wParam of msg::kActivate.
namespace active {
inline constexpr int kInactive = 0;
inline constexpr int kActive = 1;
inline constexpr int kClickActive = 2;
inline constexpr WParam kMinimized = 0x10000;  // high half: the window is minimised
}  // namespace active

// The wParam of msg::kActivate.
constexpr WParam ActivateWParam(int state, bool minimized) {
  return static_cast<WParam>(state) | (minimized ? active::kMinimized : 0);
}

// Answers to msg::kMouseActivate.
namespace mouse_activate {
inline constexpr LResult kActivate = 1;
inline constexpr LResult kActivateAndEat = 2;
inline constexpr LResult kNoActivate = 3;
inline constexpr LResult kNoActivateAndEat = 4;
}  // namespace mouse_activate

// Buttons and keys held, in wParam of the client mouse messages.
namespace mk {
inline constexpr WParam kLButton = 0x0001;
inline constexpr WParam kRButton = 0x0002;
inline constexpr WParam kShift = 0x0004;
inline constexpr WParam kControl = 0x0008;
inline constexpr WParam kMButton = 0x0010;
}  // namespace mk

// Answers to msg::kNcHitTest: which part of a window a point is on.
namespace hit {
inline constexpr int kError = -2;
inline constexpr int kTransparent = -1;
inline constexpr int kNowhere = 0;
inline constexpr int kClient = 1;
inline constexpr int kCaption = 2;
inline constexpr int kSysMenu = 3;
inline constexpr int kGrowBox = 4;
inline constexpr int kMenu = 5;
inline constexpr int kHScroll = 6;
inline constexpr int kVScroll = 7;
inline constexpr int kMinButton = 8;
inline constexpr int kMaxButton = 9;
inline constexpr int kLeft = 10;
inline constexpr int kRight = 11;
inline constexpr int kTop = 12;
inline constexpr int kTopLeft = 13;
inline constexpr int kTopRight = 14;
inline constexpr int kBottom = 15;
inline constexpr int kBottomLeft = 16;
inline constexpr int kBottomRight = 17;
inline constexpr int kBorder = 18;
}  // namespace hit

// System commands (wParam of msg::kSysCommand; the low four bits are the
// command's own detail, so compare wParam & 0xFFF0).
namespace sc {
inline constexpr WParam kSize = 0xF000;    // + 1..8: the edge or corner being dragged
inline constexpr WParam kMove = 0xF010;    // + 2: dragged by the caption
inline constexpr WParam kMinimize = 0xF020;
inline constexpr WParam kMaximize = 0xF030;
inline constexpr WParam kNextWindow = 0xF040;
inline constexpr WParam kPrevWindow = 0xF050;
inline constexpr WParam kClose = 0xF060;
inline constexpr WParam kVScroll = 0xF070;
inline constexpr WParam kHScroll = 0xF080;
inline constexpr WParam kMouseMenu = 0xF090;
inline constexpr WParam kKeyMenu = 0xF100;
inline constexpr WParam kArrange = 0xF110;
inline constexpr WParam kRestore = 0xF120;
inline constexpr WParam kTaskList = 0xF130;
}  // namespace sc

// Scroll-bar codes (wParam of msg::kHScroll and msg::kVScroll).
namespace sb {
inline constexpr WParam kLineUp = 0;
inline constexpr WParam kLineDown = 1;
inline constexpr WParam kPageUp = 2;
inline constexpr WParam kPageDown = 3;
inline constexpr WParam kThumbPosition = 4;
inline constexpr WParam kThumbTrack = 5;
inline constexpr WParam kTop = 6;
inline constexpr WParam kBottom = 7;
inline constexpr WParam kEndScroll = 8;
}  // namespace sb

// Which scroll bar a scroll call means.
namespace bar {
inline constexpr int kHorizontal = 0;
inline constexpr int kVertical = 1;
}  // namespace bar

// Commands of ShowWindow.
namespace show {
inline constexpr int kHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNoActivate = 4;
inline constexpr int kShow = 5;
inline constexpr int kMinimize = 6;
inline constexpr int kShowMinNoActive = 7;
inline constexpr int kShowNa = 8;
inline constexpr int kRestore = 9;
}  // namespace show

// Removal flags of PeekMessage.
namespace pm {
inline constexpr unsigned kNoRemove = 0;
inline constexpr unsigned kRemove = 1;
inline constexpr unsigned kNoYield = 2;
}  // namespace pm

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_MESSAGES_H_
