// The event reader: how the window system's messages become the program's
// keys and events. Keys are read straight from the one message queue (there
// is no keyboard buffer of our own); menu choices, control clicks, mouse
// clicks, scroll bars and window moves that the main window procedure
// forwards become events of a kind with up to three parameters. The reader
// also keeps the process-wide key, mouse and event values that the key and
// event functions report, stuffs typed keys (KEYBOARD), sets the pointer's
// shape and confinement, and drags rectangles and lines.
//
// What the reader needs of the screens and of the interpreter above it
// (the current output window, cell metrics, GET fields, the procedures that
// keys run, the end of the program) it asks through an EventClient.
#ifndef KR_UI_EVENT_READER_H_
#define KR_UI_EVENT_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ws/window_system.h"
#include "ui/key_codes.h"

namespace kr::ui {

// Event kinds (EVENT()); -1 while none is recorded.
namespace event {
inline constexpr int kNone = -1;
inline constexpr int kKey = 1;
inline constexpr int kMenu = 2;             // parameters: menu position + 1, item number
inline constexpr int kActivated = 3;        // another program window was activated
inline constexpr int kGetClicked = 4;       // a click on a GET field during READ
inline constexpr int kCloseRequest = 5;
inline constexpr int kControl = 6;          // a control's action or click
inline constexpr int kScroll = 7;           // parameters: 2 vertical / 1 horizontal, code + 1, position
inline constexpr int kMouse = 10;
inline constexpr int kMoved = 12;           // parameters: row - 2, column in main-window cells
inline constexpr int kSized = 13;           // parameters: rows, columns
inline constexpr int kPrintCancelled = 14;
}  // namespace event

// Bits of the event mask (setting 47): which non-key events are reported.
namespace event_mask {
inline constexpr int kClose = 0x01;  // the print-cancelled event
inline constexpr int kMenu = 0x02;
inline constexpr int kMouse = 0x04;
inline constexpr int kGetClick = 0x10;
inline constexpr int kMove = 0x20;
inline constexpr int kSize = 0x40;
inline constexpr int kActivate = 0x80;
inline constexpr int kInitial = 0x1E;
}  // namespace event_mask

// Mouse states (MOUSE()).
namespace mouse_state {
inline constexpr int kUp = 0;
inline constexpr int kInOutputWindow = 1;
inline constexpr int kElsewhere = 2;
}  // namespace mouse_state

inline constexpr std::size_t kCaptionRoom = 62;  // bytes of the control caption, NUL included
inline constexpr std::size_t kMaxWindowName = 20;

// The process-wide values of keys, the mouse and events.
struct EventState {
  int kind = event::kNone;
  std::array<int, 3> params{};
  int last_key = 0;
  std::int32_t keystrokes = 0;
  int mouse = mouse_state::kUp;
  int mouse_row = 0, mouse_col = 0;  // cell of the last click, move or size
  int mouse_y = 0, mouse_x = 0;      // pixel of the same, client coordinates
  std::string window_name;           // where the last mouse or control event happened
  std::string caption;               // of the last clicked button, at most kCaptionRoom - 1
  int mask = event_mask::kInitial;   // the program's setting 47
  bool check_only = false;           // set while CheckEvent looks without waiting
  int last_scroll = -1;              // last scroll code other than end-scroll and thumb-track
  std::array<std::uint16_t, 10> function_keys{};  // F1-F10 procedures; 0 none
  std::uint16_t escape = 0;                       // the Escape procedure; 0 none
};

// A window's cell grid: pixel (x, y) of its client area is column
// (x - 4) / char_width + first_column, row (y - 4) / line_height.
struct CellGrid {
  int line_height = 16;
  int char_width = 8;
  int first_column = 0;
};

// Four cells: the corners of a rectangle or the two ends of a line.
struct CellRect {
  int top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// What the reader asks of the layers above it. Every answer has a default
// that suits a program with only its main console and no READ.
class EventClient {
 public:
  virtual ~EventClient() = default;

