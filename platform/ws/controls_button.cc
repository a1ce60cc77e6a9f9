// Buttons: push buttons (the default one drawn with a heavier frame), check
// boxes and three-state boxes, radio buttons and group boxes. A press with
// the mouse or the space bar shows the button pushed; releasing it over the
// button clicks: automatic kinds change their check first, then the parent
// gets bn::kClicked.
#include <algorithm>

#include "platform/ws/controls.h"
#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {

// Runs a button window from its messages: ButtonProc fetches the window's ButtonState and passes
// it to the helpers that draw, push and click. Mouse and space bar presses are remembered as
// flags, so a release counts only when the press began on this button. Click changes the check by
// sending bm::kSetCheck back through the window procedure, then tells the parent. The kind is not
// part of the state; it is read from the window style each time, so bm::kSetStyle takes effect at
// once.
struct ButtonState {
  int check = 0;        // 0, 1, or 2 (indeterminate)
  bool pushed = false;  // drawn pushed in
  bool tracking = false;  // the mouse button went down on it
  bool space = false;     // the space bar went down on it
};

Style Kind(WindowSystem& ws, WindowId w) { return ws.GetStyle(w) & bs::kTypeMask; }

bool IsPush(Style k) { return k == bs::kPushButton || k == bs::kDefPushButton; }
bool IsRadio(Style k) { return k == bs::kRadioButton || k == bs::kAutoRadioButton; }

