// The pixel sizes of the stock fonts.
#ifndef KR_PLATFORM_QT_FONT_SIZES_H_
#define KR_PLATFORM_QT_FONT_SIZES_H_

namespace kr::qt {

// Cell heights of the stock fonts, in pixels; fixed so that headless screens
// and metrics are the same everywhere.
struct FontSizes {
  int fixed_height = 16;   // the fixed, OEM and ANSI fixed fonts
  int system_height = 16;  // the proportional system font
};

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_FONT_SIZES_H_
