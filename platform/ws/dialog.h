// The dialog manager: dialogs built from templates in code, modal ones with
// their own message loop (nesting freely, the owner disabled meanwhile,
// ending with a result) and modeless ones, the dialog keys (Tab and
// Shift+Tab between tab stops, arrows inside a group, Enter for the default
// button, Esc for Cancel, mnemonics), focus kept across activation, and the
// helpers that reach a dialog's controls by id.
//
// A dialog procedure sees every message of the dialog first (msg::kInitDialog
// after the controls exist, msg::kCommand from the controls, ...). It returns
// true for the messages it handled; the rest get the default dialog handling.
// As in the programs' model, Enter and Esc arrive as msg::kCommand with
// kIdOk and kIdCancel; the dialog ends only when its procedure calls
// EndDialog.
#ifndef KR_PLATFORM_WS_DIALOG_H_
#define KR_PLATFORM_WS_DIALOG_H_

#include <functional>
#include <string>
#include <string_view>
#include <string_view>
#include <vector>

#include "platform/ws/controls.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

// Command ids of the standard buttons (also the message box's answers).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The plain name of a standard button ("OK", "Cancel", "Abort", "Retry",
// "Ignore", "Yes", "No"), "" for other ids.
constexpr std::string_view ButtonName(int id) {
  constexpr std::string_view kNames[] = {"",      "OK",     "Cancel", "Abort",
                                         "Retry", "Ignore", "Yes",    "No"};
  return id >= kIdOk && id <= kIdNo ? kNames[id] : std::string_view();
}

namespace dm {
inline constexpr MessageId kGetDefId = msg::kUser + 0;  // answer: MakeLParam(id, 0x534B), 0 for none
inline constexpr MessageId kSetDefId = msg::kUser + 1;  // wParam: the new default button's id
}  // namespace dm

// A position and size: in dialog units (x: a quarter, y: an eighth of the
// system font's average character width and height) or in pixels.
struct DialogRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct DialogItem {
  std::string class_name;  // "BUTTON", "EDIT", "LISTBOX", "STATIC" or any registered class
  std::string text;
  int id = 0;
  DialogRect rect;
  Style style = 0;      // ws_style::kChild is added, and kVisible unless hidden
  bool hidden = false;
};

struct DialogTemplate {
  std::string caption;
  DialogRect rect;  // the client area; x, y from the owner's client origin
  Style style = ws_style::kPopup | ws_style::kCaption | ws_style::kSysMenu;
  bool pixels = false;   // the rectangles are pixels, not dialog units
  bool centred = false;  // centred on the desktop instead of placed at x, y
  std::vector<DialogItem> items;
};

using DialogProc = std::function<bool(WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam lp)>;

// The dialog base units: the system font's average character width and
// height (4 and 8 dialog units).
Size DialogBaseUnits(WindowSystem& ws);
Rect DialogUnitsToPixels(WindowSystem& ws, const DialogRect& r);

// Runs a modal dialog owned by owner (0: none) and returns the result given
// to EndDialog; -1 when it could not be created, when it was destroyed
// without EndDialog, or when input ended (a quit message met is posted
// again for the outer loop). The owner's top-level window is disabled while
// the dialog runs and activated again afterwards.
std::intptr_t DialogBox(WindowSystem& ws, WindowId owner, const DialogTemplate& tmpl, DialogProc proc);

// Creates a modeless dialog (shown when the template's style says
// ws_style::kVisible or show is true); the program's own loop hands its
// messages to IsDialogMessage. 0 on failure. DestroyWindow ends it.
WindowId CreateDialog(WindowSystem& ws, WindowId owner, const DialogTemplate& tmpl, DialogProc proc,
                      bool show = true);

// Ends a modal dialog with result (its loop returns it); a modeless dialog
// is hidden. False when dlg is not a dialog.
bool EndDialog(WindowSystem& ws, WindowId dlg, std::intptr_t result);
bool IsDialog(WindowSystem& ws, WindowId dlg);

// The dialog keys for m when it belongs to dlg or one of its controls:
// handles them, or translates and dispatches m; true when m belonged to the
// dialog (the caller then does nothing more with it).
bool IsDialogMessage(WindowSystem& ws, WindowId dlg, const Message& m);

// The next (or, with previous, the one before) visible, enabled tab stop
// after ctl, wrapping round; ctl itself when there is no other.
WindowId NextDlgTabItem(WindowSystem& ws, WindowId dlg, WindowId ctl, bool previous);
// The same inside ctl's group (ws_style::kGroup starts a group).
WindowId NextDlgGroupItem(WindowSystem& ws, WindowId dlg, WindowId ctl, bool previous);
// Moves the focus to ctl as the dialog keys do: an edit box gets its text
// all selected, a push button shows as the default.
void FocusDlgItem(WindowSystem& ws, WindowId dlg, WindowId ctl);

// Controls by id.
inline WindowId GetDlgItem(WindowSystem& ws, WindowId dlg, int id) { return ws.ChildById(dlg, id); }
LResult SendDlgItemMessage(WindowSystem& ws, WindowId dlg, int id, MessageId m, WParam wp = 0, LParam lp = 0);
void SetDlgItemText(WindowSystem& ws, WindowId dlg, int id, std::string_view text);
std::string GetDlgItemText(WindowSystem& ws, WindowId dlg, int id);
std::string GetWindowText(WindowSystem& ws, WindowId w);  // through msg::kGetText
void CheckDlgButton(WindowSystem& ws, WindowId dlg, int id, int check);
int IsDlgButtonChecked(WindowSystem& ws, WindowId dlg, int id);
// Checks check_id and clears the other buttons with ids first_id .. last_id.
void CheckRadioButton(WindowSystem& ws, WindowId dlg, int first_id, int last_id, int check_id);
// A list box item's text ("" for a bad index).
std::string ListBoxText(WindowSystem& ws, WindowId list, int index);

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_DIALOG_H_
