// Windows: classes, creation and destruction, words and titles, geometry,
// showing, the z-order, activation, focus and enabling.
#include "platform/ws/window_system.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/ws/window_internal.h"

namespace kr::ws {

namespace {

// Class names are stored and looked up through this key, so "Edit" and "EDIT" name one class. The
// cast to unsigned char is needed because std::toupper is undefined for the negative values a
// plain char can hold for bytes above 127.
std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Counts sends in progress, also when a window procedure throws.
class DepthGuard {
 public:
  // Holds a reference to the caller's counter, so the guard must not outlive it. Copying is
  // deleted because a second destructor run would take the count down twice for one increment.
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

std::int64_t SteadyTickClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WindowSystem::WindowSystem(Host& host, TickClock& clock, const WindowSystemOptions& options)
    : host_(host),
      clock_(clock),
      options_(options),
      queue_(options.queue_capacity),
      metrics_(DefaultMetrics(options.desktop)),
      colors_(DefaultColors()) {
  host_.CreateDesktop(options_.desktop);
}

// No destroy messages are sent here: windows still alive are dropped with their records, and their
// procedures do not hear of it.
WindowSystem::~WindowSystem() {
  // The pointer is never left confined or captured when the program ends.
  FreePointer();
  capture_ = 0;
}

// ---- Classes -----------------------------------------------------------------

bool WindowSystem::RegisterClass(WindowClass wc) {
  // An empty name or one already registered in any letter case is refused, and the first
  // registration stays as it was. A negative extra_bytes is raised to 0 because CreateWindow casts
  // it to an unsigned size for the words array.
  std::string key = UpperName(wc.name);
  if (key.empty() || classes_.count(key) != 0) return false;
  wc.extra_bytes = std::max(wc.extra_bytes, 0);
  classes_[key] = std::make_shared<ClassRec>(ClassRec{std::move(wc)});
  return true;
}

bool WindowSystem::IsClassRegistered(std::string_view name) const {
  return classes_.count(UpperName(name)) != 0;
}

// ---- Lookup -------------------------------------------------------------------

WindowSystem::Window* WindowSystem::Find(WindowId w) {
  auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : it->second.get();
}

const WindowSystem::Window* WindowSystem::Find(WindowId w) const {
  auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : it->second.get();
}

bool WindowSystem::IsWindow(WindowId w) const { return w != 0 && Find(w) != nullptr; }

// The list is returned by reference so that callers can reorder it in place. A non-zero parent
// must be a live window, since the lookup result is used without a test; FreeWindow checks this
// before it calls.
std::vector<WindowId>& WindowSystem::SiblingList(WindowId parent) {
  if (parent == 0) return top_level_;
  return Find(parent)->children;
}

// Handles run up to 0xFFFF and start again at 1, skipping live ones, so a
// destroyed window's handle is not given out again soon.
WindowId WindowSystem::NewId() {
  // The search starts after the last handle given out. From 0xFFFF it goes to 1, so 0 is never
  // produced and can mean "no window" everywhere. After 0xFFFF tries every handle has been
  // examined, and the 0 returned makes CreateWindow fail.
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    next_id_ = static_cast<WindowId>(next_id_ == 0xFFFF ? 1 : next_id_ + 1);
    if (windows_.count(next_id_) == 0) return next_id_;
  }
  return 0;
}

WindowId WindowSystem::Parent(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->parent : 0;
}

WindowId WindowSystem::Owner(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->owner : 0;
}

std::vector<WindowId> WindowSystem::Children(WindowId w) const {
  if (w == 0) return top_level_;
  const Window* win = Find(w);
  return win ? win->children : std::vector<WindowId>{};
}

WindowId WindowSystem::TopLevelOf(WindowId w) const {
  const Window* win = Find(w);
  while (win != nullptr && win->parent != 0) {
    w = win->parent;
    win = Find(w);
  }
  return win ? w : 0;
}

// The relation is strict: a window is not its own descendant, which is why callers also compare
// the two handles. Only parent links are followed, so a dialog is not a descendant of its owner.
bool WindowSystem::IsDescendant(WindowId ancestor, WindowId w) const {
  const Window* win = Find(w);
  while (win != nullptr && win->parent != 0) {
    if (win->parent == ancestor) return true;
    win = Find(win->parent);
  }
  return false;
}

std::string WindowSystem::ClassName(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->cls->wc.name : std::string();
}

int WindowSystem::ControlId(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->control_id : 0;
}

// Looks at direct children only, top first, so with duplicate ids the one highest in the z-order
// wins.
WindowId WindowSystem::ChildById(WindowId parent, int id) const {
  for (WindowId c : Children(parent)) {
    if (ControlId(c) == id) return c;
  }
  return 0;
}

Style WindowSystem::GetStyle(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->style : 0;
}

Style WindowSystem::GetExStyle(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->ex_style : 0;
}

void WindowSystem::SetStyle(WindowId w, Style style) {
  Window* win = Find(w);
  if (win == nullptr) return;
  // These bits record state that other methods change together with rectangles, focus or list
  // membership. They are taken from the old style, so passing a style without kVisible here does
  // not hide the window. The frame bits are what can change, and with them the client area, hence
  // the size and position taken beforehand for SizeMessages.
  constexpr Style kKept = ws_style::kVisible | ws_style::kMinimize | ws_style::kDisabled |
                          ws_style::kMaximize | ws_style::kChild | ws_style::kPopup;
  Size old_client = ClientRect(w).size();
  Point old_origin = ClientToDesktop(w, {});
  win->style = (win->style & kKept) | (style & ~kKept);
  ResizeCanvas(*win);
  SizeMessages(w, old_client, old_origin, false);
}

// ---- Words and titles ---------------------------------------------------------

std::intptr_t WindowSystem::GetWord(WindowId w, int offset) const {
  const Window* win = Find(w);
  // There is one full-width slot for each extra byte, and the offset is the index of a slot. With
  // extra_bytes of 4 the valid offsets are 0 to 3, and values stored at 0 and 2 do not overlap.
  // Anything outside reads as 0.
  if (win == nullptr || offset < 0 || offset >= static_cast<int>(win->words.size())) return 0;
  return win->words[static_cast<std::size_t>(offset)];
}

std::intptr_t WindowSystem::SetWord(WindowId w, int offset, std::intptr_t value) {
  Window* win = Find(w);
  if (win == nullptr || offset < 0 || offset >= static_cast<int>(win->words.size())) return 0;
  std::intptr_t old = win->words[static_cast<std::size_t>(offset)];
  win->words[static_cast<std::size_t>(offset)] = value;
  return old;
}

std::string WindowSystem::Title(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->title : std::string();
}

void WindowSystem::SetTitle(WindowId w, std::string_view title) {
  Window* win = Find(w);
  if (win == nullptr) return;
  win->title = std::string(title);
  RepaintFrame(w);
}

// ---- Creation ------------------------------------------------------------------

WindowId WindowSystem::CreateWindow(const CreateParams& params) {
  // Everything that can be refused is checked before the record exists. A child must have a live
  // parent; a top-level window may have none, but a stale handle is still an error.
  auto cls_it = classes_.find(UpperName(params.class_name));
  if (cls_it == classes_.end()) return 0;
  const bool child = (params.style & ws_style::kChild) != 0;
  if (child && !IsWindow(params.parent)) return 0;
  if (!child && params.parent != 0 && !IsWindow(params.parent)) return 0;
  WindowId id = NewId();
  if (id == 0) return 0;

  auto win = std::make_unique<Window>();
  win->id = id;
  win->cls = cls_it->second;
  win->title = params.title;
  // The three show bits are held back and applied by ShowWindow at the end. If kMinimize were set
  // already, IsIconic would be true and the step that computes the icon's rectangle would be
  // skipped.
  win->style = params.style & ~(ws_style::kVisible | ws_style::kMinimize | ws_style::kMaximize);
  win->ex_style = params.ex_style;
  win->rect = params.rect;
  if (win->rect.right < win->rect.left) win->rect.right = win->rect.left;
  if (win->rect.bottom < win->rect.top) win->rect.bottom = win->rect.top;
  win->restore_rect = win->rect;
  win->parent = child ? params.parent : 0;
  // For a window that is not a child, params.parent names the owner. It may itself be a child,
  // such as a button opening a dialog, so the owner recorded is the top-level window above it.
  win->owner = child ? 0 : TopLevelOf(params.parent);
  win->control_id = child ? params.id : 0;
  win->words.assign(static_cast<std::size_t>(win->cls->wc.extra_bytes), 0);
  win->canvas = host_.CreateCanvas(win->rect.size());
  win->client_view = std::make_unique<WindowView>(*this, id, true);
  win->window_view = std::make_unique<WindowView>(*this, id, false);
  // The record must be in the map and in its sibling list before the first message, because Send
  // and the calls a procedure makes look the window up by handle. New windows start on top of
  // their siblings.
  windows_[id] = std::move(win);
  std::vector<WindowId>& siblings = SiblingList(child ? params.parent : 0);
  siblings.insert(siblings.begin(), id);

  // Procedures receive a pointer to this local copy, valid only while CreateWindow runs. Changes
  // they make to it do not affect the show step below, which reads params.
  CreateParams copy = params;
  // A 0 here frees the window with kNcDestroy but without kDestroy. A -1 from kCreate takes the
  // full DestroyWindow path instead. After each message the handle is checked again, since the
  // procedure may have destroyed its own window.
  if (Send(id, msg::kNcCreate, 0, reinterpret_cast<LParam>(&copy)) == 0) {
    FreeWindow(id);
    return 0;
  }
  if (!IsWindow(id)) return 0;
  if (Send(id, msg::kCreate, 0, reinterpret_cast<LParam>(&copy)) == -1) {
    DestroyWindow(id);
    return 0;
  }
  if (!IsWindow(id)) return 0;
  SizeMessages(id, {}, {}, true);
  if (!IsWindow(id)) return 0;
  if ((params.style & ws_style::kVisible) != 0) {
    int how = (params.style & ws_style::kMinimize) != 0   ? show::kShowMinimized
              : (params.style & ws_style::kMaximize) != 0 ? show::kShowMaximized
                                                          : show::kShow;
    ShowWindow(id, how);
  }
  return IsWindow(id) ? id : 0;
}

// ---- Destruction ----------------------------------------------------------------

bool WindowSystem::DestroyWindow(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr || win->destroying) return false;
  // Owned windows go first (a dialog before its owner).
  std::vector<WindowId> owned;
  // The handles are collected first because each DestroyWindow call edits top_level_. The window
  // is then looked up again, as the procedures that ran may already have destroyed it.
  for (WindowId t : top_level_) {
    if (t != w && Find(t)->owner == w) owned.push_back(t);
  }
  for (WindowId o : owned) DestroyWindow(o);
  win = Find(w);
  if (win == nullptr || win->destroying) return false;
  // Marks the whole tree level by level, the vector serving as its own work list. The mark makes
  // nested DestroyWindow calls return false and keeps SetFocus and NextActivationCandidate from
  // choosing a dying window while the messages below are sent.
  std::vector<WindowId> subtree{w};
  for (std::size_t i = 0; i < subtree.size(); ++i) {
    Window* x = Find(subtree[i]);
    x->destroying = true;
    subtree.insert(subtree.end(), x->children.begin(), x->children.end());
  }
  if ((win->style & ws_style::kVisible) != 0) ShowInternal(*win, false);
  // This runs while the parent links are still intact, since IsDescendant needs them to tell what
  // lies inside the tree. Then kDestroy goes out from the top down, and FreeWindow removes the
  // records from the bottom up.
  ReleaseHeldBy(w);
  SendDestroyMessages(w);
  FreeWindow(w);
  needs_present_ = true;
  return true;
}

// Focus, activation, capture, confinement and the caret leave w's subtree.
void WindowSystem::ReleaseHeldBy(WindowId w) {
  auto in = [&](WindowId x) { return x != 0 && (x == w || IsDescendant(w, x)); };
  if (in(capture_)) capture_ = 0;
  if (in(confine_owner_)) FreePointer();
  if (in(caret_.owner)) DestroyCaret();
  if (in(active_)) {
    WindowId next = NextActivationCandidate(active_);
    if (next != 0) {
      ActivateInternal(next, active::kActive);
    } else {
      WindowId old = active_;
      // With no window to take over, the old one is told that it is inactive before active_ is
      // cleared. ActivateInternal does the same telling when there is a successor.
      Send(old, msg::kNcActivate, 0, 0);
      Send(old, msg::kActivate, ActivateWParam(active::kInactive, IsIconic(old)), 0);
      active_ = 0;
    }
  }
  if (in(focus_)) {
    const Window* win = Find(w);
    WindowId parent = win ? win->parent : 0;
    // Focus goes to the parent only if it can be used; a top-level window has none, so focus is
    // dropped. The check that follows clears focus_ when it still points into the tree, for
    // instance because a procedure moved it back.
    SetFocus(parent != 0 && IsVisible(parent) && IsEnabled(parent) ? parent : 0);
    if (in(focus_)) focus_ = 0;
  }
}

// The window that becomes active when leaving stops being so: its owner if
// that can take it, else the top-most shown, enabled top-level window.
WindowId WindowSystem::NextActivationCandidate(WindowId leaving) const {
  auto usable = [&](WindowId c) {
    const Window* x = Find(c);
    return x != nullptr && c != leaving && !x->destroying && (x->style & ws_style::kVisible) &&
           !(x->style & ws_style::kDisabled);
  };
  const Window* win = Find(leaving);
  if (win != nullptr && usable(win->owner)) return win->owner;
  for (WindowId c : top_level_) {
    if (usable(c)) return c;
  }
  return 0;
}

// msg::kDestroy goes to a window before its children.
void WindowSystem::SendDestroyMessages(WindowId w) {
  if (!IsWindow(w)) return;
  Send(w, msg::kDestroy, 0, 0);
  Window* win = Find(w);
  if (win == nullptr) return;
  // A copy is walked because a procedure may destroy or create children while handling kDestroy,
  // which would change the original list during the loop. Handles that have died by then are
  // skipped by the test at the top.
  std::vector<WindowId> children = win->children;
  for (WindowId c : children) SendDestroyMessages(c);
}

// Children are freed before their parent; msg::kNcDestroy is the last
// message a window gets.
void WindowSystem::FreeWindow(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr) return;
  win->destroying = true;
  std::vector<WindowId> children = win->children;
  for (WindowId c : children) FreeWindow(c);
  Send(w, msg::kNcDestroy, 0, 0);
  // The kNcDestroy handler may have changed the window table, so the pointer is fetched again.
  // Queue entries and timers are dropped only after that message, which also removes any the
  // handler added for this window.
  win = Find(w);
  if (win == nullptr) return;
  queue_.DropWindow(w);
  timers_.KillWindow(w);
  // Each remaining reference to the handle is cleared before the record goes, because NewId can
  // later give the same number to another window.
  if (win->parent == 0 || IsWindow(win->parent)) std::erase(SiblingList(win->parent), w);
  if (main_window_ == w) main_window_ = 0;
  if (active_ == w) active_ = 0;
  if (focus_ == w) focus_ = 0;
  if (capture_ == w) capture_ = 0;
  if (confine_owner_ == w) FreePointer();
  if (caret_.owner == w) DestroyCaret();
  windows_.erase(w);
}

