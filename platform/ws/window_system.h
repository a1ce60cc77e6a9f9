// The window system: windows with window procedures on one desktop, one
// message queue, timers, painting, focus and activation, the pointer and the
// caret. It is the model the screens are written against: a program creates
// windows of registered classes, takes messages with Get or Peek, translates
// and dispatches them, and its window procedures hand what they do not handle
// to DefWindowProc.
//
// Everything runs on one thread. Window procedures may call back into the
// window system freely (send inside send, destroying windows, nested message
// loops); handles of destroyed windows are simply not found again.
//
// Messages carry the numbers of messages.h. Coordinates: a window's rectangle
// is in its parent's client coordinates (the desktop's for top-level
// windows); client coordinates start at the client area's top-left corner.
#ifndef KR_PLATFORM_WS_WINDOW_SYSTEM_H_
#define KR_PLATFORM_WS_WINDOW_SYSTEM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ws/geometry.h"
#include "platform/ws/host.h"
#include "platform/ws/keys.h"
#include "platform/ws/messages.h"
#include "platform/ws/metrics.h"
#include "platform/ws/queue.h"
#include "platform/ws/styles.h"
#include "platform/ws/surface.h"

namespace kr::ws {

class WindowSystem;
class PaintScope;

// A window procedure: (system, window, message, wParam, lParam) -> answer.
using WindowProc = std::function<LResult(WindowSystem&, WindowId, MessageId, WParam, LParam)>;

struct WindowClass {
  std::string name;  // compared without regard to case
  WindowProc proc;   // empty: every message goes to DefWindowProc
  Style style = 0;   // cs_style bits
  int extra_bytes = 0;  // room for window words: offsets 0 .. extra_bytes - 1
  PointerShape cursor = PointerShape::kArrow;
  // The background as a system colour index + 1 (0: the background is not
  // erased); syscolor::kWindow + 1 is the usual one.
  int background = syscolor::kWindow + 1;
};

struct CreateParams {
  std::string class_name;
  std::string title;
  Style style = 0;      // ws_style bits
  Style ex_style = 0;   // ws_ex_style bits
  Rect rect;            // in the parent's client coordinates (desktop for top-level)
  WindowId parent = 0;  // the parent of a child window, the owner of any other
  int id = 0;           // a child window's control id
  void* data = nullptr; // handed on in CreateParams to msg::kCreate
};

// lParam of msg::kGetMinMaxInfo: the window procedure may change any field.
struct MinMaxInfo {
  Size max_size;      // maximised size
  Point max_position; // maximised position
  Size min_track;     // smallest size the user can drag
  Size max_track;     // largest size the user can drag
};

// How a wait ended.
enum class Wait : std::uint8_t {
  kMessage,      // a message other than quit was taken
  kQuit,         // the quit message was taken (its wParam is the exit code)
  kTimeout,      // the deadline passed first
  kNoMoreInput,  // nothing is pending and the host says nothing can come
};

// One scroll bar's state.
struct ScrollInfo {
  int min = 0;
  int max = 100;
  int pos = 0;
};

struct WindowSystemOptions {
  Size desktop{640, 480};
  std::size_t queue_capacity = 24;  // messages the queue holds before posting fails
  int caret_blink_ms = 530;
  int send_depth_limit = 256;       // deeper sends are refused (answer 0)
};

class WindowSystem : private InputSink {
 public:
  WindowSystem(Host& host, TickClock& clock, const WindowSystemOptions& options = {});
  ~WindowSystem() override;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  Host& host() { return host_; }
  TickClock& clock() { return clock_; }
  Fonts& fonts() { return host_.fonts(); }
  Size desktop_size() const { return options_.desktop; }

  // ---- Classes ---------------------------------------------------------
  // False when a class of that name exists already.
  bool RegisterClass(WindowClass wc);
  bool IsClassRegistered(std::string_view name) const;

  // ---- Windows ---------------------------------------------------------
  // Creates a window: msg::kNcCreate (answer 0 refuses), msg::kCreate
  // (answer -1 refuses), msg::kSize and msg::kMove; then, with
  // ws_style::kVisible, shows it (a top-level window is also activated).
  // Returns 0 when the class is unknown, the parent of a child is missing,
  // or the window procedure refused.
  WindowId CreateWindow(const CreateParams& params);
  // Destroys the windows w owns, then w and its children: msg::kDestroy to w and then to its
  // children (parents first), msg::kNcDestroy to the children and then to w
  // (children first). Focus, activation, capture, the pointer confinement
  // and the caret held by any of them are released first; their timers and
  // queued messages go. False when w is not a window.
  bool DestroyWindow(WindowId w);
  bool IsWindow(WindowId w) const;

