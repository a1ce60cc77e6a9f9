/*
 * Drives console windows on a fake window system and checks what they store, what they draw and
 * what window state they leave behind. Drawing is compared as text: the surface logs its calls as
 * lines with pixel coordinates, which follow from the cell grid. The fixture owns host, window
 * system and screen, and the first console a test makes becomes the main window and the current
 * output. Output to a cell store is held back until something looks at the window, and fetching
 * the log is such a look. A typical test therefore acts, empties the log, acts again and compares
 * exact lines.
 */
#include "ui/console_window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ws/recording_surface.h"
#include "ui/console_paint.h"

namespace kr::ui {
namespace {

using ws::Rect;

// A console window on the fake host: stock font 8 x 16 with 2 pixels of
// leading, so cells are 8 x 19 and the grid starts at 4,4.
class ConsoleWindowTest : public ::testing::Test {
 protected:
  // The standard attribute becomes the window attribute of a new console. 0x07 has background 0,
  // so window-coloured fills show up as #000000 in the logs until a test clears with another
  // attribute.
  ConsoleWindowTest() : ws_(host_, host_.clock(), {.desktop = {640, 480}}), screen_(ws_) {
    EXPECT_TRUE(screen_.RegisterConsoleClass("krMainW"));
    screen_.attributes().standard = 0x07;
    screen_.attributes().say = 0x07;
  }

  // A borderless window whose client area shows columns x rows cells.
  ws::WindowId Window(int columns, int rows, int x = 0) {
    // The size holds the margin of 4 once per direction, at the left and the top. A 10 x 4 grid
    // gives a client area of 84 x 80, the extent that whole-window fills show in the tests.
    ws::CreateParams p;
    p.class_name = "krMainW";
    p.style = ws::ws_style::kPopup | ws::ws_style::kVisible;
    p.rect = {x, 0, x + columns * 8 + 4, rows * 19 + 4};
    return ws_.CreateWindow(p);
  }

  // Puts each further window 20 pixels to the right of the one before. Only the first console
  // becomes main window and current output; a test that needs another one current must call
  // SetCurrentOutput itself.
  ConsoleWindow* Console(int columns, int rows, BufferRequest request = {}) {
    const ws::WindowId w = Window(columns, rows, 20 * static_cast<int>(windows_.size()));
    windows_.push_back(w);
    ConsoleWindow* c = ConsoleWindow::Create(screen_, w, request);
    EXPECT_NE(c, nullptr);
    // EXPECT_NE does not end the test, so a refused console has to be kept away from the screen
    // here; the caller then gets the null pointer.
    if (c != nullptr && screen_.current() == nullptr) {
      screen_.set_main_window(w);
      screen_.SetCurrentOutput(w);
    }
    return c;
  }

  // Asking for the canvas draws any output still waiting, so the log behind the returned reference
  // is up to date. The cast relies on the fake host handing out recording surfaces.
  ws::RecordingSurface& Log(const ConsoleWindow* c) {
    return *static_cast<ws::RecordingSurface*>(ws_.WindowCanvas(c->window()));
  }
  // Returns the log so far and empties it. Text written just before the call is included, because
  // Log draws it first; called for its effect alone, this sets a clean starting point.
  std::vector<std::string> Take(const ConsoleWindow* c) {
    std::vector<std::string> log = Log(c).log();
    Log(c).ClearLog();
    return log;
  }
  // The order matters: Log first draws waiting output, then ClearLog drops those lines, so what
  // remains afterwards comes from Paint alone. Without the invalidation there would be no area to
  // paint.
  void Repaint(ConsoleWindow* c) {
    ws_.Invalidate(c->window());
    Log(c).ClearLog();
    c->Paint();
  }

  // Reads the store, not the surface, so it also shows columns and rows outside the visible grid,
  // and does not draw waiting output. An empty cell (character 0) becomes a dot: 'ab' in a row of
  // four reads "ab..".
  static std::string Row(const ConsoleWindow* c, int row, int columns) {
    std::string s;
    for (int i = 0; i < columns; ++i) {
      const std::uint8_t ch = c->console().cell(row, i).character;
      s += ch == 0 ? '.' : static_cast<char>(ch);
    }
    return s;
  }

