// Edit boxes, single- and multi-line: a caret, a selection made with the
// shift keys or the mouse, typing in insert or overwrite mode, the cursor
// keys, Backspace and Delete, the clipboard (Shift+Delete, Ctrl+Insert,
// Shift+Insert, Ctrl+X/C/V), one level of undo, a text limit, the modify
// flag, a password character, and scrolling to keep the caret in view.
// Multi-line text breaks its lines only at "\r\n" (Enter types one); long
// lines scroll sideways. The parent hears en::kUpdate then en::kChange after
// every change of the text, en::kMaxText when typing hits the limit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ws/controls.h"
#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {

// An edit control's window procedure, working on one EditState per window. EditProc fetches the
// state and turns messages into a few shared steps: caret moves and mouse selection go through
// SetSel, while typing, deleting and pasting go through Replace. Replace saves the undo copy,
// edits the text and calls Changed, as kUndo and kSetText do after changing the text themselves.
// SetSel and Changed both end in ShowCaretPos, which scrolls and places the caret. Notices to the
// parent run its code, which may destroy the window and free the state, so the state must not be
// touched after one unless IsWindow still holds.
struct EditState {
  // Holds the real characters even when a password character is shown; every position in this
  // struct is a byte offset into it, from 0 to its size.
  std::string text;
  int anchor = 0;  // the fixed end of the selection
  int caret = 0;   // the moving end, where the caret is
  // Enforced in Replace alone: kSetText may store a longer text, and lowering the limit does not
  // cut what is already there.
  int limit = kEditDefaultLimit;
  bool modified = false;
  bool overwrite = false;
  // 0 shows the text as it is; any other value is drawn and measured in place of each byte, and
  // also blocks copy and cut.
  char password = 0;
  int first_line = 0;  // multi-line: the top line shown
  int x_off = 0;       // pixels scrolled sideways
  // True between a button press and its release or the loss of focus; mouse moves extend the
  // selection only while it is set.
  bool tracking = false;
  bool can_undo = false;
  // The whole text before the last edit, with its selection below; meaningful only while can_undo
  // is set.
  std::string undo_text;
  int undo_anchor = 0;
  int undo_caret = 0;
};

// Left and right gap in pixels. Paint, ShowCaretPos and PosFromPoint must all use the same value,
// or clicks and the caret drift away from the drawn characters.
constexpr int kMargin = 2;

bool Multi(WindowSystem& ws, WindowId w) { return (ws.GetStyle(w) & es::kMultiline) != 0; }
bool Held(WindowSystem& ws, int vk) { return (ws.KeyState(vk) & 0x8000) != 0; }
// At least 1, because VisibleLines and PosFromPoint divide by it.
int LineHeight(WindowSystem& ws) { return std::max(1, ws.fonts().Metrics(ControlFont()).height); }

// The anchor may lie on either side of the caret: anchor 7 and caret 3 give the range 3 to 7, the
// end not included.
int SelStart(const EditState& st) { return std::min(st.anchor, st.caret); }
int SelEnd(const EditState& st) { return std::max(st.anchor, st.caret); }

// The offset at which each line begins. "ab\r\nc" gives {0, 4}; an empty text gives {0}, so there
// is at least one line, and a text ending in "\r\n" has an empty last line. A lone '\r' or '\n'
// breaks nothing.
std::vector<int> LineStarts(const std::string& t) {
  std::vector<int> starts{0};
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty text.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '\r' && t[i + 1] == '\n') starts.push_back(static_cast<int>(i + 2));
  }
  return starts;
}

int LineOf(const std::vector<int>& starts, int pos) {
  auto it = std::upper_bound(starts.begin(), starts.end(), pos);
  return static_cast<int>(it - starts.begin()) - 1;
}

// The end of line i (before its "\r\n").
int LineEnd(const std::string& t, const std::vector<int>& starts, int i) {
  if (i + 1 < static_cast<int>(starts.size())) return starts[static_cast<std::size_t>(i) + 1] - 2;
  return static_cast<int>(t.size());
}

// One mask byte for each text byte, so an offset into the shown string is also an offset into the
// text. Paint relies on this when it cuts out the selected part.
std::string Shown(const EditState& st, std::string_view s) {
  return st.password != 0 ? std::string(s.size(), st.password) : std::string(s);
}

int TextWidth(WindowSystem& ws, const EditState& st, std::string_view s) {
  return ws.fonts().TextExtent(ControlFont(), Shown(st, s)).width;
}

