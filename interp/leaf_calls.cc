// Leaf calls: a user-defined function that only takes its parameters and
// returns a number, called without making its variables (machine.h).
#include "interp/machine.h"
#include "interp/shape_values.h"
#include "interp/statement_shapes.h"

namespace kr::interp {
namespace {

constexpr std::uint16_t kFunction = 576;

}  // namespace

const LeafFunction* Machine::FindLeaf(int position) {
  if (code_base_ != shape_base_ || position < 0 || code_base_ + position >= code_end_)
    return nullptr;
  // A statement's shape never changes once found, so neither does what the
  // shapes of a function's statements make it.
  LeafFunction& cached = LeafCacheEntry(position);
  if (cached.position != position) {
    LeafFunction found;
    if (!ReadLeaf(position, &found)) return nullptr;  // a statement not shaped yet
    cached = found;
  }
  return &cached;
}

bool Machine::ReadLeaf(int position, LeafFunction* leaf) const {
  // Shaped statements were found good: their lengths are walked unchecked,
  // and the entry after the last word is never a parameter's.
  const std::uint16_t* at = code_base_ + position;
  std::uint8_t shape;
  int n = 0;
  leaf->position = position;
  leaf->leaf = false;
  while ((shape = shapes_[at - code_base_]) == kShapeParameter) {
    if (n == kMaxLeafParameters || at[2] >= symbol_count_) return true;
    leaf->params[n++] = at[2];
    at += at[0];
  }
  if (shape == kShapeUnknown) return false;
  if (shape < kShapeReturnFirst || shape > kShapeReturnLast) return true;
  leaf->leaf = true;
  leaf->count = n;
  leaf->ret = at + 1;
  leaf->shape = DecodeReturnCode(shape);
  // Parameter k takes the k-th value from the top: argument n - 1 - k.
  auto argument = [&](int kind, std::uint16_t word) {
    if (kind != kOperandVariable) return -1;
    for (int k = n - 1; k >= 0; --k)  // the newest variable of the symbol
      if (leaf->params[k] == word) return n - 1 - k;
    return -1;
  };
  leaf->left_argument = argument(leaf->shape.left, leaf->ret[1]);
  leaf->right_argument = leaf->shape.right < 0 ? -1 : argument(leaf->shape.right, leaf->ret[3]);
  return true;
}

bool Machine::LeafCanRun(const LeafFunction& leaf) {
  const int n = leaf.count;
  if (call_depth_ >= kMaxCallFrames || statement_budget <= static_cast<std::uint64_t>(n) ||
      vars.count() + n > vars.capacity())
    return false;
  for (int k = 0; k < n; ++k) {
    const std::uint16_t index = leaf.params[k];  // within the table: checked when read
    const SymbolEntry& e = symbols_[index];
    if (e.resolved != nullptr) return false;
    // As the parameter statement takes it: a symbol that may name a memory variable.
    if (!e.unqualified() && e.area != kMemvarSlot) return false;
    memvars::NameSlot& slot = name_slots_[index];
    if (!vars.Holds(slot)) [[unlikely]]
      FindNameSlotOf(index);
    if (!slot.same->empty()) return false;
  }
  return true;
}

template <class ArgumentFn>
bool Machine::LeafValue(const LeafFunction& leaf, ArgumentFn&& argument, ShapeNumber* out) const {
  // An operand that names a parameter reads its argument.
  auto operand = [&](int kind, std::uint16_t word, int taken, ShapeNumber* v) {
    if (taken < 0)
      return ShapeOperand(kind, symbols_, symbol_count_, overlay_->pool.data(), word, v);
    *v = argument(taken);
    return true;
  };
  const std::uint16_t* w = leaf.ret;
  ShapeNumber l, r;
  if (!operand(leaf.shape.left, w[1], leaf.left_argument, &l)) return false;
  if (leaf.shape.right < 0) {
    *out = l;
    return true;
  }
  if (!operand(leaf.shape.right, w[3], leaf.right_argument, &r)) return false;
  *out = Combined(l, &r, leaf.shape.op);
  return true;
}

void Machine::FinishLeaf(const LeafFunction& leaf) {
  const int n = leaf.count;
  // Made and then released, each parameter's variable would have left its
  // symbol uncached (within the table: checked when read).
  for (int k = 0; k < n; ++k) symbols_[leaf.params[k]].Forget();
  // The last symbol: the return's last variable, else the last parameter.
  if (leaf.shape.right == kOperandVariable)
    symbol_index = leaf.ret[3];
  else if (leaf.shape.left == kOperandVariable)
    symbol_index = leaf.ret[1];
  else if (n > 0)
    symbol_index = leaf.params[n - 1];
  statement_budget -= static_cast<std::uint64_t>(n) + 1;
}

bool Machine::CallLeaf(int position) {
  const LeafFunction* leaf = FindLeaf(position);
  // The stack loses the arguments and gains the value: the room a
  // statement's pushes need serves both.
  if (leaf == nullptr || !leaf->leaf || stack.depth() < leaf->count ||
      stack.bytes() + 30 > EvalStack::kCapacityBytes || !LeafCanRun(*leaf))
    return false;
  const int n = leaf->count;
  for (int k = 0; k < n; ++k) {
    Tag tag = stack.Peek(k).tag;
    if (tag != Tag::kInteger && tag != Tag::kNumeric) return false;
  }
  ShapeNumber value;
  auto argument = [this, n](int i) { return NumberOf(stack.Peek(n - 1 - i)); };
  if (!LeafValue(*leaf, argument, &value)) return false;
  FinishLeaf(*leaf);
  for (int k = 0; k < n; ++k) stack.Pop();
  PushNumber(stack, value);
  return true;
}

// The ops would push the reference, the variable's value, the arguments and
// the position, and the call then needs what CallLeaf asks. Only a function
// taking exactly the statement's arguments is called: one taking more would
// take values from below them.
bool Machine::ShapeCall(const std::uint16_t* w, std::uint8_t shape) {
  if (eval_only) return false;  // a block's statement: the call is a nested run
  const bool step = shape != kShapeCallStore;
  FieldEntry* x = ShapeVariable(symbols_, symbol_count_, w[1]);
  if (x == nullptr) return false;
  // The position is the last operand: the function is looked at before
  // any argument is read.
  const std::uint16_t* first = w + (step ? 4 : 2);
  const std::uint16_t* last = first;
  while (last[2] != kFunction) last += 2;
  const int count = static_cast<int>(last - first) / 2;
  const LeafFunction* leaf = FindLeaf(static_cast<std::int16_t>(last[1]));
  if (leaf != nullptr && !leaf->leaf) {
    // Never a leaf: the statement runs op by op from now on.
    shapes_[w - 1 - code_base_] = kShapeNone;
    return false;
  }
  if (leaf == nullptr || leaf->count != count ||
      stack.bytes() + 14 + 10 * (count + 1) + 30 > EvalStack::kCapacityBytes || !LeafCanRun(*leaf))
    return false;
  ShapeNumber args[kMaxCallArguments];
  for (int i = 0; i < count; ++i) {
    const std::uint16_t* at = first + 2 * i;
    if (!ShapeOperand(OperandKind(at[0]), symbols_, symbol_count_, overlay_->pool.data(), at[1],
                      &args[i]))
      return false;
  }
  ShapeNumber value, stored;
  auto argument = [&args](int i) { return args[i]; };
  if (!LeafValue(*leaf, argument, &value)) return false;
  if (step) {
    if (!StepValue(x, value, shape == ShapeCallStepCode(true), &stored)) return false;
  } else {
    // As the store takes it without a retyping: a value of the variable's type.
    if (value.integer != (x->type == static_cast<int>(Tag::kInteger))) return false;
    stored = value;
  }
  FinishLeaf(*leaf);
  StoreNumber(x, stored);
  symbol_index = w[1];
  return true;
}

}  // namespace kr::interp
