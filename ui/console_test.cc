/*
 * Checks the console's cell store, cursor and drawing calls without a real window. Most tests
 * build a Console with a small grid and a view that logs each drawing call as text, write or clear
 * something, then compare three things: the stored cells, the cursor, and the exact sequence of
 * view calls. The grids are often larger than their visible part, because the store's limits and
 * the visible limits are applied separately. The last tests cover the text dump, which reads the
 * visible part of the store and passes its lines through a converter.
 */
#include "ui/console.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kr::ui {
namespace {

std::string Hex(std::uint8_t attribute) {
  // Two hex digits and the terminator: an 8-bit value prints as ff at most, so three bytes are
  // enough.
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", attribute);
  return buf;
}

// Records every drawing call as one line of text.
class RecordingView final : public ConsoleView {
 public:
  // The logged column is the store column, as passed by the console: text AB at row 0 with
  // attribute 0x1e becomes draw 0,0 "AB" 1e.
  void DrawRun(int row, int column, std::string_view text, std::uint8_t attribute) override {
    log.push_back("draw " + std::to_string(row) + "," + std::to_string(column) + " \"" +
                  std::string(text) + "\" " + Hex(attribute));
  }
  void ScrollUp(int last_row, int columns, std::uint8_t attribute) override {
    log.push_back("scroll " + std::to_string(last_row) + " " + std::to_string(columns) + " " +
                  Hex(attribute));
  }
  // The end column is exclusive, so 1,2-10 means columns 2 to 9 of row 1.
  void FillCells(int row, int first_column, int end_column, std::uint8_t attribute) override {
    log.push_back("fill " + std::to_string(row) + "," + std::to_string(first_column) + "-" +
                  std::to_string(end_column) + " " + Hex(attribute));
  }
  void FillWindow(std::uint8_t attribute) override { log.push_back("window " + Hex(attribute)); }
  void Beep() override { log.push_back("beep"); }

  // Entries stay in call order and tests compare the whole vector, so an extra, missing or
  // reordered call fails. Tests that prepare the store through the same console clear the log
  // before the step they check.
  std::vector<std::string> log;
};

// The characters of one store row, '.' for an empty cell.
std::string Row(const Console& console, int row) {
  std::string s;
  // Walks the full store width, including columns outside the visible part. A stored '.' would
  // look the same as an empty cell, so tests avoid writing one.
  for (int c = 0; c < console.buffer_columns(); ++c) {
    const std::uint8_t ch = console.cell(row, c).character;
    s += ch == 0 ? '.' : static_cast<char>(ch);
  }
  return s;
}

// Line converter for DumpText that changes nothing, for tests that look at trimming and layout
// alone.
std::string Identity(std::string_view s) { return std::string(s); }

TEST(ConsoleTest, LineFeedReturnsTheCarriage) {
  RecordingView view;
  Console console({.attribute = 0x1e}, &view);
  // The line feed splits the text into two runs and is itself neither stored nor drawn, hence two
  // draw calls and an empty third cell in row 0.
  console.WriteText("AB\nC");
  EXPECT_EQ(Row(console, 0).substr(0, 3), "AB.");
  EXPECT_EQ(Row(console, 1).substr(0, 2), "C.");
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 1);
  EXPECT_EQ(console.cell(1, 0), (Cell{'C', 0x1e}));
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw 0,0 \"AB\" 1e", "draw 1,0 \"C\" 1e"}));
}

TEST(ConsoleTest, LineFeedOnLastVisibleRowScrollsOnlyVisibleRows) {
  RecordingView view;
  Console console(
      {.rows = 6, .columns = 4, .visible_rows = 3, .visible_columns = 4, .attribute = 0x17}, &view);
  // Rows 3 to 5 lie below the three visible ones but are stored all the same. WriteAt also leaves
  // 0x20 selected, which differs from the window attribute 0x17 on purpose of the check below.
  for (int row = 0; row < 6; ++row) console.WriteAt(row, 0, 'r' + std::to_string(row), 0x20);
  console.SetCursor(2, 1);
  view.log.clear();
  console.WriteText("\n");
  // Row 0 is lost, rows 1 and 2 move up, and the last visible row is emptied; r3 to r5 stay where
  // they were.
  const std::vector<std::string> rows = {"r1..", "r2..", "....", "r3..", "r4..", "r5.."};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(Row(console, row), rows[row]) << row;
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.cursor_column(), 0);
  // The new row is filled in the window attribute 17, not in the selected 20.
  EXPECT_EQ(view.log, (std::vector<std::string>{"scroll 2 4 17"}));
}

