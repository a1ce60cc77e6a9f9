/*
 * Drives menus with scripted keys and mouse events, then checks the messages heard, the ids
 * returned and the lines drawn. The fixture builds one bar with two popups and attaches it to the
 * parent window, and the tests share that layout. Input is queued first and takes effect once Pump
 * or a blocking TrackPopupMenu call runs, so script steps must be added before that call. Anything
 * that exists only while a menu is open, such as an item's rectangle, is therefore read inside a
 * script step. Tests with several rounds clear the recorded messages between them.
 */
#include "platform/ws/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ws/ui_test_fixture.h"

namespace kr::ws {
namespace {

// The ids are grouped by menu, 1xx for File, 2xx for Edit and 3xx for the bar's own command, so a
// wrong id in a failed check shows which menu it came from.
constexpr int kOpen = 101;
constexpr int kSave = 102;
constexpr int kExit = 103;
constexpr int kCopy = 201;
constexpr int kPaste = 202;
constexpr int kHelp = 301;

// Positions matter as much as ids here: File holds Open 0, Save 1, separator 2, Exit 3; Edit holds
// Copy 0, Paste 1; the bar holds File 0, Edit 1, Help 2. Adding or moving an item shifts the
// positions that the tests pass as plain numbers.
class MenuTest : public UiTest {
 protected:
  // For a popup entry the id argument carries the popup's own menu id, which is why file_ and
  // edit_ stand where the other entries pass a command. Save starts grayed and Copy checked
  // because the state test expects those as the previous states.
  MenuTest() : menus_(ws_) {
    bar_ = menus_.CreateMenu();
    file_ = menus_.CreatePopupMenu();
    menus_.AppendMenu(file_, mf::kString, kOpen, "&Open\tCtrl+O");
    menus_.AppendMenu(file_, mf::kGrayed, kSave, "&Save");
    menus_.AppendMenu(file_, mf::kSeparator, 0, "");
    menus_.AppendMenu(file_, mf::kString, kExit, "E&xit");
    edit_ = menus_.CreatePopupMenu();
    menus_.AppendMenu(edit_, mf::kChecked, kCopy, "&Copy");
    menus_.AppendMenu(edit_, mf::kString, kPaste, "&Paste");
    menus_.AppendMenu(bar_, mf::kPopup, file_, "&File");
    menus_.AppendMenu(bar_, mf::kPopup, edit_, "&Edit");
    menus_.AppendMenu(bar_, mf::kString, kHelp, "&Help");
    menus_.SetMenu(parent_, bar_);
  }
  // Keeps the order in which the messages were heard and returns the wParam of each match, so an
  // empty result means that no such message arrived. Passing msg::kSysCommand gives the system
  // commands instead.
  std::vector<int> Commands(MessageId which = msg::kCommand) const {
    std::vector<int> out;
    for (const Heard& h : heard_) {
      if (h.m == which) out.push_back(static_cast<int>(h.wp));
    }
    return out;
  }
  // Takes a lowercase letter, since the key code is counted from 'a': 'f' gives key::kA + 5, with
  // "f" as the text the key makes.
  void Alt(char c) { ScriptKey(key::kA + (c - 'a'), std::string(1, c), Modifiers{false, false, true}); }
  Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Clicks, at that point of the script, the centre of what where() gives.
  void ClickLater(std::function<Rect()> where, bool release = true) {
    // The rectangle is asked for when the step runs, not when it is queued, because a popup item
    // has none until an earlier step has opened its popup. where is captured by value so that it
    // outlives this call.
    host_.script().At(NextTick(), [this, where, release](InputSink& sink) {
      Rect r = where();
      // A failed assertion leaves just this lambda: no mouse event is sent, and the test body
      // carries on.
      ASSERT_FALSE(r.empty());
      sink.OnMouse(MouseEvent{MouseEvent::Kind::kDown, MouseButton::kLeft, Centre(r), {}});
      if (release) sink.OnMouse(MouseEvent{MouseEvent::Kind::kUp, MouseButton::kLeft, Centre(r), {}});
    });
  }

