/*
 * Drives the event reader against a simulated window system whose clock moves only as far as
 * scripted input or a deadline takes it. The fixture ties together a fake host, a window system, a
 * recording client and the reader. Input reaches the reader in three ways: scripted at a tick on
 * the host, posted to the message queue, or handed straight to TranslateEvent. Results are then
 * read from the returned code, the reader's state, the calls the client logged and the messages
 * the window procedure heard. The reader's state lasts through a whole test, so rows of a table
 * set again what they depend on, and the order of steps matters.
 */
#include "ui/event_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ws/recording_surface.h"
#include "ui/key_codes.h"

namespace kr::ui {
namespace {

namespace msg = ws::msg;
namespace key = ws::key;
using ws::KeyEvent;
using ws::Modifiers;

// Thrown by the fake client where a real program would be ended, so a test can see control leave
// the reader and check the text it left with.
struct ProgramEnded {
  std::string message;
};

// The layers above the reader, as the tests set them up.
class FakeClient : public EventClient {
 public:
  ws::WindowId OutputWindow() override { return output; }
  CellGrid GridOf(ws::WindowId) override { return grid; }
  // The two names differ so that a check of window_name tells which window the reader took an
  // event to belong to.
  std::string WindowName(ws::WindowId w) override { return w == output ? "CONSOLE" : "OTHER"; }
  // Any nonzero handle counts as the program's, so a test can create a second window and use it
  // without registering it with the client.
  bool IsProgramWindow(ws::WindowId w) override { return w != 0; }
  void SaveCursor() override { calls.push_back("save"); }
  void RestoreCursor() override { calls.push_back("restore"); }
  bool ProgramRunning() override { return running; }
  // The call is logged before the throw, so "run 70" appears in the log even when the procedure
  // fails, and a "restore" after it must have come from the reader on its way out.
  void RunProcedure(std::uint16_t proc) override {
    calls.push_back("run " + std::to_string(proc));
    if (proc == failing_procedure) throw ProgramEnded{"raised"};
  }
  // Does not return to the reader. The text is copied into the exception because a string_view
  // owns nothing and the exception outlives the call.
  void EndProgram(std::string_view message) override { throw ProgramEnded{std::string(message)}; }
  void InputEnded() override { ++input_ended; }
  void SyncState(EventState& state) override {
    // Calling an empty std::function throws, so tests that set no sync leave the state as it is.
    if (sync) sync(state);
  }
  bool MenuCondition(int) override { return menu_condition; }
  bool TakeGetControl(int) override { return get_has_action; }
  void Beep() override { ++beeps; }
  // The next step counts from the current tick, not from when this one was due, so a late step
  // pushes back those after it.
  void BannerStep() override {
    banner_ticks.push_back(clock->NowMs());
    next_banner = clock->NowMs() + banner_interval;
  }
  // With the interval at 0 there is no banner deadline, so a wait is not woken for banners in
  // tests that don't ask for them.
  std::int64_t NextBannerStep() override { return banner_interval > 0 ? next_banner : ws::kNoDeadline; }

  ws::WindowId output = 0;
  CellGrid grid;
  bool running = true;
  bool menu_condition = true;
  bool get_has_action = true;
  std::uint16_t failing_procedure = 0;  // raises out of RunProcedure
  int beeps = 0;
  int input_ended = 0;
  std::vector<std::string> calls;
  // Borrowed from the fixture's host. BannerStep reads through it, so it must be set before a test
  // turns banners on.
  const ws::TickClock* clock = nullptr;
  std::int64_t banner_interval = 0;
  // Stays without a deadline until the first step. With an interval of 100, a step at tick 0 sets
  // it to 100.
  std::int64_t next_banner = ws::kNoDeadline;
  std::vector<std::int64_t> banner_ticks;
  std::function<void(EventState&)> sync;
};

// Gives each test a new host, window system, client and reader, so nothing set in one test reaches
// another.
class EventReaderTest : public ::testing::Test {
 protected:
  // The reader is built before the output window exists; the body then creates the window and
  // hands its handle to the client, which the reader asks for it.
  EventReaderTest() : ws_(host_, host_.clock(), Options()), reader_(ws_, client_) {
    ws::WindowClass wc;
    wc.name = "Out";
    wc.proc = [this](ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                     ws::LParam lp) -> ws::LResult {
      // Notes four kinds of message and passes everything on to the default procedure, so
      // listening does not change how a message is handled. What the reader consumes itself does
      // not show up here.
      if (m == msg::kKeyUp || m == msg::kChar || m == msg::kPrivateHelpOn || m == msg::kLButtonDown)
        heard_.push_back(m);
      return ws.DefWindowProc(w, m, wp, lp);
    };
    ws_.RegisterClass(wc);
    ws::CreateParams p;
    p.class_name = "Out";
    p.style = ws::ws_style::kOverlapped | ws::ws_style::kVisible;
    // 80 * 8 + 8 = 648 and 25 * 16 + 8 = 408, which leaves a margin of 4 pixels on each side. The
    // mouse tests add the same 4 to their coordinates.
    p.rect = {0, 0, 648, 408};  // 80 x 25 cells of 8 x 16 and the margins
    out_ = ws_.CreateWindow(p);
    ws_.SetMainWindow(out_);
    // Scripted keys go to the window with the focus, so the output window must have it before a
    // test starts.
    ws_.SetFocus(out_);
    client_.output = out_;
    client_.clock = &host_.clock();
  }