WindowId WindowSystem::MainWindow() const {
  if (IsWindow(main_window_)) return main_window_;
  // The first top-level window made is the oldest, the last in creation
  // order: the one with the smallest handle among the top-level windows.
  WindowId first = 0;
  for (WindowId c : top_level_) {
    if (first == 0 || c < first) first = c;
  }
  return first;
}

// ---- Geometry ---------------------------------------------------------------------

Rect WindowSystem::WindowRect(WindowId w) const {
  const Window* win = Find(w);
  return win ? win->rect : Rect{};
}

Rect WindowSystem::DesktopRect(WindowId w) const {
  const Window* win = Find(w);
  if (win == nullptr) return {};
  Rect r = win->rect;
  if (win->parent != 0) {
    // This and ClientToDesktop call each other, climbing one parent at a time until a top-level
    // window, whose rectangle is already in desktop pixels. For a parent whose client area starts
    // at desktop (24, 40), a child at (10, 10) lands at (34, 50).
    Point o = ClientToDesktop(win->parent, {});
    r = r.Offset(o.x, o.y);
  }
  return r;
}

Rect WindowSystem::ClientRectInWindow(WindowId w) const {
  const Window* win = Find(w);
  return win ? Layout(*win).client : Rect{};
}

Rect WindowSystem::ClientRect(WindowId w) const {
  Rect c = ClientRectInWindow(w);
  return {0, 0, c.width(), c.height()};
}

