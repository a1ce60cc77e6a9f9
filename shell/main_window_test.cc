/*
 * Drives a real MainWindow on a scripted host and checks what comes out: posted private messages,
 * hook calls, boxes and focus changes. The fixture registers the classes, creates the main window
 * and records the hooks' calls in its members. Input is queued first with rising ticks, then a
 * sent message or Drain lets the window system use it up. AnswerNextBox must be called before the
 * message that opens the box, because the box does not return until it is answered. Private
 * messages are read with Taken, after Drain has put them back in the queue.
 */
#include "shell/main_window.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ws/controls.h"
#include "platform/ws/menu.h"
#include "platform/ws/recording_surface.h"
#include "platform/ws/ui_test_fixture.h"
#include "shell/desktop_frontend.h"

namespace kr::shell {
namespace {

namespace msg = ws::msg;

class MainWindowTest : public ::testing::Test {
 protected:
  // Each of these members is built from ones declared before it. The hooks write to members
  // declared after main_, which is fine because the window is created in the body, when all of
  // them exist.
  MainWindowTest() : ws_(host_, host_.clock()), screen_(ws_), main_(screen_, Hooks()) {
    ws::RegisterControlClasses(ws_, &clipboard_);
    // 30 has bit 0x01 clear, so Close on the main window opens the exit box unless a test changes
    // the mask.
    settings_[kEventMaskSetting] = 30;
    main_.set_settings(&settings_);
    EXPECT_TRUE(main_.RegisterClass());
    MainWindowLayout layout;
    layout.rows = 10;
    layout.columns = 40;
    layout.rect = {0, 0, 360, 240};
    layout.style = ws::ws_style::kVisible | ws::ws_style::kCaption | ws::ws_style::kSysMenu |
                   ws::ws_style::kMinimizeBox;
    window_ = main_.Create(layout, "MAIN");
  }

  MainWindowHooks Hooks() {
    MainWindowHooks h;
    // This hook returns instead of throwing, so a test can go on and look at the window after the
    // program was told to end.
    h.end_program = [this](std::string_view message) { ended_.emplace_back(message); };
    h.session_end = [this] { ++session_ends_; };
    h.beep = [this] { ++beeps_; };
    h.init_menu = [this](ws::MenuId menu) {
      init_menus_.push_back(menu);
      // Runs inside the announcement, before the menu goes on, so a test can gray or enable items
      // in time.
      if (on_init_menu_) on_init_menu_(menu);
    };
    return h;
  }

  // Queues a key press and release, with the modifiers held around it.
  void ScriptKey(int vk, std::string text = "", ws::Modifiers mods = {}) {
    // The modifier is an event of its own around the key: Alt+F is queued as Alt down, F down, F
    // up, Alt up, on four rising ticks.
    auto mod = [&](int k, bool down) {
      host_.script().Key(++tick_, ws::KeyEvent{k, down, false, "", mods});
    };
    if (mods.alt) mod(ws::key::kAlt, true);
    host_.script().Key(++tick_, ws::KeyEvent{vk, true, false, std::move(text), mods});
    host_.script().Key(++tick_, ws::KeyEvent{vk, false, false, "", mods});
    if (mods.alt) mod(ws::key::kAlt, false);
  }
  void Alt(char c) {
    // The key code is counted from kA, so 'f' gives kA + 5; this holds for the lower-case letters
    // a to z.
    ScriptKey(ws::key::kA + (c - 'a'), std::string(1, c), ws::Modifiers{false, false, true});
  }

  // The next box that opens is answered with key vk; the captions and
  // texts of every window shown then are kept in seen_.
  void AnswerNextBox(int vk) {
    // The step runs when the script reaches it, which is while the box waits for input, so the
    // titles are collected with the box still on the screen. The press goes straight to the sink
    // in the same step; the release is a second script entry, which may still be pending when the
    // box has closed.
    host_.script().At(++tick_, [this, vk](ws::InputSink& sink) {
      seen_.clear();
      for (ws::WindowId top : ws_.Children(0)) {
        seen_.append("[").append(ws_.Title(top)).append("]");
        for (ws::WindowId child : ws_.Children(top)) seen_.append(ws_.Title(child)).append("|");
      }
      sink.OnKey(ws::KeyEvent{vk, true, false, "", {}});
    });
    host_.script().Key(++tick_, ws::KeyEvent{vk, false, false, "", {}});
  }

