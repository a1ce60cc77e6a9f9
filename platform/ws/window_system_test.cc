/*
 * Runs a window system against a fake host and checks the exact messages, rectangles and return
 * values that come out. A test creates windows, queues keyboard and mouse input in the host's
 * script, takes the resulting messages with Get or Peek, and dispatches them to a window procedure
 * that logs them. Time is the host's clock, which a wait moves forward to the moment it ends, so
 * timer and blink times compare exactly. Window ids count up from 1 in creation order within a
 * fixture, and expected strings such as "1:create" rely on that. Activation, painting and creation
 * leave messages behind, so many tests pump and clear the log before the step they measure.
 */
#include "platform/ws/window_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ws/recording_surface.h"
#include "platform/ws/window_internal.h"

namespace kr::ws {
namespace {

// The table is a function-local static, built on the first call and shared from then on, so
// handing out a reference is sound. It has to list a message only if a test compares it by name.
const std::map<MessageId, std::string>& Names() {
  static const std::map<MessageId, std::string> names = {
      {msg::kCreate, "create"},         {msg::kDestroy, "destroy"},
      {msg::kMove, "move"},             {msg::kSize, "size"},
      {msg::kActivate, "activate"},     {msg::kSetFocus, "setfocus"},
      {msg::kKillFocus, "killfocus"},   {msg::kEnable, "enable"},
      {msg::kPaint, "paint"},           {msg::kClose, "close"},
      {msg::kShowWindow, "show"},       {msg::kNcCreate, "nccreate"},
      {msg::kNcDestroy, "ncdestroy"},   {msg::kNcActivate, "ncactivate"},
      {msg::kMouseActivate, "mouseactivate"},
      {msg::kKeyDown, "keydown"},       {msg::kKeyUp, "keyup"},
      {msg::kChar, "char"},             {msg::kSysKeyDown, "syskeydown"},
      {msg::kSysChar, "syschar"},       {msg::kTimer, "timer"},
      {msg::kCommand, "command"},       {msg::kSysCommand, "syscommand"},
      {msg::kVScroll, "vscroll"},       {msg::kLButtonDown, "lbuttondown"},
      {msg::kLButtonUp, "lbuttonup"},   {msg::kMouseMove, "mousemove"},
      {msg::kNcLButtonDown, "nclbuttondown"},
      {msg::kEraseBackground, "erase"}, {msg::kNcPaint, "ncpaint"},
      {msg::kUser, "user"},
  };
  return names;
}

// An id without an entry comes out as its decimal number, so a trace or a failure text stays
// readable for messages such as msg::kUser + 1.
std::string Name(MessageId m) {
  auto it = Names().find(m);
  return it != Names().end() ? it->second : std::to_string(m);
}

// One message as the procedure received it. The parameters are kept as bare values: where lp is
// really a pointer, as with kGetMinMaxInfo, what it points at is not saved, so tests that need the
// contents look at them in the hook instead.
struct Logged {
  WindowId w;
  MessageId m;
  WParam wp;
  LParam lp;
};

// A window system on the fake host, with one class ("Rec") whose procedure
// logs every message and then asks the test's hook, then DefWindowProc.
class WindowSystemTest : public ::testing::Test {
 protected:
  using Hook = std::function<std::optional<LResult>(WindowId, MessageId, WParam, LParam)>;

  // The options are a parameter so that derived fixtures can lower limits before the system
  // exists. The procedure captures this, and it can use log_ and hook_ from the start because both
  // members are built before the constructor's body registers the class. It reads hook_ afresh on
  // each message, so a test may swap the hook between steps.
  explicit WindowSystemTest(WindowSystemOptions options = {}) : ws_(host_, host_.clock(), options) {
    WindowClass wc;
    wc.name = "Rec";
    // Twelve bytes of window words: the test of GetWord and SetWord stores at offsets 0 and 4 and
    // expects offset 12, the first one past the end, to be refused.
    wc.extra_bytes = 12;
    wc.style = cs_style::kDblClks;
    wc.proc = [this](WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) -> LResult {
      // Logged before the hook runs, so when a hook sends further messages the outer one still
      // comes first in a trace. The order in the log is the order in which calls began, not the
      // order in which they ended.
      log_.push_back({w, m, wp, lp});
      if (hook_) {
        // An engaged optional is the final answer and keeps DefWindowProc out; nullopt lets the
        // message go on. The optional is needed because 0 is itself a real answer, for instance to
        // kCreate or kMouseActivate handlers that want to override the default.
        if (auto r = hook_(w, m, wp, lp)) return *r;
      }
      return ws.DefWindowProc(w, m, wp, lp);
    };
    EXPECT_TRUE(ws_.RegisterClass(wc));
  }

  // Gives the new window's id, or 0 when creation is refused. The class is asked for as "rec"
  // although it was registered as "Rec", so every test that uses this also depends on class names
  // being matched without regard to case. For a child window the rectangle is relative to the
  // parent's client area.
  WindowId Make(Style style, Rect r, WindowId parent = 0, int id = 0, std::string title = "T") {
    CreateParams p;
    p.class_name = "rec";
    p.title = std::move(title);
    p.style = style;
    p.rect = r;
    p.parent = parent;
    p.id = id;
    return ws_.CreateWindow(p);
  }

  // The logged messages of the given kinds as "window:name" strings, then
  // forgets the log.
  std::vector<std::string> Trace(std::set<MessageId> kinds) {
    std::vector<std::string> out;
    for (const Logged& l : log_) {
      if (kinds.count(l.m)) out.push_back(std::to_string(l.w) + ":" + Name(l.m));
    }
    // Messages of kinds that were not asked for are thrown away too. A second call for the same
    // stretch returns nothing, so a test that needs parameters as well as names walks log_ itself,
    // or asks for all its kinds in one call.
    log_.clear();
    return out;
  }

  // Takes and dispatches messages until the script runs out.
  void Pump() {
    Message m;
    // Every result other than kMessage ends the loop, so both an exhausted script and a quit stop
    // it. Get also hands out kPaint while a shown window has an invalid area, which is why tests
    // pump once after creating windows: it gets the first paint out of the way.
    while (ws_.Get(m) == Wait::kMessage) {
      ws_.Translate(m);
      ws_.Dispatch(m);
    }
  }

  RecordingSurface& CanvasOf(WindowId w) {
    for (const Layer& l : host_.layers()) {
      if (l.position.x == ws_.DesktopRect(w).left && l.position.y == ws_.DesktopRect(w).top) {
        return *const_cast<RecordingSurface*>(static_cast<const RecordingSurface*>(l.canvas));
      }
    }
    ADD_FAILURE() << "no layer for window " << w;
    return *const_cast<RecordingSurface*>(static_cast<const RecordingSurface*>(host_.layers().at(0).canvas));
  }

  static MouseEvent Mouse(MouseEvent::Kind kind, Point p, MouseButton b = MouseButton::kLeft) {
    MouseEvent e;
    e.kind = kind;
    // A move is sent without a button whatever the caller passed, so the default of kLeft can
    // serve presses, releases and double clicks alone.
    e.button = kind == MouseEvent::Kind::kMove ? MouseButton::kNone : b;
    e.pos = p;
    return e;
  }

  // The text is what the host says the key typed. Left empty, the character is worked out by the
  // window system from the key and the Shift state, which the translation test uses for 'B' and
  // 'C'.
  static KeyEvent Key(int vk, bool down, std::string text = {}) {
    KeyEvent e;
    e.vk = vk;
    e.down = down;
    e.text = std::move(text);
    return e;
  }

  // The style most frame tests use. Its sizing border is 4 thick and its caption takes 19 plus a
  // line, so without a menu bar the client area starts at 4,24 inside the window; many of the
  // coordinates below come from that.
  static constexpr Style kFramed = ws_style::kCaption | ws_style::kSysMenu | ws_style::kThickFrame |
                                   ws_style::kMinimizeBox | ws_style::kMaximizeBox;

