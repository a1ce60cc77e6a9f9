/*
 * Carries out the operator ops directly on the machine's evaluation stack. The untyped entry
 * points peek at the tags without popping, then hand the untouched operands to the date, string or
 * number code, which pops them. Integer operands stay in integer arithmetic until a result no
 * longer fits, and any Numeric operand moves the whole operation to doubles. The run loop's fast
 * paths in the header repeat the add, subtract and number comparison rules, so a change here must
 * be made there too.
 */
#include "interp/expressions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/pattern.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

constexpr int kIntMin = -32768;
constexpr int kIntMax = 32767;

// A numeric operand of the arithmetic and comparison ops.
struct Operand {
  bool is_integer;
  int i;
  double d;
  double AsDouble() const { return is_integer ? i : d; }
};

// Copies the operand out of the popped slot, so later pushes cannot disturb it. Comparisons pass
// logical_ok and take a Logical as its integer word; arithmetic does not, so a Logical raises
// there.
Operand PopArithOperand(EvalStack& s, bool logical_ok) {
  Value& v = s.Pop();
  switch (v.tag) {
    case Tag::kInteger:
      return {true, v.word, 0};
    case Tag::kNumeric:
      return {false, 0, v.number};
    case Tag::kLogical:
      if (logical_ok) return {true, v.word, 0};
      break;
    default:
      break;
  }
  Raise(err::kNotANumber);
}

// Integer results that leave the 16-bit range continue as Numeric.
void PushWide(EvalStack& s, long v) {
  // 32767 + 1 therefore gives Numeric 32768 instead of wrapping to -32768.
  if (v >= kIntMin && v <= kIntMax)
    s.PushInteger(static_cast<std::int16_t>(v));
  else
    s.PushNumeric(static_cast<double>(v));
}

void IntegerArith(EvalStack& s, Arith op, int l, int r) {
  switch (op) {
    case Arith::kSub:
      PushWide(s, static_cast<long>(l) - r);
      return;
    case Arith::kAdd:
      PushWide(s, static_cast<long>(l) + r);
      return;
    case Arith::kDiv:
      if (r == 0) Raise(err::kDivisionByZero);
      // An exact quotient stays Integer: 6 / 2 gives 3, but 7 / 2 gives Numeric 3.5. PushWide is
      // still needed, as -32768 / -1 is 32768.
      if (l % r == 0)
        PushWide(s, l / r);
      else
        s.PushNumeric(static_cast<double>(l) / r);
      return;
    // The limit is tighter than PushWide's: 200 * 160 is 32000, which would fit 16 bits but comes
    // out Numeric.
    case Arith::kMul: {
      std::int16_t word;
      double number;
      if (IntegerProduct(l, r, &word, &number))
        s.PushInteger(word);
      else
        s.PushNumeric(number);
      return;
    }
    case Arith::kMod:
      if (r == 0) Raise(err::kDivisionByZero);
      // The remainder takes the left operand's sign: -7 mod 3 is -1. Its size is below the
      // divisor's, so the cast loses nothing.
      s.PushInteger(static_cast<std::int16_t>(l % r));
      return;
    case Arith::kPow:
      s.PushNumeric(std::pow(static_cast<double>(l), r));
      return;
  }
}

void DoubleArith(EvalStack& s, Arith op, double l, double r) {
  switch (op) {
    case Arith::kSub:
      s.PushNumeric(Difference(l, r));
      return;
    case Arith::kAdd:
      s.PushNumeric(l + r);
      return;
    case Arith::kDiv:
      if (r == 0.0) Raise(err::kDivisionByZero);
      s.PushNumeric(l / r);
      return;
    case Arith::kMul:
      s.PushNumeric(l * r);
      return;
    case Arith::kMod:
      if (r == 0.0) Raise(err::kDivisionByZero);
      s.PushNumeric(std::fmod(l, r));
      return;
    case Arith::kPow:
      s.PushNumeric(std::pow(l, r));
      return;
  }
}