void PaintButton(WindowSystem& ws, WindowId w, ButtonState& st) {
  if (Kind(ws, w) == bs::kUserButton) {
    // The parent draws it (asking bm::kGetState whether it is pushed),
    // into the button's own client surface.
    { PaintScope scope = ws.BeginPaint(w); }
    // The paint scope has ended by now, so the parent draws outside it. A disabled button asks
    // with bn::kDisable instead of bn::kPaint.
    NotifyParent(ws, w, ws.IsEnabled(w) ? bn::kPaint : bn::kDisable);
    return;
  }
  PaintScope scope = ws.BeginPaint(w);
  Surface& s = scope.surface();
  Rect rc = ws.ClientRect(w);
  Style kind = Kind(ws, w);
  const bool focus = ws.Focus() == w;
  const bool enabled = ws.IsEnabled(w);
  std::string title = ws.Title(w);
  // The text is measured without its mnemonic marks, but drawn from the full title so that the
  // mnemonic can be shown.
  std::string plain = StripMnemonic(title);
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  Color ink = enabled ? ws.SysColor(syscolor::kBtnText) : ws.SysColor(syscolor::kGrayText);
  Color black{0, 0, 0};
  Size ext = s.TextExtent(plain);
  if (IsPush(kind)) {
    s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kBtnFace)));
    s.FrameRect(rc, SolidBrush(black));
    if (kind == bs::kDefPushButton) s.FrameRect({rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, SolidBrush(black));
    // The face starts inside the frame, which is two pixels thick for the default button and one
    // for the other.
    int inset = kind == bs::kDefPushButton ? 2 : 1;
    Rect face{rc.left + inset, rc.top + inset, rc.right - inset, rc.bottom - inset};
    // A pushed button has its shadow at the top and left instead of the bottom and right, and its
    // text moves one pixel right and down: in a client area 80 wide, text 30 wide starts at 25, or
    // at 26 when pushed.
    int shift = st.pushed ? 1 : 0;
    if (st.pushed) {
      s.FillRect({face.left, face.top, face.right, face.top + 1}, SolidBrush(ws.SysColor(syscolor::kBtnShadow)));
      s.FillRect({face.left, face.top, face.left + 1, face.bottom}, SolidBrush(ws.SysColor(syscolor::kBtnShadow)));
    } else {
      s.FillRect({face.left, face.bottom - 1, face.right, face.bottom}, SolidBrush(ws.SysColor(syscolor::kBtnShadow)));
      s.FillRect({face.right - 1, face.top, face.right, face.bottom}, SolidBrush(ws.SysColor(syscolor::kBtnShadow)));
    }
    Point p{(rc.width() - ext.width) / 2 + shift, (rc.height() - ext.height) / 2 + shift};
    s.SetTextColor(ink);
    DrawMnemonicText(s, p, title, true, ink);
    if (focus) DrawFocusRect(s, {p.x - 2, p.y, p.x + ext.width + 2, p.y + ext.height});
    return;
  }
  s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kWindow)));
  s.SetTextColor(ink);
  if (kind == bs::kGroupBox) {
    // The top edge of the frame runs through the middle of the title's height.
    int half = ext.height / 2;
    s.FrameRect({rc.left, rc.top + half, rc.right, rc.bottom}, SolidBrush(black));
    if (!plain.empty()) {
      // Breaks the frame line behind the title, with two pixels to spare on each side: text 40
      // wide covers 10 to 50, the strip 8 to 52. It has to come after the frame and before the
      // text.
      s.FillRect({8, 0, 8 + ext.width + 4, ext.height}, SolidBrush(ws.SysColor(syscolor::kWindow)));
      DrawMnemonicText(s, {10, 0}, title, true, ink);
    }
    return;
  }
  // Check boxes and radio buttons: a 12-pixel mark, then the text.
  const int box = 12;
  const bool left_text = (ws.GetStyle(w) & bs::kLeftText) != 0;
  int by = (rc.height() - box) / 2;
  // With bs::kLeftText the mark sits at the right edge and the text starts at 0; otherwise the
  // text starts at 16, four pixels after the mark.
  int bx = left_text ? rc.width() - box : 0;
  Rect mark{bx, by, bx + box, by + box};
  s.SelectPen(Pen{PenStyle::kSolid, 1, black});
  if (IsRadio(kind)) {
    s.SelectBrush(SolidBrush(st.pushed ? ws.SysColor(syscolor::kBtnFace) : Color{255, 255, 255}));
    s.DrawEllipse(mark);
    if (st.check != 0) {
      s.SelectBrush(SolidBrush(black));
      s.DrawEllipse({mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3});
    }
  } else {
    s.FillRect(mark, SolidBrush(st.pushed ? ws.SysColor(syscolor::kBtnFace) : Color{255, 255, 255}));
    s.FrameRect(mark, SolidBrush(black));
    if (st.check == 1) {
      s.MoveTo({mark.left + 2, mark.top + 2});
      s.LineTo({mark.right - 2, mark.bottom - 2});
      s.MoveTo({mark.right - 3, mark.top + 2});
      s.LineTo({mark.left + 1, mark.bottom - 2});
    } else if (st.check == 2) {
      s.FillRect({mark.left + 2, mark.top + 2, mark.right - 2, mark.bottom - 2}, SolidBrush(ws.SysColor(syscolor::kBtnShadow)));
    }
  }
  int tx = left_text ? 0 : box + 4;
  Point p{tx, (rc.height() - ext.height) / 2};
  DrawMnemonicText(s, p, title, true, ink);
  if (focus) DrawFocusRect(s, {p.x - 1, p.y, p.x + ext.width + 1, p.y + ext.height});
}

void SetPushed(WindowSystem& ws, WindowId w, ButtonState& st, bool pushed) {
  // Repeated calls with the same value, as from mouse moves or key repeat, neither redraw nor
  // notify the parent again.
  if (st.pushed == pushed) return;
  st.pushed = pushed;
  if (Kind(ws, w) == bs::kUserButton) {
    NotifyParent(ws, w, pushed ? bn::kHilite : bn::kUnhilite);
    return;
  }
  ws.Invalidate(w);
}