  // Runs the loop until the script has run out.
  void Drain() {
    ws::Message m;
    std::vector<ws::Message> kept;
    while (ws_.Get(m) == ws::Wait::kMessage) {
      // Dispatching a private message would use it up before the test could see it. Posting it
      // back at once would let Get return it again without end, so it waits in kept until the loop
      // is over.
      if (m.message >= msg::kPrivateFirst && m.message <= msg::kPrivateLast) {
        kept.push_back(m);
        continue;
      }
      ws_.Translate(m);
      ws_.Dispatch(m);
    }
    // Posted in the order in which they came, with the same window and parameters, so Taken sees
    // them as they were first queued.
    for (const ws::Message& k : kept) ws_.Post(k.window, k.message, k.wparam, k.lparam);
  }

  // The private messages of a kind queued so far, taken out.
  std::vector<ws::Message> Taken(ws::MessageId m) {
    // The filter names window 0, which stands for any window, and a range of one message; other
    // kinds stay in the queue.
    std::vector<ws::Message> out;
    ws::Message got;
    while (ws_.Peek(got, ws::Filter{0, m, m}, ws::pm::kRemove)) out.push_back(got);
    return out;
  }

  // A second console window of the class, as the program opens them.
  ws::WindowId ProgramWindow() {
    // The class is the main window's, but main_ is already set, so Proc treats this one as a
    // further program window. It counts as such once its console exists.
    ws::CreateParams p;
    p.class_name = kMainWindowClass;
    p.title = "SIDE";
    p.style = ws::ws_style::kVisible | ws::ws_style::kCaption | ws::ws_style::kSysMenu;
    p.rect = {40, 40, 240, 200};
    const ws::WindowId w = ws_.CreateWindow(p);
    EXPECT_NE(ui::ConsoleWindow::Create(screen_, w, {}), nullptr);
    return w;
  }