  // Declaration order is construction order: the window system is built from the host, and the
  // screen from the window system. Destruction runs the other way, so each is gone before what it
  // refers to.
  ws::FakeHost host_;
  ws::WindowSystem ws_;
  Screen screen_;
  std::vector<ws::WindowId> windows_;
};

// The base is height + leading + 1, and one more is added when that sum is below client height /
// 25. For 12 and 0 at height 300 the base is 13, which is not below 12, so it stays 13.
TEST(CellMetricsTest, LineHeightAddsLeadingAndOneMoreOnTallClientAreas) {
  struct Case {
    int height, leading, width, client_height;
    int line_height;
  };
  const Case cases[] = {
      {16, 2, 8, 480, 19},                       // 19 is not below 480 / 25 = 19
      {16, 2, 8, 500, 20},                       // 19 is below 20
      {12, 0, 6, 300, 13}, {10, 0, 5, 400, 12},  // 11 is below 16
      {0, 0, 0, 0, 1},                           // a font without size still gives a usable cell
  };
  for (const Case& k : cases) {
    ws::TextMetrics tm;
    tm.height = k.height;
    tm.external_leading = k.leading;
    tm.ave_char_width = k.width;
    const CellMetrics m = CellMetricsFor(tm, k.client_height);
    EXPECT_EQ(m.line_height, k.line_height) << k.height << "/" << k.client_height;
    // A font of width 0 must still report 1, as cell positions and column counts are worked out
    // from this width.
    EXPECT_EQ(m.char_width, std::max(k.width, 1));
  }
}

// Rows and columns are each the larger of the grid and the request, chosen separately. The window
// is 40 x 10 and the request 50 x 5, so the store ends up 50 columns by 10 rows.
TEST_F(ConsoleWindowTest, CreationSizesTheStoreFromTheGridAndFillsTheWindowWords) {
  ConsoleWindow* c = Console(40, 10, {.rows = 5, .columns = 50});
  EXPECT_EQ(c->metrics().line_height, 19);
  EXPECT_EQ(c->metrics().char_width, 8);
  EXPECT_EQ(c->console().visible_rows(), 10);
  EXPECT_EQ(c->console().visible_columns(), 40);
  EXPECT_EQ(c->console().buffer_rows(), 10);     // the grid is larger than asked
  EXPECT_EQ(c->console().buffer_columns(), 50);  // the request is larger than the grid
  EXPECT_EQ(c->console().window_attribute(), 0x07);
  // The console can be found by two ways that must agree: its pointer in the window's own words,
  // and the screen's lookup by window id.
  EXPECT_EQ(ws_.GetWord(c->window(), kConsoleWordBuffer), reinterpret_cast<std::intptr_t>(c));
  EXPECT_EQ(ws_.GetWord(c->window(), kConsoleWordType), kTextConsole);
  EXPECT_EQ(screen_.Find(c->window()), c);
}

// The cell case asks for 30000 x 30000, which is 900 million cells. The byte sizes stand for both
// ends of the range: -1 is below it, 70000 is above 65536.
TEST_F(ConsoleWindowTest, CreationRefusesWhatAStoreCannotHold) {
  struct Case {
    const char* what;
    BufferRequest request;
  };
  const Case cases[] = {
      {"type 0", {.flags = 0}},
      {"type 6", {.flags = 6}},
      {"too many rows", {.rows = 40000, .columns = 10}},
      {"too many cells", {.rows = 30000, .columns = 30000}},
      {"negative byte size", {.flags = kByteBufferA, .byte_size = -1}},
      {"byte size past 64K", {.flags = kByteBufferB, .byte_size = 70000}},
  };
  // A refusal must leave no trace: the screen does not know the window and its buffer word is
  // still 0. Each case gets a fresh window, so an earlier case cannot cause the result.
  for (const Case& k : cases) {
    const ws::WindowId w = Window(10, 5);
    EXPECT_EQ(ConsoleWindow::Create(screen_, w, k.request), nullptr) << k.what;
    EXPECT_EQ(screen_.Find(w), nullptr) << k.what;
    EXPECT_EQ(ws_.GetWord(w, kConsoleWordBuffer), 0) << k.what;
  }
  const ws::WindowId w = Window(10, 5);
  // The same 30000 x 30000 that was refused above is accepted here, because a byte buffer takes
  // its size from byte_size. Its grid comes from the window alone, hence 5 rows.
  ConsoleWindow* bytes = ConsoleWindow::Create(
      screen_, w, {.flags = kByteBufferA, .rows = 30000, .columns = 30000, .byte_size = 300});
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->bytes().size(), 300u);
  EXPECT_EQ(bytes->console().buffer_rows(), 5) << "a byte buffer keeps no grid of the asked size";
  // One window has at most one store. The request itself is an ordinary one, so the refusal comes
  // from the store already present.
  EXPECT_EQ(ConsoleWindow::Create(screen_, w, {}), nullptr) << "a second store for one window";
}

// Row r starts at pixel 4 + 19r and column c at 4 + 8c. 'AB' in row 0 thus covers 4 to 20 across
// and 4 to 23 down, and 'C' in row 1 begins at 23.
TEST_F(ConsoleWindowTest, WritingDrawsOpaqueRunsInsideTheMargins) {
  ConsoleWindow* c = Console(40, 10);
  // Drops whatever creation drew, so the exact comparison below sees only the writing.
  Take(c);
  c->console().SelectAttribute(0x1E);
  c->console().WriteText("AB\nC");
  // The output reaches the pixels when the window is next looked at: each
  // row's written cells in the window colour, then the runs of the store.
  EXPECT_EQ(Take(c), (std::vector<std::string>{
                         "FillRect 4,4,20,23 #000000", "TextOpaque 4,4 4,4,20,23 'AB'",
                         "FillRect 4,23,12,42 #000000", "TextOpaque 4,23 4,23,12,42 'C'"}));
  // The fills use the window attribute 0x07, the text its own 0x1E: the low digit gives the
  // foreground, the high digit the background.
  EXPECT_EQ(Log(c).text_color(), ws::Rgb(255, 255, 0));  // bright yellow on blue
  EXPECT_EQ(Log(c).back_color(), ws::Rgb(0, 0, 128));
  // Only the visible part is drawn; the store keeps up to its last column.
  ConsoleWindow* wide = Console(4, 3, {.columns = 6});
  Take(wide);
  wide->console().SetCursor(0, 2);
  wide->console().WriteText("wxyz!");
  EXPECT_EQ(Take(wide), (std::vector<std::string>{"FillRect 20,4,36,23 #000000",
                                                  "TextOpaque 20,4 20,4,36,23 'wx'"}));
  EXPECT_EQ(Row(wide, 0, 6), "..wxyz");
  EXPECT_EQ(wide->console().cursor_column(), 6);
}

// Output with a cell store waits until anything draws into or reads the
// window, or the desktop is composed; without a store it is drawn at once.
TEST_F(ConsoleWindowTest, OutputWaitsUntilTheWindowIsDrawnReadOrComposed) {
  // Looking through any of these routes must first draw what is waiting. Otherwise a late draw
  // would cover newer pixels: inverted cells, for example, would be painted over by text written
  // before them.
  struct Case {
    const char* what;
    std::function<void(ConsoleWindow*)> look;
  };
  const Case cases[] = {
      {"composing the desktop", [this](ConsoleWindow*) { ws_.Present(); }},
      {"the client surface", [this](ConsoleWindow* c) { ws_.ClientSurface(c->window()); }},
      {"the window surface", [this](ConsoleWindow* c) { ws_.WindowSurface(c->window()); }},
      {"the canvas", [this](ConsoleWindow* c) { ws_.WindowCanvas(c->window()); }},
      {"a paint",
       [this](ConsoleWindow* c) {
         ws_.Invalidate(c->window());
         ws_.UpdateWindow(c->window());
       }},
      {"a scroll", [this](ConsoleWindow* c) { ws_.ScrollClient(c->window(), 0, 1); }},
      {"inverting cells", [](ConsoleWindow* c) { c->InvertCells(0, 0, 2); }},
      {"an object", [](ConsoleWindow* c) { c->AddObject(ScreenObject{}); }},
      {"text not stored", [](ConsoleWindow* c) { c->DrawVisibleText(2, 0, "v", 0x07); }},
      {"centred text", [](ConsoleWindow* c) { c->DrawCentredText(2, 0, 7, "v", 0); }},
  };
  for (const Case& k : cases) {
    ConsoleWindow* c = Console(8, 3);
    // Only the first console of the test became current by itself; the later cases have to switch.
    screen_.SetCurrentOutput(c->window());
    // Starts from a drawn window, so that the pending flag seen after the write can only come from
    // that write.
    ws_.Present();
    EXPECT_FALSE(c->has_pending_output()) << k.what;
    c->console().WriteText("ab\ncd\n\n\n");  // rows written, then two scrolls
    EXPECT_TRUE(c->has_pending_output()) << k.what;
    k.look(c);
    EXPECT_FALSE(c->has_pending_output()) << k.what;
  }
  // With no store there is nothing to draw from later, so the text goes straight to the surface.
  // It also comes without the window-coloured fill that precedes stored output.
  ConsoleWindow* direct = Console(8, 3, {.flags = kTextConsole | kNoCellStore});
  Take(direct);
  direct->console().WriteText("ab");
  EXPECT_FALSE(direct->has_pending_output());
  EXPECT_EQ(Log(direct).log(), std::vector<std::string>{"TextOpaque 4,4 4,4,20,23 'ab'"});
}

// The edge cases of writing, seen through a window.
TEST_F(ConsoleWindowTest, WritingEdgeCases) {
  struct Case {
    const char* what;
    int row, column;
    bool output_on;
    const char* text;
    int end_row, end_column;
    const char* row0;
  };
  const Case cases[] = {
      {"line feed returns the carriage", 0, 0, true, "AB\nC", 1, 1, "AB......"},
      {"last column keeps one character", 0, 7, true, "XYZ", 0, 8, ".......X"},
      {"console off only advances", 0, 1, false, "abc", 0, 4, "........"},
      {"cursor at buffer rows stays", 4, 0, true, "Q", 0, 1, "Q......."},
      {"carriage return", 0, 3, true, "ab\rc", 0, 1, "c..ab..."},
  };
  for (const Case& k : cases) {
    ConsoleWindow* c = Console(8, 4);
    // With output off, nothing is stored but the cursor still moves: from column 1, three
    // characters bring it to 4.
    c->console().set_output_enabled(k.output_on);
    c->console().SetCursor(k.row, k.column);
    c->console().WriteText(k.text);
    EXPECT_EQ(c->console().cursor_row(), k.end_row) << k.what;
    EXPECT_EQ(c->console().cursor_column(), k.end_column) << k.what;
    EXPECT_EQ(Row(c, 0, 8), k.row0) << k.what;
  }
}

// A bell takes no cell and does not move the cursor, so 'a' and 'b' end up side by side. The
// string holds two bells; both the screen's hook and the window's own counter must see them.
TEST_F(ConsoleWindowTest, TheBellBeepsThroughTheScreen) {
  ConsoleWindow* c = Console(8, 4);
  int beeps = 0;
  screen_.beep = [&beeps] { ++beeps; };
  c->console().WriteText("a\ab\a");
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(c->beeps(), 2);
  EXPECT_EQ(Row(c, 0, 3), "ab.");
}

// A write selects colours only when the attribute differs from the cached one. The tests see this
// by changing the surface colour from outside: if it survives a write, the cache was used.
TEST_F(ConsoleWindowTest, SelectedColoursAreCachedUntilAnotherWindowBecomesCurrent) {
  // Without a cell store each write selects its colours and draws at once.
  ConsoleWindow* a = Console(10, 3, {.flags = kTextConsole | kNoCellStore});
  ConsoleWindow* b = Console(10, 3, {.flags = kTextConsole | kNoCellStore});
  a->console().SelectAttribute(0x1E);
  a->console().WriteText("x");
  // Disturb the window's colours behind the cache's back: the cache holds.
  ws_.ClientSurface(a->window()).SetTextColor(ws::Rgb(1, 2, 3));
  // Same attribute as the write before, so nothing is selected and the foreign colour 1,2,3 stays.
  a->console().WriteText("y");
  EXPECT_EQ(Log(a).text_color(), ws::Rgb(1, 2, 3));
  // Another current output window drops the cache; coming back selects again.
  ASSERT_TRUE(screen_.SetCurrentOutput(b->window()));
  // The cache must be dropped by the switch, even though window and attribute are the same as
  // before.
  ASSERT_TRUE(screen_.SetCurrentOutput(a->window()));
  a->console().WriteText("z");
  EXPECT_EQ(Log(a).text_color(), ws::Rgb(255, 255, 0));
  // Attribute 0 (black on black) is an attribute like any other, also
  // right after another window was current.
  ASSERT_TRUE(screen_.SetCurrentOutput(b->window()));
  ASSERT_TRUE(screen_.SetCurrentOutput(a->window()));
  // The surface still has yellow on blue at this point. If a dropped cache were marked by the
  // value 0, this attribute would look already selected and the text would come out in the old
  // colours.
  a->console().SelectAttribute(0x00);
  a->console().WriteText("0");
  EXPECT_EQ(Log(a).text_color(), ws::Rgb(0, 0, 0));
  EXPECT_EQ(Log(a).back_color(), ws::Rgb(0, 0, 0));
}

// Three rows are visible and five are stored. A line feed on row 2 moves rows 0 to 2 up by one and
// leaves rows 3 and 4 alone, which is why text is put into row 4 first.
TEST_F(ConsoleWindowTest, ALineFeedOnTheLastRowScrollsTheClientAreaAndTheVisibleRows) {
  ConsoleWindow* c = Console(6, 3, {.rows = 5});
  c->console().WriteText("r0\nr1\nr2");
  c->console().SetCursor(4, 0);
  c->console().WriteText("below");
  c->console().SetCursor(2, 2);
  Take(c);
  c->console().WriteText("\n");
  const std::vector<std::string> log = Take(c);
  ASSERT_EQ(log.size(), 2u);
  // The scroll is one line height up, and the rectangle begins below the top margin at 4. Row 2
  // starts at 4 + 2 * 19 = 42, so the strip left open is 42 to 61.
  EXPECT_EQ(log[0], "Scroll 0,4,52,61 0,-19");
  // The uncovered strip (the last row and below) is drawn as painting
  // draws it.
  EXPECT_EQ(log[1], "FillRect 0,42,52,61 #000000");
  EXPECT_EQ(Row(c, 0, 6), "r1....");
  EXPECT_EQ(Row(c, 1, 6), "r2....");
  EXPECT_EQ(Row(c, 2, 6), "......");
  EXPECT_EQ(Row(c, 4, 6), "below.");  // rows below the grid stay
  // The cursor stays on the last visible row, although the store has rows below it.
  EXPECT_EQ(c->console().cursor_row(), 2);
}

// The end column is exclusive: 2 to 5 clears three cells, pixels 20 to 44. An end beyond the grid
// is cut, 99 to 8, but a negative start is not raised to 0: it makes the whole span empty.
TEST_F(ConsoleWindowTest, ClearCellsTreatsNegativeAndEmptySpansAsEmpty) {
  struct Case {
    const char* what;
    int row, c1, c2;
    const char* fill;  // nullptr: nothing is filled
    const char* row1;
  };
  const Case cases[] = {
      {"plain span", 1, 2, 5, "FillRect 20,23,44,42 #000000", "ab...fgh"},
      {"end left of start", 1, 5, 2, nullptr, "abcdefgh"},
      {"empty span", 1, 3, 3, nullptr, "abcdefgh"},
      {"negative start", 1, -2, 4, nullptr, "abcdefgh"},
      {"negative end", 1, 2, -9, nullptr, "abcdefgh"},
      {"row past the store", 7, 0, 4, nullptr, "abcdefgh"},
      {"negative row", -1, 0, 4, nullptr, "abcdefgh"},
      {"start past the store", 1, 8, 12, nullptr, "abcdefgh"},
      {"end past the grid", 1, 6, 99, "FillRect 52,23,68,42 #000000", "abcdef.."},
  };
  for (const Case& k : cases) {
    // A new console per case, so the row is whole again before each clear.
    ConsoleWindow* c = Console(8, 3);
    c->console().SetCursor(1, 0);
    c->console().WriteText("abcdefgh");
    Take(c);
    c->console().ClearCells(k.row, k.c1, k.c2, 0x07);
    const std::vector<std::string> log = Take(c);
    // An empty span must not draw even an empty rectangle; the log has to stay without a line.
    if (k.fill == nullptr) {
      EXPECT_TRUE(log.empty()) << k.what;
    } else {
      // The cleared cells in the window colour, then the row's runs (clipped).
      ASSERT_FALSE(log.empty()) << k.what;
      EXPECT_EQ(log.front(), k.fill) << k.what;
    }
    EXPECT_EQ(Row(c, 1, 8), k.row1) << k.what;
  }
}

// Clearing does several things in one call: it fills the client area with the margins, empties the
// cells, frees the objects, validates the window and sets the cursor to 0,0.
TEST_F(ConsoleWindowTest, ClearWindowFillsValidatesFreesObjectsAndHomesTheCursor) {
  ConsoleWindow* c = Console(8, 3);
  c->console().WriteText("abc\ndef");
  ScreenObject box;
  box.type = object::kBox;
  box.right = box.bottom = 20;
  c->AddObject(box);
  c->AddObject(box);
  // Object ids start at 2. Two boxes took 2 and 3, so the next would be 4.
  EXPECT_EQ(screen_.object_ids().peek(), 4);
  // Gives the window an area to repaint, so that the empty update rectangle checked later is the
  // work of ClearWindow.
  ws_.Invalidate(c->window());
  Take(c);
  c->console().ClearWindow(0x1F);
  EXPECT_EQ(Take(c), (std::vector<std::string>{"FillRect 0,0,68,61 #000080"}));
  EXPECT_TRUE(ws_.UpdateRect(c->window()).empty());
  EXPECT_TRUE(c->objects().empty());
  EXPECT_EQ(screen_.object_ids().peek(), 2);  // the counter starts again
  EXPECT_EQ(c->console().window_attribute(), 0x1F);
  EXPECT_EQ(Row(c, 0, 3) + Row(c, 1, 3), "......");
  // Row and column are packed into one number, which is 0 only if both are.
  EXPECT_EQ(c->console().cursor_row() * 100 + c->console().cursor_column(), 0);
}

// Order is the point here: background, then objects, then text, so text lies over the objects.
// 'CC' ends at column 5 and 'DD' starts at 7, and the two empty cells between them are not drawn,
// so objects stay visible there.
TEST_F(ConsoleWindowTest, PaintingDrawsTheBackgroundObjectsThenRunsOfEqualAttribute) {
  ConsoleWindow* c = Console(10, 3);
  c->console().ClearWindow(0x10);  // window colour: blue background
  c->console().SelectAttribute(0x1E);
  c->console().WriteText("AAB");
  c->console().SelectAttribute(0x1F);
  c->console().WriteText("CC");
  c->console().SetCursor(0, 7);
  c->console().WriteText("DD");
  ScreenObject box;
  box.type = object::kBox;
  box.left = 30;
  box.top = 10;
  box.right = 60;
  box.bottom = 40;
  // A count of 2 gives two frames, the second 2 pixels further in on each side: 30,10,60,40 and
  // then 32,12,58,38.
  box.count = 2;
  box.attribute = 0x0C;
  c->AddObject(box, false);
  ScreenObject line;
  line.type = object::kPixelLine;
  line.left = 1;
  line.top = 2;
  line.right = 30;
  line.bottom = 2;
  line.attribute = 0x0A;
  c->AddObject(line, false);
  Repaint(c);
  EXPECT_EQ(Log(c).log(), (std::vector<std::string>{
                              "FillRect 0,0,84,61 #000080", "FrameRect 30,10,60,40 #ff0000",
                              "FrameRect 32,12,58,38 #ff0000", "Line 1,2 30,2",
                              "TextOpaque 4,4 4,4,28,23 'AAB'",   // 'AAB' is one attribute...
                              "TextOpaque 28,4 28,4,44,23 'CC'",  // ...'CC' another
                              "TextOpaque 60,4 60,4,76,23 'DD'",  // empty cells end a run
                          }));
  EXPECT_EQ(Log(c).pen(), (ws::Pen{ws::PenStyle::kSolid, 1, ws::Rgb(0, 255, 0)}));
}

// Works on a console without a window. A run is at most 256 cells long, so 300 equal cells arrive
// as 256 and 44. Attributes are printed in decimal: 0x21 is 33 and 0x12 is 18.
TEST(ForEachRunTest, RunsStopAtEmptyCellsAttributeChangesTheGridAndTheRunLimit) {
  ui::Console console({.rows = 3, .columns = 300, .visible_rows = 2, .visible_columns = 300});
  std::string text(300, 'x');
  console.WriteText(text);
  console.SetCursor(1, 0);
  console.SelectAttribute(0x21);
  console.WriteText("ab");
  console.SelectAttribute(0x12);
  console.WriteText("c");
  console.SetCursor(2, 0);
  console.WriteText("hidden");  // below the grid
  std::vector<std::string> runs;
  ForEachRun(console, [&runs](int row, int column, std::string_view t, std::uint8_t a) {
    runs.push_back(std::to_string(row) + "," + std::to_string(column) + " " +
                   std::to_string(t.size()) + " " + std::string(t.substr(0, 3)) + " " +
                   std::to_string(a));
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"0,0 256 xxx 0", "0,256 44 xxx 0", "1,0 2 ab 33",
                                            "1,2 1 c 18"}));
}