  // Declared before ws_, which is built from it and its clock. Members go in reverse order, so the
  // host is still there when the window system's destructor gives up a pointer confinement through
  // it.
  FakeHost host_;
  WindowSystem ws_;
  std::vector<Logged> log_;
  Hook hook_;
};

// ---- Windows -------------------------------------------------------------------------

TEST_F(WindowSystemTest, CreationSendsItsMessagesInOrderAndAVisibleTopLevelWindowIsActivated) {
  // The size and move messages come before the window is shown, and activation comes last, with
  // the focus following it. The expected strings also pin the first window's id to 1.
  WindowId w = Make(ws_style::kVisible | kFramed, {10, 10, 210, 110});
  ASSERT_NE(w, 0);
  EXPECT_EQ(Trace({msg::kNcCreate, msg::kCreate, msg::kSize, msg::kMove, msg::kShowWindow,
                   msg::kNcActivate, msg::kActivate, msg::kSetFocus}),
            (std::vector<std::string>{"1:nccreate", "1:create", "1:size", "1:move", "1:show",
                                      "1:ncactivate", "1:activate", "1:setfocus"}));
  EXPECT_EQ(ws_.ActiveWindow(), w);
  EXPECT_EQ(ws_.Focus(), w);
  // A hidden child is created without activation or showing.
  WindowId c = Make(ws_style::kChild, {0, 0, 50, 20}, w, 7);
  EXPECT_EQ(Trace({msg::kShowWindow, msg::kActivate, msg::kSetFocus, msg::kCreate}),
            (std::vector<std::string>{"2:create"}));
  EXPECT_EQ(ws_.Parent(c), w);
  // The 7 is the id given at creation and is looked up among the children of one parent; it is
  // separate from the WindowId that the call returns.
  EXPECT_EQ(ws_.ChildById(w, 7), c);
  EXPECT_FALSE(ws_.IsVisible(c));
}

TEST_F(WindowSystemTest, TheSizeAndMoveMessagesCarryTheClientArea) {
  WindowId w = Make(ws_style::kCaption | ws_style::kBorder, {10, 20, 110, 120});
  // kSize packs the client width into the low word and the height into the high word, while kMove
  // packs where the client area's corner lies on the desktop. That corner is the window's 10,20
  // plus the offset of the client area inside the window, hence the sums below.
  Rect client = ws_.ClientRectInWindow(w);
  for (const Logged& l : log_) {
    if (l.m == msg::kSize) {
      EXPECT_EQ(LowWord(l.lp), client.width());
      EXPECT_EQ(HighWord(l.lp), client.height());
    }
    if (l.m == msg::kMove) {
      EXPECT_EQ(LowWord(l.lp), 10 + client.left);
      EXPECT_EQ(HighWord(l.lp), 20 + client.top);
    }
  }
  // The reverse calculation: putting the frame back around the client size must give the outer
  // size the window was made with, 110 - 10 by 120 - 20.
  EXPECT_EQ(ws_.WindowSizeForClient(ws_style::kCaption | ws_style::kBorder, client.size()),
            (Size{100, 100}));
}

TEST_F(WindowSystemTest, RefusedCreationsLeaveNoWindow) {
  struct Case {
    MessageId refuse_at;
    LResult answer;
  };
  // The two creation messages are refused with different answers: 0 stops at kNcCreate, but
  // kCreate needs -1. The hook returns nullopt for everything else, so the rest of the creation
  // takes its normal course.
  for (Case c : {Case{msg::kNcCreate, 0}, Case{msg::kCreate, -1}}) {
    hook_ = [c](WindowId, MessageId m, WParam, LParam) -> std::optional<LResult> {
      if (m == c.refuse_at) return c.answer;
      return std::nullopt;
    };
    EXPECT_EQ(Make(ws_style::kVisible, {0, 0, 10, 10}), 0) << Name(c.refuse_at);
    std::vector<std::string> t = Trace({msg::kNcDestroy});
    // A window refused half-way still gets its last message, and gets it exactly once, so a
    // procedure that sets things up in kNcCreate has one place to release them.
    EXPECT_EQ(t.size(), 1u);
    EXPECT_TRUE(ws_.Children(0).empty());
  }
  // Without this the hook would still be refusing kCreate, and the failures below would prove
  // nothing about the class name or the parent.
  hook_ = nullptr;
  CreateParams p;
  p.class_name = "nothing";
  EXPECT_EQ(ws_.CreateWindow(p), 0);
  // The class is valid now, which leaves the missing parent 999 as the reason for the refusal.
  p.class_name = "Rec";
  p.style = ws_style::kChild;
  p.parent = 999;
  EXPECT_EQ(ws_.CreateWindow(p), 0);
  WindowClass again;
  // Differs from the fixture's "Rec" only in case and so counts as the same class; registering it
  // a second time fails.
  again.name = "REC";
  EXPECT_FALSE(ws_.RegisterClass(again));
}

TEST_F(WindowSystemTest, WindowWordsTitlesAndText) {
  WindowId w = Make(0, {0, 0, 10, 10}, 0, 0, "Orders");
  // SetWord returns the previous value, and words start out as 0. Writing a value that needs a
  // full four bytes at 0 and a negative one at 4 shows that neighbours do not overlap and that the
  // sign survives.
  EXPECT_EQ(ws_.SetWord(w, 0, 0x12345678), 0);
  EXPECT_EQ(ws_.SetWord(w, 4, -3), 0);
  EXPECT_EQ(ws_.SetWord(w, 0, 5), 0x12345678);
  EXPECT_EQ(ws_.GetWord(w, 0), 5);
  EXPECT_EQ(ws_.GetWord(w, 4), -3);
  // One offset before the start, the first one past the twelve bytes, and one far outside. Reading
  // or writing there gives 0, the same as a word that was never set, so the result alone does not
  // tell a caller that the offset was bad.
  for (int bad : {-1, 12, 1000}) {
    EXPECT_EQ(ws_.SetWord(w, bad, 9), 0);
    EXPECT_EQ(ws_.GetWord(w, bad), 0);
  }
  char buf[4];
  // A buffer of four takes three characters and the terminator, and the result counts the
  // characters only: "Orders" becomes "Ord" with an answer of 3. The full length, 6, has to be
  // asked for separately.
  EXPECT_EQ(ws_.Send(w, msg::kGetText, sizeof buf, reinterpret_cast<LParam>(buf)), 3);
  EXPECT_STREQ(buf, "Ord");
  EXPECT_EQ(ws_.Send(w, msg::kGetTextLength), 6);
  ws_.Send(w, msg::kSetText, 0, reinterpret_cast<LParam>("Customers"));
  EXPECT_EQ(ws_.Title(w), "Customers");
}

// ---- Messages ------------------------------------------------------------------------

TEST_F(WindowSystemTest, GetTakesQueuedMessagesInOrderThroughRangeAndWindowFilters) {
  // Both windows are hidden, so no paint message can mix with the posted ones. Five messages are
  // queued, one of them for window 0, which belongs to no window.
  WindowId a = Make(0, {0, 0, 10, 10});
  WindowId b = Make(0, {0, 0, 10, 10});
  ASSERT_TRUE(ws_.Post(a, msg::kUser, 1));
  ASSERT_TRUE(ws_.Post(b, msg::kChar, 'x'));
  ASSERT_TRUE(ws_.Post(a, msg::kKeyDown, key::kF1));
  ASSERT_TRUE(ws_.Post(b, msg::kPrivateClose));
  ASSERT_TRUE(ws_.Post(0, msg::kPrivateCommand, 3));
  EXPECT_FALSE(ws_.Post(999, msg::kUser));
  Message m;
  // Peeking leaves the message in place.
  ASSERT_TRUE(ws_.Peek(m, {0, msg::kKeyFirst, msg::kKeyLast}, pm::kNoRemove));
  // Window 0 in a filter admits messages for every window. The kChar for b was posted before the
  // kKeyDown for a and both are in the key range, so the older one is found.
  EXPECT_EQ(m.message, msg::kChar);
  // Naming window a skips b's earlier kChar and leaves it where it was in the queue.
  ASSERT_TRUE(ws_.Peek(m, {a, msg::kKeyFirst, msg::kKeyLast}, pm::kRemove));
  EXPECT_EQ(m.message, msg::kKeyDown);
  ASSERT_TRUE(ws_.Peek(m, {0, msg::kPrivateFirst, msg::kPrivateLast}, pm::kRemove));
  EXPECT_EQ(m.message, msg::kPrivateClose);
  // kPrivateCommand is still queued but was posted to window 0, and a filter on a particular
  // window does not take it.
  EXPECT_FALSE(ws_.Peek(m, {a, msg::kPrivateFirst, msg::kPrivateLast}, pm::kRemove));
  std::vector<MessageId> rest;
  while (ws_.Peek(m, {}, pm::kRemove)) rest.push_back(m.message);
  // Taking messages out of the middle does not disturb the others: what is left comes out in the
  // order it was posted.
  EXPECT_EQ(rest, (std::vector<MessageId>{msg::kUser, msg::kChar, msg::kPrivateCommand}));
}

TEST_F(WindowSystemTest, PollingTakesTheHostInputDueNowWithoutWaitingForLaterInput) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 10, 10});
  ws_.SetFocus(w);
  // The clock stands at 50, when the first key is due; the second waits in the script until 400.
  host_.clock().Set(50);
  host_.script().Key(50, Key(key::kF1, true));
  host_.script().Key(400, Key(key::kF1 + 1, true));
  EXPECT_TRUE(ws_.PollInput());
  Message m;
  ASSERT_TRUE(ws_.Peek(m, {0, msg::kKeyDown, msg::kKeyDown}, pm::kRemove));
  EXPECT_EQ(m.wparam, static_cast<WParam>(key::kF1));
  // True does not mean that input arrived. This second poll also succeeds, though the next key
  // lies 350 ms ahead and nothing is queued.
  EXPECT_TRUE(ws_.PollInput());
  EXPECT_FALSE(ws_.Peek(m, {0, msg::kKeyDown, msg::kKeyDown}, pm::kRemove)) << "F2 is not due yet";
  EXPECT_EQ(host_.clock().NowMs(), 50) << "a poll does not wait";
  // A poll asks the host with the present time as its deadline, which is how it picks up what is
  // due without letting the clock move on.
  EXPECT_EQ(host_.script().deadlines().back(), 50);
}

TEST_F(WindowSystemTest, QuitComesAfterTheQueuedMessagesAndOnlyWhenTheRangeAdmitsIt) {
  WindowId w = Make(0, {0, 0, 10, 10});
  ws_.Post(w, msg::kUser);
  // The quit is posted after kUser and carries its exit code. It is handed out when no posted
  // message is left to take, and then as the result kQuit instead of an ordinary message.
  ws_.PostQuit(7);
  Message m;
  EXPECT_EQ(ws_.Get(m), Wait::kMessage);
  EXPECT_EQ(m.message, msg::kUser);
  // A filter on key messages does not admit the quit, and this failed look leaves it pending for
  // the unfiltered Get that follows.
  EXPECT_FALSE(ws_.Peek(m, {0, msg::kKeyFirst, msg::kKeyLast}, pm::kRemove));
  EXPECT_EQ(ws_.Get(m), Wait::kQuit);
  EXPECT_EQ(m.wparam, 7u);
  // The quit was used up by the Get above, so it is reported once. A loop that takes one on behalf
  // of an outer loop has to post it again.
  EXPECT_FALSE(ws_.Peek(m, {}, pm::kRemove));
}

TEST_F(WindowSystemTest, SendInsideSendReturnsEachAnswerToItsCaller) {
  WindowId a = Make(0, {0, 0, 10, 10});
  WindowId b = Make(0, {0, 0, 10, 10});
  std::vector<int> depths;
  // Each level sends to the other window with a wp one lower and then appends its own digit. From
  // wp 3 the answers on the way back are 1, then 1 * 10 + 1 = 11, then 112, then 1123, so a lost
  // or mixed-up answer would show in the number. The depth counts the sends under way, 1 to 4.
  hook_ = [&](WindowId w, MessageId m, WParam wp, LParam) -> std::optional<LResult> {
    if (m != msg::kUser) return std::nullopt;
    depths.push_back(ws_.send_depth());
    if (wp == 0) return 1;
    LResult inner = ws_.Send(w == a ? b : a, msg::kUser, wp - 1);
    return inner * 10 + static_cast<LResult>(wp);
  };
  log_.clear();
  EXPECT_EQ(ws_.Send(a, msg::kUser, 3), 1123);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Trace({msg::kUser}), (std::vector<std::string>{"1:user", "2:user", "1:user", "2:user"}));
  EXPECT_EQ(ws_.send_depth(), 0);
}

// Lowers the limit on nested sends. Options is static because it is called for the base class's
// argument, before any part of this object has been built.
class ShallowSendTest : public WindowSystemTest {
 protected:
  ShallowSendTest() : WindowSystemTest(Options()) {}
  static WindowSystemOptions Options() {
    WindowSystemOptions o;
    o.send_depth_limit = 16;
    return o;
  }
};

TEST_F(ShallowSendTest, EndlessSendingStopsAtTheDepthLimit) {
  WindowId a = Make(0, {0, 0, 10, 10});
  int calls = 0;
  // Each call sends to its own window again and adds 1 to the answer, so nothing here ends the
  // recursion but the limit. The send past the sixteenth returns 0 without reaching the procedure,
  // and sixteen levels each add 1, giving 16. The depth must then be back at 0 or later sends
  // would be cut short.
  hook_ = [&](WindowId w, MessageId m, WParam, LParam) -> std::optional<LResult> {
    if (m != msg::kUser) return std::nullopt;
    ++calls;
    return ws_.Send(w, msg::kUser) + 1;
  };
  EXPECT_EQ(ws_.Send(a, msg::kUser), 16);
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(ws_.send_depth(), 0);
}