  static ws::WindowSystemOptions Options() {
    ws::WindowSystemOptions o;
    o.desktop = {800, 600};
    return o;
  }

  // Builds a message without queueing it, for tests that call TranslateEvent directly and want no
  // other message in between.
  static ws::Message Msg(ws::WindowId w, ws::MessageId m, ws::WParam wp = 0, ws::LParam lp = 0) {
    ws::Message out;
    out.window = w;
    out.message = m;
    out.wparam = wp;
    out.lparam = lp;
    return out;
  }

  // A second top-level window of the program.
  ws::WindowId Other() {
    // Uses the same class as the output window, so its clicks and keys land in heard_ too.
    ws::CreateParams p;
    p.class_name = "Out";
    p.style = ws::ws_style::kVisible;
    p.rect = {300, 300, 400, 400};
    return ws_.CreateWindow(p);
  }

  // A key press and release at the next ticks, with modifier keys around it.
  void Press(int vk, std::string text = "", Modifiers mods = {}) {
    // Each event takes a tick of its own, so the order is fixed. With Shift and Control both held
    // from tick 0: Shift down at 1, Control down at 2, the key at 3 and 4, Control up at 5, Shift
    // up at 6. The text goes with the press alone.
    auto mod = [&](int k, bool down) { host_.script().Key(++tick_, KeyEvent{k, down, false, "", mods}); };
    if (mods.shift) mod(key::kShift, true);
    if (mods.control) mod(key::kControl, true);
    host_.script().Key(++tick_, KeyEvent{vk, true, false, text, mods});
    host_.script().Key(++tick_, KeyEvent{vk, false, false, "", mods});
    if (mods.control) mod(key::kControl, false);
    if (mods.shift) mod(key::kShift, false);
  }

  // Members are built in this order and destroyed in reverse. The window system needs the host,
  // and the reader needs both the window system and the client, so reordering them would hand out
  // references to objects not yet built.
  ws::FakeHost host_;
  ws::WindowSystem ws_;
  FakeClient client_;
  EventReader reader_;
  ws::WindowId out_ = 0;
  std::vector<ws::MessageId> heard_;
  // Last tick used by Press. It carries on across calls, so successive presses in a test keep
  // their order.
  std::int64_t tick_ = 0;
};

// ---- Keys ----

TEST_F(EventReaderTest, KeysBecomeCodesOrNothing) {
  struct Case {
    int vk;
    const char* text;
    Modifiers mods;
    int code;  // 0: the key gives none, and the next key ('x') comes first
  };
  const Case cases[] = {
      {key::kUp, "", {}, keycode::kUp},
      {key::kReturn, "\r", {}, 13},
      {key::kReturn, "\n", {false, true, false}, keycode::kCtrlEnter},
      {key::kDelete, "", {false, true, false}, 0},
      {key::kDelete, "", {true, false, false}, 0},
      {key::kHome, "", {false, true, false}, keycode::kHome + keycode::kCtrlOffset},
      {key::kF1 + 1, "", {}, 551},
      {key::kF1 + 2, "", {true, false, false}, 1652},
      {key::kA, "a", {}, 'a'},
      {key::kTab, "\t", {true, false, false}, keycode::kShiftTab},
  };
  // With no program running, function keys come back as codes instead of starting procedures.
  client_.running = false;
  for (const Case& c : cases) {
    Press(c.vk, c.text, c.mods);
    // The 'x' is a marker: kA + 23 is the X key. When the key under test gives no code, WaitKey
    // passes over it and returns the marker, so the wait has an end and the skipped key is
    // noticed.
    Press(key::kA + 23, "x");
    const int first = reader_.WaitKey();
    EXPECT_EQ(first, c.code != 0 ? c.code : 'x') << "vk " << c.vk;
    if (c.code != 0) {
      EXPECT_EQ(reader_.WaitKey(), 'x') << "vk " << c.vk;
    }
    EXPECT_EQ(reader_.state().last_key, 'x');
  }
  // Ten rows give an 'x' each and eight of them a code as well, 18 in all. The two Delete rows
  // with a modifier give no code and must not be counted.
  EXPECT_EQ(reader_.state().keystrokes, 2 * 10 - 2);
}

// Passing matters for Shift alone: Control with Insert, or Shift and Control with Delete, gives no
// key even when passing is on, and plain Insert gives its code when it is off.
TEST_F(EventReaderTest, ShiftInsertAndDeleteAreTheProgramsOnlyWhenPassed) {
  struct Case {
    int vk;
    Modifiers mods;
    bool pass;
    int code;  // 0: no key, the 'x' after it comes first
  } cases[] = {
      {key::kInsert, {true, false, false}, false, 0},
      {key::kDelete, {true, false, false}, false, 0},
      {key::kInsert, {true, false, false}, true, keycode::kInsert},
      {key::kDelete, {true, false, false}, true, keycode::kDelete},
      {key::kInsert, {false, true, false}, true, 0},
      {key::kDelete, {true, true, false}, true, 0},
      {key::kInsert, {}, false, keycode::kInsert},
  };
  client_.running = false;
  EXPECT_FALSE(reader_.pass_shift_insert_delete()) << "off at start";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "vk " << c.vk << " passing " << c.pass);
    // Set on every row, because the reader keeps the setting from the row before.
    reader_.set_pass_shift_insert_delete(c.pass);
    Press(c.vk, "", c.mods);
    Press(key::kA + 23, "x");
    EXPECT_EQ(reader_.WaitKey(), c.code != 0 ? c.code : 'x');
    if (c.code != 0) {
      EXPECT_EQ(reader_.WaitKey(), 'x');
    }
  }
}

