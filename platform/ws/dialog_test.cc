/*
 * Runs dialogs and message boxes against a scripted host and checks what they return and what
 * state they leave. Because the modal calls block until the box ends, each test queues its keys
 * and probes first; the box's own loop then plays them in the order queued. Probes are callbacks
 * placed between keys that read focus, styles or the active window while the box is up, and store
 * the findings in fixture members or locals. The expectations after the call compare those
 * findings and the returned id. The modeless test instead pumps messages itself.
 */
#include "platform/ws/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ws/message_box.h"
#include "platform/ws/ui_test_fixture.h"

namespace kr::ws {
namespace {

// The form's own ids start above the standard button ids 1 to 7, so a command's id tells which
// control sent it. The three radio ids must stay consecutive: CheckRadioButton and the loop in the
// arrow test treat them as a range.
constexpr int kEdit = 10;
constexpr int kRadio1 = 11;
constexpr int kRadio2 = 12;
constexpr int kRadio3 = 13;
constexpr int kCheck = 14;
constexpr int kList = 15;
constexpr int kApply = 16;
constexpr int kLabel = 17;

// Name label and edit, a group of three radio buttons, a check box, a list,
// OK (the default), Cancel and Apply.
DialogTemplate Form() {
  DialogTemplate t;
  t.caption = "Form";
  t.rect = {10, 10, 200, 120};
  // The order of the items is the tab order, and kGroup marks where each group begins. Only the
  // first radio button carries kTabStop, and the kGroup on the check box is what closes the radio
  // group. The label has to stand directly before the edit box, because its mnemonic passes the
  // focus on to the control that follows.
  t.items = {
      {"STATIC", "&Name:", kLabel, {4, 4, 30, 8}, ss::kLeft},
      {"EDIT", "initial", kEdit, {40, 4, 80, 12}, ws_style::kBorder | ws_style::kTabStop | ws_style::kGroup},
      {"BUTTON", "One", kRadio1, {4, 20, 50, 10}, bs::kAutoRadioButton | ws_style::kTabStop | ws_style::kGroup},
      {"BUTTON", "Two", kRadio2, {4, 32, 50, 10}, bs::kAutoRadioButton},
      {"BUTTON", "Three", kRadio3, {4, 44, 50, 10}, bs::kAutoRadioButton},
      {"BUTTON", "Check", kCheck, {4, 56, 50, 10}, bs::kAutoCheckBox | ws_style::kTabStop | ws_style::kGroup},
      {"LISTBOX", "", kList, {60, 20, 60, 40}, lbs::kNotify | ws_style::kTabStop | ws_style::kGroup | ws_style::kBorder},
      {"BUTTON", "OK", kIdOk, {140, 4, 40, 14}, bs::kDefPushButton | ws_style::kTabStop | ws_style::kGroup},
      {"BUTTON", "Cancel", kIdCancel, {140, 22, 40, 14}, bs::kPushButton | ws_style::kTabStop},
      {"BUTTON", "&Apply", kApply, {140, 40, 40, 14}, bs::kPushButton | ws_style::kTabStop},
  };
  return t;
}

// Shares the recording members between the dialog procedure, the probes and the final checks. The
// recordings are not cleared between dialogs, so a test that runs several accumulates the commands
// of them all.
class DialogTest : public UiTest {
 protected:
  // A procedure that checks radio two, records every command and ends the
  // dialog on OK and Cancel.
  DialogProc Proc() {
    // The procedure captures the fixture, so a dialog using it must end before the test object
    // goes away.
    return [this](WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam lp) {
      if (m == msg::kInitDialog) {
        // Checking the middle button rather than the first makes the tab test meaningful: Tab has
        // to land on the checked button, not on the one with the tab stop.
        CheckRadioButton(ws, dlg, kRadio1, kRadio3, kRadio2);
        dlg_ = dlg;
        return true;
      }
      if (m == msg::kCommand) {
        commands_.push_back({static_cast<int>(wp), HighWord(lp)});
        // Only OK and Cancel end the dialog, with their id as the result. Other commands, such as
        // Apply, are recorded and leave it open.
        if (wp == kIdOk || wp == kIdCancel) EndDialog(ws, dlg, static_cast<std::intptr_t>(wp));
        return true;
      }
      return false;
    };
  }
  // Records the id of the control with the focus at this point of the script.
  void NoteFocus() {
    // The focus is read when the script reaches this point, not when NoteFocus is called, so a
    // call placed after ScriptKey sees that key's effect.
    host_.script().At(NextTick(), [this](InputSink&) { focus_.push_back(ws_.ControlId(ws_.Focus())); });
  }
  // Looks for the pair anywhere in the recording; order and repetition do not matter.
  bool Commanded(int id, int code) const {
    for (auto& c : commands_) {
      if (c.first == id && c.second == code) return true;
    }
    return false;
  }