// A queue of 24 messages, small enough for a test to fill. The options come from a static
// function, as in the fixture above, since the base class is built first.
class SmallQueueTest : public WindowSystemTest {
 protected:
  SmallQueueTest() : WindowSystemTest(Options()) {}
  static WindowSystemOptions Options() {
    WindowSystemOptions o;
    o.queue_capacity = 24;
    return o;
  }
};

TEST_F(SmallQueueTest, PostingFailsPastTheCapacityAndInputIsCountedAsLost) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 50, 50});
  int posted = 0;
  // Thirty posts with room for 24: those from 'a' to 'x' are accepted and the last six fail. The
  // window is visible, yet its pending paint takes up no place in the queue.
  for (int i = 0; i < 30; ++i) posted += ws_.Post(w, msg::kChar, 'a' + i) ? 1 : 0;
  EXPECT_EQ(posted, 24);
  host_.script().Key(0, Key('Q', true, "q"));
  Message m;
  // The key reaches the system while the queue is full, so it has nowhere to go. It is counted in
  // dropped_input, and the wait runs to its deadline of 10 because no kKeyDown ever becomes
  // available.
  EXPECT_EQ(ws_.Get(m, {0, msg::kKeyDown, msg::kKeyDown}, 10), Wait::kTimeout);
  EXPECT_EQ(ws_.dropped_input(), 1u);
  // The characters come out as they went in.
  std::string got;
  while (ws_.Peek(m, {0, msg::kChar, msg::kChar}, pm::kRemove)) got += static_cast<char>(m.wparam);
  // A full queue turns away the newest messages and keeps the ones it has.
  EXPECT_EQ(got, "abcdefghijklmnopqrstuvwx");
}

TEST_F(WindowSystemTest, TranslateQueuesTheKeysCharacterToBeTakenNext) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 50, 50});
  host_.script().Key(0, Key('A', true, "a"));
  host_.script().Key(0, Key('B', true));  // no text from the host: the plain layout's
  host_.script().Key(0, Key(key::kShift, true));
  host_.script().Key(0, Key('C', true));
  host_.script().Key(0, Key(key::kF1, true));
  std::string chars;
  std::vector<std::string> order;
  Message m;
  // All five keys are due at time 0, yet each character is taken directly after the key that made
  // it, ahead of the keys behind. Shift and F1 give no character, and because Shift is never
  // released the 'C' comes out as a capital. Translate also sees the kChar messages and makes
  // nothing further of them.
  while (ws_.Get(m, {0, msg::kKeyFirst, msg::kKeyLast}) == Wait::kMessage) {
    ws_.Translate(m);
    order.push_back(Name(m.message));
    if (m.message == msg::kChar) chars += static_cast<char>(m.wparam);
    EXPECT_EQ(m.window, w);
  }
  EXPECT_EQ(chars, "abC");
  EXPECT_EQ(order, (std::vector<std::string>{"keydown", "char", "keydown", "char", "keydown",
                                             "keydown", "char", "keydown"}));
}

TEST_F(WindowSystemTest, AltKeysAndF10AreSystemKeysAndAltF4Closes) {
  WindowId w = Make(ws_style::kVisible | kFramed, {0, 0, 100, 100});
  host_.script().Key(0, Key(key::kF10, true));
  host_.script().Key(0, Key(key::kAlt, true));
  host_.script().Key(0, Key('X', true, "x"));
  Message m;
  std::vector<std::string> got;
  // Messages are translated but not dispatched here, so DefWindowProc gets no chance to act on F10
  // or Alt. Holding Alt turns the X into a system key, and its character arrives as kSysChar.
  while (ws_.Get(m, {0, msg::kKeyFirst, msg::kKeyLast}) == Wait::kMessage) {
    ws_.Translate(m);
    got.push_back(Name(m.message));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"syskeydown", "syskeydown", "syskeydown", "syschar"}));
  // This is F4, three keys after F1. The script never released Alt, so together they make Alt+F4,
  // and this time Pump dispatches, which lets the command run through to closing the window.
  host_.script().Key(0, Key(key::kF1 + 3, true));
  log_.clear();
  Pump();
  EXPECT_FALSE(ws_.IsWindow(w));
  EXPECT_EQ(Trace({msg::kSysCommand, msg::kClose, msg::kDestroy}),
            (std::vector<std::string>{"1:syscommand", "1:close", "1:destroy"}));
}

// ---- Timers and waits ------------------------------------------------------------------------

TEST_F(WindowSystemTest, WaitsNeverBlockPastTheNextTimerAndEndAtTheirDeadline) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 50, 50});
  ASSERT_EQ(ws_.SetTimer(w, 1, 300), 1u);
  host_.script().Key(1000, Key('A', true, "a"));
  Message m;
  // The last argument is a point on the clock, not a length of time. The timer is due at 300, well
  // before 5000, so the wait is cut off there and returns the timer message.
  ASSERT_EQ(ws_.Get(m, {}, 5000), Wait::kMessage);
  EXPECT_EQ(m.message, msg::kTimer);
  EXPECT_EQ(host_.clock().NowMs(), 300);
  // Called at 300 and ended at 500, a wait of 200 ms: that is the proof that the argument is an
  // absolute time.
  EXPECT_EQ(ws_.Get(m, {}, 500), Wait::kTimeout);  // rearmed for 600
  EXPECT_EQ(host_.clock().NowMs(), 500);
  ASSERT_EQ(ws_.Get(m), Wait::kMessage);
  EXPECT_EQ(m.message, msg::kTimer);
  EXPECT_EQ(host_.clock().NowMs(), 600);
  EXPECT_TRUE(ws_.KillTimer(w, 1));
  ASSERT_EQ(ws_.Get(m), Wait::kMessage);
  EXPECT_EQ(m.message, msg::kKeyDown);
  EXPECT_EQ(host_.clock().NowMs(), 1000);
  EXPECT_EQ(ws_.Get(m), Wait::kNoMoreInput);
  // What the host was asked to wait for, one entry per Get: the timer at 300, the caller's 500,
  // the rearmed timer at 600. Once the timer is killed nothing bounds the last two waits; the
  // first of them gets the key at 1000 and the second finds the script empty.
  EXPECT_EQ(host_.script().deadlines(), (std::vector<std::int64_t>{300, 500, 600, kNoDeadline, kNoDeadline}));
}

TEST_F(WindowSystemTest, TimersAreTakenAfterPaintAndTheirProceduresRunOnDispatch) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 50, 50});
  Pump();
  int fired = 0;
  // A timer without a window gets an id picked by the system, which must not be 0. Its procedure
  // is called by Dispatch with window 0 and the clock's present time.
  std::uintptr_t id = ws_.SetTimer(0, 0, 100, [&](WindowId tw, std::uintptr_t, std::int64_t now) {
    EXPECT_EQ(tw, 0);
    EXPECT_EQ(now, 100);
    ++fired;
  });
  ASSERT_NE(id, 0u);
  ws_.SetTimer(w, 5, 100);
  // Both timers are now due, and the invalid area and the posted message are added afterwards. The
  // order they come out in therefore shows priority, not age.
  host_.clock().Set(100);
  ws_.Invalidate(w);
  ws_.Post(w, msg::kUser);
  Message m;
  std::vector<std::string> order;
  // The count is checked before Peek, so after four messages the loop stops without removing a
  // fifth, and the Peek below would find it.
  for (int i = 0; i < 4 && ws_.Peek(m, {}, pm::kRemove); ++i) {
    order.push_back(Name(m.message));
    ws_.Dispatch(m);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"user", "paint", "timer", "timer"}));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(ws_.Peek(m, {}, pm::kRemove));  // both rearmed, nothing invalid
  // A timer filter on another window does not take this one, nor wait for it.
  WindowId other = Make(0, {0, 0, 5, 5});
  EXPECT_EQ(ws_.Get(m, {other, 0, 0}, 150), Wait::kTimeout);
  EXPECT_EQ(host_.script().deadlines().back(), 150);
}

// ---- Focus and activation ---------------------------------------------------------------------

class FocusTest : public WindowSystemTest {
 protected:
  // Two framed windows, each with one child, numbered a 1, a1 2, b 3 and b1 4 in the traces. b is
  // made last and so is active and on top; it covers a from 50,50 on. The log is cleared so that
  // tests begin without the creation messages.
  void SetUp() override {
    a_ = Make(ws_style::kVisible | kFramed, {0, 0, 200, 200});
    a1_ = Make(ws_style::kVisible | ws_style::kChild, {10, 10, 50, 30}, a_, 1);
    b_ = Make(ws_style::kVisible | kFramed, {50, 50, 250, 250});
    b1_ = Make(ws_style::kVisible | ws_style::kChild, {10, 10, 50, 30}, b_, 1);
    log_.clear();
  }
  WindowId a_ = 0, a1_ = 0, b_ = 0, b1_ = 0;
};

TEST_F(FocusTest, FocusInAnotherTopLevelWindowActivatesItFirst) {
  ASSERT_EQ(ws_.ActiveWindow(), b_);
  ws_.SetFocus(b1_);
  log_.clear();
  // Returns the window that had the focus before the call, although a itself holds it for a moment
  // on the way, as the trace shows.
  EXPECT_EQ(ws_.SetFocus(a1_), b1_);
  EXPECT_EQ(ws_.ActiveWindow(), a_);
  EXPECT_EQ(ws_.Focus(), a1_);
  EXPECT_EQ(ws_.Children(0).front(), a_);  // activation brings it to the top
  // First b is told it is going inactive, then a that it is active. Activation gives the focus to
  // a itself, taking it from b1, and only then does it move on to a1. A window in between thus
  // gets a kSetFocus and a kKillFocus for one call.
  EXPECT_EQ(Trace({msg::kActivate, msg::kNcActivate, msg::kSetFocus, msg::kKillFocus}),
            (std::vector<std::string>{"3:ncactivate", "3:activate", "1:ncactivate", "1:activate",
                                      "4:killfocus", "1:setfocus", "1:killfocus", "2:setfocus"}));
}

TEST_F(FocusTest, ActivationTellsEachSideTheOtherWindowAndWhetherItIsMinimised) {
  ASSERT_EQ(ws_.ActiveWindow(), b_);
  // Makes a an icon while b stays active, so that the two sides of the activation below differ in
  // their minimised flag.
  ws_.ShowWindow(a_, show::kShowMinNoActive);
  ASSERT_TRUE(ws_.IsIconic(a_));
  log_.clear();
  ws_.SetActiveWindow(a_);
  std::vector<Logged> activations;
  for (const Logged& l : log_) {
    if (l.m == msg::kActivate) activations.push_back(l);
  }
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].w, b_);
  // The flag describes the window being told, not the other one: b is not minimised and a is. Each
  // message names the other side in lp.
  EXPECT_EQ(activations[0].wp, ActivateWParam(active::kInactive, false));
  EXPECT_EQ(activations[0].lp, static_cast<LParam>(a_));
  EXPECT_EQ(activations[1].w, a_);
  EXPECT_EQ(activations[1].wp, ActivateWParam(active::kActive, true));
  // The state stands alone in the low word, so code that looks only there gets kActive even with
  // the minimised flag set.
  EXPECT_EQ(LowWord(static_cast<std::intptr_t>(activations[1].wp)), active::kActive);
  EXPECT_EQ(activations[1].lp, static_cast<LParam>(b_));
  // The last window going leaves nobody to tell.
  ws_.DestroyWindow(b_);
  log_.clear();
  ASSERT_EQ(ws_.ActiveWindow(), a_);
  ws_.DestroyWindow(a_);
  int told = 0;
  for (const Logged& l : log_) {
    if (l.m != msg::kActivate) continue;
    ++told;
    EXPECT_EQ(l.w, a_);
    EXPECT_EQ(l.wp, ActivateWParam(active::kInactive, true));
    // No window is left to take over, so lp is 0. a was never restored, hence the minimised flag
    // is still set in its last message.
    EXPECT_EQ(l.lp, 0);
  }
  EXPECT_EQ(told, 1);
}