TEST(ConsoleTest, OneVisibleRowNeverScrolls) {
  RecordingView view;
  Console console({.rows = 3, .columns = 4, .visible_rows = 1, .visible_columns = 4}, &view);
  // With one visible row the line feed just returns to column 0 of that row without clearing it,
  // so C replaces A and B stays.
  console.WriteText("AB\nC");
  EXPECT_EQ(Row(console, 0), "CB..");
  EXPECT_EQ(Row(console, 1), "....");
  EXPECT_EQ(console.cursor_row(), 0);
  EXPECT_EQ(console.cursor_column(), 1);
  for (const std::string& entry : view.log) EXPECT_EQ(entry.rfind("scroll", 0), std::string::npos);
}

// Store 12 x 20, visible 5 x 8: what is drawn is clipped to the visible
// columns and rows, what is kept only to the store.
struct RunCase {
  int first_visible;
  int row;
  int column;
  std::string text;
  std::string drawn;  // empty: nothing drawn
  // Cursor column after the write, which is also where the kept text ends: the start plus the
  // length, limited to the 20 store columns.
  int end_column;
};

TEST(ConsoleTest, WriteRunDrawsVisiblePartAndKeepsStorePart) {
  // In the fourth case 15 + 10 is limited to 20, so five characters are kept, and none is drawn
  // because column 15 is past the visible 0 to 7. In the sixth the window shows columns 4 to 11,
  // so a run from column 6 has six characters drawn while all eight are kept.
  const RunCase cases[] = {
      {0, 0, 0, "ABCDEFGHIJ", "ABCDEFGH", 10},
      {0, 1, 6, "ABCDEFGHIJ", "AB", 16},
      {0, 2, 7, "XYZ", "X", 10},
      {0, 3, 15, "ABCDEFGHIJ", "", 20},
      {0, 4, 19, "XYZ", "", 20},
      {4, 0, 6, "ABCDEFGH", "ABCDEF", 14},
      {0, 5, 0, "AB", "", 2},  // first row below the visible ones
  };
  for (const RunCase& t : cases) {
    SCOPED_TRACE(t.text + " at " + std::to_string(t.row) + "," + std::to_string(t.column));
    RecordingView view;
    Console console({.rows = 12, .columns = 20, .visible_rows = 5, .visible_columns = 8}, &view);
    console.set_first_visible_column(t.first_visible);
    console.SetCursor(t.row, t.column);
    console.SelectAttribute(0x3c);
    console.WriteRun(t.text);

    EXPECT_EQ(console.cursor_column(), t.end_column);
    EXPECT_EQ(console.cursor_row(), t.row);
    const int kept = t.end_column - t.column;
    for (int i = 0; i < kept; ++i) {
      EXPECT_EQ(console.cell(t.row, t.column + i), (Cell{std::uint8_t(t.text[i]), 0x3c}));
    }
    // The cell after the kept text must still be empty. A run that reached column 20 has no such
    // cell in the store.
    if (t.end_column < 20) {
      EXPECT_EQ(console.cell(t.row, t.end_column), Cell{});
    }
    std::vector<std::string> expected;
    if (!t.drawn.empty()) {
      expected.push_back("draw " + std::to_string(t.row) + "," + std::to_string(t.column) + " \"" +
                         t.drawn + "\" 3c");
    }
    EXPECT_EQ(view.log, expected);
  }
}

TEST(ConsoleTest, WriteFromLastColumnKeepsOneCharacter) {
  RecordingView view;
  Console console({}, &view);  // the 80 x 25 main console
  console.SetCursor(0, 79);
  console.WriteText("XYZ");
  EXPECT_EQ(console.cell(0, 79).character, 'X');
  EXPECT_EQ(console.cell(1, 0), Cell{});
  // Column 80 is one past the last cell: the cursor may rest there after a write, and the text
  // does not wrap to row 1.
  EXPECT_EQ(console.cursor_column(), 80);
  console.WriteText("Q");  // at the end of the row nothing is kept or drawn
  EXPECT_EQ(console.cursor_column(), 80);
  EXPECT_EQ(console.cell(1, 0), Cell{});
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw 0,79 \"X\" 00"}));
}