TEST_F(EventReaderTest, ShiftF1GivesNoKeyButHelpMode) {
  Press(key::kF1, "", {true, false, false});
  Press(key::kA + 23, "x");
  EXPECT_EQ(reader_.WaitKey(), 'x');
  // Exactly one: the help request must reach the window procedure, and the key's release must not
  // send a second.
  EXPECT_EQ(std::count(heard_.begin(), heard_.end(), msg::kPrivateHelpOn), 1);
}

TEST_F(EventReaderTest, ReadKeyDispatchesKeyUpsAndTranslatesUnknownKeys) {
  // The queue holds a key-down and its key-up. Reading the key-down makes the character, which is
  // then read ahead of the key-up already waiting.
  ws_.Post(out_, msg::kKeyDown, key::kA);
  ws_.Post(out_, msg::kKeyUp, key::kA);
  EXPECT_EQ(reader_.PeekKey(), 'a');  // the character the key-down will make
  EXPECT_EQ(reader_.ReadKey(), 0);    // translated: its character comes next
  EXPECT_EQ(reader_.PeekKey(), 'a');
  EXPECT_EQ(reader_.ReadKey(), 'a');
  EXPECT_EQ(reader_.ReadKey(), 0);  // the key-up, dispatched
  EXPECT_EQ(reader_.ReadKey(), 0);  // nothing left
  // The character is missing from the list because ReadKey consumed it; the key-up was of no use
  // as a key and went to the window.
  EXPECT_EQ(heard_, (std::vector<ws::MessageId>{msg::kKeyUp}));
}

// NEXTKEY sees a pending key as the key it will be read as, and leaves it.
TEST_F(EventReaderTest, PeekKeySeesKeysWithoutCodesAsTheirCharacters) {
  struct Case {
    int vk;
    int want;
  };
  const Case kCases[] = {
      {key::kEscape, 27},
      {key::kA + 1, 'b'},
      {key::kF1 + 1, keycode::kF1 + 1},
      {key::kShift, 0},  // makes no key at all
  };
  for (const Case& c : kCases) {
    ws_.Post(out_, msg::kKeyDown, static_cast<ws::WParam>(c.vk));
    EXPECT_EQ(reader_.PeekKey(), c.want) << c.vk;
    // The second look must agree with the first, which shows that peeking neither removes the
    // message nor translates it.
    EXPECT_EQ(reader_.PeekKey(), c.want) << "still there: " << c.vk;
    const int first = reader_.ReadKey();
    // A key with a code of its own comes from the first read. One that has to be translated first
    // gives 0 and then its character: for B, 0 and then 98. Shift gives 0 both times.
    EXPECT_EQ(first != 0 ? first : reader_.ReadKey(), c.want) << c.vk;
  }
}

// The data-entry filter's answers: 0 lets the key through, -1 leaves the
// message to the window system, -2 swallows it, a code replaces it.
TEST_F(EventReaderTest, ControlFilterAnswers) {
  // The answer is held in a field so one reader can be put through all the cases. It needs a
  // reader of its own, since the fixture's is bound to client_.
  class Filtering : public FakeClient {
   public:
    int ControlFilter(const ws::Message&, int) override { return answer; }
    int answer = 0;
  } filtering;
  filtering.output = out_;
  EventReader r(ws_, filtering);
  const struct {
    int answer;
    int code;
    // Counts characters that reached the window procedure: one for -1, which hands the message on,
    // and none where the reader kept, swallowed or replaced it.
    std::size_t chars_heard;
  } cases[] = {{0, 'q', 0}, {-1, 0, 1}, {-2, 0, 0}, {600, 600, 0}};
  for (const auto& c : cases) {
    heard_.clear();
    filtering.answer = c.answer;
    ws_.Post(out_, msg::kChar, 'q');
    EXPECT_EQ(r.ReadKey(), c.code) << c.answer;
    EXPECT_EQ(heard_.size(), c.chars_heard) << c.answer;
  }
}