TEST_F(FocusTest, HiddenAndDisabledWindowsRefuseFocusAndActivation) {
  ws_.SetFocus(b1_);
  ws_.ShowWindow(a1_, show::kHide);
  EXPECT_EQ(ws_.SetFocus(a1_), 0);
  ws_.EnableWindow(a_, false);
  EXPECT_EQ(ws_.SetActiveWindow(a_), 0);
  EXPECT_EQ(ws_.SetFocus(a_), 0);
  // The refused calls returned 0 and changed nothing: focus and activation stay where they were.
  EXPECT_EQ(ws_.Focus(), b1_);
  EXPECT_EQ(ws_.ActiveWindow(), b_);
}

TEST_F(FocusTest, DisablingOrHidingTheFocusTakesItAway) {
  ws_.SetFocus(b1_);
  // The result tells whether the window was disabled before the call: false here, then true when
  // it is enabled again. The focus is in the child b1, so disabling a window has to take the focus
  // from its descendants as well.
  EXPECT_FALSE(ws_.EnableWindow(b_, false));  // was enabled
  EXPECT_EQ(ws_.Focus(), 0);
  EXPECT_TRUE(ws_.EnableWindow(b_, true));
  ws_.SetFocus(b1_);
  log_.clear();
  ws_.ShowWindow(b_, show::kHide);
  // Hiding the active window passes activation to the next one, and the focus goes straight from
  // b1 to a with one message on each side.
  EXPECT_EQ(ws_.ActiveWindow(), a_);
  EXPECT_EQ(ws_.Focus(), a_);
  EXPECT_EQ(Trace({msg::kKillFocus, msg::kSetFocus}), (std::vector<std::string>{"4:killfocus", "1:setfocus"}));
}

TEST_F(FocusTest, AnIconicActiveWindowHasNoFocusAndRestoringBringsItBack) {
  ws_.SetFocus(b1_);
  ws_.ShowWindow(b_, show::kShowMinimized);
  EXPECT_TRUE(ws_.IsIconic(b_));
  EXPECT_EQ(ws_.ActiveWindow(), b_);
  EXPECT_EQ(ws_.Focus(), 0);
  // An icon is 32 by 32, whatever size the window had. The old rectangle is remembered and comes
  // back on restore.
  EXPECT_EQ(ws_.WindowRect(b_).size(), (Size{32, 32}));
  // Keys with no focus go to the active window as system keys.
  host_.script().Key(0, Key('A', true, "a"));
  Message m;
  ASSERT_EQ(ws_.Get(m, {0, msg::kKeyFirst, msg::kKeyLast}), Wait::kMessage);
  EXPECT_EQ(m.message, msg::kSysKeyDown);
  EXPECT_EQ(m.window, b_);
  ws_.ShowWindow(b_, show::kRestore);
  EXPECT_EQ(ws_.WindowRect(b_), (Rect{50, 50, 250, 250}));
  // The focus returns to b itself and not to b1, which held it before the window was minimised. A
  // program that wants its child focused again has to do that when it gets the focus.
  EXPECT_EQ(ws_.Focus(), b_);
  // Maximising fills the desktop with the frame outside, as agreed.
  hook_ = [](WindowId, MessageId m, WParam, LParam lp) -> std::optional<LResult> {
    // The hook alters the height alone and then returns nullopt, so the rest of the proposal
    // stands. The window starts at -4,-4 to push its frame off the desktop; its height of 300 ends
    // it at 296, and its width of 648 is 640 plus a 4 wide frame on both sides.
    if (m == msg::kGetMinMaxInfo) reinterpret_cast<MinMaxInfo*>(lp)->max_size.height = 300;
    return std::nullopt;
  };
  ws_.ShowWindow(b_, show::kShowMaximized);
  EXPECT_TRUE(ws_.IsZoomed(b_));
  EXPECT_EQ(ws_.WindowRect(b_), (Rect{-4, -4, 644, 296}));
  ws_.ShowWindow(b_, show::kRestore);
  EXPECT_EQ(ws_.WindowRect(b_), (Rect{50, 50, 250, 250}));
  // Minimising hands activation on.
  ws_.ShowWindow(b_, show::kMinimize);
  EXPECT_EQ(ws_.ActiveWindow(), a_);
}

TEST_F(FocusTest, AClickOnAnInactiveWindowAsksAndActivatesBeforeTheClick) {
  // Client 20,40 is 24,64 on the desktop. That is left of b, which starts at 50, and under a1,
  // which ends at client y 30.
  Point inside = ws_.ClientToDesktop(a_, {20, 40});  // clear of b and of a's child
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, inside));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kUp, inside));
  Pump();
  EXPECT_EQ(ws_.ActiveWindow(), a_);
  // The question is put to the clicked window first; then b hears that it is losing activation and
  // a that it is gaining it. Only after that does the press arrive as a client message.
  EXPECT_EQ(Trace({msg::kMouseActivate, msg::kActivate, msg::kLButtonDown, msg::kLButtonUp}),
            (std::vector<std::string>{"1:mouseactivate", "3:activate", "1:activate", "1:lbuttondown",
                                      "1:lbuttonup"}));
  // A window that answers "do not activate, eat the click" keeps b active
  // and gets no click.
  ws_.SetActiveWindow(b_);
  hook_ = [](WindowId, MessageId m, WParam, LParam) -> std::optional<LResult> {
    if (m == msg::kMouseActivate) return mouse_activate::kNoActivateAndEat;
    return std::nullopt;
  };
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, inside));
  log_.clear();
  Pump();
  EXPECT_EQ(ws_.ActiveWindow(), b_);
  EXPECT_TRUE(Trace({msg::kLButtonDown}).empty());
}

// ---- Destruction ---------------------------------------------------------------------------------

TEST_F(WindowSystemTest, DestroyTellsParentsFirstAndFreesChildrenFirst) {
  WindowId p = Make(ws_style::kVisible | kFramed, {0, 0, 300, 300});
  WindowId c1 = Make(ws_style::kVisible | ws_style::kChild, {0, 0, 100, 100}, p, 1);
  WindowId g = Make(ws_style::kVisible | ws_style::kChild, {0, 0, 10, 10}, c1, 2);
  WindowId c2 = Make(ws_style::kVisible | ws_style::kChild, {100, 0, 200, 100}, p, 3);
  // One entry for each kDestroy. It is true when the window still exists at that time and a second
  // DestroyWindow from inside the handler returns false.
  std::vector<bool> alive_at_destroy;
  hook_ = [&](WindowId w, MessageId m, WParam, LParam) -> std::optional<LResult> {
    // Destroying again from inside is refused, not repeated.
    if (m == msg::kDestroy) alive_at_destroy.push_back(ws_.IsWindow(w) && !ws_.DestroyWindow(w));
    return std::nullopt;
  };
  log_.clear();
  EXPECT_TRUE(ws_.DestroyWindow(p));
  // Siblings go top of the z-order first: c2 was made last.
  std::vector<std::string> expected = {
      std::to_string(p) + ":destroy",    std::to_string(c2) + ":destroy",
      std::to_string(c1) + ":destroy",   std::to_string(g) + ":destroy",
      std::to_string(c2) + ":ncdestroy", std::to_string(g) + ":ncdestroy",
      std::to_string(c1) + ":ncdestroy", std::to_string(p) + ":ncdestroy"};
  // There are two full passes. kDestroy goes from each parent down to its children, so a parent
  // can still reach them all; kNcDestroy follows when every window has been told, children before
  // parents, so no window outlives its parent.
  EXPECT_EQ(Trace({msg::kDestroy, msg::kNcDestroy}), expected);
  EXPECT_EQ(alive_at_destroy, std::vector<bool>(4, true));
  for (WindowId w : {p, c1, g, c2}) EXPECT_FALSE(ws_.IsWindow(w));
  EXPECT_FALSE(ws_.DestroyWindow(p));
  EXPECT_EQ(ws_.ActiveWindow(), 0);
  EXPECT_EQ(ws_.Focus(), 0);
}

TEST_F(WindowSystemTest, DestroyReleasesWhatTheWindowHeld) {
  WindowId keep = Make(ws_style::kVisible | kFramed, {0, 0, 100, 100});
  WindowId w = Make(ws_style::kVisible | kFramed, {200, 200, 400, 400});
  WindowId c = Make(ws_style::kVisible | ws_style::kChild, {0, 0, 50, 50}, w, 1);
  // From here on w and its child are given one of everything a window can hold in this test:
  // focus, capture, pointer confinement, caret, a timer and a posted message. Most of it belongs
  // to the child, but it is the parent that is destroyed.
  ws_.SetFocus(c);
  ws_.SetCapture(c);
  ws_.ConfinePointer(w, ws_.DesktopRect(w));
  ASSERT_TRUE(host_.confined().has_value());
  ws_.CreateCaret(c, {2, 16});
  ws_.ShowCaret(c);
  ws_.SetTimer(c, 1, 10);
  ws_.Post(c, msg::kUser);
  ws_.Post(keep, msg::kUser, 42);
  ws_.DestroyWindow(w);
  EXPECT_EQ(ws_.Capture(), 0);
  EXPECT_FALSE(ws_.PointerConfinement().has_value());
  EXPECT_FALSE(host_.confined().has_value());
  EXPECT_EQ(ws_.CaretOwner(), 0);
  EXPECT_EQ(ws_.ActiveWindow(), keep);
  EXPECT_EQ(ws_.Focus(), keep);
  // Moves past the 10 ms of the child's timer, which would be due by now had it survived.
  host_.clock().Advance(100);
  Message m;
  // The range runs from kTimer to kUser and so admits both the timer and the posted messages. The
  // only one to come out is that for keep, recognised by its 42; the messages posted to the
  // destroyed child are gone.
  ASSERT_TRUE(ws_.Peek(m, {0, msg::kTimer, msg::kUser}, pm::kRemove));
  EXPECT_EQ(m.window, keep);
  EXPECT_EQ(m.wparam, 42u);
  EXPECT_FALSE(ws_.Peek(m, {0, msg::kTimer, msg::kUser}, pm::kRemove));
}

