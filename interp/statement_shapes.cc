#include "interp/statement_shapes.h"

namespace kr::interp {
namespace {

constexpr std::uint16_t kVar = 1, kRef = 3, kInt = 5;
constexpr std::uint16_t kSub = 21, kAdd = 22, kMul = 24, kConcatPlus = 28, kConcatMinus = 29;
constexpr std::uint16_t kMode = 45, kJumpFalse = 67, kJump = 68, kStore = 70;
constexpr std::uint16_t kCreateVar = 123, kReturn = 78, kClose = 0xFFFE, kFunction = 576;

bool IsCompare(std::uint16_t op) { return (op >= 31 && op <= 36) || (op >= 61 && op <= 66); }
bool IsAddSub(std::uint16_t op) {
  return op == kAdd || op == kSub || op == kConcatPlus || op == kConcatMinus;
}

// The UDF op ending the operands of a call from w on: at least the
// function's position (an INT), at most kMaxCallArguments before it; null
// when the words are not such a call.
const std::uint16_t* CallAfter(const std::uint16_t* w, std::size_t pool_size) {
  int operands = 0;
  while (int k = OperandKind(w[0]) + 1) {
    if (k - 1 == kOperandNumber && static_cast<std::size_t>(w[1]) + 8 > pool_size) return nullptr;
    if (++operands > kMaxCallArguments + 1) return nullptr;
    w += 2;
  }
  if (operands == 0 || w[-2] != kInt || w[0] != kFunction) return nullptr;
  return w;
}

}  // namespace

// Words are compared one at a time, each op word before the operand words
// after it are looked at: an op word is never 0, so a statement that runs
// into the padding stops matching there.
std::uint8_t ClassifyStatement(const std::uint16_t* w, std::size_t pool_size) {
  // A pool number past the pool fails when its op runs.
  auto fits = [pool_size](int kind, std::uint16_t operand) {
    return kind != kOperandNumber || static_cast<std::size_t>(operand) + 8 <= pool_size;
  };
  if (w[0] == kInt && w[2] == kJump) return kShapeJump;
  if (w[0] == kInt && w[2] == kVar) {
    int k = OperandKind(w[4]);
    if (k >= 0 && fits(k, w[5]) && IsCompare(w[6]) && w[7] == kJumpFalse)
      return ShapeTestCode(k, w[6] >= 61 ? w[6] - 61 : w[6] - 31);
  }
  if (w[0] == kRef && w[2] == kCreateVar && w[3] == kClose) return kShapeParameter;
  if (int l = OperandKind(w[0]); l >= 0 && fits(l, w[1])) {
    if (w[2] == kReturn) return ShapeReturnCode(l);
    int r = OperandKind(w[2]);
    if (r >= 0 && fits(r, w[3]) && (IsAddSub(w[4]) || w[4] == kMul) && w[5] == kReturn)
      return ShapeReturnCode(l, r,
                             w[4] == kMul                             ? kReturnMultiply
                             : w[4] == kSub || w[4] == kConcatMinus ? kReturnSubtract
                                                                      : kReturnAdd);
    return kShapeNone;
  }
  if (w[0] == kRef) {
    if (w[2] == kVar && w[3] == w[1]) {
      const std::uint16_t* call = CallAfter(w + 4, pool_size);
      if (call != nullptr && IsAddSub(call[1]) && call[2] == kMode && call[3] == 1 &&
          call[4] == kStore)
        return ShapeCallStepCode(call[1] == kSub || call[1] == kConcatMinus);
    }
    const std::uint16_t* call = CallAfter(w + 2, pool_size);
    if (call != nullptr && call[1] == kMode && call[2] == 1 && call[3] == kStore)
      return kShapeCallStore;
  }
  if (w[0] == kRef && w[2] == kVar && w[3] == w[1]) {
    int k = OperandKind(w[4]);
    if (k >= 0 && fits(k, w[5]) && IsAddSub(w[6]) && w[7] == kMode && w[8] == 1 &&
        w[9] == kStore)
      return ShapeStepCode(k, w[6] == kSub || w[6] == kConcatMinus);
  }
  return kShapeNone;
}

}  // namespace kr::interp