// The position nearest to x pixels into line i.
int PosInLine(WindowSystem& ws, const EditState& st, const std::vector<int>& starts, int i, int x) {
  int a = starts[static_cast<std::size_t>(i)];
  int e = LineEnd(st.text, starts, i);
  int best = a;
  int prev = 0;
  for (int p = a + 1; p <= e; ++p) {
    int wdt = TextWidth(ws, st, std::string_view(st.text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(p - a)));
    if (wdt > x) return x - prev < wdt - x ? p - 1 : p;
    best = p;
    prev = wdt;
  }
  return best;
}

// Counts whole lines only: a client height of 100 with lines of 16 gives 6. The minimum of 1 keeps
// paging and scrolling moving in a very low window.
int VisibleLines(WindowSystem& ws, WindowId w) { return std::max(1, ws.ClientRect(w).height() / LineHeight(ws)); }

void UpdateScrollBar(WindowSystem& ws, WindowId w, EditState& st) {
  if ((ws.GetStyle(w) & ws_style::kVScroll) == 0) return;
  int lines = static_cast<int>(LineStarts(st.text).size());
  // The range ends at the last line's index, so even the last line can be scrolled to the top; 10
  // lines give 0 to 9.
  ws.SetScrollRange(w, bar::kVertical, 0, std::max(0, lines - 1));
  ws.SetScrollPos(w, bar::kVertical, st.first_line);
}

// Places the caret and (unless told not to) scrolls so that it can be seen.
void ShowCaretPos(WindowSystem& ws, WindowId w, EditState& st, bool scroll = true) {
  std::vector<int> starts = LineStarts(st.text);
  int line = LineOf(starts, st.caret);
  int a = starts[static_cast<std::size_t>(line)];
  int x = TextWidth(ws, st, std::string_view(st.text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(st.caret - a)));
  int width = std::max(1, ws.ClientRect(w).width() - 2 * kMargin);
  int old_x = st.x_off;
  int old_first = st.first_line;
  // Leaves a third of the width beyond the caret, so that typing or stepping does not scroll at
  // every character. With width 90 and x_off 0, a caret at x = 100 makes x_off 100 - 90 + 30 = 40
  // and is drawn 60 pixels in. Going left, x = 50 under x_off 100 gives 20, and the caret lands 30
  // in.
  if (scroll && x < st.x_off) st.x_off = std::max(0, x - width / 3);
  if (scroll && x >= st.x_off + width) st.x_off = x - width + width / 3;
  if (scroll && Multi(ws, w)) {
    int vis = VisibleLines(ws, w);
    if (line < st.first_line) st.first_line = line;
    if (line >= st.first_line + vis) st.first_line = line - vis + 1;
  }
  const bool sideways = st.x_off != old_x;
  const bool down = st.first_line != old_first;
  if (sideways || down) {
    ws.Invalidate(w);
    if (sideways) NotifyParent(ws, w, en::kHScroll);
    if (down && ws.IsWindow(w)) NotifyParent(ws, w, en::kVScroll);
    if (!ws.IsWindow(w)) return;  // the parent closed it on the notice: st is gone
  }
  UpdateScrollBar(ws, w, st);
  // The caret belongs to one window at a time; an edit without it still scrolls but must not move
  // another window's caret.
  if (ws.CaretOwner() == w) {
    int y = Multi(ws, w) ? (line - st.first_line) * LineHeight(ws) : 0;
    // A single line is centred vertically by the same sum as in Paint, so the caret stands level
    // with the text.
    ws.SetCaretPos({kMargin + x - st.x_off, y + (Multi(ws, w) ? 0 : std::max(0, (ws.ClientRect(w).height() - LineHeight(ws)) / 2))});
  }
}

// Takes any integers: callers pass caret - 1 at position 0, or a line end past the text, and rely
// on the clamping here. The caret is the end that gets scrolled into view, so the order of the two
// arguments matters.
void SetSel(WindowSystem& ws, WindowId w, EditState& st, int anchor, int caret) {
  const int n = static_cast<int>(st.text.size());
  // Never inside a line break.
  auto fix = [&](int p) {
    p = std::clamp(p, 0, n);
    // In "a\r\nb" position 2 lies between '\r' and '\n' and becomes 1, before the break. An edit
    // there would split the pair and change the line count.
    if (p > 0 && p < n && st.text[static_cast<std::size_t>(p) - 1] == '\r' && st.text[static_cast<std::size_t>(p)] == '\n') --p;
    return p;
  };
  anchor = fix(anchor);
  caret = fix(caret);
  if (anchor != st.anchor || caret != st.caret) ws.Invalidate(w);
  st.anchor = anchor;
  st.caret = caret;
  ShowCaretPos(ws, w, st);
}

