// The dialog manager: the dialog class and its default handling, creating
// dialogs from templates, the modal loop, and the dialog keys.
#include "platform/ws/dialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {

// Creates dialogs from templates and runs them. Build makes a window of the dialog class with a
// child for each template item, then sends msg::kInitDialog; DefDlgProc lets the caller's
// DialogProc act first and supplies the default handling when it declines. DialogBox disables the
// owner and pumps messages until EndDialog marks the shared state as ended, while CreateDialog
// returns at once and leaves the pumping to its caller. That caller's loop must pass messages
// through IsDialogMessage, which turns Tab, arrows, Enter, Escape and mnemonics into focus changes
// and commands.
constexpr const char* kDialogClass = "DIALOG";

// What a dialog keeps between messages. It is held by shared pointer: the class store has one
// reference while the window exists, and DialogBox holds another so that it can read the result
// after the window is gone.
struct DialogState {
  DialogProc proc;
  bool modal = false;
  bool ended = false;
  std::intptr_t result = -1;
  // Enter falls back on this id until a default button or dm::kSetDefId replaces it.
  int def_id = kIdOk;
  bool has_def = false;   // a default push button was given
  // The control to focus again on activation. It may have been destroyed, hidden or disabled
  // since, so it is checked before use.
  WindowId saved_focus = 0;
};

using StateRef = std::shared_ptr<DialogState>;

// Window word 0 is a StateRef pointer only in windows of the dialog class, so the class is checked
// before the cast. The result is null for other windows, and after msg::kNcDestroy has cleared the
// word.
StateRef* Holder(WindowSystem& ws, WindowId dlg) {
  if (!ws.IsWindow(dlg) || ws.ClassName(dlg) != kDialogClass) return nullptr;
  return reinterpret_cast<StateRef*>(ws.GetWord(dlg, 0));
}

// The pointer is borrowed from the store and must not be kept across calls that could destroy the
// dialog.
DialogState* StateOf(WindowSystem& ws, WindowId dlg) {
  StateRef* h = Holder(ws, dlg);
  return h != nullptr ? h->get() : nullptr;
}

LResult DlgCode(WindowSystem& ws, WindowId ctl, const Message* m = nullptr) {
  return ws.Send(ctl, msg::kGetDlgCode, 0, reinterpret_cast<LParam>(m));
}

bool Candidate(WindowSystem& ws, WindowId ctl) {
  return ws.IsWindow(ctl) && ws.IsVisible(ctl) && ws.IsEnabled(ctl);
}

// The controls of dlg, in tab order.
std::vector<WindowId> Controls(WindowSystem& ws, WindowId dlg) { return ws.Children(dlg); }

// The control of dlg that holds w (w itself or an ancestor), 0 for none.
WindowId ControlOf(WindowSystem& ws, WindowId dlg, WindowId w) {
  while (w != 0 && ws.Parent(w) != dlg) w = ws.Parent(w);
  // If w lies outside dlg, the climb runs past the top-level window and ends with 0.
  return w;
}

WindowId DefaultButton(WindowSystem& ws, WindowId dlg) {
  DialogState* st = StateOf(ws, dlg);
  if (st == nullptr) return 0;
  return ws.ChildById(dlg, st->def_id);
}

// Shows which push button Enter presses: the focused one, else the
// dialog's default.
void ShowDefault(WindowSystem& ws, WindowId dlg, WindowId focus) {
  // Either code marks a push button. With the focus on Cancel, OK is drawn plain and Cancel as the
  // default; once the focus goes to an edit field, the loop below changes both back.
  WindowId def = (focus != 0 && (DlgCode(ws, focus) & (dlgc::kUndefPushButton | dlgc::kDefPushButton)) != 0)
                     ? focus
                     : DefaultButton(ws, dlg);
  for (WindowId c : Controls(ws, dlg)) {
    LResult code = DlgCode(ws, c);
    if ((code & dlgc::kDefPushButton) != 0 && c != def) {
      ws.Send(c, bm::kSetStyle, bs::kPushButton, 1);
    } else if ((code & dlgc::kUndefPushButton) != 0 && c == def) {
      ws.Send(c, bm::kSetStyle, bs::kDefPushButton, 1);
    }
  }
}