// The window would have room for more cells than are stored. The grid must never exceed the store,
// or painting and scrolling would reach for cells that do not exist.
TEST_F(ConsoleWindowTest, AGridLargerThanTheStoreIsClampedToIt) {
  ConsoleWindow* c = Console(8, 3, {.rows = 4, .columns = 10});
  ws_.MoveWindow(c->window(), {0, 0, 400, 300});  // room for 49 x 15 cells
  EXPECT_EQ(c->console().visible_rows(), 4);
  EXPECT_EQ(c->console().visible_columns(), 10);
  // This size counts the margin of 4 on both sides: 88 x 84 for 10 columns and 4 rows.
  EXPECT_EQ(c->StoreClientSize(), (ws::Size{10 * 8 + 8, 4 * 19 + 8}));
  // Scrolling and painting stay inside the store.
  c->console().SetCursor(3, 0);
  // Row 3 is the last row of both grid and store, so the line feed scrolls and 'last' moves to row
  // 2.
  c->console().WriteText("last\n");
  EXPECT_EQ(Row(c, 2, 10), "last......");
  c->console().WriteText("0123456789abc");
  EXPECT_EQ(Row(c, 3, 10), "0123456789");
  Repaint(c);
  const std::vector<std::string> log = Log(c).log();
  EXPECT_EQ(log.back(), "TextOpaque 4,61 4,61,84,80 '0123456789'");
  // Shrinking gives the smaller grid back.
  ws_.MoveWindow(c->window(), {0, 0, 4 + 5 * 8, 4 + 2 * 19});
  // The grid is worked out again from the window size, (44 - 4) / 8 = 5 columns and (42 - 4) / 19
  // = 2 rows; the earlier limit leaves no mark.
  EXPECT_EQ(c->console().visible_rows(), 2);
  EXPECT_EQ(c->console().visible_columns(), 5);
}

