// Statement shapes: the statements that loops spend their time in, run
// whole in one step. The code of a loaded overlay never changes, so each
// statement is classified once, on its first run, by the words it starts
// with:
//
//   test     INT t  VAR x  (INT c | NUM p | VAR y)  compare  JMPF
//   step     REF x  VAR x  (INT c | NUM p | VAR y)  ADD | SUB  MODE 1  STORE
//   jump     INT t  JMP
//   param    REF x  CREATEVAR  (the statement's close)
//   return   (INT c | NUM p | VAR x)  [(INT c | NUM p | VAR y)  ADD | SUB | MUL]  RETURN
//   call     REF x  [VAR x]  (INT c | NUM p | VAR y)...  INT f  UDF  [ADD | SUB]  MODE 1  STORE
//
// A call statement stores the value of a user-defined function (added to
// or subtracted from the variable when it reads it first: the step form)
// and runs in one step only while the function is a leaf, one that takes
// its parameters and returns with a shaped return (run in one step as
// well, without making its variables: see CallLeaf in machine.h). Once
// its function is found to be no leaf, the statement runs op by op.
//
// A return runs in one step as the first statement of a user-defined
// function after its parameters, and wherever a run reaches it in a
// procedure's frame outside a block: nothing of the statement's registers
// outlives the return there (the caller of a nested run puts back its own,
// and the statements after a DO reset them).
//
// A shaped statement runs in one step only while its variables are memory
// variables holding numbers whose results keep their types (a return: while
// its values are numbers; a parameter: while its value is a number, a
// logical, a date or a Pointer to a live variable and a slot is free), so
// that the result is exactly what running its ops one by one gives;
// otherwise, and before anything is changed, it falls back to running its
// ops.
#ifndef KR_INTERP_STATEMENT_SHAPES_H_
#define KR_INTERP_STATEMENT_SHAPES_H_

#include <cstddef>
#include <cstdint>

namespace kr::interp {

// The shape byte of a statement. A test's byte names its right operand and
// its comparison, a step's its right operand and whether it adds or
// subtracts, so that running one needs no more decoding.
inline constexpr std::uint8_t kShapeUnknown = 0;  // not classified yet
inline constexpr std::uint8_t kShapeNone = 1;     // runs op by op
inline constexpr std::uint8_t kShapeJump = 2;
inline constexpr std::uint8_t kShapeParameter = 27;  // after the tests and steps

// Right operands.
inline constexpr int kOperandInteger = 0;   // INT c
inline constexpr int kOperandNumber = 1;    // NUM p
inline constexpr int kOperandVariable = 2;  // VAR y

// The kind of operand that op `op` pushes (INT 5, NUM 8, VAR 1), or -1.
constexpr int OperandKind(std::uint16_t op) {
  return op == 5 ? kOperandInteger : op == 8 ? kOperandNumber : op == 1 ? kOperandVariable : -1;
}

// Tests: 6 comparisons (>, <, >=, <=, =, <>) for each right operand.
constexpr std::uint8_t ShapeTestCode(int operand, int rel) {
  return static_cast<std::uint8_t>(3 + operand * 6 + rel);
}
// Steps: add or subtract for each right operand.
constexpr std::uint8_t ShapeStepCode(int operand, bool subtract) {
  return static_cast<std::uint8_t>(21 + operand * 2 + (subtract ? 1 : 0));
}

static_assert(ShapeStepCode(kOperandVariable, true) < kShapeParameter);

// Returns of a value: one operand, or two added, subtracted or multiplied,
// for each operand of each side.
inline constexpr int kReturnAdd = 0, kReturnSubtract = 1, kReturnMultiply = 2;
inline constexpr std::uint8_t kShapeReturnFirst = kShapeParameter + 1;
constexpr std::uint8_t ShapeReturnCode(int left) {
  return static_cast<std::uint8_t>(kShapeReturnFirst + left);
}
// `op`: kReturnAdd, kReturnSubtract or kReturnMultiply.
constexpr std::uint8_t ShapeReturnCode(int left, int right, int op) {
  return static_cast<std::uint8_t>(kShapeReturnFirst + 3 + (left * 3 + right) * 3 + op);
}
inline constexpr std::uint8_t kShapeReturnLast =
    ShapeReturnCode(kOperandVariable, kOperandVariable, kReturnMultiply);

// What a return's shape code says: its operands' kinds (right -1: one
// operand) and its op. REQUIRES: a code from kShapeReturnFirst to kShapeReturnLast.
struct ReturnShape {
  int left, right, op;
};
constexpr ReturnShape DecodeReturnCode(std::uint8_t shape) {
  const int code = shape - kShapeReturnFirst;
  if (code < 3) return {code, -1, kReturnAdd};
  return {(code - 3) / 9, (code - 3) / 3 % 3, (code - 3) % 3};
}
static_assert(DecodeReturnCode(ShapeReturnCode(kOperandNumber, kOperandVariable, kReturnSubtract))
                  .right == kOperandVariable);

// Call statements: the step forms, then the plain store.
constexpr std::uint8_t ShapeCallStepCode(bool subtract) {
  return static_cast<std::uint8_t>(kShapeReturnLast + 1 + (subtract ? 1 : 0));
}
inline constexpr std::uint8_t kShapeCallStore = ShapeCallStepCode(true) + 1;
// At most this many arguments, the function's position not counted.
inline constexpr int kMaxCallArguments = 8;

// Whether a function whose first statement has this shape may start with
// its parameters or its return taken in one step.
constexpr bool StartsShapedFunction(std::uint8_t shape) {
  return shape >= kShapeParameter && shape <= kShapeReturnLast;
}

// The shape of the statement whose words after its length word start at w.
// REQUIRES: w lies in a code area followed by its zero padding.
// Pool numbers must lie within the pool of `pool_size` bytes.
std::uint8_t ClassifyStatement(const std::uint16_t* w, std::size_t pool_size);

}  // namespace kr::interp

#endif  // KR_INTERP_STATEMENT_SHAPES_H_
