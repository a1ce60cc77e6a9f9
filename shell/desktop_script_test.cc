/*
 * Checks DesktopScript in two settings. The plain tests call WaitEvents by hand with a chosen
 * deadline and read the result from a recording sink and from the deadlines passed on to the host.
 * The fixture tests put the script under a WindowSystem through a ScriptedHost, so that message
 * boxes, list boxes, menus and window frames use up the steps. The deadline decides how a step is
 * taken: one at or before the clock's time is a look, a later one is a wait.
 */
#include "shell/desktop_script.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ws/controls.h"
#include "platform/ws/dialog.h"
#include "platform/ws/keys.h"
#include "platform/ws/menu.h"
#include "platform/ws/message_box.h"
#include "platform/ws/recording_surface.h"
#include "platform/ws/window_system.h"

namespace kr::shell {
namespace {

using Kind = DesktopScript::Kind;

// The host's own events: none ever, but every wait is recorded.
class QuietHost : public ws::EventSource {
 public:
  bool WaitEvents(ws::InputSink&, std::int64_t deadline_ms) override {
    deadlines.push_back(deadline_ms);
    // True means that the input goes on; DesktopScript returns false from the same method once its
    // script is used up.
    return true;
  }
  std::vector<std::int64_t> deadlines;
};

// What reached the window system, one line an event.
class RecordingSink : public ws::InputSink {
 public:
  // Joins direction, key number, held modifiers and text, so a typed x is logged as "down 88 'x'"
  // and then "up 88". The tests compare these strings exactly, so order and spacing matter.
  void OnKey(const ws::KeyEvent& e) override {
    log.push_back(std::string(e.down ? "down " : "up ") + std::to_string(e.vk) +
                  (e.mods.control ? " ctrl" : "") + (e.mods.shift ? " shift" : "") +
                  (e.text.empty() ? "" : " '" + e.text + "'"));
  }
  void OnMouse(const ws::MouseEvent&) override { log.push_back("mouse"); }
  void OnCloseRequest() override { log.push_back("close"); }
  void OnEndSession() override { log.push_back("end"); }
  std::vector<std::string> log;
};

// Reports a failed parse with EXPECT, because ASSERT needs a function that returns void, and then
// gives an empty queue so that value() is not called on an error.
std::deque<DesktopScript::Step> Parsed(std::string_view text) {
  Result<std::deque<DesktopScript::Step>> steps = DesktopScript::Parse(text);
  EXPECT_TRUE(steps.ok()) << steps.status().ToString();
  return steps.ok() ? steps.value() : std::deque<DesktopScript::Step>{};
}

// Fourteen event lines give sixteen steps, because "type a B" becomes a step for a, one for the
// blank and one for B. The lower-case "shift+F2", the \r before a line end and the extra blanks
// round MAIN.KVO have to parse as well.
TEST(DesktopScript, ParsesEveryEvent) {
  std::deque<DesktopScript::Step> s = Parsed(
      "# a comment\n"
      "type a B\n"
      "key Ctrl+Left\n"
      "key shift+F2\r\n"
      "\n"
      "answer retry\n"
      "click 3 12\n"
      "close\n"
      "wait 250\n"
      "poll Esc\n"
      "select  MAIN.KVO \n"
      "dclick 4 7\n"
      "click-pixel Select an Overlay 10 20\n"
      "menu &File\n"
      "move Orders 30 40\n"
      "size Orders 300 200\n");
  // An ASSERT, since the indexing below would run past the end of a shorter queue.
  ASSERT_EQ(s.size(), 16u);
  const Kind kinds[] = {Kind::kChar,       Kind::kChar,   Kind::kChar,   Kind::kKey,
                        Kind::kKey,        Kind::kAnswer, Kind::kClick,  Kind::kClose,
                        Kind::kWait,       Kind::kPoll,   Kind::kSelect, Kind::kDoubleClick,
                        Kind::kPixelClick, Kind::kMenu,   Kind::kMove,   Kind::kSize};
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].kind, kinds[i]) << i;
  EXPECT_EQ(s[0].vk, 'A');
  EXPECT_EQ(s[1].vk, ws::key::kSpace);
  EXPECT_EQ(s[2].ch, 'B');
  EXPECT_EQ(s[3].vk, ws::key::kLeft);
  EXPECT_TRUE(s[3].ctrl);
  // The function keys are numbered in sequence from kF1, so F2 is kF1 + 1.
  EXPECT_EQ(s[4].vk, ws::key::kF1 + 1);
  EXPECT_TRUE(s[4].shift);
  EXPECT_EQ(s[5].button, ws::kIdRetry);
  // Cell clicks are written row first. The pixel steps further down are written x first, and there
  // x lands in col and y in row.
  EXPECT_EQ(s[6].row, 3);
  EXPECT_EQ(s[6].col, 12);
  EXPECT_EQ(s[8].ms, 250);
  EXPECT_EQ(s[8].line, 9);
  EXPECT_EQ(s[9].vk, ws::key::kEscape);
  EXPECT_EQ(s[10].name, "MAIN.KVO");
  EXPECT_EQ(s[11].row, 4);
  EXPECT_EQ(s[11].col, 7);
  // A title may hold blanks: the numbers are the last two words.
  EXPECT_EQ(s[12].name, "Select an Overlay");
  EXPECT_EQ(s[12].col, 10);
  EXPECT_EQ(s[12].row, 20);
  EXPECT_EQ(s[13].name, "&File");
  EXPECT_EQ(s[14].name, "Orders");
  // For a size step col holds the width and row the height.
  EXPECT_EQ(s[15].col, 300);
  EXPECT_EQ(s[15].row, 200);
}