bool IsNumberTag(Tag t) { return t == Tag::kInteger || t == Tag::kNumeric; }

// The date test of the untyped plus and minus: the right operand is a Date,
// or it is a number with a Date below it.
bool DateTest(EvalStack& s) {
  Tag right = s.PeekTag();
  if (right == Tag::kDate) return true;
  // The depth test must come first, since Peek(1) needs a second value on the stack.
  return IsNumberTag(right) && s.depth() >= 2 && s.Peek(1).tag == Tag::kDate;
}

// Fractions of a day are cut toward zero, so adding 2.7 moves 2 days forward and adding -2.7 moves
// 2 back. The sum is made in double, where it cannot overflow before the conversion.
std::int32_t AddDays(std::int32_t day, double days) {
  double sum = static_cast<double>(day) + std::trunc(days);
  return DoubleToInt32(sum);
}

}  // namespace

void ArithOp(Machine& m, Arith op) {
  Operand r = PopArithOperand(m.stack, false);
  Operand l = PopArithOperand(m.stack, false);
  if (l.is_integer && r.is_integer)
    IntegerArith(m.stack, op, l.i, r.i);
  else
    DoubleArith(m.stack, op, l.AsDouble(), r.AsDouble());
}

void PlusOp(Machine& m, bool strings) {
  if (DateTest(m.stack)) return DateAddOp(m);
  // The right operand's tag alone chooses concatenation; the left one is not looked at here.
  if (strings && m.stack.PeekTag() == Tag::kCharacter) return ConcatOp(m, false);
  ArithOp(m, Arith::kAdd);
}

void MinusOp(Machine& m, bool strings) {
  if (DateTest(m.stack)) return DateSubOp(m);
  if (strings && m.stack.PeekTag() == Tag::kCharacter) return ConcatOp(m, true);
  ArithOp(m, Arith::kSub);
}

// Widening to long first lets -32768 become Numeric 32768.
void NegateOp(Machine& m) {
  EvalStack::Number n = m.stack.PopNumber();
  if (n.is_integer)
    PushWide(m.stack, -static_cast<long>(n.i));
  else
    m.stack.PushNumeric(-n.d);
}

void DateAddOp(Machine& m) {
  double days = m.stack.PopDouble();
  std::int32_t day = m.stack.PopDate();
  m.stack.PushDate(AddDays(day, days));
}

void DateSubOp(Machine& m) {
  Tag right = m.stack.PeekTag();
  if (IsNumberTag(right)) {
    double days = m.stack.PopDouble();
    std::int32_t day = m.stack.PopDate();
    m.stack.PushDate(AddDays(day, -days));
  } else if (right == Tag::kDate) {
    std::int32_t r = m.stack.PopDate();
    std::int32_t l = m.stack.PopDate();
    // Two dates give the days between them as Numeric; subtracting as doubles avoids 32-bit
    // overflow.
    m.stack.PushNumeric(static_cast<double>(l) - r);
  } else {
    Raise(err::kNotADate);
  }
}

void CompareOp(Machine& m, Rel rel) {
  switch (m.stack.PeekTag()) {
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kNumeric:
      return NumericCompareOp(m, rel);
    case Tag::kDate:
      return DateCompareOp(m, rel);
    case Tag::kCharacter:
      return StringCompareOp(m, rel);
    default:
      break;
  }
  // The diagnostic's proc number names the comparison.
  static constexpr int kProc[] = {5, 6, 9, 8, 10, 7};
  // kProc is indexed by the order of Rel, so kGe, the third relation, reports 9. Reordering the
  // enum would change these messages.
  m.RaiseWithText("Unknown Variable proc " + std::to_string(kProc[static_cast<int>(rel)]) + ".",
                  err::kUnusableType);
}