// The buttons of w's group, in tab order: from the closest sibling at or
// before w that starts a group up to the next one that does.
std::vector<WindowId> GroupOf(WindowSystem& ws, WindowId w) {
  std::vector<WindowId> kids = ws.Children(ws.Parent(w));
  auto it = std::find(kids.begin(), kids.end(), w);
  // A window not found among its parent's children forms a group of its own.
  if (it == kids.end()) return {w};
  auto first = it;
  while (first != kids.begin() && (ws.GetStyle(*first) & ws_style::kGroup) == 0) --first;
  // The search starts after w, so w's own group flag does not end its group. With siblings A
  // (group), B, C (group), D, the group of B is A and B, and that of C is C and D. If no sibling
  // up to w has the flag, the group starts at the first one.
  auto last = it + 1;
  while (last != kids.end() && (ws.GetStyle(*last) & ws_style::kGroup) == 0) ++last;
  return {first, last};
}

void Click(WindowSystem& ws, WindowId w, ButtonState& st) {
  Style kind = Kind(ws, w);
  if (kind == bs::kAutoCheckBox) {
    ws.Send(w, bm::kSetCheck, st.check == 0 ? 1 : 0, 0);
  } else if (kind == bs::kAuto3State) {
    // Steps through 0, 1, 2 and back to 0.
    ws.Send(w, bm::kSetCheck, static_cast<WParam>((st.check + 1) % 3), 0);
  } else if (kind == bs::kAutoRadioButton) {
    for (WindowId other : GroupOf(ws, w)) {
      // The class is compared first because the kind bits mean something else in other classes: 9
      // is also ss::kWhiteFrame. Radio buttons of the plain kind are left alone too, since their
      // check is the parent's business.
      if (other != w && ws.ClassName(other) == "BUTTON" && Kind(ws, other) == bs::kAutoRadioButton) {
        ws.Send(other, bm::kSetCheck, 0, 0);
      }
    }
    ws.Send(w, bm::kSetCheck, 1, 0);
  }
  // Kinds that are not automatic get here with their check unchanged. The parent hears last, so
  // bm::kGetCheck already gives it the new value.
  NotifyParent(ws, w, bn::kClicked);
}

}  // namespace