  Menus menus_;
  MenuId bar_ = 0;
  MenuId file_ = 0;
  MenuId edit_ = 0;
};

TEST_F(MenuTest, KeyboardRunsTheBarAndSendsTheChosenCommand) {
  struct Case {
    std::string name;
    std::function<void()> keys;
    std::vector<int> want;
  };
  // The expected ids follow from what is selected at the start. Alt+F opens File with Open
  // selected, so Enter at once gives 101. Two Downs go from Open to the grayed Save, then past the
  // separator to Exit, 103. F10 selects File on the bar without opening it, so two Rights reach
  // Help, 301. Moving Right from an open File popup opens Edit with Copy selected, and one more
  // Down gives Paste, 202.
  const Case cases[] = {
      {"alt mnemonic, down over the grayed item and the separator",
       [&] { Alt('f'); ScriptKey(key::kDown); ScriptKey(key::kDown); ScriptKey(key::kReturn, "\r"); }, {kExit}},
      {"alt mnemonic, enter", [&] { Alt('f'); ScriptKey(key::kReturn, "\r"); }, {kOpen}},
      {"up wraps to the last item", [&] { Alt('f'); ScriptKey(key::kUp); ScriptKey(key::kReturn, "\r"); }, {kExit}},
      {"f10, right twice to a command on the bar",
       [&] { ScriptKey(key::kF10); ScriptKey(key::kRight); ScriptKey(key::kRight); ScriptKey(key::kReturn, "\r"); },
       {kHelp}},
      {"f10, down opens, right moves to the next popup",
       [&] { ScriptKey(key::kF10); ScriptKey(key::kDown); ScriptKey(key::kRight); ScriptKey(key::kDown);
             ScriptKey(key::kReturn, "\r"); }, {kPaste}},
      {"left wraps round the bar to its command",
       [&] { Alt('f'); ScriptKey(key::kLeft); ScriptKey(key::kReturn, "\r"); }, {kHelp}},
      {"alt pressed and released alone, then down and enter",
       [&] { ScriptKey(key::kAlt); ScriptKey(key::kDown); ScriptKey(key::kReturn, "\r"); }, {kOpen}},
      {"mnemonic inside a popup", [&] { Alt('e'); ScriptText("p"); }, {kPaste}},
      {"mnemonic of a command on the bar", [&] { Alt('h'); }, {kHelp}},
      {"grayed items are not chosen",
       [&] { Alt('f'); ScriptKey(key::kDown); ScriptKey(key::kReturn, "\r"); ScriptText("s");
             ScriptKey(key::kEscape, "\x1b"); ScriptKey(key::kEscape, "\x1b"); }, {}},
      {"esc closes the popup, then the bar",
       [&] { Alt('f'); ScriptKey(key::kEscape, "\x1b"); ScriptKey(key::kEscape, "\x1b"); ScriptText("x"); }, {}},
      {"esc back to the bar, then another popup",
       [&] { Alt('f'); ScriptKey(key::kEscape, "\x1b"); ScriptKey(key::kRight); ScriptKey(key::kDown);
             ScriptKey(key::kReturn, "\r"); }, {kCopy}},
  };
  for (const Case& c : cases) {
    // All cases share one fixture, so messages from the previous case would otherwise count
    // towards this one.
    heard_.clear();
    c.keys();
    Pump();
    EXPECT_EQ(Commands(), c.want) << c.name;
    // A menu that stayed open or kept the mouse capture would swallow the next case's input, so
    // both are checked after each run.
    EXPECT_FALSE(menus_.tracking()) << c.name;
    EXPECT_EQ(ws_.Capture(), 0) << c.name;
    // Every run began with the init message (after the key-menu system
    // command that started it) and told when the menu closed.
    std::vector<Heard> menu_msgs;
    // System commands are left out so that front() is the first message of the menu itself.
    for (const Heard& h : heard_) {
      if (h.m != msg::kSysCommand) menu_msgs.push_back(h);
    }
    ASSERT_FALSE(menu_msgs.empty()) << c.name;
    EXPECT_EQ(menu_msgs.front().m, msg::kInitMenu) << c.name;
    EXPECT_EQ(menu_msgs.front().wp, bar_) << c.name;
    bool closed = false;
    for (const Heard& h : heard_) {
      // A select message with 0xFFFF in the low word and no menu in the high word is the notice
      // that the menu has closed.
      if (h.m == msg::kMenuSelect && h.lp == MakeLParam(0xFFFF, 0)) closed = true;
    }
    EXPECT_TRUE(closed) << c.name;
  }
}

TEST_F(MenuTest, PopupsAreAnnouncedBeforeTheyOpen) {
  // Alt+F opens File and Right replaces it with Edit, so two announcements are due, in that order.
  // The first Esc closes the popup and the second leaves the bar.
  Alt('f');
  ScriptKey(key::kRight);
  ScriptKey(key::kEscape, "\x1b");
  ScriptKey(key::kEscape, "\x1b");
  Pump();
  std::vector<WParam> popups;
  for (const Heard& h : heard_) {
    if (h.m == msg::kInitMenuPopup) {
      popups.push_back(h.wp);
      // A high word of 0 marks an ordinary popup; the system menu would set it.
      EXPECT_EQ(HighWord(h.lp), 0);
    }
  }
  EXPECT_EQ(popups, (std::vector<WParam>{file_, edit_}));
  EXPECT_EQ(Commands(), std::vector<int>{});
}

TEST_F(MenuTest, MouseOpensPopupsAndChoosesOnRelease) {
  // Press on File, then a click on Exit.
  ClickLater([&] { return menus_.BarItemRect(parent_, 0); });
  // This second click works only if releasing the button on File left its popup open.
  ClickLater([&] { return menus_.PopupItemRect(file_, 3); });
  Pump();
  EXPECT_EQ(Commands(), std::vector<int>{kExit});
  // Press on File and drag to Edit's Paste: the popups follow the pointer.
  heard_.clear();
  host_.script().At(NextTick(), [&](InputSink& sink) {
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kDown, MouseButton::kLeft, Centre(menus_.BarItemRect(parent_, 0)), {}});
  });
  // Only the pointer moves in this step; the popup must change without another press.
  host_.script().At(NextTick(), [&](InputSink& sink) {
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kMove, MouseButton::kNone, Centre(menus_.BarItemRect(parent_, 1)), {}});
  });
  host_.script().At(NextTick(), [&](InputSink& sink) {
    // Item 1 of Edit has a rectangle by now because the move in the step before opened that popup.
    Rect r = menus_.PopupItemRect(edit_, 1);
    EXPECT_TRUE(menus_.PopupItemRect(file_, 0).empty());  // File's popup has gone
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kMove, MouseButton::kNone, Centre(r), {}});
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kUp, MouseButton::kLeft, Centre(r), {}});
  });
  Pump();
  EXPECT_EQ(Commands(), std::vector<int>{kPaste});
  // A click on a grayed item keeps the menu; a click outside closes it.
  heard_.clear();
  ClickLater([&] { return menus_.BarItemRect(parent_, 0); });
  ClickLater([&] { return menus_.PopupItemRect(file_, 1); });
  host_.script().At(NextTick(), [&](InputSink& sink) {
    // Runs after the click on the grayed Save, so it shows that the menu survived; the point
    // pressed next lies far from the bar and the popup.
    EXPECT_TRUE(menus_.tracking());
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kDown, MouseButton::kLeft, {630, 470}, {}});
    sink.OnMouse(MouseEvent{MouseEvent::Kind::kUp, MouseButton::kLeft, {630, 470}, {}});
  });
  Pump();
  EXPECT_EQ(Commands(), std::vector<int>{});
  EXPECT_FALSE(menus_.tracking());
  // A click on a command of the bar chooses it.
  ClickLater([&] { return menus_.BarItemRect(parent_, 2); });
  // The recorded messages need no clearing here, as the round before is checked to have sent no
  // command.
  Pump();
  EXPECT_EQ(Commands(), std::vector<int>{kHelp});
}

