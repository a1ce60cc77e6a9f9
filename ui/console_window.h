// Console windows on the window system: a console's cell store (ui::Console)
// drawn into a window of the window system, with its cell metrics, screen
// objects, caret and font, and the process-wide state all consoles share
// (Screen): the current output window, the colour attributes, the font
// table, the message line, the caret flags.
//
// Use: make one Screen for the process; register a console class (or give
// your own class a window procedure that calls ConsoleWindowProc, or the
// pieces Paint, OnSize, OnSetFocus, OnKillFocus and Screen::DestroyConsole);
// create the window, then ConsoleWindow::Create for it; make it the current
// output window. ui::Console output (print/, the interpreter) then draws
// into the window: the ConsoleWindow is the console's ConsoleView. A
// console with a cell store draws that output late, in one go, before its
// window's pixels are next drawn into or read and before the desktop is
// composed (the screen sets the window system's before-drawing hook).
#ifndef KR_UI_CONSOLE_WINDOW_H_
#define KR_UI_CONSOLE_WINDOW_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ws/window_system.h"
#include "ui/colours.h"
#include "ui/console.h"
#include "ui/console_view.h"
#include "ui/font_table.h"
#include "ui/message_line.h"
#include "ui/screen_objects.h"

namespace kr::ui {

class ConsoleWindow;

// Window words of a console window (the class needs room for 20).
inline constexpr int kConsoleWordBuffer = 0;   // the ConsoleWindow
inline constexpr int kConsoleWordKind = 4;     // the window kind (program windows)
inline constexpr int kConsoleWordType = 6;     // the record type
inline constexpr int kConsoleWordShadow = 10;  // the shadow window
inline constexpr int kConsoleClassBytes = 20;

// Record types besides kTextConsole and kBrowseConsole: sized byte buffers.
inline constexpr std::uint16_t kByteBufferA = 4;
inline constexpr std::uint16_t kByteBufferB = 5;

// The margin of the client area left of and above the grid, in pixels.
inline constexpr int kConsoleMargin = 4;

// The cell size for a font: the average character width, and the height
// plus external leading plus one, and one more when that is below a 25th of
// the client height.
struct CellMetrics {
  int line_height = 0;
  int char_width = 0;
};
CellMetrics CellMetricsFor(const ws::TextMetrics& tm, int client_height);

struct ScreenOptions {
  bool colour_display = true;  // false: every colour is black or white
};

// The process-wide console state.
class Screen {
 public:
  explicit Screen(ws::WindowSystem& ws, const ScreenOptions& options = {});
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  ws::WindowSystem& ws() { return ws_; }

  // ---- Consoles ------------------------------------------------------------
  ConsoleWindow* Find(ws::WindowId w) const;
  // The windows that are consoles, oldest first.
  std::vector<ws::WindowId> ConsoleWindows() const;
  // The current output window: all output, clearing and colour changes go
  // to it. Making another window current drops the cached colours.
  ConsoleWindow* current() const { return Find(current_); }
  ws::WindowId current_window() const { return current_; }
  // False (nothing changes) when w is not a console.
  bool SetCurrentOutput(ws::WindowId w);
  // Called whenever the current output window changes (the output layer
  // points itself at the new console); null while there is none.
  void set_on_current_changed(std::function<void(ConsoleWindow*)> f) {
    on_current_changed_ = std::move(f);
  }
  ws::WindowId main_window() const { return main_window_; }
  void set_main_window(ws::WindowId w) { main_window_ = w; }
  // Frees a console's objects and store (its window is being destroyed);
  // the current output window falls back to the main window.
  void DestroyConsole(ws::WindowId w);

  // Registers a window class whose procedure is ConsoleWindowProc on this
  // screen: no window of the class may take messages after the screen goes.
  bool RegisterConsoleClass(const std::string& name);

  // ---- Colours ----------------------------------------------------------------
  bool colour_display() const { return colour_display_; }
  Attributes& attributes() { return attributes_; }
  // The start-up attributes from the system colours of the window system.
  void SetDefaultColours();
  ws::Color Foreground(std::uint8_t a) const { return ForegroundColour(a, colour_display_); }
  ws::Color Background(std::uint8_t a) const { return BackgroundColour(a, colour_display_); }

  // ---- Metrics and fonts --------------------------------------------------------
  // The cell size of the last console font measured (new consoles take it).
  const CellMetrics& metrics() const { return metrics_; }
  void set_metrics(const CellMetrics& m) { metrics_ = m; }
  FontTable& fonts() { return fonts_; }
  bool terminal_font() const { return terminal_font_; }
  // Switches the consoles' stock font; every console on font 0's stock font
  // takes the new one.
  void SetTerminalFont(bool on);
  // Redefines a font; font 0 applies at once to the current output window.
  bool DefineFont(int number, std::string_view face, int points, std::string_view style);
  int font_number() const { return font_number_; }
  void set_font_number(int n) { font_number_ = n >= 0 && n < kFontCount ? n : 0; }

