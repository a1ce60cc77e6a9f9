// Frontend: what the interpreter needs from the screens and dialogs above it.
// The shell wires in the real one (console windows and message boxes) or the
// headless one (a cell store and an input script).
#ifndef KR_INTERP_FRONTEND_H_
#define KR_INTERP_FRONTEND_H_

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
    kInputExhausted,  // headless: the input script ran out while the program waited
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
  // A long operation (PACK and the like) has done `done` of `total` steps;
  // `text` says what it is doing. Called every few steps; the window system
  // shows it and takes its messages meanwhile. Headless: nothing.
  virtual void Progress(std::string_view /*text*/, long /*done*/, long /*total*/) {}
};

}  // namespace kr::interp

#endif  // KR_INTERP_FRONTEND_H_