  WindowId Parent(WindowId w) const;  // 0 for top-level windows
  WindowId Owner(WindowId w) const;   // the owner of a top-level window, or 0
  // Children of w, top of the z-order first; w = 0 gives the top-level windows.
  std::vector<WindowId> Children(WindowId w) const;
  WindowId TopLevelOf(WindowId w) const;
  // True when owner owns w, directly or through w's owner.
  bool IsOwnedBy(WindowId w, WindowId owner) const;
  // True when w is a descendant of ancestor.
  bool IsDescendant(WindowId ancestor, WindowId w) const;
  std::string ClassName(WindowId w) const;
  int ControlId(WindowId w) const;
  WindowId ChildById(WindowId parent, int id) const;

  Style GetStyle(WindowId w) const;
  // Replaces the style bits (visibility, iconic and disabled bits are kept:
  // use ShowWindow and EnableWindow for them). The frame is drawn again.
  void SetStyle(WindowId w, Style style);
  Style GetExStyle(WindowId w) const;

  // Window words: one integer per byte offset 0 .. extra_bytes - 1 of the
  // class (each offset holds a whole integer of its own). Out-of-range
  // offsets read 0 and are not written. Set returns the old value.
  std::intptr_t GetWord(WindowId w, int offset) const;
  std::intptr_t SetWord(WindowId w, int offset, std::intptr_t value);

  std::string Title(WindowId w) const;
  void SetTitle(WindowId w, std::string_view title);

  // ---- Geometry --------------------------------------------------------
  Rect WindowRect(WindowId w) const;   // in the parent's client coordinates
  Rect DesktopRect(WindowId w) const;  // the same in desktop coordinates
  Rect ClientRect(WindowId w) const;   // {0, 0, width, height} of the client area
  Rect ClientRectInWindow(WindowId w) const;  // the client area in window coordinates
  Point ClientToDesktop(WindowId w, Point p) const;
  Point DesktopToClient(WindowId w, Point p) const;
  // Moves and sizes w (parent's client coordinates); msg::kSize when the size
  // changed, msg::kMove when the client origin moved. A changed size
  // invalidates the whole window; with repaint a plain move does too.
  bool MoveWindow(WindowId w, const Rect& rect, bool repaint = true);
  // The window size for a client size with w's style (scroll bars,
  // captions and frames included).
  Size WindowSizeForClient(Style style, Size client) const;

  // ---- Showing and the z-order ------------------------------------------
  // show::k* commands. Returns whether w was visible before.
  bool ShowWindow(WindowId w, int command);
  bool IsVisible(WindowId w) const;  // w and all its ancestors are shown
  bool IsIconic(WindowId w) const;
  bool IsZoomed(WindowId w) const;
  // Raises w among its siblings; a top-level window's owned windows come
  // up with it, above it (activation raises, so a dialog stays over its
  // owner). SendToBottom and PlaceBelow move only w, exactly as told.
  void BringToTop(WindowId w);
  void SendToBottom(WindowId w);
  // Places w directly below after (a sibling).
  void PlaceBelow(WindowId w, WindowId after);

  // ---- Activation, focus, enabling ---------------------------------------
  // The active window is a top-level window; focus is w or one of its
  // descendants (or no window, while the active one is iconic).
  WindowId ActiveWindow() const { return active_; }
  // Activates the top-level window of w: msg::kNcActivate and
  // msg::kActivate to the old and the new one; it comes to the top. Hidden
  // or disabled windows are refused (answer 0). Returns the old active one.
  WindowId SetActiveWindow(WindowId w);
  WindowId Focus() const { return focus_; }
  // Gives w the keyboard focus (activating its top-level window first):
  // msg::kKillFocus to the old one, msg::kSetFocus to w. 0 takes it from
  // every window. Refused (answer 0, nothing changes) for hidden or
  // disabled windows. Returns the old focus.
  WindowId SetFocus(WindowId w);
  // msg::kEnable when the state changes; disabling the focus (or one of its
  // ancestors) takes the focus away. Returns whether w was disabled before.
  bool EnableWindow(WindowId w, bool enable);
  bool IsEnabled(WindowId w) const;  // w and all its ancestors are enabled

  // ---- Hit-testing -------------------------------------------------------
  // The deepest shown window under a desktop point; disabled children give
  // their parent.
  WindowId WindowFromPoint(Point desktop) const;
  // The default answer to msg::kNcHitTest (hit::k*) for a desktop point.
  int HitTest(WindowId w, Point desktop) const;

