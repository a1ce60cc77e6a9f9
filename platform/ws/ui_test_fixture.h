// A fixture for the tests of the controls, dialogs, message boxes and menus:
// a window system on the fake host whose input ends when the script does
// (the caret's blinking never keeps a loop waiting), a parent window that
// records the commands it hears, and helpers that type keys and click.
#ifndef KR_PLATFORM_WS_UI_TEST_FIXTURE_H_
#define KR_PLATFORM_WS_UI_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ws/controls.h"
#include "platform/ws/recording_surface.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

class UiTestHost : public FakeHost {
 public:
  UiTestHost() : ending_(*this) {}
  EventSource& events() override { return ending_; }

 private:
  class Ending : public EventSource {
   public:
    explicit Ending(FakeHost& host) : host_(host) {}
    bool WaitEvents(InputSink& sink, std::int64_t deadline_ms) override {
      if (host_.script().pending() == 0) return false;
      return host_.script().WaitEvents(sink, deadline_ms);
    }

   private:
    FakeHost& host_;
  };
  Ending ending_;
};

struct Heard {
  MessageId m;
  WParam wp;
  LParam lp;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() : ws_(host_, host_.clock()) {
    RegisterControlClasses(ws_, &clipboard_);
    WindowClass wc;
    wc.name = "Parent";
    wc.proc = [this](WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) -> LResult {
      if (m == msg::kCommand || m == msg::kSysCommand || m == msg::kInitMenu || m == msg::kInitMenuPopup ||
          m == msg::kMenuSelect) {
        heard_.push_back({m, wp, lp});
      }
      if (m == msg::kCommand) {
        if (on_command_) on_command_(wp, lp);
        return 0;
      }
      return ws.DefWindowProc(w, m, wp, lp);
    };
    ws_.RegisterClass(wc);
    CreateParams p;
    p.class_name = "Parent";
    p.title = "Main";
    p.style = ws_style::kOverlapped | ws_style::kCaption | ws_style::kSysMenu | ws_style::kVisible |
              ws_style::kThickFrame | ws_style::kMinimizeBox | ws_style::kMaximizeBox;
    p.rect = {20, 20, 420, 320};
    parent_ = ws_.CreateWindow(p);
  }

  WindowId Control(const std::string& cls, Style style, Rect r, int id, const std::string& text = "") {
    CreateParams p;
    p.class_name = cls;
    p.title = text;
    p.style = style | ws_style::kChild | ws_style::kVisible;
    p.rect = r;
    p.parent = parent_;
    p.id = id;
    WindowId w = ws_.CreateWindow(p);
    ws_.SendToBottom(w);
    return w;
  }

  // The notification codes the parent heard from control id, in order.
  std::vector<int> Codes(int id) const {
    std::vector<int> out;
    for (const Heard& h : heard_) {
      if (h.m == msg::kCommand && static_cast<int>(h.wp) == id) out.push_back(HighWord(h.lp));
    }
    return out;
  }

  std::int64_t NextTick() { return ++tick_; }

  // Queues a key press and release (with the modifiers held around it) in
  // the script.
  void ScriptKey(int vk, std::string text = "", Modifiers mods = {}) {
    auto mod = [&](int k, bool down) { host_.script().Key(NextTick(), KeyEvent{k, down, false, "", mods}); };
    if (mods.shift) mod(key::kShift, true);
    if (mods.control) mod(key::kControl, true);
    if (mods.alt) mod(key::kAlt, true);
    host_.script().Key(NextTick(), KeyEvent{vk, true, false, text, mods});
    host_.script().Key(NextTick(), KeyEvent{vk, false, false, "", mods});
    if (mods.alt) mod(key::kAlt, false);
    if (mods.control) mod(key::kControl, false);
    if (mods.shift) mod(key::kShift, false);
  }
  void ScriptText(const std::string& s) {
    for (char c : s) {
      int vk = (c >= 'a' && c <= 'z') ? c - 'a' + key::kA : (c >= 'A' && c <= 'Z') ? c - 'A' + key::kA
               : (c >= '0' && c <= '9') ? c : c == ' ' ? key::kSpace : 0xBA;
      ScriptKey(vk, std::string(1, c));
    }
  }
  void ScriptMouse(MouseEvent::Kind kind, Point desktop, MouseButton b = MouseButton::kLeft, Modifiers mods = {}) {
    host_.script().Mouse(NextTick(), MouseEvent{kind, b, desktop, mods});
  }
  void ScriptClick(Point desktop) {
    ScriptMouse(MouseEvent::Kind::kDown, desktop);
    ScriptMouse(MouseEvent::Kind::kUp, desktop);
  }
  // Runs the program's own loop until the script has run out.
  void Pump() {
    Message m;
    while (ws_.Get(m) == Wait::kMessage) {
      ws_.Translate(m);
      ws_.Dispatch(m);
    }
  }
  Point At(WindowId w, Point client) { return ws_.ClientToDesktop(w, client); }

  UiTestHost host_;
  WindowSystem ws_;
  MemoryClipboard clipboard_;
  WindowId parent_ = 0;
  std::vector<Heard> heard_;
  std::function<void(WParam, LParam)> on_command_;  // called for each command the parent gets
  std::int64_t tick_ = 0;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_UI_TEST_FIXTURE_H_