TEST(ConsoleTest, OutputOffOnlyAdvancesByKeptLength) {
  struct Case {
    int column;
    std::string text;
    int end_column;
  };
  // Column 17 plus 5 is limited to 20. In the last case A moves to 1, the carriage return goes
  // back to 0, and BC ends at 2, so control characters still act while output is off.
  const Case cases[] = {{3, "HELLO", 8}, {17, "HELLO", 20}, {0, "A\rBC", 2}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.column);
    RecordingView view;
    Console console({.rows = 4, .columns = 20, .visible_rows = 4, .visible_columns = 20}, &view);
    console.set_output_enabled(false);
    console.SetCursor(2, t.column);
    console.WriteText(t.text);
    EXPECT_EQ(console.cursor_column(), t.end_column);
    EXPECT_EQ(Row(console, 2), std::string(20, '.'));
    EXPECT_TRUE(view.log.empty());
  }
}

TEST(ConsoleTest, SetCursorOutOfRangeLeavesCursor) {
  struct Case {
    int row, column;
    int want_row, want_column;
    bool pixel_pending_after;
  };
  // The limits are those of the store, not of the visible rows, so row 9 is accepted with five
  // rows visible. A rejected column or a too large row still clears the pending pixel position,
  // though the cursor stays.
  const Case cases[] = {
      {10, 0, 2, 3, false},   // row == buffer rows
      {0, 20, 2, 3, false},   // column == buffer columns
      {0, -1, 2, 3, false},   // negative column
      {-1, 0, 2, 3, true},    // a negative row changes nothing at all
      {9, 19, 9, 19, false},  // last cell, below the visible rows
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::to_string(t.row) + "," + std::to_string(t.column));
    Console console({.rows = 10, .columns = 20, .visible_rows = 5, .visible_columns = 20});
    console.SetCursor(2, 3);
    // Set after the first SetCursor, because an accepted call clears the flag.
    console.set_pixel_pending(true);
    console.SetCursor(t.row, t.column);
    EXPECT_EQ(console.cursor_row(), t.want_row);
    EXPECT_EQ(console.cursor_column(), t.want_column);
    EXPECT_EQ(console.pixel_pending(), t.pixel_pending_after);
  }
}

TEST(ConsoleTest, CarriageReturnRewritesFromColumnZero) {
  Console console({});
  console.SetCursor(4, 6);
  // ABC goes to columns 6 to 8, then X to column 0 of the same row; the carriage return erases
  // nothing in between.
  console.WriteText("ABC\rX");
  EXPECT_EQ(Row(console, 4).substr(0, 10), "X.....ABC.");
  EXPECT_EQ(console.cursor_row(), 4);
  EXPECT_EQ(console.cursor_column(), 1);
}

TEST(ConsoleTest, BellBeepsAndOtherControlBytesAreCharacters) {
  RecordingView view;
  Console console({.attribute = 0x07}, &view);
  // The bell ends the run before it and takes no cell. The bytes 01 and tab take one cell each, so
  // the cursor ends at 1 + 3 = 4.
  console.WriteText("A\aB\x01\t");
  EXPECT_EQ(Row(console, 0).substr(0, 5), "AB\x01\t.");
  EXPECT_EQ(console.cursor_column(), 4);
  EXPECT_EQ(view.log,
            (std::vector<std::string>{"draw 0,0 \"A\" 07", "beep", "draw 0,1 \"B\x01\t\" 07"}));
}

TEST(ConsoleTest, WithoutCellStoreTextIsDrawnButNotKept) {
  RecordingView view;
  Console console({.rows = 3,
                   .columns = 6,
                   .visible_rows = 2,
                   .visible_columns = 6,
                   .flags = kTextConsole | kNoCellStore},
                  &view);
  // The cursor and scrolling work without a store: the second line feed comes on the last of two
  // visible rows, so it scrolls and EF is drawn on row 1 again.
  console.WriteText("AB\nCD\nEF");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Row(console, row), "......");
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 2);
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw 0,0 \"AB\" 00", "draw 1,0 \"CD\" 00",
                                                "scroll 1 6 00", "draw 1,0 \"EF\" 00"}));
}

