/*
 * Computes the main window's text grid, rectangle and style from plain numbers, and its title from
 * the overlay's path, without touching a window system. The frame is taken off the screen first,
 * the rest is divided into cells, and the rectangle is then cut to 25 rows and 80 columns. A
 * packed cell rectangle, when given, replaces that result last, since it needs the final cell
 * size.
 */
#include "shell/main_window_layout.h"

#include <algorithm>
#include <cctype>

namespace kr::shell {

MainWindowLayout LayOutMainWindow(const LayoutInputs& in) {
  namespace st = ws::ws_style;
  MainWindowLayout out;
  const int frame_h = in.menu_height + 2 * in.frame_height + in.caption_height + 8;
  const int frame_w = 2 * in.frame_width + 8;
  const int room_h = std::max(0, in.screen.height - frame_h);
  const int room_w = std::max(0, in.screen.width - frame_w);
  int lh = std::max(1, in.font_height + in.font_leading + 1);
  if (lh < room_h / 25) ++lh;
  int rows = room_h / lh;
  if (rows < 24 && lh > 1) {
    --lh;
    // The added row may fit in part: with 424 pixels and a line of 20, 21 rows fit, so the line
    // becomes 19 and rows 22 + 1 = 23.
    rows = room_h / lh + 1;
  }
  const int cw = std::max(1, in.char_width);
  out.line_height = lh;
  out.char_width = cw;
  out.rows = rows;
  out.columns = room_w / cw;
  out.rect = {0, 0, in.screen.width, in.screen.height};
  if (rows > 25) out.rect.bottom = 25 * lh + frame_h;
  if (out.columns > 80) out.rect.right = 80 * cw + frame_w;

  const ws::Style base = st::kVisible | st::kClipSiblings | st::kClipChildren;
  if (in.window_type <= 0) {
    out.style = base | st::kCaption | st::kSysMenu | st::kMinimizeBox;
  } else {
    out.style = base | ((in.window_type & 0x10) ? st::kCaption | st::kThickFrame : st::kBorder);
    if (in.window_type & 0x20) out.style |= st::kCaption | st::kSysMenu | st::kMinimizeBox;
    if (in.window_type & 0x40) out.style |= st::kCaption | st::kVScroll;
    if (in.window_type & 0x80) out.style |= st::kCaption | st::kHScroll;
  }
  if (in.window_cells > 0) {
    // One byte each for top, left, bottom and right, from the highest down; unsigned, so the
    // shifts bring in no sign bits.
    const auto cells = static_cast<std::uint32_t>(in.window_cells);
    const int top = static_cast<int>(cells >> 24), left = static_cast<int>((cells >> 16) & 0xFF);
    const int bottom = static_cast<int>((cells >> 8) & 0xFF), right = static_cast<int>(cells & 0xFF);
    // A rectangle turned inside out gives an empty window, not a negative one.
    out.rect = {left * cw, top * lh, left * cw + std::max(0, right - left) * cw,
                top * lh + std::max(0, bottom - top) * lh};
  }
  return out;
}

std::string MainWindowTitle(std::string_view overlay) {
  if (overlay.empty()) return "Korvel Executive";
  std::size_t slash = overlay.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? overlay : overlay.substr(slash + 1);
  // Cut at the first dot, so a.b.kvo gives A; without a dot the whole name stays.
  name = name.substr(0, name.find('.'));
  std::string title;
  for (char c : name) title += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return title;
}

}  // namespace kr::shell
