// ConsoleView: what a console asks its window to draw. The window system
// implements it; a headless console uses NullConsoleView. The console's
// cells never depend on what a view does.
#ifndef KR_UI_CONSOLE_VIEW_H_
#define KR_UI_CONSOLE_VIEW_H_

#include <cstdint>
#include <string_view>

namespace kr::ui {

// Rows and columns are cell coordinates of the console's store; the view
// maps them to pixels (subtracting the console's first visible column) and
// clips to its client area. Attributes are colour bytes: foreground in the
// low nibble, background in the high nibble.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;

  // Draws `text` opaquely in the cells (row, column) onwards, in the
  // attribute's foreground and background. The text holds no empty cells.
  virtual void DrawRun(int row, int column, std::string_view text, std::uint8_t attribute) = 0;

  // Moves the client area below its top margin up by one line, then fills
  // row `last_row`, columns [0, columns), with the attribute's background.
  virtual void ScrollUp(int last_row, int columns, std::uint8_t attribute) = 0;

  // Fills cells [first_column, end_column) of `row` with the attribute's
  // background.
  virtual void FillCells(int row, int first_column, int end_column, std::uint8_t attribute) = 0;

  // Fills the whole client area with the attribute's background.
  virtual void FillWindow(std::uint8_t attribute) = 0;

  // The bell: a short system beep.
  virtual void Beep() = 0;
};

// Draws nothing and makes no sound.
class NullConsoleView final : public ConsoleView {
 public:
  void DrawRun(int, int, std::string_view, std::uint8_t) override {}
  void ScrollUp(int, int, std::uint8_t) override {}
  void FillCells(int, int, int, std::uint8_t) override {}
  void FillWindow(std::uint8_t) override {}
  void Beep() override {}
};

}  // namespace kr::ui

#endif  // KR_UI_CONSOLE_VIEW_H_