// Prefers a visible, enabled control with the tab-stop style, then takes any usable control that
// is not a static one. Returns 0 if there is neither.
WindowId FirstTabStop(WindowSystem& ws, WindowId dlg) {
  for (WindowId c : Controls(ws, dlg)) {
    if (Candidate(ws, c) && (ws.GetStyle(c) & ws_style::kTabStop) != 0) return c;
  }
  for (WindowId c : Controls(ws, dlg)) {
    if (Candidate(ws, c) && (DlgCode(ws, c) & dlgc::kStatic) == 0) return c;
  }
  return 0;
}

// Presses a button as the space bar does.
void PressButton(WindowSystem& ws, WindowId ctl) {
  ws.Send(ctl, msg::kKeyDown, key::kSpace, 1);
  // The key press may already have destroyed the button. The value sets bits 30 and 31, a key that
  // was down and is now released, with a repeat count of 1.
  if (ws.IsWindow(ctl)) ws.Send(ctl, msg::kKeyUp, key::kSpace, static_cast<LParam>(0xC0000001u));
}

// The command a push button gives, as its click would.
void Command(WindowSystem& ws, WindowId dlg, int id) {
  WindowId ctl = ws.ChildById(dlg, id);
  // Only a disabled button holds the command back. A missing one does not, so Escape gives the
  // cancel command even in a dialog without a Cancel button.
  if (ctl != 0 && !ws.IsEnabled(ctl)) return;
  ws.Send(dlg, msg::kCommand, static_cast<WParam>(id), MakeLParam(ctl, bn::kClicked));
}

// The control whose mnemonic is ch, searched after the focus.
WindowId ByMnemonic(WindowSystem& ws, WindowId dlg, WindowId from, char ch) {
  std::vector<WindowId> kids = Controls(ws, dlg);
  if (kids.empty()) return 0;
  auto it = std::find(kids.begin(), kids.end(), from);
  // The search starts behind the focus and wraps round, reaching the focused control last. With
  // five controls and the focus at index 3, the order is 4, 0, 1, 2, 3.
  std::size_t start = it == kids.end() ? 0 : static_cast<std::size_t>(it - kids.begin()) + 1;
  for (std::size_t k = 0; k < kids.size(); ++k) {
    WindowId c = kids[(start + k) % kids.size()];
    if (!ws.IsVisible(c)) continue;
    // With this style an ampersand is plain text, so the label has no mnemonic.
    if (ws.ClassName(c) == "STATIC" && (ws.GetStyle(c) & ss::kNoPrefix) != 0) continue;
    // The title of these is not a label, so an ampersand in it names no mnemonic.
    if (ws.ClassName(c) == "EDIT" || ws.ClassName(c) == "LISTBOX") continue;
    if (MnemonicOf(ws.Title(c)) == ch) return c;
  }
  return 0;
}

// Returns true when the character belongs to a control, even if nothing moves: a disabled
// control's mnemonic is used up without effect. The character is put in upper case before the
// search.
bool Mnemonic(WindowSystem& ws, WindowId dlg, WindowId focus, char ch) {
  WindowId c = ByMnemonic(ws, dlg, focus, UpperByte(ch));
  if (c == 0) return false;
  LResult code = DlgCode(ws, c);
  if ((code & dlgc::kStatic) != 0) {
    // A label: the focus goes to the control after it.
    WindowId next = NextDlgTabItem(ws, dlg, c, false);
    if (next != 0 && next != c) FocusDlgItem(ws, dlg, next);
    return true;
  }
  if (!ws.IsEnabled(c)) return true;
  FocusDlgItem(ws, dlg, c);
  // Changing the focus runs handlers that may destroy the control, so it is checked again before
  // the press.
  if ((code & dlgc::kButton) != 0 && ws.IsWindow(c)) PressButton(ws, c);
  return true;
}

