/*
 * Drives buttons, static text, list boxes and edit boxes through scripted keys and mouse events as
 * well as direct messages, then checks their state, what they drew and which notifications the
 * parent received. Input written with the Script helpers is only queued; Pump delivers it, so
 * expectations about it come after Pump. Direct sends take effect at once. Notification codes
 * gather in heard_ and are read per control id with Codes, so tests clear heard_ when only later
 * notices matter. Expected positions rest on the fake font, whose characters are 7 pixels wide and
 * whose lines are 16 high.
 */
#include "platform/ws/controls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ws/dialog.h"
#include "platform/ws/ui_test_fixture.h"

namespace kr::ws {
namespace {

using ControlsTest = UiTest;

// ---- Every kind ------------------------------------------------------------------------

TEST_F(ControlsTest, AControlDestroyedByItsParentOnANotificationIsLeftAlone) {
  struct Case {
    std::string cls;
    Style style;
    int code;
  };
  // The last case needs text wider than its box: nine 7-pixel characters do not fit in 30 pixels,
  // so typing makes the box scroll sideways and report it.
  const Case cases[] = {{"BUTTON", bs::kAutoCheckBox, bn::kClicked}, {"LISTBOX", lbs::kNotify, lbn::kSelChange},
                        {"EDIT", 0, en::kUpdate}, {"EDIT", 0, en::kChange},
                        {"EDIT", es::kAutoHScroll, en::kHScroll}};
  for (const Case& c : cases) {
    WindowId w = Control(c.cls, c.style, {10, 10, 40, 30}, 60, "x");
    if (c.cls == "LISTBOX") ws_.Send(w, lb::kAddString, 0, reinterpret_cast<LParam>("item"));
    ws_.SetFocus(w);
    on_command_ = [&](WParam id, LParam lp) {
      if (id == 60 && HighWord(lp) == c.code) ws_.DestroyWindow(w);
    };
    if (c.cls == "EDIT") {
      ScriptText("abcdefgh");
    } else {
      ScriptKey(key::kDown);
      ScriptKey(key::kSpace, " ");
    }
    Pump();
    EXPECT_FALSE(ws_.IsWindow(w)) << c.cls << " " << c.code;
  }
  // The handler refers to variables of the loop, so it must not remain set once they are gone.
  on_command_ = nullptr;
}

// ---- Buttons ----------------------------------------------------------------------

TEST_F(ControlsTest, ClicksOfEachButtonKindChangeTheCheckAsTheKindSays) {
  struct Case {
    Style kind;
    int clicks;
    int check_after;
  };
  // Only the automatic kinds change their own check. The three-state kind goes 0, 1, 2 and back to
  // 0, so two clicks give 2 and three give 0, while an automatic radio button stays checked on a
  // second click. Every kind reports each click once, whether or not its check changed.
  const Case cases[] = {
      {bs::kPushButton, 1, 0},   {bs::kCheckBox, 1, 0},     {bs::kAutoCheckBox, 1, 1},
      {bs::kAutoCheckBox, 2, 0}, {bs::kAuto3State, 2, 2},   {bs::kAuto3State, 3, 0},
      {bs::kRadioButton, 1, 0},  {bs::kAutoRadioButton, 2, 1},
  };
  int id = 100;
  for (const Case& c : cases) {
    // A new id for each case keeps Codes from mixing in notices of the buttons before it.
    ++id;
    WindowId b = Control("BUTTON", c.kind | ws_style::kGroup, {10, 10, 90, 30}, id, "&Go");
    for (int i = 0; i < c.clicks; ++i) ScriptClick(At(b, {5, 5}));
    Pump();
    EXPECT_EQ(ws_.Send(b, bm::kGetCheck), c.check_after) << "kind " << c.kind << " clicks " << c.clicks;
    EXPECT_EQ(Codes(id), std::vector<int>(static_cast<std::size_t>(c.clicks), bn::kClicked)) << "kind " << c.kind;
    ws_.DestroyWindow(b);
  }
}

// Such a button asks its parent to paint it, and reports pressing and releasing as separate
// notices ahead of the click. Disabling it is reported at once, without a Pump.
TEST_F(ControlsTest, UserButtonsLeaveTheirDrawingToTheParent) {
  WindowId b = Control("BUTTON", bs::kUserButton, {10, 10, 90, 30}, 8, "Pic");
  Pump();
  EXPECT_EQ(Codes(8), std::vector<int>{bn::kPaint});
  heard_.clear();
  ScriptClick(At(b, {5, 5}));
  Pump();
  std::vector<int> state_codes;
  for (int code : Codes(8)) {
    if (code != bn::kPaint) state_codes.push_back(code);  // the focus mark asks for paints too
  }
  EXPECT_EQ(state_codes, (std::vector<int>{bn::kHilite, bn::kUnhilite, bn::kClicked}));
  heard_.clear();
  ws_.EnableWindow(b, false);
  EXPECT_EQ(Codes(8), std::vector<int>{bn::kDisable});
  EXPECT_EQ(ws_.GetStyle(b) & bs::kTypeMask, bs::kUserButton);
}

TEST_F(ControlsTest, ReleasingOutsideTheButtonDoesNotClick) {
  WindowId b = Control("BUTTON", bs::kPushButton, {10, 10, 90, 30}, 7, "OK");
  // The button is 80 pixels wide, so a release at x = 200 lies well outside it. No click may be
  // reported, and neither the pressed state (bit 4 of the state) nor the mouse capture may be left
  // behind.
  ScriptMouse(MouseEvent::Kind::kDown, At(b, {5, 5}));
  ScriptMouse(MouseEvent::Kind::kMove, At(b, {200, 5}));
  ScriptMouse(MouseEvent::Kind::kUp, At(b, {200, 5}));
  Pump();
  EXPECT_TRUE(Codes(7).empty());
  EXPECT_EQ(ws_.Send(b, bm::kGetState) & 4, 0);
  EXPECT_EQ(ws_.Capture(), 0);
}

TEST_F(ControlsTest, SpaceBarClicksTheFocusedButtonOnRelease) {
  WindowId b = Control("BUTTON", bs::kAutoCheckBox, {10, 10, 90, 30}, 7, "Check");
  ws_.SetFocus(b);
  host_.script().Key(NextTick(), KeyEvent{key::kSpace, true, false, " ", {}});
  // Runs between the key's press and its release, the only moment at which the held state can be
  // seen.
  host_.script().At(NextTick(), [&](InputSink&) {
    EXPECT_EQ(ws_.Send(b, bm::kGetState) & 4, 4);  // pushed while held
    EXPECT_TRUE(Codes(7).empty());
  });
  host_.script().Key(NextTick(), KeyEvent{key::kSpace, false, false, "", {}});
  Pump();
  EXPECT_EQ(Codes(7), std::vector<int>{bn::kClicked});
  EXPECT_EQ(ws_.Send(b, bm::kGetCheck), 1);
  EXPECT_EQ(ws_.Send(b, bm::kGetState) & 4, 0);
}

// ws_style::kGroup starts a new group, so A, B and C belong together and D stands alone. Clicking
// C has to clear A, which was checked before, and leave D checked.
TEST_F(ControlsTest, AutomaticRadioButtonsClearTheOthersOfTheirGroupOnly) {
  WindowId a = Control("BUTTON", bs::kAutoRadioButton | ws_style::kGroup, {10, 10, 90, 30}, 1, "A");
  WindowId b = Control("BUTTON", bs::kAutoRadioButton, {10, 40, 90, 60}, 2, "B");
  WindowId c = Control("BUTTON", bs::kAutoRadioButton, {10, 70, 90, 90}, 3, "C");
  WindowId d = Control("BUTTON", bs::kAutoRadioButton | ws_style::kGroup, {10, 100, 90, 120}, 4, "D");
  ws_.Send(a, bm::kSetCheck, 1);
  ws_.Send(d, bm::kSetCheck, 1);
  ScriptClick(At(c, {3, 3}));
  Pump();
  EXPECT_EQ(ws_.Send(a, bm::kGetCheck), 0);
  EXPECT_EQ(ws_.Send(b, bm::kGetCheck), 0);
  EXPECT_EQ(ws_.Send(c, bm::kGetCheck), 1);
  EXPECT_EQ(ws_.Send(d, bm::kGetCheck), 1);
}

TEST_F(ControlsTest, DialogCodesTellTheKinds) {
  struct Case {
    std::string cls;
    Style style;
    LResult want;
  };
  // The group box answers like static text although its class is BUTTON, and an edit box asks for
  // all keys only when it is multi-line and wants Return.
  const Case cases[] = {
      {"BUTTON", bs::kPushButton, dlgc::kButton | dlgc::kUndefPushButton},
      {"BUTTON", bs::kDefPushButton, dlgc::kButton | dlgc::kDefPushButton},
      {"BUTTON", bs::kAutoRadioButton, dlgc::kButton | dlgc::kRadioButton},
      {"BUTTON", bs::kCheckBox, dlgc::kButton},
      {"BUTTON", bs::kGroupBox, dlgc::kStatic},
      {"STATIC", ss::kLeft, dlgc::kStatic},
      {"LISTBOX", lbs::kNotify, dlgc::kWantArrows | dlgc::kWantChars},
      {"EDIT", 0, dlgc::kHasSetSel | dlgc::kWantChars | dlgc::kWantArrows},
      {"EDIT", es::kMultiline | es::kWantReturn,
       dlgc::kHasSetSel | dlgc::kWantChars | dlgc::kWantArrows | dlgc::kWantAllKeys},
  };
  for (const Case& c : cases) {
    WindowId w = Control(c.cls, c.style, {0, 0, 50, 20}, 9);
    EXPECT_EQ(ws_.Send(w, msg::kGetDlgCode), c.want) << c.cls << " " << c.style;
    ws_.DestroyWindow(w);
  }
}

TEST_F(ControlsTest, StaticTextDrawsItsLinesAndUnderlinesTheMnemonic) {
  WindowId s = Control("STATIC", ss::kLeft, {0, 0, 70, 60}, 5, "&Name of\nthe file is long");
  Pump();
  // The canvas must be the recording kind, whose log the checks read; otherwise the test stops
  // here instead of using a null pointer.
  auto* canvas = dynamic_cast<RecordingSurface*>(ws_.WindowCanvas(s));
  ASSERT_NE(canvas, nullptr);
  std::vector<std::string> texts;
  bool underline = false;
  for (const std::string& line : canvas->log()) {
    // rfind with position 0 tests whether the entry begins with these words.
    if (line.rfind("Text ", 0) == 0) texts.push_back(line);
    if (line.rfind("FillRect 0,13,7,14", 0) == 0) underline = true;  // under the 'N', 7 pixels wide
  }
  // 70 pixels hold ten characters: "the file is long" breaks after "file".
  EXPECT_EQ(texts, (std::vector<std::string>{"Text 0,0 'Name of'", "Text 0,16 'the file '", "Text 0,32 'is long'"}));
  EXPECT_TRUE(underline);
}

// ---- List boxes ----------------------------------------------------------------------

class ListBoxTest : public UiTest {
 protected:
  // The box is exactly rows * 16 pixels high, one font line per row. With the default 5 rows a
  // page step is 4 items and the last top is the item count less 5, which the expected numbers
  // below rely on.
  WindowId Make(Style style, std::vector<std::string> items, int rows = 5) {
    WindowId w = Control("LISTBOX", style, {10, 10, 110, 10 + rows * 16}, 40);
    for (const std::string& s : items) ws_.Send(w, lb::kAddString, 0, reinterpret_cast<LParam>(s.c_str()));
    return w;
  }
  std::vector<std::string> Items(WindowId w) {
    std::vector<std::string> out;
    // Reads each text back through messages, so the comparison covers what the box stored and in
    // what order.
    for (int i = 0; i < ws_.Send(w, lb::kGetCount); ++i) out.push_back(ListBoxText(ws_, w, i));
    return out;
  }
  LResult SendText(WindowId w, MessageId m, WParam wp, const char* s) {
    return ws_.Send(w, m, wp, reinterpret_cast<LParam>(s));
  }
};

TEST_F(ListBoxTest, SortedBoxesKeepTheirItemsInOrderWithoutRegardToCase) {
  WindowId w = Make(lbs::kSort, {"pear", "Apple", "fig", "banana"});
  EXPECT_EQ(Items(w), (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  // The reply is the index where the sorted text landed: after Apple and banana, ahead of fig.
  EXPECT_EQ(SendText(w, lb::kAddString, 0, "cherry"), 2);
  WindowId u = Make(0, {"pear", "Apple"});
  EXPECT_EQ(Items(u), (std::vector<std::string>{"pear", "Apple"}));
}

// Follows "b" while the items around it change. It moves from 1 to 2 when "z" goes in ahead of it,
// returns to 1 when "z" is deleted, and leaves no selection once it is deleted itself.
TEST_F(ListBoxTest, InsertDeleteAndTheSelectionFollowsItsItem) {
  WindowId w = Make(0, {"a", "b", "c"});
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), lb::kErr);
  EXPECT_EQ(ws_.Send(w, lb::kSetCurSel, 1), 1);
  EXPECT_EQ(SendText(w, lb::kInsertString, 0, "z"), 0);
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 2);  // still "b"
  // Index -1 appends, and the reply 4 is the place of the fifth item. Index 9 is past the end and
  // is refused, leaving the list as it was.
  EXPECT_EQ(SendText(w, lb::kInsertString, static_cast<WParam>(-1), "end"), 4);
  EXPECT_EQ(SendText(w, lb::kInsertString, 9, "x"), lb::kErr);
  // A deletion answers with the number of items left, not with an index.
  EXPECT_EQ(ws_.Send(w, lb::kDeleteString, 0), 4);
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 1);
  EXPECT_EQ(ws_.Send(w, lb::kDeleteString, 1), 3);
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), lb::kErr);  // the selected item went
  EXPECT_EQ(ws_.Send(w, lb::kDeleteString, 7), lb::kErr);
  EXPECT_EQ(Items(w), (std::vector<std::string>{"a", "c", "end"}));
  EXPECT_EQ(ws_.Send(w, lb::kGetTextLen, 2), 3);
  EXPECT_EQ(ws_.Send(w, lb::kGetTextLen, 3), lb::kErr);
  EXPECT_EQ(ws_.Send(w, lb::kSetCurSel, 5), lb::kErr);
  ws_.Send(w, lb::kResetContent);
  EXPECT_EQ(ws_.Send(w, lb::kGetCount), 0);
}

