// Console: cell store, cursor, clipping, scrolling and clearing of one
// console window.
#include "ui/console.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kr::ui {
namespace {

// One shared view that stands in for null, so that view_ can be called without a check.
ConsoleView* NullView() {
  static NullConsoleView view;
  return &view;
}

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

Console::Console(const ConsoleOptions& options, ConsoleView* view)
    : flags_(options.flags),
      visible_rows_(std::max(options.visible_rows, 0)),
      visible_columns_(std::max(options.visible_columns, 0)),
      window_attribute_(options.attribute),
      selected_attribute_(options.attribute),
      view_(view != nullptr ? view : NullView()) {
  // The visible sizes must be settled first, since the store may not be smaller than they are. A
  // 25 by 80 store takes 26 * 80 = 2080 cells, and a console flagged kNoCellStore allocates them
  // too.
  buffer_rows_ = std::max({options.rows, visible_rows_, 1});
  buffer_columns_ = std::max({options.columns, visible_columns_, 1});
  // The store has one spare row past the last; it stays empty.
  cells_.resize(static_cast<std::size_t>(buffer_rows_ + 1) * buffer_columns_);
}

void Console::set_view(ConsoleView* view) { view_ = view != nullptr ? view : NullView(); }

void Console::SetCursor(int row, int column) {
  if (row < 0) return;
  // This comes before the range check, so a position outside the store still cancels the pixel
  // position.
  pixel_pending_ = false;
  if (row >= buffer_rows_ || column < 0 || column >= buffer_columns_) return;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Console::WriteText(std::string_view text) {
  if (tap_) tap_(text);
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte != kBell && byte != kLineFeed && byte != kCarriageReturn) continue;
    // The pending run goes out before the control byte acts, since both use the cursor. "AB\nC"
    // becomes WriteRun("AB"), LineFeed, WriteRun("C").
    if (i > run_start) WriteRun(text.substr(run_start, i - run_start));
    run_start = i + 1;
    if (byte == kBell) {
      view_->Beep();
    } else if (byte == kLineFeed) {
      LineFeed();
    } else {
      cursor_column_ = 0;
    }
  }
  if (run_start < text.size()) WriteRun(text.substr(run_start));
}

void Console::LineFeed() {
  cursor_column_ = 0;
  // With 25 visible rows, row 23 moves to 24, while row 24 scrolls and keeps the cursor there. A
  // cursor set below the visible rows scrolls as well.
  if (cursor_row_ < visible_rows_ - 1) {
    ++cursor_row_;
  } else {
    ScrollUp();
  }
}

void Console::WriteRun(std::string_view text) {
  const int row = cursor_row_;
  const int column = cursor_column_;
  // Anything past buffer_columns_ + 1 bytes changes neither count below.
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), buffer_columns_ + 1));
  // The limit is a store column, as the cursor is. With 132 store columns, 80 visible from column
  // 0 and the cursor at 70, 80 bytes give draw 10 and keep 62.
  const int visible_end = visible_columns_ + first_visible_column_;
  const int draw = column + length > visible_end ? std::max(visible_end - column, 0) : length;
  const int keep = column + length > buffer_columns_ ? buffer_columns_ - column : length;

  // The cursor moves before the output switch is tested, so positions advance the same with output
  // off. row and column still hold the start of the run.
  cursor_column_ = column + keep;
  if (!output_enabled_) return;
  if (draw > 0 && row <= visible_rows_ - 1) {
    view_->DrawRun(row, column, text.substr(0, draw), selected_attribute_);
  }
  if (!has_cell_store()) return;
  // After a full line column equals buffer_columns_ and keep is 0. The pointer then lies at the
  // start of the next row, which exists even for the last row thanks to the spare one.
  Cell* cells = RowCells(row) + column;
  for (int i = 0; i < keep; ++i) {
    cells[i] = Cell{static_cast<std::uint8_t>(text[i]), selected_attribute_};
  }
}

void Console::ScrollUp() {
  if (visible_rows_ < 2) return;
  view_->ScrollUp(visible_rows_ - 1, visible_columns_, window_attribute_);
  if (!has_cell_store()) return;
  const std::size_t row_cells = buffer_columns_;
  // Source and target overlap, hence memmove. Whole store rows move, including columns that are
  // not visible.
  std::memmove(RowCells(0), RowCells(1), (visible_rows_ - 1) * row_cells * sizeof(Cell));
  std::fill_n(RowCells(visible_rows_ - 1), row_cells, Cell{});
}

