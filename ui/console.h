// Console: the character grid of one console window. It keeps the cells
// (character and colour attribute) that were written, the cursor and the
// visible part of the grid, and tells a ConsoleView what to draw.
#ifndef KR_UI_CONSOLE_H_
#define KR_UI_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/console_view.h"

namespace kr::ui {

// Console flags. The low four bits are the buffer type; 0x800 means the
// console draws text but keeps no cells; 0xF000 carries the window options
// the console was opened with (kept, not interpreted here).
inline constexpr std::uint16_t kConsoleTypeMask = 0x000F;
inline constexpr std::uint16_t kTextConsole = 1;
inline constexpr std::uint16_t kBrowseConsole = 3;
inline constexpr std::uint16_t kNoCellStore = 0x0800;
inline constexpr std::uint16_t kWindowOptionsMask = 0xF000;

// One cell of the store. A character byte of 0 marks an empty cell, which
// is never drawn.
struct Cell {
  std::uint8_t character = 0;  // cp1252
  std::uint8_t attribute = 0;  // foreground low nibble, background high nibble
  bool operator==(const Cell&) const = default;
};

struct ConsoleOptions {
  int rows = 25;                       // wanted rows of the cell store
  int columns = 80;                    // wanted columns of the cell store
  int visible_rows = 25;               // rows the client area shows
  int visible_columns = 80;            // columns the client area shows
  std::uint16_t flags = kTextConsole;  // type and option bits, see above
  std::uint8_t attribute = 0;          // window colour; normally the standard attribute
};

// Converts one line of cp1252 bytes to UTF-8.
using Utf8Converter = std::function<std::string(std::string_view)>;

// One console's grid. Rows and columns are cell coordinates in the store,
// 0-based. Invariants: visible size <= store size; cursor row < buffer rows;
// cursor column <= buffer columns (a write may leave the cursor one past the
// last column); first visible column + visible columns <= buffer columns.
//
// Pixel-placed text (a pending pixel position, or a font other than 0) is not
// handled here: it becomes a screen object, which the layer owning screen
// objects makes. Everything here is cell output.
class Console {
 public:
  // The store gets max(wanted, visible, 1) rows and columns plus one spare
  // row; negative visible sizes count as 0. The cursor starts at 0,0 and
  // both the window and the selected attribute are options.attribute.
  // `view` may be null (draws nothing); it is not owned and must outlive the
  // console or be replaced first.
  explicit Console(const ConsoleOptions& options, ConsoleView* view = nullptr);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_view(ConsoleView* view);  // null: draw nothing
  // A tap that sees every text given to WriteText, control characters
  // included, before it is written (echo of console output). Empty: none.
  void set_tap(std::function<void(std::string_view)> tap) { tap_ = std::move(tap); }

  // Moves the cursor when 0 <= row < buffer rows and 0 <= column < buffer
  // columns; otherwise the cursor stays. A call with row >= 0 clears a
  // pending pixel position, in range or not; a negative row changes nothing.
  void SetCursor(int row, int column);

  // Writes `text` at the cursor. Bell (7) beeps, line feed (10) moves to
  // column 0 of the next row or scrolls up on the last visible row, carriage
  // return (13) moves to column 0; every other byte is a character. Runs
  // between control characters go through WriteRun.
  void WriteText(std::string_view text);

  // Writes plain characters at the cursor in the selected attribute. Only
  // the part that falls inside the visible columns is drawn, and only on a
  // visible row; the part up to the last store column is kept; the rest is
  // dropped (no wrapping) and the cursor column advances by the kept length.
  // With output disabled only the cursor column advances.
  void WriteRun(std::string_view text);

  void PutChar(std::uint8_t character) {
    WriteRun(std::string_view(reinterpret_cast<const char*>(&character), 1));
  }

  // Scrolls the visible rows up one line: the store's rows 1..visible-1
  // move up, row visible-1 becomes empty, rows below the visible ones stay.
  // Does nothing with fewer than two visible rows.
  void ScrollUp();