  // Set at msg::kInitDialog, so probes may use it once the dialog is running. It names the dialog
  // created last.
  WindowId dlg_ = 0;
  std::vector<int> focus_;
  std::vector<std::pair<int, int>> commands_;
};

// Traced: the focus starts on the edit box, six Tabs walk through radio two, check box, list, OK,
// Cancel and Apply, and the seventh wraps to the edit box. Two Shift+Tabs then go back to Apply
// and Cancel, giving ten notes.
TEST_F(DialogTest, TabVisitsTheTabStopsInOrderAndEntersARadioGroupAtItsCheck) {
  NoteFocus();
  for (int i = 0; i < 7; ++i) {
    ScriptKey(key::kTab, "\t");
    NoteFocus();
  }
  ScriptKey(key::kTab, "\t", Modifiers{true, false, false});
  NoteFocus();
  ScriptKey(key::kTab, "\t", Modifiers{true, false, false});
  NoteFocus();
  // Needed to finish the dialog with an answer; a script that merely runs out makes DialogBox
  // return -1.
  ScriptKey(key::kEscape, "\x1b");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), kIdCancel);
  EXPECT_EQ(focus_, (std::vector<int>{kEdit, kRadio2, kCheck, kList, kIdOk, kIdCancel, kApply, kEdit, kApply, kIdCancel}));
}

// From radio two, Down goes to three, Down again wraps to one, Up wraps back to three, and Right
// acts like Down and wraps to one.
TEST_F(DialogTest, ArrowsMoveInsideTheGroupAndCheckAutomaticRadioButtons) {
  std::vector<int> checked;
  auto note = [&] {
    host_.script().At(NextTick(), [&](InputSink&) {
      focus_.push_back(ws_.ControlId(ws_.Focus()));
      // Pushes every checked button, so four entries after four keys show that each arrow left
      // exactly one checked.
      for (int id = kRadio1; id <= kRadio3; ++id) {
        if (IsDlgButtonChecked(ws_, dlg_, id)) checked.push_back(id);
      }
    });
  };
  ScriptKey(key::kTab, "\t");
  for (int k : {key::kDown, key::kDown, key::kUp, key::kRight}) {
    ScriptKey(k);
    note();
  }
  // A radio button has the focus here, not a push button, so Enter falls to the default, OK.
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), kIdOk);
  EXPECT_EQ(focus_, (std::vector<int>{kRadio3, kRadio1, kRadio3, kRadio1}));
  EXPECT_EQ(checked, (std::vector<int>{kRadio3, kRadio1, kRadio3, kRadio1}));  // one at a time
  EXPECT_TRUE(Commanded(kRadio3, bn::kClicked));
}

TEST_F(DialogTest, EnterPressesTheFocusedPushButtonOrElseTheDefaultAndEscCancels) {
  struct Case {
    std::vector<int> tabs_before;  // Tab presses before the final key
    int final_key;
    std::intptr_t want;
  };
  const Case cases[] = {
      {{}, key::kReturn, kIdOk},          // from the edit box: the default
      {{}, key::kEscape, kIdCancel},
      {{1, 1, 1}, key::kReturn, kIdOk},   // from the list box
      {{1, 1, 1, 1, 1}, key::kReturn, kIdCancel},  // Cancel has the focus
  };
  // Only the length of tabs_before counts. Each dialog is new and starts on the edit box, so three
  // Tabs reach the list and five reach Cancel.
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.tabs_before.size(); ++i) ScriptKey(key::kTab, "\t");
    ScriptKey(c.final_key, c.final_key == key::kReturn ? "\r" : "\x1b");
    EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), c.want);
  }
}