TEST(DesktopScript, BadLinesNameTheirLine) {
  const char* bad[] = {"key F11",        "key Nothing",       "poll F0",     "answer Maybe",
                       "click 3",        "click a b",         "dclick 3",    "close now",
                       "wait",           "wait -1",           "press Enter", "select",
                       "menu",           "click-pixel 3 4",   "move Main 5", "move Main -1 2",
                       "size Main 0 10", "size Main 10 99999"};
  for (const char* line : bad) {
    // A good line goes first, so the reported number has to be 2. Only the "2:" is compared, which
    // leaves the wording of the messages free.
    Result<std::deque<DesktopScript::Step>> s =
        DesktopScript::Parse(std::string("type x\n") + line);
    ASSERT_FALSE(s.ok()) << line;
    EXPECT_EQ(s.status().context().substr(0, 2), "2:") << line;
  }
}

// Three steps need four waits to end the input: one for each step, and a last one that finds
// nothing, returns false and sets ended().
TEST(DesktopScript, EachWaitTakesOneStepAndAnExhaustedScriptEndsTheInput) {
  ws::FakeTickClock clock(1000);
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("type x\nkey Ctrl+Home\nclose\n"), host, clock);
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down 88 'x'", "up 88"}));
  sink.log.clear();
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  const std::string home = std::to_string(ws::key::kHome);
  const std::string ctrl = std::to_string(ws::key::kControl);
  // Ctrl stays down until the next wait, so that the key is read with it.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down " + ctrl + " ctrl", "down " + home + " ctrl",
                                                "up " + home + " ctrl"}));
  sink.log.clear();
  // The Ctrl held over from the key step is released before the next step is sent, so the close
  // request comes after "up".
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"up " + ctrl, "close"}));
  EXPECT_FALSE(script.ended());
  EXPECT_FALSE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_TRUE(script.ended());
}