  // ---- Positioned output ---------------------------------------------------------
  // A pixel position for the next output only.
  void set_pixel_position(ws::Point p);
  // The output layer's entry: in a font other than 0 or after a pixel
  // position the text becomes a pixel text object (the cursor stays);
  // otherwise cell output at (row, column) as Console::WriteAt.
  void WriteAt(int row, int column, std::string_view text, std::uint8_t attribute);

  // ---- Caret --------------------------------------------------------------------
  bool caret_wanted() const { return caret_wanted_; }
  void set_caret_wanted(bool on) { caret_wanted_ = on; }
  bool insert_mode() const { return insert_mode_; }
  void set_insert_mode(bool on) { insert_mode_ = on; }
  // Puts the caret at the cursor of the current output window when that
  // window has the focus: a thin bar in insert mode, else a block.
  void ShowCaret();
  // Takes the caret away (when the current output window has the focus)
  // and clears the wanted flag.
  void HideCaret();

  // ---- Message line and objects ---------------------------------------------------
  MessageLine& message() { return message_; }
  void ShowMessage(std::string_view text, std::uint8_t attribute) {
    message_.Show(*this, text, attribute);
  }
  void ClearMessage() { message_.Clear(*this); }
  ObjectIds& object_ids() { return object_ids_; }
  // An object by its window and id, looked up on every use (entries that
  // outlive objects, such as GET fields, hold these two); null when either
  // is gone.
  ScreenObject* FindObject(ws::WindowId w, int id) const;

  // Hooks of the layers above: painting bitmaps and pictures, freeing what
  // they keep in objects, and redrawing after a console's paint (GET fields,
  // a browse highlight); the flag tells whether the window was the current
  // output window.
  std::function<void(ws::Surface&, const ScreenObject&)> paint_bitmap;
  std::function<void(ws::Surface&, const ScreenObject&)> paint_picture;
  ObjectFreeHook free_object;
  std::function<void(ConsoleWindow&, bool was_current)> after_paint;
  std::function<void()> beep;  // the bell; empty: silent

 private:
  friend class ConsoleWindow;
  friend void PaintConsole(ConsoleWindow& c);
  friend void PaintConsoleLayers(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area,
                                 int first_row, int end_row);
  // Makes w current without telling anyone (painting does it for a while).
  void SetCurrentQuietly(ws::WindowId w);

  ws::WindowSystem& ws_;
  bool colour_display_;
  Attributes attributes_;
  CellMetrics metrics_;
  FontTable fonts_;
  bool terminal_font_ = false;
  int font_number_ = 0;
  ws::Point pixel_position_;
  bool caret_wanted_ = false;
  bool insert_mode_ = false;
  MessageLine message_;
  ObjectIds object_ids_;
  ws::WindowId current_ = 0;
  ws::WindowId main_window_ = 0;
  // The colours last made current, and in which window's drawing state; -1:
  // none, so the next drawing sets them.
  int selected_attribute_ = -1;
  ws::WindowId selected_in_ = 0;
  std::map<ws::WindowId, std::unique_ptr<ConsoleWindow>> consoles_;
  std::function<void(ConsoleWindow*)> on_current_changed_;
};

// What a console store is made with.
struct BufferRequest {
  std::uint16_t flags = kTextConsole;  // record type (1, 3, 4, 5) and option bits
  int rows = 0;                        // wanted store size; the visible grid may make it larger
  int columns = 0;
  int byte_size = 0;  // types 4 and 5: the size of the buffer
};

class ConsoleWindow final : public ConsoleView {
 public:
  // Gives window w a console: the store is the larger of the wanted and
  // the visible grid, the metrics are the screen's current ones (measured
  // from this window's font for the first console), the colour the
  // standard attribute. Window word 0 gets the console, word 6 the type.
  // Returns null (w unusable: the caller destroys it) when w is not a
  // window, already a console, the type is not 1 to 5, or the sizes are
  // beyond what a store may hold.
  static ConsoleWindow* Create(Screen& screen, ws::WindowId w, const BufferRequest& request);

  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;
  ~ConsoleWindow() override;

  ws::WindowId window() const { return window_; }
  Screen& screen() { return screen_; }
  Console& console() { return *console_; }
  const Console& console() const { return *console_; }
  std::uint16_t type() const { return console_->type(); }
  ScreenObjectList& objects() { return objects_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }  // types 4 and 5
  const CellMetrics& metrics() const { return metrics_; }
  const ws::Font& font() const { return font_; }

  // The pixel rectangle of cells [c1, c2) of a row (store columns).
  ws::Rect CellRect(int row, int c1, int c2) const;
  // The pixel position of the cursor cell.
  ws::Point CursorPoint() const;
  // The client size that shows the whole store with its margins: the
  // largest a window may be tracked to before its frame, caption and
  // scroll bars are added.
  ws::Size StoreClientSize() const;