TEST_F(ListBoxTest, FindAndSelectStringMatchPrefixesAfterTheStartAndWrap) {
  WindowId w = Make(0, {"Alpha", "beta", "ALPINE", "gamma"});
  struct Case {
    int start;
    const char* prefix;
    LResult want;
  };
  // The search begins after the start item: from 0, "alp" finds ALPINE at 2, and from 2 it passes
  // gamma and wraps round to Alpha. From 3, the last item, "b" wraps to beta at 1. An empty prefix
  // matches the first item looked at.
  const Case cases[] = {{-1, "alp", 0}, {0, "alp", 2}, {2, "alp", 0}, {-1, "GAM", 3},
                        {-1, "delta", lb::kErr}, {3, "b", 1}, {-1, "", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SendText(w, lb::kFindString, static_cast<WParam>(c.start), c.prefix), c.want)
        << c.start << " " << c.prefix;
  }
  EXPECT_EQ(SendText(w, lb::kSelectString, static_cast<WParam>(-1), "g"), 3);
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 3);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndNotifyOnlyWhenAsked) {
  std::vector<std::string> items;
  for (int i = 0; i < 20; ++i) items.push_back("item" + std::to_string(100 + i));
  // The only text that begins with "s", so typing that letter has a single possible target.
  items[12] = "special";
  struct Case {
    std::vector<int> keys;
    std::string chars;
    int want_sel;
    int want_top;
  };
  // With 20 items and 5 rows, End gives top 20 - 5 = 15. Two page downs go 0, 4, 8 and need top 8
  // - 5 + 1 = 4; the typed "s" lands on 12 with top 8.
  const Case cases[] = {
      {{key::kDown}, "", 0, 0},
      {{key::kDown, key::kDown, key::kDown}, "", 2, 0},
      {{key::kDown, key::kUp, key::kUp}, "", 0, 0},
      {{key::kEnd}, "", 19, 15},
      {{key::kEnd, key::kHome}, "", 0, 0},
      {{key::kDown, key::kPageDown}, "", 4, 0},
      {{key::kDown, key::kPageDown, key::kPageDown}, "", 8, 4},
      {{}, "s", 12, 8},
  };
  for (bool notify : {false, true}) {
    for (const Case& c : cases) {
      // Each case runs with and without lbs::kNotify; the selection and scrolling must come out
      // the same, and only the notices differ.
      WindowId w = Make(notify ? lbs::kNotify | ws_style::kVScroll : ws_style::kVScroll, items);
      ws_.SetFocus(w);
      heard_.clear();
      for (int k : c.keys) ScriptKey(k);
      for (char ch : c.chars) ScriptKey(key::kA + (ch - 'a'), std::string(1, ch));
      Pump();
      EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), c.want_sel);
      EXPECT_EQ(ws_.Send(w, lb::kGetTopIndex), c.want_top);
      EXPECT_EQ(ws_.GetScrollInfo(w, bar::kVertical).pos, c.want_top);
      // One notice per move that changed the selection.
      std::size_t moves = 0;
      int sel = -1;
      for (int k : c.keys) {
        // A small model of the keys, kept apart from the box, that counts the moves which really
        // change the selection. Down, Up, Up counts once: the first key selects item 0 and the
        // other two stay there.
        int next = k == key::kDown ? (sel < 0 ? 0 : sel + 1) : k == key::kUp ? std::max(0, sel - 1)
                   : k == key::kEnd ? 19 : k == key::kHome ? 0 : std::min(19, (sel < 0 ? 0 : sel) + 4);
        if (next != sel) ++moves;
        sel = next;
      }
      if (!c.chars.empty()) ++moves;
      std::vector<int> codes;
      for (int code : Codes(40)) {
        if (code == lbn::kSelChange) codes.push_back(code);
      }
      EXPECT_EQ(codes.size(), notify ? moves : 0u);
      ws_.DestroyWindow(w);
    }
  }
}