// A smaller font needs more cells than the store has, so a new store replaces it. What does not
// depend on the cell size has to be carried over: objects, the focused one, the window attribute
// and the flags.
TEST_F(ConsoleWindowTest, AFontChangeKeepsObjectsFocusColourAndFlagsAndLosesOnlyTheCells) {
  ConsoleWindow* c = Console(8, 3, {.flags = kTextConsole | 0x1000});
  c->console().ClearWindow(0x1E);
  c->console().WriteText("abc");
  ScreenObject button;
  button.type = object::kPushButton;
  const int id = c->AddObject(button, false);
  c->objects().set_focused(id);
  ws::Font small;
  small.stock = ws::StockFont::kNone;
  small.height = 8;  // 4 x 9 cells: a 16 x 6 grid in this window
  c->SetFont(small);
  EXPECT_EQ(c->metrics().line_height, 9);
  EXPECT_EQ(c->metrics().char_width, 4);
  EXPECT_EQ(screen_.metrics().line_height, 9);
  // The client area is 68 x 61, so the grid is (68 - 4) / 4 = 16 columns and (61 - 4) / 9 = 6
  // rows. The new store has two more of each, 18 and 8.
  EXPECT_EQ(c->console().visible_rows(), 6);
  EXPECT_EQ(c->console().visible_columns(), 16);
  EXPECT_EQ(c->console().buffer_rows(), 8);
  EXPECT_EQ(c->console().buffer_columns(), 18);
  EXPECT_EQ(c->console().cell(0, 0).character, 0);
  EXPECT_EQ(c->objects().objects().size(), 1u);
  EXPECT_EQ(c->objects().focused(), id);
  EXPECT_EQ(c->console().window_attribute(), 0x1E);
  EXPECT_EQ(c->console().flags(), kTextConsole | 0x1000);
  EXPECT_EQ(Log(c).font(), small);
  // A font that fits the store keeps the cells.
  c->console().WriteText("kept");
  // Back at 8 x 19 the grid is 8 x 3, which fits the 18 x 8 store, so no new store is made. 'kept'
  // is found at column 0, which shows that the replaced store began with the cursor at home.
  c->SetFont(ws::Font::Stock(ws::StockFont::kSystemFixed));
  EXPECT_EQ(c->console().buffer_rows(), 8);
  EXPECT_EQ(c->console().visible_rows(), 3);
  EXPECT_EQ(Row(c, 0, 4), "kept");
}