  // ---- Screens ----
  // The current output window (where keys are stuffed and clicks count).
  virtual ws::WindowId OutputWindow() = 0;
  // The cell grid of w; windows without one answer the process-wide grid
  // with no scroll offset.
  virtual CellGrid GridOf(ws::WindowId /*w*/) { return {}; }
  // The name of w in the window table ("CONSOLE" for the main window).
  virtual std::string WindowName(ws::WindowId /*w*/) { return "CONSOLE"; }
  // Whether w is one of the program's windows (the main window or one in
  // the window table).
  virtual bool IsProgramWindow(ws::WindowId /*w*/) { return false; }
  // A browse window, or a window of record type 5: activation only gives
  // it the focus.
  virtual bool TakesFocusOnly(ws::WindowId /*w*/) { return false; }
  // Makes w the current output window.
  virtual void SetOutputWindow(ws::WindowId /*w*/) {}
  // The cursor of the current output window, kept around a key procedure.
  virtual void SaveCursor() {}
  virtual void RestoreCursor() {}
  // A scroll action of a browse window, handled by it; true when it was.
  virtual bool BrowseScroll(const ws::Message& /*m*/) { return false; }

  // ---- Data entry ----
  virtual bool ReadActive() { return false; }
  // The focused-control filter of data entry, asked for a key message with
  // its code: 0 not handled, -1 leave the message to the window system,
  // -2 swallowed, or a key code to return instead.
  virtual int ControlFilter(const ws::Message& /*m*/, int /*code*/) { return 0; }
  // A click at client point p of the output window during READ: true when
  // it hit a GET field, which becomes the current one.
  virtual bool ClickGet(ws::WindowId /*w*/, ws::Point /*p*/) { return false; }
  // A command from GET control id: its value goes into its variable; true
  // when the control has an action.
  virtual bool TakeGetControl(int /*id*/) { return false; }
  // Notifications 1-4 of a user-drawn push button; true when the control
  // is one and was drawn again.
  virtual bool RedrawButton(ws::WindowId /*control*/, int /*notification*/) { return false; }
  // Whether the condition list of menu item id holds.
  virtual bool MenuCondition(int /*id*/) { return true; }

  // ---- The interpreter ----
  // Brings the values the program sets into the state before keys are
  // read or events waited for: the event mask (setting 47) and the
  // F1-F10 and Escape procedure slots.
  virtual void SyncState(EventState& /*state*/) {}
  virtual bool ProgramRunning() { return false; }
  // Runs the procedure at entry position proc as DO does.
  virtual void RunProcedure(std::uint16_t /*proc*/) {}
  // The program must end now with this message ("Exit Korvel" when the
  // quit message arrives). Expected not to return (it throws the
  // interpreter's end of program); if it does, the wait ends.
  virtual void EndProgram(std::string_view message) = 0;
  // A wait found that no input can ever come (the host is gone or the
  // script ran out). Expected not to return either; if it does, the wait
  // ends without an event.
  virtual void InputEnded() {}
  // Whether help mode is on (Escape then ends it instead of being a key).
  virtual bool HelpMode() { return false; }
  virtual void Beep() {}

  // ---- Banners ----
  // One step of the banner animation, and the tick its next step is due
  // (ws::kNoDeadline: none moves).
  virtual void BannerStep() {}
  virtual std::int64_t NextBannerStep() { return ws::kNoDeadline; }
};

class EventReader {
 public:
  // Neither is owned; both must outlive the reader.
  EventReader(ws::WindowSystem& ws, EventClient& client)
      : ws_(ws), client_(client), mouse_present_(ws.Metric(ws::sm::kMousePresent) != 0) {}
  // Frees the pointer if the program confined it.
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  EventState& state() { return state_; }
  const EventState& state() const { return state_; }

  // ---- Keys ----
  // Takes one keyboard message (key down, key up, character) from the
  // queue: the key code it gives, or 0 (nothing pending, a key up, a key
  // the program does not know, a key a procedure took).
  int ReadKey();
  // The code of the next keyboard message without taking it, or 0.
  int PeekKey();
  // Calls the procedure of an F1-F10 or Escape key whose slot is filled,
  // only while a program runs, with the output window's cursor kept; true
  // when one was called (the key is used up).
  bool RunKeyHook(int key);
  // Whether Shift+Ins and Shift+Del are the program's keys (537, 538); off,
  // as at start, they are left to the window system (the clipboard of edit
  // controls). Ctrl+Ins and Ctrl+Del are never the program's.
  bool pass_shift_insert_delete() const { return pass_shift_insert_delete_; }
  void set_pass_shift_insert_delete(bool on) { pass_shift_insert_delete_ = on; }