// The cursor is set directly rather than through SetCursor, so a pending pixel position survives.
void Console::ClearWindow(std::uint8_t attribute) {
  selected_attribute_ = attribute;
  view_->FillWindow(attribute);
  std::fill(cells_.begin(), cells_.end(), Cell{});
  window_attribute_ = attribute;
  cursor_row_ = 0;
  cursor_column_ = 0;
}

void Console::ClearCells(int row, int first_column, int end_column, std::uint8_t attribute) {
  if (row < 0 || row >= buffer_rows_ || first_column < 0 || first_column >= buffer_columns_) {
    return;
  }
  end_column = std::min(end_column, visible_columns_);
  // The attribute is selected even when the span turns out empty; the fill itself uses the window
  // colour, not the attribute.
  if (row < visible_rows_ && first_column < visible_columns_) {
    selected_attribute_ = attribute;
    if (first_column < end_column) {
      view_->FillCells(row, first_column, end_column, window_attribute_);
    }
  }
  // An end at or before first_column must stop here, or the fill would get a reversed range. Rows
  // below the visible ones are emptied without drawing.
  if (!has_cell_store() || first_column >= end_column) return;
  std::fill(RowCells(row) + first_column, RowCells(row) + end_column, Cell{});
}

void Console::ClearToEnd() {
  // Leaves the window colour selected when the cursor is in the visible area. A cursor one past
  // the last store column clears nothing on its own row, but the rows below are still cleared.
  ClearCells(cursor_row_, cursor_column_, visible_columns_, window_attribute_);
  for (int row = cursor_row_ + 1; row < visible_rows_; ++row) {
    ClearCells(row, 0, visible_columns_, window_attribute_);
  }
}

void Console::WriteAt(int row, int column, std::string_view text, std::uint8_t attribute) {
  SelectAttribute(attribute);
  SetCursor(row, column);
  WriteText(text);
  // SetCursor returns early for a negative row and leaves the flag set, so it is cleared here as
  // well.
  pixel_pending_ = false;
}

std::string Console::DumpText(const Utf8Converter& to_utf8) const {
  std::string out;
  std::size_t kept_size = 0;  // `out` up to the last non-empty line
  for (int row = 0; row < visible_rows_; ++row) {
    const Cell* cells = RowCells(row) + first_visible_column_;
    std::string line(static_cast<std::size_t>(visible_columns_), ' ');
    for (int i = 0; i < visible_columns_; ++i) {
      if (cells[i].character != 0) line[i] = static_cast<char>(cells[i].character);
    }
    // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the
    // whole line.
    line.erase(line.find_last_not_of(' ') + 1);
    out += to_utf8(line);
    out += '\n';
    // Empty rows between written ones stay: rows "A", "", "B", "" give "A\n\nB\n".
    if (!line.empty()) kept_size = out.size();
  }
  out.resize(kept_size);
  return out;
}

void Console::set_first_visible_column(int column) {
  assert(column >= 0 && column + visible_columns_ <= buffer_columns_);
  first_visible_column_ = column;
}

void Console::SetVisibleSize(int rows, int columns) {
  visible_rows_ = std::clamp(rows, 0, buffer_rows_);
  visible_columns_ = std::clamp(columns, 0, buffer_columns_);
  // Uses the new visible width, so it has to come last. In a 132-column store, widening from 80 to
  // 100 columns moves a first column of 52 to 32.
  first_visible_column_ = std::min(first_visible_column_, buffer_columns_ - visible_columns_);
}

void Console::Reset(int rows, int columns, int visible_rows, int visible_columns) {
  visible_rows_ = std::max(visible_rows, 0);
  visible_columns_ = std::max(visible_columns, 0);
  buffer_rows_ = std::max({rows, visible_rows_, 1});
  buffer_columns_ = std::max({columns, visible_columns_, 1});
  // Replaces every cell, so no text is carried over to the new row length. A pending pixel
  // position stays.
  cells_.assign(static_cast<std::size_t>(buffer_rows_ + 1) * buffer_columns_, Cell{});
  cursor_row_ = 0;
  cursor_column_ = 0;
  first_visible_column_ = 0;
}

Cell Console::cell(int row, int column) const {
  assert(row >= 0 && row < buffer_rows_ && column >= 0 && column < buffer_columns_);
  return RowCells(row)[column];
}

}  // namespace kr::ui