// The two calls differ in reach: the terminal font goes to both consoles, while defining font 0
// changes only the current one. Number 16 is refused.
TEST_F(ConsoleWindowTest, TerminalFontAndFontZeroReachTheConsoles) {
  ConsoleWindow* a = Console(8, 3);
  ConsoleWindow* b = Console(8, 3);
  screen_.SetTerminalFont(true);
  EXPECT_EQ(a->font(), ws::Font::Stock(ws::StockFont::kOemFixed));
  EXPECT_EQ(b->font(), ws::Font::Stock(ws::StockFont::kOemFixed));
  ASSERT_TRUE(screen_.DefineFont(0, "Courier", 6, "B"));  // 8 pixels high
  EXPECT_EQ(a->font().face, "Courier");
  EXPECT_EQ(a->font().weight, ws::kWeightBold);
  EXPECT_EQ(b->font(), ws::Font::Stock(ws::StockFont::kOemFixed)) << "only the current window";
  EXPECT_FALSE(screen_.DefineFont(16, "Courier", 6, ""));
}

// Text is centred with the remainder rounded down and is cut to one less than the columns: 14
// letters on 10 columns become 9, starting at (10 - 9) / 2 = 0. A row setting past the grid falls
// back to the last visible row.
TEST_F(ConsoleWindowTest, MessageRowsAndCentring) {
  struct Case {
    const char* what;
    int setting;
    const char* text;
    int row, column, length;
  };
  const Case cases[] = {
      {"a row", 1, "hey", 1, 3, 3},  // (10 - 3) / 2
      {"the last visible row", kMessageOnLastRow, "hey", 3, 3, 3},
      {"a row past the grid", 9, "hey", 3, 3, 3},
      {"cut to the columns less one", 0, "abcdefghijklmn", 0, 0, 9},
  };
  for (const Case& k : cases) {
    ConsoleWindow* c = Console(10, 4);
    screen_.SetCurrentOutput(c->window());
    c->console().SetCursor(k.row, 0);
    // Fills the row, so that the test can tell cells cleared by the message from cells that were
    // empty anyway.
    c->console().WriteText("0123456789");
    screen_.message().set_row(k.setting);
    Take(c);
    screen_.ShowMessage(k.text, 0x4F);
    const MessageState& m = screen_.message().state();
    EXPECT_TRUE(m.shown) << k.what;
    EXPECT_EQ(m.row, k.row) << k.what;
    EXPECT_EQ(m.column, k.column) << k.what;
    EXPECT_EQ(m.length, k.length) << k.what;
    const int left = 4 + k.column * 8;
    const int top = 4 + k.row * 19;
    const std::string shown = std::string(k.text).substr(0, static_cast<std::size_t>(k.length));
    // The span's cells in the window colour (with the row's runs clipped to
    // them), then the message over them.
    const std::vector<std::string> log = Take(c);
    // Further lines may stand between the fill and the message, since digits left in the row are
    // drawn again; only the first and the last line are fixed.
    ASSERT_GE(log.size(), 2u) << k.what;
    EXPECT_EQ(log.front(), "FillRect " + std::to_string(left) + "," + std::to_string(top) + "," +
                               std::to_string(left + k.length * 8) + "," +
                               std::to_string(top + 19) + " #000000")
        << k.what;
    EXPECT_EQ(log.back(), "TextOpaque " + std::to_string(left) + "," + std::to_string(top) + " " +
                              std::to_string(left) + "," + std::to_string(top) + "," +
                              std::to_string(left + k.length * 8) + "," + std::to_string(top + 19) +
                              " '" + shown + "'")
        << k.what;
    // The span's cells are cleared, the message is not stored, painting shows it again.
    EXPECT_EQ(c->console().cell(k.row, k.column).character, 0) << k.what;
    Repaint(c);
    // The message must be the last thing painted, as the cells below it are drawn first.
    EXPECT_EQ(Log(c).log().back().substr(0, 11), "TextOpaque ") << k.what;
    EXPECT_NE(Log(c).log().back().find("'" + shown + "'"), std::string::npos) << k.what;
    // The message state belongs to the screen and outlives the console of this case; left shown,
    // the next case would begin by clearing it in the old window.
    screen_.ClearMessage();
  }
}

