// List boxes: a column of text items with one selected item (or, with
// lbs::kMultipleSel, any number), a vertical scroll bar when the style asks
// for one, the arrow and page keys, typing an item's first letter, clicks
// and drags, and lbn::kSelChange and lbn::kDblClk for lbs::kNotify boxes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ws/controls.h"
#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {

struct Item {
  std::string text;
  // Belongs to the program, which sets it with lb::kSetItemData and reads it with
  // lb::kGetItemData. The box never interprets it, so if it holds a pointer, deleting the item
  // frees nothing behind it.
  std::intptr_t data = 0;
  bool selected = false;  // multiple-selection boxes only
};

// cur and top are indexes into items, so whatever changes items has to repair both: Insert,
// lb::kDeleteString and lb::kResetContent adjust cur, and UpdateScroll brings top back into range.
struct ListState {
  std::vector<Item> items;
  int cur = -1;   // the selected item (single) or the focus item (multiple)
  int top = 0;    // the first item shown
  // True from the left button's press to its release, while the box holds the mouse capture. Moves
  // without it are ignored, so merely passing over the box selects nothing.
  bool tracking = false;
};

// Never below 1, because Visible and ItemAt divide by it.
int ItemHeight(WindowSystem& ws) { return std::max(1, ws.fonts().Metrics(ControlFont()).height); }

// Counts whole rows only, although Paint also draws a last row that is partly cut off. An 80-pixel
// box with 16-pixel rows gives 5; a box lower than one row still counts as 1, which keeps paging
// and scrolling moving.
int Visible(WindowSystem& ws, WindowId w) {
  return std::max(1, ws.ClientRect(w).height() / ItemHeight(ws));
}

bool Multiple(WindowSystem& ws, WindowId w) { return (ws.GetStyle(w) & lbs::kMultipleSel) != 0; }
bool Notifies(WindowSystem& ws, WindowId w) { return (ws.GetStyle(w) & lbs::kNotify) != 0; }

// The largest top that still fills the box: 20 items with 5 visible give 15. When everything fits
// it is 0, so the list cannot scroll.
int MaxTop(WindowSystem& ws, WindowId w, const ListState& st) {
  return std::max(0, static_cast<int>(st.items.size()) - Visible(ws, w));
}

// Call it after any change to the item count, the box's size or top. The clamp comes before the
// style test because boxes without a scroll bar need a valid top as well.
void UpdateScroll(WindowSystem& ws, WindowId w, ListState& st) {
  st.top = std::clamp(st.top, 0, MaxTop(ws, w, st));
  if ((ws.GetStyle(w) & ws_style::kVScroll) == 0) return;
  ws.SetScrollRange(w, bar::kVertical, 0, MaxTop(ws, w, st));
  ws.SetScrollPos(w, bar::kVertical, st.top);
}

// Takes any value, even a negative one, and leaves the clamping to UpdateScroll. The comparison
// uses the clamped result, so a line up at the very top repaints nothing.
void SetTop(WindowSystem& ws, WindowId w, ListState& st, int top) {
  int old = st.top;
  st.top = top;
  UpdateScroll(ws, w, st);
  if (st.top != old) ws.Invalidate(w);
}

// Scrolls by the least amount that shows the item. With 5 rows and top 0, index 12 gives top 12 -
// 5 + 1 = 8, which puts it in the last whole row; an item above the view becomes the first row.
void EnsureVisible(WindowSystem& ws, WindowId w, ListState& st, int index) {
  if (index < 0) return;
  if (index < st.top) {
    SetTop(ws, w, st, index);
  } else if (index >= st.top + Visible(ws, w)) {
    SetTop(ws, w, st, index - Visible(ws, w) + 1);
  }
}

// Orders texts without regard to case, and a text sorts before any longer one it begins. The bytes
// are compared as unsigned, so those above 0x7F come after ASCII whether or not char is signed.
int Compare(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(UpperByte(a[i]));
    unsigned char y = static_cast<unsigned char>(UpperByte(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches every text, so Find with one returns the item right after its start.
bool HasPrefix(const std::string& text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperByte(text[i]) != UpperByte(prefix[i])) return false;
  }
  return true;
}

// The first item after start (wrapping round; start -1 searches from the
// top) whose text begins with prefix, or lb::kErr.
LResult Find(const ListState& st, int start, std::string_view prefix) {
  const int n = static_cast<int>(st.items.size());
  if (n == 0) return lb::kErr;
  if (start < -1 || start >= n) start = -1;
  // k runs up to n, so the start item itself is tried last: typing a letter steps through the
  // items that begin with it and comes back to the same one only if no other matches. With start
  // -1 the indexes are simply 0 to n - 1.
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    if (HasPrefix(st.items[static_cast<std::size_t>(i)].text, prefix)) return i;
  }
  return lb::kErr;
}