TEST_F(WindowSystemTest, TheProgramsEndReleasesTheConfinement) {
  // A separate host, because the question is what the host looks like after the window system's
  // destructor, and the fixture's own is still alive while the test body runs. The inner block
  // ends the system and leaves the host to be examined.
  auto host = std::make_unique<FakeHost>();
  {
    WindowSystem ws(*host, host->clock());
    ws.ConfinePointer(0, {10, 10, 20, 20});
    EXPECT_TRUE(host->confined().has_value());
  }
  EXPECT_FALSE(host->confined().has_value());
}

// ---- Hit-testing ---------------------------------------------------------------------------------

TEST_F(WindowSystemTest, HitTestingFindsEveryPartOfTheFrame) {
  // 300 x 200 at 100,100: frame 4, caption 19 plus its line, both bars 17.
  WindowId w = Make(ws_style::kVisible | kFramed | ws_style::kVScroll | ws_style::kHScroll,
                    {100, 100, 400, 300});
  struct Case {
    Point local;
    int want;
  };
  // Points are relative to the window. The corners reach some way along both edges, so 2,15 on the
  // left edge still counts as the top left corner while 2,25 is plain left. The far edges are
  // exclusive: x 300 is already outside a window 300 wide.
  const Case cases[] = {
      {{50, 50}, hit::kClient},        {{10, 10}, hit::kSysMenu},      {{260, 10}, hit::kMinButton},
      {{290, 10}, hit::kMaxButton},    {{100, 10}, hit::kCaption},     {{285, 100}, hit::kVScroll},
      {{100, 185}, hit::kHScroll},     {{285, 185}, hit::kGrowBox},    {{1, 100}, hit::kLeft},
      {{298, 100}, hit::kRight},       {{100, 1}, hit::kTop},          {{100, 198}, hit::kBottom},
      {{1, 1}, hit::kTopLeft},         {{298, 1}, hit::kTopRight},     {{1, 198}, hit::kBottomLeft},
      {{298, 198}, hit::kBottomRight}, {{2, 15}, hit::kTopLeft},       {{2, 25}, hit::kLeft},
      {{15, 2}, hit::kTopLeft},        {{290, 197}, hit::kBottomRight}, {{300, 100}, hit::kNowhere},
      {{-1, 50}, hit::kNowhere},
  };
  for (const Case& c : cases) {
    Point p{100 + c.local.x, 100 + c.local.y};
    EXPECT_EQ(ws_.HitTest(w, p), c.want) << c.local.x << "," << c.local.y;
  }
  // Left 4 is the frame and top 24 is 4 + 19 + 1. On the far sides the frame and a bar come off:
  // 300 - 4 - 17 = 279 and 200 - 4 - 17 = 179.
  EXPECT_EQ(ws_.ClientRectInWindow(w), (Rect{4, 24, 279, 179}));
  // A plain border cannot be dragged.
  WindowId b = Make(ws_style::kVisible | ws_style::kBorder, {0, 0, 50, 50});
  EXPECT_EQ(ws_.HitTest(b, {0, 20}), hit::kBorder);
  EXPECT_EQ(ws_.HitTest(b, {1, 20}), hit::kClient);
}

TEST_F(WindowSystemTest, WindowFromPointTakesTheTopmostAndDisabledChildrenGiveTheirParent) {
  WindowId low = Make(ws_style::kVisible, {0, 0, 100, 100});
  WindowId high = Make(ws_style::kVisible, {50, 50, 150, 150});
  WindowId c = Make(ws_style::kVisible | ws_style::kChild, {0, 0, 20, 20}, high, 1);
  // high was made after low and so lies above it where they overlap, from 50 to 100. Its child
  // covers the first 20 pixels of that and is found before its parent.
  EXPECT_EQ(ws_.WindowFromPoint({60, 60}), c);
  EXPECT_EQ(ws_.WindowFromPoint({80, 80}), high);
  EXPECT_EQ(ws_.WindowFromPoint({10, 10}), low);
  EXPECT_EQ(ws_.WindowFromPoint({200, 200}), 0);
  ws_.EnableWindow(c, false);
  // The disabled child is passed over for its parent, not for whatever lies behind the parent.
  EXPECT_EQ(ws_.WindowFromPoint({60, 60}), high);
  ws_.BringToTop(low);
  EXPECT_EQ(ws_.WindowFromPoint({60, 60}), low);
}

// ---- Painting --------------------------------------------------------------------------------------

TEST_F(WindowSystemTest, PaintComesAfterQueuedMessagesWhileAShownWindowIsInvalid) {
  WindowId w = Make(ws_style::kVisible | ws_style::kBorder, {0, 0, 102, 102});
  WindowId hidden = Make(ws_style::kBorder, {0, 0, 50, 50});
  Pump();  // the first paint
  log_.clear();
  Rect r1{10, 10, 20, 20};
  Rect r2{30, 5, 40, 15};
  ws_.Invalidate(w, &r1, false);
  ws_.Invalidate(w, &r2, false);
  ws_.Invalidate(hidden);
  // The invalid area is one box around everything invalidated: 10,10,20,20 and 30,5,40,15 make
  // 10,5,40,20, including a part that neither covered.
  EXPECT_EQ(ws_.UpdateRect(w), (Rect{10, 5, 40, 20}));
  ws_.Post(w, msg::kUser);
  Message m;
  ASSERT_TRUE(ws_.Peek(m, {}, pm::kRemove));
  EXPECT_EQ(m.message, msg::kUser);
  ASSERT_TRUE(ws_.Peek(m, {}, pm::kNoRemove));
  EXPECT_EQ(m.message, msg::kPaint);
  ASSERT_TRUE(ws_.Peek(m, {}, pm::kRemove));  // paints are not taken out: validating ends them
  ASSERT_TRUE(ws_.Peek(m, {}, pm::kRemove));
  EXPECT_EQ(m.message, msg::kPaint);
  ws_.Dispatch(m);  // DefWindowProc paints and validates
  EXPECT_TRUE(ws_.UpdateRect(w).empty());
  EXPECT_FALSE(ws_.Peek(m, {}, pm::kRemove));
  // A hidden window keeps its invalid area but gives no paint message. Showing it, here without
  // activation, is enough to bring the message out.
  ws_.ShowWindow(hidden, show::kShowNa);
  ASSERT_TRUE(ws_.Peek(m, {}, pm::kRemove));
  EXPECT_EQ(m.window, hidden);
}

TEST_F(WindowSystemTest, AnUnhandledPaintLeavesNoInvalidAreaButAHandledOneSeesTheArea) {
  WindowId w = Make(ws_style::kVisible | ws_style::kBorder, {100, 100, 202, 202});
  Pump();
  Rect r{10, 10, 20, 20};
  ws_.Invalidate(w, &r, true);
  std::optional<Rect> seen;
  std::optional<Rect> clip;
  hook_ = [&](WindowId win, MessageId m, WParam, LParam) -> std::optional<LResult> {
    if (m != msg::kPaint) return std::nullopt;
    // BeginPaint sends kEraseBackground itself, which is why the trace shows the erase after the
    // paint. The scope object ends when the hook returns, and that leaves the area valid even
    // though DefWindowProc never sees this kPaint.
    PaintScope ps = ws_.BeginPaint(win);
    seen = ps.paint_rect();
    EXPECT_FALSE(ps.erase());  // DefWindowProc erased it
    ps.surface().FillRect({0, 0, 100, 100}, Brush{});
    clip = static_cast<RecordingSurface&>(*ws_.WindowCanvas(win)).clip();
    return 0;
  };
  log_.clear();
  // Delivers the paint at once, without a Get or Dispatch.
  ws_.UpdateWindow(w);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, r);
  EXPECT_EQ(Trace({msg::kPaint, msg::kEraseBackground}),
            (std::vector<std::string>{"1:paint", "1:erase"}));
  EXPECT_TRUE(ws_.UpdateRect(w).empty());
  // Validating a band cuts the box; a hole in it keeps the box.
  Rect big{0, 0, 50, 50};
  ws_.Invalidate(w, &big, false);
  Rect band{0, 0, 100, 10};
  // The band covers the whole width of the box, so what remains is still a rectangle and the top
  // can move to 10. The later hole lies inside the box, and a single rectangle cannot express what
  // would be left.
  ws_.Validate(w, &band);
  EXPECT_EQ(ws_.UpdateRect(w), (Rect{0, 10, 50, 50}));
  Rect hole{10, 20, 20, 30};
  ws_.Validate(w, &hole);
  EXPECT_EQ(ws_.UpdateRect(w), (Rect{0, 10, 50, 50}));
  ws_.Validate(w);
  EXPECT_TRUE(ws_.UpdateRect(w).empty());
}

TEST_F(WindowSystemTest, ThePaintSurfaceIsClippedToTheInvalidPartOfTheClientArea) {
  WindowId w = Make(ws_style::kVisible | ws_style::kBorder, {100, 100, 202, 202});
  Pump();
  Rect r{10, 10, 20, 20};
  ws_.Invalidate(w, &r, false);
  // This is the surface of the whole window, frame included. The client surface draws onto it with
  // its own origin and clip, so the values read here are in window coordinates.
  auto& canvas = static_cast<RecordingSurface&>(*ws_.WindowCanvas(w));
  {
    PaintScope ps = ws_.BeginPaint(w);
    Surface& s = ps.surface();
    s.FillRect({0, 0, 5, 5}, Brush{});
    // The canvas: client origin 1,1 (the border), clip the paint area.
    EXPECT_EQ(canvas.origin(), (Point{1, 1}));
    // The invalid 10,10,20,20 moved by the 1 pixel border. The recorded fill is moved in the same
    // way but not cut, so it appears in the log although it lies outside the clip.
    EXPECT_EQ(canvas.clip(), (Rect{11, 11, 21, 21}));
    EXPECT_EQ(canvas.log().back(), "FillRect 1,1,6,6 #ffffff");
  }
  Surface& s = ws_.ClientSurface(w);
  s.SetClip({0, 0, 500, 500});
  // The window is 102 wide with a border on each side, so the client area runs from 1 to 101 and
  // the larger clip is cut down to that.
  EXPECT_EQ(canvas.clip(), (Rect{1, 1, 101, 101}));  // never past the client area
}

