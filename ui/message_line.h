// The message line: one message at a time, shown on a row of a console
// (centred, not kept in the cells but drawn again by every paint) or as a
// console's title in place of the one it had.
#ifndef KR_UI_MESSAGE_LINE_H_
#define KR_UI_MESSAGE_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ws/window_system.h"

namespace kr::ui {

class Screen;
class ConsoleWindow;

// Message row settings besides plain row numbers.
inline constexpr int kMessageInTitle = -1;
inline constexpr int kMessageOnLastRow = -2;

struct MessageState {
  bool shown = false;
  bool in_title = false;    // the message is the title of `window`
  ws::WindowId window = 0;  // where it is shown
  int row = 0;              // visible row, first visible column and length of the span
  int column = 0;
  int length = 0;
  std::string text;
  std::string saved_title;  // the title it replaced (at most 79 characters)
};

class MessageLine {
 public:
  // The message row setting: a row, kMessageInTitle or kMessageOnLastRow
  // (other negative rows count as the last row too).
  void set_row(int row) { row_setting_ = row; }
  int row() const { return row_setting_; }

  // Shows text in the current output window of `screen` with `attribute`.
  // A row message clears the shown one first, limits the text to the
  // visible columns less one and centres it on its row after clearing the
  // span. A title message keeps the window's own title the first time.
  void Show(Screen& screen, std::string_view text, std::uint8_t attribute);

  // Takes the shown message away in the window it was shown in: the kept
  // title goes back, or the span is cleared with the standard attribute.
  void Clear(Screen& screen);

  // Draws a row message of `console` again (its paint calls this).
  void Repaint(ConsoleWindow& console, std::uint8_t attribute) const;

  // The window goes away: its message is forgotten.
  void Forget(ws::WindowId window);

  const MessageState& state() const { return state_; }

 private:
  MessageState state_;
  int row_setting_ = kMessageOnLastRow;
};

}  // namespace kr::ui

#endif  // KR_UI_MESSAGE_LINE_H_