// user is false when a program sets the text, which leaves the modify flag alone but still sends
// both notices. State must be final before this is called, since the parent may read the text or
// destroy the window during any notice; hence the IsWindow test before each one.
void Changed(WindowSystem& ws, WindowId w, EditState& st, bool user) {
  if (user) st.modified = true;
  ws.Invalidate(w);
  ShowCaretPos(ws, w, st);
  if (ws.IsWindow(w)) NotifyParent(ws, w, en::kUpdate);
  if (ws.IsWindow(w)) NotifyParent(ws, w, en::kChange);
}

// Replaces the selection with s, cut to the room the limit leaves; false
// (and en::kMaxText) when some of s did not fit.
bool Replace(WindowSystem& ws, WindowId w, EditState& st, std::string s, bool user = true) {
  Style style = ws.GetStyle(w);
  if (!Multi(ws, w)) {
    // One line: a pasted text stops at its first line break.
    std::size_t nl = s.find_first_of("\r\n");
    if (nl != std::string::npos) s.resize(nl);
  }
  // Case is folded on everything inserted, pasted text included, before the length is checked;
  // neither step changes the number of bytes.
  for (char& c : s) {
    if (style & es::kUppercase) c = UpperByte(c);
    if ((style & es::kLowercase) && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  int a = SelStart(st);
  int e = SelEnd(st);
  // The selected bytes are about to go, so they count as free room: limit 10, 8 bytes of text and
  // 3 selected leave 10 - (8 - 3) = 5.
  int room = st.limit - (static_cast<int>(st.text.size()) - (e - a));
  bool fits = true;
  if (static_cast<int>(s.size()) > room) {
    fits = false;
    // room is negative when the text is already longer than the limit; nothing is inserted then.
    s.resize(static_cast<std::size_t>(std::max(0, room)));
    if (s.size() >= 1 && s.back() == '\r') s.pop_back();  // never half a line break
  }
  // With nothing to insert and nothing selected the text stays as it is, so the earlier undo copy
  // is kept and no change is reported.
  if (!s.empty() || a != e) {
    // Must be saved before the text is replaced. Each edit overwrites the previous copy, so after
    // typing three characters one by one, undo takes back only the third.
    st.undo_text = st.text;
    st.undo_anchor = st.anchor;
    st.undo_caret = st.caret;
    st.can_undo = true;
    st.text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(e - a), s);
    st.anchor = st.caret = a + static_cast<int>(s.size());
    Changed(ws, w, st, user);
  }
  // After Changed the state may be freed, so only locals are used from here on.
  if (!fits && ws.IsWindow(w)) NotifyParent(ws, w, en::kMaxText);
  return fits;
}

void Copy(Clipboard* clip, const EditState& st) {
  // A password text never reaches the clipboard, and an empty selection leaves the clipboard's
  // content as it was.
  if (clip == nullptr || SelStart(st) == SelEnd(st) || st.password != 0) return;
  clip->SetText(std::string_view(st.text).substr(static_cast<std::size_t>(SelStart(st)),
                                                 static_cast<std::size_t>(SelEnd(st) - SelStart(st))));
}

bool ReadOnly(WindowSystem& ws, WindowId w) { return (ws.GetStyle(w) & es::kReadOnly) != 0; }

bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

// Skips blanks leftwards, then the word before them: in "one two" position 7 goes to 4, and 4 goes
// to 0. Line breaks count as blanks, so the move crosses lines.
int WordLeft(const std::string& t, int p) {
  while (p > 0 && !IsWordChar(t[static_cast<std::size_t>(p) - 1])) --p;
  while (p > 0 && IsWordChar(t[static_cast<std::size_t>(p) - 1])) --p;
  return p;
}

// Skips the rest of the word, then the blanks after it, and so stops at the next word's start or
// the end of the text: in "one two" 0 goes to 4, and 4 goes to 7.
int WordRight(const std::string& t, int p) {
  const int n = static_cast<int>(t.size());
  while (p < n && IsWordChar(t[static_cast<std::size_t>(p)])) ++p;
  while (p < n && !IsWordChar(t[static_cast<std::size_t>(p)])) ++p;
  return p;
}

// Deletes one character (a line break counts as one) before or after the
// caret when nothing is selected, else the selection.
void DeleteChar(WindowSystem& ws, WindowId w, EditState& st, bool before) {
  if (SelStart(st) == SelEnd(st)) {
    const int n = static_cast<int>(st.text.size());
    int p = st.caret;
    if (before) {
      if (p == 0) return;
      int q = p - 1;
      if (q > 0 && st.text[static_cast<std::size_t>(q)] == '\n' && st.text[static_cast<std::size_t>(q) - 1] == '\r') --q;
      // Selects the character by moving only the anchor, so that Replace can delete it like any
      // selection. Replace saves this anchor too, so undo brings the character back selected.
      st.anchor = q;
    } else {
      if (p >= n) return;
      int q = p + 1;
      if (st.text[static_cast<std::size_t>(p)] == '\r' && q < n && st.text[static_cast<std::size_t>(q)] == '\n') ++q;
      st.anchor = q;
    }
  }
  Replace(ws, w, st, "");
}

void Paint(WindowSystem& ws, WindowId w, EditState& st) {
  PaintScope scope = ws.BeginPaint(w);
  Surface& s = scope.surface();
  Rect rc = ws.ClientRect(w);
  const bool enabled = ws.IsEnabled(w);
  s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kWindow)));
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  const int h = LineHeight(ws);
  std::vector<int> starts = LineStarts(st.text);
  // Without focus the selection is kept but not highlighted, unless es::kNoHideSel is set; that is
  // why focus changes invalidate the window.
  const bool show_sel = ws.Focus() == w || (ws.GetStyle(w) & es::kNoHideSel) != 0;
  const int sa = SelStart(st);
  const int se = SelEnd(st);
  const bool multi = Multi(ws, w);
  int first = multi ? st.first_line : 0;
  int y = multi ? 0 : std::max(0, (rc.height() - h) / 2);
  // Starts at the top line shown and stops at the first line that would begin below the client
  // area, so a partly visible last line is still drawn.
  for (int i = first; i < static_cast<int>(starts.size()) && y < rc.height(); ++i, y += h) {
    int a = starts[static_cast<std::size_t>(i)];
    int e = LineEnd(st.text, starts, i);
    std::string line = Shown(st, std::string_view(st.text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(e - a)));
    int x0 = kMargin - st.x_off;
    // Set afresh for every line, since drawing a selected part leaves the highlight text colour
    // behind.
    s.SetTextColor(enabled ? ws.SysColor(syscolor::kWindowText) : ws.SysColor(syscolor::kGrayText));
    s.DrawText({x0, y}, line);
    // The part of the selection on this line. For a line from 4 to 10 and a selection from 2 to 7
    // it is 4 to 7, the first three characters. A line outside the selection gives la >= le and
    // draws no highlight.
    int la = std::max(a, sa);
    int le = std::min(e, se);
    if (show_sel && la < le) {
      // The line has already been drawn whole; the selected part is measured, filled over and
      // drawn again in the highlight colours.
      int xa = x0 + s.TextExtent(std::string_view(line).substr(0, static_cast<std::size_t>(la - a))).width;
      std::string part = line.substr(static_cast<std::size_t>(la - a), static_cast<std::size_t>(le - la));
      int xe = xa + s.TextExtent(part).width;
      s.FillRect({xa, y, xe, y + h}, SolidBrush(ws.SysColor(syscolor::kHighlight)));
      s.SetTextColor(ws.SysColor(syscolor::kHighlightText));
      s.DrawText({xa, y}, part);
    }
    if (!multi) break;
  }
}