TEST_F(WindowSystemTest, TheClientDrawingStateSurvivesFramePainting) {
  WindowId w = Make(ws_style::kVisible | kFramed, {0, 0, 200, 100});
  Font f;
  f.stock = StockFont::kNone;
  f.height = 20;
  f.face = "Courier";
  // Font, colour and background mode are set on the client surface while nothing is drawn. The
  // frame shares the same canvas and changes all of this when it paints.
  Surface& s = ws_.ClientSurface(w);
  s.SelectFont(f);
  s.SetTextColor(Rgb(255, 0, 0));
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  ws_.SetTitle(w, "Changed");
  Pump();  // the frame is drawn again, with its own font and colours
  auto& canvas = static_cast<RecordingSurface&>(*ws_.WindowCanvas(w));
  EXPECT_NE(canvas.font(), f);  // the frame's own font
  // The client's state is put back onto the canvas when the client surface is drawn on: just
  // before this the canvas still has the frame's font, and straight after it has f.
  ws_.ClientSurface(w).DrawText({0, 0}, "x");
  EXPECT_EQ(canvas.font(), f);
  EXPECT_EQ(canvas.text_color(), Rgb(255, 0, 0));
  EXPECT_EQ(canvas.background_mode(), BackgroundMode::kTransparent);
  EXPECT_EQ(ws_.ClientSurface(w).Metrics().height, 20);
}

TEST_F(WindowSystemTest, TheFrameIsDrawnWithTheCaptionOfItsActivation) {
  WindowId a = Make(ws_style::kVisible | kFramed, {0, 0, 200, 100}, 0, 0, "First");
  Pump();
  auto caption_fill = [&](WindowId w) {
    auto& canvas = static_cast<RecordingSurface&>(*ws_.WindowCanvas(w));
    std::string found;
    for (const std::string& line : canvas.log()) {
      // The canvas log grows over the whole test, so the last match is kept: it is the colour of
      // the latest caption. The caption of a window 200 wide lies at 4,4 to 196,23, and the prefix
      // is 20 characters long, which leaves the colour as the rest. Both windows have the same
      // size, so one prefix fits both.
      if (line.rfind("FillRect 4,4,196,23 ", 0) == 0) found = line.substr(20);
    }
    return found;
  };
  auto title_drawn = [&](WindowId w, const std::string& t) {
    auto& canvas = static_cast<RecordingSurface&>(*ws_.WindowCanvas(w));
    return std::any_of(canvas.log().begin(), canvas.log().end(), [&](const std::string& l) {
      return l.rfind("Text ", 0) == 0 && l.find("'" + t + "'") != std::string::npos;
    });
  };
  EXPECT_EQ(caption_fill(a), "#000080");
  EXPECT_TRUE(title_drawn(a, "First"));
  // Creating the second window activates it, so the first must be drawn again with the inactive
  // caption colour.
  WindowId b = Make(ws_style::kVisible | kFramed, {50, 50, 250, 150}, 0, 0, "Second");
  Pump();
  EXPECT_EQ(caption_fill(a), "#ffffff");
  EXPECT_EQ(caption_fill(b), "#000080");
}

TEST_F(WindowSystemTest, TheDesktopIsComposedBottomFirstWithChildrenInsideTheirParent) {
  WindowId low = Make(ws_style::kVisible | ws_style::kBorder, {0, 0, 100, 100});
  WindowId high = Make(ws_style::kVisible | ws_style::kBorder, {50, 50, 150, 150});
  WindowId c = Make(ws_style::kVisible | ws_style::kChild, {90, 90, 200, 200}, high, 1);
  Pump();
  ASSERT_EQ(host_.layers().size(), 3u);
  EXPECT_EQ(host_.layers()[0].position, (Point{0, 0}));
  EXPECT_EQ(host_.layers()[1].position, (Point{50, 50}));
  // A child's place is the parent's corner plus the border plus its own offset: 50 + 1 + 90 = 141.
  // It would reach to 251, but the clip ends at 149, where the parent's border begins.
  EXPECT_EQ(host_.layers()[2].position, (Point{141, 141}));
  EXPECT_EQ(host_.layers()[2].clip, (Rect{141, 141, 149, 149}));
  EXPECT_EQ(ws_.DesktopRect(c), (Rect{141, 141, 251, 251}));
  ws_.ShowWindow(low, show::kShow);
  Pump();
  // low was already visible; showing it again activates it. Its layer moves from first to last,
  // which is also above the other window's child.
  EXPECT_EQ(host_.layers()[2].position, (Point{0, 0}));  // activation raised it
}

// ---- Caret, pointer, capture --------------------------------------------------------------------------

TEST_F(WindowSystemTest, TheCaretShowsAtItsPlaceAndBlinksOnTheClock) {
  WindowId w = Make(ws_style::kVisible | ws_style::kBorder, {100, 100, 202, 202});
  Pump();
  ASSERT_TRUE(ws_.CreateCaret(w, {2, 16}));
  ws_.SetCaretPos({10, 20});
  EXPECT_FALSE(ws_.CaretShown());  // created hidden
  ws_.ShowCaret(w);
  ws_.HideCaret(w);
  ws_.ShowCaret(w);
  EXPECT_TRUE(ws_.CaretShown());
  Message m;
  EXPECT_FALSE(ws_.Peek(m, {}, pm::kRemove));  // presents
  // The caret position is in client coordinates: 100 + 1 + 10 and 100 + 1 + 20 give 111,121, and
  // the size of 2 by 16 ends it at 113,137. It is drawn by inverting the area, so inverting again
  // removes it.
  EXPECT_EQ(host_.inverted(), (std::vector<Rect>{{111, 121, 113, 137}}));
  // Remembers how many waits the host has seen so far, to tell the ones made by the next Get from
  // those before it.
  const std::size_t before = host_.script().deadlines().size();
  EXPECT_EQ(ws_.Get(m, {}, 10000), Wait::kTimeout);
  // Each blink was a wait of its own.
  std::vector<std::int64_t> blinks(host_.script().deadlines().begin() + static_cast<long>(before),
                                   host_.script().deadlines().end() - 1);
  ASSERT_FALSE(blinks.empty());
  // The clock is still at 0, so the first blink is due at exactly one blink time. The range above
  // leaves out its last entry, the caller's own deadline of 10000, which is no blink.
  EXPECT_EQ(blinks[0], ws_.CaretBlinkTime());
  for (std::size_t i = 1; i < blinks.size(); ++i) EXPECT_EQ(blinks[i] - blinks[i - 1], ws_.CaretBlinkTime());
  // The caret starts out drawn and every blink flips it, so after an even number it is drawn
  // again.
  EXPECT_EQ(ws_.CaretDrawn(), blinks.size() % 2 == 0);
  EXPECT_EQ(host_.inverted().empty(), !ws_.CaretDrawn());
  // Hiding it is counted: one show does not undo two hides.
  ws_.HideCaret(w);
  ws_.HideCaret(w);
  ws_.ShowCaret(w);
  EXPECT_FALSE(ws_.CaretShown());
  // Showing the caret for a window that does not own it is refused.
  EXPECT_FALSE(ws_.ShowCaret(Make(0, {0, 0, 5, 5})));  // not the owner
}

TEST_F(WindowSystemTest, CaptureTakesEveryMouseMessageInItsClientCoordinates) {
  WindowId a = Make(ws_style::kVisible | ws_style::kBorder, {0, 0, 100, 100});
  WindowId b = Make(ws_style::kVisible | ws_style::kBorder, {200, 200, 300, 300});
  Pump();
  ws_.SetCapture(a);
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {250, 250}));
  Message m;
  ASSERT_EQ(ws_.Get(m, {0, msg::kMouseFirst, msg::kMouseLast}), Wait::kMessage);
  EXPECT_EQ(m.window, a);
  EXPECT_EQ(m.message, msg::kLButtonDown);
  // The press is over b, but a has the capture. Client coordinates count from inside a's border,
  // 250 - 1 = 249, and can therefore lie far outside its client area.
  EXPECT_EQ(LowSigned(m.lparam), 249);
  EXPECT_EQ(m.wparam & mk::kLButton, mk::kLButton);
  ws_.ReleaseCapture();
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kUp, {250, 250}));
  ASSERT_EQ(ws_.Get(m, {0, msg::kMouseFirst, msg::kMouseLast}), Wait::kMessage);
  EXPECT_EQ(m.window, b);
  // With the capture gone the release goes to the window under the pointer: b starts at 200 and
  // has a border of 1, so 250 becomes 49.
  EXPECT_EQ(LowSigned(m.lparam), 49);
  EXPECT_EQ(ws_.KeyState(key::kLeftButton) & 0x8000, 0);
}

TEST_F(WindowSystemTest, AConfinedPointerStaysInItsArea) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 100, 100});
  Pump();
  ws_.ConfinePointer(w, {10, 10, 50, 50});
  EXPECT_EQ(host_.confined(), (Rect{10, 10, 50, 50}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {80, 5}));
  Message m;
  ASSERT_EQ(ws_.Get(m, {0, msg::kMouseMove, msg::kMouseMove}), Wait::kMessage);
  // The move to 80,5 is pulled into the area. Its right edge is exclusive, so x ends at 49, not
  // 50. The window sits at 0,0 without a border, which makes the message's coordinates the same as
  // the desktop's.
  EXPECT_EQ(ws_.PointerPos(), (Point{49, 10}));
  EXPECT_EQ(LowSigned(m.lparam), 49);
  ws_.SetPointerPos({0, 0});
  // Moving the pointer from the program is bound by the same area.
  EXPECT_EQ(host_.pointer_pos(), (Point{10, 10}));
  ws_.FreePointer();
  EXPECT_FALSE(host_.confined().has_value());
}

TEST_F(WindowSystemTest, ThePointerTakesTheShapeOfWhatItIsOver) {
  WindowId w = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  struct Case {
    Point p;
    PointerShape want;
  };
  const Case cases[] = {{{101, 200}, PointerShape::kSizeWe},   {{200, 101}, PointerShape::kSizeNs},
                        {{101, 101}, PointerShape::kSizeNwse}, {{398, 101}, PointerShape::kSizeNesw},
                        {{200, 200}, PointerShape::kArrow},    {{200, 110}, PointerShape::kArrow}};
  for (const Case& c : cases) {
    // Set to a shape that no case expects, so a move that left the pointer alone would be noticed
    // instead of passing on the previous case's shape.
    ws_.SetPointer(PointerShape::kWait);
    host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, c.p));
    Pump();
    EXPECT_EQ(host_.pointer(), c.want) << c.p.x << "," << c.p.y;
  }
  EXPECT_TRUE(ws_.IsWindow(w));
}

// ---- The default window procedure ---------------------------------------------------------------------

TEST_F(WindowSystemTest, DraggingTheCaptionMovesTheWindowOnceAtTheEnd) {
  WindowId w = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  log_.clear();
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {200, 110}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {210, 115}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {230, 130}));
  // The drag runs in a loop inside the dispatch of the first press, so the test cannot look from
  // outside until it is over. This callback runs in the middle of it, and it supplies the release
  // itself, which ends the drag.
  host_.script().At(0, [&](InputSink& sink) {
    // While dragging an outline follows the pointer; nothing else moves.
    EXPECT_EQ(ws_.WindowRect(w), (Rect{100, 100, 400, 300}));
    sink.OnMouse(Mouse(MouseEvent::Kind::kUp, {230, 130}));
  });
  Pump();
  // The pointer went from 200,110 to 230,130, so the window moves by 30,20. Since the size stays
  // the same, one kMove is sent and no kSize.
  EXPECT_EQ(ws_.WindowRect(w), (Rect{130, 120, 430, 320}));
  EXPECT_EQ(Trace({msg::kNcLButtonDown, msg::kSysCommand, msg::kMove, msg::kSize}),
            (std::vector<std::string>{"1:nclbuttondown", "1:syscommand", "1:move"}));
  EXPECT_EQ(ws_.Capture(), 0);
  EXPECT_TRUE(host_.inverted().empty());
}