// Store 8 x 20, visible 5 x 10, window colour 0x70; every cell holds 'x'.
TEST(ConsoleTest, ClearCellsLimits) {
  struct Case {
    int row, first, end;
    std::string row_after;  // empty: nothing changes anywhere
    std::string fill;       // expected view call, empty for none
  };
  // In the fourth case the end 15 is cut to the 10 visible columns, so columns 2 to 9 are emptied
  // and 10 to 19 keep their x. Row 6 is below the visible rows: its cells are emptied but nothing
  // is drawn.
  const Case cases[] = {
      {8, 0, 5, "", ""},  // row == buffer rows
      {-1, 0, 5, "", ""},
      {1, 20, 25, "", ""},                                   // first == buffer columns
      {1, 2, 15, "xx........xxxxxxxxxx", "fill 1,2-10 70"},  // end limited to visible
      {6, 0, 5, ".....xxxxxxxxxxxxxxx", ""},                 // below the visible rows
      {1, 12, 15, "", ""},                                   // starts right of the visible
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::to_string(t.row) + " " + std::to_string(t.first) + "-" +
                 std::to_string(t.end));
    RecordingView view;
    Console console(
        {.rows = 8, .columns = 20, .visible_rows = 5, .visible_columns = 10, .attribute = 0x70},
        &view);
    for (int row = 0; row < 8; ++row) console.WriteAt(row, 0, std::string(20, 'x'), 0x70);
    view.log.clear();
    // The attribute 0x4f differs from the window's 0x70, which shows that the fill uses the window
    // colour and not the one passed in.
    console.ClearCells(t.row, t.first, t.end, 0x4f);
    for (int row = 0; row < 8; ++row) {
      const std::string want =
          row == t.row && !t.row_after.empty() ? t.row_after : std::string(20, 'x');
      EXPECT_EQ(Row(console, row), want) << row;
    }
    EXPECT_EQ(view.log,
              t.fill.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.fill});
    // The attribute is selected exactly when the span starts on the visible grid.
    EXPECT_EQ(console.selected_attribute(), t.fill.empty() ? 0x70 : 0x4f);
  }
}

TEST(ConsoleTest, ClearToEndStopsAtTheVisibleRows) {
  RecordingView view;
  Console console(
      {.rows = 6, .columns = 10, .visible_rows = 4, .visible_columns = 10, .attribute = 0x1f},
      &view);
  for (int row = 0; row < 6; ++row) console.WriteAt(row, 0, "0123456789", 0x1f);
  console.SetCursor(1, 3);
  view.log.clear();
  // Clears from the cursor to the end of its row, then rows 2 and 3 whole, with one fill per row.
  // Rows 4 and 5 are outside the visible four and keep their text.
  console.ClearToEnd();
  const std::vector<std::string> rows = {"0123456789", "012.......", "..........",
                                         "..........", "0123456789", "0123456789"};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(Row(console, row), rows[row]) << row;
  EXPECT_EQ(console.cursor_row(), 1);
  EXPECT_EQ(console.cursor_column(), 3);
  EXPECT_EQ(view.log,
            (std::vector<std::string>{"fill 1,3-10 1f", "fill 2,0-10 1f", "fill 3,0-10 1f"}));
}

TEST(ConsoleTest, ClearWindowEmptiesStoreAndTakesAttribute) {
  RecordingView view;
  Console console({.rows = 30, .attribute = 0x07}, &view);
  console.WriteAt(28, 5, "below", 0x07);
  console.WriteAt(3, 5, "text", 0x1e);
  view.log.clear();
  // The whole store is emptied, row 28 below the visible rows included, yet the view gets one
  // window fill rather than a fill per row.
  console.ClearWindow(0x4e);
  EXPECT_EQ(Row(console, 3), std::string(80, '.'));
  EXPECT_EQ(Row(console, 28), std::string(80, '.'));
  EXPECT_EQ(console.cursor_row(), 0);
  EXPECT_EQ(console.cursor_column(), 0);
  EXPECT_EQ(console.window_attribute(), 0x4e);
  EXPECT_EQ(console.selected_attribute(), 0x4e);
  console.WriteText("\n");  // scrolling now fills with the new window colour
  // The line feed before this went from row 0 to row 1 and drew nothing. Row 24 is the last
  // visible row, so the next one scrolls, giving the single scroll entry.
  console.SetCursor(24, 0);
  console.WriteText("\n");
  EXPECT_EQ(view.log, (std::vector<std::string>{"window 4e", "scroll 24 80 4e"}));
}

