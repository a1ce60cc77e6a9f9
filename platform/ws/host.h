// The host seam of the window system: what the back end (platform/qt) gives
// it. The host shows one desktop, holds a retained canvas per window, measures
// fonts, and delivers keys and the mouse into the window system's queue
// through an InputSink while the system waits.
#ifndef KR_PLATFORM_WS_HOST_H_
#define KR_PLATFORM_WS_HOST_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "platform/ws/geometry.h"
#include "platform/ws/surface.h"

namespace kr::ws {

// Milliseconds of a steady clock; the window system's timers and the hosts'
// wait deadlines count on the same one.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::int64_t NowMs() const = 0;
};

// The process's steady clock (std::chrono::steady_clock), in milliseconds.
class SteadyTickClock : public TickClock {
 public:
  std::int64_t NowMs() const override;
};

// A clock that moves only when told, for tests.
class FakeTickClock : public TickClock {
 public:
  explicit FakeTickClock(std::int64_t start = 0) : now_(start) {}
  std::int64_t NowMs() const override { return now_; }
  void Set(std::int64_t now) { now_ = now; }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

// Modifier keys held when an input event happened.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A key going down (or repeating) or up. Modifier keys themselves come as
// events too (key::kShift, key::kControl, key::kAlt).
struct KeyEvent {
  int vk = 0;           // a virtual key code (platform/ws/keys.h)
  bool down = true;     // false: the key was released
  bool repeat = false;  // down again while held (auto-repeat)
  // The character(s) the key produces in the ANSI code page, as the host's
  // keyboard layout gives them; empty for keys that make none (arrows, F1).
  // Translating a key-down message makes character messages from this text.
  std::string text;
  Modifiers mods;
};

enum class MouseButton : std::uint8_t { kNone, kLeft, kRight, kMiddle };

struct MouseEvent {
  // kDoubleClick stands for the second press of a double click (the host
  // decides what counts as one); its release is a plain kUp.
  enum class Kind : std::uint8_t { kMove, kDown, kUp, kDoubleClick };
  Kind kind = Kind::kMove;
  MouseButton button = MouseButton::kNone;  // kNone for moves
  Point pos;                                // desktop pixels
  Modifiers mods;
};

// Where the host hands input: the window system implements it. Calls come
// only from inside Host::WaitEvents.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void OnKey(const KeyEvent& event) = 0;
  virtual void OnMouse(const MouseEvent& event) = 0;
  // The host window's close box: the main window's system-menu Close.
  virtual void OnCloseRequest() = 0;
  // The session ends (SIGTERM, logout): the system should end now.
  virtual void OnEndSession() = 0;
};

// The pointer's shapes.
enum class PointerShape : std::uint8_t {
  kArrow, kIBeam, kWait, kCross, kUpArrow, kSizeNwse, kSizeNesw, kSizeWe, kSizeNs,
  kSizeAll, kNo, kHidden,
};

// A window's retained canvas: a Surface whose pixels persist between paints.
class Canvas : public Surface {
 public:
  // New size; the pixels that still fit keep their places, new ones are
  // white. The drawing state is kept.
  virtual void Resize(Size size) = 0;
};

// One canvas placed on the desktop for composing.
struct Layer {
  const Canvas* canvas = nullptr;
  Point position;  // desktop pixels of the canvas's top-left corner
  Rect clip;       // desktop pixels outside which nothing of it shows
};

// Where the waits end: a tick of the TickClock, or no deadline at all.
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The source of host events. Separate from Host so that tests can script it.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Delivers every pending host event to the sink. When none was pending,
  // waits until one arrives or the clock reaches deadline_ms (kNoDeadline:
  // no limit; a deadline already past: do not wait). Returns false when no
  // event can ever come again (the host is gone, or a script ran out).
  virtual bool WaitEvents(InputSink& sink, std::int64_t deadline_ms) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual Fonts& fonts() = 0;
  virtual EventSource& events() = 0;

  // Sets up the desktop the host shows, w x h pixels (called once).
  virtual void CreateDesktop(Size size) = 0;
  virtual Size desktop_size() const = 0;
  // A new canvas for one window, white, with the default drawing state
  // (system fixed font, black text on white, opaque, 1-pixel black pen,
  // white brush, copy mode, origin 0,0, no clip).
  virtual std::unique_ptr<Canvas> CreateCanvas(Size size) = 0;
  // Composes the desktop: background, then the layers bottom to top, then
  // inverts the pixels of each rectangle of invert (desktop pixels: the
  // caret, the outline of a window being moved or sized), and shows it.
  // Nothing of invert reaches any canvas.
  virtual void Present(Color background, std::span<const Layer> layers,
                       std::span<const Rect> invert) = 0;

  virtual void SetPointerShape(PointerShape shape) = 0;
  // Puts the pointer at a desktop point (dragging places it on the corner
  // being dragged); a host that cannot may ignore it.
  virtual void SetPointerPos(Point desktop) = 0;
  // Keeps the pointer inside area (desktop pixels); nullptr frees it. The
  // window system clamps the positions it is given as well, so a host that
  // cannot hold the pointer may ignore this.
  virtual void ConfinePointer(const Rect* area) = 0;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_HOST_H_
