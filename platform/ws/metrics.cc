// The default system metrics and colours.
#include "platform/ws/metrics.h"

namespace kr::ws {

std::array<int, sm::kCount> DefaultMetrics(Size desktop) {
  std::array<int, sm::kCount> m{};
  m[sm::kCxScreen] = desktop.width;
  m[sm::kCyScreen] = desktop.height;
  m[sm::kCxVScroll] = 17;
  m[sm::kCyHScroll] = 17;
  m[sm::kCyCaption] = 20;  // the caption bar and the line below it
  m[sm::kCxBorder] = 1;
  m[sm::kCyBorder] = 1;
  m[sm::kCxDlgFrame] = 4;
  m[sm::kCyDlgFrame] = 4;
  m[sm::kCyVThumb] = 17;
  m[sm::kCxHThumb] = 17;
  m[sm::kCxIcon] = 32;
  m[sm::kCyIcon] = 32;
  m[sm::kCxCursor] = 32;
  m[sm::kCyCursor] = 32;
  m[sm::kCyMenu] = 18;
  m[sm::kCxFullScreen] = desktop.width;
  m[sm::kCyFullScreen] = desktop.height - 20;
  m[sm::kMousePresent] = 1;
  m[sm::kCyVScroll] = 17;
  m[sm::kCxHScroll] = 17;
  m[sm::kCxMin] = 100;
  m[sm::kCyMin] = 27;
  m[sm::kCxSize] = 18;
  m[sm::kCySize] = 18;
  m[sm::kCxFrame] = 4;
  m[sm::kCyFrame] = 4;
  m[sm::kCxMinTrack] = 100;
  m[sm::kCyMinTrack] = 27;
  return m;
}

const std::array<Color, syscolor::kCount>& DefaultColors() {
  static const std::array<Color, syscolor::kCount> colors = {
      Rgb(192, 192, 192),  // scroll bar
      Rgb(0, 128, 128),    // desktop background
      Rgb(0, 0, 128),      // active caption
      Rgb(255, 255, 255),  // inactive caption
      Rgb(255, 255, 255),  // menu
      Rgb(255, 255, 255),  // window
      Rgb(0, 0, 0),        // window frame
      Rgb(0, 0, 0),        // menu text
      Rgb(0, 0, 0),        // window text
      Rgb(255, 255, 255),  // caption text
      Rgb(192, 192, 192),  // active border
      Rgb(192, 192, 192),  // inactive border
      Rgb(255, 255, 232),  // application workspace
      Rgb(0, 0, 128),      // highlight
      Rgb(255, 255, 255),  // highlight text
      Rgb(192, 192, 192),  // button face
      Rgb(128, 128, 128),  // button shadow
      Rgb(128, 128, 128),  // grey text
      Rgb(0, 0, 0),        // button text
  };
  return colors;
}

}  // namespace kr::ws