// Moves the selection to index (single) or the focus to it (multiple), as
// the user does: the item is scrolled into view and, when it changed, the
// parent is told.
void UserSelect(WindowSystem& ws, WindowId w, ListState& st, int index, bool toggle = false) {
  const int n = static_cast<int>(st.items.size());
  if (n == 0) return;
  // Callers may pass an index past either end, such as cur - 1 at the first item, and rely on this
  // clamp. An empty list has already returned, since it has no valid index to clamp to.
  index = std::clamp(index, 0, n - 1);
  bool changed = index != st.cur;
  st.cur = index;
  if (Multiple(ws, w) && toggle) {
    Item& it = st.items[static_cast<std::size_t>(index)];
    it.selected = !it.selected;
    // A toggle alters the item's state even when the focus stays on the same item, so the parent
    // has to hear of it.
    changed = true;
  }
  EnsureVisible(ws, w, st, index);
  ws.Invalidate(w);
  // Must stay the last step: the parent may destroy the box while handling the notice, and then st
  // can no longer be used.
  if (changed && Notifies(ws, w)) NotifyParent(ws, w, lbn::kSelChange);
}

// The item at a client point (above the box: the one before the top).
int ItemAt(WindowSystem& ws, const ListState& st, Point p) {
  // Negative y is handled apart because integer division rounds toward zero, which would make y =
  // -5 hit the top row. The result may be -1 or lie past the last item, so callers check or clamp
  // it.
  return p.y < 0 ? st.top - 1 : st.top + p.y / ItemHeight(ws);
}

void Paint(WindowSystem& ws, WindowId w, ListState& st) {
  PaintScope scope = ws.BeginPaint(w);
  Surface& s = scope.surface();
  Rect rc = ws.ClientRect(w);
  s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kWindow)));
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  const int h = ItemHeight(ws);
  const bool multiple = Multiple(ws, w);
  const bool enabled = ws.IsEnabled(w);
  // Starts at the top item and goes on while a row begins inside the box, so the last one may be
  // cut off at the lower edge.
  for (int i = st.top, y = 0; i < static_cast<int>(st.items.size()) && y < rc.height(); ++i, y += h) {
    const Item& it = st.items[static_cast<std::size_t>(i)];
    bool selected = multiple ? it.selected : i == st.cur;
    Rect row{0, y, rc.width(), y + h};
    if (selected) s.FillRect(row, SolidBrush(ws.SysColor(syscolor::kHighlight)));
    // Disabled wins over selected: a disabled box greys its text even on a highlighted row.
    s.SetTextColor(!enabled   ? ws.SysColor(syscolor::kGrayText)
                   : selected ? ws.SysColor(syscolor::kHighlightText)
                              : ws.SysColor(syscolor::kWindowText));
    s.DrawText({2, y}, it.text);
    if (i == st.cur && ws.Focus() == w) DrawFocusRect(s, row);
  }
}

LResult Insert(WindowSystem& ws, WindowId w, ListState& st, int index, const char* text, bool sort) {
  Item item;
  item.text = text != nullptr ? text : "";
  const int n = static_cast<int>(st.items.size());
  if (sort) {
    // Steps past equal texts too, so items that differ only in case stay in the order they were
    // added.
    index = 0;
    while (index < n && Compare(st.items[static_cast<std::size_t>(index)].text, item.text) <= 0) ++index;
  } else if (index < 0 || index > n) {
    // Index -1 means append; any other index outside 0 to n is refused before the list changes.
    if (index != -1) return lb::kErr;
    index = n;
  }
  st.items.insert(st.items.begin() + index, std::move(item));
  // Keeps the selection on its item: with cur 1, inserting at 0 makes it 2. A cur of -1 stays,
  // since index is never negative here.
  if (st.cur >= index) ++st.cur;
  UpdateScroll(ws, w, st);
  ws.Invalidate(w);
  return index;
}

}  // namespace