// Extending keeps the anchor where it is; otherwise both ends go to the new position and the
// selection is gone.
void MoveCaret(WindowSystem& ws, WindowId w, EditState& st, int to, bool extend) {
  SetSel(ws, w, st, extend ? st.anchor : to, to);
}

void KeyDown(Clipboard* clip, WindowSystem& ws, WindowId w, EditState& st, int vk) {
  const bool shift = Held(ws, key::kShift);
  const bool ctrl = Held(ws, key::kControl);
  std::vector<int> starts = LineStarts(st.text);
  const int line = LineOf(starts, st.caret);
  const int n = static_cast<int>(st.text.size());
  // Left or Right without Shift or Ctrl drops a selection by going to its near edge instead of
  // stepping from the caret.
  const bool collapse = !shift && SelStart(st) != SelEnd(st);
  // Goes to the position on the target line nearest the caret's present x. No column is
  // remembered, so passing through a short line pulls the caret in for later moves. A target
  // outside the text is clamped to the first or last line.
  auto vertical = [&](int to_line) {
    to_line = std::clamp(to_line, 0, static_cast<int>(starts.size()) - 1);
    int a = starts[static_cast<std::size_t>(line)];
    int x = TextWidth(ws, st, std::string_view(st.text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(st.caret - a)));
    MoveCaret(ws, w, st, PosInLine(ws, st, starts, to_line, x), shift);
  };
  switch (vk) {
    case key::kLeft:
      if (collapse && !ctrl) return MoveCaret(ws, w, st, SelStart(st), false);
      // At position 0 this asks for -1, which SetSel turns back into 0.
      return MoveCaret(ws, w, st, ctrl ? WordLeft(st.text, st.caret)
                                       : (st.caret >= 2 && st.text.compare(static_cast<std::size_t>(st.caret) - 2, 2, "\r\n") == 0
                                              ? st.caret - 2 : st.caret - 1), shift);
    case key::kRight:
      if (collapse && !ctrl) return MoveCaret(ws, w, st, SelEnd(st), false);
      // The step over "\r\n" must be 2: a step of 1 would land inside the break, SetSel would put
      // it back before the '\r', and Right could never pass the line's end. At the end of the text
      // compare sees an empty rest and does not match.
      return MoveCaret(ws, w, st, ctrl ? WordRight(st.text, st.caret)
                                       : (st.text.compare(static_cast<std::size_t>(st.caret), 2, "\r\n") == 0 ? st.caret + 2
                                                                                                              : std::min(n, st.caret + 1)), shift);
    case key::kHome:
      return MoveCaret(ws, w, st, ctrl ? 0 : starts[static_cast<std::size_t>(line)], shift);
    case key::kEnd:
      return MoveCaret(ws, w, st, ctrl ? n : LineEnd(st.text, starts, line), shift);
    case key::kUp:
      if (Multi(ws, w)) vertical(line - 1);
      return;
    case key::kDown:
      if (Multi(ws, w)) vertical(line + 1);
      return;
    case key::kPageUp:
      if (Multi(ws, w)) vertical(line - VisibleLines(ws, w));
      return;
    case key::kPageDown:
      if (Multi(ws, w)) vertical(line + VisibleLines(ws, w));
      return;
    case key::kInsert:
      if (shift) {
        // Sent as a message, so the read-only test in EditProc applies, as it does for Ctrl+V.
        ws.Send(w, msg::kPaste, 0, 0);
      } else if (ctrl) {
        Copy(clip, st);
      } else {
        st.overwrite = !st.overwrite;
      }
      return;
    case key::kDelete:
      if (ReadOnly(ws, w)) return;
      if (shift) {
        ws.Send(w, msg::kCut, 0, 0);
      } else {
        DeleteChar(ws, w, st, false);
      }
      return;
    default:
      return;
  }
}