TEST_F(ListBoxTest, ClickSelectsDragFollowsAndDoubleClickNotifies) {
  WindowId w = Make(lbs::kNotify, {"a", "b", "c", "d"});
  // Row 1 covers y from 16 to 31, so 19 falls in it; the drag ends at 51, in row 3.
  ScriptMouse(MouseEvent::Kind::kDown, At(w, {5, 16 + 3}));
  Pump();
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 1);
  EXPECT_EQ(ws_.Focus(), w);
  ScriptMouse(MouseEvent::Kind::kMove, At(w, {5, 48 + 3}));
  ScriptMouse(MouseEvent::Kind::kUp, At(w, {5, 48 + 3}));
  Pump();
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 3);
  ScriptMouse(MouseEvent::Kind::kDown, At(w, {5, 3}));
  ScriptMouse(MouseEvent::Kind::kUp, At(w, {5, 3}));
  ScriptMouse(MouseEvent::Kind::kDoubleClick, At(w, {5, 3}));
  ScriptMouse(MouseEvent::Kind::kUp, At(w, {5, 3}));
  Pump();
  EXPECT_EQ(ws_.Send(w, lb::kGetCurSel), 0);
  std::vector<int> sel_codes;
  for (int code : Codes(40)) {
    if (code == lbn::kSelChange || code == lbn::kDblClk) sel_codes.push_back(code);
  }
  // The press, the drag and the later press on row 0 each change the selection. The double click
  // finds row 0 already selected, so it adds its own code and no further change.
  EXPECT_EQ(sel_codes, (std::vector<int>{lbn::kSelChange, lbn::kSelChange, lbn::kSelChange, lbn::kDblClk}));
}

