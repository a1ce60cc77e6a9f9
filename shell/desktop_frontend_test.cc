/*
 * Drives the frontend on a window system with simulated input and checks its boxes, progress
 * dialog, console output and key calls. The first fixture places key events at chosen times in a
 * test host's script. The second parses a text script whose steps supply keys, polled keys and box
 * answers, and collects the box reports in a temporary file. In both, the frontend shares one
 * settings object with the main window, and time is simulated, so a test can show that a call did
 * not wait.
 */
#include "shell/desktop_frontend.h"

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ws/controls.h"
#include "platform/ws/recording_surface.h"
#include "platform/ws/ui_test_fixture.h"
#include "shell/desktop_script.h"

namespace kr::shell {
namespace {

class DesktopFrontendTest : public ::testing::Test {
 protected:
  // The set-up uses EXPECT for its check because the ASSERT macros return from the function and
  // cannot be used in a constructor.
  DesktopFrontendTest()
      : ws_(host_, host_.clock()), screen_(ws_), main_(screen_, {}), fe_(screen_, main_) {
    ws::RegisterControlClasses(ws_, &clipboard_);
    EXPECT_TRUE(main_.RegisterClass());
    MainWindowLayout layout;
    layout.rows = 10;
    layout.columns = 40;
    layout.rect = {0, 0, 360, 240};
    layout.style = ws::ws_style::kVisible | ws::ws_style::kCaption;
    window_ = main_.Create(layout, "MAIN");
    // The frontend keeps the pointer and not a copy, so a test can change settings_ later, as the
    // progress test does with entry 13.
    main_.set_settings(&settings_);
    fe_.set_settings(&settings_);
  }

  // The next box is answered by key vk; its caption and texts go to seen_.
  void AnswerNextBox(int vk) {
    // Must be called before the box is opened, since the box call returns only once it is
    // answered. The callback runs while the box is up, reads the titles then, and sends the key
    // that closes it. Counting tick_ up gives each answer a later time than the one before.
    host_.script().At(++tick_, [this, vk](ws::InputSink& sink) {
      seen_.clear();
      for (ws::WindowId top : ws_.Children(0)) {
        // The main window is a top-level window too and would otherwise be mixed in with the box.
        if (top == window_) continue;
        seen_.append("[").append(ws_.Title(top)).append("]");
        // Every child's text ends in a bar, so a search for "does not exist|OK|" also proves that
        // the button follows the text directly.
        for (ws::WindowId child : ws_.Children(top)) seen_.append(ws_.Title(child)).append("|");
      }
      sink.OnKey(ws::KeyEvent{vk, true, false, "", {}});
    });
  }