TEST_F(DialogTest, TheDefaultButtonCanBeChangedAndFollowsTheFocusedPushButton) {
  DialogProc base = Proc();
  DialogProc proc = [&](WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam lp) {
    // Sent during initialization, when the controls already exist, so the change is in place
    // before the first key.
    if (m == msg::kInitDialog) ws.Send(dlg, dm::kSetDefId, kIdCancel, 0);
    // The base procedure does not end on Apply, so this line does; the result kApply then proves
    // which button Enter pressed.
    if (m == msg::kCommand && wp == kApply) EndDialog(ws, dlg, kApply);
    return base(ws, dlg, m, wp, lp);
  };
  std::vector<Style> kinds;
  // Queued ahead of Enter so that it sees the dialog still open. OK must have lost the default
  // look that its template gave it, and Cancel gained it.
  host_.script().At(NextTick(), [&](InputSink&) {
    kinds.push_back(ws_.GetStyle(GetDlgItem(ws_, dlg_, kIdOk)) & bs::kTypeMask);
    kinds.push_back(ws_.GetStyle(GetDlgItem(ws_, dlg_, kIdCancel)) & bs::kTypeMask);
    EXPECT_EQ(LowWord(ws_.Send(dlg_, dm::kGetDefId)), kIdCancel);
  });
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), proc), kIdCancel);
  EXPECT_EQ(kinds, (std::vector<Style>{bs::kPushButton, bs::kDefPushButton}));
  // Tabbing onto Apply makes it the one Enter presses, and shows it so.
  for (int i = 0; i < 6; ++i) ScriptKey(key::kTab, "\t");
  // Six Tabs from the edit box end on Apply. The procedure made Cancel the default again in this
  // second dialog, so Cancel losing the look shows that the focus moved it.
  host_.script().At(NextTick(), [&](InputSink&) {
    EXPECT_EQ(ws_.GetStyle(GetDlgItem(ws_, dlg_, kApply)) & bs::kTypeMask, bs::kDefPushButton);
    EXPECT_EQ(ws_.GetStyle(GetDlgItem(ws_, dlg_, kIdCancel)) & bs::kTypeMask, bs::kPushButton);
  });
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), proc), kApply);
}

// Apply's command does not end the dialog, so the script can go on to the label's mnemonic and to
// typing.
TEST_F(DialogTest, MnemonicsPressButtonsAndLabelsFocusTheirControl) {
  ScriptKey(key::kTab, "\t");
  ScriptKey(key::kA, "a", Modifiers{false, false, true});  // Alt+A: Apply
  NoteFocus();
  ScriptKey(key::kA + ('n' - 'a'), "n", Modifiers{false, false, true});  // Alt+N: the label's edit box
  NoteFocus();
  ScriptText("n");  // typed into the edit box, not a mnemonic there
  ScriptKey(key::kEscape, "\x1b");
  std::string text;
  DialogProc base = Proc();
  EXPECT_EQ(DialogBox(ws_, parent_, Form(),
                      [&](WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam lp) {
                        // The text is fetched while Cancel is being handled, since the controls
                        // are gone once DialogBox has returned.
                        if (m == msg::kCommand && wp == kIdCancel) text = GetDlgItemText(ws, dlg, kEdit);
                        return base(ws, dlg, m, wp, lp);
                      }),
            kIdCancel);
  EXPECT_TRUE(Commanded(kApply, bn::kClicked));
  EXPECT_EQ(focus_, (std::vector<int>{kApply, kEdit}));
  EXPECT_EQ(text, "n");  // the focus selected all of "initial", typing replaced it
}