// With 10 columns, six letters start at 2 and two letters at 4, so the second span lies inside the
// first. The single fill runs from 4 + 2 * 8 = 20 to 4 + 8 * 8 = 68.
TEST_F(ConsoleWindowTest, ASecondMessageClearsTheFirstsSpanFirst) {
  ConsoleWindow* c = Console(10, 4);
  screen_.message().set_row(1);
  screen_.ShowMessage("abcdef", 0x4F);  // columns 2..7
  Take(c);
  screen_.ShowMessage("xy", 0x4F);  // columns 4..5
  const std::vector<std::string> log = Take(c);
  // Both spans are cleared in one go before the new message is drawn.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "FillRect 20,23,68,42 #000000");
  EXPECT_EQ(log[1], "TextOpaque 36,23 36,23,52,42 'xy'");
}

// The message remembers its window. Clearing must not go by the current output, which has moved to
// another console by then. 'note' starts at column 3, so its span is 28 to 60.
TEST_F(ConsoleWindowTest, AMessageIsClearedInTheWindowItWasShownIn) {
  ConsoleWindow* a = Console(10, 4);
  ConsoleWindow* b = Console(10, 4);
  screen_.message().set_row(0);
  screen_.ShowMessage("note", 0x4F);
  screen_.SetCurrentOutput(b->window());
  Take(a);
  Take(b);
  screen_.ClearMessage();
  EXPECT_EQ(Take(a), (std::vector<std::string>{"FillRect 28,4,60,23 #000000"}));
  EXPECT_TRUE(Take(b).empty());
  EXPECT_FALSE(screen_.message().state().shown);
  Repaint(a);
  EXPECT_EQ(Log(a).log().size(), 1u) << "no message left to paint";
}

// The old title is saved only when no title message is up. Saving it again for 'Saved' would keep
// 'Saving' and put that back at the end.
TEST_F(ConsoleWindowTest, ATitleMessageKeepsTheOldTitleAndPutsItBackInItsOwnWindow) {
  ConsoleWindow* a = Console(10, 4);
  ConsoleWindow* b = Console(10, 4);
  ws_.SetTitle(a->window(), "Orders");
  ws_.SetTitle(b->window(), "Other");
  screen_.message().set_row(kMessageInTitle);
  screen_.ShowMessage("Saving", 0x4F);
  screen_.ShowMessage("Saved", 0x4F);  // the kept title is still the first one
  EXPECT_EQ(ws_.Title(a->window()), "Saved");
  Take(a);
  Repaint(a);
  // The one remaining line is the background fill.
  EXPECT_EQ(Log(a).log().size(), 1u) << "a title message is not painted";
  screen_.SetCurrentOutput(b->window());
  screen_.ClearMessage();
  EXPECT_EQ(ws_.Title(a->window()), "Orders");
  EXPECT_EQ(ws_.Title(b->window()), "Other");
  // The title is kept in 79 characters.
  screen_.SetCurrentOutput(a->window());
  ws_.SetTitle(a->window(), std::string(100, 'T'));
  screen_.ShowMessage("m", 0x4F);
  screen_.ClearMessage();
  // A title of 100 characters comes back shortened to 79, since that is all that was kept.
  EXPECT_EQ(ws_.Title(a->window()), std::string(79, 'T'));
}

// One column less one leaves a length of 0. Both showing and clearing then have an empty span and
// must not draw.
TEST_F(ConsoleWindowTest, AMessageOnAGridTooNarrowIsEmpty) {
  ConsoleWindow* c = Console(1, 2);
  screen_.message().set_row(0);
  Take(c);
  screen_.ShowMessage("long text", 0x4F);
  EXPECT_EQ(screen_.message().state().length, 0);
  EXPECT_TRUE(Take(c).empty());
  screen_.ClearMessage();
  EXPECT_TRUE(Take(c).empty());
}

// Nine objects are added, but three leave no line: the box with count 0, the reserved type and the
// round rectangle without width. Cell lines run through cell centres: column 1 gives x = 4 + 8 + 4
// = 16, row 0 gives y = 4 + 9 = 13.
TEST_F(ConsoleWindowTest, ObjectsArePaintedInCreationOrder) {
  ConsoleWindow* c = Console(10, 4);
  c->console().ClearWindow(0x70);
  auto add = [c](int type, int l, int t, int r, int b, int count, int extra, std::uint8_t a,
                 std::string text = {}) {
    ScreenObject o;
    o.type = type;
    o.left = l;
    o.top = t;
    o.right = r;
    o.bottom = b;
    o.count = count;
    o.extra = extra;
    o.attribute = a;
    o.text = std::move(text);
    c->AddObject(o, false);
  };
  add(object::kBox, 0, 0, 10, 10, -1, 0, 0x01);             // one frame
  add(object::kBox, 0, 0, 10, 10, 0, 0, 0x01);              // none
  // Count is the number of strokes here; the second one is drawn one pixel further down.
  add(object::kCellLine, 1, 0, 4, 0, 2, 0, 0x04);           // horizontal, two strokes
  add(object::kCellLine, 2, 1, 2, 3, -1, 0, 0x04);          // vertical, dotted
  add(object::kPixelText, 50, 5, 50, 5, 2, 3, 0x0E, "hi");  // font 3
  add(object::kReserved, 0, 0, 9, 9, 1, 0, 0x0E);
  // An extra of -1 gives a corner of 6, while 4 in the next object is used as it is. The count
  // moves the sides in: 10 to 39 with 1, 11 to 36 with 3.
  add(object::kRoundRect, 10, 10, 40, 30, 1, -1, 0x0C);
  add(object::kRoundRect, 10, 10, 40, 30, 3, 4, 0xC0);
  add(object::kRoundRect, 10, 10, 10, 30, 1, 4, 0x0C);  // no width: nothing
  Repaint(c);
  EXPECT_EQ(Log(c).log(), (std::vector<std::string>{
                              "FillRect 0,0,84,80 #808080",
                              "FrameRect 0,0,10,10 #000080",
                              "Line 16,13 40,13",
                              "Line 16,14 40,14",
                              "Line 24,32 24,70",
                              "Text 50,5 'hi'",
                              "RoundRect 10,10,39,30 6,6",
                              "RoundRect 11,10,36,30 4,4",
                          }));
  // The pixel text is drawn in font 3. If that stayed selected, cell text drawn next would not fit
  // the grid.
  EXPECT_EQ(Log(c).font(), c->font()) << "the console font is selected again";
}