  // ---- Messages ------------------------------------------------------------
  // Calls w's window procedure at once and returns its answer; 0 for a
  // missing window or past the send depth limit.
  LResult Send(WindowId w, MessageId m, WParam wp = 0, LParam lp = 0);
  // Queues a message; false when the queue is full (the message is lost) or
  // w is neither 0 nor a window.
  bool Post(WindowId w, MessageId m, WParam wp = 0, LParam lp = 0);
  // Asks the message loop to end: Get answers kQuit once nothing the filter
  // admits is queued before it.
  void PostQuit(int exit_code);
  // Takes the next message the filter admits: queued messages in order,
  // then quit, then paint (a shown window with an invalid area; it is not
  // taken out: painting validates the area), then a due timer. When none is there it waits for host events, never past the
  // deadline nor past the next timer, and answers kTimeout at the deadline.
  Wait Get(Message& out, const Filter& filter = {}, std::int64_t deadline = kNoDeadline);
  // Like Get without waiting; pm::kRemove takes the message out. False when
  // none is there.
  bool Peek(Message& out, const Filter& filter, unsigned flags);
  // Waits until a message is there or the deadline passes (true: one is there).
  bool WaitMessage(std::int64_t deadline = kNoDeadline);
  // Takes in the input the host has pending, without waiting: a program
  // that looks for a key between two steps of its work sees what was typed
  // meanwhile. False when the host says no input can come again.
  bool PollInput();
  // For key-down messages, queues the character messages the key makes to
  // be taken next; true when it did.
  bool Translate(const Message& m);
  // The first character Translate would make of a key-down message, or 0
  // when it makes none.
  int CharOf(const Message& m) const;
  // Hands a message to its window procedure (or to its timer procedure)
  // and returns the answer.
  LResult Dispatch(const Message& m);
  // The default handling of every message (def_window_proc.cc).
  LResult DefWindowProc(WindowId w, MessageId m, WParam wp, LParam lp);
  int send_depth() const { return send_depth_; }
  std::size_t queued() const { return queue_.size(); }
  std::size_t queue_capacity() const { return queue_.capacity(); }
  void set_queue_capacity(std::size_t n) { queue_.set_capacity(n); }
  std::size_t dropped_input() const { return dropped_input_; }

  // ---- Timers ----------------------------------------------------------------
  // Sets a timer of w (or, for w = 0, a new one, whose id is returned) that
  // gives msg::kTimer every ms milliseconds; with a procedure, dispatching
  // the message calls it instead of the window procedure. 0 on failure.
  std::uintptr_t SetTimer(WindowId w, std::uintptr_t id, std::int64_t ms, TimerProc proc = {});
  bool KillTimer(WindowId w, std::uintptr_t id);

  // ---- Painting --------------------------------------------------------------
  // Adds r (client coordinates; nullptr: the whole client area) to w's
  // invalid area; erase asks for msg::kEraseBackground at the paint.
  void Invalidate(WindowId w, const Rect* r = nullptr, bool erase = true);
  void Validate(WindowId w, const Rect* r = nullptr);
  // The invalid area's bounding box (client coordinates), empty when valid.
  Rect UpdateRect(WindowId w) const;
  // Sends msg::kPaint at once when w has an invalid area.
  void UpdateWindow(WindowId w);
  // Starts painting w: the surface is clipped to the invalid area and
  // drawn in client coordinates, the background is erased if asked for,
  // the caret is hidden, and the area becomes valid. Ends when the scope
  // goes.
  PaintScope BeginPaint(WindowId w);
  // Drawing outside a paint: w's canvas in client coordinates, clipped to
  // the client area. The drawing state (font, colours, pen, brush, modes)
  // persists from call to call. REQUIRES: IsWindow(w).
  Surface& ClientSurface(WindowId w);
  // The whole window's canvas (window coordinates, frame included), for
  // drawing non-client parts; its drawing state is not the client's.
  Surface& WindowSurface(WindowId w);
  // The retained canvas itself, in window coordinates (screenshots and
  // tests); nullptr when w is not a window.
  Canvas* WindowCanvas(WindowId w);
  // Scrolls w's client area (or the part rect of it) by dx, dy and
  // invalidates the uncovered strip.
  void ScrollClient(WindowId w, int dx, int dy, const Rect* rect = nullptr);
  // Draws what needs drawing of the frames and composes the desktop
  // through the host. Waits do it by themselves before they block.
  void Present();
  // A layer that changes what a window shows before it draws it (a console
  // keeps its output in its cell store and draws it in one go) sets this
  // hook: it is called with w before w's pixels are drawn into or read
  // through ClientSurface, WindowSurface, WindowCanvas, BeginPaint or
  // ScrollClient, and with 0 at the start of Present (all windows). The
  // hook may draw; drawing it does is not reported to it again. Empty
  // (the default): nothing is called.
  void SetBeforeDrawing(std::function<void(WindowId)> hook) { before_drawing_ = std::move(hook); }
  // Drawing is waiting for the hook: the next wait presents.
  void RequestPresent() { needs_present_ = true; }