// The end of a wait step is fixed when the step starts: 1000 + 300 = 1300. The second call comes
// at 1100 and still asks the host for 1300, not 1400. Once the clock shows 1300, one call finishes
// the wait and types y.
TEST(DesktopScript, AWaitStepLetsTheClockRunToItsEnd) {
  ws::FakeTickClock clock(1000);
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("wait 300\ntype y\n"), host, clock);
  // A wait with an earlier deadline waits for the host until then only.
  EXPECT_TRUE(script.WaitEvents(sink, 1100));
  EXPECT_EQ(host.deadlines.back(), 1100);
  EXPECT_TRUE(sink.log.empty());
  clock.Set(1100);
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(host.deadlines.back(), 1300);
  EXPECT_TRUE(sink.log.empty());
  clock.Set(1300);
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down 89 'y'", "up 89"}));
}

// The script clock starts at 0. The first deadline, 100, comes before the step's end at 300, so
// the clock moves to 100 only; the next call covers the rest, and typing y takes no time.
TEST(DesktopScript, OnAScriptClockAWaitStepMovesTheClockInsteadOfWaiting) {
  ScriptClock clock;
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("wait 300\ntype y\n"), host, clock);
  EXPECT_TRUE(script.WaitEvents(sink, 100));  // a timed wait of the program runs out
  EXPECT_EQ(clock.NowMs(), 100);
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(clock.NowMs(), 300);
  EXPECT_TRUE(sink.log.empty());
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down 89 'y'", "up 89"}));
  EXPECT_EQ(clock.NowMs(), 300);
  // The host was never asked to wait.
  for (std::int64_t d : host.deadlines) EXPECT_EQ(d, 0);
}

// The watcher hears each event line once, by its number among the event
// lines, as its first step is taken, whichever way it is taken (a wait, a
// look, the start of a wait step).
TEST(DesktopScript, TheWatcherHearsEachEventLineOnceAsItIsTaken) {
  ScriptClock clock;
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("# not counted\ntype ab\n\npoll Esc\nwait 50\nkey Up\n"), host,
                       clock);
  std::vector<std::string> heard;
  // Pairs the event number with the count of sink lines so far, which shows that the watcher is
  // called before the step's own events are sent. The keys a and b log four lines, so the poll is
  // "2 after 4"; its key adds two, and the wait step adds none, so events 3 and 4 both come after
  // 6.
  script.set_on_event([&](int event) {
    heard.push_back(std::to_string(event) + " after " + std::to_string(sink.log.size()));
  });
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));  // 'a'
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));  // 'b': the same line
  EXPECT_TRUE(script.WaitEvents(sink, clock.NowMs()));   // a look takes the poll
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));  // the wait starts
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));  // and ends with Up
  EXPECT_EQ(heard, (std::vector<std::string>{"1 after 0", "2 after 4", "3 after 6",
                                             "4 after 6"}));
}

TEST(DesktopScript, LooksTakeOnlyThePolledKeysAndWaitsPassOverThem) {
  ws::FakeTickClock clock(500);
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("poll F2\nkey Up\npoll Esc\n"), host, clock);
  EXPECT_TRUE(script.HasInputForWait());
  // The wait passes over F2, which stands first, and takes Up. F2 keeps its place for the next
  // look.
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  const std::string up = std::to_string(ws::key::kUp);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down " + up, "up " + up}));
  EXPECT_FALSE(script.HasInputForWait()) << "polled keys are not for waits";
  sink.log.clear();
  EXPECT_TRUE(script.WaitEvents(sink, 500));  // a look: the deadline is now
  const std::string f2 = std::to_string(ws::key::kF1 + 1);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down " + f2, "up " + f2}));
  sink.log.clear();
  // A deadline already past, 400 at time 500, is a look just like one that is due now, and it
  // takes Esc.
  EXPECT_TRUE(script.WaitEvents(sink, 400));
  EXPECT_EQ(sink.log.size(), 2u);
  sink.log.clear();
  EXPECT_TRUE(script.WaitEvents(sink, 500));  // nothing left to look at
  EXPECT_TRUE(sink.log.empty());
  EXPECT_FALSE(script.ended()) << "a look never ends the input";
}