// The dialogs' states, owned by the dialog class (its procedure holds the
// store) from msg::kNcCreate to msg::kNcDestroy; window word 0 points at
// the entry.
using DialogStore = std::map<WindowId, std::unique_ptr<StateRef>>;

// Messages before the state is attached, or after it is removed, go straight to DefWindowProc. For
// the others, a true from the dialog procedure ends the handling with the result 1.
LResult DefDlgProc(DialogStore& store, WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam lp) {
  if (m == msg::kNcCreate) {
    const auto* cp = reinterpret_cast<const CreateParams*>(lp);
    if (cp == nullptr || cp->data == nullptr) return 0;
    // Build passes the address of a local variable, so the shared pointer is copied to the heap.
    // Moving the unique_ptr into the map leaves that copy where it is, and the address in word 0
    // stays valid.
    auto holder = std::make_unique<StateRef>(*static_cast<const StateRef*>(cp->data));
    ws.SetWord(dlg, 0, reinterpret_cast<std::intptr_t>(holder.get()));
    store[dlg] = std::move(holder);
    return ws.DefWindowProc(dlg, m, wp, lp);
  }
  if (m == msg::kNcDestroy) {
    // Cleared before the entry is erased, so that Holder gives null and not a dangling pointer.
    ws.SetWord(dlg, 0, 0);
    store.erase(dlg);
    return ws.DefWindowProc(dlg, m, wp, lp);
  }
  StateRef* holder = reinterpret_cast<StateRef*>(ws.GetWord(dlg, 0));
  if (m == msg::kCreate) ws.Invalidate(dlg);  // a new window asks for its first paint
  if (holder == nullptr) return ws.DefWindowProc(dlg, m, wp, lp);
  StateRef st = *holder;  // stays alive while the procedure runs
  if (m == msg::kInitDialog) {
    // True: the focus goes to the first tab stop; false: the procedure
    // placed it itself.
    if (!st->proc || st->proc(ws, dlg, m, wp, lp)) {
      // Looked up after the procedure has run, since it may have hidden or disabled controls.
      WindowId first = FirstTabStop(ws, dlg);
      if (first != 0 && ws.IsWindow(dlg)) FocusDlgItem(ws, dlg, first);
    }
    return 1;
  }
  if (st->proc && st->proc(ws, dlg, m, wp, lp)) return 1;
  // The procedure may have destroyed the dialog and still returned false.
  if (!ws.IsWindow(dlg)) return 0;
  switch (m) {
    case msg::kClose:
      // Closing becomes the cancel command, so the procedure decides what happens; the dialog is
      // not destroyed here.
      ws.Send(dlg, msg::kCommand, kIdCancel, MakeLParam(ws.ChildById(dlg, kIdCancel), bn::kClicked));
      return 0;
    case msg::kActivate:
      if (LowWord(static_cast<std::intptr_t>(wp)) == active::kInactive) {
        // Remembers the focus only if it is still inside the dialog, so an older remembered
        // control is not overwritten by one from elsewhere.
        if (ws.IsDescendant(dlg, ws.Focus())) st->saved_focus = ws.Focus();
      } else if (!ws.IsIconic(dlg)) {
        WindowId f = st->saved_focus;
        if (!ws.IsWindow(f) || !ws.IsDescendant(dlg, f) || !Candidate(ws, f)) f = FirstTabStop(ws, dlg);
        if (f != 0) {
          ws.SetFocus(f);
        } else {
          ws.SetFocus(dlg);
        }
      }
      return 0;
    case msg::kSetFocus: {
      WindowId f = st->saved_focus;
      if (!ws.IsWindow(f) || !ws.IsDescendant(dlg, f) || !Candidate(ws, f)) f = FirstTabStop(ws, dlg);
      // With no control to take it, the focus stays on the dialog itself.
      if (f != 0) ws.SetFocus(f);
      return 0;
    }
    case dm::kGetDefId:
      // The high word is a mark that IsDialogMessage looks for, which tells a real answer from the
      // plain 0 of a window that has no default.
      return st->has_def ? MakeLParam(st->def_id, 0x534B) : 0;
    case dm::kSetDefId:
      st->def_id = static_cast<int>(wp);
      st->has_def = true;
      ShowDefault(ws, dlg, ws.Focus());
      return 1;
    default:
      return ws.DefWindowProc(dlg, m, wp, lp);
  }
}