  // ---- Window procedure pieces ------------------------------------------------
  // Paints the invalid area from the objects and the cells (types 1 to 3;
  // other types are only validated).
  void Paint();
  // The client size changed: the visible grid follows (never past the
  // store) and the window is painted.
  void OnSize();
  void OnSetFocus();
  void OnKillFocus();

  // ---- Drawing primitives ---------------------------------------------------------
  // Makes the attribute's colours current in the window (only when changed).
  void SelectAttribute(std::uint8_t attribute);
  void InvertCells(int row, int column, int count);
  // A one-pixel frame two pixels outside the cells, black or white.
  void FrameCells(int row, int column, int count, bool white);
  // Draws text in visible cell coordinates without storing it.
  void DrawVisibleText(int row, int column, std::string_view text, std::uint8_t attribute);
  // Draws text at the top of a row, centred between the left edge of
  // column `left` and the right edge of column `right` (store columns), or
  // across the whole client area when right is 0 or below left; in font
  // `font_number` of the font table (numbers outside 1-15: font 0), in the
  // selected attribute's colours, over the background without filling it.
  // Nothing is stored: it stays until that part of the window is painted.
  void DrawCentredText(int row, int left, int right, std::string_view text, int font_number);

  // ---- Objects --------------------------------------------------------------------
  // Adds an object and, with draw, draws it at once (then the standard
  // attribute is selected again). Returns its id.
  int AddObject(ScreenObject object, bool draw = true);
  int AddPixelText(ws::Point at, std::string_view text, int font_number, std::uint8_t attribute);
  bool FreeObject(int id);
  void FreeObjects();

  // ---- Font ------------------------------------------------------------------------
  // Selects a new console font and measures it again; when the new grid is
  // larger than the store, the store is made again two rows and columns
  // larger than the grid (the cells are lost; the objects, focused object,
  // window colour and flags stay). The window is painted again.
  void SetFont(const ws::Font& font);

  // ConsoleView: the console's output reaches the window here.
  void DrawRun(int row, int column, std::string_view text, std::uint8_t attribute) override;
  void ScrollUp(int last_row, int columns, std::uint8_t attribute) override;
  void FillCells(int row, int first_column, int end_column, std::uint8_t attribute) override;
  // The whole-window clear: fills the client area, makes the colour the
  // background, validates the window and frees every object.
  void FillWindow(std::uint8_t attribute) override;
  void Beep() override;

  // Beeps so far (the bell of written text).
  int beeps() const { return beeps_; }

  // A console with a cell store draws its output late: DrawRun and
  // FillCells only mark rows to draw, ScrollUp counts a scroll, FillWindow
  // marks the whole window. Flush draws what is waiting: the scroll at once
  // (or the whole window when it scrolls every row away), then the marked
  // rows from the store as painting draws them. The screen flushes a
  // console before anything draws into or reads its window and before the
  // desktop is composed; a console without a cell store draws at once.
  void Flush();
  bool has_pending_output() const {
    return full_redraw_ || pending_scroll_ > 0 || damaged_count_ > 0;
  }

 private:
  ConsoleWindow(Screen& screen, ws::WindowId w, const ConsoleOptions& options, const CellMetrics& m,
                const ws::Font& font);
  ws::Surface& surface() { return screen_.ws().ClientSurface(window_); }
  void Select(ws::Surface& s, std::uint8_t attribute);
  ObjectPaintContext PaintContext(ws::Surface& s);
  // The grid that fits the client area with the console's metrics.
  void VisibleGrid(int& rows, int& columns) const;
  // Whether cell output waits for Flush (a text or browse console with a
  // cell store).
  bool Defers() const;
  // Marks store columns [c1, c2) of a visible row to be drawn.
  void MarkRow(int row, int c1, int c2);
  void DrawRunNow(int row, int column, std::string_view text, std::uint8_t attribute);
  friend void PaintConsole(ConsoleWindow& c);
  friend void PaintConsoleLayers(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area,
                                 int first_row, int end_row);
  friend void PaintConsoleArea(ConsoleWindow& c, ws::Surface& s, const ws::Rect& area);

  Screen& screen_;
  ws::WindowId window_;
  CellMetrics metrics_;
  ws::Font font_;
  std::unique_ptr<Console> console_;
  ScreenObjectList objects_;
  std::vector<std::uint8_t> bytes_;
  int beeps_ = 0;
  // Output waiting for Flush: the columns to draw of each visible row
  // (after the pending scroll; empty spans are rows not marked), how many
  // rows are marked, the lines to scroll up, and whether the whole client
  // area is to be drawn instead.
  struct Span {
    int first = 0;
    int end = 0;
  };
  std::vector<Span> damaged_;
  int damaged_count_ = 0;
  int pending_scroll_ = 0;
  bool full_redraw_ = false;
};

// A window procedure for console windows: paint, size, focus and destroy
// go to the console; everything goes on to DefWindowProc.
ws::LResult ConsoleWindowProc(Screen& screen, ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m,
                              ws::WParam wp, ws::LParam lp);

}  // namespace kr::ui

#endif  // KR_UI_CONSOLE_WINDOW_H_