TEST(DesktopScript, AnAnswerWaitsForABoxWhileWaitsTakeTheStepsAfterIt) {
  ws::FakeTickClock clock;
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("answer OK\ntype z\n"), host, clock);
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down 90 'z'", "up 90"}));
  EXPECT_FALSE(script.HasInputForWait());
  // The input ends although a step remains: ended() tells that a wait found nothing to take, not
  // that the queue is empty.
  EXPECT_FALSE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_TRUE(script.ended());
  EXPECT_EQ(script.steps_left(), 1u) << "the answer is still there for a box";
}

// ---- Steps on a window system ----

// A window system whose host input is the script, with one framed top-level
// window "Main" that records the messages it gets.
class ScriptOnWindowSystem : public ::testing::Test {
 protected:
  // Builds a fresh script, host and window system, and may be called several times in one test.
  // The window system uses the host and the host uses the script, so they are reset in that order
  // and built in the reverse one. Whatever a test attaches to the script or creates in the window
  // system has to be set up again after each call.
  void Start(std::string_view text) {
    heard_.clear();
    ws_.reset();
    host_.reset();
    script_.reset();
    script_.emplace(Parsed(text), quiet_, clock_);
    host_.emplace(fake_, *script_);
    ws_.emplace(*host_, clock_, ws::WindowSystemOptions{.desktop = {640, 480}});
    ws::RegisterControlClasses(*ws_, &clipboard_);
    // This callback names no window for clicks given by row and column; a test that needs one
    // attaches its own after Start.
    script_->Attach(&*ws_, [](ws::Size*) -> ws::WindowId { return 0; });
    ws::WindowClass wc;
    wc.name = "Main";
    // With this style the second press of a double click arrives as kLButtonDblClk instead of
    // another kLButtonDown.
    wc.style = ws::cs_style::kDblClks;
    wc.proc = [this](ws::WindowSystem& s, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                     ws::LParam lp) -> ws::LResult {
      // Only presses, double clicks and commands are recorded, so tests can compare counts and
      // positions without the rest of the message traffic. Recorded messages still go on to
      // DefWindowProc.
      if (m == ws::msg::kLButtonDown || m == ws::msg::kLButtonDblClk || m == ws::msg::kCommand)
        heard_.push_back({m, wp, lp});
      return s.DefWindowProc(w, m, wp, lp);
    };
    ws_->RegisterClass(wc);
    ws::CreateParams p;
    p.class_name = "Main";
    p.title = "Main";
    p.style = ws::ws_style::kOverlapped | ws::ws_style::kCaption | ws::ws_style::kSysMenu |
              ws::ws_style::kThickFrame | ws::ws_style::kVisible;
    p.rect = {20, 20, 420, 320};
    main_ = ws_->CreateWindow(p);
  }
  // The program's loop until the script has nothing left.
  void Pump() {
    ws::Message m;
    while (ws_->Get(m) == ws::Wait::kMessage) {
      ws_->Translate(m);
      ws_->Dispatch(m);
    }
  }

  struct Heard {
    ws::MessageId m;
    ws::WParam wp;
    ws::LParam lp;
  };
  // Start does not renew the clock, so script time runs on through the later scripts of a test.
  ScriptClock clock_;
  QuietHost quiet_;
  ws::FakeHost fake_;
  ws::MemoryClipboard clipboard_;
  // Members are destroyed in reverse order, so the window system goes before the host and the host
  // before the script. Keep these three declarations in this order.
  std::optional<DesktopScript> script_;
  std::optional<ScriptedHost> host_;
  std::optional<ws::WindowSystem> ws_;
  ws::WindowId main_ = 0;
  std::vector<Heard> heard_;
};

// The script has four steps: a, b, Retry and Yes. The box reaches past both keys for Retry, which
// leaves three. The pump then types a and b, and Yes is left over without keeping the input open.
TEST_F(ScriptOnWindowSystem, AMessageBoxTakesTheNextAnswerPastTheKeys) {
  Start("type ab\nanswer Retry\nanswer Yes\n");
  EXPECT_EQ(ws::MessageBox(*ws_, main_, "text", "!!! Error !!!", ws::mb::kAbortRetryIgnore),
            ws::kIdRetry);
  EXPECT_EQ(script_->steps_left(), 3u) << "the typed keys stay for the program";
  Pump();
  EXPECT_TRUE(script_->ended());
}

