// Menus: the menu store, the bar's layout and painting, popup windows, and
// the tracking loop that runs a menu from the keyboard and the mouse.
#include "platform/ws/menu.h"

#include <algorithm>

#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {
// Keeps menus as numbered records, lays out and paints bars and popups from them, and runs a modal
// loop while a menu is open. The press, key and system-menu hooks lead to StartBar or
// ShowSystemMenu, which, like TrackPopupMenu, fill a Track on their own stack and hand it to Run.
// Run keeps one Level for each open menu, the deepest last, and reports to the owner window by
// messages. Painting finds the highlight through track_ for bars and through the popup window's
// word 0 for popups. Owner handlers run in the middle of tracking and may change menus, so items
// are looked up again by id.
constexpr const char* kPopupClass = "MENUPOPUP";
}  // namespace

// One open menu in the chain. Track::levels owns it through a unique_ptr while the popup window
// keeps only a raw pointer, so the window has to be destroyed before its Level is freed;
// close_from in Run keeps that order.
struct Menus::Level {
  MenuId menu = 0;
  WindowId window = 0;       // the popup's window; 0 for the bar
  // Index of the highlighted item, -1 for none. It may point at a grayed item, which can be
  // highlighted but not chosen.
  int sel = -1;
  Rect area;                 // desktop pixels
  std::vector<Rect> rects;   // the items, desktop pixels
  // Set by open in Run for popup levels only; it is how the window procedure, which belongs to no
  // instance, reaches the right Menus.
  Menus* owner = nullptr;
};

// The state of one tracking run. It lives on the stack of the method that calls Run, and track_
// points at it only until Run has closed the menu.
struct Menus::Track {
  WindowId owner = 0;
  bool bar = false;      // levels[0] is owner's bar
  bool system = false;   // the system menu: choices are system commands
  // A button is held. On a bar this lets a drag move from item to item, and in a free popup it
  // makes a release outside end the menu.
  bool mouse_down = false;
  bool open_first = false;  // the bar's selected popup opens at once
  bool done = false;
  // Kept apart from chosen because 0 is a possible command id.
  bool chose = false;
  std::uintptr_t chosen = 0;
  std::vector<std::unique_ptr<Level>> levels;
};

LResult MenuPopupProc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  if (m == msg::kPaint) {
    PaintScope scope = ws.BeginPaint(w);
    // Word 0 holds the Level pointer, which is stored only after CreateWindow has returned, hence
    // the null test for a paint that comes earlier.
    auto* level = reinterpret_cast<Menus::Level*>(ws.GetWord(w, 0));
    if (level != nullptr && level->owner != nullptr) level->owner->PaintPopup(w, scope.surface());
    return 0;
  }
  if (m == msg::kCreate) ws.Invalidate(w);
  // A click in a popup must not activate it, so the owner stays the active window while its menu
  // is open.
  if (m == msg::kMouseActivate) return mouse_activate::kNoActivate;
  return ws.DefWindowProc(w, m, wp, lp);
}

Menus::Menus(WindowSystem& ws) : ws_(ws) {
  // The class is registered once per window system; a second Menus on the same one can share it,
  // because the procedure finds its instance through the Level.
  if (!ws_.IsClassRegistered(kPopupClass)) {
    WindowClass wc;
    wc.name = kPopupClass;
    wc.proc = MenuPopupProc;
    wc.extra_bytes = 1;
    wc.background = syscolor::kMenu + 1;
    ws_.RegisterClass(wc);
  }
  // The hooks capture this, so the destructor has to replace them with empty ones before the
  // object goes.
  WindowSystem::MenuBarHooks hooks;
  hooks.paint = [this](WindowId w, Surface& s, const Rect& bar) { PaintBar(w, s, bar); };
  hooks.press = [this](WindowId w, Point p) {
    // Only one menu is tracked at a time, since track_ and tracking_ hold a single run; a press
    // during tracking is left to Run's own loop.
    if (tracking_) return;
    std::vector<Rect> rects = BarLayout(w);
    for (std::size_t i = 0; i < rects.size(); ++i) {
      if (rects[i].Contains(p)) return StartBar(w, static_cast<int>(i), true, true);
    }
  };
  hooks.key = [this](WindowId w, int ch) {
    if (tracking_ || ws_.MenuBarHeight(w) == 0) return;
    const Menu* bar = Find(GetMenu(w));
    if (bar == nullptr || bar->items.empty()) return;
    // A zero character means the bar was called up without a mnemonic: the first item is
    // highlighted and no popup opens.
    if (ch == 0) return StartBar(w, 0, false, false);
    for (std::size_t i = 0; i < bar->items.size(); ++i) {
      if (MnemonicOf(bar->items[i].text) == UpperByte(static_cast<char>(ch))) {
        // The loop must end here, because StartBar runs owner handlers that may change or destroy
        // the menu bar points into.
        return StartBar(w, static_cast<int>(i), true, false);
      }
    }
  };
  ws_.SetMenuBarHooks(std::move(hooks));
  ws_.SetSystemMenuHandler([this](WindowId w, Point p) {
    if (!tracking_) ShowSystemMenu(w, p);
  });
}

Menus::~Menus() {
  ws_.SetMenuBarHooks({});
  ws_.SetSystemMenuHandler({});
}

// ---- The store ------------------------------------------------------------------------

Menus::Menu* Menus::Find(MenuId m) {
  auto it = menus_.find(m);
  return it == menus_.end() ? nullptr : &it->second;
}

const Menus::Menu* Menus::Find(MenuId m) const {
  auto it = menus_.find(m);
  return it == menus_.end() ? nullptr : &it->second;
}

