// Painting a console window.
#include "ui/console_paint.h"

#include <algorithm>
#include <string>

#include "ui/console_window.h"

namespace kr::ui {

void ForEachRun(const Console& console,
                const std::function<void(int, int, std::string_view, std::uint8_t)>& draw) {
  // End row visible_rows() is the highest one that has an effect, because the overload below takes
  // the minimum with it.
  ForEachRun(console, 0, console.visible_rows(), draw);
}

void ForEachRun(const Console& console, int first_row, int end_row,
                const std::function<void(int, int, std::string_view, std::uint8_t)>& draw) {
  const int first = console.first_visible_column();
  // Near the right edge of the store fewer columns remain than the window shows. With 80 store
  // columns, 40 visible and first column 60, 20 are walked; a result of zero or less skips the
  // loop.
  const int columns = std::min(console.visible_columns(), console.buffer_columns() - first);
  const int rows = std::min({console.visible_rows(), console.buffer_rows(), end_row});
  char run[kPaintRunLimit];
  for (int row = std::max(first_row, 0); row < rows; ++row) {
    int length = 0;
    int start = 0;
    std::uint8_t attribute = 0;
    auto flush = [&] {
      if (length > 0)
        draw(row, start, std::string_view(run, static_cast<std::size_t>(length)), attribute);
      length = 0;
    };
    for (int i = 0; i < columns; ++i) {
      const Cell cell = console.cell(row, first + i);
      // The test runs before the cell is stored, so a full buffer is emptied before run[length]
      // could pass its end: 300 equal cells give runs of 256 and 44. The length > 0 guard matters
      // because attribute still holds the previous run's value after a flush.
      if (cell.character == 0 || (length > 0 && cell.attribute != attribute) ||
          length == kPaintRunLimit) {
        flush();
      }
      if (cell.character == 0) continue;
      if (length == 0) {
        start = first + i;
        attribute = cell.attribute;
      }
      run[length++] = static_cast<char>(cell.character);
    }
    // A run reaching the last column has no cell after it to end it, and it must go out before the
    // row number changes.
    flush();
  }
}

void PaintConsoleLayers(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area, int first_row,
                        int end_row) {
  Screen& screen = c.screen();
  s.SelectFont(c.font());
  const std::uint8_t window_attribute = c.console().window_attribute();
  c.Select(s, window_attribute);
  s.FillRect(area, {ws::BrushStyle::kSolid, screen.Background(window_attribute)});

  PaintObjects(s, c.objects(), c.PaintContext(s));

  c.Select(s, window_attribute);
  // A console without a cell store has no text to draw again, so it gets the background and the
  // objects alone.
  if (c.console().has_cell_store()) {
    ForEachRun(c.console(), first_row, end_row,
               [&](int row, int column, std::string_view text, std::uint8_t attribute) {
                 c.Select(s, attribute);
                 const ws::Rect r = c.CellRect(row, column, column + static_cast<int>(text.size()));
                 s.DrawTextOpaque({r.left, r.top}, r, text);
               });
  }
}

void PaintConsoleArea(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area) {
  if (area.empty()) return;
  const int type = c.type();
  if (type < kTextConsole || type > kBrowseConsole) return;
  const int lh = c.metrics().line_height;
  // The top rounds down and the bottom up, so partly touched rows are included. With line height
  // 16 and an area from 20 to 40 pixels below the margin, first_row is 1 and end_row is 55 / 16 =
  // 3: rows 1 and 2.
  const int first_row = std::max((area.top - kConsoleMargin) / lh, 0);
  const int end_row = (area.bottom - kConsoleMargin + lh - 1) / lh;
  // Whole rows are drawn even where the area cuts through them, so the clip keeps the pixels
  // outside it unchanged.
  s.SetClip(area);
  PaintConsoleLayers(c, s, area, first_row, end_row);
  s.ResetClip();
}

void PaintConsole(ConsoleWindow& c) {
  Screen& screen = c.screen();
  ws::WindowSystem& ws = screen.ws();
  const ws::WindowId w = c.window();
  ws::PaintScope scope = ws.BeginPaint(w);
  if (!scope.valid()) return;
  const int type = c.type();
  // These returns come before the current window is switched, so they leave nothing to restore.
  if (type < kTextConsole || type > kBrowseConsole || scope.paint_rect().empty()) return;

  ws::Surface& s = scope.surface();
  const ws::WindowId was_current = screen.current_window();
  screen.SetCurrentQuietly(w);
  PaintConsoleLayers(c, s, scope.paint_rect(), 0, c.console().visible_rows());

  const std::uint8_t standard = screen.attributes().standard;
  c.Select(s, standard);
  screen.message().Repaint(c, standard);

  ws.Validate(w);
  // The hook runs while this window is still current; its second argument tells whether it was so
  // before the paint.
  if (screen.after_paint) screen.after_paint(c, was_current == w);
  // The earlier window is looked up again in case it has gone since; 0, meaning there was none, is
  // put back without a lookup.
  if (screen.Find(was_current) != nullptr || was_current == 0)
    screen.SetCurrentQuietly(was_current);
}

}  // namespace kr::ui
