// DesktopScript: the input of a run on the window system, read from a text
// file with one event per line ('#' starts a comment), fed to the window
// system as host input whenever the program waits for it:
//   type TEXT      the characters of the rest of the line, each a key going
//                  down (with its character) and up
//   key NAME       one key by the names of the headless scripts (Enter, Esc,
//                  Tab, Backspace, Up, Down, Left, Right, Home, End, PgUp,
//                  PgDn, Ins, Del, F1-F10) or a letter or digit, optionally
//                  with Ctrl+ or Shift+ in front
//   answer BUTTON  a click on the button (OK, Cancel, Abort, Retry, Ignore,
//                  Yes, No) of the box or dialog that is active
//   click ROW COL  a left click on that cell of the current output window
//   close          the host window's close box
//   wait MS        nothing for MS milliseconds of the clock (timeouts run out)
// A wait that finds the script exhausted answers that no input can come
// again, so the run ends as a headless run whose script ran out.
#ifndef KR_SHELL_DESKTOP_SCRIPT_H_
#define KR_SHELL_DESKTOP_SCRIPT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/ws/host.h"
#include "platform/ws/queue.h"

namespace kr::ws {
class WindowSystem;
}

namespace kr::shell {

class DesktopScript : public ws::EventSource {
 public:
  enum class Kind : std::uint8_t { kKey, kChar, kAnswer, kClick, kClose, kWait };
  struct Step {
    Kind kind = Kind::kKey;
    int line = 0;
    int vk = 0;        // kKey, kChar
    bool ctrl = false;  // kKey
    bool shift = false;
    char ch = 0;       // kChar
    int button = 0;    // kAnswer: the button's id (ws::kIdOk ..) and name
    std::string name;
    int row = 0, col = 0;  // kClick
    std::int64_t ms = 0;   // kWait
  };

  // Parses a script; a bad line gives a Status whose context is "LINE: what".
  static Result<std::deque<Step>> Parse(std::string_view text);

  // host: the real host's events, which are delivered first at every wait
  // (without waiting for them while script steps are left).
  DesktopScript(std::deque<Step> steps, ws::EventSource& host, const ws::TickClock& clock)
      : steps_(std::move(steps)), host_(host), clock_(clock) {}

  // The window system the steps look into (the active box, the cells of the
  // output window); set before the first wait. output gives the current
  // output window and its cell size {char width, line height}.
  void Attach(ws::WindowSystem* wsys,
              std::function<ws::WindowId(ws::Size* cell)> output) {
    wsys_ = wsys;
    output_ = std::move(output);
  }

  bool WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) override;

  std::size_t steps_left() const { return steps_.size(); }
  // A wait found the script exhausted (or a step that could not be given).
  bool ended() const { return ended_; }

 private:
  bool Deliver(const Step& s, ws::InputSink& sink);

  std::deque<Step> steps_;
  ws::EventSource& host_;
  const ws::TickClock& clock_;
  ws::WindowSystem* wsys_ = nullptr;
  std::function<ws::WindowId(ws::Size*)> output_;
  std::int64_t wait_until_ = -1;
  bool ended_ = false;  // the end of the wait step under way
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
