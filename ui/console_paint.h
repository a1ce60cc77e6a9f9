// Painting a console window from its store: the background, the objects in
// order, then the cells in runs of equal attribute, then the message line.
#ifndef KR_UI_CONSOLE_PAINT_H_
#define KR_UI_CONSOLE_PAINT_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ws/window_system.h"
#include "ui/console.h"

namespace kr::ui {

class ConsoleWindow;

// The longest run painting draws with one call.
inline constexpr int kPaintRunLimit = 256;

// Calls draw(row, store column, text, attribute) for every run of the
// visible cells: consecutive non-empty cells of one attribute, at most
// kPaintRunLimit long; an empty cell or another attribute ends a run. Rows
// 0 to visible rows - 1, from the first visible column, at most the visible
// columns and never past the store.
void ForEachRun(const Console& console,
                const std::function<void(int, int, std::string_view, std::uint8_t)>& draw);
// The same for visible rows [first_row, end_row) only.
void ForEachRun(const Console& console, int first_row, int end_row,
                const std::function<void(int, int, std::string_view, std::uint8_t)>& draw);

// Paints the window's invalid area (record types 1 to 3; any other type is
// only validated). The window is the current output window while it paints.
void PaintConsole(ConsoleWindow& c);

// Draws area (client coordinates) of a text or browse console outside a
// paint as painting draws it: the window colour, the objects, the cells of
// the rows it touches, all clipped to the area. The message line and the
// after-paint hook are left to the next paint; the invalid area stays.
void PaintConsoleArea(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area);
// What both draw: the window colour over area, the objects, then the cells
// of visible rows [first_row, end_row).
void PaintConsoleLayers(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area, int first_row,
                        int end_row);

}  // namespace kr::ui

#endif  // KR_UI_CONSOLE_PAINT_H_