Point WindowSystem::ClientToDesktop(WindowId w, Point p) const {
  Rect d = DesktopRect(w);
  Rect c = ClientRectInWindow(w);
  return {p.x + d.left + c.left, p.y + d.top + c.top};
}

Point WindowSystem::DesktopToClient(WindowId w, Point p) const {
  Point o = ClientToDesktop(w, {});
  return {p.x - o.x, p.y - o.y};
}

// Also used when only the state or the frame changed: the canvas is resized only if its size
// differs, but the rest always happens. Clearing last_view forgets which view's drawing state the
// canvas holds, and the whole client area is marked for erasing and painting.
void WindowSystem::ResizeCanvas(Window& win) {
  if (win.canvas->size() != win.rect.size()) win.canvas->Resize(win.rect.size());
  win.last_view = nullptr;
  win.frame_dirty = true;
  Rect all = ClientRect(win.id);
  win.invalid = win.invalid.Union(all);
  win.erase = true;
  needs_present_ = true;
}

// Callers take the old client size and origin before they change anything, and only real
// differences are reported. CreateWindow passes force, so a new window hears kSize and kMove even
// with an empty client area at the origin.
void WindowSystem::SizeMessages(WindowId w, Size old_client, Point old_origin, bool force) {
  Size client = ClientRect(w).size();
  if (force || client != old_client) {
    WParam kind = IsIconic(w) ? size::kMinimized : IsZoomed(w) ? size::kMaximized : size::kRestored;
    Send(w, msg::kSize, kind, MakeLParam(client.width, client.height));
  }
  if (!IsWindow(w)) return;
  Point origin = ClientToDesktop(w, {});
  if (force || origin != old_origin) {
    Point in_parent = origin;
    // The position sent is that of the client area, not of the window's outer corner. For a child
    // it is relative to the parent's client area, for a top-level window to the desktop.
    if (WindowId p = Parent(w)) in_parent = DesktopToClient(p, origin);
    Send(w, msg::kMove, 0, MakeLParam(in_parent.x, in_parent.y));
  }
}