TEST_F(ListBoxTest, TheScrollBarMovesTheTopItemWithinRange) {
  std::vector<std::string> items(12, "x");
  WindowId w = Make(ws_style::kVScroll, items);
  // 12 items less 5 visible rows.
  EXPECT_EQ(ws_.GetScrollInfo(w, bar::kVertical).max, 7);
  struct Case {
    WParam code;
    int pos;
    int want;
  };
  // The cases build on one another, each starting from the top the one before left. From 5 a page
  // down would reach 9 and stops at 7, and a thumb position of 99 is held to 7 as well.
  const Case cases[] = {{sb::kLineDown, 0, 1}, {sb::kPageDown, 0, 5}, {sb::kPageDown, 0, 7},
                        {sb::kLineUp, 0, 6},   {sb::kTop, 0, 0},      {sb::kThumbPosition, 4, 4},
                        {sb::kBottom, 0, 7},   {sb::kThumbTrack, 99, 7}};
  for (const Case& c : cases) {
    // The thumb position goes in the low word of lParam; the other codes ignore it.
    ws_.Send(w, msg::kVScroll, c.code, MakeLParam(c.pos, w));
    EXPECT_EQ(ws_.Send(w, lb::kGetTopIndex), c.want) << c.code;
    EXPECT_EQ(ws_.GetScrollInfo(w, bar::kVertical).pos, c.want);
  }
}