TEST_F(WindowSystemTest, DraggingACornerSizesWithinTheTrackingSizes) {
  WindowId w = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  hook_ = [](WindowId, MessageId m, WParam, LParam lp) -> std::optional<LResult> {
    // Caps the size that dragging can reach. The pointer asks for 400 by 300 and the window stops
    // at 350 by 220; its top left corner stays put, so no kMove follows.
    if (m == msg::kGetMinMaxInfo) reinterpret_cast<MinMaxInfo*>(lp)->max_track = {350, 220};
    return std::nullopt;
  };
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {398, 298}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {498, 398}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kUp, {498, 398}));
  log_.clear();
  Pump();
  EXPECT_EQ(ws_.WindowRect(w), (Rect{100, 100, 450, 320}));
  EXPECT_EQ(Trace({msg::kSize, msg::kMove}), (std::vector<std::string>{"1:size"}));
  // The arrow keys drag too, 8 pixels a press; Enter ends.
  ws_.Send(w, msg::kSysCommand, sc::kMove);
  EXPECT_EQ(ws_.WindowRect(w), (Rect{100, 100, 450, 320}));  // the script had nothing to give
  host_.script().Key(0, Key(key::kRight, true));
  host_.script().Key(0, Key(key::kRight, true));
  host_.script().Key(0, Key(key::kUp, true));
  host_.script().Key(0, Key(key::kReturn, true));
  ws_.Send(w, msg::kSysCommand, sc::kMove);
  // Two presses right and one up are +16 and -8, taking 100,100 to 116,92 with the size unchanged.
  // The moves are applied when Enter ends the loop.
  EXPECT_EQ(ws_.WindowRect(w), (Rect{116, 92, 466, 312}));
  ws_.MoveWindow(w, {100, 100, 450, 320});
  // Escape gives up a drag.
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {101, 200}));
  // The press was on the left border, so without Escape this would have widened the window.
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {50, 200}));
  host_.script().Key(0, Key(key::kEscape, true));
  Pump();
  EXPECT_EQ(ws_.WindowRect(w), (Rect{100, 100, 450, 320}));
}

TEST_F(WindowSystemTest, TheSystemMenuBoxClosesOnADoubleClickWhenCloseIsEnabled) {
  WindowId w = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  // With Close disabled the double click has no effect on the window; enabling it again below
  // makes the same click close it.
  ws_.EnableSystemCommand(w, sc::kClose, false);
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDoubleClick, {110, 110}));
  Pump();
  EXPECT_TRUE(ws_.IsWindow(w));
  std::vector<Point> menus;
  ws_.SetSystemMenuHandler([&](WindowId mw, Point p) {
    EXPECT_EQ(mw, w);
    menus.push_back(p);
  });
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {110, 110}));
  Pump();
  // A single press on the box calls the handler with the pressed point in desktop coordinates.
  EXPECT_EQ(menus, (std::vector<Point>{{110, 110}}));
  ws_.EnableSystemCommand(w, sc::kClose, true);
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDoubleClick, {110, 110}));
  log_.clear();
  Pump();
  EXPECT_FALSE(ws_.IsWindow(w));
  EXPECT_EQ(Trace({msg::kSysCommand, msg::kClose, msg::kDestroy}),
            (std::vector<std::string>{"1:syscommand", "1:close", "1:destroy"}));
}

TEST_F(WindowSystemTest, TheHostsCloseBoxAsksTheMainWindowAndTheMinimiseBoxMinimises) {
  WindowId main = Make(ws_style::kVisible | kFramed, {0, 0, 300, 200});
  WindowId other = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  std::vector<WParam> commands;
  hook_ = [&](WindowId w, MessageId m, WParam wp, LParam) -> std::optional<LResult> {
    if (m == msg::kSysCommand && w == main) {
      // Only main's commands are caught, and answering 0 keeps main open. The other window's
      // minimise command must get through to DefWindowProc, or it would not become an icon.
      commands.push_back(wp);
      return 0;  // the program decides itself
    }
    return std::nullopt;
  };
  host_.script().At(0, [](InputSink& sink) { sink.OnCloseRequest(); });
  // 260,10 inside the second window is its minimise box. The press alone is scripted, and no
  // release is needed for it to act.
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {100 + 260, 110}));
  Pump();
  // The close request went to the main window, the first one created, even though the other one
  // was active.
  EXPECT_EQ(commands, (std::vector<WParam>{sc::kClose}));
  EXPECT_TRUE(ws_.IsIconic(other));
  EXPECT_EQ(ws_.MainWindow(), main);
}

TEST_F(WindowSystemTest, TheSessionEndAsksTheMainWindowAndTellsEveryWindow) {
  WindowId main = Make(ws_style::kVisible | kFramed, {0, 0, 300, 200});
  WindowId other = Make(ws_style::kVisible, {0, 0, 30, 20});
  Pump();
  // The refusal comes first because the windows have to survive for the second round.
  for (bool allow : {false, true}) {
    hook_ = [allow](WindowId, MessageId m, WParam, LParam) -> std::optional<LResult> {
      if (m == msg::kQueryEndSession) return allow ? 1 : 0;
      return std::nullopt;
    };
    host_.script().At(0, [](InputSink& sink) { sink.OnEndSession(); });
    log_.clear();
    Message m;
    Wait last;
    while ((last = ws_.Get(m)) == Wait::kMessage) ws_.Dispatch(m);
    int ends = 0;
    for (const Logged& l : log_) {
      if (l.m == msg::kEndSession) {
        // Every window hears the outcome, also when the session is not going to end; wp tells
        // which of the two it was.
        EXPECT_EQ(l.wp, allow ? 1u : 0u);
        EXPECT_TRUE(l.w == main || l.w == other);
        ++ends;
      }
    }
    EXPECT_EQ(ends, 2);
    // Consent makes the loop end with a quit. After a refusal it simply runs out of input.
    EXPECT_EQ(last, allow ? Wait::kQuit : Wait::kNoMoreInput);
  }
}

TEST_F(WindowSystemTest, AClickOnAScrollArrowGivesTheLineAndThenTheEndScroll) {
  WindowId w = Make(ws_style::kVisible | kFramed | ws_style::kVScroll, {100, 100, 400, 300});
  ws_.SetScrollRange(w, bar::kVertical, 0, 50);
  ws_.SetScrollPos(w, bar::kVertical, 10);
  Pump();
  struct Case {
    Point p;
    WParam first;
  };
  // The bar runs from y 124 to 296 at x 379..396; the thumb sits at 10/50.
  const Case cases[] = {{{385, 130}, sb::kLineUp}, {{385, 290}, sb::kLineDown},
                        {{385, 250}, sb::kPageDown}, {{385, 145}, sb::kPageUp}};
  for (const Case& c : cases) {
    host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, c.p));
    host_.script().Mouse(0, Mouse(MouseEvent::Kind::kUp, c.p));
    log_.clear();
    Pump();
    std::vector<WParam> codes;
    for (const Logged& l : log_) {
      if (l.m == msg::kVScroll) codes.push_back(l.wp);
    }
    // Each press gives one code for the part it hit, and the release gives kEndScroll. Pressing
    // between an arrow and the thumb pages towards the pointer.
    EXPECT_EQ(codes, (std::vector<WParam>{c.first, sb::kEndScroll})) << c.p.y;
  }
  // Held, the action repeats after 400 ms and then every 50 ms.
  host_.script().Mouse(host_.clock().NowMs(), Mouse(MouseEvent::Kind::kDown, {385, 290}));
  host_.script().Mouse(host_.clock().NowMs() + 1000, Mouse(MouseEvent::Kind::kUp, {385, 290}));
  log_.clear();
  Pump();
  int lines = 0;
  for (const Logged& l : log_) lines += l.m == msg::kVScroll && l.wp == sb::kLineDown ? 1 : 0;
  // One on the press, then (950 - 400) / 50 + 1 = 12 repeats. The release at 1000 comes before a
  // thirteenth.
  EXPECT_EQ(lines, 1 + 12);  // at 0, then 400, 450, ... 950
  // Dragging the thumb tracks, then gives its position.
  Rect thumb = ScrollThumbBox({279, 24, 296, 196}, true, ws_.GetScrollInfo(w, bar::kVertical));
  // The box is in window coordinates. Adding the window's 100 puts the thumb at 165 on the
  // desktop, and 2 more pixels place the press well on it.
  ASSERT_EQ(thumb.top, 65);
  Point on{385, 100 + thumb.top + 2};
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, on));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kMove, {on.x, on.y + 60}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kUp, {on.x, on.y + 60}));
  log_.clear();
  Pump();
  std::vector<WParam> codes;
  for (const Logged& l : log_) {
    if (l.m == msg::kVScroll) codes.push_back(l.wp);
  }
  EXPECT_EQ(codes, (std::vector<WParam>{sb::kThumbTrack, sb::kThumbPosition, sb::kEndScroll}));
}


TEST_F(WindowSystemTest, MovingAndSizingSendOnlyWhatChangedAndSizingRepaints) {
  WindowId w = Make(ws_style::kVisible | ws_style::kBorder, {0, 0, 100, 100});
  Pump();
  log_.clear();
  ws_.MoveWindow(w, {10, 20, 110, 120}, false);
  EXPECT_EQ(Trace({msg::kSize, msg::kMove}), (std::vector<std::string>{"1:move"}));
  EXPECT_TRUE(ws_.UpdateRect(w).empty());
  ws_.MoveWindow(w, {10, 20, 60, 120}, false);
  EXPECT_EQ(Trace({msg::kSize, msg::kMove}), (std::vector<std::string>{"1:size"}));
  // Sizing invalidates the whole client area even though the last argument was false, which after
  // a plain move left it valid. The canvas is also given the new size.
  EXPECT_EQ(ws_.UpdateRect(w), ws_.ClientRect(w));
  EXPECT_EQ(ws_.WindowCanvas(w)->size(), (Size{50, 100}));
  // A child moves with its parent without messages of its own.
  WindowId c = Make(ws_style::kVisible | ws_style::kChild, {5, 5, 15, 15}, w, 1);
  log_.clear();
  ws_.MoveWindow(w, {0, 0, 50, 100}, false);
  EXPECT_EQ(Trace({msg::kMove}), (std::vector<std::string>{"1:move"}));
  // The child's own place did not change, only its parent's: 0 plus the border of 1 plus 5 gives
  // 6.
  EXPECT_EQ(ws_.DesktopRect(c), (Rect{6, 6, 16, 16}));
}