  // ---- Scroll bars -------------------------------------------------------------
  void SetScrollRange(WindowId w, int which, int min, int max, bool redraw = true);
  int SetScrollPos(WindowId w, int which, int pos, bool redraw = true);  // the old position
  ScrollInfo GetScrollInfo(WindowId w, int which) const;

  // ---- The system menu -----------------------------------------------------------
  // Whether a system command (sc::k*) can be chosen from w's system menu
  // (its caption boxes, Alt+F4 and a double click on the menu box follow it).
  void EnableSystemCommand(WindowId w, WParam command, bool enable);
  bool IsSystemCommandEnabled(WindowId w, WParam command) const;
  // The menus layer shows the system menu through this: (window, desktop
  // point). Without one, a click on the menu box does nothing.
  void SetSystemMenuHandler(std::function<void(WindowId, Point)> handler);

  // ---- The menu bar ------------------------------------------------------------
  // The menus layer draws and runs menu bars; the window system keeps their
  // room in the frame (below the caption), hit-tests it as hit::kMenu and
  // hands it the presses and the menu keys.
  struct MenuBarHooks {
    // Draws w's bar; the surface is w's window surface, bar in window
    // coordinates. Called whenever the frame is drawn.
    std::function<void(WindowId w, Surface& s, const Rect& bar)> paint;
    // A press on the bar (desktop point).
    std::function<void(WindowId w, Point desktop)> press;
    // F10 (ch 0) or Alt with a character (its mnemonic) on a window with a bar.
    std::function<void(WindowId w, int ch)> key;
  };
  void SetMenuBarHooks(MenuBarHooks hooks);
  // Gives w a bar of the given height (0: none); the client area shrinks
  // (msg::kSize) and the frame is drawn again.
  void SetMenuBarHeight(WindowId w, int height);
  int MenuBarHeight(WindowId w) const;
  Rect MenuBarRect(WindowId w) const;  // window coordinates; empty without a bar

  // The window that host close requests reach (as sc::kClose) and that the
  // session end asks first; the first top-level window unless set.
  void SetMainWindow(WindowId w) { main_window_ = w; }
  WindowId MainWindow() const;

  // ---- Caret ---------------------------------------------------------------------
  // One caret for the whole system, owned by a window: created hidden, shown
  // when the hide count drops to 0, blinking while shown. A width of 0 means
  // the border width.
  bool CreateCaret(WindowId w, Size size);
  void DestroyCaret();
  bool ShowCaret(WindowId w);
  bool HideCaret(WindowId w);
  void SetCaretPos(Point client);
  Point CaretPos() const { return caret_.pos; }
  WindowId CaretOwner() const { return caret_.owner; }
  bool CaretShown() const { return caret_.owner != 0 && caret_.hide_count == 0; }
  // True while the caret is shown and in the visible phase of its blink.
  bool CaretDrawn() const;
  int CaretBlinkTime() const { return options_.caret_blink_ms; }
  void SetCaretBlinkTime(int ms);

  // ---- Pointer and keys ----------------------------------------------------------
  void SetPointer(PointerShape shape);
  PointerShape Pointer() const { return pointer_; }
  Point PointerPos() const { return pointer_pos_; }
  void SetPointerPos(Point desktop);
  // Every mouse message goes to w as a client message until released.
  WindowId SetCapture(WindowId w);
  void ReleaseCapture();
  WindowId Capture() const { return capture_; }
  // Keeps the pointer inside area (desktop) on behalf of owner; released
  // by FreePointer or when owner is destroyed.
  void ConfinePointer(WindowId owner, const Rect& area);
  void FreePointer();
  std::optional<Rect> PointerConfinement() const;
  // The state of a key or mouse button: bit 0x8000 while down, bit 1
  // toggled by each press (Caps Lock and the like).
  std::uint16_t KeyState(int vk) const;

  // ---- Metrics and colours --------------------------------------------------------
  int Metric(int index) const;
  Color SysColor(int index) const;
  void SetSysColor(int index, Color c);
  Color DesktopColor() const { return SysColor(syscolor::kBackground); }