// An answer that names no button of the box counts like no answer: Ignore on an OK/Cancel box
// gives OK, and with kDefButton3 the default of Abort/Retry/Ignore is Ignore. Falling back on the
// default once does not end the input.
TEST_F(ScriptOnWindowSystem, ABoxWithoutTheButtonOrWithNoAnswerLeftTakesItsDefaultOnce) {
  struct Case {
    const char* script;
    unsigned type;
    int want;
  } cases[] = {
      {"answer Ignore\n", ws::mb::kOkCancel, ws::kIdOk},  // no Ignore: the default
      {"answer OK\n", ws::mb::kAbortRetryIgnore, ws::kIdAbort},
      {"", ws::mb::kAbortRetryIgnore | ws::mb::kDefButton3, ws::kIdIgnore},
      {"type x\n", ws::mb::kOk, ws::kIdOk},
  };
  for (const Case& c : cases) {
    Start(c.script);
    EXPECT_EQ(ws::MessageBox(*ws_, main_, "text", "caption", c.type), c.want) << c.script;
    EXPECT_FALSE(script_->ended()) << c.script;
  }
  // A box that Enter does not close ends the input at the next wait.
  Start("");
  // The dialog has no button, and its procedure claims kCommand without closing. The default is
  // therefore tried in vain, the next wait ends the input, and DialogBox returns -1.
  ws::DialogTemplate t;
  t.caption = "Stays";
  t.rect = {10, 10, 100, 60};
  t.items.push_back({"STATIC", "text", 0xFFFF, {4, 4, 40, 10}, 0});
  EXPECT_EQ(
      ws::DialogBox(*ws_, main_, t,
                    [](ws::WindowSystem&, ws::WindowId, ws::MessageId m, ws::WParam, ws::LParam) {
                      return m == ws::msg::kCommand;  // ignores Enter
                    }),
      -1);
  EXPECT_TRUE(script_->ended());
}

// "main" finds the window titled "Main", so case does not count. The press arrives with the
// script's own numbers, x 30 in the low word and y 12 in the high word.
TEST_F(ScriptOnWindowSystem, PixelClicksAndDoubleClicksReachTheWindowNamed) {
  Start("click-pixel main 30 12\n");
  Pump();
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].m, ws::msg::kLButtonDown);
  EXPECT_EQ(ws::LowSigned(heard_[0].lp), 30);
  EXPECT_EQ(ws::HighSigned(heard_[0].lp), 12);

  Start("dclick 2 3\n");
  // Replaces the callback set by Start: cells are 8 by 16 pixels, in the main window.
  script_->Attach(&*ws_, [this](ws::Size* cell) {
    *cell = {8, 16};
    return main_;
  });
  Pump();
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].m, ws::msg::kLButtonDown);
  EXPECT_EQ(heard_[1].m, ws::msg::kLButtonDblClk);
  // The click lands in the middle of the cell: column 3 gives 3 * 8 + 4 = 28, and row 2 gives 2 *
  // 16 + 8 = 40.
  EXPECT_EQ(ws::LowSigned(heard_[1].lp), 3 * 8 + 4);
  EXPECT_EQ(ws::HighSigned(heard_[1].lp), 2 * 16 + 8);

  // A title that matches no window uses up the step without a message, and the script still runs
  // to its end.
  Start("click-pixel Nobody 1 1\n");
  Pump();
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(script_->ended());
}

// Move sets the top left corner and size keeps it, so the window ends at 100 + 300 = 400 across
// and 60 + 200 = 260 down.
TEST_F(ScriptOnWindowSystem, MoveAndSizeDragTheCaptionAndTheCorner) {
  Start("move Main 100 60\nsize Main 300 200\n");
  Pump();
  EXPECT_EQ(ws_->WindowRect(main_), (ws::Rect{100, 60, 100 + 300, 60 + 200}));
}