void EnsureClasses(WindowSystem& ws) {
  RegisterControlClasses(ws, nullptr);
  if (ws.IsClassRegistered(kDialogClass)) return;
  WindowClass wc;
  wc.name = kDialogClass;
  // The class procedure captures the store by shared pointer, so the store lives as long as that
  // procedure or a copy of it.
  auto store = std::make_shared<DialogStore>();
  wc.proc = [store](WindowSystem& s, WindowId w, MessageId m, WParam wp, LParam lp) {
    return DefDlgProc(*store, s, w, m, wp, lp);
  };
  wc.extra_bytes = 1;
  wc.background = syscolor::kWindow + 1;
  ws.RegisterClass(wc);
}

// Creates the dialog and its controls, shows it (when asked) and then sends
// msg::kInitDialog, so that the focus the procedure gives sticks.
WindowId Build(WindowSystem& ws, WindowId owner, const DialogTemplate& t, DialogProc proc, bool modal,
               bool show) {
  EnsureClasses(ws);
  Rect client = t.pixels ? Rect::FromSize({t.rect.x, t.rect.y}, {t.rect.cx, t.rect.cy})
                         : DialogUnitsToPixels(ws, t.rect);
  // The visible bit is taken out so that the dialog does not appear before its controls exist; it
  // is shown further down when asked for.
  Style style = (t.style & ~ws_style::kVisible) | ws_style::kPopup;
  style &= ~ws_style::kChild;
  // The template's rectangle describes the client area, so the frame is added round it.
  Size outer = ws.WindowSizeForClient(style, client.size());
  Point at{client.left, client.top};
  WindowId top_owner = owner != 0 ? ws.TopLevelOf(owner) : 0;
  if (t.centred || top_owner == 0) {
    if (t.centred) {
      // On a 640 by 480 desktop, an outer size of 200 by 100 is placed at (220, 190).
      at = {(ws.desktop_size().width - outer.width) / 2, (ws.desktop_size().height - outer.height) / 2};
    }
  } else {
    // With an owner the template's position counts from the owner's client area; without one it is
    // taken as a desktop position.
    Point origin = ws.ClientToDesktop(top_owner, {});
    at = {origin.x + client.left, origin.y + client.top};
  }
  // The inner max keeps the upper bound from going below 0, as std::clamp requires. A dialog
  // larger than the desktop starts at 0.
  at.x = std::clamp(at.x, 0, std::max(0, ws.desktop_size().width - outer.width));
  at.y = std::clamp(at.y, 0, std::max(0, ws.desktop_size().height - outer.height));
  auto state = std::make_shared<DialogState>();
  state->proc = std::move(proc);
  state->modal = modal;
  CreateParams p;
  p.class_name = kDialogClass;
  p.title = t.caption;
  p.style = style;
  p.ex_style = modal ? ws_ex_style::kDialogModalFrame : 0;
  p.rect = Rect::FromSize(at, outer);
  p.parent = top_owner;
  // The address of a local is enough, because msg::kNcCreate copies the shared pointer while
  // CreateWindow runs.
  p.data = &state;
  WindowId dlg = ws.CreateWindow(p);
  if (dlg == 0) return 0;
  for (const DialogItem& item : t.items) {
    CreateParams c;
    c.class_name = item.class_name;
    c.title = item.text;
    c.style = (item.style | ws_style::kChild | (item.hidden ? 0 : ws_style::kVisible)) & ~ws_style::kPopup;
    c.rect = t.pixels ? Rect::FromSize({item.rect.x, item.rect.y}, {item.rect.cx, item.rect.cy})
                      : DialogUnitsToPixels(ws, item.rect);
    c.parent = dlg;
    c.id = item.id;
    WindowId ctl = ws.CreateWindow(c);
    if (ctl == 0) {
      // One control that cannot be made gives up the whole dialog, and the caller gets 0.
      ws.DestroyWindow(dlg);
      return 0;
    }
    ws.SendToBottom(ctl);  // the tab order is the template's order
    // Only the first default button in the template counts.
    if (item.class_name == "BUTTON" && (item.style & bs::kTypeMask) == bs::kDefPushButton && !state->has_def) {
      state->def_id = item.id;
      state->has_def = true;
    }
  }
  if (show) {
    ws.ShowWindow(dlg, show::kShowNormal);
    ws.SetActiveWindow(dlg);
  }
  ws.Send(dlg, msg::kInitDialog, FirstTabStop(ws, dlg), 0);
  // The procedure may have destroyed the dialog while initialising it.
  if (!ws.IsWindow(dlg)) return 0;
  return dlg;
}

}  // namespace