void NumericCompareOp(Machine& m, Rel rel) {
  // CompareOp has already sent dates elsewhere; this catches a Date on top when the typed numeric
  // ops come here directly.
  if (m.stack.PeekTag() == Tag::kDate) return DateCompareOp(m, rel);
  Operand r = PopArithOperand(m.stack, true);
  Operand l = PopArithOperand(m.stack, true);
  int c;
  if (l.is_integer && r.is_integer) {
    c = (l.i > r.i) - (l.i < r.i);
  } else {
    double a = l.AsDouble(), b = r.AsDouble();
    c = (a > b) - (a < b);
    // NaN is neither above nor below nor equal.
    if (std::isnan(a) || std::isnan(b)) {
      // Here c is 0, which RelationHolds would read as equal, so the answer is pushed directly:
      // only <> holds.
      m.stack.PushLogical(rel == Rel::kNe);
      return;
    }
  }
  m.stack.PushLogical(RelationHolds(rel, c));
}

void DateCompareOp(Machine& m, Rel rel) {
  std::int32_t r = m.stack.PopDate();
  std::int32_t l = m.stack.PopDate();
  m.stack.PushLogical(RelationHolds(rel, (l > r) - (l < r)));
}

int CompareText(std::string_view left, std::string_view right, bool exact) {
  std::size_t n = std::min(left.size(), right.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  int c = n == 0 ? 0 : std::memcmp(left.data(), right.data(), n);
  if (c != 0) return c;
  if (left.size() < right.size()) return -1;  // left ended first
  if (exact && left.size() > right.size()) return 1;
  return 0;
}

void StringCompareOp(Machine& m, Rel rel) {
  std::string_view r = m.stack.PopString();
  std::string_view l = m.stack.PopString();
  // Both views stay valid: nothing is pushed before the comparison is made.
  int c = CompareText(l, r, m.settings[kExact] != 0);
  m.stack.PushLogical(RelationHolds(rel, c));
}

// Both operands are popped and checked before the result is worked out, so there is no short cut:
// a right operand that is not Logical raises even when the left is false.
void LogicOp(Machine& m, int op) {
  auto pop = [&m]() -> int {
    if (m.stack.PeekTag() != Tag::kLogical) Raise(err::kNotALogicalOperand);
    return m.stack.Pop().word;
  };
  if (op == 37) {
    m.stack.PushLogical(pop() == 0 ? 1 : 0);
    return;
  }
  int r = pop();
  int l = pop();
  bool v = op == 38 ? (l != 0 && r != 0) : (l != 0 || r != 0);
  m.stack.PushLogical(v ? 1 : 0);
}

void LikeOp(Machine& m) {
  std::string_view pattern = m.stack.PopString();
  std::string_view text = m.stack.PopString();
  m.stack.PushLogical(PatternMatches(text, pattern) ? 1 : 0);
}

void ContainsOp(Machine& m) {
  std::string_view right = m.stack.PopString();
  std::string_view left = m.stack.PopString();
  // The left text is sought inside the right one: "B" is found in "ABC". An empty left text is
  // found in any text.
  m.stack.PushLogical(right.find(left) != std::string_view::npos ? 1 : 0);
}

void ConcatOp(Machine& m, bool trim_left) {
  std::string_view right = m.stack.PopString();
  std::string_view left = m.stack.PopString();
  if (trim_left) {
    // Trailing blanks of the left text are dropped, not moved to the end: "AB  " and "C" give
    // "ABC". An all-blank left text becomes empty.
    std::size_t end = left.find_last_not_of(' ');
    left = end == std::string_view::npos ? std::string_view() : left.substr(0, end + 1);
  }
  // The result replaces the left operand's slot, so it is built aside first.
  std::string& result = m.scratch;
  result.assign(left);
  // The right text gets only the room that is left. The min keeps the unsigned subtraction from
  // wrapping when the left text alone exceeds kMaxText; the resize below then cuts that one.
  result.append(right.substr(0, kMaxText - std::min(kMaxText, left.size())));
  if (result.size() > kMaxText) result.resize(kMaxText);
  Value& slot = m.stack.PushSlot(Tag::kCharacter);
  // Swapping avoids a copy and leaves the slot's former buffer in m.scratch for the next
  // concatenation.
  slot.text.swap(result);
}

}  // namespace kr::interp
