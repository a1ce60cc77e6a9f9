// Where the main window goes and how many text cells it holds: from the
// screen, the fixed font's metrics and the window type words of config.dat.
#ifndef KR_SHELL_MAIN_WINDOW_LAYOUT_H_
#define KR_SHELL_MAIN_WINDOW_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ws/geometry.h"
#include "platform/ws/styles.h"

namespace kr::shell {

struct LayoutInputs {
  ws::Size screen;
  int menu_height = 0;     // system metrics: menu bar, frame and caption
  int frame_height = 0;
  int frame_width = 0;
  int caption_height = 0;
  int font_height = 0;     // the fixed font: height and external leading
  int font_leading = 0;
  int char_width = 0;      // its average character width
  int window_type = 0;     // WTYPE (BORDER makes it 1)
  std::int32_t window_cells = 0;  // WBEGIN: a packed cell rectangle, 0 none
};

struct MainWindowLayout {
  int line_height = 0;
  int char_width = 0;
  int rows = 0;     // text rows and columns that fit the screen
  int columns = 0;
  ws::Rect rect;    // the window on the screen
  ws::Style style = 0;
};

// The screen holds at most 25 rows and 80 columns of the window; the line
// height grows by one when more than 25 rows would fit and shrinks by one
// when fewer than 24 do.
MainWindowLayout LayOutMainWindow(const LayoutInputs& in);

// The main window's title: the overlay's name without directory and
// extension, upper case, or "Korvel Executive" when no overlay is known.
std::string MainWindowTitle(std::string_view overlay);

}  // namespace kr::shell

#endif  // KR_SHELL_MAIN_WINDOW_LAYOUT_H_