LResult ButtonProc(ControlStore& store, WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  KeepControlState<ButtonState>(store, ws, w, m);
  ButtonState* st = ControlState<ButtonState>(ws, w);
  if (st == nullptr) return ws.DefWindowProc(w, m, wp, lp);
  Style kind = Kind(ws, w);
  switch (m) {
    case msg::kPaint:
      PaintButton(ws, w, *st);
      return 0;
    // Reports the background as erased; PaintButton fills the whole client area itself, except for
    // the kind the parent draws.
    case msg::kEraseBackground:
      return 1;
    case msg::kGetDlgCode:
      if (kind == bs::kGroupBox) return dlgc::kStatic;
      if (kind == bs::kDefPushButton) return dlgc::kButton | dlgc::kDefPushButton;
      if (kind == bs::kPushButton) return dlgc::kButton | dlgc::kUndefPushButton;
      if (IsRadio(kind)) return dlgc::kButton | dlgc::kRadioButton;
      return dlgc::kButton;
    case msg::kNcHitTest:
      // Lets the mouse through to what lies under the group box.
      if (kind == bs::kGroupBox) return hit::kTransparent;
      return ws.DefWindowProc(w, m, wp, lp);
    case msg::kLButtonDown:
    case msg::kLButtonDblClk:
      if (kind == bs::kGroupBox) return 0;
      // For the other kinds the second press of a double click counts as a new press, so fast
      // clicking loses none. A radio button reports it instead and does not start tracking, so the
      // release that follows is no click.
      if (m == msg::kLButtonDblClk && IsRadio(kind)) {
        NotifyParent(ws, w, bn::kDoubleClicked);
        return 0;
      }
      // The capture keeps moves and the release coming here while the pointer is outside the
      // button.
      ws.SetCapture(w);
      if (ws.Focus() != w) ws.SetFocus(w);
      // Moving the focus runs other window code, which may destroy this window; the state must not
      // be touched after that.
      if (!ws.IsWindow(w)) return 0;
      st->tracking = true;
      SetPushed(ws, w, *st, true);
      return 0;
    case msg::kMouseMove:
      if (st->tracking) {
        // The coordinates are signed because a captured pointer can be left of or above the
        // button. Dragging out shows the button released, dragging back in shows it pushed again.
        Point p{LowSigned(lp), HighSigned(lp)};
        SetPushed(ws, w, *st, ws.ClientRect(w).Contains(p));
      }
      return 0;
    case msg::kLButtonUp:
      if (st->tracking) {
        st->tracking = false;
        ws.ReleaseCapture();
        bool inside = ws.ClientRect(w).Contains({LowSigned(lp), HighSigned(lp)});
        SetPushed(ws, w, *st, false);
        // A release outside cancels the press; the parent is not sent bn::kClicked.
        if (inside) Click(ws, w, *st);
      }
      return 0;
    case msg::kKeyDown:
      if (wp == static_cast<WParam>(key::kSpace) && kind != bs::kGroupBox) {
        st->space = true;
        SetPushed(ws, w, *st, true);
        return 0;
      }
      return ws.DefWindowProc(w, m, wp, lp);
    case msg::kKeyUp:
      // The flag makes sure the space bar also went down here; losing the focus in between clears
      // it, and the release then does nothing.
      if (wp == static_cast<WParam>(key::kSpace) && st->space) {
        st->space = false;
        SetPushed(ws, w, *st, false);
        Click(ws, w, *st);
        return 0;
      }
      return ws.DefWindowProc(w, m, wp, lp);
    case msg::kChar:
      // '+' and '=' check the box and '-' clears it, for the automatic kind only. The parent of
      // either kind gets bn::kClicked even when the check was already so.
      if ((kind == bs::kCheckBox || kind == bs::kAutoCheckBox) && (wp == '+' || wp == '=' || wp == '-')) {
        if (kind == bs::kAutoCheckBox) ws.Send(w, bm::kSetCheck, wp == '-' ? 0 : 1, 0);
        NotifyParent(ws, w, bn::kClicked);
      }
      return 0;
    case msg::kSetFocus:
      ws.Invalidate(w);
      return 0;
    case msg::kKillFocus:
      // Losing the focus drops a press in progress, by mouse or by key, without a click.
      st->space = false;
      if (st->tracking) {
        st->tracking = false;
        ws.ReleaseCapture();
      }
      SetPushed(ws, w, *st, false);
      ws.Invalidate(w);
      return 0;
    case msg::kEnable:
      if (kind == bs::kUserButton && wp == 0) {
        NotifyParent(ws, w, bn::kDisable);
        return 0;
      }
      ws.Invalidate(w);
      return 0;
    case msg::kSetText: {
      // The default handling goes first, so that the repaint is asked for after the text change.
      LResult r = ws.DefWindowProc(w, m, wp, lp);
      ws.Invalidate(w);
      return r;
    }
    case bm::kGetCheck:
      return st->check;
    case bm::kSetCheck: {
      // A 2 sent to a two-state kind becomes 1.
      int check = std::clamp(static_cast<int>(wp), 0, (kind == bs::k3State || kind == bs::kAuto3State) ? 2 : 1);
      if (IsPush(kind) || kind == bs::kGroupBox || kind == bs::kUserButton) return 0;
      if (check != st->check) {
        st->check = check;
        ws.Invalidate(w);
      }
      return 0;
    }
    case bm::kGetState:
      // A checked button that is pushed and has the focus answers 1 + 4 + 8 = 13.
      return st->check | (st->pushed ? 4 : 0) | (ws.Focus() == w ? 8 : 0);
    case bm::kSetState:
      SetPushed(ws, w, *st, wp != 0);
      return 0;
    case bm::kSetStyle: {
      Style s = ws.GetStyle(w);
      // Only the low four bits are replaced; the other style bits, such as bs::kLeftText and the
      // group flag, survive. The stored check is kept as well.
      ws.SetStyle(w, (s & ~bs::kTypeMask) | (static_cast<Style>(wp) & bs::kTypeMask));
      if (lp != 0) ws.Invalidate(w);
      return 0;
    }
    default:
      return ws.DefWindowProc(w, m, wp, lp);
  }
}

}  // namespace kr::ws