MenuId Menus::CreateMenu() {
  // Ids count up from 1 and are not handed out again after a destroy, so 0 can stand for no menu
  // and an old id finds nothing.
  menus_[++next_].bar = true;
  return next_;
}

MenuId Menus::CreatePopupMenu() {
  menus_[++next_].bar = false;
  return next_;
}

bool Menus::IsMenu(MenuId menu) const { return Find(menu) != nullptr; }

// Destroys depth first by id. The popup ids are copied out because erasing the record frees its
// items, and the record goes before the recursion, so a menu that is reachable from itself is
// simply not found the second time.
bool Menus::DestroyMenu(MenuId menu) {
  Menu* m = Find(menu);
  if (m == nullptr) return false;
  std::vector<MenuId> subs;
  for (const Item& it : m->items) {
    if (it.popup != 0) subs.push_back(it.popup);
  }
  menus_.erase(menu);
  // The recursion edits bars_ as well, so it has to finish before the loop below takes an iterator
  // into that map.
  for (MenuId s : subs) DestroyMenu(s);
  for (auto it = bars_.begin(); it != bars_.end();) {
    if (it->second == menu) {
      if (ws_.IsWindow(it->first)) ws_.SetMenuBarHeight(it->first, 0);
      it = bars_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

const Menus::Item* Menus::Locate(MenuId menu, unsigned item, unsigned flags) const {
  // The cast only shares the search; the other overload changes no item and the result is handed
  // back as const.
  return const_cast<Menus*>(this)->Locate(menu, item, flags, nullptr);
}

// By position, only the menu's own items count. By command, the menu's own items are tried before
// any popup is entered, so a command directly in the menu wins over one with the same id deeper
// down. Items that open a popup and separators are never matched by id. The pointer is good only
// until the item list changes.
Menus::Item* Menus::Locate(MenuId menu, unsigned item, unsigned flags, MenuId* owner) {
  Menu* m = Find(menu);
  if (m == nullptr) return nullptr;
  if ((flags & mf::kByPosition) != 0) {
    if (item >= m->items.size()) return nullptr;
    if (owner != nullptr) *owner = menu;
    return &m->items[item];
  }
  for (Item& it : m->items) {
    if (it.popup == 0 && (it.flags & mf::kSeparator) == 0 && it.id == item) {
      if (owner != nullptr) *owner = menu;
      return &it;
    }
  }
  for (Item& it : m->items) {
    if (it.popup != 0) {
      if (Item* found = Locate(it.popup, item, flags, owner)) return found;
    }
  }
  return nullptr;
}

namespace {
// The flags argument carries both an item's state and the way to address it; kByPosition is
// dropped here so that it is not stored with the item.
unsigned StateBits(unsigned flags) { return flags & (mf::kGrayed | mf::kDisabled | mf::kChecked | mf::kPopup | mf::kSeparator | mf::kMenuBarBreak | mf::kMenuBreak | mf::kHelp); }
}  // namespace

bool Menus::InsertMenu(MenuId menu, unsigned item, unsigned flags, std::uintptr_t id, std::string_view text) {
  Menu* m = Find(menu);
  if (m == nullptr) return false;
  Item it;
  it.flags = StateBits(flags);
  if ((flags & mf::kPopup) != 0) {
    // The popup has to exist already, so submenus are built before the item that opens them.
    if (!IsMenu(static_cast<MenuId>(id))) return false;
    it.popup = static_cast<MenuId>(id);
  } else {
    it.id = id;
  }
  if ((flags & mf::kSeparator) == 0) it.text = std::string(text);
  // The end is the default place, so a position past the end and an unknown command both append.
  // With 3 items, position 1 inserts before the second item and position 9 gives index 3.
  std::size_t at = m->items.size();
  if ((flags & mf::kByPosition) != 0) {
    if (item < m->items.size()) at = item;
  } else {
    // Unlike Locate, this looks only at the menu's own items: a command found in a popup below
    // does not move the insertion there.
    for (std::size_t i = 0; i < m->items.size(); ++i) {
      if (m->items[i].popup == 0 && m->items[i].id == item) {
        at = i;
        break;
      }
    }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return true;
}

bool Menus::AppendMenu(MenuId menu, unsigned flags, std::uintptr_t id, std::string_view text) {
  // The largest unsigned position is beyond any list, which makes InsertMenu fall back to the end.
  return InsertMenu(menu, 0xFFFFFFFFu, flags | mf::kByPosition, id, text);
}

bool Menus::ModifyMenu(MenuId menu, unsigned item, unsigned flags, std::uintptr_t id, std::string_view text) {
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return false;
  // The state is replaced as a whole, not merged: a checked item modified without kChecked loses
  // its check.
  it->flags = StateBits(flags);
  it->popup = (flags & mf::kPopup) != 0 ? static_cast<MenuId>(id) : 0;
  it->id = (flags & mf::kPopup) != 0 ? 0 : id;
  it->text = (flags & mf::kSeparator) != 0 ? std::string() : std::string(text);
  return true;
}

bool Menus::DeleteMenu(MenuId menu, unsigned item, unsigned flags) {
  MenuId holder = 0;
  // A command may sit in a popup below menu, so holder receives the menu that really contains the
  // item, and the erase works on that one.
  Item* it = Locate(menu, item, flags, &holder);
  if (it == nullptr) return false;
  // Read before the erase, which leaves it pointing at another item or past the end.
  MenuId sub = it->popup;
  Menu* m = Find(holder);
  m->items.erase(m->items.begin() + (it - m->items.data()));
  if (sub != 0) DestroyMenu(sub);
  return true;
}

int Menus::CheckMenuItem(MenuId menu, unsigned item, unsigned flags) {
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  int old = static_cast<int>(it->flags & mf::kChecked);
  // Only the check bit changes. An item with flags 0x0009 and an argument of 0 ends as 0x0001, and
  // the call returns 0x0008.
  it->flags = (it->flags & ~mf::kChecked) | (flags & mf::kChecked);
  return old;
}

int Menus::EnableMenuItem(MenuId menu, unsigned item, unsigned flags) {
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  int old = static_cast<int>(it->flags & (mf::kGrayed | mf::kDisabled));
  it->flags = (it->flags & ~(mf::kGrayed | mf::kDisabled)) | (flags & (mf::kGrayed | mf::kDisabled));
  // Bars are redrawn only when menu itself is the bar; a command found in one of its popups is
  // enabled without a redraw if menu is not shown as a bar.
  for (auto& [w, bar] : bars_) {
    if (bar == menu) DrawMenuBar(w);
  }
  return old;
}

int Menus::GetMenuState(MenuId menu, unsigned item, unsigned flags) const {
  const Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  if (it->popup != 0) {
    const Menu* sub = Find(it->popup);
    // For a popup item the low byte holds its flags and the bits above hold the item count of its
    // menu: flags 0x0010 with 3 items give 0x0310. The mask keeps higher flag bits out of the
    // count.
    return static_cast<int>((it->flags & 0xFF) | (static_cast<unsigned>(sub ? sub->items.size() : 0) << 8));
  }
  return static_cast<int>(it->flags);
}

int Menus::GetMenuItemCount(MenuId menu) const {
  const Menu* m = Find(menu);
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

std::intptr_t Menus::GetMenuItemID(MenuId menu, int position) const {
  const Menu* m = Find(menu);
  if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) return -1;
  const Item& it = m->items[static_cast<std::size_t>(position)];
  return it.popup != 0 ? -1 : static_cast<std::intptr_t>(it.id);
}

MenuId Menus::GetSubMenu(MenuId menu, int position) const {
  const Menu* m = Find(menu);
  if (m == nullptr || position < 0 || position >= static_cast<int>(m->items.size())) return 0;
  return m->items[static_cast<std::size_t>(position)].popup;
}

std::string Menus::GetMenuString(MenuId menu, unsigned item, unsigned flags) const {
  const Item* it = Locate(menu, item, flags);
  return it == nullptr ? std::string() : it->text;
}

// ---- Bars ---------------------------------------------------------------------------------

int Menus::BarHeight() const { return std::max(ws_.Metric(sm::kCyMenu), ws_.fonts().Metrics(ControlFont()).height + 2); }

int Menus::ItemHeight() const { return ws_.fonts().Metrics(ControlFont()).height + 4; }

bool Menus::SetMenu(WindowId w, MenuId menu) {
  // Only a window without a parent can have a bar.
  if (!ws_.IsWindow(w) || ws_.Parent(w) != 0) return false;
  if (menu == 0) {
    bars_.erase(w);
    ws_.SetMenuBarHeight(w, 0);
    return true;
  }
  const Menu* m = Find(menu);
  if (m == nullptr) return false;
  bars_[w] = menu;
  ws_.SetMenuBarHeight(w, BarHeight());
  DrawMenuBar(w);
  return true;
}

MenuId Menus::GetMenu(WindowId w) const {
  auto it = bars_.find(w);
  // An entry can outlast its window, so the window is checked before the menu is reported.
  return it == bars_.end() || !ws_.IsWindow(w) ? 0 : it->second;
}

void Menus::DrawMenuBar(WindowId w) {
  // The style is written back unchanged just to have the frame drawn again; PaintBar is reached
  // only through the paint hook.
  if (ws_.IsWindow(w) && ws_.MenuBarHeight(w) > 0) ws_.SetStyle(w, ws_.GetStyle(w));
}

// The bar items' rectangles in desktop pixels.
std::vector<Rect> Menus::BarLayout(WindowId w) {
  std::vector<Rect> out;
  const Menu* m = Find(GetMenu(w));
  Rect bar = ws_.MenuBarRect(w);
  if (m == nullptr || bar.empty()) return out;
  Rect d = ws_.DesktopRect(w);
  // MenuBarRect is relative to the window, while the mouse positions tested against these
  // rectangles are in desktop pixels.
  bar = bar.Offset(d.left, d.top);
  const Font font = ControlFont();
  const int cw = ws_.fonts().Metrics(font).ave_char_width;
  int x = bar.left + cw / 2;
  for (const Item& it : m->items) {
    // The extra two character widths are one of padding on each side. With cw 8, a bar starting at
    // 100 and a text 30 wide, the first item spans 104 to 150 and the next starts at 150.
    int width = ws_.fonts().TextExtent(font, StripMnemonic(it.text)).width + 2 * cw;
    out.push_back({x, bar.top, x + width, bar.bottom});
    x += width;
  }
  return out;
}

Rect Menus::BarItemRect(WindowId w, int position) {
  std::vector<Rect> r = BarLayout(w);
  return position >= 0 && position < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(position)] : Rect{};
}

Rect Menus::PopupItemRect(MenuId popup, int position) const {
  // Popup rectangles exist only in the levels of a running track; outside tracking there is
  // nothing to report.
  if (track_ == nullptr) return {};
  for (const auto& level : track_->levels) {
    if (level->window != 0 && level->menu == popup && position >= 0 &&
        position < static_cast<int>(level->rects.size())) {
      return level->rects[static_cast<std::size_t>(position)];
    }
  }
  return {};
}

void Menus::PaintBar(WindowId w, Surface& s, const Rect& bar) {
  const Menu* m = Find(GetMenu(w));
  if (m == nullptr) return;
  std::vector<Rect> rects = BarLayout(w);
  Rect d = ws_.DesktopRect(w);
  // The highlight is not stored with the menu: it comes from the bar level of the current track,
  // and only for the window that track belongs to.
  int sel = (track_ != nullptr && track_->bar && track_->owner == w) ? track_->levels[0]->sel : -1;
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  const int cw = ws_.fonts().Metrics(ControlFont()).ave_char_width;
  for (std::size_t i = 0; i < m->items.size() && i < rects.size(); ++i) {
    // Painting uses window coordinates, so the desktop offset is taken off again; the intersection
    // keeps items of a narrow window inside the bar.
    Rect r = rects[i].Offset(-d.left, -d.top).Intersect(bar);
    const Item& it = m->items[i];
    bool hot = static_cast<int>(i) == sel;
    if (hot) s.FillRect(r, SolidBrush(ws_.SysColor(syscolor::kHighlight)));
    // Gray wins over the highlight colour, so a disabled item stays recognizable while it is
    // selected.
    Color ink = (it.flags & (mf::kGrayed | mf::kDisabled)) != 0 ? ws_.SysColor(syscolor::kGrayText)
                : hot ? ws_.SysColor(syscolor::kHighlightText)
                      : ws_.SysColor(syscolor::kMenuText);
    s.SetTextColor(ink);
    int th = ws_.fonts().Metrics(ControlFont()).height;
    DrawMnemonicText(s, {r.left + cw, r.top + (r.height() - th) / 2}, it.text, true, ink);
  }
}

// ---- Popups ----------------------------------------------------------------------------------

void Menus::PaintPopup(WindowId pw, Surface& s) {
  auto* level = reinterpret_cast<Level*>(ws_.GetWord(pw, 0));
  const Menu* m = level != nullptr ? Find(level->menu) : nullptr;
  Rect rc = ws_.ClientRect(pw);
  s.FillRect(rc, SolidBrush(ws_.SysColor(syscolor::kMenu)));
  s.FrameRect(rc, SolidBrush(Color{0, 0, 0}));
  // The menu may have been destroyed while its popup is still up; the empty framed box is all that
  // is painted then.
  if (m == nullptr) return;
  Rect d = ws_.DesktopRect(pw);
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  const TextMetrics tm = ws_.fonts().Metrics(ControlFont());
  const int cw = tm.ave_char_width;
  // The owner may have changed the item list since the popup was laid out, so both lengths bound
  // the loop.
  for (std::size_t i = 0; i < m->items.size() && i < level->rects.size(); ++i) {
    const Item& it = m->items[i];
    Rect r = level->rects[i].Offset(-d.left, -d.top);
    if ((it.flags & mf::kSeparator) != 0) {
      s.FillRect({r.left + 1, r.top + r.height() / 2, r.right - 1, r.top + r.height() / 2 + 1}, SolidBrush(Color{0, 0, 0}));
      continue;
    }
    bool hot = static_cast<int>(i) == level->sel;
    if (hot) s.FillRect(r, SolidBrush(ws_.SysColor(syscolor::kHighlight)));
    Color ink = (it.flags & (mf::kGrayed | mf::kDisabled)) != 0 ? ws_.SysColor(syscolor::kGrayText)
                : hot ? ws_.SysColor(syscolor::kHighlightText)
                      : ws_.SysColor(syscolor::kMenuText);
    s.SetTextColor(ink);
    int ty = r.top + (r.height() - tm.height) / 2;
    if ((it.flags & mf::kChecked) != 0) {
      // A tick drawn with two strokes.
      s.SelectPen(Pen{PenStyle::kSolid, 2, ink});
      int cy = r.top + r.height() / 2;
      s.MoveTo({r.left + cw / 2, cy});
      s.LineTo({r.left + cw, cy + 3});
      s.LineTo({r.left + 2 * cw - 2, cy - 4});
    }
    std::size_t tab = it.text.find('\t');
    // Without a tab the position is npos and substr returns the whole text, so no separate case is
    // needed.
    std::string label = it.text.substr(0, tab);
    DrawMnemonicText(s, {r.left + 2 * cw, ty}, label, true, ink);
    if (tab != std::string::npos) {
      std::string accel = it.text.substr(tab + 1);
      int aw = s.TextExtent(accel).width;
      // Right-aligned, leaving two character widths at the edge for the submenu arrow; open
      // reserves the same room when it computes the width.
      s.DrawText({r.right - 2 * cw - aw, ty}, accel);
    }
    if (it.popup != 0) {
      int ax = r.right - cw - 2;
      int ay = r.top + r.height() / 2;
      Point tri[3] = {{ax - 3, ay - 4}, {ax + 1, ay}, {ax - 3, ay + 4}};
      s.SelectPen(Pen{PenStyle::kSolid, 1, ink});
      s.SelectBrush(SolidBrush(ink));
      s.DrawPolygon(tri);
    }
  }
}

namespace {

// Grayed and disabled items pass this test but not the next one: the arrow keys stop on them, yet
// Enter or a release does not choose them.
bool Selectable(unsigned flags) { return (flags & mf::kSeparator) == 0; }
bool Choosable(unsigned flags) { return (flags & (mf::kSeparator | mf::kGrayed | mf::kDisabled)) == 0; }

}  // namespace

// Returns only after the menu has closed and the command has been sent to owner.
std::uintptr_t Menus::TrackPopupMenu(MenuId menu, Point desktop, WindowId owner) {
  if (tracking_ || Find(menu) == nullptr || !ws_.IsWindow(owner)) return 0;
  Track t;
  t.owner = owner;
  auto level = std::make_unique<Level>();
  level->menu = menu;
  t.levels.push_back(std::move(level));
  // This first level is a placeholder that carries the menu and the anchor point with an empty
  // size; Run replaces it with a real popup level.
  t.levels[0]->area = Rect::FromSize(desktop, {});
  return Run(t);
}

void Menus::StartBar(WindowId w, int position, bool open, bool by_mouse) {
  const Menu* bar = Find(GetMenu(w));
  if (bar == nullptr || position < 0 || position >= static_cast<int>(bar->items.size())) return;
  // A mnemonic of a command straight on the bar chooses it at once, when
  // the owner, told first, leaves it enabled.
  if (open && !by_mouse && bar->items[static_cast<std::size_t>(position)].popup == 0) {
    // This path does not enter Run, so it sends the opening, closing and command messages itself,
    // in the order Run would.
    ws_.Send(w, msg::kInitMenu, GetMenu(w), 0);
    if (!ws_.IsWindow(w)) return;
    bar = Find(GetMenu(w));  // the owner may have changed the bar
    const bool choosable = bar != nullptr && position < static_cast<int>(bar->items.size()) &&
                           bar->items[static_cast<std::size_t>(position)].popup == 0 &&
                           Choosable(bar->items[static_cast<std::size_t>(position)].flags);
    // The id is copied before the next message, because the handler of that message may change the
    // menu.
    const std::uintptr_t id = choosable ? bar->items[static_cast<std::size_t>(position)].id : 0;
    ws_.Send(w, msg::kMenuSelect, 0, MakeLParam(0xFFFF, 0));
    if (choosable && ws_.IsWindow(w)) ws_.Send(w, msg::kCommand, id, 0);
    return;
  }
  Track t;
  t.owner = w;
  t.bar = true;
  // The press that started this was handled before the loop, so the loop has to be told that the
  // button is already down.
  t.mouse_down = by_mouse;
  auto level = std::make_unique<Level>();
  level->menu = GetMenu(w);
  level->sel = position;
  level->rects = BarLayout(w);
  level->area = ws_.MenuBarRect(w).Offset(ws_.DesktopRect(w).left, ws_.DesktopRect(w).top);
  t.levels.push_back(std::move(level));
  t.open_first = open;
  Run(t);
}

// The id returned stays valid only until the next call for the same window, which destroys that
// menu and builds a new one. The old entry is dropped before the window check, so a call for a
// vanished window still cleans up.
MenuId Menus::GetSystemMenu(WindowId w) {
  auto old = system_menus_.find(w);
  if (old != system_menus_.end()) {
    DestroyMenu(old->second);
    system_menus_.erase(old);
  }
  if (!ws_.IsWindow(w)) return 0;
  MenuId m = CreatePopupMenu();
  system_menus_[w] = m;
  const Style style = ws_.GetStyle(w);
  const bool iconic = ws_.IsIconic(w);
  const bool zoomed = ws_.IsZoomed(w);
  const bool top = ws_.Parent(w) == 0;
  // An item is usable only if the window allows the command and its state gives it a purpose. For
  // a maximized window, Move, Size and Maximize are grayed while Restore may be enabled.
  auto add = [&](WParam cmd, const char* text, bool gray) {
    bool enabled = ws_.IsSystemCommandEnabled(w, cmd) && !gray;
    AppendMenu(m, enabled ? mf::kEnabled : mf::kGrayed, cmd, text);
  };
  const bool boxes = top && (style & (ws_style::kMinimizeBox | ws_style::kMaximizeBox)) != 0;
  if (boxes) add(sc::kRestore, "&Restore", !iconic && !zoomed);
  // Compared with the whole mask, so a style with only part of the caption's bits does not count
  // as having a caption.
  if ((style & ws_style::kCaption) == ws_style::kCaption) add(sc::kMove, "&Move", zoomed);
  if ((style & ws_style::kThickFrame) != 0) add(sc::kSize, "&Size", iconic || zoomed);
  if (top && (style & ws_style::kMinimizeBox) != 0) add(sc::kMinimize, "Mi&nimize", iconic);
  if (top && (style & ws_style::kMaximizeBox) != 0) add(sc::kMaximize, "Ma&ximize", zoomed);
  if (GetMenuItemCount(m) > 0) AppendMenu(m, mf::kSeparator, 0, "");
  add(sc::kClose, "&Close\tAlt+F4", false);
  return m;
}

void Menus::ShowSystemMenu(WindowId w, Point desktop) {
  MenuId m = GetSystemMenu(w);
  if (m == 0) return;
  Rect d = ws_.DesktopRect(w);
  Point at = desktop;
  if (!(ws_.IsIconic(w))) {
    // Below the caption, at the window's left edge.
    int frame = (ws_.ClientToDesktop(w, {}).x - d.left);
    at = {d.left + frame, d.top + frame + ws_.Metric(sm::kCyCaption)};
    if (ws_.Parent(w) != 0 || (ws_.GetStyle(w) & ws_style::kCaption) != ws_style::kCaption) at = desktop;
  }
  Track t;
  t.owner = w;
  t.system = true;
  auto level = std::make_unique<Level>();
  level->menu = m;
  level->area = Rect::FromSize(at, {});
  t.levels.push_back(std::move(level));
  Run(t);
}

// ---- Tracking ----------------------------------------------------------------------------------

std::uintptr_t Menus::Run(Track& t) {
  tracking_ = true;
  track_ = &t;
  const Font font = ControlFont();
  const TextMetrics tm = ws_.fonts().Metrics(font);
  const int cw = std::max(1, tm.ave_char_width);

  // Looks the menu up on each call and yields an empty list once it has been destroyed, so callers
  // that check the index simply do nothing.
  auto items = [&](const Level& l) -> const std::vector<Item>& {
    static const std::vector<Item> none;
    const Menu* m = Find(l.menu);
    return m != nullptr ? m->items : none;
  };
  auto select_msg = [&](Level& l) {
    const auto& its = items(l);
    if (l.sel < 0 || l.sel >= static_cast<int>(its.size())) return;
    const Item& it = its[static_cast<std::size_t>(l.sel)];
    // Item state goes into the low bits with the highlight added: a checked system-menu item gives
    // 0x0008, 0x0080 and 0x2000, together 0x2088.
    unsigned flags = (it.flags & 0xFFF) | mf::kHilite | (t.system ? mf::kSysMenu : 0);
    ws_.Send(t.owner, msg::kMenuSelect, it.popup != 0 ? it.popup : it.id, MakeLParam(static_cast<int>(flags), static_cast<int>(l.menu)));
  };
  auto repaint = [&](Level& l) {
    if (l.window != 0) {
      ws_.Invalidate(l.window);
    } else {
      DrawMenuBar(t.owner);
    }
  };
  auto close_from = [&](std::size_t depth) {
    // Deepest first, and each window before its Level, because the window's word 0 points at that
    // Level.
    while (t.levels.size() > depth) {
      if (t.levels.back()->window != 0) ws_.DestroyWindow(t.levels.back()->window);
      t.levels.pop_back();
    }
  };
  auto first_selectable = [&](const Level& l, int from, int step) {
    const auto& its = items(l);
    const int n = static_cast<int>(its.size());
    for (int k = 0; k < n; ++k) {
      // The double remainder wraps negative indexes too: with 5 items, from -1 gives 4 and from 5
      // gives 0. An empty list never enters the loop, so there is no division by zero.
      int i = ((from + step * k) % n + n) % n;
      if (Selectable(its[static_cast<std::size_t>(i)].flags)) return i;
    }
    return -1;
  };
  // Opens popup as a new level at a desktop point.
  auto open = [&](MenuId popup, Point at, int position, bool select_first) {
    if (!ws_.IsWindow(t.owner)) return;
    ws_.Send(t.owner, msg::kInitMenuPopup, popup, MakeLParam(position, t.system ? 1 : 0));
    // Fetched only after the owner was told, so items it adds or changes in the handler are the
    // ones measured and shown.
    const Menu* m = Find(popup);
    if (m == nullptr || m->items.empty() || !ws_.IsWindow(t.owner)) return;
    int label_w = 0;
    int accel_w = 0;
    for (const Item& it : m->items) {
      std::size_t tab = it.text.find('\t');
      label_w = std::max(label_w, ws_.fonts().TextExtent(font, StripMnemonic(it.text.substr(0, tab))).width);
      if (tab != std::string::npos) accel_w = std::max(accel_w, ws_.fonts().TextExtent(font, it.text.substr(tab + 1)).width);
    }
    // Two character widths on the left for the tick, two before the accelerator if there is one,
    // two on the right for the arrow, and 2 pixels of border. With cw 8, label 60 and accelerator
    // 40 this is 16 + 60 + 56 + 16 + 2 = 150.
    const int width = 2 * cw + label_w + (accel_w > 0 ? 2 * cw + accel_w : 0) + 2 * cw + 2;
    int height = 2;
    for (const Item& it : m->items) height += (it.flags & mf::kSeparator) != 0 ? tm.height / 2 : ItemHeight();
    Size desk = ws_.desktop_size();
    // The inner max keeps the upper bound from falling below 0, which clamp requires. On a desktop
    // 640 wide, a popup of width 150 asked for at 600 moves to 490.
    at.x = std::clamp(at.x, 0, std::max(0, desk.width - width));
    if (at.y + height > desk.height) at.y = std::max(0, desk.height - height);
    auto level = std::make_unique<Level>();
    level->menu = popup;
    level->owner = this;
    level->area = Rect::FromSize(at, {width, height});
    int y = at.y + 1;
    for (const Item& it : m->items) {
      // Must match the height sum above, or the rows would not fill the frame. With a text height
      // of 16 a separator takes 8 pixels and an item 20.
      int h = (it.flags & mf::kSeparator) != 0 ? tm.height / 2 : ItemHeight();
      level->rects.push_back({at.x + 1, y, at.x + width - 1, y + h});
      y += h;
    }
    level->sel = select_first ? first_selectable(*level, 0, 1) : -1;
    CreateParams p;
    p.class_name = kPopupClass;
    p.style = ws_style::kPopup;
    p.rect = level->area;
    p.parent = t.owner;
    WindowId pw = ws_.CreateWindow(p);
    if (pw == 0) return;
    level->window = pw;
    // The pointer stays right after the move below, since moving a unique_ptr does not move the
    // Level it owns.
    ws_.SetWord(pw, 0, reinterpret_cast<std::intptr_t>(level.get()));
    t.levels.push_back(std::move(level));
    // Shown without activation, so the owner keeps its active state.
    ws_.ShowWindow(pw, show::kShowNa);
    ws_.BringToTop(pw);
    select_msg(*t.levels.back());
  };
  // Opens the popup of the selected item of the deepest level, if it has one.
  auto open_sub = [&](bool select_first) {
    Level& l = *t.levels.back();
    const auto& its = items(l);
    if (l.sel < 0 || l.sel >= static_cast<int>(its.size())) return false;
    const Item& it = its[static_cast<std::size_t>(l.sel)];
    if (it.popup == 0 || (it.flags & (mf::kGrayed | mf::kDisabled)) != 0) return false;
    if (l.sel >= static_cast<int>(l.rects.size())) return false;
    Rect r = l.rects[static_cast<std::size_t>(l.sel)];
    // A bar item's popup hangs below it. A nested one overlaps its parent by 2 pixels and starts 1
    // higher, because rows begin 1 pixel inside the border, so its first row lines up with the
    // item that opened it.
    Point at = l.window == 0 ? Point{r.left, r.bottom} : Point{l.area.right - 2, r.top - 1};
    open(it.popup, at, l.sel, select_first);
    // True means the item has an enabled popup, even if open then showed nothing; the Right key
    // relies on this not to move on along the bar.
    return true;
  };
  // Only records the choice. The command is sent after the popups are gone and the capture is
  // released.
  auto choose = [&](const Item& it) {
    t.chose = true;
    t.chosen = it.id;
    t.done = true;
  };
  // Moves the selection of level depth to i, closing what hung below.
  auto select = [&](std::size_t depth, int i, bool open_popup, bool select_first) {
    // Closing first makes this level the deepest, which is the one open_sub works on.
    close_from(depth + 1);
    Level& l = *t.levels[depth];
    // Selecting the same item again sends no message and causes no repaint.
    if (l.sel != i) {
      l.sel = i;
      repaint(l);
      select_msg(l);
    }
    if (open_popup) open_sub(select_first);
  };
  // Activates the selected item of the deepest level (Enter, a release).
  auto activate = [&](bool select_first) {
    Level& l = *t.levels.back();
    const auto& its = items(l);
    if (l.sel < 0 || l.sel >= static_cast<int>(its.size())) return;
    const Item& it = its[static_cast<std::size_t>(l.sel)];
    if (it.popup != 0) {
      open_sub(select_first);
    } else if (Choosable(it.flags)) {
      choose(it);
    }
  };
  auto hit_test = [&](Point p, std::size_t* depth, int* item) {
    // Searched from the deepest level up, because a nested popup overlaps its parent and lies on
    // top of it. A point on a border counts as over the menu with item -1.
    for (std::size_t d = t.levels.size(); d-- > 0;) {
      const Level& l = *t.levels[d];
      if (!l.area.Contains(p)) continue;
      *depth = d;
      *item = -1;
      for (std::size_t i = 0; i < l.rects.size(); ++i) {
        if (l.rects[i].Contains(p)) *item = static_cast<int>(i);
      }
      return true;
    }
    return false;
  };

  ws_.Send(t.owner, msg::kInitMenu, t.levels[0]->menu, 0);
  // With the capture, mouse input outside the popups also reaches this loop, which needs it to
  // notice a press elsewhere.
  ws_.SetCapture(t.owner);
  if (t.bar) {
    Level& bar = *t.levels[0];
    repaint(bar);
    select_msg(bar);
    // Opened from the keyboard, the popup gets its first item highlighted; opened by the mouse, it
    // starts with none.
    if (t.open_first) open_sub(!t.mouse_down);
  } else {
    // The anchor and the menu id are copied out before the placeholder level that holds them is
    // cleared.
    Point at{t.levels[0]->area.left, t.levels[0]->area.top};
    MenuId root = t.levels[0]->menu;
    t.levels.clear();
    open(root, at, 0, false);
    // Nothing opened, for instance because the menu is empty or the owner went away, so the loop
    // is skipped and only the closing steps run.
    if (t.levels.empty()) t.done = true;
  }

  while (!t.done && ws_.IsWindow(t.owner)) {
    Message m;
    Wait got = ws_.Get(m);
    if (got == Wait::kQuit) {
      // The quit was taken from the queue here, so it is posted again for the loop that called
      // into this one.
      ws_.PostQuit(static_cast<int>(m.wparam));
      break;
    }
    if (got != Wait::kMessage) break;
    if (t.levels.empty()) break;
    if (m.message == msg::kKeyDown || m.message == msg::kSysKeyDown) {
      Level& deep = *t.levels.back();
      const std::size_t depth = t.levels.size() - 1;
      const int vk = static_cast<int>(m.wparam);
      const bool on_bar = t.bar && depth == 0;
      switch (vk) {
        case key::kEscape:
          // Escape goes back one level at a time: from an open popup to the bar, and only from the
          // last level out of the menu.
          if (t.levels.size() > 1) {
            close_from(t.levels.size() - 1);
          } else {
            t.done = true;
          }
          break;
        case key::kAlt:
        case key::kF10:
          t.done = true;
          break;
        case key::kUp:
        case key::kDown:
          if (on_bar) {
            open_sub(true);
          } else {
            int step = vk == key::kDown ? 1 : -1;
            // With nothing selected, Down starts at the first item and Up at -1, which wraps to
            // the last. From item 3 of 4, Down asks for 4, which wraps to 0.
            int from = deep.sel < 0 ? (step > 0 ? 0 : -1) : deep.sel + step;
            select(depth, first_selectable(deep, from, step), false, false);
          }
          break;
        case key::kLeft:
        case key::kRight: {
          const bool right = vk == key::kRight;
          if (!on_bar && right && open_sub(true)) break;
          // Left closes a nested popup only. Under a bar, level 1 is the bar item's own popup, so
          // nesting starts at 2; without a bar it starts at 1.
          if (!on_bar && !right && depth >= (t.bar ? 2u : 1u)) {
            close_from(depth);
            break;
          }
          if (t.bar) {
            // Read before select closes the popups: moving along the bar opens the neighbour's
            // popup only if one was open already.
            bool was_open = t.levels.size() > 1;
            Level& bar = *t.levels[0];
            int n = static_cast<int>(items(bar).size());
            // Adding n keeps the left step from going negative: with 3 items, left from 0 gives 2
            // and right from 2 gives 0.
            int next = ((bar.sel < 0 ? 0 : bar.sel) + (right ? 1 : -1) + n) % n;
            select(0, next, was_open, true);
          }
          break;
        }
        case key::kReturn:
          activate(true);
          break;
        default:
          ws_.Translate(m);  // characters for the mnemonics
          break;
      }
    } else if (m.message == msg::kChar || m.message == msg::kSysChar) {
      Level& deep = *t.levels.back();
      const auto& its = items(deep);
      char ch = UpperByte(static_cast<char>(m.wparam));
      for (std::size_t i = 0; i < its.size(); ++i) {
        if (Selectable(its[i].flags) && MnemonicOf(its[i].text) == ch) {
          // A grayed item is highlighted but not chosen, as activate tests it again. Handlers run
          // here may change the items, so the loop is left right afterwards.
          select(t.levels.size() - 1, static_cast<int>(i), false, false);
          activate(true);
          break;
        }
      }
    } else if ((m.message >= msg::kMouseFirst && m.message <= msg::kMouseLast) ||
               (m.message >= msg::kNcMouseMove && m.message <= msg::kNcMButtonDblClk)) {
      // Presses and releases queued before the capture came are non-client
      // ones; they count the same.
      if (m.message < msg::kMouseFirst) m.message = m.message - msg::kNcMouseMove + msg::kMouseMove;
      std::size_t depth = 0;
      int item = -1;
      const bool over = hit_test(m.pt, &depth, &item);
      const bool press = m.message == msg::kLButtonDown || m.message == msg::kLButtonDblClk ||
                         m.message == msg::kRButtonDown || m.message == msg::kRButtonDblClk;
      const bool release = m.message == msg::kLButtonUp || m.message == msg::kRButtonUp;
      if (press) t.mouse_down = true;
      if (!over) {
        // A press outside dismisses the menu. A release outside ends a free popup only if the
        // press was seen by this loop, so letting go of the click that opened it does not close
        // it; a bar's menu stays open.
        if (press || (release && t.mouse_down && !t.bar)) t.done = true;
        if (release) t.mouse_down = false;
        continue;
      }
      const bool bar_level = t.bar && depth == 0;
      if (m.message == msg::kMouseMove) {
        if (item < 0) continue;
        if (bar_level) {
          // Plain hovering over the bar changes nothing; items follow the pointer only while a
          // popup is open or the button is held.
          if (item != t.levels[0]->sel && (t.levels.size() > 1 || t.mouse_down)) select(0, item, true, false);
        } else if (item != t.levels[depth]->sel || t.levels.size() > depth + 1) {
          // Moving back onto the parent item whose popup is open leaves that popup alone.
          if (item != t.levels[depth]->sel) select(depth, item, true, false);
        }
      } else if (press) {
        if (item < 0) continue;
        if (bar_level) {
          // Pressing a bar item again closes its popup, while tracking goes on with the item still
          // highlighted.
          if (item == t.levels[0]->sel && t.levels.size() > 1) {
            close_from(1);
          } else {
            select(0, item, true, false);
          }
        } else {
          select(depth, item, true, false);
        }
      } else if (release) {
        t.mouse_down = false;
        if (item < 0) continue;
        if (bar_level) {
          const Item& it = items(*t.levels[0])[static_cast<std::size_t>(item)];
          // A release on an item with a popup chooses nothing, so a click on the bar leaves the
          // popup open for a second click.
          if (it.popup == 0 && Choosable(it.flags)) choose(it);
        } else {
          const Item& it = items(*t.levels[depth])[static_cast<std::size_t>(item)];
          if (it.popup == 0 && Choosable(it.flags)) choose(it);
        }
      }
    } else {
      // Other messages go on to their windows, so painting continues while the menu is open.
      ws_.Dispatch(m);
    }
  }

  // A bar level has no window and is kept; for a free popup every level goes.
  close_from(t.bar ? 1 : 0);
  if (t.bar && !t.levels.empty()) t.levels[0]->sel = -1;
  ws_.ReleaseCapture();
  // Cleared before the bar is redrawn, so PaintBar finds no selection, and before the command is
  // sent, so its handler can open another menu.
  track_ = nullptr;
  tracking_ = false;
  if (t.bar) DrawMenuBar(t.owner);
  if (ws_.IsWindow(t.owner)) ws_.Send(t.owner, msg::kMenuSelect, 0, MakeLParam(0xFFFF, 0));
  // The owner is checked again because the message just sent may have led to its destruction.
  if (t.chose && ws_.IsWindow(t.owner)) {
    ws_.Send(t.owner, t.system ? msg::kSysCommand : msg::kCommand, t.chosen, 0);
  }
  // An item with id 0 still sends its command, though the result is then the same as for no
  // choice.
  return t.chose ? t.chosen : 0;
}

}  // namespace kr::ws
