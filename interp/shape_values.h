// The values shaped statements work on (statement_shapes.h): numbers held
// by memory variables and constants, read and combined as their ops would.
// Internal to the run loop and the leaf calls.
#ifndef KR_INTERP_SHAPE_VALUES_H_
#define KR_INTERP_SHAPE_VALUES_H_

#include <cstddef>
#include <cstdint>

#include "base/coding.h"
#include "core/eval_stack.h"
#include "core/field_entry.h"
#include "interp/expressions.h"
#include "interp/overlay.h"
#include "interp/statement_shapes.h"

namespace kr::interp {

struct ShapeNumber {
  bool integer;
  std::int16_t i;
  double d;
  double AsDouble() const { return integer ? i : d; }
};

// The memory variable holding an Integer or Numeric that symbol `index`
// has cached, or null.
[[gnu::always_inline]] inline FieldEntry* ShapeVariable(const SymbolEntry* symbols,
                                                        std::size_t count, std::uint16_t index) {
  if (index >= count) return nullptr;
  auto* d = static_cast<FieldEntry*>(symbols[index].resolved);
  if (d == nullptr || !d->is_memvar() || d->element) return nullptr;
  if (d->type != static_cast<int>(Tag::kNumeric) && d->type != static_cast<int>(Tag::kInteger))
    return nullptr;
  return d;
}

[[gnu::always_inline]] inline ShapeNumber NumberOf(const FieldEntry* d) {
  if (d->type == static_cast<int>(Tag::kInteger)) return {true, d->word, 0};
  return {false, 0, d->number};
}

// The operand of kind K (statement_shapes.h) whose operand word is w, or
// false for a variable that holds no number.
template <int K>
[[gnu::always_inline]] inline bool ShapeOperand(const SymbolEntry* symbols, std::size_t count,
                                                const std::uint8_t* pool, std::uint16_t w,
                                                ShapeNumber* out) {
  if constexpr (K == kOperandInteger) {
    *out = {true, static_cast<std::int16_t>(w), 0};
  } else if constexpr (K == kOperandNumber) {
    *out = {false, 0, DecodeDoubleLE(pool + w)};  // within the pool: checked when shaped
  } else {
    const FieldEntry* d = ShapeVariable(symbols, count, w);
    if (d == nullptr) return false;
    *out = NumberOf(d);
  }
  return true;
}

// The same for a kind known only when the statement runs.
[[gnu::always_inline]] inline bool ShapeOperand(int kind, const SymbolEntry* symbols,
                                                std::size_t count, const std::uint8_t* pool,
                                                std::uint16_t w, ShapeNumber* out) {
  switch (kind) {
    case kOperandInteger:
      return ShapeOperand<kOperandInteger>(symbols, count, pool, w, out);
    case kOperandNumber:
      return ShapeOperand<kOperandNumber>(symbols, count, pool, w, out);
    default:
      return ShapeOperand<kOperandVariable>(symbols, count, pool, w, out);
  }
}

// x + r or x - r for the number variable x, when the value keeps x's type
// (the store then puts it in place); false when it would retype x: an
// Integer meeting a Numeric, or leaving the 16-bit range.
[[gnu::always_inline]] inline bool StepValue(const FieldEntry* x, ShapeNumber r, bool subtract,
                                             ShapeNumber* out) {
  if (x->type == static_cast<int>(Tag::kInteger)) {
    if (!r.integer) return false;
    long v = subtract ? static_cast<long>(x->word) - r.i : static_cast<long>(x->word) + r.i;
    if (v < -32768 || v > 32767) return false;
    *out = {true, static_cast<std::int16_t>(v), 0};
  } else {
    double b = r.AsDouble();
    *out = {false, 0, subtract ? Difference(x->number, b) : x->number + b};
  }
  return true;
}

// Stores v, a number of x's own type, into x as STORE does.
[[gnu::always_inline]] inline void StoreNumber(FieldEntry* x, ShapeNumber v) {
  if (v.integer)
    x->word = v.i;
  else
    x->number = v.d;
  x->flags |= kFlagChanged;
}

// The number a stack value holds. REQUIRES: an Integer or a Numeric.
[[gnu::always_inline]] inline ShapeNumber NumberOf(const Value& v) {
  if (v.tag == Tag::kInteger) return {true, v.word, 0};
  return {false, 0, v.number};
}

// The value of l alone (r null) or of l op r (statement_shapes.h: add,
// subtract, multiply), as the ops give it: two Integers stay an Integer
// while the result fits (a product, as the multiplication op keeps it).
[[gnu::always_inline]] inline ShapeNumber Combined(ShapeNumber l, const ShapeNumber* r, int op) {
  if (r == nullptr) return l;
  if (l.integer && r->integer) {
    if (op == kReturnMultiply) {
      ShapeNumber v{true, 0, 0};
      v.integer = IntegerProduct(l.i, r->i, &v.i, &v.d);
      return v;
    }
    // As FastAddSub gives it.
    long v = op == kReturnSubtract ? static_cast<long>(l.i) - r->i : static_cast<long>(l.i) + r->i;
    if (v >= -32768 && v <= 32767) return {true, static_cast<std::int16_t>(v), 0};
    return {false, 0, static_cast<double>(v)};
  }
  double a = l.AsDouble(), b = r->AsDouble();
  switch (op) {
    case kReturnSubtract:
      return {false, 0, Difference(a, b)};
    case kReturnMultiply:
      return {false, 0, a * b};
    default:
      return {false, 0, a + b};
  }
}

// Pushes a number as its op would.
[[gnu::always_inline]] inline void PushNumber(EvalStack& stack, ShapeNumber v) {
  if (v.integer)
    stack.PushInteger(v.i);
  else
    stack.PushNumeric(v.d);
}

// The most parameters a leaf function (a function of parameter statements
// and a shaped return) is called with in one step.
inline constexpr int kMaxLeafParameters = 8;

// A leaf function as found at its position (-1: none): its parameters'
// symbols in statement order (the first takes the last argument) and its
// return's shape. An operand that names a parameter reads the argument
// `*_argument` (0: the first pushed), the one the newest variable of its
// symbol takes; -1 for any other operand.
struct LeafFunction {
  int position = -1;
  bool leaf = false;  // false: the function at the position is known to be none
  int count = 0;
  std::uint16_t params[kMaxLeafParameters] = {};
  const std::uint16_t* ret = nullptr;  // the return's words after its length
  ReturnShape shape{kOperandInteger, -1, kReturnAdd};
  int left_argument = -1, right_argument = -1;
};

// Leaf functions found lately, by position modulo the size.
inline constexpr int kLeafCacheSize = 16;

}  // namespace kr::interp

#endif  // KR_INTERP_SHAPE_VALUES_H_