void Char(Clipboard* clip, WindowSystem& ws, WindowId w, EditState& st, WParam ch) {
  switch (ch) {
    // The control codes come before the read-only test because copying is allowed in a read-only
    // edit; kPaste and kCut make that test themselves.
    case 3: Copy(clip, st); return;             // Ctrl+C
    case 22: ws.Send(w, msg::kPaste, 0, 0); return;  // Ctrl+V
    case 24: ws.Send(w, msg::kCut, 0, 0); return;    // Ctrl+X
    case 26: ws.Send(w, msg::kUndo, 0, 0); return;   // Ctrl+Z
    default: break;
  }
  if (ReadOnly(ws, w)) return;
  if (ch == 8) return DeleteChar(ws, w, st, true);
  if (ch == '\r') {
    if (Multi(ws, w)) Replace(ws, w, st, "\r\n");
    return;
  }
  if (ch == '\t' && Multi(ws, w)) {
    Replace(ws, w, st, "\t");
    return;
  }
  // Other control codes, and codes that do not fit in one byte, are ignored.
  if (ch < 0x20 || ch > 0xFF) return;
  // Overwriting selects the character after the caret and lets Replace swap it: "abc" with the
  // caret at 1 and 'X' typed gives "aXc", caret at 2. Before a line break or at the end of the
  // text the character is inserted, so lines are not joined.
  if (st.overwrite && SelStart(st) == SelEnd(st) && st.caret < static_cast<int>(st.text.size()) &&
      st.text[static_cast<std::size_t>(st.caret)] != '\r') {
    st.anchor = st.caret + 1;
  }
  Replace(ws, w, st, std::string(1, static_cast<char>(ch)));
}