  ws::UiTestHost host_;
  ws::WindowSystem ws_;
  ws::MemoryClipboard clipboard_;
  ui::Screen screen_;
  interp::Settings settings_;
  MainWindow main_;
  ws::WindowId window_ = 0;
  std::vector<ws::MenuId> init_menus_;
  std::function<void(ws::MenuId)> on_init_menu_;
  std::vector<std::string> ended_;
  int session_ends_ = 0;
  int beeps_ = 0;
  // Shared by all helpers, so that queued events keep the order in which the test asked for them.
  std::int64_t tick_ = 0;
  std::string seen_;
};

TEST_F(MainWindowTest, CloseAsksToExitUnlessCloseRequestsAreEvents) {
  ASSERT_NE(window_, 0u);
  struct Case {
    const char* what;
    int mask;
    bool program_window;
    std::optional<int> key;  // the answer to the box, when one is to open
    bool ends;
    bool posts_close;
  } cases[] = {
      {"OK ends the program", 30, false, ws::key::kReturn, true, false},
      {"Cancel goes on", 30, false, ws::key::kEscape, false, false},
      {"the program takes close requests", 31, false, std::nullopt, false, true},
      {"a program window's Close is an event", 30, true, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_[kEventMaskSetting] = static_cast<std::int16_t>(c.mask);
    ended_.clear();
    seen_.clear();
    const ws::WindowId target = c.program_window ? ProgramWindow() : window_;
    // A key is ready in every case: only a box takes it.
    AnswerNextBox(c.key.value_or(ws::key::kReturn));
    ws_.Send(target, msg::kSysCommand, ws::sc::kClose, 0);
    // A box takes the press and leaves the release, so 1 entry is pending; without a box both are
    // still there, which makes 2.
    EXPECT_EQ(host_.script().pending(), c.key ? 1u : 2u) << "a box opened: " << c.key.has_value();
    // Uses up what is left of the script, so that a key from this case cannot answer the box of
    // the next.
    Drain();
    if (c.key) {
      EXPECT_NE(seen_.find("[!!! Please Confirm !!!]"), std::string::npos) << seen_;
      EXPECT_NE(seen_.find("Exit this Program?"), std::string::npos) << seen_;
    }
    EXPECT_EQ(ended_,
              c.ends ? std::vector<std::string>{"User Aborted"} : std::vector<std::string>{});
    // The close request is private, so Drain has put it back and it can still be counted here.
    const std::vector<ws::Message> closes = Taken(msg::kPrivateClose);
    ASSERT_EQ(closes.size(), c.posts_close ? 1u : 0u);
    if (c.posts_close) {
      EXPECT_EQ(closes[0].window, target);
    }
    EXPECT_TRUE(ws_.IsWindow(window_)) << "the main window stays until the program has ended";
    // The extra window goes before the next case; the main window serves them all.
    if (c.program_window) ws_.DestroyWindow(target);
  }
}

TEST_F(MainWindowTest, TheSessionEndsOnlyWhenAllowedAndConfirmed) {
  struct Case {
    const char* what;
    int allowed;  // setting 51
    int key;
    bool ends;
    const char* box;
  } cases[] = {
      {"not allowed", 0, ws::key::kReturn, false, "Unsafe to Exit."},
      {"allowed and confirmed", 1, ws::key::kReturn, true, "Possible Data File Damage!!"},
      {"allowed and cancelled", 1, ws::key::kEscape, false, "Possible Data File Damage!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_[kSessionEndSetting] = static_cast<std::int16_t>(c.allowed);
    session_ends_ = 0;
    AnswerNextBox(c.key);
    // The message is sent, not posted, so the box opens and is answered inside this call and its
    // result is the procedure's answer.
    EXPECT_EQ(ws_.Send(window_, msg::kQueryEndSession, 0, 0), c.ends ? 1 : 0);
    EXPECT_NE(seen_.find(c.box), std::string::npos) << seen_;
    EXPECT_NE(seen_.find(c.allowed ? "[!!! Please Confirm !!!]" : "[!!! Error !!!]"),
              std::string::npos)
        << seen_;
    EXPECT_EQ(session_ends_, 0) << "asking ends nothing";
  }
  // The session really ending closes the tables and files; a refused one
  // leaves them.
  ws_.Send(window_, msg::kEndSession, 0, 0);
  EXPECT_EQ(session_ends_, 0);
  // wparam 1 says that the session does end; with 0 just before, the hook stayed untouched.
  ws_.Send(window_, msg::kEndSession, 1, 0);
  EXPECT_EQ(session_ends_, 1);
}

TEST_F(MainWindowTest, NoSessionEndWhileALongOperationPumps) {
  // The session end is allowed by the setting, so a refusal here can come from the running
  // operation alone.
  settings_[kSessionEndSetting] = 1;
  // The host's session end arrives while a long operation takes messages:
  // the error box answers it, not the confirmation.
  host_.script().At(++tick_, [](ws::InputSink& sink) { sink.OnEndSession(); });
  AnswerNextBox(ws::key::kReturn);
  ws::Message m;
  // The pump does not wait for input, so the host's event is fetched here first and posted again,
  // ready in the queue when the pump starts.
  ASSERT_EQ(ws_.Get(m, {}, ws_.clock().NowMs() + 1), ws::Wait::kMessage);  // the host's event
  ws_.Post(m.window, m.message, m.wparam, m.lparam);
  EXPECT_FALSE(main_.long_operation_active());
  main_.PumpDuringOperation();
  // The pump sets the flag itself and clears it at its end, so it is false on both sides of the
  // call.
  EXPECT_FALSE(main_.long_operation_active());
  EXPECT_NE(seen_.find("Unsafe to Exit."), std::string::npos) << seen_;
  EXPECT_EQ(session_ends_, 0);
}

TEST_F(MainWindowTest, ShiftInsertAndDeleteArePassedWhileAPumpAnswersTheSessionEnd) {
  // The least a reader needs to be built: an output window, and a program end that does nothing.
  struct Client : ui::EventClient {
    explicit Client(ws::WindowId w) : output(w) {}
    ws::WindowId OutputWindow() override { return output; }
    void EndProgram(std::string_view) override {}
    ws::WindowId output;
  } client(window_);
  ui::EventReader reader(ws_, client);
  main_.set_event_reader(&reader);
  settings_[kSessionEndSetting] = 1;
  // Both starting values are needed: with false alone, a pump that switched the setting off at the
  // end would pass as one that puts it back.
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "passed before" : "not passed before");
    reader.set_pass_shift_insert_delete(before);
    std::optional<bool> while_asked;
    host_.script().At(++tick_, [](ws::InputSink& sink) { sink.OnEndSession(); });
    // Queued between the session end and the answering key, so it reads the setting while the box
    // is open.
    host_.script().At(++tick_,
                      [&](ws::InputSink&) { while_asked = reader.pass_shift_insert_delete(); });
    AnswerNextBox(ws::key::kReturn);
    ws::Message m;
    ASSERT_EQ(ws_.Get(m, {}, ws_.clock().NowMs() + 1), ws::Wait::kMessage);
    ASSERT_EQ(m.message, msg::kQueryEndSession);
    ws_.Post(m.window, m.message, m.wparam, m.lparam);
    main_.PumpDuringOperation();
    ASSERT_TRUE(while_asked.has_value()) << "the box was up";
    EXPECT_TRUE(*while_asked);
    EXPECT_EQ(reader.pass_shift_insert_delete(), before) << "put back";
    EXPECT_NE(seen_.find("Unsafe to Exit."), std::string::npos) << seen_;
    Drain();  // the key's release
  }
  // The reader is local to this test while main_ belongs to the fixture, so the pointer is taken
  // back before the reader goes.
  main_.set_event_reader(nullptr);
}

TEST_F(MainWindowTest, TheLongOperationPumpDropsCommandsScrollsAndCloseWithABeep) {
  ws_.Post(window_, msg::kCommand, 101, 0);
  ws_.Post(window_, msg::kVScroll, ws::sb::kLineDown, 0);
  ws_.Post(window_, msg::kHScroll, ws::sb::kLineUp, 0);
  ws_.Post(window_, msg::kSysCommand, ws::sc::kClose, 0);
  ws_.Post(window_, msg::kPrivateHelpOn, 0, 0);  // dispatched
  main_.PumpDuringOperation();
  // Four of the five messages are dropped with a beep each; the help message goes through and
  // switches help mode on.
  EXPECT_EQ(beeps_, 4);
  EXPECT_TRUE(ended_.empty()) << "no box was asked";
  EXPECT_TRUE(main_.help_mode());
  EXPECT_EQ(ws_.queued(), 0u);
  // Looks for the messages that Proc or its helpers would have posted, had the dropped ones been
  // dispatched after all.
  for (ws::MessageId p :
       {msg::kPrivateCommand, msg::kPrivateVScroll, msg::kPrivateHScroll, msg::kPrivateClose})
    EXPECT_TRUE(Taken(p).empty()) << p;
}

TEST_F(MainWindowTest, ScrollBarsOfTheOutputWindowBecomePrivateMessages) {
  ws_.Send(window_, msg::kVScroll, ws::sb::kLineDown, 7);
  ws_.Send(window_, msg::kVScroll, ws::sb::kEndScroll, 7);
  ws_.Send(window_, msg::kVScroll, ws::sb::kThumbTrack, 9);  // not forwarded
  ws_.Send(window_, msg::kHScroll, ws::sb::kPageUp, 3);
  const std::vector<ws::Message> v = Taken(msg::kPrivateVScroll);
  // Three vertical messages were sent and two arrive, the line step and the end; tracking stays
  // behind.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].wparam, ws::sb::kLineDown);
  EXPECT_EQ(v[0].lparam, 7);
  EXPECT_EQ(v[1].wparam, ws::sb::kEndScroll);
  const std::vector<ws::Message> h = Taken(msg::kPrivateHScroll);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].wparam, ws::sb::kPageUp);
  // The end and the tracking do not count as a last action, so the later page step is what
  // remains.
  EXPECT_EQ(main_.last_scroll(), static_cast<int>(ws::sb::kPageUp));
  // Another program window's scroll bar tells that it was activated.
  const ws::WindowId side = ProgramWindow();
  // Takes out activation notices left from opening the window, so that the count below belongs to
  // the scroll bar.
  Taken(msg::kPrivateActivated);
  ws_.Send(side, msg::kVScroll, ws::sb::kLineUp, 0);
  EXPECT_EQ(Taken(msg::kPrivateActivated).size(), 1u);
  EXPECT_TRUE(Taken(msg::kPrivateVScroll).empty());
}