Size DialogBaseUnits(WindowSystem& ws) {
  TextMetrics tm = ws.fonts().Metrics(Font::Stock(StockFont::kSystem));
  // At least 1 each way, so that a font reporting 0 does not shrink every dialog to nothing.
  return {std::max(1, tm.ave_char_width), std::max(1, tm.height)};
}

Rect DialogUnitsToPixels(WindowSystem& ws, const DialogRect& r) {
  Size b = DialogBaseUnits(ws);
  // A horizontal unit is a quarter of the average character width and a vertical one an eighth of
  // the height. With base units of 8 by 16, the rectangle (10, 10) sized 50 by 14 becomes (20, 20)
  // sized 100 by 28. Multiplying first keeps the fraction from being lost early.
  int x = r.x * b.width / 4;
  int y = r.y * b.height / 8;
  return {x, y, x + r.cx * b.width / 4, y + r.cy * b.height / 8};
}

bool IsDialog(WindowSystem& ws, WindowId dlg) { return StateOf(ws, dlg) != nullptr; }

std::intptr_t DialogBox(WindowSystem& ws, WindowId owner, const DialogTemplate& tmpl, DialogProc proc) {
  WindowId top_owner = owner != 0 && ws.IsWindow(owner) ? ws.TopLevelOf(owner) : 0;
  // An owner that was already disabled, perhaps by an outer dialog, must stay disabled afterwards.
  bool owner_was_enabled = top_owner != 0 && ws.IsEnabled(top_owner);
  WindowId dlg = Build(ws, top_owner, tmpl, std::move(proc), true, true);
  if (dlg == 0) return -1;
  // Our own reference, so that ended and result can still be read once the window and its store
  // entry are gone.
  StateRef state = *Holder(ws, dlg);
  if (owner_was_enabled) ws.EnableWindow(top_owner, false);
  // If the procedure called EndDialog while initialising, the loop does not run at all.
  while (!state->ended && ws.IsWindow(dlg)) {
    Message m;
    Wait got = ws.Get(m);
    if (got == Wait::kQuit) {
      // Passes the quit on, so that the loops outside this one end too.
      ws.PostQuit(static_cast<int>(m.wparam));
      break;
    }
    if (got != Wait::kMessage) break;
    if (!IsDialogMessage(ws, dlg, m)) {
      ws.Translate(m);
      ws.Dispatch(m);
    }
  }
  // -1 also stands for a dialog that was destroyed, or cut short by a quit, without EndDialog.
  std::intptr_t result = state->ended ? state->result : -1;
  // The owner is enabled and activated before the dialog is destroyed, so it is ready to take over
  // as the dialog goes.
  if (owner_was_enabled && ws.IsWindow(top_owner)) ws.EnableWindow(top_owner, true);
  if (ws.IsWindow(dlg)) {
    if (top_owner != 0 && ws.IsWindow(top_owner) && ws.IsVisible(top_owner)) ws.SetActiveWindow(top_owner);
    ws.DestroyWindow(dlg);
  }
  return result;
}