// Apply in the outer dialog opens the inner one from within its command handler, so the second
// modal loop runs inside the first.
TEST_F(DialogTest, ModalDialogsNestAndDisableTheirOwnersUntilTheyEnd) {
  std::vector<bool> enabled;
  WindowId outer = 0;
  DialogProc inner_proc = Proc();
  DialogProc outer_proc = [&](WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam) {
    if (m == msg::kInitDialog) {
      outer = dlg;
      return true;
    }
    if (m == msg::kCommand && wp == kApply) {
      DialogTemplate t = Form();
      t.caption = "Inner";
      // Blocks until the scripted Esc ends the inner dialog with kIdCancel, 2. The outer one is
      // enabled again by the time this returns, and it then ends with 100 + 2 = 102.
      std::intptr_t r = DialogBox(ws, dlg, t, inner_proc);
      enabled.push_back(ws.IsEnabled(dlg));
      EndDialog(ws, dlg, 100 + r);
      return true;
    }
    return false;
  };
  ScriptKey(key::kA, "a", Modifiers{false, false, true});
  // Runs with the inner dialog up, when both the parent and the outer dialog must be disabled.
  // These two values come before the true that the outer procedure adds.
  host_.script().At(NextTick(), [&](InputSink&) {
    enabled.push_back(ws_.IsEnabled(parent_));
    enabled.push_back(ws_.IsEnabled(outer));
    EXPECT_EQ(ws_.Title(ws_.ActiveWindow()), "Inner");
  });
  ScriptKey(key::kEscape, "\x1b");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), outer_proc), 100 + kIdCancel);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(ws_.IsEnabled(parent_));
  EXPECT_EQ(ws_.ActiveWindow(), parent_);
  EXPECT_FALSE(ws_.IsWindow(outer));
}

// Goes through the ways a modal loop ends without EndDialog and checks that the parent is enabled
// again afterwards.
TEST_F(DialogTest, AQuitOrTheEndOfInputEndsTheModalLoopWithMinusOne) {
  host_.script().At(NextTick(), [&](InputSink&) { ws_.PostQuit(3); });
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), -1);
  Message m;
  EXPECT_EQ(ws_.Get(m), Wait::kQuit);  // posted again for the outer loop
  EXPECT_EQ(m.wparam, 3u);
  // Nothing is scripted and the quit message was taken by the Get above, so this loop ends because
  // the input does.
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), -1);
  EXPECT_TRUE(ws_.IsEnabled(parent_));
  // A dialog its procedure destroys without ending it answers -1 too.
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(DialogBox(ws_, parent_, Form(),
                      [](WindowSystem& ws, WindowId dlg, MessageId m, WParam wp, LParam) {
                        if (m == msg::kCommand && wp == kIdOk) ws.DestroyWindow(dlg);
                        return m == msg::kCommand;
                      }),
            -1);
  EXPECT_TRUE(ws_.IsEnabled(parent_));
  // The Close of its system menu is Cancel.
  host_.script().At(NextTick(), [&](InputSink&) { ws_.Post(ws_.ActiveWindow(), msg::kSysCommand, sc::kClose, 0); });
  EXPECT_EQ(DialogBox(ws_, parent_, Form(), Proc()), kIdCancel);
}

// CreateDialog returns at once and leaves the parent enabled, so the test plays the part of the
// program's own message loop.
TEST_F(DialogTest, ModelessDialogsTakeTheirKeysThroughTheDialogMessageTest) {
  WindowId dlg = CreateDialog(ws_, parent_, Form(), Proc());
  ASSERT_NE(dlg, 0);
  EXPECT_TRUE(ws_.IsEnabled(parent_));
  EXPECT_EQ(ws_.ControlId(ws_.Focus()), kEdit);
  // The initial focus selects the whole text: "initial" has 7 characters, hence 0 to 7.
  EXPECT_EQ(ws_.Send(GetDlgItem(ws_, dlg, kEdit), em::kGetSel), MakeLParam(0, 7));
  ScriptKey(key::kTab, "\t");
  ScriptKey(key::kTab, "\t");
  Message m;
  // Ends when the script has no more input. A message that IsDialogMessage accepted has already
  // been handled or dispatched, so dispatching it here as well would deliver it twice.
  while (ws_.Get(m) == Wait::kMessage) {
    if (!IsDialogMessage(ws_, dlg, m)) {
      ws_.Translate(m);
      ws_.Dispatch(m);
    }
  }
  EXPECT_EQ(ws_.ControlId(ws_.Focus()), kCheck);
  // Deactivating and activating again puts the focus back where it was.
  ws_.SetActiveWindow(parent_);
  ws_.SetActiveWindow(dlg);
  EXPECT_EQ(ws_.ControlId(ws_.Focus()), kCheck);
  // A message of another window is not the dialog's.
  Message other;
  other.window = parent_;
  other.message = msg::kKeyDown;
  other.wparam = key::kTab;
  EXPECT_FALSE(IsDialogMessage(ws_, dlg, other));
  EXPECT_TRUE(ws_.DestroyWindow(dlg));
  EXPECT_FALSE(IsDialog(ws_, dlg));
}