TEST_F(EventReaderTest, KeyProceduresRunOnlyWhileAProgramRuns) {
  // Slots count from F1 at index 0, so index 1 is F2.
  reader_.state().function_keys[1] = 70;  // F2
  reader_.state().escape = 90;
  ws_.Post(out_, msg::kKeyDown, key::kF1 + 1);
  // Escape is posted as the character 27, not as a key-down, and still starts its procedure.
  ws_.Post(out_, msg::kChar, 27);
  ws_.Post(out_, msg::kKeyDown, key::kF1 + 2);  // F3: no procedure
  // A key that ran a procedure is used up, so the read gives 0. F3 has no procedure and comes
  // through as 552.
  EXPECT_EQ(reader_.ReadKey(), 0);
  EXPECT_EQ(reader_.ReadKey(), 0);
  EXPECT_EQ(reader_.ReadKey(), 552);
  EXPECT_EQ(client_.calls,
            (std::vector<std::string>{"save", "run 70", "restore", "save", "run 90", "restore"}));
  // A procedure whose error leaves it early still gets the cursor back.
  client_.calls.clear();
  client_.failing_procedure = 70;
  ws_.Post(out_, msg::kKeyDown, key::kF1 + 1);
  // The exception must pass out of ReadKey and not be swallowed there, with the cursor restored on
  // the way.
  EXPECT_THROW(reader_.ReadKey(), ProgramEnded);
  EXPECT_EQ(client_.calls, (std::vector<std::string>{"save", "run 70", "restore"}));
  client_.failing_procedure = 0;
  // Slot 1 still holds 70, so the code 551 below is due to the program not running, not to an
  // empty slot.
  client_.running = false;
  client_.calls.clear();
  ws_.Post(out_, msg::kKeyDown, key::kF1 + 1);
  EXPECT_EQ(reader_.ReadKey(), 551);
  EXPECT_TRUE(client_.calls.empty());
}

// The program's mask and procedure slots come in before every read.
TEST_F(EventReaderTest, ProgramValuesComeInBeforeReading) {
  client_.sync = [](EventState& s) {
    s.function_keys[1] = 70;
    s.mask = event_mask::kMenu;
  };
  ws_.Post(out_, msg::kKeyDown, key::kF1 + 1);
  ws_.Post(out_, msg::kCommand, 201, 0);
  // A single check runs the F2 procedure and goes on to the menu command behind it, so a key taken
  // by a procedure does not end the search.
  EXPECT_EQ(reader_.CheckEvent(), event::kMenu);
  EXPECT_EQ(client_.calls, (std::vector<std::string>{"save", "run 70", "restore"}));
  // The menu id splits by hundreds: 201 / 100 = 2 and 201 % 100 = 1.
  EXPECT_EQ(reader_.state().params, (std::array<int, 3>{2, 1, 0}));
}

// ---- Waits ----

TEST_F(EventReaderTest, WaitEndsAtItsDeadlineAndWakesForBannerSteps) {
  client_.banner_interval = 100;
  // Due long after the deadline of 1050, so the first wait must end without it and leave it for
  // the later WaitKey.
  host_.script().Key(5000, KeyEvent{key::kUp, true, false, "", {}});
  EXPECT_EQ(reader_.WaitEvent(1050), event::kNone);
  EXPECT_EQ(host_.clock().NowMs(), 1050);
  // These are the times the host was told to sleep until. None may lie past the caller's deadline,
  // or the wait would overshoot it.
  for (std::int64_t d : host_.script().deadlines()) EXPECT_LE(d, 1050);
  // One step at once and one every 100 ms after.
  ASSERT_EQ(client_.banner_ticks.size(), 12u);
  for (std::size_t i = 0; i + 1 < 11; ++i) EXPECT_EQ(client_.banner_ticks[i], 100 * static_cast<std::int64_t>(i));
  // The key comes later; a wait without a deadline takes it.
  EXPECT_EQ(reader_.WaitKey(), keycode::kUp);
  EXPECT_EQ(host_.clock().NowMs(), 5000);
}

TEST_F(EventReaderTest, WaitWithNothingLeftToComeEnds) {
  // The script is empty and there is no deadline, so nothing could ever wake the wait. It must
  // return and tell the client once that input has ended.
  EXPECT_EQ(reader_.WaitEvent(), event::kNone);
  EXPECT_EQ(client_.input_ended, 1);
}

TEST_F(EventReaderTest, QuitEndsTheProgram) {
  ws_.PostQuit(0);
  try {
    reader_.WaitEvent();
    // Reached only if the wait returns normally; the quit message should leave through EndProgram,
    // which throws here.
    FAIL() << "the wait went on";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.message, "Exit Korvel");
  }
}