TEST_F(MenuTest, TrackPopupMenuReturnsTheChoice) {
  // The keys have to be queued before TrackPopupMenu, which does not return until the popup has
  // closed.
  ScriptKey(key::kDown);  // nothing is selected at first: Down takes the first item
  ScriptKey(key::kDown);
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(menus_.TrackPopupMenu(edit_, {100, 100}, parent_), static_cast<std::uintptr_t>(kPaste));
  // The choice is both returned and sent as a command, and the command has arrived by the time the
  // call returns, so no Pump is needed.
  EXPECT_EQ(Commands(), std::vector<int>{kPaste});
  ScriptKey(key::kEscape, "\x1b");
  EXPECT_EQ(menus_.TrackPopupMenu(edit_, {100, 100}, parent_), 0u);
  // Near the desktop's corner the popup is moved to fit.
  host_.script().At(NextTick(), [&](InputSink&) {
    // Checked while the popup is up; the Esc queued after this step then ends the tracking. Opened
    // at 639,479 without moving, nearly all of it would lie beyond the 640 by 480 desktop.
    Rect r = menus_.PopupItemRect(edit_, 1);
    EXPECT_LE(r.right, 640);
    EXPECT_LE(r.bottom, 480);
  });
  ScriptKey(key::kEscape, "\x1b");
  menus_.TrackPopupMenu(edit_, {639, 479}, parent_);
}