bool WindowSystem::MoveWindow(WindowId w, const Rect& rect, bool repaint) {
  Window* win = Find(w);
  if (win == nullptr) return false;
  Size old_client = ClientRect(w).size();
  Point old_origin = ClientToDesktop(w, {});
  Rect r = rect;
  // An inverted rectangle collapses to zero width or height at its left or top edge, so canvases
  // are never asked for a negative size. CreateWindow does the same.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  bool resized = r.size() != win->rect.size();
  win->rect = r;
  // While the window is an icon or maximised, the move leaves restore_rect alone, so restoring
  // still returns to the last normal place.
  if (!IsIconic(w) && !IsZoomed(w)) win->restore_rect = r;
  if (resized) {
    ResizeCanvas(*win);
  } else if (repaint) {
    Invalidate(w, nullptr, true);
  }
  needs_present_ = true;
  SizeMessages(w, old_client, old_origin, false);
  return true;
}

Size WindowSystem::WindowSizeForClient(Style style, Size client) const {
  // Lays out a trial window of 1000 by 1000 and takes what the frame uses up. If its client area
  // comes out 990 wide, the frame costs 10, and a client width of 200 needs a window width of 210.
  // The trial has no menu height or scroll range set.
  Window probe;
  probe.style = style;
  probe.rect = {0, 0, 1000, 1000};
  Rect c = Layout(probe).client;
  return {client.width + 1000 - c.width(), client.height + 1000 - c.height()};
}