TEST_F(DialogTest, DialogUnitsScaleWithTheSystemFont) {
  // The fake system font is 7 x 16: x units are 7/4, y units 2 pixels.
  EXPECT_EQ(DialogBaseUnits(ws_), (Size{7, 16}));
  // Worked out: x 8 * 7 / 4 = 14, y 8 * 16 / 8 = 16, width 40 * 7 / 4 = 70, height 12 * 2 = 24.
  // The Rect holds edges, so the sizes are added to the origin.
  EXPECT_EQ(DialogUnitsToPixels(ws_, {8, 8, 40, 12}), (Rect{14, 16, 14 + 70, 16 + 24}));
  WindowId dlg = CreateDialog(ws_, parent_, Form(), Proc());
  EXPECT_EQ(ws_.WindowRect(GetDlgItem(ws_, dlg, kIdOk)), (Rect{245, 8, 245 + 70, 8 + 28}));
  // The template's 200 x 120 units give the client area, 350 x 240 pixels; the frame comes on top
  // of that.
  EXPECT_EQ(ws_.ClientRect(dlg).size(), (Size{350, 240}));
  Point origin = ws_.ClientToDesktop(parent_, {});
  // 10 units are 17.5 pixels, cut to 17. The min covers a dialog that would pass the right edge of
  // the 640 pixel desktop and is moved left to fit.
  EXPECT_EQ(ws_.DesktopRect(dlg).left, std::min(origin.x + 17, 640 - ws_.DesktopRect(dlg).width()));
  ws_.DestroyWindow(dlg);
}

// ---- Message boxes -----------------------------------------------------------------------

class MessageBoxTest : public UiTest {};

TEST_F(MessageBoxTest, EachButtonSetAnswersWithTheOriginalNumbers) {
  const Modifiers alt{false, false, true};
  struct Case {
    unsigned type;
    std::vector<std::pair<int, std::string>> keys;  // vk and its text; Alt when text is upper case
    int want;
  };
  // Letters work with or without Alt. Where the set has no Cancel, Esc leaves the box open and the
  // Enter after it gives the answer; a box with OK alone answers OK to Esc as well.
  const Case cases[] = {
      {mb::kOk, {{key::kReturn, "\r"}}, kIdOk},
      {mb::kOk, {{key::kEscape, "\x1b"}}, kIdOk},
      {mb::kOkCancel, {{key::kReturn, "\r"}}, kIdOk},
      {mb::kOkCancel, {{key::kEscape, "\x1b"}}, kIdCancel},
      {mb::kOkCancel, {{key::kTab, "\t"}, {key::kReturn, "\r"}}, kIdCancel},
      {mb::kOkCancel | mb::kDefButton2, {{key::kReturn, "\r"}}, kIdCancel},
      {mb::kAbortRetryIgnore, {{key::kReturn, "\r"}}, kIdAbort},
      {mb::kAbortRetryIgnore, {{key::kEscape, "\x1b"}, {key::kReturn, "\r"}}, kIdAbort},  // Esc does nothing
      {mb::kAbortRetryIgnore, {{key::kA + 17, "r"}}, kIdRetry},
      {mb::kAbortRetryIgnore, {{key::kA + 8, "I"}}, kIdIgnore},
      {mb::kAbortRetryIgnore | mb::kDefButton3, {{key::kReturn, "\r"}}, kIdIgnore},
      {mb::kYesNo, {{key::kReturn, "\r"}}, kIdYes},
      {mb::kYesNo, {{key::kA + 13, "n"}}, kIdNo},
      {mb::kYesNo | mb::kDefButton2, {{key::kEscape, "\x1b"}, {key::kReturn, "\r"}}, kIdNo},
      {mb::kYesNoCancel, {{key::kEscape, "\x1b"}}, kIdCancel},
      {mb::kYesNoCancel, {{key::kRight, ""}, {key::kReturn, "\r"}}, kIdNo},
      {mb::kYesNoCancel | mb::kDefButton3, {{key::kReturn, "\r"}}, kIdCancel},
      {mb::kRetryCancel, {{key::kReturn, "\r"}}, kIdRetry},
      {mb::kRetryCancel, {{key::kEscape, "\x1b"}}, kIdCancel},
  };
  for (const Case& c : cases) {
    for (const auto& [vk, text] : c.keys) {
      // An upper case letter is only the table's mark for Alt: "I" is sent as Alt with the text
      // "i" (73 + 32 = 105).
      bool upper = text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z';
      ScriptKey(vk, upper ? std::string(1, static_cast<char>(text[0] + 32)) : text, upper ? alt : Modifiers{});
    }
    EXPECT_EQ(MessageBox(ws_, parent_, "Text", "Caption", c.type | mb::kIconQuestion), c.want) << c.type;
    // Drained here so that they do not run into the next case.
    Pump();  // the releases of the last keys
  }
}

