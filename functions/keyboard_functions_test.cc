/*
 * Runs the key, mouse and packed-rectangle functions through the interpreter's own builtin call
 * and checks what they leave on the stack. The fixture registers the function rows with a machine
 * whose frontend is a scripted double: a test sets the double's fields, calls a function by
 * number, then looks at the result and at what the double recorded. Arguments and results travel
 * as tagged values on the machine's stack, so the result's kind is checked where it matters. The
 * frontend and machine keep their state between calls within one test, so some checks depend on
 * the order of the calls before them.
 */
#include "functions/keyboard_functions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "functions/function_testing.h"

namespace kr::functions {
namespace {

using testing::Int;
using testing::Log;
using testing::Num;

// A frontend whose event reader answers what the test sets, and records
// what the functions asked of it.
class EventFrontend : public testing::QuietFrontend {
 public:
  int Inkey(std::int64_t wait_ms) override {
    waits_ms.push_back(wait_ms);
    return inkey;
  }
  int LastKey() override { return last_key; }
  std::int32_t Keystrokes() override { return keystrokes; }
  void SetKeystrokes(std::int32_t n) override { keystrokes = n; }
  int ReadkeyResult(bool updated) override { return updated ? 1000 : 1; }
  int MouseState() override { return 2; }
  // The pixel and cell answers differ, so the result shows which unit the function asked for.
  int MouseRow(bool pixel) override { return pixel ? 37 : 2; }
  int MouseCol(bool pixel) override { return pixel ? 60 : 7; }
  std::string EventWindowName() override { return "ORDERS"; }
  void TrapCursor(bool on) override { trapped.push_back(on); }
  // Changes cells in place, in the order top, left, bottom, right. Bottom and right grow by
  // different amounts, so a result that merely echoes the arguments or swaps the two is noticed.
  // Reversed corners give false, which the caller sees as error 104.
  bool TrackRect(std::array<int, 4>& cells, bool line) override {
    tracked_line = line;
    if (cells[2] < cells[0] || cells[3] < cells[1]) return false;
    cells[2] += 1;
    cells[3] += 2;
    return true;
  }

  int inkey = 0;
  int last_key = 0;
  std::int32_t keystrokes = 0;
  std::vector<std::int64_t> waits_ms;
  std::vector<bool> trapped;
  bool tracked_line = false;
};

class KeyboardFunctionsTest : public ::testing::Test {
 protected:
  KeyboardFunctionsTest() : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
    table_.Register(KeyboardFunctions());
    machine_.functions = &table_;
  }

  // Arguments go on in order, the last on top. A function with optional arguments also expects
  // their count above them as an Integer, so a call without arguments still pushes 0. The depth
  // check shows that the arguments and the count were consumed and one result was left.
  Value Call(std::uint16_t number, const std::vector<Value>& args) {
    machine_.stack.Clear();
    for (const Value& v : args) machine_.stack.Push(v);
    if (interp::Descriptor(number).optional != 0)
      machine_.stack.PushInteger(static_cast<std::int16_t>(args.size()));
    const std::uint16_t* pc = nullptr;
    machine_.CallBuiltin(number, pc);
    EXPECT_EQ(machine_.stack.depth(), 1) << "function " << number;
    return machine_.stack.Pop();
  }
  // Accepts an Integer or a Numeric result, so a test can compare values without fixing which of
  // the two a function picks.
  double NumberOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    if (v.tag == Tag::kInteger) return v.word;
    EXPECT_EQ(v.tag, Tag::kNumeric) << "function " << number;
    return v.number;
  }
  // Gives the code of the raised error, or 0 when the call succeeds. The stack is cleared because
  // an error can leave values behind.
  int ErrorOf(std::uint16_t number, const std::vector<Value>& args) {
    try {
      Call(number, args);
    } catch (const RunError& e) {
      machine_.stack.Clear();
      return e.code;
    }
    return 0;
  }

  // The machine is built from the members above it, so it must stay declared after them.
  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  EventFrontend frontend_;
  interp::CommandTable commands_;
  interp::FunctionTable table_;
  interp::Machine machine_;
};

constexpr std::uint16_t kInkey = 101, kKeystrokes = 144, kReadkey = 163, kMouse = 63, kMrow = 186,
                        kMcol = 187, kWindow = 52, kTrapCursor = 277, kMakeRectangle = 252,
                        kTrackRect = 253, kTopRow = 256, kTopCol = 257, kBotRow = 258,
                        kBotCol = 259, kPointIn = 260, kTrackLine = 278;

TEST_F(KeyboardFunctionsTest, InkeyWaits) {
  const struct {
    std::vector<Value> args;
    std::int64_t wait_ms;
  } cases[] = {
      {{}, 0},
      {{Int(5)}, 5000},
      {{Num(0.5)}, 500},
      {{Int(0)}, 32000000},
      {{Int(600)}, 600000},
      {{Int(601)}, 0},
      {{Int(700)}, 0},
      {{Int(-3)}, 0},
  };
  for (const auto& c : cases) {
    frontend_.waits_ms.clear();
    NumberOf(kInkey, c.args);
    ASSERT_EQ(frontend_.waits_ms.size(), 1u);
    EXPECT_EQ(frontend_.waits_ms[0], c.wait_ms) << c.args.size();
  }
}