  // Empties the whole store, moves the cursor to 0,0 and makes `attribute`
  // both the window colour and the selected attribute.
  void ClearWindow(std::uint8_t attribute);

  // Empties cells [first_column, end_column) of `row`, end_column limited to
  // the visible columns. Ignored when the row or first_column lies outside
  // the store (negative included). On a visible row starting inside the
  // visible columns, `attribute` is selected and the span is filled with
  // the window colour.
  void ClearCells(int row, int first_column, int end_column, std::uint8_t attribute);

  // Clears from the cursor to the end of its row and every visible row
  // below it, in the window colour. The cursor stays.
  void ClearToEnd();

  // Makes `attribute` the one that following writes draw and store with.
  void SelectAttribute(std::uint8_t attribute) { selected_attribute_ = attribute; }

  // Cell output at a position: selects `attribute`, sets the cursor to
  // (row, column) (ignored when out of range, as SetCursor) and writes
  // `text` through WriteText. A pending pixel position is cleared.
  void WriteAt(int row, int column, std::string_view text, std::uint8_t attribute);

  // The visible part of the store as UTF-8 text: rows 0..visible-1, columns
  // from the first visible column, as many as are visible. Empty cells are
  // blanks, trailing blanks and trailing empty rows are removed, and every
  // line ends in "\n". `to_utf8` converts each line's cp1252 bytes.
  std::string DumpText(const Utf8Converter& to_utf8) const;

  // REQUIRES: 0 <= column and column + visible columns <= buffer columns.
  void set_first_visible_column(int column);

  // The grid the client area shows, limited to the store (negative sizes
  // count as 0). The first visible column moves left when the wider grid
  // would pass the last store column.
  void SetVisibleSize(int rows, int columns);

  // A new, empty store of max(rows, visible, 1) x max(columns, visible, 1)
  // cells for a changed cell size: the cursor and the first visible column
  // go to 0; flags, window colour, selected attribute, output switch, view
  // and tap stay.
  void Reset(int rows, int columns, int visible_rows, int visible_columns);

  // Console output switch. The interpreter owns the setting and pushes it
  // into the consoles it writes to; on by default.
  void set_output_enabled(bool enabled) { output_enabled_ = enabled; }
  bool output_enabled() const { return output_enabled_; }

  // Pending pixel position: set by the pixel-position statement, cleared by
  // SetCursor and WriteAt.
  void set_pixel_pending(bool pending) { pixel_pending_ = pending; }
  bool pixel_pending() const { return pixel_pending_; }

  std::uint16_t flags() const { return flags_; }
  std::uint16_t type() const { return flags_ & kConsoleTypeMask; }
  bool has_cell_store() const { return (flags_ & kNoCellStore) == 0; }
  int buffer_rows() const { return buffer_rows_; }
  int buffer_columns() const { return buffer_columns_; }
  int visible_rows() const { return visible_rows_; }
  int visible_columns() const { return visible_columns_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  int first_visible_column() const { return first_visible_column_; }
  std::uint8_t window_attribute() const { return window_attribute_; }
  std::uint8_t selected_attribute() const { return selected_attribute_; }

  // REQUIRES: 0 <= row < buffer rows, 0 <= column < buffer columns.
  Cell cell(int row, int column) const;

 private:
  Cell* RowCells(int row) { return &cells_[static_cast<std::size_t>(row) * buffer_columns_]; }
  const Cell* RowCells(int row) const {
    return &cells_[static_cast<std::size_t>(row) * buffer_columns_];
  }
  void LineFeed();

  std::uint16_t flags_;
  int buffer_rows_;
  int buffer_columns_;
  int visible_rows_;
  int visible_columns_;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int first_visible_column_ = 0;
  std::uint8_t window_attribute_;
  std::uint8_t selected_attribute_;
  bool output_enabled_ = true;
  bool pixel_pending_ = false;
  std::vector<Cell> cells_;  // (buffer_rows_ + 1) * buffer_columns_, row by row
  ConsoleView* view_;        // never null
  std::function<void(std::string_view)> tap_;
};

}  // namespace kr::ui

#endif  // KR_UI_CONSOLE_H_