// A pixel position or a font number turns the output into an object instead of cells. The pixel
// position serves one write: 'f2' no longer uses 33,44 but starts at the cursor's cell 1,2, which
// is pixel 20,23.
TEST_F(ConsoleWindowTest, PixelOutputBecomesAnObjectAndLeavesTheCursor) {
  ConsoleWindow* c = Console(10, 4);
  c->console().SetCursor(1, 2);
  Take(c);
  screen_.set_pixel_position({33, 44});
  screen_.WriteAt(0, 0, "px", 0x0E);
  screen_.set_font_number(2);
  screen_.WriteAt(0, 0, "f2", 0x0E);
  screen_.set_font_number(0);
  screen_.WriteAt(0, 0, "cell", 0x0E);
  // The objects are drawn at once; the cell output later, as painting draws
  // its cells: the window colour, the objects (clipped), the run.
  EXPECT_EQ(Take(c), (std::vector<std::string>{
                         "Text 33,44 'px'", "Text 20,23 'f2'", "FillRect 4,4,36,23 #000000",
                         "Text 33,44 'px'", "Text 20,23 'f2'", "TextOpaque 4,4 4,4,36,23 'cell'"}));
  ASSERT_EQ(c->objects().objects().size(), 2u);
  // For text objects, extra carries the font number, so that a repaint can select the same font.
  EXPECT_EQ(c->objects().objects()[1].extra, 2);
  EXPECT_EQ(Row(c, 0, 4), "cell");
}

// Text starts at the left edge plus half the space left over. Columns 0 to 9 are 80 pixels and
// 'abc' is 24, so x = 4 + 28 = 32. If the text is wider than its columns the half is negative: 20
// - 12 = 8, left of its first column.
TEST_F(ConsoleWindowTest, CentredTextIsDrawnBetweenTwoColumnsOrAcrossTheWindow) {
  // 40 columns: the client area is 324 pixels wide, column c starts at
  // 4 + 8c, row r at 4 + 19r. Font 0 is 8 pixels a character; the created
  // fonts are half their height wide (font 10: 18 points, 24 pixels high).
  struct Case {
    const char* what;
    int row, left, right, font;
    const char* text;
    const char* drawn;
  } cases[] = {
      {"columns 0-9", 2, 0, 9, 0, "abc", "Text 32,42 'abc'"},
      {"columns 10-19 in font 10", 0, 10, 19, 10, "ab", "Text 112,4 'ab'"},
      {"right column 0: the whole window", 1, 5, 0, 0, "abcd", "Text 146,23 'abcd'"},
      {"right column below the left", 1, 5, 3, 0, "abcd", "Text 146,23 'abcd'"},
      {"an odd space left over rounds down", 3, 0, 0, 0, "abc", "Text 150,61 'abc'"},
      {"wider than its columns", 4, 2, 2, 0, "abcd", "Text 8,80 'abcd'"},
      {"font 16 is font 0", 2, 0, 9, 16, "abc", "Text 32,42 'abc'"},
      {"font -1 is font 0", 2, 0, 9, -1, "abc", "Text 32,42 'abc'"},
      {"font 15: 24 points, 16 pixels wide", 2, 0, 9, 15, "a", "Text 36,42 'a'"},
  };
  ConsoleWindow* c = Console(40, 10);
  const ws::Font console_font = c->font();
  c->console().SelectAttribute(0x1E);
  for (const Case& k : cases) {
    Take(c);
    c->DrawCentredText(k.row, k.left, k.right, k.text, k.font);
    EXPECT_EQ(Take(c), std::vector<std::string>{k.drawn}) << k.what << ": no fill, one text";
    ws::RecordingSurface& s = Log(c);
    // The surface must be left as it was found. The console caches its selected attribute and
    // would not select the colours again for the next write.
    EXPECT_EQ(s.text_color(), screen_.Foreground(0x1E)) << k.what;
    EXPECT_EQ(s.font(), console_font) << k.what << ": the console's font again";
    EXPECT_EQ(s.background_mode(), ws::BackgroundMode::kOpaque) << k.what;
  }
  // Nothing is stored: a repaint draws only the cells.
  Repaint(c);
  for (const std::string& line : Log(c).log()) EXPECT_EQ(line.find("'abc'"), std::string::npos);
  EXPECT_TRUE(c->objects().empty());
}

// Objects are kept in their own list, apart from the cells, so they can be painted again while the
// text cannot.
TEST_F(ConsoleWindowTest, WithoutACellStoreTextIsLostOnRepaintButObjectsStay) {
  ConsoleWindow* c = Console(10, 4, {.flags = kTextConsole | kNoCellStore});
  c->console().WriteText("gone");
  ScreenObject box;
  box.type = object::kBox;
  box.right = box.bottom = 8;
  box.attribute = 0x0F;
  c->AddObject(box, false);
  Repaint(c);
  EXPECT_EQ(Log(c).log(),
            (std::vector<std::string>{"FillRect 0,0,84,80 #000000", "FrameRect 0,0,8,8 #ffffff"}));
}

// Three things have to hold for a caret: it is wanted, the window is the current output, and that
// window has the focus. Losing the focus removes the caret but not the wish, so it returns with
// the focus; HideCaret ends the wish too.
TEST_F(ConsoleWindowTest, TheCaretSitsAtTheCursorOnlyInAFocusedCurrentWindow) {
  ConsoleWindow* a = Console(10, 4);
  ConsoleWindow* b = Console(10, 4);
  ws_.SetFocus(b->window());
  a->console().SetCursor(2, 3);
  screen_.set_caret_wanted(true);
  screen_.ShowCaret();
  EXPECT_EQ(ws_.CaretOwner(), 0u) << "the current window has no focus";
  ws_.SetFocus(a->window());  // gaining the focus shows the wanted caret
  EXPECT_EQ(ws_.CaretOwner(), a->window());
  EXPECT_TRUE(ws_.CaretShown());
  // The cell at column 3 begins at pixel 28. The caret stands at 29 in overwrite mode and at 27 in
  // insert mode, one pixel to either side of the cell's edge.
  EXPECT_EQ(ws_.CaretPos(), (ws::Point{3 * 8 + 5, 2 * 19 + 4}));
  screen_.set_insert_mode(true);
  screen_.ShowCaret();
  EXPECT_EQ(ws_.CaretPos(), (ws::Point{3 * 8 + 3, 2 * 19 + 4}));
  ws_.SetFocus(b->window());  // losing it takes the caret away
  EXPECT_EQ(ws_.CaretOwner(), 0u);
  ws_.SetFocus(a->window());
  EXPECT_EQ(ws_.CaretOwner(), a->window());
  screen_.HideCaret();
  EXPECT_EQ(ws_.CaretOwner(), 0u);
  EXPECT_FALSE(screen_.caret_wanted());
}