WindowId CreateDialog(WindowSystem& ws, WindowId owner, const DialogTemplate& tmpl, DialogProc proc,
                      bool show) {
  WindowId top_owner = owner != 0 && ws.IsWindow(owner) ? ws.TopLevelOf(owner) : 0;
  // The template's visible style shows the dialog even when show is false.
  return Build(ws, top_owner, tmpl, std::move(proc), false, show || (tmpl.style & ws_style::kVisible) != 0);
}

bool EndDialog(WindowSystem& ws, WindowId dlg, std::intptr_t result) {
  DialogState* st = StateOf(ws, dlg);
  if (st == nullptr) return false;
  st->ended = true;
  st->result = result;
  // A modal dialog is taken down by DialogBox when its loop sees ended. A modeless one is only
  // hidden, and its creator still has to destroy it.
  if (!st->modal) ws.ShowWindow(dlg, show::kHide);
  return true;
}

WindowId NextDlgTabItem(WindowSystem& ws, WindowId dlg, WindowId ctl, bool previous) {
  std::vector<WindowId> kids = Controls(ws, dlg);
  if (kids.empty()) return 0;
  ctl = ControlOf(ws, dlg, ctl);
  auto it = std::find(kids.begin(), kids.end(), ctl);
  const int n = static_cast<int>(kids.size());
  // If ctl is not in the dialog, the start is chosen so that the first step lands on an end: index
  // 0 going forward, the last one going back.
  int at = it == kids.end() ? (previous ? 0 : n - 1) : static_cast<int>(it - kids.begin());
  for (int k = 1; k <= n; ++k) {
    // Adding n keeps the index from being negative. With n = 5, stepping back from 0 gives -1 % 5
    // = -1, then 4.
    int i = ((at + (previous ? -k : k)) % n + n) % n;
    WindowId c = kids[static_cast<std::size_t>(i)];
    if (Candidate(ws, c) && (ws.GetStyle(c) & ws_style::kTabStop) != 0) {
      // Into a group of radio buttons: to its checked one.
      if ((DlgCode(ws, c) & dlgc::kRadioButton) != 0) {
        WindowId g = c;
        // Walks the group until it finds the checked button or comes back to c, which is then
        // taken itself.
        do {
          if ((DlgCode(ws, g) & dlgc::kRadioButton) != 0 && ws.Send(g, bm::kGetCheck, 0, 0) != 0) return g;
          g = NextDlgGroupItem(ws, dlg, g, false);
        } while (g != c && g != 0);
      }
      return c;
    }
  }
  return ctl;
}

WindowId NextDlgGroupItem(WindowSystem& ws, WindowId dlg, WindowId ctl, bool previous) {
  std::vector<WindowId> kids = Controls(ws, dlg);
  ctl = ControlOf(ws, dlg, ctl);
  auto it = std::find(kids.begin(), kids.end(), ctl);
  if (it == kids.end()) return ctl;
  // A group runs from the nearest control at or before ctl with the group style up to the next one
  // that has it. With A and D marked among A B C D E, the group of B is A B C, and the control
  // after C is A.
  auto first = it;
  while (first != kids.begin() && (ws.GetStyle(*first) & ws_style::kGroup) == 0) --first;
  auto last = it + 1;
  while (last != kids.end() && (ws.GetStyle(*last) & ws_style::kGroup) == 0) ++last;
  std::vector<WindowId> group(first, last);
  const int n = static_cast<int>(group.size());
  int at = static_cast<int>(std::find(group.begin(), group.end(), ctl) - group.begin());
  // Stops short of ctl itself, which is returned below when no other control in the group can take
  // the focus.
  for (int k = 1; k < n; ++k) {
    int i = ((at + (previous ? -k : k)) % n + n) % n;
    WindowId c = group[static_cast<std::size_t>(i)];
    if (Candidate(ws, c) && (DlgCode(ws, c) & dlgc::kStatic) == 0) return c;
  }
  return ctl;
}