TEST_F(EventReaderTest, InkeyLooksOnceOrWaitsUpToItsTime) {
  // The key lies beyond the 300 ms wait but inside the 2000 ms one, so the first times out at tick
  // 300 and the last is cut short at 500.
  host_.script().Key(500, KeyEvent{key::kUp, true, false, "", {}});
  EXPECT_EQ(reader_.Inkey(0), 0);
  EXPECT_EQ(host_.clock().NowMs(), 0);
  EXPECT_EQ(reader_.Inkey(300), 0);
  EXPECT_EQ(host_.clock().NowMs(), 300);
  EXPECT_EQ(reader_.Inkey(2000), 5);  // Up as INKEY gives it
  // INKEY's own number is only what the caller gets; the state keeps the reader's code for the
  // same key.
  EXPECT_EQ(reader_.state().last_key, keycode::kUp);
  EXPECT_EQ(host_.clock().NowMs(), 500);
}

TEST_F(EventReaderTest, CheckEventSeesPendingEventsOnly) {
  EXPECT_EQ(reader_.CheckEvent(), event::kNone);
  ws_.Post(out_, msg::kPrivateClose);
  EXPECT_EQ(reader_.CheckEvent(), event::kCloseRequest);
  // The flag must be down again once CheckEvent returns, since later reads use the same state.
  EXPECT_FALSE(reader_.state().check_only);
}

// ---- Event translation ----

TEST_F(EventReaderTest, TranslationRowsFollowTheMask) {
  const ws::WindowId other = Other();
  // Puts the focus on the output window, so that finding it on the other window at the end shows
  // that a translation moved it.
  ws_.SetFocus(out_);
  struct Case {
    ws::MessageId m;
    ws::WParam wp;
    ws::LParam lp;
    int mask;
    int answer;
    std::array<int, 3> params;
  };
  // A positive answer is an event with its params, 0 leaves the message to the window, and -1
  // means it is dealt with and gives no event. Rows come in pairs with the needed mask bit present
  // and absent: 0x1C lacks 0x02, while 0x1E lacks 0x20, 0x40 and 0x01. The close request needs no
  // bit.
  const Case cases[] = {
      {msg::kCommand, 304, 0, 0x02, event::kMenu, {3, 4, 0}},
      {msg::kPrivateCommand, 1207, 0, 0x02, event::kMenu, {12, 7, 0}},
      {msg::kCommand, 304, 0, 0x1C, 0, {}},
      {msg::kPrivateMoved, 0, ws::MakeLParam(5, 9), 0x20, event::kMoved, {7, 5, 0}},
      {msg::kPrivateMoved, 0, ws::MakeLParam(5, 9), 0x1E, -1, {}},
      {msg::kPrivateSized, 0, ws::MakeLParam(40, 10), 0x40, event::kSized, {10, 40, 0}},
      {msg::kPrivateSized, 0, ws::MakeLParam(40, 10), 0x1E, -1, {}},
      {msg::kPrivatePrintCancelled, 0, 0, 0x01, event::kPrintCancelled, {}},
      {msg::kPrivatePrintCancelled, 0, 0, 0x1E, -1, {}},
      {msg::kPrivateClose, 0, 0, 0, event::kCloseRequest, {}},
      {msg::kInitMenu, 0, 0, 0xFF, 0, {}},
  };
  for (const Case& c : cases) {
    reader_.state().mask = c.mask;
    // Cleared so that an event without params is not compared with those of an earlier row.
    reader_.state().params = {};
    ws::Message m = Msg(out_, c.m, c.wp, c.lp);
    EXPECT_EQ(reader_.TranslateEvent(m), c.answer) << c.m << " mask " << c.mask;
    if (c.answer > 0) {
      EXPECT_EQ(reader_.state().params, c.params) << c.m;
    }
  }
  // A false condition swallows a menu choice.
  reader_.state().mask = 0x02;
  client_.menu_condition = false;
  // The mask lets menus through and 304 gave an event in the table, so the -1 comes from the
  // condition alone.
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 304, 0)), -1);
  // Activation of another program window: an event only with 0x80, with
  // its name; without 4 it becomes the output window instead.
  reader_.state().mask = 0x84;
  EXPECT_EQ(reader_.TranslateEvent(Msg(other, msg::kPrivateActivated)), event::kActivated);
  EXPECT_EQ(reader_.state().window_name, "OTHER");
  reader_.state().mask = 0x04;
  EXPECT_EQ(reader_.TranslateEvent(Msg(other, msg::kPrivateActivated)), -1);
  EXPECT_EQ(client_.output, out_);
  reader_.state().mask = 0;
  EXPECT_EQ(reader_.TranslateEvent(Msg(other, msg::kPrivateActivated)), -1);
  EXPECT_EQ(ws_.Focus(), other);
}