// The script names no list box, so the list must have the focus before the pump starts. "gamma"
// matches "Gamma" at index 2; "omega" matches nothing and leaves that selection alone.
TEST_F(ScriptOnWindowSystem, SelectClicksTheEntryOfTheFocusedListBox) {
  Start("select gamma\nselect omega\n");
  ws::CreateParams p;
  p.class_name = "LISTBOX";
  p.style =
      ws::ws_style::kChild | ws::ws_style::kVisible | ws::ws_style::kVScroll | ws::lbs::kNotify;
  p.rect = {10, 10, 110, 50};  // room for a few entries only
  p.parent = main_;
  p.id = 7;
  const ws::WindowId list = ws_->CreateWindow(p);
  for (const char* e : {"alpha", "beta", "Gamma", "delta", "epsilon", "zeta", "eta", "theta"})
    ws_->Send(list, ws::lb::kAddString, 0, reinterpret_cast<ws::LParam>(e));
  ws_->SetFocus(list);
  Pump();
  EXPECT_EQ(ws_->Send(list, ws::lb::kGetCurSel), 2);
  bool changed = false;
  // The parent must hear of the choice as it would after a user's click: a command with the
  // control's id, 7, in wp and the notification code in the high word of lp.
  for (const Heard& h : heard_)
    changed |= h.m == ws::msg::kCommand && ws::LowWord(static_cast<ws::LParam>(h.wp)) == 7 &&
               ws::HighWord(h.lp) == ws::lbn::kSelChange;
  EXPECT_TRUE(changed);
  EXPECT_TRUE(script_->ended()) << "omega is not an entry";

  // An entry below the visible ones is scrolled to first.
  Start("select theta\n");
  // Start has replaced the window system, so the list is created, filled and focused anew. The box
  // is 40 pixels high and theta is the last of eight entries, at index 7.
  const ws::WindowId list2 = ws_->CreateWindow(ws::CreateParams{p});
  for (const char* e : {"alpha", "beta", "Gamma", "delta", "epsilon", "zeta", "eta", "theta"})
    ws_->Send(list2, ws::lb::kAddString, 0, reinterpret_cast<ws::LParam>(e));
  ws_->SetFocus(list2);
  Pump();
  EXPECT_EQ(ws_->Send(list2, ws::lb::kGetCurSel), 7);
}

// An item is found by its text without the & mark and the part after the tab, so "Save as..."
// finds command 43 inside the File popup. A number finds an item by its command id, here 42 on the
// bar itself. Print matches nothing and sends no command.
TEST_F(ScriptOnWindowSystem, MenuChoosesAnItemThroughTheBarAndItsPopup) {
  Start("menu Save as...\nmenu 42\nmenu Print\n");
  ws::Menus menus(*ws_);
  // Must follow Start, which makes a new script, and come before the pump that takes the menu
  // steps.
  script_->set_menus(&menus);
  const ws::MenuId bar = menus.CreateMenu();
  const ws::MenuId file = menus.CreatePopupMenu();
  menus.AppendMenu(file, ws::mf::kString, 41, "&Open");
  menus.AppendMenu(file, ws::mf::kString, 43, "Save &as...\tF12");
  menus.AppendMenu(bar, ws::mf::kPopup, file, "&File");
  menus.AppendMenu(bar, ws::mf::kString, 42, "&Help");
  menus.SetMenu(main_, bar);
  Pump();
  std::vector<int> commands;
  for (const Heard& h : heard_)
    if (h.m == ws::msg::kCommand) commands.push_back(static_cast<int>(h.wp));
  EXPECT_EQ(commands, (std::vector<int>{43, 42}));
  EXPECT_TRUE(script_->ended()) << "there is no Print";
}

}  // namespace
}  // namespace kr::shell