TEST_F(MessageBoxTest, ClickingAButtonAnswersIt) {
  for (int id : {kIdAbort, kIdRetry, kIdIgnore}) {
    // The button's position can be computed only once the box exists, so it is done inside the
    // callback. The click needs both the press and the release at the same point.
    host_.script().At(NextTick(), [&, id](InputSink& sink) {
      WindowId box = ws_.ActiveWindow();
      WindowId b = GetDlgItem(ws_, box, id);
      Point p = ws_.ClientToDesktop(b, {5, 5});
      sink.OnMouse(MouseEvent{MouseEvent::Kind::kDown, MouseButton::kLeft, p, {}});
      sink.OnMouse(MouseEvent{MouseEvent::Kind::kUp, MouseButton::kLeft, p, {}});
    });
    EXPECT_EQ(MessageBox(ws_, parent_, "Printer not ready", "!!! Error !!!", mb::kAbortRetryIgnore | mb::kIconHand), id);
  }
}

TEST_F(MessageBoxTest, MessageBoxesAreToldFromOtherDialogs) {
  // Both flags start as the opposite of what is expected, so a callback that never ran would fail
  // the test.
  bool box = false, other = true;
  host_.script().At(NextTick(), [&](InputSink& sink) {
    box = IsMessageBox(ws_, ws_.ActiveWindow());
    sink.OnKey(KeyEvent{key::kReturn, true, false, "\r", {}});
  });
  EXPECT_EQ(MessageBox(ws_, parent_, "Text", "Caption", mb::kOk), kIdOk);
  EXPECT_TRUE(box);
  DialogTemplate t;
  t.caption = "Plain";
  t.rect = {10, 10, 100, 60};
  t.items.push_back({"STATIC", "label", 5, {4, 4, 40, 10}, 0});
  t.items.push_back({"BUTTON", "OK", kIdOk, {4, 20, 40, 14}, bs::kDefPushButton});
  host_.script().At(NextTick(), [&](InputSink& sink) {
    other = IsMessageBox(ws_, ws_.ActiveWindow());
    sink.OnKey(KeyEvent{key::kReturn, true, false, "\r", {}});
  });
  // This dialog also has a label and an OK button, so such contents alone must not make it count
  // as a message box.
  DialogBox(ws_, parent_, t, [](WindowSystem& s, WindowId dlg, MessageId m, WParam wp, LParam) {
    if (m == msg::kCommand && LowWord(static_cast<std::intptr_t>(wp)) == kIdOk) EndDialog(s, dlg, 1);
    return m == msg::kCommand;
  });
  EXPECT_FALSE(other);
  EXPECT_FALSE(IsMessageBox(ws_, parent_));
  EXPECT_FALSE(IsMessageBox(ws_, 0));
}