// 65295 does not fit a signed 16-bit Integer and would wrap to -241 there.
TEST_F(KeyboardFunctionsTest, KeyCodesPastSixteenBitsStayWhole) {
  frontend_.inkey = 65295;
  EXPECT_EQ(NumberOf(kInkey, {}), 65295);
  frontend_.last_key = 1651;
  EXPECT_EQ(NumberOf(100, {}), 1651);
}

TEST_F(KeyboardFunctionsTest, KeystrokesGivesTheCountAndSetsIt) {
  frontend_.keystrokes = 12;
  EXPECT_EQ(NumberOf(kKeystrokes, {}), 12);
  // The call that sets the count still returns the old one, 12; the new 0 shows only afterwards.
  EXPECT_EQ(NumberOf(kKeystrokes, {Int(0)}), 12);
  EXPECT_EQ(frontend_.keystrokes, 0);
  EXPECT_EQ(NumberOf(kKeystrokes, {}), 0);
}

TEST_F(KeyboardFunctionsTest, ReadkeyTakesTheLastReadsUpdate) {
  EXPECT_EQ(NumberOf(kReadkey, {}), 1);
  machine_.read_updated = true;
  EXPECT_EQ(NumberOf(kReadkey, {}), 1000);
}

TEST_F(KeyboardFunctionsTest, MouseValues) {
  Value mouse = Call(kMouse, {});
  EXPECT_EQ(mouse.tag, Tag::kLogical);
  // The Logical carries the frontend's 2 unchanged, not reduced to 1.
  EXPECT_EQ(mouse.word, 2);
  EXPECT_EQ(NumberOf(kMrow, {}), 2);
  EXPECT_EQ(NumberOf(kMrow, {Int(1)}), 37);
  EXPECT_EQ(NumberOf(kMcol, {Int(0)}), 7);
  EXPECT_EQ(NumberOf(kMcol, {Int(1)}), 60);
  EXPECT_EQ(Call(kWindow, {}).text, "ORDERS");
  Value trap = Call(kTrapCursor, {Log(true)});
  EXPECT_EQ(trap.tag, Tag::kLogical);
  EXPECT_NE(trap.word, 0);
  Call(kTrapCursor, {Int(0)});
  EXPECT_EQ(frontend_.trapped, (std::vector<bool>{true, false}));
}

TEST_F(KeyboardFunctionsTest, RectanglesPackOneByteEach) {
  Value r = Call(kMakeRectangle, {Int(1), Int(2), Int(10), Int(200)});
  ASSERT_EQ(r.tag, Tag::kDate);
  // The bytes are 01, 02, 0A (10) and C8 (200). 200 has its byte's top bit set and must read back
  // as 200, not -56.
  EXPECT_EQ(static_cast<std::uint32_t>(r.date), 0x01020AC8u);
  EXPECT_EQ(NumberOf(kTopRow, {r}), 1);
  EXPECT_EQ(NumberOf(kTopCol, {r}), 2);
  EXPECT_EQ(NumberOf(kBotRow, {r}), 10);
  EXPECT_EQ(NumberOf(kBotCol, {r}), 200);
  // A plain number serves as well; cells are cut to a byte.
  EXPECT_EQ(NumberOf(kBotRow, {Num(0x01020AC8)}), 10);
  // 300 keeps only its low byte, 44, and -1 becomes 255 without disturbing the neighbouring cells.
  EXPECT_EQ(RectangleCell(PackRectangle(300, -1, 0, 255), 0), 300 & 0xFF);
  EXPECT_EQ(RectangleCell(PackRectangle(300, -1, 0, 255), 1), 255);
}

// The rectangle spans rows 2-8 and columns 3-9. The outside points lie one cell past each side,
// and a corner such as (2, 3), which is on two edges, must give its own code 2 rather than 1 or 7.
TEST_F(KeyboardFunctionsTest, PointInRectangleBorderCodes) {
  const Value r = Call(kMakeRectangle, {Int(2), Int(3), Int(8), Int(9)});
  const struct {
    int row, col, code;
  } cases[] = {
      {1, 5, 0},  {9, 5, 0}, {5, 2, 0}, {5, 10, 0}, {2, 3, 2}, {2, 5, 1}, {2, 9, 3},
      {8, 3, 5},  {8, 5, 4}, {8, 9, 6}, {5, 3, 7},  {5, 9, 8}, {5, 5, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberOf(kPointIn, {r, Int(c.row), Int(c.col)}), c.code) << c.row << "," << c.col;
  }
}

TEST_F(KeyboardFunctionsTest, TrackingGivesThePackedResultOr104) {
  Value r = Call(kTrackRect, {Int(1), Int(2), Int(3), Int(4)});
  ASSERT_EQ(r.tag, Tag::kDate);
  EXPECT_EQ(r.date, PackRectangle(1, 2, 4, 6));
  EXPECT_FALSE(frontend_.tracked_line);
  EXPECT_EQ(ErrorOf(kTrackRect, {Int(5), Int(2), Int(3), Int(4)}), 104);
  EXPECT_EQ(ErrorOf(kTrackRect, {Int(1), Int(5), Int(3), Int(4)}), 104);
  // A single row is accepted, since only a bottom above the top is refused; the cells 1, 2, 1, 8
  // come back as 1, 2, 2, 10.
  Value line = Call(kTrackLine, {Int(1), Int(2), Int(1), Int(8)});
  EXPECT_EQ(line.date, PackRectangle(1, 2, 2, 10));
  EXPECT_TRUE(frontend_.tracked_line);
}

}  // namespace
}  // namespace kr::functions
