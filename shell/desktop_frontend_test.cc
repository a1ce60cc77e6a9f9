#include "shell/desktop_frontend.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/ws/controls.h"
#include "platform/ws/ui_test_fixture.h"

namespace kr::shell {
namespace {

class DesktopFrontendTest : public ::testing::Test {
 protected:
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
    main_.set_settings(&settings_);
    fe_.set_settings(&settings_);
  }

  // The next box is answered by key vk; its caption and texts go to seen_.
  void AnswerNextBox(int vk) {
    host_.script().At(++tick_, [this, vk](ws::InputSink& sink) {
      seen_.clear();
      for (ws::WindowId top : ws_.Children(0)) {
        if (top == window_) continue;
        seen_.append("[").append(ws_.Title(top)).append("]");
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
  EXPECT_NE(seen_.find("File ORDERS.DBF"), std::string::npos) << seen_;
  EXPECT_NE(seen_.find("does not exist|OK|"), std::string::npos) << seen_;

  AnswerNextBox(ws::key::kEscape);
  EXPECT_EQ(fe_.ConfirmBox("Config.dat MEMVAR :10: out of Range", "!!! Please Confirm !!!"),
            interp::Button::kCancel);
  EXPECT_NE(seen_.find("[!!! Please Confirm !!!]"), std::string::npos) << seen_;
  // No input at all: the error box answers Abort, the confirmation Cancel.
  EXPECT_EQ(fe_.ErrorChoice("x", "y"), interp::Button::kAbort);
  EXPECT_EQ(fe_.ConfirmBox("x", "c"), interp::Button::kCancel);
}

TEST_F(DesktopFrontendTest, ProgressOpensWithTheSettingAdvancesAndClosesAtTheTotal) {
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
  fe_.Progress("Packing File T.DBF", 10, 100);
  fe_.Progress("Packing File T.DBF", 20, 100);
  EXPECT_EQ(dialogs(), 1) << "advancing keeps the one dialog";
  fe_.Progress("Packing File T.DBF", 100, 100);
  EXPECT_EQ(dialogs(), 0) << "the dialog goes at the total";
  fe_.Progress("Packing File T.DBF", 5, 10);
  fe_.Progress("", 0, 0);
  EXPECT_EQ(dialogs(), 0) << "closed on request";
}

TEST_F(DesktopFrontendTest, OutputGoesToTheMainConsole) {
  fe_.WriteConsole("abc");
  ASSERT_NE(screen_.current(), nullptr);
  EXPECT_EQ(screen_.current()
                ->console()
                .DumpText([](std::string_view s) { return std::string(s); })
                .substr(0, 3),
            "abc");
  // A wait with no input possible ends the run.
  EXPECT_THROW(fe_.WaitKey(), interp::ProgramEnd);
}

}  // namespace
}  // namespace kr::shell