TEST_F(MainWindowTest, AnotherWindowActivatedAloneOrAsAnIconHandsTheActivationBack) {
  ASSERT_EQ(screen_.current_window(), window_);
  const ws::WindowId side = ProgramWindow();
  struct Case {
    const char* what;
    bool minimized;
    bool other_lost_it;  // another window lost the activation to side
    bool handed_back;
  } cases[] = {
      {"activated from outside the program", false, false, true},
      {"activated as an icon", true, true, true},
      {"activated from the output window", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating a window or the case before may have queued activations; they would spoil the
    // count.
    Taken(msg::kActivate);
    // lparam names the window that lost the activation, with 0 for none. The icon case names one
    // and is handed back all the same, so being minimised is enough.
    ws_.Send(side, msg::kActivate, ws::ActivateWParam(ws::active::kActive, c.minimized),
             c.other_lost_it ? static_cast<ws::LParam>(window_) : 0);
    EXPECT_EQ(ws_.ActiveWindow(), side) << "the window itself is activated first";
    const std::vector<ws::Message> posted = Taken(msg::kActivate);
    ASSERT_EQ(posted.size(), c.handed_back ? 1u : 0u);
    if (c.handed_back) {
      // The message is addressed to the output window, not to the one that was activated.
      EXPECT_EQ(posted[0].window, window_);
      EXPECT_NE(ws::LowWord(static_cast<std::intptr_t>(posted[0].wparam)), ws::active::kInactive);
    }
  }
  // Going inactive hands nothing on.
  ws_.Send(side, msg::kActivate, ws::active::kInactive, 0);
  EXPECT_TRUE(Taken(msg::kActivate).empty());
}

TEST_F(MainWindowTest, AMinimisedProgramWindowActivatedLeavesTheOutputWindowActiveWithItsCaret) {
  screen_.set_caret_wanted(true);
  const ws::WindowId side = ProgramWindow();
  ws_.ShowWindow(side, ws::show::kShowMinNoActive);
  ws_.SetFocus(window_);
  screen_.ShowCaret();
  ASSERT_EQ(ws_.CaretOwner(), window_);
  ws_.SetActiveWindow(side);
  // The hand-back is posted, so until the queue runs the icon is the active window.
  EXPECT_EQ(ws_.ActiveWindow(), side);
  EXPECT_NE(ws_.CaretOwner(), window_) << "the caret went with the focus";
  // The activation is not a private message, so Drain dispatches it, and the focus and the caret
  // follow.
  Drain();
  EXPECT_EQ(ws_.ActiveWindow(), window_);
  EXPECT_EQ(ws_.Focus(), window_);
  EXPECT_EQ(ws_.CaretOwner(), window_);
  EXPECT_TRUE(ws_.CaretShown());
}

TEST_F(MainWindowTest, TheOutputWindowActivatedGivesTheFocusBackToItsFocusedControl) {
  ui::ConsoleWindow* console = screen_.Find(window_);
  ASSERT_NE(console, nullptr);
  ws::CreateParams p;
  p.class_name = "BUTTON";
  p.title = "OK";
  p.style = ws::ws_style::kChild | ws::ws_style::kVisible;
  p.rect = {10, 10, 60, 30};
  p.parent = window_;
  const ws::WindowId button = ws_.CreateWindow(p);
  ASSERT_NE(button, 0u);
  ui::ScreenObject o;
  o.type = ui::object::kPushButton;
  o.control = button;
  // The id returned here is what the focused object is set by below; the object carries the
  // button's window, to which the activation is passed.
  const int id = console->AddObject(o, false);

  const ws::WindowId side = ProgramWindow();
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "a focused control" : "no focused control");
    console->objects().set_focused(focused ? id : 0);
    // The main window must lose the activation first, or making it active below would be no
    // change.
    ws_.SetActiveWindow(side);
    Taken(msg::kActivate);
    ws_.SetActiveWindow(window_);
    // The window gets the focus itself in both cases; the control's turn comes with the posted
    // message.
    EXPECT_EQ(ws_.Focus(), window_);
    const std::vector<ws::Message> posted = Taken(msg::kActivate);
    ASSERT_EQ(posted.size(), focused ? 1u : 0u);
    if (!focused) continue;
    EXPECT_EQ(posted[0].window, button);
    // Taken has removed the message, so it is posted again for Drain to deliver to the button.
    ws_.Post(posted[0].window, posted[0].message, posted[0].wparam, posted[0].lparam);
    Drain();
    EXPECT_EQ(ws_.Focus(), button);
    EXPECT_EQ(ws_.ActiveWindow(), window_);
  }
}