void FocusDlgItem(WindowSystem& ws, WindowId dlg, WindowId ctl) {
  if (!ws.IsWindow(ctl)) return;
  ws.SetFocus(ctl);
  // Focus handlers may destroy the control or send the focus elsewhere, and then the selection and
  // the default button are left alone.
  if (!ws.IsWindow(ctl) || ws.Focus() != ctl) return;
  LResult code = DlgCode(ws, ctl);
  // From 0 to -1 selects the whole text, so typing replaces it.
  if ((code & dlgc::kHasSetSel) != 0) ws.Send(ctl, em::kSetSel, 0, MakeLParam(0, -1));
  ShowDefault(ws, dlg, ctl);
}

bool IsDialogMessage(WindowSystem& ws, WindowId dlg, const Message& m) {
  // Messages for windows outside the dialog are refused, and the caller must dispatch those
  // itself.
  if (!ws.IsWindow(dlg) || (m.window != dlg && !ws.IsDescendant(dlg, m.window))) return false;
  const WindowId focus = ws.Focus();
  const bool focus_inside = focus != 0 && ws.IsDescendant(dlg, focus);
  // The focused control is asked which keys it wants for itself, and is given the message to
  // decide by. With the focus outside the dialog the code is 0, so it claims none.
  const LResult code = focus_inside ? DlgCode(ws, focus, &m) : 0;
  const bool all = (code & dlgc::kWantAllKeys) != 0;
  // The high bit of the key state means the key is down.
  const bool shift = (ws.KeyState(key::kShift) & 0x8000) != 0;
  if (m.message == msg::kKeyDown && !all) {
    switch (static_cast<int>(m.wparam)) {
      case key::kTab:
        if ((code & dlgc::kWantTab) != 0) break;
        FocusDlgItem(ws, dlg, NextDlgTabItem(ws, dlg, focus_inside ? focus : 0, shift));
        return true;
      case key::kLeft:
      case key::kUp:
      case key::kRight:
      case key::kDown: {
        if ((code & dlgc::kWantArrows) != 0 || !focus_inside) break;
        bool prev = m.wparam == static_cast<WParam>(key::kLeft) || m.wparam == static_cast<WParam>(key::kUp);
        WindowId next = NextDlgGroupItem(ws, dlg, focus, prev);
        if (next != 0 && next != ControlOf(ws, dlg, focus)) {
          FocusDlgItem(ws, dlg, next);
          LResult ncode = DlgCode(ws, next);
          // Automatic radio buttons are also pressed, so the arrow keys move the check mark
          // together with the focus. Other controls only get the focus.
          if ((ncode & dlgc::kRadioButton) != 0 &&
              (ws.GetStyle(next) & bs::kTypeMask) == bs::kAutoRadioButton) {
            PressButton(ws, next);
          }
        }
        return true;
      }
      case key::kReturn: {
        int id = kIdOk;
        if (focus_inside && (code & (dlgc::kDefPushButton | dlgc::kUndefPushButton)) != 0) {
          id = ws.ControlId(focus);
        } else if (DialogState* st = StateOf(ws, dlg); st != nullptr && st->has_def) {
          // For Enter a focused push button comes first, then the stored default, then the
          // dialog's own answer to dm::kGetDefId, and at last kIdOk.
          id = st->def_id;
        } else if (LResult def = ws.Send(dlg, dm::kGetDefId, 0, 0); HighWord(def) == 0x534B) {
          id = LowWord(def);
        }
        Command(ws, dlg, id);
        return true;
      }
      case key::kEscape:
        Command(ws, dlg, kIdCancel);
        return true;
      default:
        break;
    }
  }
  // A plain character works as a mnemonic only when the focused control does not want characters.
  // Space and control characters are left out.
  if (m.message == msg::kChar && !all && (code & dlgc::kWantChars) == 0 && m.wparam > ' ') {
    if (Mnemonic(ws, dlg, focus_inside ? focus : 0, static_cast<char>(m.wparam))) return true;
  }
  // With Alt held a mnemonic works even while an edit field has the focus.
  if (m.message == msg::kSysChar && Mnemonic(ws, dlg, focus_inside ? focus : 0, static_cast<char>(m.wparam))) {
    return true;
  }
  // Enter, Esc and Tab make characters too; the dialog has used their keys.
  if (m.message == msg::kChar && !all &&
      (m.wparam == '\r' || m.wparam == 27 || (m.wparam == '\t' && (code & dlgc::kWantTab) == 0))) {
    return true;
  }
  // Whatever the dialog did not use is dispatched here, and true is returned, so the caller must
  // not dispatch it again.
  ws.Translate(m);
  ws.Dispatch(m);
  return true;
}