// ---- Edit boxes -----------------------------------------------------------------------------

class EditTest : public UiTest {
 protected:
  // Gives the box the focus, because scripted keys go to the focused window. Its notices are read
  // with id 50.
  WindowId Make(Style style, const std::string& text, Rect r = {10, 10, 150, 30}) {
    WindowId w = Control("EDIT", style | ws_style::kBorder, r, 50, text);
    ws_.SetFocus(w);
    return w;
  }
  // Scripts keys written as text with <Name> for special keys; "S-", "C-"
  // prefixes hold Shift or Ctrl.
  void Keys(const std::string& seq) {
    static const std::map<std::string, int> names = {
        {"Left", key::kLeft},   {"Right", key::kRight}, {"Up", key::kUp},         {"Down", key::kDown},
        {"Home", key::kHome},   {"End", key::kEnd},     {"BS", key::kBack},       {"Del", key::kDelete},
        {"Ins", key::kInsert},  {"Enter", key::kReturn}, {"PgDn", key::kPageDown}, {"PgUp", key::kPageUp},
    };
    for (std::size_t i = 0; i < seq.size(); ++i) {
      if (seq[i] != '<') {
        ScriptText(std::string(1, seq[i]));
        continue;
      }
      // Every '<' opens a key name and needs its '>', so this notation cannot type a literal '<'.
      std::size_t close = seq.find('>', i);
      std::string name = seq.substr(i + 1, close - i - 1);
      i = close;
      Modifiers mods;
      // Prefixes may be combined: "S-C-Left" sets Shift, then Ctrl, and leaves "Left". The length
      // test ends the loop at a single letter, so "C-z" becomes "z" with Ctrl held.
      while (name.size() > 2 && name[1] == '-') {
        if (name[0] == 'S') mods.shift = true;
        if (name[0] == 'C') mods.control = true;
        name = name.substr(2);
      }
      if (name.size() == 1) {  // Ctrl with a letter
        char c = name[0];
        // Ctrl with a letter also yields a control character, counted from 1 at 'a': "C-c" sends 3
        // and "C-v" sends 22.
        ScriptKey(key::kA + (c - 'a'), std::string(1, static_cast<char>(c - 'a' + 1)), mods);
        continue;
      }
      // at() throws for a name missing from the table, so a misspelt key fails the test instead of
      // being skipped.
      int vk = names.at(name);
      std::string text = vk == key::kBack ? "\b" : vk == key::kReturn ? "\r" : "";
      ScriptKey(vk, text, mods);
    }
  }
  std::string Text(WindowId w) { return GetWindowText(ws_, w); }
  // The reply packs the selection's start in the low word and its end in the high word; equal
  // values mean a bare caret.
  std::pair<int, int> Sel(WindowId w) {
    LResult r = ws_.Send(w, em::kGetSel);
    return {LowWord(r), HighWord(r)};
  }
};

