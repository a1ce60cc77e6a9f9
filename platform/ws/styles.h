// Window and class style bits. The numbers are fixed: programs combine them
// themselves (the window type word of the configuration, window options).
#ifndef KR_PLATFORM_WS_STYLES_H_
#define KR_PLATFORM_WS_STYLES_H_

#include <cstdint>

namespace kr::ws {

using Style = std::uint32_t;

namespace ws_style {
inline constexpr Style kOverlapped = 0x00000000;
inline constexpr Style kPopup = 0x80000000;
inline constexpr Style kChild = 0x40000000;
inline constexpr Style kMinimize = 0x20000000;    // iconic
inline constexpr Style kVisible = 0x10000000;
inline constexpr Style kDisabled = 0x08000000;
inline constexpr Style kClipSiblings = 0x04000000;
inline constexpr Style kClipChildren = 0x02000000;
inline constexpr Style kMaximize = 0x01000000;
inline constexpr Style kCaption = 0x00C00000;     // kBorder | kDialogFrame
inline constexpr Style kBorder = 0x00800000;
inline constexpr Style kDialogFrame = 0x00400000;
inline constexpr Style kVScroll = 0x00200000;
inline constexpr Style kHScroll = 0x00100000;
inline constexpr Style kSysMenu = 0x00080000;
inline constexpr Style kThickFrame = 0x00040000;  // a sizing border
inline constexpr Style kGroup = 0x00020000;       // on controls
inline constexpr Style kTabStop = 0x00010000;     // on controls
inline constexpr Style kMinimizeBox = 0x00020000; // on top-level windows
inline constexpr Style kMaximizeBox = 0x00010000; // on top-level windows
}  // namespace ws_style

// Extended styles.
namespace ws_ex_style {
inline constexpr Style kDialogModalFrame = 0x00000001;
inline constexpr Style kNoParentNotify = 0x00000004;
inline constexpr Style kTopmost = 0x00000008;
}  // namespace ws_ex_style

// Class styles.
namespace cs_style {
inline constexpr Style kVRedraw = 0x0001;
inline constexpr Style kHRedraw = 0x0002;
inline constexpr Style kDblClks = 0x0008;  // the class gets double-click messages
inline constexpr Style kOwnDc = 0x0020;
inline constexpr Style kClassDc = 0x0040;
inline constexpr Style kParentDc = 0x0080;
inline constexpr Style kNoClose = 0x0200;
inline constexpr Style kSaveBits = 0x0800;
}  // namespace cs_style

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_STYLES_H_
