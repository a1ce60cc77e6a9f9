// Menus: menu bars on top-level windows (drawn in the room the window system
// keeps below the caption), popup menus, and the system menu. Items have a
// text with an '&' mnemonic (a tab puts the rest at the right: "&Close\tAlt+F4"),
// or are separators; they can be checked, grayed or disabled, and carry a
// command id or a popup of their own.
//
// Tracking a menu runs its own message loop: the mouse (press and drag on
// the bar, release on an item), F10 or Alt with a mnemonic on a window with
// a bar, the arrow keys, Enter, Esc and mnemonics inside. The owner gets
// msg::kInitMenu once when tracking starts, msg::kInitMenuPopup before each
// popup opens (wParam: the popup; lParam: MakeLParam(position, 1 for the
// system menu)), msg::kMenuSelect as the highlight moves (wParam: the item's
// id, or its popup; lParam: MakeLParam(flags, menu); flags 0xFFFF and menu 0
// when the menu closes), and after the menu has closed the choice as
// msg::kCommand (wParam: id, lParam 0), or msg::kSysCommand for the system
// menu's items.
#ifndef KR_PLATFORM_WS_MENU_H_
#define KR_PLATFORM_WS_MENU_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ws/window_system.h"

namespace kr::ws {

using MenuId = std::uint32_t;  // 0: no menu

namespace mf {
inline constexpr unsigned kString = 0x0000;
inline constexpr unsigned kEnabled = 0x0000;
inline constexpr unsigned kUnchecked = 0x0000;
inline constexpr unsigned kByCommand = 0x0000;
inline constexpr unsigned kGrayed = 0x0001;
inline constexpr unsigned kDisabled = 0x0002;
inline constexpr unsigned kChecked = 0x0008;
inline constexpr unsigned kPopup = 0x0010;       // the id argument is a MenuId
inline constexpr unsigned kMenuBarBreak = 0x0020;
inline constexpr unsigned kMenuBreak = 0x0040;
inline constexpr unsigned kHilite = 0x0080;
inline constexpr unsigned kByPosition = 0x0400;
inline constexpr unsigned kSeparator = 0x0800;
inline constexpr unsigned kSysMenu = 0x2000;     // in msg::kMenuSelect: an item of the system menu
inline constexpr unsigned kHelp = 0x4000;        // a bar item placed at the right end
inline constexpr unsigned kMouseSelect = 0x8000; // in msg::kMenuSelect: chosen with the mouse
}  // namespace mf

class Menus {
 public:
  // Takes over the window system's menu-bar hooks and its system-menu
  // handler for as long as it lives.
  explicit Menus(WindowSystem& ws);
  ~Menus();
  Menus(const Menus&) = delete;
  Menus& operator=(const Menus&) = delete;

  MenuId CreateMenu();       // a bar
  MenuId CreatePopupMenu();
  // Destroys the menu and its popups; windows showing it lose their bar.
  bool DestroyMenu(MenuId menu);
  bool IsMenu(MenuId menu) const;

  // id is the command id, or the popup's MenuId with mf::kPopup; text is
  // ignored for separators.
  bool AppendMenu(MenuId menu, unsigned flags, std::uintptr_t id, std::string_view text);
  // Before the item at position (mf::kByPosition) or with command id item;
  // an item not found (or -1 by position) appends.
  bool InsertMenu(MenuId menu, unsigned item, unsigned flags, std::uintptr_t id, std::string_view text);
  bool ModifyMenu(MenuId menu, unsigned item, unsigned flags, std::uintptr_t id, std::string_view text);
  // Removes the item; a popup item's menu is destroyed with it.
  bool DeleteMenu(MenuId menu, unsigned item, unsigned flags);
  // Return the old state bits (mf::kChecked, or mf::kGrayed | kDisabled), -1
  // when there is no such item. Commands are found in popups too.
  int CheckMenuItem(MenuId menu, unsigned item, unsigned flags);
  int EnableMenuItem(MenuId menu, unsigned item, unsigned flags);
  int GetMenuState(MenuId menu, unsigned item, unsigned flags) const;
  int GetMenuItemCount(MenuId menu) const;  // -1 for no menu
  // The command id at a position; -1 for a popup item or none.
  std::intptr_t GetMenuItemID(MenuId menu, int position) const;
  MenuId GetSubMenu(MenuId menu, int position) const;
  std::string GetMenuString(MenuId menu, unsigned item, unsigned flags) const;

  // Gives w the bar menu (0 takes it away); the client area shrinks by the
  // bar's height.
  bool SetMenu(WindowId w, MenuId menu);
  MenuId GetMenu(WindowId w) const;
  void DrawMenuBar(WindowId w);

  // w's system menu: Restore, Move, Size, Minimize, Maximize (those its
  // style has), a separator and Close, grayed as the window's state and
  // enabled system commands say. Rebuilt each time.
  MenuId GetSystemMenu(WindowId w);

  // Runs a popup menu at a desktop point; the choice goes to owner. Returns
  // the id chosen, 0 when none was.
  std::uintptr_t TrackPopupMenu(MenuId menu, Point desktop, WindowId owner);

  bool tracking() const { return tracking_; }
  // The rectangle of a bar item or an open popup's item, in desktop pixels
  // (for tests and for input scripts that click menu items); empty when it
  // is not shown.
  Rect BarItemRect(WindowId w, int position);
  Rect PopupItemRect(MenuId popup, int position) const;

  // Layout measures.
  int BarHeight() const;
  int ItemHeight() const;

 private:
  struct Item {
    unsigned flags = 0;
    std::uintptr_t id = 0;
    MenuId popup = 0;
    std::string text;
  };
  struct Menu {
    bool bar = false;
    std::vector<Item> items;
  };
  struct Level;
  struct Track;
  friend LResult MenuPopupProc(WindowSystem&, WindowId, MessageId, WParam, LParam);

  Menu* Find(MenuId m);
  const Menu* Find(MenuId m) const;
  // The item by position or command (searching popups); its menu in *owner.
  Item* Locate(MenuId menu, unsigned item, unsigned flags, MenuId* owner = nullptr);
  const Item* Locate(MenuId menu, unsigned item, unsigned flags) const;
  std::vector<Rect> BarLayout(WindowId w);
  void PaintBar(WindowId w, Surface& s, const Rect& bar);
  void PaintPopup(WindowId popup_window, Surface& s);
  void StartBar(WindowId w, int position, bool open, bool by_mouse);
  void ShowSystemMenu(WindowId w, Point desktop);
  std::uintptr_t Run(Track& t);

  WindowSystem& ws_;
  std::map<MenuId, Menu> menus_;
  std::map<WindowId, MenuId> bars_;
  MenuId next_ = 0;
  bool tracking_ = false;
  Track* track_ = nullptr;
  std::map<WindowId, MenuId> system_menus_;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_MENU_H_