TEST_F(MessageBoxTest, TheBoxIsCentredSizedToItsTextAndHoldsItsOwner) {
  // owner_enabled starts true, the value the test rejects, so a probe that did not run shows up.
  struct Seen {
    Rect rect;
    std::string caption;
    std::string text;
    Rect text_rect;
    std::intptr_t icon = 0;
    bool owner_enabled = true;
    bool close = true;
  };
  // Queues the probe and then the Enter that closes the box, so it must be called before each
  // MessageBox. The Seen passed in is filled while the box runs and has to live until then.
  auto look = [&](Seen& seen) {
    host_.script().At(NextTick(), [&](InputSink&) {
      WindowId box = ws_.ActiveWindow();
      seen.rect = ws_.DesktopRect(box);
      seen.caption = ws_.Title(box);
      for (WindowId c : ws_.Children(box)) {
        if (ws_.ClassName(c) == "STATIC") {
          seen.text = ws_.Title(c);
          seen.text_rect = ws_.WindowRect(c);
        }
        if (ws_.ClassName(c) == kMessageBoxIconClass) seen.icon = ws_.GetWord(c, 0);
      }
      seen.owner_enabled = ws_.IsEnabled(parent_);
      seen.close = ws_.IsSystemCommandEnabled(box, sc::kClose);
    });
    ScriptKey(key::kReturn, "\r");
  };
  Seen small, big, plain;
  look(small);
  MessageBox(ws_, parent_, "Exit this Program?", "!!! Please Confirm !!!", mb::kOkCancel | mb::kIconHand);
  look(big);
  MessageBox(ws_, parent_, "Line one is a good deal longer than the caption\nLine two\nLine three", "",
             mb::kYesNo | mb::kIconExclamation);
  look(plain);
  // Even with no owner given, kTaskModal must disable the parent window, which the loop below
  // checks.
  MessageBox(ws_, 0, "No filename specified.", "", mb::kOk | mb::kTaskModal);
  for (const Seen* s : {&small, &big, &plain}) {
    // The centre of the 640 x 480 desktop is 320, 240; the tolerance of 1 allows for halving an
    // odd size.
    EXPECT_NEAR(s->rect.left + s->rect.width() / 2, 320, 1);
    EXPECT_NEAR(s->rect.top + s->rect.height() / 2, 240, 1);
    EXPECT_FALSE(s->owner_enabled);
  }
  EXPECT_TRUE(ws_.IsEnabled(parent_));
  EXPECT_EQ(small.caption, "!!! Please Confirm !!!");
  // An empty caption is shown as "Error".
  EXPECT_EQ(big.caption, "Error");
  EXPECT_EQ(small.icon, static_cast<std::intptr_t>(mb::kIconHand));
  EXPECT_EQ(big.icon, static_cast<std::intptr_t>(mb::kIconExclamation));
  EXPECT_EQ(plain.icon, 0);
  // Three lines at the font's height of 16 pixels.
  EXPECT_EQ(big.text_rect.height(), 3 * 16);
  EXPECT_GT(big.rect.width(), small.rect.width());
  EXPECT_GE(big.text_rect.width(), 47 * 7);  // the longest line fits
  EXPECT_TRUE(small.close);
  EXPECT_FALSE(big.close);  // Yes/No has no Cancel
  EXPECT_EQ(plain.text, "No filename specified.");
}

TEST_F(MessageBoxTest, LongLinesBreakBetweenWordsToFitTheDesktop) {
  std::string text;
  // Makes 200 characters, ten words of 6 and twenty of 7 with their spaces, or 1400 pixels at 7
  // each, so one line cannot fit the desktop.
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
  std::string shown;
  host_.script().At(NextTick(), [&](InputSink&) {
    for (WindowId c : ws_.Children(ws_.ActiveWindow())) {
      if (ws_.ClassName(c) == "STATIC") shown = ws_.Title(c);
    }
    EXPECT_LE(ws_.DesktopRect(ws_.ActiveWindow()).width(), 640);
  });
  ScriptKey(key::kReturn, "\r");
  MessageBox(ws_, parent_, text, "Note", mb::kOk);
  ASSERT_NE(shown.find('\n'), std::string::npos);
  std::size_t start = 0;
  while (start < shown.size()) {
    std::size_t nl = shown.find('\n', start);
    // On the last line nl is npos and the count becomes huge; substr cuts it to what is left, and
    // the loop breaks below.
    std::string line = shown.substr(start, nl - start);
    // Three quarters of 640 is 480 pixels, so a line holds at most 68 characters (476 pixels).
    EXPECT_LE(static_cast<int>(line.size()) * 7, 640 * 3 / 4) << line;
    // The space at a break is dropped, and so is the one that ends the whole text.
    EXPECT_NE(line.back(), ' ');
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

}  // namespace
}  // namespace kr::ws