TEST_F(MainWindowTest, TheProgramSetsItsMenuItemsBeforeAMenuOpensAndGrayedItemsCannotBeChosen) {
  constexpr int kOpen = 101, kSave = 102, kQuit = 201;
  ws::Menus menus(ws_);
  const ws::MenuId bar = menus.CreateMenu();
  const ws::MenuId file = menus.CreatePopupMenu();
  menus.AppendMenu(file, ws::mf::kString, kOpen, "&Open");
  menus.AppendMenu(file, ws::mf::kString, kSave, "&Save");
  menus.AppendMenu(bar, ws::mf::kPopup, file, "&File");
  menus.AppendMenu(bar, ws::mf::kString, kQuit, "&Quit");
  ASSERT_TRUE(menus.SetMenu(window_, bar));
  // The items' conditions, as the program's menu code will hold them.
  std::map<int, bool> allowed = {{kOpen, true}, {kSave, false}, {kQuit, false}};
  on_init_menu_ = [&](ws::MenuId menu) {
    // The system menu is announced through the same hook, and the items are not set for it.
    if (menu != bar) return;
    for (const auto& [id, on] : allowed)
      menus.EnableMenuItem(bar, static_cast<unsigned>(id), on ? ws::mf::kEnabled : ws::mf::kGrayed);
  };
  struct Case {
    const char* what;
    std::function<void()> keys;
    std::vector<int> chosen;
  } cases[] = {
      {"a grayed popup item is passed over by Enter",
       [&] {
         Alt('f');
         ScriptKey(ws::key::kDown);
         ScriptKey(ws::key::kReturn, "\r");
         // Nothing was chosen, so the menu is still open: one Escape closes the popup, the next
         // leaves the bar.
         ScriptKey(ws::key::kEscape, "\x1b");
         ScriptKey(ws::key::kEscape, "\x1b");
       },
       {}},
      {"its mnemonic chooses nothing either",
       [&] {
         Alt('f');
         ScriptKey(ws::key::kA + ('s' - 'a'), "s");
         ScriptKey(ws::key::kEscape, "\x1b");
         ScriptKey(ws::key::kEscape, "\x1b");
       },
       {}},
      {"an enabled item is chosen",
       [&] {
         Alt('f');
         ScriptKey(ws::key::kA + ('o' - 'a'), "o");
       },
       {kOpen}},
      {"a grayed command on the bar", [&] { Alt('q'); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init_menus_.clear();
    c.keys();
    Drain();
    // One announcement for the whole visit, with the bar's handle, even in the cases that open the
    // File popup.
    EXPECT_EQ(init_menus_, std::vector<ws::MenuId>{bar});
    std::vector<int> chosen;
    // A chosen item comes as kCommand, which Proc turns into a private message with the item's id
    // in wparam.
    for (const ws::Message& m : Taken(msg::kPrivateCommand))
      chosen.push_back(static_cast<int>(m.wparam));
    EXPECT_EQ(chosen, c.chosen);
  }
  // Asked by command through the bar, the state is found for an item that sits in the popup.
  EXPECT_EQ(menus.GetMenuState(bar, kSave, ws::mf::kByCommand), static_cast<int>(ws::mf::kGrayed));
  // The condition holds now: the bar's command was grayed when its
  // mnemonic came, and is chosen all the same.
  allowed[kQuit] = true;
  init_menus_.clear();
  // The hook enables the item during the announcement, and the mnemonic is matched after that, so
  // the choice counts.
  Alt('q');
  Drain();
  EXPECT_EQ(init_menus_, std::vector<ws::MenuId>{bar});
  const std::vector<ws::Message> quit = Taken(msg::kPrivateCommand);
  ASSERT_EQ(quit.size(), 1u);
  EXPECT_EQ(quit[0].wparam, static_cast<ws::WParam>(kQuit));

  // The system menu is announced with its own handle.
  init_menus_.clear();
  // Alt with the space bar opens the system menu of the active window.
  ScriptKey(ws::key::kSpace, " ", ws::Modifiers{false, false, true});
  ScriptKey(ws::key::kEscape, "\x1b");
  Drain();
  ASSERT_EQ(init_menus_.size(), 1u);
  EXPECT_NE(init_menus_[0], bar);
  // A menu without the item would give a negative state, so 0 or more shows that Close is there.
  EXPECT_GE(menus.GetMenuState(init_menus_[0], ws::sc::kClose, ws::mf::kByCommand), 0)
      << "the system menu holds Close";
}

TEST_F(MainWindowTest, HelpModeComesAndGoesWithItsMessages) {
  ws_.Send(window_, msg::kPrivateHelpOn, 0, 0);
  EXPECT_TRUE(main_.help_mode());
  // The pointer of help mode is private to the window's code, so the test asks for any shape but
  // the arrow.
  EXPECT_NE(ws_.Pointer(), ws::PointerShape::kArrow);
  ws_.Send(window_, msg::kPrivateHelpOff, 0, 0);
  EXPECT_FALSE(main_.help_mode());
  EXPECT_EQ(ws_.Pointer(), ws::PointerShape::kArrow);
  // A click on the frame in help mode ends it too.
  ws_.Send(window_, msg::kPrivateHelpOn, 0, 0);
  // The caption is a part of the frame other than the menu; a press on the menu would leave help
  // mode on.
  ws_.Send(window_, msg::kNcLButtonDown, ws::hit::kCaption, 0);
  EXPECT_FALSE(main_.help_mode());
}

TEST_F(MainWindowTest, ShadowsPaintBlackAndAreNeverActivatedByTheMouse) {
  ASSERT_TRUE(MainWindow::RegisterShadowClass(ws_));
  // The class name is taken after the first call, so the second reports false.
  EXPECT_FALSE(MainWindow::RegisterShadowClass(ws_)) << "registered twice";
  ws::CreateParams p;
  p.class_name = kShadowClass;
  p.style = ws::ws_style::kPopup | ws::ws_style::kVisible;
  p.rect = {50, 50, 70, 60};
  const ws::WindowId shadow = ws_.CreateWindow(p);
  ASSERT_NE(shadow, 0u);
  EXPECT_EQ(ws_.Send(shadow, msg::kMouseActivate, window_, ws::hit::kClient),
            ws::mouse_activate::kNoActivate);
  auto* canvas = dynamic_cast<ws::RecordingSurface*>(ws_.WindowCanvas(shadow));
  ASSERT_NE(canvas, nullptr);
  // Drops what was drawn when the window was created, so that the log shows this repaint.
  canvas->ClearLog();
  ws_.Invalidate(shadow);
  ws_.UpdateWindow(shadow);
  ASSERT_FALSE(canvas->log().empty());
  // The window spans 50 to 70 by 50 to 60, so in its own coordinates the fill is 20 wide and 10
  // high.
  EXPECT_EQ(canvas->log().back(), "FillRect 0,0,20,10 #000000");
}

TEST_F(MainWindowTest, DestroyingTheMainWindowEndsTheMessageLoop) {
  // The window is destroyed without a close request, so the quit has to come from the handling of
  // kDestroy.
  ws_.DestroyWindow(window_);
  ws::Message m;
  EXPECT_EQ(ws_.Get(m, {}, ws_.clock().NowMs()), ws::Wait::kQuit);
}

}  // namespace
}  // namespace kr::shell
