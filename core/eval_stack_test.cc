/*
 * Exercises the evaluation stack through its public calls: the byte limit, underflow, typed pops
 * and their errors, number conversion, text lifetime and the expression type. Each test builds its
 * own stack, and the table tests build a fresh one per case, so an error in one case cannot affect
 * the next. Expected errors are caught by a helper that turns them into codes.
 */
#include "core/eval_stack.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"

namespace kr {
namespace {

// Gives 0 when nothing was raised, so a missing error shows up as a mismatch with the expected
// code. Exceptions of other types pass through.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

TEST(EvalStack, CapacityIsThatOfThe642ByteRegion) {
  EvalStack s;
  // An Integer takes 4 bytes: 160 fit, the 161st overflows.
  for (int i = 0; i < 160; ++i) s.PushInteger(static_cast<std::int16_t>(i));
  EXPECT_EQ(s.bytes(), 640);
  EXPECT_EQ(ErrorOf([&] { s.PushInteger(1); }), err::kBadPcode);
  s.Clear();
  // Numerics take 10 bytes: 64 fit (640 bytes), a 65th does not.
  for (int i = 0; i < 64; ++i) s.PushNumeric(i);
  EXPECT_EQ(ErrorOf([&] { s.PushNumeric(1); }), err::kBadPcode);
  EXPECT_EQ(ErrorOf([&] { s.PushInteger(1); }), err::kBadPcode);  // 4 of 2 bytes left
  // The refused pushes left the depth alone, because PushSlot checks the room before it changes
  // anything.
  EXPECT_EQ(s.depth(), 64);
}

TEST(EvalStack, UnderflowRaises44) {
  EvalStack s;
  EXPECT_EQ(ErrorOf([&] { s.Pop(); }), err::kBadPcode);
  EXPECT_EQ(ErrorOf([&] { s.PopNumber(); }), err::kBadPcode);
  EXPECT_EQ(ErrorOf([&] { s.PeekTag(); }), err::kBadPcode);
}

TEST(EvalStack, TypedPopsRaiseTheirErrors) {
  struct Case {
    std::function<void(EvalStack&)> push;
    std::function<void(EvalStack&)> pop;
    int error;
  } cases[] = {
      {[](EvalStack& s) { s.PushLogical(1); }, [](EvalStack& s) { s.PopNumber(); },
       err::kNotANumber},
      {[](EvalStack& s) { s.PushString("A1"); }, [](EvalStack& s) { s.PopNumber(); },
       err::kNotANumber},
      {[](EvalStack& s) { s.PushString("Y"); }, [](EvalStack& s) { s.PopNumber(); },
       err::kNotANumber},  // a one-letter logical text is not a number
      {[](EvalStack& s) { s.PushInteger(1); }, [](EvalStack& s) { s.PopLogical(); },
       err::kNotALogical},
      {[](EvalStack& s) { s.PushNumeric(1); }, [](EvalStack& s) { s.PopDate(); }, err::kNotADate},
      {[](EvalStack& s) { s.PushInteger(1); }, [](EvalStack& s) { s.PopString(); },
       err::kNotAString},
  };
  for (auto& c : cases) {
    EvalStack s;
    c.push(s);
    EXPECT_EQ(ErrorOf([&] { c.pop(s); }), c.error);
  }
}

TEST(EvalStack, NumericTextsPassPopNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12", 12.0}, {"", 0.0}, {"1E3", 1000.0}, {" -2.5", -2.5}};
  // Even "12" comes back as a double, since only a value tagged Integer keeps its 16-bit form. The
  // empty text counts as the number 0.
  for (const Case& c : cases) {
    EvalStack s;
    s.PushString(c.text);
    EvalStack::Number n = s.PopNumber();
    EXPECT_FALSE(n.is_integer);
    EXPECT_EQ(n.d, c.value) << c.text;
  }
}

TEST(EvalStack, IntegerConversionSaturates) {
  EvalStack s;
  // The pops below meet these values in reverse order, starting with -2.9, which is cut toward
  // zero to -2. Values outside the 16-bit range stop at -32768 or 32767.
  for (double d : {1e9, -1e9, 32767.9, -32768.9, 2.9, -2.9}) s.PushNumeric(d);
  EXPECT_EQ(s.PopInteger(), -2);
  EXPECT_EQ(s.PopInteger(), 2);
  EXPECT_EQ(s.PopInteger(), -32768);
  EXPECT_EQ(s.PopInteger(), 32767);
  EXPECT_EQ(s.PopInteger(), -32768);
  EXPECT_EQ(s.PopInteger(), 32767);
  EXPECT_EQ(DoubleToInt16(std::nan("")), 0);
}

TEST(EvalStack, StringsOnTheStackOutliveLaterPushes) {
  EvalStack s;
  s.PushString("left operand");
  // Many further strings pushed and popped above it leave it intact.
  for (int i = 0; i < 100; ++i) {
    // Each push reuses the slot directly above the left operand, with a text far longer than it.
    s.PushString(std::string(200, static_cast<char>('a' + i % 26)));
    s.Pop();
  }
  EXPECT_EQ(s.PopString(), "left operand");
}

TEST(EvalStack, ExpressionTypeRegister) {
  EvalStack s;
  s.PushInteger(1);
  EXPECT_EQ(s.expr_type, 8);
  s.PushLogical(1);
  EXPECT_EQ(s.expr_type, 6);
  s.PushNumeric(1);
  EXPECT_EQ(s.expr_type, 6);  // numbers set it only while unset
  s.PushDate(5);
  EXPECT_EQ(s.expr_type, 7);
}

TEST(EvalStack, ReverseAndTruncate) {
  EvalStack s;
  for (int i = 1; i <= 4; ++i) s.PushInteger(static_cast<std::int16_t>(i));
  // With four values and a count of 3, the slots at index 1 and 3 are swapped and the middle one
  // stays, so the 1 at the bottom is untouched.
  s.Reverse(3);  // 1 4 3 2
  EXPECT_EQ(s.PopInteger(), 2);
  EXPECT_EQ(s.PopInteger(), 3);
  // After two pops 1 and 4 remain; this drops the 4 and leaves one Integer of 4 bytes.
  s.Truncate(1);
  EXPECT_EQ(s.depth(), 1);
  EXPECT_EQ(s.bytes(), 4);
  EXPECT_EQ(s.PopInteger(), 1);
  // The stack is empty by now, so any count above 0 asks for more values than it holds.
  EXPECT_EQ(ErrorOf([&] { s.Reverse(2); }), err::kBadPcode);
}

}  // namespace
}  // namespace kr
