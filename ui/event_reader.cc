/*
 * Turns queued window messages into the program's keys and events. WaitEvent peeks first and then
 * splits the flow: keyboard messages stay queued for ReadKey, while the rest are taken out and
 * classified by TranslateEvent, whose answer means dispatch, event or already handled. Results are
 * left in the shared state_, which the client refreshes through SyncState before keys are read or
 * events awaited. Dragging is separate: Track runs its own message loop until the button or an
 * ending key, drawing an XOR outline that must be erased exactly as it was drawn.
 */
#include "ui/event_reader.h"

#include <algorithm>
#include <cstdlib>

#include "ui/key_codes.h"

namespace kr::ui {
namespace {

namespace msg = ws::msg;
namespace key = ws::key;

// The bounds must agree with IsKeyboardMessage: WaitEvent peeks without a filter and then relies
// on ReadKey to remove the message it saw. A message inside one range but outside the other would
// stay at the head of the queue.
constexpr ws::Filter kKeyMessages{0, msg::kKeyDown, msg::kChar};
// CommandEvent hands control ids from here up to TakeGetControl. Menu ids are not affected,
// because a source of 0 is tested first.
constexpr int kGetControlFirst = 1200;
constexpr std::string_view kQuitMessage = "Exit Korvel";

// Double-click messages count as presses, so the second press of a fast pair is handled like the
// first.
bool IsButtonDown(ws::MessageId m) {
  return m == msg::kLButtonDown || m == msg::kRButtonDown || m == msg::kMButtonDown ||
         m == msg::kLButtonDblClk || m == msg::kRButtonDblClk || m == msg::kMButtonDblClk;
}

bool IsButtonUp(ws::MessageId m) {
  return m == msg::kLButtonUp || m == msg::kRButtonUp || m == msg::kMButtonUp;
}

// The halves are read as signed because a captured mouse can report positions left of or above the
// client area.
ws::Point PointOf(ws::LParam lp) { return {ws::LowSigned(lp), ws::HighSigned(lp)}; }

// The top-left pixel of cell (row, col) in a client area.
ws::Point PixelOf(const CellGrid& g, int row, int col) {
  // The inverse of CellOf, with the same 4-pixel margin. With 8 by 16 cells and first_column 2,
  // row 3 and column 10 give (68, 52), and CellOf turns that back into row 3, column 10.
  return {(col - g.first_column) * g.char_width + 4, row * g.line_height + 4};
}

}  // namespace

EventReader::~EventReader() { EndOfProgram(); }

// ---- Keys ----

bool EventReader::IsKeyboardMessage(ws::MessageId m) const {
  return m >= msg::kKeyDown && m <= msg::kChar;
}

// The code of a key-down or character message; a key-down's help signals
// reach the main window here.
TranslatedKey EventReader::Translated(const ws::Message& m) const {
  // The 0x8000 bit says the key is down now; the mask leaves out the toggle bit that KeyState can
  // also carry.
  KeyModifiers mods;
  mods.shift = (ws_.KeyState(key::kShift) & 0x8000) != 0;
  mods.ctrl = (ws_.KeyState(key::kControl) & 0x8000) != 0;
  mods.alt = (ws_.KeyState(key::kAlt) & 0x8000) != 0;
  return TranslateKey(static_cast<int>(m.wparam), mods, client_.HelpMode(),
                      pass_shift_insert_delete_);
}

// Sends the help signals as a side effect, which is why PeekKey calls Translated instead: looking
// at a key must not switch help mode.
int EventReader::KeyCodeOf(const ws::Message& m) {
  if (m.message == msg::kChar) return static_cast<int>(m.wparam);
  const TranslatedKey t = Translated(m);
  if (t.signal == KeySignal::kHelpOn) ws_.Send(ws_.MainWindow(), msg::kPrivateHelpOn);
  if (t.signal == KeySignal::kHelpOff) ws_.Send(ws_.MainWindow(), msg::kPrivateHelpOff);
  return t.code;
}

// A letter takes two calls. Its key-down has code 0, so it is translated and dispatched and the
// answer is 0; the character message made by that translation gives the code on a later call.
int EventReader::ReadKey() {
  client_.SyncState(state_);
  ws::Message m;
  if (!ws_.Peek(m, kKeyMessages, ws::pm::kRemove)) return 0;
  if (m.message == msg::kKeyUp) {
    ws_.Translate(m);
    ws_.Dispatch(m);
    return 0;
  }
  const int code = KeyCodeOf(m);
  // The filter is asked only about keys that have a code. On 0 the key hook gets its chance before
  // the code is returned; -2 drops the message undispatched; another code replaces the key; -1,
  // like a key without a code, goes on to Translate and Dispatch.
  const int answer = code != 0 ? client_.ControlFilter(m, code) : 0;
  if (answer == 0 && code != 0) return RunKeyHook(code) ? 0 : code;
  if (answer == -2) return 0;
  if (answer != 0 && answer != -1) return answer;
  ws_.Translate(m);
  ws_.Dispatch(m);
  return 0;
}

// Neither the control filter nor the key hook is asked, so a key reported here may still give 0
// from ReadKey. A key-up at the head of the queue answers 0 even when a key-down waits behind it.
int EventReader::PeekKey() {
  ws::Message m;
  if (!ws_.Peek(m, kKeyMessages, ws::pm::kNoRemove)) return 0;
  if (m.message == msg::kChar) return static_cast<int>(m.wparam);
  if (m.message != msg::kKeyDown) return 0;
  const int code = Translated(m).code;
  // A key without a code of its own (a letter, Esc) is the character its
  // translation will make.
  return code != 0 ? code : ws_.CharOf(m);
}

bool EventReader::RunKeyHook(int key) {
  if (!client_.ProgramRunning()) return false;
  std::uint16_t proc = 0;
  if (key == keycode::kEscape) proc = state_.escape;
  // The index relies on the F1-F10 codes being consecutive: kF1 + 2 picks slot 2, the procedure of
  // F3.
  if (key >= keycode::kF1 && key <= keycode::kF10) proc = state_.function_keys[key - keycode::kF1];
  if (proc == 0) return false;
  // The cursor comes back also when the procedure's error leaves it early.
  struct CursorKept {
    EventClient& c;
    explicit CursorKept(EventClient& client) : c(client) { c.SaveCursor(); }
    ~CursorKept() { c.RestoreCursor(); }
  } kept(client_);
  client_.RunProcedure(proc);
  return true;
}

// ---- Events ----

int EventReader::WaitEvent(std::int64_t deadline) {
  client_.SyncState(state_);
  state_.kind = event::kNone;
  while (state_.kind == event::kNone) {
    ws::Message next;
    // The deadline is looked at only when the queue is empty, so an event already pending is
    // reported even if the deadline has passed.
    if (!ws_.Peek(next, {}, ws::pm::kNoRemove)) {
      client_.BannerStep();
      // Tested after BannerStep, so a program that only polls with CheckEvent still keeps its
      // banners moving.
      if (state_.check_only) break;
      const std::int64_t now = ws_.clock().NowMs();
      if (now >= deadline) break;
      // Waits wake for the banner's next step too, so that it never stands
      // still while nothing arrives.
      const std::int64_t wake = std::min(deadline, client_.NextBannerStep());
      // With a deadline at 5000 and a banner step due at 1200, the wait lasts until 1200, then the
      // loop steps the banner and waits again. A failed wait before the wake time is no timeout:
      // it means that no input can come.
      if (!ws_.WaitMessage(wake) && ws_.clock().NowMs() < wake) {
        client_.InputEnded();
        break;
      }
      continue;
    }
    if (IsKeyboardMessage(next.message)) {
      // Set before ReadKey so that a change made while it runs, such as by a nested wait in a
      // key's procedure, can be seen afterwards. If the kind is unchanged and no key came, it goes
      // back to kNone and the loop continues.
      state_.kind = event::kKey;
      const int k = ReadKey();
      if (k != 0) {
        ++state_.keystrokes;
        state_.last_key = k;
        break;
      }
      if (state_.kind != event::kKey) break;  // reading it made another event
      state_.kind = event::kNone;
      continue;
    }
    ws::Message m;
    // The current time as deadline keeps Get from blocking. The quit message comes back as a
    // result other than kMessage, so it is recognised by the message number.
    if (ws_.Get(m, {}, ws_.clock().NowMs()) != ws::Wait::kMessage) {
      if (m.message == msg::kQuit) {
        client_.EndProgram(kQuitMessage);
        break;
      }
      continue;
    }
    const int answer = TranslateEvent(m);
    // A negative answer matches neither branch: the kind stays kNone and the loop takes the next
    // message.
    if (answer == 0) {
      ws_.Translate(m);
      ws_.Dispatch(m);
    } else if (answer > 0) {
      state_.kind = answer;
    }
  }
  if (state_.kind == event::kNone) {
    // The focus goes back to the output window unless a control of a
    // program window holds it.
    ws::WindowId out = client_.OutputWindow();
    ws::WindowId focus = ws_.Focus();
    // Only a window with a parent counts as a control, so focus on another top-level window, or on
    // none, is moved to the output window.
    const bool control_has_it = focus != 0 && ws_.Parent(focus) != 0 &&
                                client_.IsProgramWindow(ws_.TopLevelOf(focus));
    if (out != 0 && focus != out && !control_has_it) ws_.SetFocus(out);
  }
  return state_.kind;
}

int EventReader::CheckEvent() {
  state_.check_only = true;
  const int kind = WaitEvent();
  state_.check_only = false;
  return kind;
}

int EventReader::WaitKey(std::int64_t deadline) {
  return WaitEvent(deadline) == event::kKey ? state_.last_key : 0;
}

// A negative wait also looks just once. An event of another kind ends the wait early and gives 0,
// even if time remains.
int EventReader::Inkey(std::int64_t wait_ms) {
  const int kind = wait_ms <= 0 ? CheckEvent() : WaitEvent(ws_.clock().NowMs() + wait_ms);
  return kind == event::kKey ? InkeyCode(state_.last_key) : 0;
}

int EventReader::TranslateEvent(const ws::Message& m) {
  switch (m.message) {
    case msg::kCommand:
    case msg::kPrivateCommand:
      return CommandEvent(m);
    case msg::kPrivateClose:
      state_.window_name = client_.WindowName(m.window);
      return event::kCloseRequest;
    // Posted by MouseDownEvent for a press in a program window other than the output window, hence
    // the kElsewhere state.
    case msg::kPrivateClick:
      RecordMouse(m.window, m.lparam, mouse_state::kElsewhere);
      return event::kMouse;
    case msg::kPrivateVScroll:
    case msg::kPrivateHScroll:
      return ScrollEvent(m);
    case msg::kPrivateMoved:
    case msg::kPrivateSized: {
      const bool moved = m.message == msg::kPrivateMoved;
      if ((state_.mask & (moved ? event_mask::kMove : event_mask::kSize)) == 0) return -1;
      // lParam: column (or columns) low, row (or rows) high, in cells.
      state_.params = {ws::HighSigned(m.lparam) - (moved ? 2 : 0), ws::LowSigned(m.lparam), 0};
      state_.window_name = client_.WindowName(m.window);
      return moved ? event::kMoved : event::kSized;
    }
    case msg::kPrivateActivated:
      return ActivatedEvent(m);
    case msg::kPrivatePrintCancelled:
      return (state_.mask & event_mask::kClose) != 0 ? event::kPrintCancelled : -1;
    default:
      break;
  }
  if (IsButtonDown(m.message)) return MouseDownEvent(m);
  // A release ends the press that was recorded. After a press in the output window the release
  // position replaces the click's; after one elsewhere the click's position is kept. The answer is
  // still 0, so the window gets the release too.
  if (IsButtonUp(m.message) && state_.mouse != mouse_state::kUp) {
    if (state_.mouse == mouse_state::kInOutputWindow) RecordMouse(m.window, m.lparam, state_.mouse);
    state_.mouse = mouse_state::kUp;
  }
  return 0;
}

// Menus (a source of 0), GET controls, and other controls' clicks.
int EventReader::CommandEvent(const ws::Message& m) {
  const int id = static_cast<int>(m.wparam & 0xFFFF);
  const auto control = static_cast<ws::WindowId>(ws::LowWord(m.lparam));
  const int notification = ws::HighWord(m.lparam);
  if (control == 0) {
    if ((state_.mask & event_mask::kMenu) == 0) return 0;
    if (!client_.MenuCondition(id)) return -1;
    // Item id 203 becomes position 2, item 3.
    state_.params = {id / 100, id % 100, 0};
    return event::kMenu;
  }
  if (id >= kGetControlFirst) return client_.TakeGetControl(id) ? event::kControl : -1;
  if (notification == 0 || notification == 5) {
    std::string caption = ws_.Title(control);
    // The room includes the NUL, so a caption of 62 bytes or more is cut to 61.
    if (caption.size() >= kCaptionRoom) caption.resize(kCaptionRoom - 1);
    state_.caption = std::move(caption);
    state_.window_name = client_.WindowName(ws_.TopLevelOf(control));
    if (ws::WindowId out = client_.OutputWindow(); out != 0) ws_.SetFocus(out);
    return event::kControl;
  }
  if (notification >= 1 && notification <= 4 && client_.RedrawButton(control, notification)) return -1;
  return 0;
}

int EventReader::MouseDownEvent(const ws::Message& m) {
  const ws::WindowId out = client_.OutputWindow();
  if (m.window == out) {
    // Comes before the mouse bit is tested, so a click moves to a GET field even when mouse events
    // are off. The mask decides only whether the program hears of it.
    if (client_.ReadActive() && client_.ClickGet(m.window, PointOf(m.lparam)))
      return (state_.mask & event_mask::kGetClick) != 0 ? event::kGetClicked : -1;
    if ((state_.mask & event_mask::kMouse) == 0) return 0;
    RecordMouse(m.window, m.lparam, mouse_state::kInOutputWindow);
    // WaitEvent does not dispatch a message that became an event, so the window gets its press
    // here.
    ws_.Dispatch(m);
    return event::kMouse;
  }
  // Clicks on the output window's own controls are theirs.
  const ws::WindowId top = ws_.TopLevelOf(m.window);
  if (top == out) return 0;
  if ((state_.mask & event_mask::kMouse) != 0 && client_.IsProgramWindow(top)) {
    // The press itself is not dispatched; the posted message comes round through TranslateEvent
    // and is recorded there.
    ws_.Post(m.window, msg::kPrivateClick, m.wparam, m.lparam);
    return -1;
  }
  return 0;
}

// Kept quirk: the end-of-scroll that follows every arrow click repeats the
// click's code, so one click gives two scroll events.
int EventReader::ScrollEvent(const ws::Message& m) {
  if (client_.BrowseScroll(m)) return -1;
  int code = static_cast<int>(m.wparam & 0xFFFF);
  // An arrow click with code 1 reports 2 as its second parameter, and the end-scroll reports 2
  // again. last_scroll is cleared first, so a further end-scroll gives nothing; neither does one
  // that follows a thumb position.
  if (code == static_cast<int>(ws::sb::kEndScroll)) {
    const int last = state_.last_scroll;
    state_.last_scroll = -1;
    if (last < 0 || last == static_cast<int>(ws::sb::kThumbPosition)) return -1;
    code = last;
  } else if (code > static_cast<int>(ws::sb::kThumbPosition)) {
    return -1;
  } else {
    state_.last_scroll = code;
  }
  // Only a thumb position is counted from 1: position 9 is reported as 10.
  const int pos = ws::LowSigned(m.lparam) + (code == static_cast<int>(ws::sb::kThumbPosition) ? 1 : 0);
  state_.params = {m.message == msg::kPrivateVScroll ? 2 : 1, code + 1, pos};
  state_.window_name = client_.WindowName(m.window);
  return event::kScroll;
}

int EventReader::ActivatedEvent(const ws::Message& m) {
  if (client_.TakesFocusOnly(m.window)) {
    ws_.SetFocus(m.window);
    return -1;
  }
  const bool read = client_.ReadActive();
  // With the initial mask 0x1E the mouse bit is set and the activate bit is not, so an activation
  // is swallowed and the output window stays as it was. The output window follows the activation
  // only when the mouse bit is off and no READ is active.
  if ((state_.mask & event_mask::kMouse) != 0 || read) {
    if (read) {
      if (ws::WindowId out = client_.OutputWindow(); out != 0) ws_.SetFocus(out);
    }
    if ((state_.mask & event_mask::kActivate) == 0) return -1;
    state_.window_name = client_.WindowName(m.window);
    return event::kActivated;
  }
  client_.SetOutputWindow(m.window);
  ws_.SetFocus(m.window);
  return -1;
}

// The cell is worked out with the grid of w itself, but the name is that of its top-level window,
// since w may be a child.
void EventReader::RecordMouse(ws::WindowId w, ws::LParam lp, int state) {
  const ws::Point p = PointOf(lp);
  state_.mouse_x = p.x;
  state_.mouse_y = p.y;
  CellOf(client_.GridOf(w), p, &state_.mouse_row, &state_.mouse_col);
  state_.window_name = client_.WindowName(ws_.TopLevelOf(w));
  state_.mouse = state;
}

// Division truncates toward zero, so with 8-pixel characters x from -3 to 11 falls in the first
// column and 12 starts the next. The lower limit of 1 prevents division by zero for a grid without
// metrics.
void EventReader::CellOf(const CellGrid& g, ws::Point p, int* row, int* col) {
  *col = (p.x - 4) / std::max(1, g.char_width) + g.first_column;
  *row = (p.y - 4) / std::max(1, g.line_height);
}

// ---- Stuffed keys, the pointer ----

std::size_t EventReader::Keyboard(std::string_view text) {
  const ws::WindowId out = client_.OutputWindow();
  std::size_t posted = 0;
  for (char c : text) {
    // The cast keeps bytes above 127 from being sign-extended: 0xE9 is posted as 233, not as a
    // negative number.
    if (ws_.Post(out, msg::kChar, static_cast<std::uint8_t>(c), 1)) ++posted;
  }
  return posted;
}

void EventReader::DiscardKeys() {
  ws::Message m;
  // Nothing is translated, so a dropped key-down never makes its character.
  while (ws_.Peek(m, kKeyMessages, ws::pm::kRemove)) {
  }
}

void EventReader::SetPointerShape(int n) {
  using ws::PointerShape;
  PointerShape shape = PointerShape::kArrow;
  switch (n) {
    case 1: shape = PointerShape::kCross; break;
    case 2: shape = PointerShape::kWait; break;
    case 3: case 4: case 5: shape = PointerShape::kUpArrow; break;  // Finger, Hand, Another
    case 6: shape = PointerShape::kUpArrow; break;                  // Help
    case 7: shape = PointerShape::kIBeam; break;
    case 8: case 9: case 10: case 11: shape = PointerShape::kCross; break;  // Box, Check, Radio, Money
    case 12: shape = PointerShape::kSizeNwse; break;
    case 13: shape = PointerShape::kSizeAll; break;
    case 14:
      if (ws_.Pointer() == PointerShape::kHidden) ws_.SetPointer(shape_before_hide_);
      return;
    case 15:
      // Hiding twice must not store kHidden as the shape to bring back: options 2, 15, 15, 14 end
      // with the wait shape. With 2, 15, 7, 14 the I-beam appears, because a shape chosen
      // meanwhile is remembered.
      if (ws_.Pointer() != PointerShape::kHidden) shape_before_hide_ = ws_.Pointer();
      ws_.SetPointer(PointerShape::kHidden);
      return;
    default: break;
  }
  if (ws_.Pointer() == PointerShape::kHidden) {
    shape_before_hide_ = shape;  // a hidden pointer stays hidden until shown
    return;
  }
  ws_.SetPointer(shape);
}

void EventReader::TrapCursor(bool on) {
  const ws::WindowId out = client_.OutputWindow();
  if (!on || out == 0 || !ws_.IsWindow(out)) {
    // Frees only a confinement made here, as trapped_ records.
    if (trapped_) ws_.FreePointer();
    trapped_ = false;
    return;
  }
  const ws::Rect client = ws_.ClientRect(out);
  const ws::Point origin = ws_.ClientToDesktop(out, {0, 0});
  // The client rectangle starts at the window's own origin, so it is shifted to desktop
  // coordinates before confining.
  ws_.ConfinePointer(out, client.Offset(origin.x, origin.y));
  trapped_ = true;
}

void EventReader::EndOfProgram() {
  if (trapped_) ws_.FreePointer();
  trapped_ = false;
}

// ---- Dragging ----

bool EventReader::Inside(ws::WindowId w, const CellRect& r, const CellGrid& g) const {
  const ws::Rect client = ws_.ClientRect(w);
  const ws::Point a = PixelOf(g, r.top, r.left);
  const ws::Point b = PixelOf(g, r.bottom, r.right);
  // A line's ends may come in either order, hence the minimum and maximum. With 8-pixel
  // characters, no scroll and a client width of 640, column 79 (pixel 636) passes and column 80
  // (pixel 644) does not.
  return std::min(r.top, r.bottom) >= 0 && std::min(r.left, r.right) >= g.first_column &&
         std::max(a.x, b.x) <= client.right && std::max(a.y, b.y) <= client.bottom;
}

// Drawn twice, the outline is gone: the drawing is XOR.
void EventReader::DrawOutline(ws::WindowId w, const CellRect& r, bool line, const CellGrid& g) {
  ws::Surface& s = ws_.ClientSurface(w);
  s.SetRasterMode(ws::RasterMode::kXor);
  s.SelectPen(line ? ws::Pen{ws::PenStyle::kDot, 1, {255, 255, 255}}
                   : ws::Pen{ws::PenStyle::kDash, 5, {255, 255, 255}});
  const ws::Point a = PixelOf(g, r.top, r.left);
  const ws::Point b = PixelOf(g, r.bottom, r.right);
  if (line) {
    s.MoveTo(a);
    s.LineTo(b);
  } else {
    s.MoveTo(a);
    s.LineTo({b.x, a.y});
    s.LineTo(b);
    s.LineTo({a.x, b.y});
    s.LineTo(a);
  }
  // Mode and pen are put back, or later drawing on this surface would be XORed as well.
  s.SetRasterMode(ws::RasterMode::kCopy);
  s.SelectPen(ws::Pen{});
}

bool EventReader::TrackRect(CellRect* r, bool move) {
  // Equal edges are accepted, so a rectangle may begin as a single cell.
  if (r->bottom < r->top || r->right < r->left) return false;
  return Track(r, false, move);
}

void EventReader::TrackLine(CellRect* line) {
  Track(line, true, false);
  const CellGrid g = client_.GridOf(client_.OutputWindow());
  const int dx = std::abs(line->right - line->left) * g.char_width;
  const int dy = std::abs(line->bottom - line->top) * g.line_height;
  // Lengths are compared in pixels, because cells are not square: with 8 by 16 cells, 5 columns
  // (40) against 3 rows (48) make a vertical line. A tie goes to horizontal. The first end fixes
  // the row or column that is kept.
  if (dx >= dy) {
    line->bottom = line->top;
    if (line->right < line->left) std::swap(line->left, line->right);
  } else {
    line->right = line->left;
    if (line->bottom < line->top) std::swap(line->top, line->bottom);
  }
}

// The tracking loop of both forms; false when no output window exists.
bool EventReader::Track(CellRect* r, bool line, bool move) {
  const ws::WindowId w = client_.OutputWindow();
  if (w == 0 || !ws_.IsWindow(w)) return true;
  const CellGrid g = client_.GridOf(w);
  CellRect cur = *r;
  // The pointer goes to the corner being dragged, or the top edge's middle.
  const ws::Point grip = move ? ws::Point{(PixelOf(g, cur.top, cur.left).x + PixelOf(g, cur.top, cur.right).x) / 2,
                                          PixelOf(g, cur.top, cur.left).y}
                              : PixelOf(g, cur.bottom, cur.right);
  ws_.SetPointerPos(ws_.ClientToDesktop(w, grip));
  const CellRect start = cur;
  int grip_row = 0, grip_col = 0;
  // The cell under the grip is the reference for moves. With the grip at column 20 and the pointer
  // at 23, the rectangle is placed 3 columns right of start, not of cur, so rejected steps cause
  // no drift.
  CellOf(g, grip, &grip_row, &grip_col);
  DrawOutline(w, cur, line, g);
  // Moves to `next` are taken when they keep the outline inside the client
  // area (and a rectangle upright); others beep.
  auto step = [&](CellRect next) {
    if (!Inside(w, next, g) || (!line && (next.bottom < next.top || next.right < next.left))) {
      client_.Beep();
      return;
    }
    // Mouse moves within one cell end here without redrawing.
    if (next == cur) return;
    // The old outline has to be erased while cur still holds it; only then may cur change.
    DrawOutline(w, cur, line, g);
    cur = next;
    DrawOutline(w, cur, line, g);
  };
  // Without move only the second corner shifts: one step right takes columns 5-20 to 5-21, with
  // move to 6-21.
  auto shifted = [&](int drow, int dcol) {
    CellRect n = cur;
    if (move) {
      n.top += drow;
      n.left += dcol;
    }
    n.bottom += drow;
    n.right += dcol;
    return n;
  };
  // Capture brings the button release here even when it happens outside the window; without it the
  // drag could miss its end.
  if (mouse_present_) ws_.SetCapture(w);
  for (bool done = false; !done;) {
    ws::Message m;
    const ws::Wait got = ws_.Get(m);
    if (got != ws::Wait::kMessage) {
      if (got == ws::Wait::kNoMoreInput) client_.InputEnded();
      break;
    }
    // The release position is tried as a last step, and the drag ends even if that step is
    // refused.
    if (mouse_present_ && (m.message == msg::kMouseMove || IsButtonUp(m.message))) {
      int row = 0, col = 0;
      CellOf(g, PointOf(m.lparam), &row, &col);
      CellRect next = cur;
      if (move) {
        next = start;
        next.top += row - grip_row;
        next.bottom += row - grip_row;
        next.left += col - grip_col;
        next.right += col - grip_col;
      } else {
        next.bottom = row;
        next.right = col;
      }
      step(next);
      done = IsButtonUp(m.message);
    } else if (!mouse_present_ && m.message == msg::kKeyDown) {
      switch (static_cast<int>(m.wparam)) {
        case key::kUp: step(shifted(-1, 0)); break;
        case key::kDown: step(shifted(1, 0)); break;
        case key::kLeft: step(shifted(0, -1)); break;
        case key::kRight: step(shifted(0, 1)); break;
        case key::kReturn: case key::kEscape: case key::kSpace: done = true; break;
        default: client_.Beep(); break;
      }
    } else if (m.message == msg::kPaint || m.message == msg::kTimer) {
      // This loop replaces the normal dispatching while it runs, so paints and timers are passed
      // on here; other messages not used for the drag are dropped.
      ws_.Dispatch(m);
    }
  }
  if (mouse_present_) ws_.ReleaseCapture();
  // The last drawing of the outline is the erasing one, also when the loop ended for lack of
  // input.
  DrawOutline(w, cur, line, g);
  *r = cur;
  return true;
}

}  // namespace kr::ui