TEST_F(EventReaderTest, ControlCommands) {
  ws::WindowClass button;
  button.name = "Btn";
  ws_.RegisterClass(button);
  // Longer than the 61 characters kept, so the cut is exercised.
  const std::string long_caption(80, 'c');
  ws::CreateParams p;
  p.class_name = "Btn";
  p.title = long_caption;
  p.style = ws::ws_style::kChild | ws::ws_style::kVisible;
  p.rect = {0, 0, 50, 20};
  p.parent = out_;
  p.id = 7;
  const ws::WindowId b = ws_.CreateWindow(p);
  // The button holds the focus first, so the check after the click shows the reader giving it back
  // to the output window.
  ws_.SetFocus(b);
  // Clicked: the caption is kept (61 characters and the NUL) and the focus goes back.
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 7, ws::MakeLParam(b, 0))), event::kControl);
  EXPECT_EQ(reader_.state().caption, long_caption.substr(0, 61));
  EXPECT_EQ(ws_.Focus(), out_);
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 7, ws::MakeLParam(b, 5))), event::kControl);
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 7, ws::MakeLParam(b, 2))), 0);
  // GET controls: an event only when the control has an action.
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 1200, ws::MakeLParam(b, 0))), event::kControl);
  client_.get_has_action = false;
  // Ids 1200 and 1201 ask the client whether there is an action, and without one the command is
  // consumed with no event.
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kCommand, 1201, ws::MakeLParam(b, 0))), -1);
}

TEST_F(EventReaderTest, ScrollEndRepeatsTheLastCode) {
  auto scroll = [&](ws::MessageId m, int code, int pos) {
    return reader_.TranslateEvent(Msg(out_, m, static_cast<ws::WParam>(code), ws::MakeLParam(pos, 0)));
  };
  // An arrow click: line down, then the end-of-scroll repeating it.
  EXPECT_EQ(scroll(msg::kPrivateVScroll, 1, 3), event::kScroll);
  // Vertical is 2 and horizontal 1, then the scroll code plus one, then the position. Line down,
  // code 1, becomes 2.
  EXPECT_EQ(reader_.state().params, (std::array<int, 3>{2, 2, 3}));
  EXPECT_EQ(scroll(msg::kPrivateVScroll, 8, 3), event::kScroll);
  EXPECT_EQ(reader_.state().params, (std::array<int, 3>{2, 2, 3}));
  EXPECT_EQ(scroll(msg::kPrivateVScroll, 8, 3), -1);  // forgotten after one repeat
  // The thumb position is not repeated; thumb tracking gives nothing.
  EXPECT_EQ(scroll(msg::kPrivateHScroll, 4, 10), event::kScroll);
  // Thumb position 4 becomes 5, and here the position goes up by one too, from 10 to 11.
  EXPECT_EQ(reader_.state().params, (std::array<int, 3>{1, 5, 11}));
  EXPECT_EQ(scroll(msg::kPrivateHScroll, 8, 10), -1);
  EXPECT_EQ(scroll(msg::kPrivateHScroll, 5, 10), -1);
}

// ---- The mouse ----

TEST_F(EventReaderTest, MouseCells) {
  const struct {
    CellGrid g;
    ws::Point p;
    int row, col;
  } cases[] = {
      {{16, 8, 0}, {4, 4}, 0, 0},
      {{16, 8, 0}, {11, 19}, 0, 0},
      {{16, 8, 0}, {12, 20}, 1, 1},
      {{16, 8, 10}, {4 + 8 * 3, 4 + 16 * 2}, 2, 13},
      {{20, 10, 0}, {4 + 10 * 79 + 9, 4 + 20 * 24 + 19}, 24, 79},
  };
  for (const auto& c : cases) {
    // Starts at -1, which no row expects, so an output that was not written is caught.
    int row = -1, col = -1;
    EventReader::CellOf(c.g, c.p, &row, &col);
    EXPECT_EQ(row, c.row) << c.p.x << "," << c.p.y;
    EXPECT_EQ(col, c.col) << c.p.x << "," << c.p.y;
  }
}

TEST_F(EventReaderTest, MouseClicksInAndOutsideTheOutputWindow) {
  client_.grid = {16, 8, 2};
  const ws::LParam at = ws::MakeLParam(4 + 8 * 3, 4 + 16 * 2);
  reader_.state().mask = 0x1E;
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kLButtonDown, 0, at)), event::kMouse);
  EXPECT_EQ(reader_.state().mouse, mouse_state::kInOutputWindow);
  EXPECT_EQ(reader_.state().mouse_row, 2);
  // Pixel 28 is cell 3, and the grid's third field of 2 makes it column 5. mouse_x keeps the plain
  // pixel.
  EXPECT_EQ(reader_.state().mouse_col, 5);
  EXPECT_EQ(reader_.state().mouse_x, 28);
  EXPECT_EQ(reader_.state().window_name, "CONSOLE");
  EXPECT_EQ(std::count(heard_.begin(), heard_.end(), msg::kLButtonDown), 1);  // dispatched too
  // The release is no event, yet it updates the mouse state and position. Pixel (4, 4) is cell 0,
  // so the column is 2.
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kLButtonUp, 0, ws::MakeLParam(4, 4))), 0);
  EXPECT_EQ(reader_.state().mouse, mouse_state::kUp);
  EXPECT_EQ(reader_.state().mouse_col, 2);
  // Without bit 4 the click is left to the window.
  reader_.state().mask = 0x1A;
  EXPECT_EQ(reader_.TranslateEvent(Msg(out_, msg::kLButtonDown, 0, at)), 0);
  // A click on one of the output window's controls is the control's.
  ws::CreateParams child;
  child.class_name = "Out";
  child.style = ws::ws_style::kChild | ws::ws_style::kVisible;
  child.rect = {10, 10, 60, 30};
  child.parent = out_;
  const ws::WindowId control = ws_.CreateWindow(child);
  EXPECT_EQ(reader_.TranslateEvent(Msg(control, msg::kLButtonDown, 0, at)), 0);
  ws::Message none;
  EXPECT_FALSE(ws_.Peek(none, {0, msg::kPrivateClick, msg::kPrivateClick}, ws::pm::kNoRemove));
  // In another program window: 1282 goes there, and later is the event.
  const ws::WindowId other = Other();
  // Bit 4 is set again, as the click in the other window has to become an event.
  reader_.state().mask = 0x1E;
  EXPECT_EQ(reader_.TranslateEvent(Msg(other, msg::kLButtonDown, 0, at)), -1);
  ws::Message posted;
  // Peeked without removal, so the posted click is still in the queue for CheckEvent to turn into
  // the event.
  ASSERT_TRUE(ws_.Peek(posted, {other, msg::kPrivateClick, msg::kPrivateClick}, ws::pm::kNoRemove));
  EXPECT_EQ(reader_.CheckEvent(), event::kMouse);
  EXPECT_EQ(reader_.state().mouse, mouse_state::kElsewhere);
  EXPECT_EQ(reader_.state().window_name, "OTHER");
}