 private:
  friend class PaintScope;
  friend class WindowView;
  struct Window;
  struct ClassRec;
  struct NcLayout;

  // InputSink: host input arrives here (input.cc).
  void OnKey(const KeyEvent& event) override;
  void OnMouse(const MouseEvent& event) override;
  void OnCloseRequest() override;
  void OnEndSession() override;

  Window* Find(WindowId w);
  const Window* Find(WindowId w) const;
  std::vector<WindowId>& SiblingList(WindowId parent);
  WindowId NewId();
  void SendDestroyMessages(WindowId w);
  void FreeWindow(WindowId w);
  void ReleaseHeldBy(WindowId w);
  WindowId NextActivationCandidate(WindowId leaving) const;
  void ActivateInternal(WindowId top, int how);
  void ShowInternal(Window& win, bool visible);
  void Minimize(Window& win);
  void Maximize(Window& win, const MinMaxInfo& mmi);
  void SizeMessages(WindowId w, Size old_client, Point old_origin, bool force);
  void ResizeCanvas(Window& win);
  NcLayout Layout(const Window& win) const;
  void PaintNonClient(WindowId w);
  void PaintFrames();
  bool TakePaint(Message& out, const Filter& f);
  void QueueInput(const Message& m);
  void RouteMouse(const MouseEvent& event);
  WParam MouseKeys(const MouseEvent& event);
  std::int64_t NextWake(const Filter& f, std::int64_t deadline) const;
  void StepCaretBlink();
  void TrackMoveSize(WindowId w, int hit_code);
  void TrackScrollBar(WindowId w, int which, Point desktop);
  LResult DefaultSysCommand(WindowId w, WParam command, LParam lp);
  LResult DefaultNcButtonDown(WindowId w, int hit_code, LParam lp);
  LResult DefaultSetCursor(WindowId w, WParam wp, LParam lp);
  void RepaintFrame(WindowId w);
  Surface& View(Window& win, bool client);
  // Calls the before-drawing hook unless it is running.
  void BeforeDrawing(WindowId w);

  Host& host_;
  TickClock& clock_;
  WindowSystemOptions options_;
  std::map<std::string, std::shared_ptr<ClassRec>> classes_;  // keyed by upper-case name
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::vector<WindowId> top_level_;  // top of the z-order first
  MessageQueue queue_;
  TimerTable timers_;
  bool quit_pending_ = false;
  int quit_code_ = 0;
  WindowId next_id_ = 0;
  WindowId active_ = 0;
  WindowId focus_ = 0;
  WindowId capture_ = 0;
  WindowId main_window_ = 0;
  int send_depth_ = 0;
  std::size_t dropped_input_ = 0;
  bool needs_present_ = true;
  std::function<void(WindowId)> before_drawing_;
  bool in_before_drawing_ = false;
  struct Caret {
    WindowId owner = 0;
    Size size;
    Point pos;
    int hide_count = 1;
    bool phase_on = true;
    std::int64_t next_blink = 0;
  } caret_;
  PointerShape pointer_ = PointerShape::kArrow;
  Point pointer_pos_;
  WindowId confine_owner_ = 0;
  Rect confine_area_;
  std::optional<Rect> tracking_outline_;  // a window being moved or sized (desktop)
  std::array<std::uint16_t, key::kCount> key_state_{};
  std::array<int, sm::kCount> metrics_;
  std::array<Color, syscolor::kCount> colors_;
  std::function<void(WindowId, Point)> system_menu_handler_;
  MenuBarHooks menu_bar_;
  // Alt went down with no key after it yet: its release opens the menu bar
  // as F10 does (added with the menus layer).
  bool alt_tap_ = false;
};

// A paint in progress (see WindowSystem::BeginPaint). Movable; ends when it
// goes out of scope.
class PaintScope {
 public:
  PaintScope(PaintScope&& other) noexcept;
  PaintScope& operator=(PaintScope&&) = delete;
  ~PaintScope();

  // The client surface clipped to the paint area. REQUIRES: valid().
  Surface& surface();
  // The area to paint, client coordinates (empty when nothing was invalid).
  const Rect& paint_rect() const { return rect_; }
  // True when the background still needs erasing (its erase answered 0).
  bool erase() const { return erase_; }
  bool valid() const { return ws_ != nullptr; }

 private:
  friend class WindowSystem;
  PaintScope(WindowSystem* ws, WindowId w, Rect rect, bool erase)
      : ws_(ws), window_(w), rect_(rect), erase_(erase) {}
  WindowSystem* ws_;
  WindowId window_;
  Rect rect_;
  bool erase_;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_WINDOW_SYSTEM_H_