// ---- Showing and the z-order -----------------------------------------------------------

bool WindowSystem::IsVisible(WindowId w) const {
  const Window* win = Find(w);
  // Every window up to the top level must have the bit, so a child with kVisible set inside a
  // hidden parent does not count as visible.
  while (win != nullptr) {
    if ((win->style & ws_style::kVisible) == 0) return false;
    if (win->parent == 0) return true;
    win = Find(win->parent);
  }
  return false;
}

bool WindowSystem::IsIconic(WindowId w) const {
  return (GetStyle(w) & ws_style::kMinimize) != 0;
}

bool WindowSystem::IsZoomed(WindowId w) const {
  return (GetStyle(w) & ws_style::kMaximize) != 0;
}

void WindowSystem::ShowInternal(Window& win, bool visible) {
  bool was = (win.style & ws_style::kVisible) != 0;
  if (was == visible) return;
  WindowId w = win.id;
  // The message goes out before the bit changes, so the procedure still sees the old state. Its
  // handler may destroy the window, hence the second lookup by handle rather than use of win.
  Send(w, msg::kShowWindow, visible ? 1 : 0, 0);
  Window* again = Find(w);
  if (again == nullptr) return;
  if (visible) {
    again->style |= ws_style::kVisible;
    again->frame_dirty = true;
  } else {
    again->style &= ~ws_style::kVisible;
    if (capture_ == w || IsDescendant(w, capture_)) capture_ = 0;
  }
  needs_present_ = true;
}