TEST_F(WindowSystemTest, ScrollingTheClientAreaInvalidatesTheUncoveredStrip) {
  WindowId w = Make(ws_style::kVisible, {0, 0, 100, 100});
  Pump();
  ws_.ScrollClient(w, 0, -16);
  EXPECT_EQ(static_cast<RecordingSurface&>(*ws_.WindowCanvas(w)).log().back(), "Scroll 0,0,100,100 0,-16");
  // Scrolling up by 16 uncovers the bottom strip, 100 - 16 = 84 to 100. It is validated before the
  // next scroll, since otherwise the two areas would merge into one box.
  EXPECT_EQ(ws_.UpdateRect(w), (Rect{0, 84, 100, 100}));
  ws_.Validate(w);
  Rect part{10, 10, 50, 50};
  ws_.ScrollClient(w, 5, 0, &part);
  // Only the given part moves, 5 to the right, so the strip is 5 wide at its left edge and as high
  // as the part.
  EXPECT_EQ(ws_.UpdateRect(w), (Rect{10, 10, 15, 50}));
}

TEST_F(WindowSystemTest, ADisabledWindowTakesNoClicksAndAClassWithoutProcedureWorks) {
  WindowClass plain;
  plain.name = "Plain";
  ASSERT_TRUE(ws_.RegisterClass(plain));
  CreateParams p;
  p.class_name = "PLAIN";
  p.style = ws_style::kVisible | kFramed;
  p.rect = {0, 0, 100, 100};
  WindowId w = ws_.CreateWindow(p);
  ASSERT_NE(w, 0);
  WindowId rec = Make(ws_style::kVisible, {200, 0, 300, 100});
  Pump();
  EXPECT_FALSE(ws_.EnableWindow(rec, false));
  // The plain window has no procedure that logs, so this trace can hold messages for the Rec
  // window alone.
  EXPECT_EQ(Trace({msg::kEnable}), (std::vector<std::string>{std::to_string(rec) + ":enable"}));
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {250, 50}));
  Pump();
  // The press is inside the disabled window and no other window lies under it. It is not even
  // asked whether it wants to be activated.
  EXPECT_TRUE(Trace({msg::kLButtonDown, msg::kMouseActivate}).empty());
  // The plain window closes through DefWindowProc alone.
  ws_.Send(w, msg::kSysCommand, sc::kClose);
  EXPECT_FALSE(ws_.IsWindow(w));
}

TEST_F(WindowSystemTest, AltSpaceOpensTheSystemMenuOfTheTopLevelWindow) {
  WindowId w = Make(ws_style::kVisible | kFramed, {40, 30, 300, 200});
  WindowId c = Make(ws_style::kVisible | ws_style::kChild, {0, 0, 50, 50}, w, 1);
  ws_.SetFocus(c);
  Pump();
  std::vector<WindowId> opened;
  // The keys go to the child with the focus, but the menu must open for its top-level parent, at
  // that window's top left corner.
  ws_.SetSystemMenuHandler([&](WindowId mw, Point p) {
    opened.push_back(mw);
    EXPECT_EQ(p, (Point{40, 30}));
  });
  host_.script().Key(0, Key(key::kAlt, true));
  host_.script().Key(0, Key(key::kSpace, true, " "));
  Pump();
  EXPECT_EQ(opened, (std::vector<WindowId>{w}));
}

TEST_F(WindowSystemTest, AMenuBarTakesRoomBelowTheCaptionAndHandsOnItsInput) {
  WindowId w = Make(ws_style::kVisible | kFramed, {100, 100, 400, 300});
  Pump();
  std::vector<std::string> calls;
  WindowSystem::MenuBarHooks hooks;
  hooks.paint = [&](WindowId mw, Surface&, const Rect& bar) {
    calls.push_back("paint " + std::to_string(mw) + " " + std::to_string(bar.top) + ".." +
                    std::to_string(bar.bottom));
  };
  hooks.press = [&](WindowId, Point p) { calls.push_back("press " + std::to_string(p.x)); };
  hooks.key = [&](WindowId, int ch) { calls.push_back("key " + std::to_string(ch)); };
  ws_.SetMenuBarHooks(hooks);
  Rect before = ws_.ClientRectInWindow(w);
  log_.clear();
  ws_.SetMenuBarHeight(w, 18);
  // The outer size is the same, but the bar takes 18 from the client area, and that alone calls
  // for a kSize.
  EXPECT_EQ(Trace({msg::kSize}), (std::vector<std::string>{"1:size"}));
  EXPECT_EQ(ws_.ClientRectInWindow(w).top, before.top + 18);
  EXPECT_EQ(ws_.MenuBarRect(w), (Rect{4, 24, 296, 42}));
  EXPECT_EQ(ws_.HitTest(w, {200, 130}), hit::kMenu);
  host_.script().Mouse(0, Mouse(MouseEvent::Kind::kDown, {200, 130}));
  host_.script().Key(0, Key(key::kAlt, true));
  host_.script().Key(0, Key('F', true, "f"));
  host_.script().Key(0, Key('F', false));
  host_.script().Key(0, Key(key::kAlt, false));
  host_.script().Key(0, Key(key::kF10, true));
  Pump();
  // The key hook gets the character typed, 102 for 'f', and not the key code of 'F'. A 0 stands
  // for no letter; it comes once, although the script both releases Alt and presses F10.
  EXPECT_EQ(calls, (std::vector<std::string>{"paint 1 24..42", "press 200", "key 102", "key 0"}));
}

TEST_F(WindowSystemTest, TheZOrderKeepsOwnedWindowsAboveTheirOwner) {
  WindowId main = Make(ws_style::kVisible | kFramed, {0, 0, 300, 300});
  // With the popup style the parent argument names an owner. The window stays among the top-level
  // ones and is not clipped to or listed under main.
  WindowId box = Make(ws_style::kVisible | ws_style::kPopup | kFramed, {50, 50, 150, 150}, main);
  WindowId other = Make(ws_style::kVisible | kFramed, {100, 100, 400, 400});
  EXPECT_EQ(ws_.Owner(box), main);
  EXPECT_TRUE(ws_.IsOwnedBy(box, main));
  EXPECT_EQ(ws_.Children(0), (std::vector<WindowId>{other, box, main}));
  ws_.SetActiveWindow(main);
  // Activating the owner raises its owned window along with it and keeps that one in front.
  EXPECT_EQ(ws_.Children(0), (std::vector<WindowId>{box, main, other}));
  ws_.SendToBottom(box);
  // An explicit request is not held to that order: the owned window can be sent below its owner.
  EXPECT_EQ(ws_.Children(0), (std::vector<WindowId>{main, other, box}));
  ws_.PlaceBelow(box, main);
  EXPECT_EQ(ws_.Children(0), (std::vector<WindowId>{main, box, other}));
  // Destroying the owned window hands activation back to its owner.
  ws_.SetActiveWindow(box);
  ws_.DestroyWindow(box);
  EXPECT_EQ(ws_.ActiveWindow(), main);
  // An owner takes its owned windows with it, and they go first.
  WindowId dialog = Make(ws_style::kVisible | ws_style::kPopup | kFramed, {50, 50, 150, 150}, main);
  log_.clear();
  ws_.DestroyWindow(main);
  EXPECT_FALSE(ws_.IsWindow(dialog));
  // Owned windows are told first, the reverse of children, which get their kDestroy after the
  // parent.
  EXPECT_EQ(Trace({msg::kDestroy}), (std::vector<std::string>{std::to_string(dialog) + ":destroy",
                                                               std::to_string(main) + ":destroy"}));
  EXPECT_EQ(ws_.ActiveWindow(), other);
}

TEST_F(WindowSystemTest, ModalLoopsNestAndAQuitInsideReachesTheOuterLoop) {
  WindowId a = Make(ws_style::kVisible, {0, 0, 50, 50});
  WindowId b = Make(ws_style::kVisible, {0, 0, 50, 50});
  Pump();
  std::vector<std::string> seen;
  // A modal loop of its own: it runs until its window gets kUser + 1.
  auto modal = [&](WindowId owner) {
    Message m;
    for (;;) {
      Wait got = ws_.Get(m);
      if (got == Wait::kQuit) {
        // Get has used the quit up, so it is posted again with the same code. Otherwise the outer
        // loop would go on waiting for input.
        ws_.PostQuit(static_cast<int>(m.wparam));  // handed on to the loop outside
        seen.push_back("quit in " + std::to_string(owner));
        return;
      }
      if (got != Wait::kMessage) return;
      // The closing message is taken out here and not dispatched. The window is compared too, so a
      // nested loop does not end on a message meant for another one.
      if (m.window == owner && m.message == msg::kUser + 1) return;
      ws_.Dispatch(m);
    }
  };
  hook_ = [&](WindowId w, MessageId m, WParam wp, LParam) -> std::optional<LResult> {
    if (m != msg::kUser) return std::nullopt;
    // Dispatching counts as a send, so the first hook runs at depth 1. The second runs at depth 2,
    // because it is called from the loop inside the first.
    seen.push_back("open " + std::to_string(w) + " depth " + std::to_string(ws_.send_depth()));
    if (wp == 1) ws_.Post(b, msg::kUser, 2);  // b opens a loop inside a's
    if (wp == 2) {
      ws_.Post(a, msg::kChar, 'x');
      ws_.Post(b, msg::kUser + 1);  // closes b's loop
      ws_.Post(a, msg::kUser + 1);  // then a's
    }
    modal(w);
    seen.push_back("closed " + std::to_string(w));
    return 0;
  };
  ws_.Post(a, msg::kUser, 1);
  Message m;
  ASSERT_EQ(ws_.Get(m), Wait::kMessage);
  ws_.Dispatch(m);
  // b's loop runs inside a's, and so it must finish first. It takes the kChar for a and its own
  // closing message and leaves a's for the loop outside.
  EXPECT_EQ(seen, (std::vector<std::string>{"open 1 depth 1", "open 2 depth 2", "closed 2", "closed 1"}));
  EXPECT_EQ(Trace({msg::kChar}), (std::vector<std::string>{"1:char"}));  // dispatched by b's loop
  // A quit taken in an inner loop is seen by the outer one too.
  seen.clear();
  hook_ = [&](WindowId w, MessageId mm, WParam, LParam) -> std::optional<LResult> {
    if (mm != msg::kUser) return std::nullopt;
    ws_.PostQuit(3);
    modal(w);
    return 0;
  };
  ws_.Post(a, msg::kUser);
  ASSERT_EQ(ws_.Get(m), Wait::kMessage);
  ws_.Dispatch(m);
  EXPECT_EQ(seen, (std::vector<std::string>{"quit in 1"}));
  // The code 3 has survived being taken and posted again by the inner loop.
  ASSERT_EQ(ws_.Get(m), Wait::kQuit);
  EXPECT_EQ(m.wparam, 3u);
}

}  // namespace
}  // namespace kr::ws
