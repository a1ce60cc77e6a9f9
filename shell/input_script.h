// InputScript: the input of a headless run, read from a text file with one
// event per line ('#' starts a comment):
//   type TEXT      the characters of the rest of the line, one key each
//   key NAME       one key: Enter, Esc, Tab, Backspace, Up, Down, Left, Right,
//                  Home, End, PgUp, PgDn, Ins, Del, F1-F10, optionally with
//                  Ctrl+ or Shift+ in front where the key has such a code
//   answer BUTTON  the next message box is answered with OK, Cancel, Abort,
//                  Retry, Ignore, Yes or No
//   poll NAME      one key, found pressed by the next look for a key that
//                  does not wait (between the records of a listing)
// Keys, answers and polled keys are three queues: key waits take keys,
// message boxes take answers, looks take polled keys, each in file order.
#ifndef KR_SHELL_INPUT_SCRIPT_H_
#define KR_SHELL_INPUT_SCRIPT_H_

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "interp/frontend.h"

namespace kr::shell {

class InputScript {
 public:
  // Parses a script; a bad line gives a Status whose context is "LINE: what".
  static Result<InputScript> Parse(std::string_view text);

  std::optional<int> NextKey();
  std::optional<interp::Button> NextAnswer();
  std::optional<int> NextPolledKey();
  bool keys_left() const { return !keys_.empty(); }

 private:
  std::deque<int> keys_;
  std::deque<interp::Button> answers_;
  std::deque<int> polled_;
};

// The key code of a key name such as "Enter", "Ctrl+Left" or "Shift+F2", or
// nullopt when the name is not known.
std::optional<int> KeyCode(std::string_view name);

}  // namespace kr::shell

#endif  // KR_SHELL_INPUT_SCRIPT_H_
