#include "shell/desktop_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ws/dialog.h"
#include "platform/ws/keys.h"

namespace kr::shell {
namespace {

using Kind = DesktopScript::Kind;

// The host's own events: none ever, but every wait is recorded.
class QuietHost : public ws::EventSource {
 public:
  bool WaitEvents(ws::InputSink&, std::int64_t deadline_ms) override {
    deadlines.push_back(deadline_ms);
    return true;
  }
  std::vector<std::int64_t> deadlines;
};

// What reached the window system, one line an event.
class RecordingSink : public ws::InputSink {
 public:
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

std::deque<DesktopScript::Step> Parsed(std::string_view text) {
  Result<std::deque<DesktopScript::Step>> steps = DesktopScript::Parse(text);
  EXPECT_TRUE(steps.ok()) << steps.status().ToString();
  return steps.ok() ? steps.value() : std::deque<DesktopScript::Step>{};
}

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
      "wait 250\n");
  ASSERT_EQ(s.size(), 9u);
  const Kind kinds[] = {Kind::kChar,   Kind::kChar,  Kind::kChar,  Kind::kKey, Kind::kKey,
                        Kind::kAnswer, Kind::kClick, Kind::kClose, Kind::kWait};
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].kind, kinds[i]) << i;
  EXPECT_EQ(s[0].vk, 'A');
  EXPECT_EQ(s[1].vk, ws::key::kSpace);
  EXPECT_EQ(s[2].ch, 'B');
  EXPECT_EQ(s[3].vk, ws::key::kLeft);
  EXPECT_TRUE(s[3].ctrl);
  EXPECT_EQ(s[4].vk, ws::key::kF1 + 1);
  EXPECT_TRUE(s[4].shift);
  EXPECT_EQ(s[5].button, ws::kIdRetry);
  EXPECT_EQ(s[6].row, 3);
  EXPECT_EQ(s[6].col, 12);
  EXPECT_EQ(s[8].ms, 250);
  EXPECT_EQ(s[8].line, 9);
}

TEST(DesktopScript, BadLinesNameTheirLine) {
  const char* bad[] = {"key F11", "key Nothing", "answer Maybe", "click 3", "click a b",
                       "close now", "wait", "wait -1", "press Enter"};
  for (const char* line : bad) {
    Result<std::deque<DesktopScript::Step>> s =
        DesktopScript::Parse(std::string("type x\n") + line);
    ASSERT_FALSE(s.ok()) << line;
    EXPECT_EQ(s.status().context().substr(0, 2), "2:") << line;
  }
}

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
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down " + ctrl + " ctrl", "down " + home + " ctrl",
                                                "up " + home + " ctrl", "up " + ctrl}));
  sink.log.clear();
  EXPECT_TRUE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_EQ(sink.log, std::vector<std::string>{"close"});
  EXPECT_FALSE(script.ended());
  EXPECT_FALSE(script.WaitEvents(sink, ws::kNoDeadline));
  EXPECT_TRUE(script.ended());
}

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

TEST(DesktopScript, AnAnswerWithNoBoxUpEndsTheInput) {
  ws::FakeTickClock clock;
  QuietHost host;
  RecordingSink sink;
  DesktopScript script(Parsed("answer OK\ntype z\n"), host, clock);
  EXPECT_FALSE(script.WaitEvents(sink, ws::kNoDeadline));  // no window system to look in
  EXPECT_TRUE(script.ended());
  EXPECT_EQ(script.steps_left(), 0u);
  EXPECT_TRUE(sink.log.empty());
}

}  // namespace
}  // namespace kr::shell