TEST_F(EditTest, KeySequencesGiveTextAndSelection) {
  struct Case {
    const char* start;
    Style style;
    const char* keys;
    const char* text;
    int sel_start;
    int sel_end;
  };
  // Positions count bytes, and a line break takes two of them but is crossed and deleted as one:
  // in "ab\r\ncd" three rights go 1, 2, 4. Moving down from column 4 of "abcd" to the shorter "x"
  // stops at that line's end, 6 + 1 = 7. In "one two three", Ctrl+Left from the end gives 8, and
  // doing it again with Shift selects 4 to 8.
  const Case cases[] = {
      {"", 0, "abc", "abc", 3, 3},
      {"abc", 0, "<Home>X", "Xabc", 1, 1},
      {"hello", 0, "<End><S-Left><S-Left>Z", "helZ", 4, 4},
      {"hello", 0, "<End><BS>", "hell", 4, 4},
      {"hello", 0, "<Home><Del>", "ello", 0, 0},
      {"hello", 0, "<Home><Ins>J", "Jello", 1, 1},
      {"hello", 0, "<Home><Ins><Ins>J", "Jhello", 1, 1},
      {"hello", 0, "<End><S-Home>", "hello", 0, 5},
      {"hello", 0, "<End><S-Home><Left>", "hello", 0, 0},
      {"hello", 0, "<Home><S-Right><S-Right><Right>", "hello", 2, 2},
      {"one two three", 0, "<Home><C-Right><C-Right>", "one two three", 8, 8},
      {"one two three", 0, "<End><C-Left><S-C-Left>", "one two three", 4, 8},
      {"one two three", 0, "<End><C-Left><S-End><BS>", "one two ", 8, 8},
      {"ab", 0, "<Home><BS><End><Del>", "ab", 2, 2},
      {"abc", es::kUppercase, "<End>xy", "abcXY", 5, 5},  // typed text only
      {"ab", 0, "<End><Enter>", "ab", 2, 2},
      {"ab", es::kMultiline, "<End><Enter>cd", "ab\r\ncd", 6, 6},
      {"ab\r\ncd", es::kMultiline, "<C-End><Home><BS>", "abcd", 2, 2},
      {"ab\r\ncd", es::kMultiline, "<C-Home><End><Del>", "abcd", 2, 2},
      {"ab\r\ncd", es::kMultiline, "<C-End><Up>", "ab\r\ncd", 2, 2},
      {"abcd\r\nx", es::kMultiline, "<C-Home><End><Down>", "abcd\r\nx", 7, 7},
      {"ab\r\ncd", es::kMultiline, "<C-Home><Right><Right><Right>", "ab\r\ncd", 4, 4},
      {"ab\r\ncd", es::kMultiline, "<C-End><Left><Left><Left>", "ab\r\ncd", 2, 2},
      {"ab\r\ncd", es::kMultiline, "<C-Home><S-Down>", "ab\r\ncd", 0, 4},
      {"abc", 0, "<End>d<C-z>", "abc", 3, 3},
  };
  for (const Case& c : cases) {
    WindowId w = Make(c.style, "");
    // Sent as a message, so the starting text does not pass through typing; in the uppercase case
    // "abc" therefore keeps its small letters while the typed "xy" does not.
    ws_.Send(w, msg::kSetText, 0, reinterpret_cast<LParam>(c.start));
    Keys(c.keys);
    Pump();
    EXPECT_EQ(Text(w), c.text) << c.start << " " << c.keys;
    EXPECT_EQ(Sel(w), std::make_pair(c.sel_start, c.sel_end)) << c.start << " " << c.keys;
    ws_.DestroyWindow(w);
  }
}