TEST_F(EventReaderTest, TrappedPointerIsFreedWithItsWindowAndAtTheEnd) {
  reader_.TrapCursor(true);
  ASSERT_TRUE(host_.confined().has_value());
  // The confinement is in desktop coordinates and covers the whole output window.
  EXPECT_EQ(*host_.confined(), ws_.DesktopRect(out_));
  reader_.TrapCursor(false);
  EXPECT_FALSE(ws_.PointerConfinement().has_value());
  reader_.TrapCursor(true);
  reader_.EndOfProgram();
  EXPECT_FALSE(ws_.PointerConfinement().has_value());
  reader_.TrapCursor(true);
  // No call to the reader here: destroying the window must free the pointer by itself, or it would
  // stay locked to a place with no window.
  ws_.DestroyWindow(out_);
  EXPECT_FALSE(ws_.PointerConfinement().has_value());
}

TEST_F(EventReaderTest, PointerShapes) {
  const struct {
    int n;
    ws::PointerShape shape;
  } cases[] = {{1, ws::PointerShape::kCross}, {2, ws::PointerShape::kWait},
               {7, ws::PointerShape::kIBeam}, {99, ws::PointerShape::kArrow},
               {13, ws::PointerShape::kSizeAll}, {0, ws::PointerShape::kArrow}};
  for (const auto& c : cases) {
    reader_.SetPointerShape(c.n);
    EXPECT_EQ(ws_.Pointer(), c.shape) << c.n;
  }
  // Starts from the wait shape, so the cross seen after showing again can only be the shape chosen
  // while hidden. Number 15 hides the pointer and 14 brings it back.
  reader_.SetPointerShape(2);
  reader_.SetPointerShape(15);
  EXPECT_EQ(ws_.Pointer(), ws::PointerShape::kHidden);
  reader_.SetPointerShape(1);  // chosen while hidden, shown later
  EXPECT_EQ(ws_.Pointer(), ws::PointerShape::kHidden);
  reader_.SetPointerShape(14);
  EXPECT_EQ(ws_.Pointer(), ws::PointerShape::kCross);
}

// ---- Stuffed keys ----

TEST_F(EventReaderTest, KeyboardPostsCharactersLikeTypedOnes) {
  EXPECT_EQ(reader_.Keyboard("abc"), 3u);
  EXPECT_EQ(reader_.Inkey(0), 97);
  EXPECT_EQ(reader_.Inkey(0), 98);
  EXPECT_EQ(reader_.Inkey(0), 99);
  EXPECT_EQ(reader_.Inkey(0), 0);
  EXPECT_EQ(reader_.state().keystrokes, 3);
}

TEST_F(EventReaderTest, KeyboardLosesWhatTheQueueCannotHold) {
  ASSERT_EQ(ws_.queue_capacity(), 24u);
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
  ws_.Post(out_, msg::kNull);  // one place taken already
  // 30 characters meet 24 places with one taken, so 23 are posted and the last seven are dropped.
  // The return value counts those posted.
  EXPECT_EQ(reader_.Keyboard(text), 23u);
  std::string got;
  while (int k = reader_.Inkey(0)) got += static_cast<char>(k);
  EXPECT_EQ(got, text.substr(0, 23));
  reader_.Keyboard("xyz");
  // The queue was emptied by the loop above, so "xyz" fits in full and the 0 that follows is due
  // to the discard.
  reader_.DiscardKeys();
  EXPECT_EQ(reader_.Inkey(0), 0);
}

// ---- Dragging ----