// An object owns its control window: freeing the object, alone or through ClearWindow, destroys
// the window and calls the hook once.
TEST_F(ConsoleWindowTest, FreeingObjectsDestroysControlWindows) {
  ConsoleWindow* c = Console(10, 4);
  ws::CreateParams p;
  p.class_name = "krMainW";
  p.style = ws::ws_style::kChild | ws::ws_style::kVisible;
  p.rect = {0, 0, 20, 20};
  p.parent = c->window();
  const ws::WindowId first = ws_.CreateWindow(p);
  const ws::WindowId second = ws_.CreateWindow(p);
  ScreenObject o;
  o.type = object::kPushButton;
  o.control = first;
  const int id = c->AddObject(o, false);
  o.type = object::kEditBox;
  o.control = second;
  c->AddObject(o, false);
  c->objects().set_focused(id);
  // The list holds its own copy. The local object was changed for the second control by now, yet
  // the first entry still has its own.
  EXPECT_EQ(screen_.FindObject(c->window(), id)->control, first);
  std::vector<int> freed;
  screen_.free_object = [&freed](ScreenObject& gone) { freed.push_back(gone.type); };
  EXPECT_TRUE(c->FreeObject(id));
  EXPECT_FALSE(ws_.IsWindow(first));
  EXPECT_EQ(c->objects().focused(), 0);
  // Freeing the same id twice is harmless: it returns false and does not call the hook again, as
  // the list of two entries below shows.
  EXPECT_FALSE(c->FreeObject(id));
  EXPECT_EQ(screen_.FindObject(c->window(), id), nullptr);
  c->console().ClearWindow(0x07);
  EXPECT_FALSE(ws_.IsWindow(second));
  EXPECT_EQ(freed, (std::vector<int>{object::kPushButton, object::kEditBox}));
}

// Destroying a window has to undo what the screen knows of it: the lookup, the current output and
// the message shown in it. The listener hears of both changes, the test's own switch first and
// then the fallback.
TEST_F(ConsoleWindowTest, DestroyingTheCurrentWindowFallsBackToTheMainWindow) {
  ConsoleWindow* main = Console(10, 4);
  ConsoleWindow* other = Console(10, 4);
  std::vector<ws::WindowId> told;
  screen_.set_on_current_changed(
      [&told](ConsoleWindow* c) { told.push_back(c ? c->window() : 0); });
  screen_.SetCurrentOutput(other->window());
  screen_.message().set_row(0);
  screen_.ShowMessage("bye", 0x07);
  // The id is taken beforehand because the console object does not outlive its window.
  const ws::WindowId gone = other->window();
  ws_.DestroyWindow(gone);
  EXPECT_EQ(screen_.Find(gone), nullptr);
  EXPECT_EQ(screen_.current(), main);
  EXPECT_EQ(told, (std::vector<ws::WindowId>{gone, main->window()}));
  EXPECT_FALSE(screen_.message().state().shown);
  screen_.ClearMessage();  // nothing left to clear
  EXPECT_FALSE(screen_.SetCurrentOutput(gone));
}

// A cell span of count 0 or less draws nothing. The frame stands 2 pixels outside its cells:
// columns 1 and 2 of row 2 cover 12,42,28,61 and the frame is 10,40,30,63.
TEST_F(ConsoleWindowTest, InvertingAndFramingCells) {
  ConsoleWindow* c = Console(10, 4);
  Take(c);
  c->InvertCells(1, 2, 3);
  c->InvertCells(1, 2, 0);
  c->FrameCells(2, 1, 2, true);
  c->FrameCells(2, 1, -1, false);
  EXPECT_EQ(Take(c),
            (std::vector<std::string>{"InvertRect 20,23,44,42", "FrameRect 10,40,30,63 #ffffff"}));
}

// Paint draws nothing here, not even the background, but still has to empty the update area.
TEST_F(ConsoleWindowTest, ByteBufferConsolesAreNotPaintedFromCells) {
  ConsoleWindow* c = Console(10, 4, {.flags = kByteBufferB, .byte_size = 16});
  c->console().WriteText("x");
  Repaint(c);
  EXPECT_TRUE(Log(c).log().empty());
  EXPECT_TRUE(ws_.UpdateRect(c->window()).empty()) << "validated all the same";
}

// The first console takes the role of main window and current output, so this covers destroying a
// console that is neither. Its object ids are given back as well, and the next id is 2 again.
TEST_F(ConsoleWindowTest, DestroyingAConsoleDestroysItsControlsFirst) {
  Console(10, 4);
  ConsoleWindow* other = Console(10, 4);
  ws::CreateParams p;
  p.class_name = "krMainW";
  p.style = ws::ws_style::kChild | ws::ws_style::kVisible;
  p.rect = {0, 0, 20, 20};
  p.parent = other->window();
  const ws::WindowId control = ws_.CreateWindow(p);
  ScreenObject o;
  o.type = object::kListBox;
  o.control = control;
  other->AddObject(o, false);
  const ws::WindowId gone = other->window();
  EXPECT_TRUE(ws_.DestroyWindow(gone));
  EXPECT_FALSE(ws_.IsWindow(control));
  EXPECT_FALSE(ws_.IsWindow(gone));
  EXPECT_EQ(screen_.object_ids().peek(), 2);
  EXPECT_EQ(screen_.FindObject(gone, 2), nullptr);
}

// Goes through UpdateWindow instead of calling Paint, so the message has to find its console by
// way of the window class. Take has already drawn the waiting text, which means the line found
// afterwards comes from painting.
TEST_F(ConsoleWindowTest, PaintMessagesReachTheConsoleThroughItsWindowProcedure) {
  ConsoleWindow* c = Console(10, 4);
  c->console().WriteText("msg");
  ws_.Invalidate(c->window());
  Take(c);
  ws_.UpdateWindow(c->window());
  EXPECT_EQ(Log(c).log().back(), "TextOpaque 4,4 4,4,28,23 'msg'");
  EXPECT_TRUE(ws_.UpdateRect(c->window()).empty());
  // Painting leaves the current output window as it was.
  ConsoleWindow* other = Console(10, 4);
  ws_.Invalidate(other->window());
  ws_.UpdateWindow(other->window());
  // The first console was made current when it was created, and painting the second must not
  // change that.
  EXPECT_EQ(screen_.current(), c);
}

}  // namespace
}  // namespace kr::ui