// Makes win an icon, placed in the next free slot along the bottom of its
// parent (or of the desktop).
void WindowSystem::Minimize(Window& win) {
  // A maximised window keeps the normal rectangle saved earlier instead of overwriting it with the
  // maximised one. Maximize has the matching test for icons.
  if (!IsZoomed(win.id)) win.restore_rect = win.rect;
  int slot = 0;
  for (WindowId s : SiblingList(win.parent)) {
    if (s != win.id && IsIconic(s)) ++slot;
  }
  Size icon{Metric(sm::kCxIcon), Metric(sm::kCyIcon)};
  int ground = win.parent ? ClientRect(win.parent).height() : options_.desktop.height;
  // The slot is the number of other iconic siblings. With icons 32 pixels wide the step is 72, so
  // a window with two such siblings is placed at x = 8 + 2 * 72 = 152.
  Point at{8 + slot * (icon.width + 40), ground - icon.height - 24};
  win.style = (win.style | ws_style::kMinimize) & ~ws_style::kMaximize;
  win.rect = Rect::FromSize(at, icon);
  ResizeCanvas(win);
}

// Makes win take the maximised place the window procedure agreed to (by
// default its parent's client area, or the desktop, with the frame outside).
void WindowSystem::Maximize(Window& win, const MinMaxInfo& mmi) {
  if (!IsIconic(win.id)) win.restore_rect = win.rect;
  win.style = (win.style | ws_style::kMaximize) & ~ws_style::kMinimize;
  win.rect = Rect::FromSize(mmi.max_position, mmi.max_size);
  ResizeCanvas(win);
}

bool WindowSystem::ShowWindow(WindowId w, int command) {
  Window* win = Find(w);
  if (win == nullptr) return false;
  const bool was = (win->style & ws_style::kVisible) != 0;
  const bool top = win->parent == 0;
  Size old_client = ClientRect(w).size();
  Point old_origin = ClientToDesktop(w, {});
  // Only an enabled top-level window is activated by being shown. The cases below may narrow this
  // further: kMinimize, kShowMinNoActive, kShowNoActivate and kShowNa never activate the window.
  bool activate = top && IsEnabled(w);
  switch (command) {
    case show::kHide: {
      ShowInternal(*win, false);
      if (!IsWindow(w)) return was;
      if (active_ == w) {
        WindowId next = NextActivationCandidate(w);
        if (next != 0) ActivateInternal(next, active::kActive);
      }
      if (focus_ == w || IsDescendant(w, focus_)) SetFocus(top ? 0 : Parent(w));
      return was;
    }
    case show::kShowMinimized:
    case show::kMinimize:
    case show::kShowMinNoActive: {
      if (!IsIconic(w)) Minimize(*win);
      activate = top && command == show::kShowMinimized;
      break;
    }
    case show::kShowMaximized: {
      if (!IsZoomed(w)) {
        Size area = win->parent ? ClientRect(win->parent).size() : options_.desktop;
        // The frame is pushed outside the area. With a frame of 4 and an area of 1024 by 768, the
        // window is offered position (-4, -4) and size 1032 by 776. The procedure may edit these
        // values through kGetMinMaxInfo before Maximize uses them.
        int f = Layout(*win).frame;
        MinMaxInfo mmi;
        mmi.max_position = {-f, -f};
        mmi.max_size = {area.width + 2 * f, area.height + 2 * f};
        mmi.min_track = {Metric(sm::kCxMinTrack), Metric(sm::kCyMinTrack)};
        mmi.max_track = mmi.max_size;
        Send(w, msg::kGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mmi));
        win = Find(w);
        if (win == nullptr) return was;
        Maximize(*win, mmi);
      }
      break;
    }
    case show::kShowNormal:
    case show::kRestore:
      if (IsIconic(w) || IsZoomed(w)) {
        win->style &= ~(ws_style::kMinimize | ws_style::kMaximize);
        win->rect = win->restore_rect;
        ResizeCanvas(*win);
      }
      break;
    case show::kShowNoActivate:
    case show::kShowNa:
      activate = false;
      break;
    default:  // show::kShow and unknown commands
      break;
  }
  ShowInternal(*win, true);
  if (!IsWindow(w)) return was;
  // Size and move messages follow the showing, so a handler that asks finds the window already
  // visible. They compare against the values taken before the switch and stay silent if the
  // command changed neither.
  SizeMessages(w, old_client, old_origin, false);
  if (!IsWindow(w)) return was;
  if (activate) {
    ActivateInternal(w, active::kActive);
  } else if (command == show::kMinimize && active_ == w) {
    WindowId next = NextActivationCandidate(w);
    if (next != 0) ActivateInternal(next, active::kActive);
  }
  // An iconic window keeps no focus inside it; the active one takes it
  // back when it is restored.
  if (IsIconic(w) && (focus_ == w || IsDescendant(w, focus_))) SetFocus(0);
  // An active window that is shown or restored with nothing focused takes the focus itself.
  if (!IsIconic(w) && active_ == w && focus_ == 0) SetFocus(w);
  return was;
}

