// Frontend: what the interpreter needs from the screens and dialogs above it.
// The shell wires in the one over the window system (console windows,
// message boxes, the event reader), on a display or headless; tests wire in
// their own.
#ifndef KR_INTERP_FRONTEND_H_
#define KR_INTERP_FRONTEND_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kr::interp {

// Message-box buttons, numbered as the host's dialog results.
enum class Button { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

// Why a run ended. Thrown out of the interpreter to the shell, which writes
// the message, closes everything and picks the exit status.
struct ProgramEnd {
  enum Reason {
    kNormal,          // end of code, RETURN from the main program
    kQuit,            // QUIT
    kAbort,           // Abort chosen in the error box
    kFatal,           // a fatal run-time error
    kInputExhausted,  // the input script ran out (or the display went) while the program waited
    kLoadFailed,      // the overlay could not be loaded at start
  };
  Reason reason;
  std::string message;  // written at the foot of the console; empty = none
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Writes text at the current console's cursor; CR, LF and bell act.
  virtual void WriteConsole(std::string_view text) = 0;
  // Clears the current console with the standard attribute.
  virtual void ClearConsole() = 0;
  virtual void Beep() = 0;
  // Waits for the next key and returns its key code. Headless, when no input
  // is left, throws ProgramEnd{kInputExhausted}.
  virtual int WaitKey() = 0;
  // The key pressed meanwhile, without waiting: 0 when none was. Long
  // listings look between records whether the user pressed Esc.
  virtual int PollKey() { return 0; }
  // The run-time error box: caption "!!! Error !!!", text and detail on two
  // lines, buttons Abort, Retry and Ignore. Returns the button chosen.
  virtual Button ErrorChoice(std::string_view text, std::string_view detail) = 0;
  // The OK-only error box ("%s \n%s"), e.g. for file errors.
  virtual void ErrorBox(std::string_view text, std::string_view detail) = 0;
  // A confirmation box with OK and Cancel: `text` under `caption`. Gives
  // the button chosen (OK unless the window system is asked).
  virtual Button ConfirmBox(std::string_view /*text*/, std::string_view /*caption*/) {
    return Button::kOk;
  }
  // CENTER's drawing: text at the top of a row of the output window,
  // centred between the left edge of column `left` and the right edge of
  // column `right`, or across the whole window when right is 0 or below
  // left; in font `font` of the font table (outside 1-15: font 0), in the
  // current colours, over the background without filling it. A frontend
  // with a printer draws on the printer page instead while printer output
  // is on and a printer is open. Without a window: nothing.
  virtual void DrawCentredText(std::string_view /*text*/, int /*row*/, int /*left*/, int /*right*/,
                               int /*font*/) {}
  // A long operation (PACK and the like) has done `done` of `total` steps;
  // `text` says what it is doing. Called every few steps; the window system
  // shows it and takes its messages meanwhile. Headless: nothing.
  virtual void Progress(std::string_view /*text*/, long /*done*/, long /*total*/) {}

  // ---- Keys, events and the mouse ----
  // What the key, event and mouse functions and the key statements ask of
  // the event reader. The defaults suit a frontend with no keyboard of its
  // own beyond WaitKey and PollKey, and no mouse.

  // INKEY: one look for a key when wait_ms is 0, else a wait of up to
  // wait_ms milliseconds; the key as INKEY codes it (Up 5 ...), or 0.
  virtual int Inkey(std::int64_t wait_ms) { return wait_ms == 0 ? PollKey() : WaitKey(); }
  virtual int LastKey() { return 0; }       // the last key's code, unmapped
  virtual int NextKey() { return 0; }       // the next pending key, left pending; 0 none
  virtual std::int32_t Keystrokes() { return 0; }
  virtual void SetKeystrokes(std::int32_t /*n*/) {}
  // The last key as READKEY codes it, with 256 added when `updated`.
  virtual int ReadkeyResult(bool /*updated*/) { return 0; }
  virtual int EventKind() { return -1; }    // the last event's kind; -1 none
  virtual int CheckEvent() { return -1; }   // a pending event's kind, without waiting; -1 none
  // 0 no button held, 1 one went down in the output window, 2 elsewhere.
  virtual int MouseState() { return 0; }
  // The cell (or, with pixel, the client pixel) of the last click.
  virtual int MouseRow(bool /*pixel*/) { return 0; }
  virtual int MouseCol(bool /*pixel*/) { return 0; }
  virtual bool MousePresent() { return false; }
  // The name of the window of the last mouse or control event.
  virtual std::string EventWindowName() { return "CONSOLE"; }
  // Confines the pointer to the output window, or frees it.
  virtual void TrapCursor(bool /*on*/) {}
  // The output window's line height and character width in pixels.
  virtual int LineHeight() { return 16; }
  virtual int CharWidth() { return 8; }
  // Lets the user drag a rectangle {top, left, bottom, right} (or, with
  // line, the line between two cells) on the output window; the cells
  // reached come back in place. False when the rectangle is upside down
  // or back to front (error 104 for the caller).
  virtual bool TrackRect(std::array<int, 4>& /*cells*/, bool /*line*/) { return true; }
  // KEYBOARD: the characters become pending keys, read like typed ones;
  // those that find the queue full are lost.
  virtual void StuffKeys(std::string_view /*text*/) {}
  virtual void DiscardKeys() {}
  // The pointer's shape by its option number (1 cross, 2 hourglass, ...).
  virtual void SetPointerShape(int /*n*/) {}
};

}  // namespace kr::interp

#endif  // KR_INTERP_FRONTEND_H_