  // ---- Events ----
  // Waits for the next event until the deadline (a tick of the window
  // system's clock): the event kind, or -1 when the deadline passed or no
  // input can come. A key ends the wait as kind 1 with the key in last_key
  // and the keystroke counter incremented. The wait wakes for every banner
  // step.
  int WaitEvent(std::int64_t deadline = ws::kNoDeadline);
  // WaitEvent without waiting: -1 at once when nothing is pending.
  int CheckEvent();
  // WaitEvent, then the key when the event was a key, else 0.
  int WaitKey(std::int64_t deadline = ws::kNoDeadline);
  // What a queued message, taken out, becomes: > 0 an event of that kind
  // (recorded), 0 the message is to be translated and dispatched, < 0 it
  // was handled.
  int TranslateEvent(const ws::Message& m);

  // ---- INKEY ----
  // The next key (INKEY's code), looking once when wait_ms is 0, else
  // waiting up to wait_ms; 0 when none came.
  int Inkey(std::int64_t wait_ms);

  // ---- Stuffed keys, the pointer ----
  // Posts one character message per character of text to the output
  // window; returns how many fitted in the queue (the rest are lost).
  std::size_t Keyboard(std::string_view text);
  // Drops every pending keyboard message.
  void DiscardKeys();
  // The pointer shape of option n: 1 cross, 2 hourglass, 3-13 the named
  // shapes, 14 shows the pointer again, 15 hides it, others the arrow.
  void SetPointerShape(int n);
  // Confines the pointer to the output window's client area, or frees it.
  void TrapCursor(bool on);
  // The end of the program: the pointer is freed.
  void EndOfProgram();

  // ---- The mouse ----
  // Whether a mouse is present (the window system's metric unless set).
  bool mouse_present() const { return mouse_present_; }
  void set_mouse_present(bool present) { mouse_present_ = present; }
  // The cell of client point p by grid g.
  static void CellOf(const CellGrid& g, ws::Point p, int* row, int* col);

  // ---- Dragging ----
  // Lets the user drag the outline of r on the output window, by its
  // bottom-right corner (or the whole of it with move), with the mouse
  // when one is present (until the button goes up), else with the arrow
  // keys (Enter, Escape or Space end it). Returns the rectangle reached;
  // false (and r unchanged) when r is inverted (error 104 for the caller).
  bool TrackRect(CellRect* r, bool move);
  // The same for the line from (top, left) to (bottom, right), dragged by
  // its second end; it snaps to horizontal or vertical and comes back
  // left-to-right or top-to-bottom.
  void TrackLine(CellRect* line);

 private:
  bool IsKeyboardMessage(ws::MessageId m) const;
  // A key-down's translation with the modifiers held now.
  TranslatedKey Translated(const ws::Message& m) const;
  int KeyCodeOf(const ws::Message& m);
  int CommandEvent(const ws::Message& m);
  int MouseDownEvent(const ws::Message& m);
  int ScrollEvent(const ws::Message& m);
  int ActivatedEvent(const ws::Message& m);
  void RecordMouse(ws::WindowId w, ws::LParam lp, int state);
  // Outline drawing and the tracking loop.
  void DrawOutline(ws::WindowId w, const CellRect& r, bool line, const CellGrid& g);
  bool Track(CellRect* r, bool line, bool move);
  bool Inside(ws::WindowId w, const CellRect& r, const CellGrid& g) const;

  ws::WindowSystem& ws_;
  EventClient& client_;
  EventState state_;
  ws::PointerShape shape_before_hide_ = ws::PointerShape::kArrow;
  bool trapped_ = false;
  bool mouse_present_;
  bool pass_shift_insert_delete_ = false;
};

}  // namespace kr::ui

#endif  // KR_UI_EVENT_READER_H_
