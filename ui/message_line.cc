// The message line.
#include "ui/message_line.h"

#include <algorithm>

#include "ui/console_window.h"

namespace kr::ui {
namespace {

constexpr std::size_t kTitleRoom = 79;  // the kept title's room, less its terminator

// Clears a span of a console with an attribute, leaving the attribute the
// console writes with as it was.
void ClearSpan(ConsoleWindow& c, int row, int column, int length, std::uint8_t attribute) {
  // Covers an empty message, whose stored length is 0.
  if (length <= 0) return;
  Console& console = c.console();
  const std::uint8_t writing = console.selected_attribute();
  // Spans are kept in visible columns, but cells are addressed from the console's first column:
  // scrolled by 10, visible column 35 is cell column 45.
  const int h = console.first_visible_column();
  console.ClearCells(row, column + h, column + h + length, attribute);
  console.SelectAttribute(writing);
}

}  // namespace

void MessageLine::Show(Screen& screen, std::string_view text, std::uint8_t attribute) {
  ConsoleWindow* c = screen.current();
  if (c == nullptr) return;
  ws::WindowSystem& ws = screen.ws();
  // Must come before the row is worked out, since -1 would otherwise count as the last row.
  if (row_setting_ == kMessageInTitle) {
    if (state_.shown && !(state_.in_title && state_.window == c->window())) Clear(screen);
    // Only saved when no message is up. A second message in the same title would otherwise save
    // the first one as the window's own title.
    if (!state_.shown) state_.saved_title = ws.Title(c->window()).substr(0, kTitleRoom);
    ws.SetTitle(c->window(), text);
    state_.shown = true;
    state_.in_title = true;
    state_.window = c->window();
    state_.text = std::string(text);
    return;
  }
  Clear(screen);
  const Console& console = c->console();
  const int visible_rows = console.visible_rows();
  const int visible_columns = console.visible_columns();
  // With 25 visible rows, a setting of 30 or -2 both give row 24.
  int row = row_setting_ < 0 ? visible_rows - 1 : std::min(row_setting_, visible_rows - 1);
  // In 80 columns at most 79 characters are kept; a text of 10 starts at column (80 - 10) / 2 =
  // 35.
  const int length = std::clamp(static_cast<int>(text.size()), 0, std::max(visible_columns - 1, 0));
  state_.shown = true;
  state_.in_title = false;
  state_.window = c->window();
  state_.text = std::string(text.substr(0, static_cast<std::size_t>(length)));
  state_.row = row;
  state_.length = row < 0 ? 0 : length;
  state_.column = (visible_columns - length) / 2;
  if (state_.length == 0) return;
  ClearSpan(*c, row, state_.column, length, attribute);
  c->DrawVisibleText(row, state_.column, state_.text, attribute);
}

void MessageLine::Clear(Screen& screen) {
  if (!state_.shown) return;
  const MessageState was = state_;
  // Marked as gone before the console is touched, so a Repaint arriving meanwhile draws nothing.
  state_.shown = false;
  state_.in_title = false;
  ws::WindowSystem& ws = screen.ws();
  if (was.in_title) {
    // The window may have been destroyed since the message was shown.
    if (ws.IsWindow(was.window)) ws.SetTitle(was.window, was.saved_title);
    return;
  }
  if (ConsoleWindow* c = screen.Find(was.window)) {
    ClearSpan(*c, was.row, was.column, was.length, screen.attributes().standard);
  }
}

void MessageLine::Repaint(ConsoleWindow& console, std::uint8_t attribute) const {
  if (!state_.shown || state_.in_title || state_.window != console.window()) return;
  console.DrawVisibleText(state_.row, state_.column, state_.text, attribute);
}

// Touches neither title nor cells; it only keeps a later Clear from acting on the departed window.
void MessageLine::Forget(ws::WindowId window) {
  if (state_.window == window) state_.shown = false;
}

}  // namespace kr::ui