LResult SendDlgItemMessage(WindowSystem& ws, WindowId dlg, int id, MessageId m, WParam wp, LParam lp) {
  WindowId c = ws.ChildById(dlg, id);
  // A missing control gives 0, which the caller cannot tell from a control that answers 0.
  return c != 0 ? ws.Send(c, m, wp, lp) : 0;
}

void SetDlgItemText(WindowSystem& ws, WindowId dlg, int id, std::string_view text) {
  // A string_view need not end in a null byte, so the text is copied to get one.
  std::string t(text);
  SendDlgItemMessage(ws, dlg, id, msg::kSetText, 0, reinterpret_cast<LParam>(t.c_str()));
}

std::string GetWindowText(WindowSystem& ws, WindowId w) {
  if (!ws.IsWindow(w)) return {};
  LResult n = ws.Send(w, msg::kGetTextLength, 0, 0);
  if (n <= 0) return {};
  // One byte more than the length, for the terminator.
  std::string t(static_cast<std::size_t>(n) + 1, '\0');
  LResult got = ws.Send(w, msg::kGetText, t.size(), reinterpret_cast<LParam>(t.data()));
  // The answer is held between 0 and n, which drops the terminator and keeps a wrong count from
  // growing the string.
  t.resize(static_cast<std::size_t>(std::clamp<LResult>(got, 0, n)));
  return t;
}

std::string GetDlgItemText(WindowSystem& ws, WindowId dlg, int id) {
  return GetWindowText(ws, ws.ChildById(dlg, id));
}

void CheckDlgButton(WindowSystem& ws, WindowId dlg, int id, int check) {
  SendDlgItemMessage(ws, dlg, id, bm::kSetCheck, static_cast<WParam>(check), 0);
}

int IsDlgButtonChecked(WindowSystem& ws, WindowId dlg, int id) {
  return static_cast<int>(SendDlgItemMessage(ws, dlg, id, bm::kGetCheck, 0, 0));
}

void CheckRadioButton(WindowSystem& ws, WindowId dlg, int first_id, int last_id, int check_id) {
  // Goes through the ids one by one, so the group's ids must be consecutive. A check_id outside
  // the range clears them all.
  for (int id = first_id; id <= last_id; ++id) CheckDlgButton(ws, dlg, id, id == check_id ? 1 : 0);
}

std::string ListBoxText(WindowSystem& ws, WindowId list, int index) {
  LResult n = ws.Send(list, lb::kGetTextLen, static_cast<WParam>(index), 0);
  // A negative length means there is no such entry, while 0 is a valid empty one.
  if (n < 0) return {};
  std::string t(static_cast<std::size_t>(n) + 1, '\0');
  LResult got = ws.Send(list, lb::kGetText, static_cast<WParam>(index), reinterpret_cast<LParam>(t.data()));
  t.resize(static_cast<std::size_t>(std::clamp<LResult>(got, 0, n)));
  return t;
}

}  // namespace kr::ws