// A top-level window's owned windows come up with it, keeping their order.
void WindowSystem::BringToTop(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr) return;
  std::vector<WindowId>& s = SiblingList(win->parent);
  std::erase(s, w);
  s.insert(s.begin(), w);
  if (win->parent == 0) {
    // The owned windows, including those owned through another owned window, are gathered top to
    // bottom and put back as one block above w. From A, D1, B, D2, with D1 and D2 owned by B,
    // raising B gives D1, D2, B, A.
    std::vector<WindowId> owned;
    for (WindowId o : s) {
      if (o != w && IsOwnedBy(o, w)) owned.push_back(o);
    }
    for (WindowId o : owned) std::erase(s, o);
    s.insert(s.begin(), owned.begin(), owned.end());
  }
  needs_present_ = true;
}

bool WindowSystem::IsOwnedBy(WindowId w, WindowId owner) const {
  for (const Window* win = Find(w); win != nullptr && win->owner != 0; win = Find(win->owner)) {
    if (win->owner == owner) return true;
  }
  return false;
}

void WindowSystem::SendToBottom(WindowId w) {
  Window* win = Find(w);
  if (win == nullptr) return;
  std::vector<WindowId>& s = SiblingList(win->parent);
  std::erase(s, w);
  s.push_back(w);
  needs_present_ = true;
}

void WindowSystem::PlaceBelow(WindowId w, WindowId after) {
  Window* win = Find(w);
  // Both windows must share a parent, or after would not be found in the list. The separate
  // IsWindow test is needed because Parent returns 0 for a dead handle, which would match a
  // top-level window.
  if (win == nullptr || w == after || Parent(after) != win->parent || !IsWindow(after)) return;
  std::vector<WindowId>& s = SiblingList(win->parent);
  std::erase(s, w);
  auto it = std::find(s.begin(), s.end(), after);
  s.insert(it + 1, w);
  needs_present_ = true;
}

// ---- Activation, focus, enabling ------------------------------------------------------

WindowId WindowSystem::SetActiveWindow(WindowId w) {
  WindowId top = TopLevelOf(w);
  const Window* win = Find(top);
  if (win == nullptr || win->destroying || !(win->style & ws_style::kVisible) ||
      (win->style & ws_style::kDisabled)) {
    return 0;
  }
  WindowId old = active_;
  ActivateInternal(top, active::kActive);
  return old;
}

void WindowSystem::ActivateInternal(WindowId top, int how) {
  WindowId old = active_;
  // Activating the window that is already active only raises it and sends no messages.
  if (old == top) {
    BringToTop(top);
    return;
  }
  if (IsWindow(old)) {
    Send(old, msg::kNcActivate, 0, 0);
    Send(old, msg::kActivate, ActivateWParam(active::kInactive, IsIconic(old)), top);
  }
  // The old window's procedures have just run and may have destroyed the new one. The test of
  // active_ further down covers the other case, where a handler activates yet another window and
  // this call must not go on.
  if (!IsWindow(top) || Find(top)->destroying) return;
  active_ = top;
  BringToTop(top);
  Send(top, msg::kNcActivate, 1, 0);
  if (active_ != top) return;
  Send(top, msg::kActivate, ActivateWParam(how, IsIconic(top)), IsWindow(old) ? old : 0);
  // Focus never stays in a window that is not active.
  if (active_ == top && focus_ != 0 && focus_ != top && !IsDescendant(top, focus_)) SetFocus(0);
}

WindowId WindowSystem::SetFocus(WindowId w) {
  // original is what the caller gets back. old can differ from it, because activating the
  // top-level window below may move the focus; it is read again so that kKillFocus goes to the
  // window that really holds it.
  const WindowId original = focus_;
  WindowId old = focus_;
  if (w == 0) {
    if (old == 0) return 0;
    focus_ = 0;
    Send(old, msg::kKillFocus, 0, 0);
    return old;
  }
  const Window* win = Find(w);
  if (win == nullptr || win->destroying || !IsVisible(w) || !IsEnabled(w)) return 0;
  WindowId top = TopLevelOf(w);
  if (active_ != top) {
    ActivateInternal(top, active::kActive);
    if (!IsWindow(w)) return 0;
    old = focus_;
  }
  if (focus_ == w) return original;
  // focus_ changes before either message, so a handler that asks already sees the new holder. If
  // the kKillFocus handler moves the focus elsewhere or destroys w, kSetFocus is not sent.
  focus_ = w;
  if (IsWindow(old)) Send(old, msg::kKillFocus, w, 0);
  if (focus_ == w && IsWindow(w)) Send(w, msg::kSetFocus, IsWindow(old) ? old : 0, 0);
  return original;
}