TEST_F(EventReaderTest, TrackRectWithTheKeyboard) {
  reader_.set_mouse_present(false);
  host_.script().Key(1, KeyEvent{key::kRight, true, false, "", {}});
  host_.script().Key(2, KeyEvent{key::kRight, true, false, "", {}});
  host_.script().Key(3, KeyEvent{key::kDown, true, false, "", {}});
  host_.script().Key(4, KeyEvent{key::kA, true, false, "a", {}});  // beeps
  host_.script().Key(5, KeyEvent{key::kUp, true, false, "", {}});
  host_.script().Key(6, KeyEvent{key::kUp, true, false, "", {}});
  host_.script().Key(7, KeyEvent{key::kUp, true, false, "", {}});  // would turn it over: beeps
  host_.script().Key(8, KeyEvent{key::kReturn, true, false, "\r", {}});
  // The keys move the bottom right corner. Two Rights take column 4 to 6, Down takes row 2 to 3,
  // and two Ups bring it to 1. The third Up would put it above the top row and is refused. Return
  // accepts.
  CellRect r{1, 1, 2, 4};
  ASSERT_TRUE(reader_.TrackRect(&r, false));
  EXPECT_EQ(r, (CellRect{1, 1, 1, 6}));
  EXPECT_EQ(client_.beeps, 2);
  // The outline was drawn in XOR and every line drawn as often as it was
  // taken away again.
  auto* canvas = static_cast<ws::RecordingSurface*>(ws_.WindowCanvas(out_));
  ASSERT_NE(canvas, nullptr);
  std::map<std::string, int> lines;
  for (const std::string& line : canvas->log())
    if (line.rfind("Line ", 0) == 0) ++lines[line];
  EXPECT_GE(lines.size(), 8u);
  for (const auto& [line, n] : lines) EXPECT_EQ(n % 2, 0) << line;
  // The raster mode must be put back, or later drawing on this canvas would be combined in XOR
  // too.
  EXPECT_EQ(canvas->raster_mode(), ws::RasterMode::kCopy);
}

TEST_F(EventReaderTest, TrackRectRefusesInvertedAndOutsideMoves) {
  reader_.set_mouse_present(false);
  CellRect inverted{5, 1, 2, 4};
  // Top row 5 lies below bottom row 2, so tracking is refused before any key is needed and the
  // rectangle is left alone.
  EXPECT_FALSE(reader_.TrackRect(&inverted, false));
  EXPECT_EQ(inverted, (CellRect{5, 1, 2, 4}));
  host_.script().Key(1, KeyEvent{key::kRight, true, false, "", {}});
  host_.script().Key(2, KeyEvent{key::kEscape, true, false, "", {}});
  CellRect edge{0, 0, 24, 80};  // the client area's last column already
  // Ended with Escape and still true, so a false result cannot be taken to mean that the user
  // cancelled.
  ASSERT_TRUE(reader_.TrackRect(&edge, false));
  EXPECT_EQ(edge, (CellRect{0, 0, 24, 80}));
  EXPECT_EQ(client_.beeps, 1);
}

TEST_F(EventReaderTest, TrackLineSnapsAndNormalises) {
  reader_.set_mouse_present(false);
  for (int i = 0; i < 3; ++i) host_.script().Key(++tick_, KeyEvent{key::kLeft, true, false, "", {}});
  host_.script().Key(++tick_, KeyEvent{key::kDown, true, false, "", {}});
  host_.script().Key(++tick_, KeyEvent{key::kSpace, true, false, " ", {}});
  // Starts as a single cell. The end moves to row 5, column 7; as the line is horizontal, the row
  // returns to 4 and the ends are swapped so the smaller column comes first.
  CellRect line{4, 10, 4, 10};
  reader_.TrackLine(&line);
  // 3 columns (24 pixels) against 1 row (16): horizontal, left to right.
  EXPECT_EQ(line, (CellRect{4, 7, 4, 10}));
}

TEST_F(EventReaderTest, TrackRectWithTheMouse) {
  client_.grid = {16, 8, 0};
  CellRect r{1, 1, 2, 4};
  const ws::Point origin = ws_.ClientToDesktop(out_, {0, 0});
  // Aims 2 pixels inside the cell, past the margin, so rounding cannot pick a neighbour. Row 3,
  // column 6 is 54 pixels right of and below the client origin.
  auto at = [&](int row, int col) { return ws::Point{origin.x + 4 + col * 8 + 2, origin.y + 4 + row * 16 + 2}; };
  host_.script().Mouse(1, {ws::MouseEvent::Kind::kMove, ws::MouseButton::kNone, at(3, 6), {}});
  host_.script().Mouse(2, {ws::MouseEvent::Kind::kUp, ws::MouseButton::kLeft, at(5, 9), {}});
  ASSERT_TRUE(reader_.TrackRect(&r, false));
  // The corner follows the release at row 5, column 9, not the last move at row 3, column 6.
  EXPECT_EQ(r, (CellRect{1, 1, 5, 9}));
  // Capture left behind would keep sending mouse input to this window.
  EXPECT_EQ(ws_.Capture(), 0);
}

}  // namespace
}  // namespace kr::ui
