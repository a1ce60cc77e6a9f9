// DesktopScript: the input of a scripted run on the window system (a
// headless run, or a desktop run with --script), read from a text file with
// one event per line ('#' starts a comment), fed to the window system as
// host input whenever the program waits for it:
//   type TEXT       the characters of the rest of the line, each a key going
//                   down (with its character) and up; into the focused edit
//                   box of a dialog as well as to the program
//   key NAME        one key: Enter, Esc, Tab, Backspace, Up, Down, Left,
//                   Right, Home, End, PgUp, PgDn, Ins, Del, F1-F10 or a
//                   letter or digit, optionally with Ctrl+ or Shift+ in front
//   poll NAME       one key (named as for key), pressed when the program next
//                   looks for a key without waiting (between the records of a
//                   listing, INKEY()); waits never take it
//   answer BUTTON   a click on the button OK, Cancel, Abort, Retry, Ignore,
//                   Yes or No of the box or dialog that is up (in a dialog
//                   of its own ids, the push button of that title); a
//                   message box without it takes its default button
//   select TEXT     the entry TEXT (without regard to case) of the focused
//                   list box, clicked as the user would
//   click ROW COL   a left click on that cell of the current output window
//   dclick ROW COL  a double click there
//   click-pixel TITLE X Y  a left click at client pixel X, Y of the window
//                   whose title is TITLE
//   menu ITEM       the item ITEM (its text without '&' and without what a tab
//                   puts at the right, or its command id) of the active
//                   window's menu bar or of one of its popups, chosen with
//                   the mouse through the menu itself (a click on the bar,
//                   then one on each popup's item at the following waits)
//   move TITLE X Y  the window TITLE dragged by its caption so that its
//                   top-left corner lands at desktop pixel X, Y
//   size TITLE W H  the window TITLE dragged by its bottom-right corner to
//                   W by H pixels (the press now, the drag and the release
//                   at the next wait, inside the window system's drag loop)
// A TITLE may hold blanks (the numbers are the last two words) and is
// compared without regard to case.
//   close           the host window's close box
//   wait MS         nothing for MS milliseconds of the clock (timeouts run out)
//
// Waits take the steps in file order, with two exceptions that keep scripts
// independent of the boxes a run happens to show: a message box takes the
// next answer (the keys before it stay for the program), and an answer finds
// no wait to take it until a box or dialog is up. A message box that finds no
// answer left takes its default button (Enter), once. A wait that finds
// nothing left for it answers that no input can come again, so the run ends
// as one whose script ran out. Keys named with Ctrl+ or Shift+ keep the
// modifier held until the next wait or look, so whoever reads the key finds
// it held.
#ifndef KR_SHELL_DESKTOP_SCRIPT_H_
#define KR_SHELL_DESKTOP_SCRIPT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/ws/host.h"
#include "platform/ws/queue.h"

namespace kr::ws {
class WindowSystem;
class Menus;
}  // namespace kr::ws

namespace kr::shell {

// The clock of a headless run: it stands still while the program works and
// moves only when the script lets time pass (a wait step, a timed wait that
// runs out), so that a headless run never waits real time and runs alike
// every time.
class ScriptClock : public ws::TickClock {
 public:
  std::int64_t NowMs() const override { return now_; }
  void AdvanceTo(std::int64_t tick) {
    if (tick > now_) now_ = tick;
  }

 private:
  std::int64_t now_ = 0;
};

class DesktopScript : public ws::EventSource {
 public:
  enum class Kind : std::uint8_t {
    kKey,
    kChar,
    kPoll,
    kAnswer,
    kSelect,
    kClick,
    kDoubleClick,
    kPixelClick,
    kMenu,
    kMove,
    kSize,
    kClose,
    kWait,
  };
  struct Step {
    Kind kind = Kind::kKey;
    int line = 0;
    int event = 0;      // the line's number among the event lines, from 1
    int vk = 0;         // kKey, kChar, kPoll
    bool ctrl = false;  // kKey, kPoll
    bool shift = false;
    char ch = 0;       // kChar
    int button = 0;    // kAnswer: the button's id (ws::kIdOk ..), 0 for a title only
    std::string name;  // kAnswer, kSelect, kMenu: the text; kPixelClick, kMove, kSize: the title
    int row = 0, col = 0;  // kClick, kDoubleClick; x, y (or w, h) of the others
    std::int64_t ms = 0;   // kWait
  };