TEST_F(EditTest, ClipboardCutCopyAndPaste) {
  struct Case {
    const char* start;
    const char* keys;
    const char* text;
    const char* clip;
  };
  // Covers both sets of shortcuts, those with Insert and Delete and those with Ctrl and a letter.
  // In the last case "h" is still selected at the first paste, which replaces it with itself; only
  // the second paste adds a letter.
  const Case cases[] = {
      {"hello", "<End><S-Home><C-Ins><End><S-Ins>", "hellohello", "hello"},
      {"hello", "<End><S-Left><S-Left><S-Del>", "hel", "lo"},
      {"hello", "<Home><S-Right><C-x><End><C-v>", "elloh", "h"},
      {"hello", "<Home><S-Right><C-c><C-v><C-v>", "hhello", "h"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a copy left by the case before cannot pass for this one's.
    clipboard_.SetText("");
    WindowId w = Make(0, c.start);
    Keys(c.keys);
    Pump();
    EXPECT_EQ(Text(w), c.text) << c.keys;
    EXPECT_EQ(clipboard_.Text(), c.clip) << c.keys;
    ws_.DestroyWindow(w);
  }
  // One line takes the first line of a pasted text.
  clipboard_.SetText("first\r\nsecond");
  WindowId one = Make(0, "");
  ws_.Send(one, msg::kPaste);
  EXPECT_EQ(Text(one), "first");
  // A multi-line box keeps the pasted line break and everything after it.
  WindowId multi = Make(es::kMultiline, "", {10, 40, 150, 100});
  ws_.Send(multi, msg::kPaste);
  EXPECT_EQ(Text(multi), "first\r\nsecond");
}

TEST_F(EditTest, TheLimitCutsTypingAndPastingAndTellsTheParent) {
  WindowId w = Make(0, "");
  ws_.Send(w, em::kLimitText, 5);
  Keys("abcdefg");
  Pump();
  EXPECT_EQ(Text(w), "abcde");
  int max_text = 0;
  int changes = 0;
  for (int code : Codes(50)) {
    if (code == en::kMaxText) ++max_text;
    if (code == en::kChange) ++changes;
  }
  // Each refused letter, "f" and "g", is reported once and counts as no change, so only the five
  // accepted ones do.
  EXPECT_EQ(max_text, 2);
  EXPECT_EQ(changes, 5);
  clipboard_.SetText("XYZ");
  ws_.Send(w, em::kSetSel, 0, MakeLParam(1, 3));  // "bc" goes: room for two
  ws_.Send(w, msg::kPaste);
  EXPECT_EQ(Text(w), "aXYde");
  // With nothing selected and five characters present there is no room at all, so the paste leaves
  // the text alone.
  ws_.Send(w, em::kSetSel, 0, MakeLParam(0, 0));
  ws_.Send(w, msg::kPaste);
  EXPECT_EQ(Text(w), "aXYde");
  // A multi-line box never keeps half a line break.
  WindowId m = Make(es::kMultiline, "", {10, 40, 150, 100});
  // "ab" leaves room for one byte, but a line break needs two, so Enter adds nothing.
  ws_.Send(m, em::kLimitText, 3);
  Keys("ab<Enter>");
  Pump();
  EXPECT_EQ(Text(m), "ab");
}

TEST_F(EditTest, ModifyFlagNotificationsAndPasswords) {
  WindowId w = Make(0, "start");
  EXPECT_EQ(ws_.Send(w, em::kGetModify), 0);
  // Drops the notices from creating and focusing the box, so that the list below holds only what
  // the one typed letter caused.
  heard_.clear();
  Keys("<End>x");
  Pump();
  EXPECT_EQ(ws_.Send(w, em::kGetModify), 1);
  EXPECT_EQ(Codes(50), (std::vector<int>{en::kUpdate, en::kChange}));
  // Replacing the text by message counts as a fresh start and clears the modified flag, unlike
  // typing.
  ws_.Send(w, msg::kSetText, 0, reinterpret_cast<LParam>("new"));
  EXPECT_EQ(ws_.Send(w, em::kGetModify), 0);
  ws_.Send(w, em::kSetModify, 1);
  EXPECT_EQ(ws_.Send(w, em::kGetModify), 1);

  WindowId p = Make(es::kPassword, "");
  Keys("secret<S-Home><C-Ins>");
  Pump();
  EXPECT_EQ(Text(p), "secret");
  EXPECT_NE(clipboard_.Text(), "secret");  // hidden text never reaches the clipboard
  // Paints now, so that the canvas log holds the box's present contents before it is read.
  ws_.UpdateWindow(p);
  auto* canvas = dynamic_cast<RecordingSurface*>(ws_.WindowCanvas(p));
  ASSERT_NE(canvas, nullptr);
  bool stars = false;
  for (const std::string& line : canvas->log()) {
    // Checked on every logged entry, so the password must not show up even in a picture drawn
    // while it was being typed.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    if (line.find("'******'") != std::string::npos) stars = true;
  }
  EXPECT_TRUE(stars);
}

TEST_F(EditTest, MouseClickDragAndShiftClickSelect) {
  WindowId w = Make(0, "abcdefgh");
  const int cw = 7;  // the fake system font
  // Text begins 2 pixels from the left edge, so the gap before character 5 is at 2 + 5 * 7 = 37.
  auto x = [&](int pos) { return 2 + pos * cw; };
  ScriptMouse(MouseEvent::Kind::kDown, At(w, {x(2), 5}));
  ScriptMouse(MouseEvent::Kind::kMove, At(w, {x(5), 5}));
  ScriptMouse(MouseEvent::Kind::kUp, At(w, {x(5), 5}));
  Pump();
  EXPECT_EQ(Sel(w), std::make_pair(2, 5));
  // Shift keeps the earlier anchor at 2 and moves only the other end, from 5 to 7.
  ScriptMouse(MouseEvent::Kind::kDown, At(w, {x(7), 5}), MouseButton::kLeft, Modifiers{true, false, false});
  ScriptMouse(MouseEvent::Kind::kUp, At(w, {x(7), 5}));
  Pump();
  EXPECT_EQ(Sel(w), std::make_pair(2, 7));
  // The gaps before characters 1 and 2 are at x = 9 and 16; the click at 11 is nearer to 9, so the
  // caret goes to 1.
  ScriptClick(At(w, {x(1) + 2, 5}));  // nearer 1 than 2
  Pump();
  EXPECT_EQ(Sel(w), std::make_pair(1, 1));
  EXPECT_EQ(ws_.CaretOwner(), w);
  EXPECT_EQ(ws_.CaretPos().x, x(1));
}

TEST_F(EditTest, MultiLineBoxesScrollToKeepTheCaretInView) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += (i ? "\r\n" : "") + std::string("line") + std::to_string(i);
  WindowId w = Make(es::kMultiline | ws_style::kVScroll, text, {10, 10, 150, 10 + 3 * 16 + 2});
  EXPECT_EQ(ws_.Send(w, em::kGetLineCount), 10);
  Keys("<C-End>");
  Pump();
  EXPECT_EQ(ws_.Send(w, em::kGetFirstVisibleLine), 7);
  EXPECT_EQ(ws_.GetScrollInfo(w, bar::kVertical).pos, 7);
  EXPECT_EQ(ws_.CaretPos().y, 2 * 16);
  Keys("<PgUp>");
  Pump();
  EXPECT_EQ(ws_.Send(w, em::kLineFromChar, static_cast<WParam>(-1)), 6);
  EXPECT_EQ(ws_.Send(w, em::kGetFirstVisibleLine), 6);
  ws_.Send(w, msg::kVScroll, sb::kTop, 0);
  EXPECT_EQ(ws_.Send(w, em::kGetFirstVisibleLine), 0);
  EXPECT_EQ(ws_.Send(w, em::kLineIndex, 3), 21);  // "lineN\r\n" is seven bytes
  EXPECT_EQ(ws_.Send(w, em::kLineLength, 21), 5);
  EXPECT_EQ(ws_.Send(w, em::kLineIndex, 10), -1);
  // The buffer opens with its own capacity, 8, which the box reads before it writes the line over
  // it. The text is then taken by the returned length, not by a closing zero.
  char buf[8] = {8, 0};
  EXPECT_EQ(ws_.Send(w, em::kGetLine, 3, reinterpret_cast<LParam>(buf)), 5);
  EXPECT_EQ(std::string(buf, 5), "line3");
}

TEST_F(EditTest, SingleLineBoxesScrollSidewaysAndTheCaretFollowsTheFocus) {
  WindowId w = Make(es::kAutoHScroll, "", {10, 10, 10 + 2 + 10 * 7 + 2, 30});  // ten characters show
  // Fifteen letters in a box that shows ten: the text has to scroll for the caret to stay inside
  // the client area.
  Keys("abcdefghijklmno");
  Pump();
  EXPECT_GT(ws_.CaretPos().x, 0);
  EXPECT_LE(ws_.CaretPos().x, ws_.ClientRect(w).width());
  Keys("<Home>");
  Pump();
  // Home scrolls the text back completely, so the caret stands at the 2-pixel left margin.
  EXPECT_EQ(ws_.CaretPos().x, 2);
  WindowId other = Control("BUTTON", bs::kPushButton, {200, 10, 260, 30}, 3, "B");
  ws_.SetFocus(other);
  EXPECT_NE(ws_.CaretOwner(), w);
  // Losing the focus is the last thing the box reports, and by then it no longer owns the caret.
  EXPECT_EQ(Codes(50).back(), en::kKillFocus);
}

}  // namespace
}  // namespace kr::ws