  ws::UiTestHost host_;
  ws::WindowSystem ws_;
  ws::MemoryClipboard clipboard_;
  ui::Screen screen_;
  interp::Settings settings_;
  MainWindow main_;
  // Declared after screen_ and main_ so that it is destroyed before them: its destructor still
  // calls main_ to take the event reader out.
  DesktopFrontend fe_;
  ws::WindowId window_ = 0;
  std::int64_t tick_ = 0;
  std::string seen_;
};

TEST_F(DesktopFrontendTest, TheBoxesShowTheirCaptionsTextsAndAnswers) {
  AnswerNextBox(ws::key::kReturn);  // Abort is the default button
  EXPECT_EQ(fe_.ErrorChoice("Variable not found", "MAIN line 4"), interp::Button::kAbort);
  EXPECT_NE(seen_.find("[!!! Error !!!]"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("Variable not found\nMAIN line 4"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("Retry"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("Ignore"), std::string::npos) << seen_;

  AnswerNextBox(ws::key::kReturn);
  fe_.ErrorBox("File ORDERS.DBF", "does not exist");
  EXPECT_NE(seen_.find("[!!! Error !!!]"), std::string::npos) << seen_;
  // The error box puts a space before the line break, unlike the error choice, so its two texts
  // are looked for separately.
  EXPECT_NE(seen_.find("File ORDERS.DBF"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("does not exist|OK|"), std::string::npos) << seen_;

  AnswerNextBox(ws::key::kEscape);
  EXPECT_EQ(fe_.ConfirmBox("Config.dat MEMVAR :10: out of Range", "!!! Please Confirm !!!"),
            interp::Button::kCancel);
  EXPECT_NE(seen_.find("[!!! Please Confirm !!!]"), std::string::npos) << seen_;
  // No input at all: the error box answers Abort, the confirmation Cancel.
  EXPECT_EQ(fe_.ErrorChoice("x", "y"), interp::Button::kAbort);
  // No script is set on this frontend, so EndIfInputGone does not end the run and the answer is
  // returned.
  EXPECT_EQ(fe_.ConfirmBox("x", "c"), interp::Button::kCancel);
}

TEST_F(DesktopFrontendTest, ProgressOpensWithTheSettingAdvancesAndClosesAtTheTotal) {
  // Counts the top-level windows by caption, so a second dialog opened by mistake would show as 2.
  auto dialogs = [this] {
    int n = 0;
    for (ws::WindowId top : ws_.Children(0))
      if (ws_.Title(top) == "Packing File T.DBF") ++n;
    return n;
  };
  settings_[13] = 0;
  fe_.Progress("Packing File T.DBF", 10, 100);
  EXPECT_EQ(dialogs(), 0) << "no dialog while the setting is off";
  settings_[13] = 1;
  // With no dialog open, this one call both opens it at 0 and advances it to 10.
  fe_.Progress("Packing File T.DBF", 10, 100);
  fe_.Progress("Packing File T.DBF", 20, 100);
  EXPECT_EQ(dialogs(), 1) << "advancing keeps the one dialog";
  fe_.Progress("Packing File T.DBF", 100, 100);
  EXPECT_EQ(dialogs(), 0) << "the dialog goes at the total";
  // The caption is the same as before, but the dialog was closed at the total, so a new one opens.
  // At 5 of 10 it stays open until the call with two zeros.
  fe_.Progress("Packing File T.DBF", 5, 10);
  fe_.Progress("", 0, 0);
  EXPECT_EQ(dialogs(), 0) << "closed on request";
}

TEST_F(DesktopFrontendTest, OutputGoesToTheMainConsole) {
  fe_.WriteConsole("abc");
  // WriteConsole drops its text silently when there is no current window, so this is checked
  // before the console is read.
  ASSERT_NE(screen_.current(), nullptr);
  EXPECT_EQ(screen_.current()
                ->console()
                .DumpText([](std::string_view s) { return std::string(s); })
                .substr(0, 3),
            "abc");
  // A wait with no input possible ends the run.
  EXPECT_THROW(fe_.WaitKey(), interp::ProgramEnd);
}

TEST_F(DesktopFrontendTest, ALookForAKeyTakesInTheInputTypedSinceTheLastWait) {
  // The key is due at the clock's now: no wait is needed for it, only a look
  // at the host (between the records of a listing, INKEY()).
  host_.script().Key(0, ws::KeyEvent{ws::key::kF1 + 1, true, false, "", {}});
  // F1 has code 550 and kF1 + 1 is the key after it, hence 551. PollKey finds it because it takes
  // in the host's pending input before it looks.
  EXPECT_EQ(fe_.PollKey(), 551);
  host_.script().Key(0, ws::KeyEvent{ws::key::kF1 + 2, true, false, "", {}});
  // NextKey only peeks, so the Inkey below gets the same 552 again.
  EXPECT_EQ(fe_.NextKey(), 552) << "left pending";
  EXPECT_EQ(fe_.Inkey(0), 552);
  host_.script().Key(0, ws::KeyEvent{'Q', true, false, "q", {}});
  EXPECT_EQ(fe_.Inkey(0), 'q');
  // The clock has not moved, so none of the looks above waited.
  EXPECT_EQ(host_.clock().NowMs(), 0);
}

// ---- Scripted input ----

// The frontend of a scripted run: the script's steps are the only input, on
// the script's clock; message boxes are reported to a memory file.
class ScriptedFrontendTest : public ::testing::Test {
 protected:
  // Builds everything from the test's script text. The order matters, as each object is made from
  // earlier ones: the host needs the script, the window system the host, the screen the window
  // system. The script is attached last because it needs the finished window system. The function
  // has to return void for the ASSERT macros.
  void Start(std::string_view text) {
    Result<std::deque<DesktopScript::Step>> steps = DesktopScript::Parse(text);
    ASSERT_TRUE(steps.ok()) << steps.status().ToString();
    script_.emplace(std::move(steps.value()), quiet_, clock_);
    host_.emplace(fake_, *script_);
    ws_.emplace(*host_, clock_, ws::WindowSystemOptions{.desktop = {640, 480}});
    ws::RegisterControlClasses(*ws_, &clipboard_);
    screen_.emplace(*ws_);
    main_.emplace(*screen_, MainWindowHooks{});
    fe_.emplace(*screen_, *main_);
    ASSERT_TRUE(main_->RegisterClass());
    MainWindowLayout layout;
    layout.rows = 10;
    layout.columns = 40;
    layout.rect = {0, 0, 360, 240};
    layout.style = ws::ws_style::kVisible | ws::ws_style::kCaption;
    ASSERT_NE(main_->Create(layout, "MAIN"), 0);
    main_->set_settings(&settings_);
    fe_->set_settings(&settings_);
    fe_->set_script(&*script_);
    fe_->set_report(report_);
    script_->Attach(&*ws_, [](ws::Size*) -> ws::WindowId { return 0; });
  }
  ~ScriptedFrontendTest() override {
    // std::tmpfile gives null when it cannot make a file, and fclose must not be given null.
    if (report_ != nullptr) std::fclose(report_);
  }
  std::string Reported() {
    std::fflush(report_);
    std::rewind(report_);
    std::string out;
    // An int keeps EOF apart from a byte of 0xFF.
    for (int c; (c = std::fgetc(report_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

  class Quiet : public ws::EventSource {
   public:
    // Returns at once and delivers nothing, so the host input a test sees comes from its script.
    bool WaitEvents(ws::InputSink&, std::int64_t) override { return true; }
  };
  ScriptClock clock_;
  Quiet quiet_;
  ws::FakeHost fake_;
  ws::MemoryClipboard clipboard_;
  interp::Settings settings_;
  std::FILE* report_ = std::tmpfile();
  // Optional because the script text is known only when a test calls Start. The members stand in
  // the order they are built, so they are destroyed in reverse and the frontend goes before the
  // window and screen it refers to.
  std::optional<DesktopScript> script_;
  std::optional<ScriptedHost> host_;
  std::optional<ws::WindowSystem> ws_;
  std::optional<ui::Screen> screen_;
  std::optional<MainWindow> main_;
  std::optional<DesktopFrontend> fe_;
};

// All names go into one script, one "key" line each, and each wait takes the next key, so a name
// that gave no key would also shift the codes after it. The table shows that names are matched
// without regard to case, and that Ctrl adds 1000 to F1 but 11 to Left and PgDn.
TEST_F(ScriptedFrontendTest, KeyNamesGiveTheProgramsKeyCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Enter", 13},       {"Esc", 27},          {"Tab", 9},         {"Backspace", 8},
      {"Home", 528},       {"Up", 529},          {"PgUp", 530},      {"Left", 531},
      {"Right", 533},      {"End", 534},         {"Down", 535},      {"PgDn", 536},
      {"Ins", 537},        {"Del", 538},         {"F1", 550},        {"F9", 558},
      {"Ctrl+F1", 1550},   {"Shift+F2", 1651},   {"Ctrl+Left", 542}, {"Ctrl+PgDn", 547},
      {"Ctrl+Enter", 513}, {"Shift+Tab", 65295}, {"Ctrl+A", 1},      {"ctrl+z", 26},
      {"enter", 13},       {"x", 'x'},           {"7", '7'},
  };
  std::string text;
  for (const Case& c : cases) text += std::string("key ") + c.name + "\n";
  Start(text);
  for (const Case& c : cases) EXPECT_EQ(fe_->WaitKey(), c.code) << c.name;
  EXPECT_THROW(fe_->WaitKey(), interp::ProgramEnd) << "no key left";
}

TEST_F(ScriptedFrontendTest, LooksTakePolledKeysAndTimedWaitsEndAtOnceWithNoKeyLeft) {
  Start("key Up\npoll F2\n");
  EXPECT_EQ(fe_->Inkey(5000), 5) << "Up, as INKEY codes it";
  // The reader keeps the program's key code, 529, although Inkey returned 5 for the same key.
  EXPECT_EQ(fe_->LastKey(), 529);
  // Only the polled key is left, so the script has no input for a wait and Inkey looks once
  // without asking the host for more. F2 therefore stays in the script.
  EXPECT_EQ(fe_->Inkey(5000), 0) << "the polled key is not for waits";
  EXPECT_EQ(clock_.NowMs(), 0) << "and nothing waited";
  // A wait of 0 does take in the host's pending input first, which brings the polled F2.
  EXPECT_EQ(fe_->Inkey(0), 551);
  EXPECT_EQ(fe_->PollKey(), 0);
  // INKEY(0)'s endless wait ends the run as a key wait does.
  EXPECT_THROW(fe_->Inkey(std::int64_t{32000} * 1000), interp::ProgramEnd);
}

TEST_F(ScriptedFrontendTest, PolledKeysComeBetweenTheRecordsOfAListingAfterStuffedOnes) {
  Start("poll Esc\n");
  fe_->StuffKeys("ab");
  EXPECT_EQ(fe_->PollKey(), 'a');
  EXPECT_EQ(fe_->NextKey(), 'b') << "left pending";
  EXPECT_EQ(fe_->PollKey(), 'b');
  EXPECT_EQ(fe_->PollKey(), 27) << "the polled key once none is pending";
  EXPECT_EQ(fe_->PollKey(), 0);
  // The keys a, b and Esc count once each; the look by NextKey adds nothing.
  EXPECT_EQ(fe_->Keystrokes(), 3);
}

TEST_F(ScriptedFrontendTest, BoxesTakeTheScriptsAnswersOrTheirDefaultAndAreReported) {
  Start("type k\nanswer Retry\nanswer Cancel\nanswer Yes\n");
  // The script's first step is a typed key, yet the box finds its answer behind it.
  EXPECT_EQ(fe_->ErrorChoice("Division by zero.", "Program-MAIN, Line 3."), interp::Button::kRetry);
  EXPECT_EQ(fe_->ConfirmBox("Exit?", "!!! Please Confirm !!!"), interp::Button::kCancel);
  fe_->ErrorBox("File X.DBF", "does not exist");  // Yes is not its button: OK
  EXPECT_EQ(fe_->ErrorChoice("Again", "here"), interp::Button::kAbort);  // none left: the default
  EXPECT_EQ(fe_->WaitKey(), 'k') << "the key before the answers stayed for the program";
  // A confirmation has no detail, which leaves the two spaces before its arrow. The error box has
  // one button, so its line ends in OK whatever the script offered.
  EXPECT_EQ(Reported(),
            "tamrel: [!!! Error !!!] Division by zero. | Program-MAIN, Line 3. -> Retry\n"
            "tamrel: [!!! Please Confirm !!!] Exit? |  -> Cancel\n"
            "tamrel: [!!! Error !!!] File X.DBF | does not exist -> OK\n"
            "tamrel: [!!! Error !!!] Again | here -> Abort\n");
}

}  // namespace
}  // namespace kr::shell