  // Parses a script; a bad line gives a Status whose context is "LINE: what".
  static Result<std::deque<Step>> Parse(std::string_view text);

  // host: the real host's events, which are delivered first at every wait
  // (without waiting for them while script steps are left). With a
  // ScriptClock the script's waits move that clock instead of waiting.
  DesktopScript(std::deque<Step> steps, ws::EventSource& host, const ws::TickClock& clock)
      : steps_(std::move(steps)), host_(host), clock_(clock) {}
  DesktopScript(std::deque<Step> steps, ws::EventSource& host, ScriptClock& clock)
      : steps_(std::move(steps)), host_(host), clock_(clock), jumps_(&clock) {}

  // The window system the steps look into (the active box, the cells of the
  // output window); set before the first wait. output gives the current
  // output window and its cell size {char width, line height}.
  void Attach(ws::WindowSystem* wsys, std::function<ws::WindowId(ws::Size* cell)> output) {
    wsys_ = wsys;
    output_ = std::move(output);
  }
  // The menus whose bars menu steps use (not owned; null: none).
  void set_menus(ws::Menus* menus) { menus_ = menus; }
  // Called with an event line's number (from 1, comments and blank lines
  // not counted) just before the line's first step is given: the screen is
  // then as the program left it for that input.
  void set_on_event(std::function<void(int event)> f) { on_event_ = std::move(f); }

  // A deadline not after the clock's now is a look: it gets the next polled
  // key (when no key is pending already) and nothing else.
  bool WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) override;

  std::size_t steps_left() const { return steps_.size(); }
  // Whether a wait of the program (no box up) has a step left to take.
  bool HasInputForWait() const;
  // A wait found the script exhausted (or a step that could not be given).
  bool ended() const { return ended_; }

 private:
  bool Look(ws::InputSink& sink);
  void Press(ws::InputSink& sink, int vk, bool ctrl, bool shift);
  void Drag(ws::InputSink& sink, ws::Point from, ws::Point to);
  bool AnswerBox(ws::WindowId box, ws::InputSink& sink);
  bool Deliver(const Step& s, ws::InputSink& sink);
  bool DeliverMenu(const Step& s, ws::InputSink& sink);
  void End();
  void Taking(const Step& s);

  std::deque<Step> steps_;
  ws::EventSource& host_;
  const ws::TickClock& clock_;
  ScriptClock* jumps_ = nullptr;
  ws::WindowSystem* wsys_ = nullptr;
  ws::Menus* menus_ = nullptr;
  std::function<ws::WindowId(ws::Size*)> output_;
  // What a step left to do at the next waits (a menu opened by its first
  // click is chosen from at the next); each gives false when it failed.
  std::deque<std::function<bool(ws::InputSink&)>> follow_up_;
  std::vector<int> held_;  // modifier keys to release at the next call
  std::int64_t wait_until_ = -1;
  ws::WindowId defaulted_box_ = 0;  // the box an exhausted script pressed Enter on
  bool ended_ = false;
  std::function<void(int)> on_event_;
  int last_event_ = 0;
};

// A host that is the given one but for its events, which come from source.
class ScriptedHost : public ws::Host {
 public:
  ScriptedHost(ws::Host& host, ws::EventSource& source) : host_(host), source_(source) {}
  ws::Fonts& fonts() override { return host_.fonts(); }
  ws::EventSource& events() override { return source_; }
  void CreateDesktop(ws::Size size) override { host_.CreateDesktop(size); }
  ws::Size desktop_size() const override { return host_.desktop_size(); }
  std::unique_ptr<ws::Canvas> CreateCanvas(ws::Size size) override {
    return host_.CreateCanvas(size);
  }
  void Present(ws::Color background, std::span<const ws::Layer> layers,
               std::span<const ws::Rect> invert) override {
    host_.Present(background, layers, invert);
  }
  void SetPointerShape(ws::PointerShape shape) override { host_.SetPointerShape(shape); }
  void SetPointerPos(ws::Point desktop) override { host_.SetPointerPos(desktop); }
  void ConfinePointer(const ws::Rect* area) override { host_.ConfinePointer(area); }

 private:
  ws::Host& host_;
  ws::EventSource& source_;
};

}  // namespace kr::shell

#endif  // KR_SHELL_DESKTOP_SCRIPT_H_