int PosFromPoint(WindowSystem& ws, WindowId w, EditState& st, Point p) {
  std::vector<int> starts = LineStarts(st.text);
  int line = 0;
  if (Multi(ws, w)) {
    // A point above the window needs its own case, because -5 / 16 is 0 in C++ and would stay on
    // the top line. With -1 a drag above the window reaches the line before, and SetSel scrolls it
    // into view; a drag below the window scrolls down likewise.
    line = st.first_line + (p.y >= 0 ? p.y / LineHeight(ws) : -1);
    line = std::clamp(line, 0, static_cast<int>(starts.size()) - 1);
  }
  // Undoes the shift Paint applies, where a line starts at kMargin - x_off.
  return PosInLine(ws, st, starts, line, p.x - kMargin + st.x_off);
}

}  // namespace

LResult EditProc(ControlStore& store, Clipboard* clip, WindowSystem& ws, WindowId w, MessageId m, WParam wp,
                 LParam lp) {
  // Must run before the state is fetched: it creates the state at kNcCreate. At kNcDestroy it
  // frees it, so the pointer below is null and the message goes on to DefWindowProc.
  KeepControlState<EditState>(store, ws, w, m);
  EditState* st = ControlState<EditState>(ws, w);
  if (st == nullptr) return ws.DefWindowProc(w, m, wp, lp);
  // The length when the message arrived; it is out of date once a case has changed the text.
  const int n = static_cast<int>(st->text.size());
  switch (m) {
    case msg::kCreate: {
      const auto* cp = reinterpret_cast<const CreateParams*>(lp);
      if (cp != nullptr) st->text = cp->title;
      if ((ws.GetStyle(w) & es::kPassword) != 0 && !Multi(ws, w)) st->password = '*';
      st->anchor = st->caret = 0;
      UpdateScrollBar(ws, w, *st);
      return 0;
    }
    case msg::kPaint:
      Paint(ws, w, *st);
      return 0;
    case msg::kEraseBackground:
      // Reports the background as done, since Paint fills the whole client area itself.
      return 1;
    case msg::kGetDlgCode: {
      LResult code = dlgc::kHasSetSel | dlgc::kWantChars | dlgc::kWantArrows;
      if (Multi(ws, w) && (ws.GetStyle(w) & es::kWantReturn) != 0) code |= dlgc::kWantAllKeys;
      return code;
    }
    case msg::kSetFocus:
      // The caret is created first because ShowCaretPos places it only when this window owns it.
      ws.CreateCaret(w, {st->overwrite ? 0 : 1, LineHeight(ws)});
      ShowCaretPos(ws, w, *st);
      ws.ShowCaret(w);
      ws.Invalidate(w);
      NotifyParent(ws, w, en::kSetFocus);
      return 0;
    case msg::kKillFocus:
      if (ws.CaretOwner() == w) ws.DestroyCaret();
      if (st->tracking) {
        st->tracking = false;
        ws.ReleaseCapture();
      }
      ws.Invalidate(w);
      NotifyParent(ws, w, en::kKillFocus);
      return 0;
    case msg::kEnable:
      ws.Invalidate(w);
      return 0;
    case msg::kSize:
      ShowCaretPos(ws, w, *st);
      ws.Invalidate(w);
      return 0;
    case msg::kKeyDown:
      KeyDown(clip, ws, w, *st, static_cast<int>(wp));
      return 0;
    case msg::kChar:
      Char(clip, ws, w, *st, wp);
      return 0;
    case msg::kLButtonDown: {
      if (ws.Focus() != w) ws.SetFocus(w);
      // SetFocus sends notices to the parent, which may have destroyed this window.
      if (!ws.IsWindow(w)) return 0;
      ws.SetCapture(w);
      st->tracking = true;
      int p = PosFromPoint(ws, w, *st, {LowSigned(lp), HighSigned(lp)});
      // Shift with a click keeps the old anchor and so extends the selection; a plain click starts
      // a new one.
      SetSel(ws, w, *st, (wp & mk::kShift) != 0 ? st->anchor : p, p);
      return 0;
    }
    case msg::kMouseMove:
      if (st->tracking) {
        int p = PosFromPoint(ws, w, *st, {LowSigned(lp), HighSigned(lp)});
        SetSel(ws, w, *st, st->anchor, p);
      }
      return 0;
    case msg::kLButtonUp:
      if (st->tracking) {
        st->tracking = false;
        ws.ReleaseCapture();
      }
      return 0;
    case msg::kLButtonDblClk: {
      int p = PosFromPoint(ws, w, *st, {LowSigned(lp), HighSigned(lp)});
      // Grows both ways from the click to the nearest blanks: in "ab cd" a click at 4 selects 3 to
      // 5. Between two blanks the range is empty. tracking is not set here, so moving the mouse
      // afterwards leaves the word selected.
      int a = p;
      while (a > 0 && IsWordChar(st->text[static_cast<std::size_t>(a) - 1])) --a;
      int e = p;
      while (e < n && IsWordChar(st->text[static_cast<std::size_t>(e)])) ++e;
      SetSel(ws, w, *st, a, e);
      return 0;
    }
    case msg::kVScroll: {
      if (!Multi(ws, w)) return 0;
      int lines = static_cast<int>(LineStarts(st->text).size());
      int first = st->first_line;
      switch (wp & 0xFFFF) {
        case sb::kLineUp: --first; break;
        case sb::kLineDown: ++first; break;
        case sb::kPageUp: first -= VisibleLines(ws, w); break;
        case sb::kPageDown: first += VisibleLines(ws, w); break;
        case sb::kTop: first = 0; break;
        case sb::kBottom: first = lines - 1; break;
        case sb::kThumbPosition:
        case sb::kThumbTrack: first = LowSigned(lp); break;
        default: break;
      }
      first = std::clamp(first, 0, std::max(0, lines - 1));
      if (first != st->first_line) {
        st->first_line = first;
        ws.Invalidate(w);
        UpdateScrollBar(ws, w, *st);
        // Scrolling is off here because the caret keeps its text position; otherwise the view
        // would jump straight back to it.
        ShowCaretPos(ws, w, *st, false);
      }
      return 0;
    }
    case msg::kSetText: {
      st->text = lp != 0 ? reinterpret_cast<const char*>(lp) : "";
      if (!Multi(ws, w)) {
        std::size_t nl = st->text.find_first_of("\r\n");
        if (nl != std::string::npos) st->text.resize(nl);
      }
      // The old offsets may lie past the end of the new text, so they are reset before Changed
      // uses them. The undo copy belongs to the old text and is dropped as well.
      st->anchor = st->caret = 0;
      st->first_line = 0;
      st->x_off = 0;
      st->modified = false;
      st->can_undo = false;
      Changed(ws, w, *st, false);
      return 1;
    }
    case msg::kGetText: {
      if (wp == 0 || lp == 0) return 0;
      // wp is the buffer size with room for the terminator: with wp = 4, "hello" is returned as
      // "hel" and the result is 3.
      std::size_t k = std::min<std::size_t>(st->text.size(), wp - 1);
      char* dest = reinterpret_cast<char*>(lp);
      std::memcpy(dest, st->text.data(), k);
      dest[k] = '\0';
      return static_cast<LResult>(k);
    }
    case msg::kGetTextLength:
      return n;
    case msg::kCut:
      // A password edit refuses the cut altogether: Copy would do nothing, and the text would be
      // deleted without reaching the clipboard.
      if (ReadOnly(ws, w) || st->password != 0) return 0;
      Copy(clip, *st);
      if (SelStart(*st) != SelEnd(*st)) Replace(ws, w, *st, "");
      return 0;
    case msg::kCopy:
      Copy(clip, *st);
      return 0;
    case msg::kPaste:
      if (ReadOnly(ws, w) || clip == nullptr) return 0;
      Replace(ws, w, *st, clip->Text());
      return 0;
    case msg::kClear:
      if (!ReadOnly(ws, w) && SelStart(*st) != SelEnd(*st)) Replace(ws, w, *st, "");
      return 0;
    case msg::kUndo:
    case em::kUndo: {
      if (!st->can_undo) return 0;
      // Swapping rather than copying makes a second undo bring the edit back: after "ab" became
      // "abc", undo gives "ab" and the next undo "abc" again.
      std::swap(st->text, st->undo_text);
      std::swap(st->anchor, st->undo_anchor);
      std::swap(st->caret, st->undo_caret);
      Changed(ws, w, *st, true);
      return 1;
    }
    case em::kCanUndo:
      return st->can_undo ? 1 : 0;
    case em::kEmptyUndoBuffer:
      st->can_undo = false;
      return 0;
    case em::kGetSel:
      // Returns the lower position first, so the caller cannot tell which end holds the caret.
      return MakeLParam(SelStart(*st), SelEnd(*st));
    case em::kSetSel: {
      int a = LowSigned(lp);
      int e = HighSigned(lp);
      // A start of -1 drops the selection at the caret; an end of -1 means the end of the text, so
      // 0 and -1 select everything.
      if (a == -1) {
        SetSel(ws, w, *st, st->caret, st->caret);
        return 1;
      }
      if (e == -1 || e > n) e = n;
      SetSel(ws, w, *st, a, e);
      return 1;
    }
    case em::kReplaceSel:
      if (lp == 0) return 0;
      Replace(ws, w, *st, reinterpret_cast<const char*>(lp));
      return 0;
    case em::kGetModify:
      return st->modified ? 1 : 0;
    case em::kSetModify:
      st->modified = wp != 0;
      return 0;
    case em::kLimitText:
      // 0 restores the default; larger values are capped to what an int can hold.
      st->limit = wp == 0 ? kEditDefaultLimit : static_cast<int>(std::min<WParam>(wp, 0x7FFFFFFF));
      return 0;
    case em::kSetPasswordChar:
      if (Multi(ws, w)) return 0;
      st->password = static_cast<char>(wp);
      ws.Invalidate(w);
      // The mask changes the width of the text before the caret, so the caret must be placed
      // again.
      ShowCaretPos(ws, w, *st);
      return 1;
    case em::kGetLineCount:
      return static_cast<LResult>(LineStarts(st->text).size());
    case em::kLineIndex: {
      std::vector<int> starts = LineStarts(st->text);
      int line = static_cast<int>(static_cast<std::intptr_t>(wp));
      if (line == -1) line = LineOf(starts, st->caret);
      if (line < 0 || line >= static_cast<int>(starts.size())) return -1;
      return starts[static_cast<std::size_t>(line)];
    }
    case em::kLineFromChar: {
      std::vector<int> starts = LineStarts(st->text);
      int pos = static_cast<int>(static_cast<std::intptr_t>(wp));
      if (pos == -1) pos = st->caret;
      return LineOf(starts, std::clamp(pos, 0, n));
    }
    case em::kLineLength: {
      std::vector<int> starts = LineStarts(st->text);
      int pos = static_cast<int>(static_cast<std::intptr_t>(wp));
      if (pos == -1) pos = st->caret;
      int line = LineOf(starts, std::clamp(pos, 0, n));
      return LineEnd(st->text, starts, line) - starts[static_cast<std::size_t>(line)];
    }
    case em::kGetLine: {
      std::vector<int> starts = LineStarts(st->text);
      int line = static_cast<int>(wp);
      if (lp == 0 || line < 0 || line >= static_cast<int>(starts.size())) return 0;
      auto* buf = reinterpret_cast<unsigned char*>(lp);
      // The caller puts the buffer size in its first two bytes, low byte first, so 80 and 0 mean
      // 80. It must be read before the copy overwrites it. No terminator is added; the caller goes
      // by the returned length.
      int room = buf[0] | (buf[1] << 8);
      int a = starts[static_cast<std::size_t>(line)];
      int len = std::min(room, LineEnd(st->text, starts, line) - a);
      std::memcpy(buf, st->text.data() + a, static_cast<std::size_t>(std::max(0, len)));
      return std::max(0, len);
    }
    case em::kGetFirstVisibleLine:
      return st->first_line;
    case em::kLineScroll: {
      int lines = static_cast<int>(LineStarts(st->text).size());
      st->first_line = std::clamp(st->first_line + LowSigned(lp), 0, std::max(0, lines - 1));
      // The high word counts columns, turned into pixels by the average character width; negative
      // values scroll back, but not past the left edge.
      st->x_off = std::max(0, st->x_off + HighSigned(lp) * ws.fonts().Metrics(ControlFont()).ave_char_width);
      UpdateScrollBar(ws, w, *st);
      ws.Invalidate(w);
      return 1;
    }
    case em::kScroll:
      return ws.Send(w, msg::kVScroll, wp, 0);
    case em::kGetRect:
      if (lp != 0) {
        Rect rc = ws.ClientRect(w);
        *reinterpret_cast<Rect*>(lp) = {kMargin, 0, rc.right - kMargin, rc.bottom};
      }
      return 0;
    default:
      return ws.DefWindowProc(w, m, wp, lp);
  }
}

}  // namespace kr::ws