TEST_F(MenuTest, ItemStatesAndEditing) {
  // Check and enable calls return the state before the change. Copy is reached through bar_, so a
  // search by command also looks inside the popups.
  EXPECT_EQ(menus_.CheckMenuItem(bar_, kCopy, mf::kUnchecked), static_cast<int>(mf::kChecked));
  EXPECT_EQ(menus_.GetMenuState(bar_, kCopy, mf::kByCommand), 0);
  EXPECT_EQ(menus_.EnableMenuItem(file_, kSave, mf::kEnabled), static_cast<int>(mf::kGrayed));
  // Position 1 is Save again, and the previous state is 0 because the line above has just enabled
  // it.
  EXPECT_EQ(menus_.EnableMenuItem(file_, 1, mf::kByPosition | mf::kDisabled), 0);
  EXPECT_EQ(menus_.GetMenuState(file_, kSave, mf::kByCommand), static_cast<int>(mf::kDisabled));
  EXPECT_EQ(menus_.CheckMenuItem(bar_, 999, mf::kChecked), -1);
  EXPECT_EQ(menus_.GetMenuItemCount(file_), 4);
  EXPECT_EQ(menus_.GetMenuItemID(file_, 3), kExit);
  // An entry that opens a popup has no command id, so -1 comes back, as for an id that is not
  // found.
  EXPECT_EQ(menus_.GetMenuItemID(bar_, 0), -1);
  EXPECT_EQ(menus_.GetSubMenu(bar_, 1), edit_);
  EXPECT_EQ(menus_.GetMenuString(bar_, kExit, mf::kByCommand), "E&xit");
  // Goes in ahead of Exit: the new item takes position 3, Exit moves to 4 and the count becomes 5.
  // The deletion by id below brings it back to 4.
  EXPECT_TRUE(menus_.InsertMenu(file_, kExit, mf::kString, 104, "&Print"));
  EXPECT_EQ(menus_.GetMenuItemID(file_, 3), 104);
  EXPECT_TRUE(menus_.ModifyMenu(file_, 104, mf::kByCommand | mf::kChecked, 105, "P&review"));
  EXPECT_EQ(menus_.GetMenuString(file_, 105, mf::kByCommand), "P&review");
  EXPECT_TRUE(menus_.DeleteMenu(bar_, 105, mf::kByCommand));
  EXPECT_EQ(menus_.GetMenuItemCount(file_), 4);
  EXPECT_TRUE(menus_.DeleteMenu(bar_, 1, mf::kByPosition));  // Edit and its popup go
  EXPECT_FALSE(menus_.IsMenu(edit_));
  EXPECT_EQ(menus_.GetMenu(parent_), bar_);
  int height = ws_.MenuBarHeight(parent_);
  EXPECT_GT(height, 0);
  // Destroying the bar takes File with it and removes the strip the window reserved for the bar.
  EXPECT_TRUE(menus_.DestroyMenu(bar_));
  EXPECT_EQ(ws_.MenuBarHeight(parent_), 0);
  EXPECT_FALSE(menus_.IsMenu(file_));
}