bool WindowSystem::IsEnabled(WindowId w) const {
  const Window* win = Find(w);
  while (win != nullptr) {
    if ((win->style & ws_style::kDisabled) != 0) return false;
    if (win->parent == 0) return true;
    win = Find(win->parent);
  }
  return false;
}

bool WindowSystem::EnableWindow(WindowId w, bool enable) {
  Window* win = Find(w);
  if (win == nullptr) return false;
  bool was_disabled = (win->style & ws_style::kDisabled) != 0;
  // Returns whether the window was disabled before, not whether the call succeeded. A call that
  // changes nothing sends no kEnable.
  if (was_disabled == !enable) return was_disabled;
  if (enable) {
    win->style &= ~ws_style::kDisabled;
  } else {
    win->style |= ws_style::kDisabled;
    if (focus_ == w || IsDescendant(w, focus_)) SetFocus(0);
    if (capture_ == w || IsDescendant(w, capture_)) capture_ = 0;
  }
  Send(w, msg::kEnable, enable ? 1 : 0, 0);
  RepaintFrame(w);
  return was_disabled;
}

// ---- Hit-testing ---------------------------------------------------------------------------

WindowId WindowSystem::WindowFromPoint(Point p) const {
  // Windows are tried top first, and the first visible one under the point decides. The search
  // then goes down a level at a time, but not into an icon or when the point lies on the frame.
  for (WindowId top : top_level_) {
    const Window* win = Find(top);
    if (!(win->style & ws_style::kVisible) || !win->rect.Contains(p)) continue;
    WindowId found = top;
    for (bool descended = true; descended;) {
      descended = false;
      const Window* cur = Find(found);
      Rect client = ClientRectInWindow(found);
      Rect client_desk = client.Offset(DesktopRect(found).left, DesktopRect(found).top);
      if (!client_desk.Contains(p) || IsIconic(found)) break;
      for (WindowId c : cur->children) {
        const Window* cw = Find(c);
        if (!(cw->style & ws_style::kVisible) || !DesktopRect(c).Contains(p)) continue;
        // A disabled child still covers what lies below it: the hit goes to its parent, not to a
        // sibling further down.
        if (cw->style & ws_style::kDisabled) return found;
        found = c;
        descended = true;
        break;
      }
    }
    return found;
  }
  return 0;
}

// ---- Metrics and colours ---------------------------------------------------------------------

int WindowSystem::Metric(int index) const {
  return index >= 0 && index < sm::kCount ? metrics_[static_cast<std::size_t>(index)] : 0;
}

Color WindowSystem::SysColor(int index) const {
  return index >= 0 && index < syscolor::kCount ? colors_[static_cast<std::size_t>(index)]
                                                : Color{};
}

void WindowSystem::SetSysColor(int index, Color c) {
  if (index < 0 || index >= syscolor::kCount) return;
  colors_[static_cast<std::size_t>(index)] = c;
  // Frames may be drawn in any system colour, so each window's frame is marked for redrawing.
  // Client areas are not invalidated here.
  for (auto& [id, win] : windows_) win->frame_dirty = true;
  needs_present_ = true;
}

// ---- Sending --------------------------------------------------------------------------------------

LResult WindowSystem::Send(WindowId w, MessageId m, WParam wp, LParam lp) {
  Window* win = Find(w);
  // A dead handle and a send nested too deeply both answer 0 without calling the procedure. The
  // limit stops procedures that send to each other without end; a kNcCreate cut off this way makes
  // CreateWindow fail.
  if (win == nullptr || send_depth_ >= options_.send_depth_limit) return 0;
  std::shared_ptr<ClassRec> cls = win->cls;  // kept alive while its procedure runs
  DepthGuard guard(send_depth_);
  if (!cls->wc.proc) return DefWindowProc(w, m, wp, lp);
  return cls->wc.proc(*this, w, m, wp, lp);
}

}  // namespace kr::ws