TEST(ConsoleTest, WriteAtSelectsPositionsAndClearsPixelPosition) {
  Console console({});
  console.set_pixel_pending(true);
  console.WriteAt(3, 5, "Hi", 0x1f);
  EXPECT_FALSE(console.pixel_pending());
  EXPECT_EQ(console.cell(3, 5), (Cell{'H', 0x1f}));
  EXPECT_EQ(console.cell(3, 6), (Cell{'i', 0x1f}));
  EXPECT_EQ(console.cursor_column(), 7);
  // The rejected position leaves the cursor at 3,7, just after "Hi", but the new attribute 0x20 is
  // selected all the same.
  console.WriteAt(25, 0, "Z", 0x20);  // out of range: written at the cursor
  EXPECT_EQ(console.cell(3, 7), (Cell{'Z', 0x20}));
}

TEST(ConsoleTest, DumpTextTrimsBlanksAndTrailingRows) {
  Console console({.rows = 8, .columns = 12, .visible_rows = 5, .visible_columns = 10});
  console.WriteAt(0, 0, "AB  ", 0x07);
  console.WriteAt(2, 0, "X", 0x07);
  console.WriteAt(2, 3, "Y", 0x07);
  console.WriteAt(2, 10, "ZZ", 0x07);     // right of the visible columns
  console.WriteAt(6, 0, "hidden", 0x07);  // below the visible rows
  // Trailing blanks go, the empty row 1 stays as a blank line because row 2 has text, and the two
  // empty cells between X and Y come out as spaces. Rows 3 and 4 are dropped.
  EXPECT_EQ(console.DumpText(Identity), "AB\n\nX  Y\n");
}

TEST(ConsoleTest, DumpTextConvertsEachTrimmedLine) {
  Console console({.rows = 4, .columns = 10, .visible_rows = 4, .visible_columns = 10});
  console.WriteAt(0, 0, "caf\xe9  ", 0x07);
  console.WriteAt(2, 1, "\x80", 0x07);
  std::vector<std::string> seen;
  const std::string dump = console.DumpText([&seen](std::string_view line) {
    seen.emplace_back(line);
    std::string out;
    for (char ch : line) {
      // Where char is signed, the byte e9 would be negative and pass the comparison below, so it
      // is made unsigned first.
      const auto byte = static_cast<std::uint8_t>(ch);
      if (byte < 0x80) {
        out += ch;
      } else {
        out += '<' + Hex(byte) + '>';
      }
    }
    return out;
  });
  EXPECT_EQ(dump, "caf<e9>\n\n <80>\n");
  // The converter gets the raw store bytes after trimming, once for each of the four visible rows;
  // the empty last row is passed too, though the dump leaves it out. The leading blank before 80
  // is kept.
  EXPECT_EQ(seen, (std::vector<std::string>{"caf\xe9", "", " \x80", ""}));
}

TEST(ConsoleTest, DumpTextOfEmptyConsoleIsEmpty) {
  Console console({});
  console.WriteAt(10, 10, "   ", 0x07);  // blanks only
  // When no row has text the result has no line end either.
  EXPECT_EQ(console.DumpText(Identity), "");
}

TEST(ConsoleTest, DumpTextStartsAtFirstVisibleColumn) {
  Console console({.rows = 2, .columns = 12, .visible_rows = 2, .visible_columns = 8});
  console.WriteAt(0, 0, "0123456789AB", 0x07);
  console.set_first_visible_column(4);
  // Eight columns from column 4 are 4 to 11, so the first four characters are left out and the
  // line ends at B.
  EXPECT_EQ(console.DumpText(Identity), "456789AB\n");
}

}  // namespace
}  // namespace kr::ui