TEST_F(MenuTest, TheBarIsDrawnInTheFrameWithItsHighlight) {
  ws_.Present();
  auto* canvas = dynamic_cast<RecordingSurface*>(ws_.WindowCanvas(parent_));
  ASSERT_NE(canvas, nullptr);
  // Picks the label lines out of the drawing log and cuts each from its first quote, so the
  // comparison covers the text and its order but not the coordinates.
  auto texts = [&] {
    std::vector<std::string> out;
    for (const std::string& l : canvas->log()) {
      if (l.find("'File'") != std::string::npos || l.find("'Edit'") != std::string::npos ||
          l.find("'Help'") != std::string::npos) {
        out.push_back(l.substr(l.find('\'')));
      }
    }
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"'File'", "'Edit'", "'Help'"}));
  // Drops the first drawing, so that only what is drawn after the selection can match the
  // highlight.
  canvas->ClearLog();
  bool highlighted = false;
  ScriptKey(key::kF10);
  ScriptKey(key::kRight);
  host_.script().At(NextTick(), [&](InputSink&) {
    ws_.Present();
    Rect bar = ws_.MenuBarRect(parent_);
    Rect item = menus_.BarItemRect(parent_, 1);
    Rect d = ws_.DesktopRect(parent_);
    // Item rectangles are in desktop coordinates while the canvas starts at the window's corner,
    // hence the subtraction of d.left; the bar's top is already relative to the window.
    std::string want = "FillRect " + std::to_string(item.left - d.left) + "," + std::to_string(bar.top);
    for (const std::string& l : canvas->log()) {
      if (l.rfind(want, 0) == 0) highlighted = true;
    }
  });
  ScriptKey(key::kEscape, "\x1b");
  Pump();
  EXPECT_TRUE(highlighted);
}

TEST_F(MenuTest, TheSystemMenuClosesMinimisesAndGraysWhatCannotBeDone) {
  MenuId sys = menus_.GetSystemMenu(parent_);
  std::vector<std::string> items;
  for (int i = 0; i < menus_.GetMenuItemCount(sys); ++i) {
    items.push_back(menus_.GetMenuString(sys, static_cast<unsigned>(i), mf::kByPosition));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "",
                                              "&Close\tAlt+F4"}));
  EXPECT_EQ(menus_.GetMenuState(sys, sc::kRestore, mf::kByCommand), static_cast<int>(mf::kGrayed));
  EXPECT_EQ(menus_.GetMenuState(sys, sc::kClose, mf::kByCommand), 0);
  ws_.EnableSystemCommand(parent_, sc::kClose, false);
  // The menu is fetched again after the change so that its item states reflect it.
  sys = menus_.GetSystemMenu(parent_);
  EXPECT_EQ(menus_.GetMenuState(sys, sc::kClose, mf::kByCommand), static_cast<int>(mf::kGrayed));
  ws_.EnableSystemCommand(parent_, sc::kClose, true);

  // Alt+Space, then n: minimised.
  ScriptKey(key::kSpace, " ", Modifiers{false, false, true});
  ScriptText("n");
  Pump();
  // back() is needed because the key that opened the menu is itself heard as a system command
  // before the chosen one.
  EXPECT_EQ(Commands(msg::kSysCommand).back(), static_cast<int>(sc::kMinimize));
  EXPECT_TRUE(ws_.IsIconic(parent_));
  ws_.ShowWindow(parent_, show::kRestore);
  // Alt+Space, Up (wraps to Close), Enter: the window closes.
  heard_.clear();
  ScriptKey(key::kSpace, " ", Modifiers{false, false, true});
  ScriptKey(key::kUp);
  ScriptKey(key::kReturn, "\r");
  Pump();
  // Guards the two indexed reads below.
  ASSERT_GE(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].m, msg::kSysCommand);  // the key menu
  EXPECT_EQ(heard_[1].m, msg::kInitMenu);
  EXPECT_EQ(Commands(msg::kSysCommand).back(), static_cast<int>(sc::kClose));
  EXPECT_FALSE(ws_.IsWindow(parent_));
}

TEST_F(MenuTest, AClickOnTheSystemMenuBoxOpensIt) {
  // Find the menu box by hit-testing along the caption.
  Rect d = ws_.DesktopRect(parent_);
  Point box{-1, -1};
  // Scans column by column through the top 30 rows. Both loops stop at the first hit, since box.x
  // is then no longer negative, and the 2 added pixels move the point off the box's edge.
  for (int x = d.left; x < d.right && box.x < 0; ++x) {
    for (int y = d.top; y < d.top + 30 && box.x < 0; ++y) {
      if (ws_.HitTest(parent_, {x, y}) == hit::kSysMenu) box = {x + 2, y + 2};
    }
  }
  ASSERT_GE(box.x, 0);
  ScriptClick(box);
  host_.script().At(NextTick(), [&](InputSink&) { EXPECT_TRUE(menus_.tracking()); });
  // The mnemonic of Close; the window disappearing proves that the click opened the system menu
  // and no other.
  ScriptText("c");
  Pump();
  EXPECT_FALSE(ws_.IsWindow(parent_));
}

}  // namespace
}  // namespace kr::ws