// State is looked up afresh for each message, and without it the message gets default handling. n
// and index are computed once before the switch, so n is the count from before any change a case
// makes. The lb:: messages never notify the parent; changes of selection made by the user do,
// through UserSelect.
LResult ListBoxProc(ControlStore& store, WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  KeepControlState<ListState>(store, ws, w, m);
  ListState* st = ControlState<ListState>(ws, w);
  if (st == nullptr) return ws.DefWindowProc(w, m, wp, lp);
  const int n = static_cast<int>(st->items.size());
  // For most lb:: messages wParam carries the item index. Going through the signed type lets a
  // caller's -1 arrive as -1.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wp));
  auto valid = [&](int i) { return i >= 0 && i < n; };
  switch (m) {
    case msg::kCreate:
      UpdateScroll(ws, w, *st);
      return 0;
    case msg::kSize:
      // A taller box lowers MaxTop, so top may have to move back to keep the rows filled.
      UpdateScroll(ws, w, *st);
      ws.Invalidate(w);
      return 0;
    case msg::kPaint:
      Paint(ws, w, *st);
      return 0;
    case msg::kEraseBackground:
      // Paint fills the whole client area itself, so there is nothing left to erase.
      return 1;
    case msg::kGetDlgCode:
      return dlgc::kWantArrows | dlgc::kWantChars;
    case msg::kSetFocus:
      ws.Invalidate(w);
      NotifyParent(ws, w, lbn::kSetFocus);
      return 0;
    case msg::kKillFocus:
      ws.Invalidate(w);
      NotifyParent(ws, w, lbn::kKillFocus);
      return 0;
    case msg::kEnable:
      ws.Invalidate(w);
      return 0;
    case msg::kKeyDown: {
      // One row less than a full page, so a row of the old view stays visible as context: with 5
      // rows, page down goes from 0 to 4 and then to 8.
      const int page = std::max(1, Visible(ws, w) - 1);
      const int from = st->cur < 0 ? 0 : st->cur;
      switch (static_cast<int>(wp)) {
        // With nothing selected, the first up or down arrow picks item 0 instead of moving from
        // it.
        case key::kUp: UserSelect(ws, w, *st, st->cur < 0 ? 0 : from - 1); return 0;
        case key::kDown: UserSelect(ws, w, *st, st->cur < 0 ? 0 : from + 1); return 0;
        case key::kPageUp: UserSelect(ws, w, *st, from - page); return 0;
        case key::kPageDown: UserSelect(ws, w, *st, from + page); return 0;
        case key::kHome: UserSelect(ws, w, *st, 0); return 0;
        case key::kEnd: UserSelect(ws, w, *st, n - 1); return 0;
        case key::kSpace:
          if (Multiple(ws, w) && n > 0) UserSelect(ws, w, *st, from, true);
          return 0;
        default: return ws.DefWindowProc(w, m, wp, lp);
      }
    }
    case msg::kChar: {
      // Space belongs to the key-down case, where it toggles an item, so it must not start a
      // search here as well.
      if (wp == ' ' || wp < 0x20) return 0;
      char c = static_cast<char>(wp);
      LResult found = Find(*st, st->cur, std::string_view(&c, 1));
      if (found != lb::kErr) UserSelect(ws, w, *st, static_cast<int>(found));
      return 0;
    }
    case msg::kLButtonDown: {
      if (ws.Focus() != w) ws.SetFocus(w);
      // Taking the focus notifies the parent, which may destroy the box, so this test has to come
      // before st is used again.
      if (!ws.IsWindow(w)) return 0;
      ws.SetCapture(w);
      st->tracking = true;
      int at = ItemAt(ws, *st, {LowSigned(lp), HighSigned(lp)});
      if (valid(at)) UserSelect(ws, w, *st, at, true);
      return 0;
    }
    case msg::kMouseMove:
      if (st->tracking && !Multiple(ws, w)) {
        int at = ItemAt(ws, *st, {LowSigned(lp), HighSigned(lp)});
        // Dragging above the box gives top - 1, so each such move scrolls up by one item; past the
        // end the clamp holds the last item.
        if (n > 0 && at != st->cur) UserSelect(ws, w, *st, std::clamp(at, 0, n - 1));
      }
      return 0;
    case msg::kLButtonUp:
      if (st->tracking) {
        st->tracking = false;
        ws.ReleaseCapture();
      }
      return 0;
    case msg::kLButtonDblClk: {
      int at = ItemAt(ws, *st, {LowSigned(lp), HighSigned(lp)});
      if (valid(at) && at != st->cur) UserSelect(ws, w, *st, at);
      if (valid(at) && Notifies(ws, w)) NotifyParent(ws, w, lbn::kDblClk);
      return 0;
    }
    case msg::kVScroll: {
      const int page = std::max(1, Visible(ws, w) - 1);
      switch (wp & 0xFFFF) {
        case sb::kLineUp: SetTop(ws, w, *st, st->top - 1); break;
        case sb::kLineDown: SetTop(ws, w, *st, st->top + 1); break;
        case sb::kPageUp: SetTop(ws, w, *st, st->top - page); break;
        case sb::kPageDown: SetTop(ws, w, *st, st->top + page); break;
        case sb::kTop: SetTop(ws, w, *st, 0); break;
        case sb::kBottom: SetTop(ws, w, *st, MaxTop(ws, w, *st)); break;
        case sb::kThumbPosition:
        case sb::kThumbTrack: SetTop(ws, w, *st, LowSigned(lp)); break;
        default: break;
      }
      return 0;
    }
    case lb::kAddString:
      return Insert(ws, w, *st, -1, reinterpret_cast<const char*>(lp), (ws.GetStyle(w) & lbs::kSort) != 0);
    case lb::kInsertString:
      return Insert(ws, w, *st, index, reinterpret_cast<const char*>(lp), false);
    case lb::kDeleteString:
      if (!valid(index)) return lb::kErr;
      // An index below cur shifts it down by one, and deleting the selected item leaves no
      // selection. The reply is the number of items left.
      st->items.erase(st->items.begin() + index);
      if (st->cur == index) {
        st->cur = -1;
      } else if (st->cur > index) {
        --st->cur;
      }
      UpdateScroll(ws, w, *st);
      ws.Invalidate(w);
      return n - 1;
    case lb::kResetContent:
      st->items.clear();
      st->cur = -1;
      st->top = 0;
      UpdateScroll(ws, w, *st);
      ws.Invalidate(w);
      return 0;
    case lb::kSetCurSel:
      if (Multiple(ws, w)) return lb::kErr;
      if (!valid(index)) {
        // An invalid index clears the selection too. Only -1 counts as a proper request to clear
        // and answers 0.
        st->cur = -1;
        ws.Invalidate(w);
        return index == -1 ? 0 : lb::kErr;
      }
      st->cur = index;
      EnsureVisible(ws, w, *st, index);
      ws.Invalidate(w);
      return index;
    case lb::kGetCurSel:
      return st->cur;
    case lb::kSetSel: {
      // wParam: select (1) or not; lParam: the index, -1 for all.
      if (!Multiple(ws, w)) return lb::kErr;
      int i = static_cast<int>(lp);
      if (i == -1) {
        for (Item& it : st->items) it.selected = wp != 0;
      } else if (valid(i)) {
        st->items[static_cast<std::size_t>(i)].selected = wp != 0;
      } else {
        return lb::kErr;
      }
      ws.Invalidate(w);
      return 0;
    }
    case lb::kGetSel:
      if (!valid(index)) return lb::kErr;
      return Multiple(ws, w) ? (st->items[static_cast<std::size_t>(index)].selected ? 1 : 0)
                             : (index == st->cur ? 1 : 0);
    case lb::kGetSelCount: {
      if (!Multiple(ws, w)) return lb::kErr;
      return std::count_if(st->items.begin(), st->items.end(), [](const Item& it) { return it.selected; });
    }
    case lb::kGetText: {
      if (!valid(index) || lp == 0) return lb::kErr;
      const std::string& t = st->items[static_cast<std::size_t>(index)].text;
      // The caller's buffer must have room for the text and its closing zero, one byte more than
      // lb::kGetTextLen reports.
      std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
      return static_cast<LResult>(t.size());
    }
    case lb::kGetTextLen:
      if (!valid(index)) return lb::kErr;
      return static_cast<LResult>(st->items[static_cast<std::size_t>(index)].text.size());
    case lb::kGetCount:
      return n;
    case lb::kFindString:
      return Find(*st, index, lp != 0 ? reinterpret_cast<const char*>(lp) : "");
    case lb::kSelectString: {
      LResult found = Find(*st, index, lp != 0 ? reinterpret_cast<const char*>(lp) : "");
      // In a multiple-selection box the match is only reported; neither the focus item nor any
      // selection changes.
      if (found != lb::kErr && !Multiple(ws, w)) ws.Send(w, lb::kSetCurSel, static_cast<WParam>(found), 0);
      return found;
    }
    case lb::kGetTopIndex:
      return st->top;
    case lb::kSetTopIndex:
      if (!valid(index)) return lb::kErr;
      SetTop(ws, w, *st, index);
      return 0;
    case lb::kGetItemRect: {
      if (!valid(index) || lp == 0) return lb::kErr;
      // Rows scrolled off above have negative y: item 0 with top 2 and 16-pixel rows starts at
      // -32.
      int y = (index - st->top) * ItemHeight(ws);
      *reinterpret_cast<Rect*>(lp) = {0, y, ws.ClientRect(w).width(), y + ItemHeight(ws)};
      return 0;
    }
    case lb::kGetItemData:
      if (!valid(index)) return lb::kErr;
      return st->items[static_cast<std::size_t>(index)].data;
    case lb::kSetItemData:
      if (!valid(index)) return lb::kErr;
      st->items[static_cast<std::size_t>(index)].data = lp;
      return 0;
    case lb::kDir:
      return lb::kErr;  // directory listings are filled by the file chooser itself
    default:
      return ws.DefWindowProc(w, m, wp, lp);
  }
}

}  // namespace kr::ws
