// System metrics and system colours: the sizes of the window system's own
// parts (borders, captions, scroll bars) and the colours it draws them in.
#ifndef KR_PLATFORM_WS_METRICS_H_
#define KR_PLATFORM_WS_METRICS_H_

#include <array>

#include "platform/ws/geometry.h"

namespace kr::ws {

// Indexes of the metrics table; the numbers are fixed.
namespace sm {
inline constexpr int kCxScreen = 0;
inline constexpr int kCyScreen = 1;
inline constexpr int kCxVScroll = 2;
inline constexpr int kCyHScroll = 3;
inline constexpr int kCyCaption = 4;
inline constexpr int kCxBorder = 5;
inline constexpr int kCyBorder = 6;
inline constexpr int kCxDlgFrame = 7;
inline constexpr int kCyDlgFrame = 8;
inline constexpr int kCyVThumb = 9;
inline constexpr int kCxHThumb = 10;
inline constexpr int kCxIcon = 11;
inline constexpr int kCyIcon = 12;
inline constexpr int kCxCursor = 13;
inline constexpr int kCyCursor = 14;
inline constexpr int kCyMenu = 15;
inline constexpr int kCxFullScreen = 16;
inline constexpr int kCyFullScreen = 17;
inline constexpr int kCyKanjiWindow = 18;
inline constexpr int kMousePresent = 19;
inline constexpr int kCyVScroll = 20;
inline constexpr int kCxHScroll = 21;
inline constexpr int kDebug = 22;
inline constexpr int kSwapButton = 23;
inline constexpr int kCxMin = 28;
inline constexpr int kCyMin = 29;
inline constexpr int kCxSize = 30;
inline constexpr int kCySize = 31;
inline constexpr int kCxFrame = 32;
inline constexpr int kCyFrame = 33;
inline constexpr int kCxMinTrack = 34;
inline constexpr int kCyMinTrack = 35;
inline constexpr int kCount = 36;
}  // namespace sm

// Indexes of the colours table; the numbers are fixed.
namespace syscolor {
inline constexpr int kScrollBar = 0;
inline constexpr int kBackground = 1;
inline constexpr int kActiveCaption = 2;
inline constexpr int kInactiveCaption = 3;
inline constexpr int kMenu = 4;
inline constexpr int kWindow = 5;
inline constexpr int kWindowFrame = 6;
inline constexpr int kMenuText = 7;
inline constexpr int kWindowText = 8;
inline constexpr int kCaptionText = 9;
inline constexpr int kActiveBorder = 10;
inline constexpr int kInactiveBorder = 11;
inline constexpr int kAppWorkspace = 12;
inline constexpr int kHighlight = 13;
inline constexpr int kHighlightText = 14;
inline constexpr int kBtnFace = 15;
inline constexpr int kBtnShadow = 16;
inline constexpr int kGrayText = 17;
inline constexpr int kBtnText = 18;
inline constexpr int kCount = 19;
}  // namespace syscolor

// The metrics for a desktop of the given size. Sizes not tied to the
// desktop are those of a 640 x 480 display.
std::array<int, sm::kCount> DefaultMetrics(Size desktop);

// The default colours (the classic grey-and-blue scheme).
const std::array<Color, syscolor::kCount>& DefaultColors();

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_METRICS_H_
