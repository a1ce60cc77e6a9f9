// The statement loop and the recovery point.
//
// Two cursors walk the code: ip is the next statement (set from the L word
// before any op of a statement runs, and moved by jumps, DO, RETURN and
// RETRY), and the local op cursor pc walks the ops of the current statement.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/coding.h"
#include "base/error_code.h"
#include "base/run_error.h"
#include "core/op_table.h"
#include "interp/expressions.h"
#include "interp/machine.h"
#include "interp/shape_values.h"
#include "interp/statement_shapes.h"

namespace kr::interp {
namespace {

// Reads an inline NUL-terminated string stored in code words (low byte first)
// and moves pc past its padded words.
std::string_view InlineString(const std::uint16_t*& pc, const std::uint16_t* end,
                              std::string& out) {
  out.clear();
  for (;;) {
    if (pc >= end) Raise(err::kBadPcode);
    std::uint16_t w = *pc++;
    char lo = static_cast<char>(w & 0xFF), hi = static_cast<char>(w >> 8);
    if (lo == 0) break;
    out.push_back(lo);
    if (hi == 0) break;
    out.push_back(hi);
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

// The end of the block whose first word (10) is at `block`, checked against the code.
const std::uint16_t* BlockEnd(const std::uint16_t* block, const std::uint16_t* end) {
  if (block + 2 > end || block[0] != 10) Raise(err::kBadPcode);
  const std::uint16_t* after = block + 2 + block[1];
  if (after > end) Raise(err::kBadPcode);
  return after;
}

}  // namespace

// Unchecked: every code area the loop walks ends in kCodePadding zero words,
// and an op read from them (0) is refused before the next one is read, so no
// op reads past the padding: at most 4 operand words follow an op.
std::uint16_t Machine::Fetch(const std::uint16_t*& pc) const { return *pc++; }

std::string_view Machine::PoolString(std::uint16_t offset) const {
  if (offset >= overlay_->pool.size()) Raise(err::kBadPcode);
  std::string_view s = overlay_->PoolText(offset);
  return s.size() > kMaxText ? s.substr(0, kMaxText) : s;
}

void Machine::ResetScope() {
  regs.while_cond = nullptr;
  regs.for_cond = nullptr;
  regs.scope_kind = kScopeNone;
  regs.scope_count = 0;
  regs.scope_done = 0;
  regs.scope_word = 0;
  regs.target_list.clear();
  expr_list.clear();
}

void Machine::NoOpTrap() {
  frontend.WriteConsole("\nOOps, in a no op!!, Line number is " + std::to_string(regs.line_number));
  frontend.Beep();
  frontend.WaitKey();
  stack.Clear();
}

// Inlined into the run loop: one dispatch per word, no call in between.
[[gnu::always_inline]] inline void Machine::ExecuteExpressionOp(std::uint16_t op, const std::uint16_t*& pc) {
  switch (op) {
    case 1: {
      std::uint16_t index = Fetch(pc);
      if (FastFetchSymbol(index)) return;
      return FetchSymbol(index);
    }
    case 2: {
      // The rare ops that move the cursor out of line do it on a copy, so
      // that the run loop's cursor can stay in a register.
      const std::uint16_t* at = pc;
      std::string_view name = InlineString(at, code_end_, scratch);
      pc = at;
      return FetchName(name);
    }
    case 3:
    case 4:
    case 6:
      stack.PushWord(static_cast<Tag>(op), static_cast<std::int16_t>(Fetch(pc)));
      if (op == 6) stack.expr_type = 6;
      return;
    case 5:
      stack.PushInteger(static_cast<std::int16_t>(Fetch(pc)));
      return;
    case 7: {
      std::uint32_t lo = Fetch(pc);
      std::uint32_t hi = Fetch(pc);
      stack.PushDate(static_cast<std::int32_t>(lo | (hi << 16)));
      return;
    }
    case 8: {
      std::uint16_t offset = Fetch(pc);
      if (static_cast<std::size_t>(offset) + 8 > overlay_->pool.size()) Raise(err::kBadPcode);
      stack.PushNumeric(DecodeDoubleLE(overlay_->pool.data() + offset));
      return;
    }
    case 9:
      stack.PushString(PoolString(Fetch(pc)));
      return;
    case 10: {
      const std::uint16_t* block = pc - 1;
      pc = BlockEnd(block, code_end_);
      stack.PushBlock(block);
      return;
    }
    case 14:
    case 15: {
      const std::uint16_t* at = pc;
      std::string_view s = InlineString(at, code_end_, scratch);
      pc = at;
      stack.PushText(op == 14 ? Tag::kCharacter : Tag::kName, s);
      return;
    }
    case 16: {  // pool picture
      std::uint16_t offset = Fetch(pc);
      if (offset >= overlay_->pool.size()) Raise(err::kBadPcode);
      Raise(err::kNotAvailable);  // pictures come with the picture support
    }
    case 18: {
      std::uint8_t bytes[8];
      for (int i = 0; i < 4; ++i) EncodeLE16(bytes + 2 * i, Fetch(pc));
      stack.PushNumeric(DecodeDoubleLE(bytes));
      return;
    }
    case 21:
      if (FastAddSub(stack, false)) return;
      return MinusOp(*this, false);
    case 22:
      if (FastAddSub(stack, true)) return;
      return PlusOp(*this, false);
    case 23:
      return ArithOp(*this, Arith::kDiv);
    case 24:
      return ArithOp(*this, Arith::kMul);
    case 25:
      return ArithOp(*this, Arith::kMod);
    case 26:
      return ArithOp(*this, Arith::kPow);
    case 27:
      return NegateOp(*this);
    case 28:
      if (FastAddSub(stack, true)) return;
      return PlusOp(*this, true);
    case 29:
      if (FastAddSub(stack, false)) return;
      return MinusOp(*this, true);
    case 30: {
      const std::uint16_t* at = pc;
      std::uint16_t number = Fetch(at);
      CallBuiltin(number, at);
      pc = at;
      return;
    }
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
      if (FastCompare(stack, static_cast<Rel>(op - 31))) return;
      return CompareOp(*this, static_cast<Rel>(op - 31));
    case 37:
    case 38:
    case 39:
      return LogicOp(*this, op);
    case 40:
      return NoOpTrap();
    case 41:
      return LikeOp(*this);
    case 42:
      return ContainsOp(*this);
    case 43:
      return ConcatOp(*this, false);
    case 44:
      return ConcatOp(*this, true);
    case 45:
      regs.stmt_mode = static_cast<std::int16_t>(Fetch(pc));
      return;
    case 46:
      regs.stmt_flags = static_cast<std::int16_t>(Fetch(pc));
      return;
    case 47:
      return DateAddOp(*this);
    case 48:
      return DateSubOp(*this);
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
      return StringCompareOp(*this, static_cast<Rel>(op - 49));
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
      return DateCompareOp(*this, static_cast<Rel>(op - 55));
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
      if (FastCompare(stack, static_cast<Rel>(op - 61))) return;
      return NumericCompareOp(*this, static_cast<Rel>(op - 61));
    default:  // 0, 11-13, 17, 19, 20
      Raise(err::kBadPcode);
  }
}

// ---- Shaped statements (statement_shapes.h) ----

// A test: the comparison's result decides the jump, as JMPF takes it.
template <int K, Rel R>
[[gnu::always_inline]] inline bool Machine::ShapeTest(const std::uint16_t* w) {
  FieldEntry* x = ShapeVariable(symbols_, symbol_count_, w[3]);
  ShapeNumber r;
  if (x == nullptr || !ShapeOperand<K>(symbols_, symbol_count_, overlay_->pool.data(), w[5], &r))
    return false;
  ShapeNumber l = NumberOf(x);
  bool holds;
  if (l.integer && r.integer) {
    holds = RelationHolds(R, (l.i > r.i) - (l.i < r.i));
  } else {
    double a = l.AsDouble(), b = r.AsDouble();
    holds = std::isnan(a) || std::isnan(b) ? R == Rel::kNe
                                           : RelationHolds(R, (a > b) - (a < b));
  }
  symbol_index = K == kOperandVariable ? w[5] : w[3];
  if (!holds) JumpTo(w[1]);
  return true;
}

// A step: the variable's new value keeps its type, or the ops must run.
template <int K, bool kSubtract>
[[gnu::always_inline]] inline bool Machine::ShapeStep(const std::uint16_t* w) {
  FieldEntry* x = ShapeVariable(symbols_, symbol_count_, w[1]);
  ShapeNumber r;
  if (x == nullptr || !ShapeOperand<K>(symbols_, symbol_count_, overlay_->pool.data(), w[5], &r))
    return false;
  ShapeNumber v;
  if (!StepValue(x, r, kSubtract, &v)) return false;
  StoreNumber(x, v);
  symbol_index = w[1];
  return true;
}

// A parameter: the value below the reference becomes a new memory variable
// of the symbol's name, as the parameter statement makes it. Only values that
// need no text space and cannot fail are taken, and only while a slot is
// free and the symbol may name a memory variable; everything else runs op
// by op (so does a statement of a block, which ends its run at the close:
// the callers see to that).
[[gnu::always_inline]] inline bool Machine::ShapeParameter(const std::uint16_t* w) {
  const std::uint16_t index = w[1];
  if (index >= symbol_count_ || stack.empty() || !vars.HasFreeSlot()) return false;
  SymbolEntry& e = symbols_[index];
  if (!e.unqualified() && e.area != kMemvarSlot) return false;
  const Value& v = stack.Top();
  const Tag tag = v.tag;
  switch (tag) {
    case Tag::kInteger:
    case Tag::kLogical:
    case Tag::kDate:
    case Tag::kNumeric:
      break;
    case Tag::kPointer:
      if (vars.FindById(PointerTargetId(v.pointer)) == nullptr) return false;
      break;
    default:
      return false;
  }
  memvars::NameSlot& slot = name_slots_[index];
  if (!vars.Holds(slot)) [[unlikely]]
    FindNameSlotOf(index);
  // The typing of a fresh variable, as storing the value gives it: the
  // statement's decimals are the setting's, none having been fetched. Its
  // flags are already what the statement leaves: not public, changed. Worked
  // out before the descriptor is written, whose byte fields would make every
  // value here be read again.
  static_assert((kFlagsNew & kFlagPublic) == 0 && (kFlagsNew & kFlagChanged) != 0);
  std::uint16_t width = 17, decimals = 0;
  switch (tag) {
    case Tag::kLogical:
      width = 1;
      break;
    case Tag::kDate:
      width = 8;
      break;
    case Tag::kNumeric:
      decimals = static_cast<std::uint16_t>(std::max<int>(settings[kDecimals], 0));
      break;
    case Tag::kPointer:
      width = 0;
      break;
    default:
      break;
  }
  const std::int16_t word = v.word;
  const std::int32_t date = v.date;
  const double number = v.number;
  const void* pointer = v.pointer;
  // What the symbol cached before: the general path lets it go once the new
  // variable is made, as binding does. The new one is made with the symbol
  // as its owner, as binding makes it.
  auto* old = static_cast<FieldEntry*>(e.resolved);
  FieldEntry* d = vars.CreateIn(slot, index);
  if (d == nullptr) return false;  // not reached: a slot is free
  if (old != nullptr && old != d && old->owner == index) old->owner = kNoOwner;
  e.area = kMemvarSlot;
  e.resolved = d;
  symbol_index = index;
  stack.Pop();
  d->type = static_cast<std::uint8_t>(tag);
  d->width = width;
  d->decimals = decimals;
  switch (tag) {
    case Tag::kInteger:
    case Tag::kLogical:
      d->word = word;
      break;
    case Tag::kDate:
      d->date = date;
      break;
    case Tag::kNumeric:
      d->number = number;
      break;
    default:  // a Pointer
      d->target = PointerTargetId(pointer);
      break;
  }
  return true;
}

// A return: the value of its operands, as their ops push it, then the
// return as RETURN makes it. Only numbers are taken, so that no op could
// have failed; anything else is left to run op by op, with nothing changed.
template <int L, int R, int kOp>
[[gnu::always_inline]] inline bool Machine::ShapeReturn(const std::uint16_t* w) {
  const std::uint8_t* pool = overlay_->pool.data();
  ShapeNumber l, r{};
  if (!ShapeOperand<L>(symbols_, symbol_count_, pool, w[1], &l)) return false;
  if constexpr (R >= 0) {
    if (!ShapeOperand<R>(symbols_, symbol_count_, pool, w[3], &r)) return false;
  }
  // The last variable fetched is the statement's last symbol.
  if constexpr (R == kOperandVariable)
    symbol_index = w[3];
  else if constexpr (L == kOperandVariable)
    symbol_index = w[1];
  PushNumber(stack, Combined(l, R >= 0 ? &r : nullptr, kOp));
  return true;
}

bool Machine::ReturnShaped() {
  if (code_base_ != shape_base_ || stack.bytes() + 30 > EvalStack::kCapacityBytes) return false;
  return ReturnShapedInLine();
}

// Pushes the value of the return of this shape whose words after its
// length are w, as its operands' ops give it, and sets the last symbol;
// false, with nothing changed, when its values are no numbers.
[[gnu::always_inline]] inline bool Machine::PushReturnValue(std::uint8_t shape,
                                                            const std::uint16_t* w) {
  // clang-format off
#define KR_RETURNS_OF(L, R)                                                                 \
  case ShapeReturnCode(L, R, kReturnAdd): return ShapeReturn<L, R, kReturnAdd>(w);           \
  case ShapeReturnCode(L, R, kReturnSubtract): return ShapeReturn<L, R, kReturnSubtract>(w); \
  case ShapeReturnCode(L, R, kReturnMultiply): return ShapeReturn<L, R, kReturnMultiply>(w);
#define KR_RETURNS(L)                                          \
  case ShapeReturnCode(L): return ShapeReturn<L, -1, 0>(w);    \
  KR_RETURNS_OF(L, kOperandInteger)                            \
  KR_RETURNS_OF(L, kOperandNumber)                             \
  KR_RETURNS_OF(L, kOperandVariable)
  // clang-format on
  switch (shape) {
    KR_RETURNS(kOperandInteger)
    KR_RETURNS(kOperandNumber)
    KR_RETURNS(kOperandVariable)
    default:
      return false;
  }
#undef KR_RETURNS
#undef KR_RETURNS_OF
}

// What ReturnShaped does once the code is found shaped and the stack roomy.
[[gnu::always_inline]] inline bool Machine::ReturnShapedInLine() {
  if (statement_budget == 0) return false;
  if (!PushReturnValue(shapes_[ip - code_base_], ip + 1)) return false;
  // The statement is counted; its start and its RETURN then leave what a
  // return leaves: the caller's ip and statement, this frame's variables
  // gone. Those are the parameters just taken, which only the return's
  // operands have read since: what ReturnOnce(0) does to the frame is done
  // for them without asking what else a variable might hold.
  --statement_budget;
  CallFrame& f = call_stack_[--call_depth_];
  ip = f.return_ip;
  stmt_start = f.caller_stmt_start;
  run_state = f.run_state;
  call_level = f.level;  // no statement ran that could have named the program
  vars.ReleaseMade(f.slot_count, SavedCountFloor(), [this](int owner) { Uncache(owner); });
  return true;
}

// A return reached by a run, in a procedure's frame: the value its
// operands give, then RETURN as its op makes it. The registers its start
// would reset are left: the run ends with it and its caller puts back its
// own (a function's, a handler's), or the statements after a DO reset them.
// Not in a block (a statement there ends the block's run) or in the main
// program, whose RETURN may leave an overlay or the program.
[[gnu::noinline]] bool Machine::ShapeReturnInRun(std::uint8_t shape, const std::uint16_t* w) {
  if (eval_only || call_depth_ == 0 || stack.bytes() + 30 > EvalStack::kCapacityBytes)
    return false;
  if (!PushReturnValue(shape, w)) return false;
  ReturnOnce(0);
  return true;
}

// Out of line: the name is looked up once, on the first creation.
void Machine::FindNameSlotOf(std::uint16_t index) {
  std::string_view name = overlay_->PoolText(symbols_[index].name);
  char upper[kMaxNameLength];
  std::size_t n = std::min(name.size(), kMaxNameLength);
  for (std::size_t i = 0; i < n; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  name_slots_[index] = vars.FindNameSlot(std::string_view(upper, n));
}

// Runs shaped statements one after another from ip, whose statement start
// has been made (stmt_start set, the statement counted). Their ops push
// nothing that outlives them but a return's value (a parameter takes the
// value below its reference), so what they leave is their effect:
// variables, the last symbol, ip and stmt_start. The registers a statement
// resets at its start are not set: whatever follows is a statement that
// resets them. kNone, with nothing changed, when the first statement must
// run op by op; kLeave when a return ended the run; otherwise kGoOn, ip the
// next statement to start (a later statement that must run op by op is not
// counted).
Machine::ShapeRun Machine::RunShapes() {
  // Each statement's ops would push at most three values of 10 bytes.
  if (stack.bytes() + 30 > EvalStack::kCapacityBytes) return ShapeRun::kNone;
  bool first = true;
  std::uint8_t shape = shapes_[ip - code_base_];
  // Parameters come in a run at a procedure's start: a function of their
  // own keeps them out of the loops' shapes below, where one would run op
  // by op, and keeps their code out of the loops' registers.
  if (shape == kShapeParameter) [[unlikely]] {
    switch (RunParameterShapes()) {
      case ParameterRun::kNone:
        return ShapeRun::kNone;
      case ParameterRun::kEnded:
        return ShapeRun::kGoOn;
      case ParameterRun::kMore:
        break;
    }
    first = false;
    shape = shapes_[ip - code_base_];
  }
  for (;;) {
    const std::uint16_t* w = ip + 1;
    const std::uint16_t* start = ip;
    ip += ip[0];  // the length was found good when the statement was shaped
    bool done;
#define KR_TESTS(K)                                                       \
  case ShapeTestCode(K, 0): done = ShapeTest<K, Rel::kGt>(w); break;      \
  case ShapeTestCode(K, 1): done = ShapeTest<K, Rel::kLt>(w); break;      \
  case ShapeTestCode(K, 2): done = ShapeTest<K, Rel::kGe>(w); break;      \
  case ShapeTestCode(K, 3): done = ShapeTest<K, Rel::kLe>(w); break;      \
  case ShapeTestCode(K, 4): done = ShapeTest<K, Rel::kEq>(w); break;      \
  case ShapeTestCode(K, 5): done = ShapeTest<K, Rel::kNe>(w); break;      \
  case ShapeStepCode(K, false): done = ShapeStep<K, false>(w); break;     \
  case ShapeStepCode(K, true): done = ShapeStep<K, true>(w); break;
    switch (shape) {
      case kShapeJump:
        JumpTo(w[1]);
        done = true;
        break;
      KR_TESTS(kOperandInteger)
      KR_TESTS(kOperandNumber)
      KR_TESTS(kOperandVariable)
      case ShapeCallStepCode(false):
      case ShapeCallStepCode(true):
      case kShapeCallStore:
        done = ShapeCall(w, shape);
        break;
      default:  // a return ends its procedure; a parameter after them runs op by op
        done = shape >= kShapeReturnFirst && shape <= kShapeReturnLast &&
               ShapeReturnInRun(shape, w);
        // Out of a function's or a handler's run, as RETURN leaves it.
        if (done && (run_state == 0 || run_state == -1)) return ShapeRun::kLeave;
        break;
    }
#undef KR_TESTS
    if (!done) {
      ip = start;
      if (first) return ShapeRun::kNone;
      ++statement_budget;  // counted again when it starts op by op
      return ShapeRun::kGoOn;
    }
    first = false;
    // The entry after the last word is kShapeNone: ip never passes the end.
    shape = shapes_[ip - code_base_];
    if (shape <= kShapeNone) return ShapeRun::kGoOn;
    stmt_start = ip;
    if (statement_budget-- == 0) [[unlikely]]
      throw ProgramEnd{ProgramEnd::kFatal, "Statement budget exhausted"};
  }
}

// The run of parameter statements at ip, as RunShapes takes them: kNone
// when the first must run op by op (nothing changed), kEnded when RunShapes
// is done (ip at the next statement to start), kMore when ip is another
// shaped statement, started and counted.
[[gnu::noinline]] Machine::ParameterRun Machine::RunParameterShapes() {
  bool first = true;
  for (;;) {
    const std::uint16_t* start = ip;
    ip += ip[0];
    if (eval_only || !ShapeParameter(start + 1)) {
      ip = start;
      if (first) return ParameterRun::kNone;
      ++statement_budget;  // counted again when it starts op by op
      return ParameterRun::kEnded;
    }
    first = false;
    const std::uint8_t shape = shapes_[ip - code_base_];
    if (shape <= kShapeNone) return ParameterRun::kEnded;
    stmt_start = ip;
    if (statement_budget-- == 0) [[unlikely]]
      throw ProgramEnd{ProgramEnd::kFatal, "Statement budget exhausted"};
    if (shape != kShapeParameter) return ParameterRun::kMore;
  }
}

[[gnu::always_inline]] inline void Machine::TakeParametersInLine() {
  // What follows starts a statement or returns: stmt_start is left to it.
  const std::uint16_t* at = ip;
  std::uint64_t budget = statement_budget;
  while (shapes_[at - code_base_] == kShapeParameter && budget != 0 && ShapeParameter(at + 1)) {
    --budget;
    at += at[0];
  }
  ip = at;
  statement_budget = budget;
}

void Machine::TakeParameters() {
  // As RunShapes takes them: shaped code, room for the pushes of a statement.
  if (code_base_ != shape_base_ || eval_only || stack.bytes() + 30 > EvalStack::kCapacityBytes)
    return;
  TakeParametersInLine();
}

bool Machine::EnterFunction(int position) {
  // A function known to be no leaf is not asked again.
  const LeafFunction& known = LeafCacheEntry(position);
  if ((known.position != position || known.leaf) && CallLeaf(position)) return true;
  CallAt(position);
  // The stack loses the parameters' values and gains the result: room
  // checked once serves both.
  if (stack.bytes() + 30 > EvalStack::kCapacityBytes) return false;
  TakeParametersInLine();
  return ReturnShapedInLine();
}

void Machine::RunStatements() {
  for (;;) {
    if (!eval_only) {
      regs.cur_area = regs.selected_area;
      regs.for_cond = nullptr;
    }
    regs.expr_decimals = -1;
    regs.expr_width = 0;
    stmt_start = ip;
    if (statement_budget-- == 0) [[unlikely]]
      throw ProgramEnd{ProgramEnd::kFatal, "Statement budget exhausted"};
    if (ip == nullptr || ip >= code_end_) Raise(err::kBadPcode);
    // Statements of the loaded code are shaped (blocks kept elsewhere are
    // not). A statement is shaped only after its length was found good,
    // and the words do not change, so a shaped one needs no more checks.
    std::uint8_t* shape = code_base_ == shape_base_ ? &shapes_[ip - code_base_] : nullptr;
    if (shape != nullptr && *shape > kShapeNone) {
      ShapeRun run = RunShapes();
      if (run == ShapeRun::kGoOn) continue;
      if (run == ShapeRun::kLeave) return;
    }
    if (ip[0] == 2 && ip + 1 < code_end_ && ip[1] == kCodeEnd) return;
    {
      std::uint16_t length = ip[0];
      if (length == 0 || length > code_end_ - ip) Raise(err::kBadPcode);
      const std::uint16_t* pc = ip + 1;
      if (shape != nullptr && *shape == kShapeUnknown) *shape = ClassifyStatement(pc, overlay_->pool.size());
      ip += length;
      stack.expr_type = -1;
      regs.stmt_flags = 0;
      regs.stmt_mode = 0;

      for (;;) {
        std::uint16_t op = Fetch(pc);
        if (op < 67) [[likely]] {
          ExecuteExpressionOp(op, pc);
          continue;
        }
        if (op <= 68) {
          // Jumps end the statement: the next one starts at ip.
          Value& first = stack.Pop();
          if (first.tag != Tag::kInteger && first.tag != Tag::kLogical) Raise(err::kBadJump);
          std::uint16_t value = static_cast<std::uint16_t>(first.word);
          if (op == 68) {
            JumpTo(value);
          } else {
            Value& target = stack.Pop();
            if (target.tag != Tag::kInteger && target.tag != Tag::kLogical) Raise(err::kBadJump);
            if (value == 0) JumpTo(static_cast<std::uint16_t>(target.word));
          }
          break;
        }
        if (op == kStatementEnd) {
          if (eval_only) return;
          break;
        }
        if (op <= kLastCommand) {
          if (op == 70 && FastStore()) break;
          int result = commands.handler(op - kFirstCommand)(*this);
          if (op == 69 || op == 70) break;
          if (result == kLeaveRun) return;
          if (result < 0) break;
          continue;
        }
        if (op < 500) Raise(err::kBadPcode);  // 200-499 have no entry
        if (op == 576) {  // a user-defined function, as the clause op calls it
          CallFunction();
          continue;
        }
        if (op == 577) {
          // A procedure not in this overlay is fetched from its own file.
          pc = ExecuteClauseOp(op, pc);
          if (pc == nullptr) {
            CallOverlay(regs.file_name);
            break;
          }
          continue;
        }
        pc = ExecuteClauseOp(op, pc);
      }
    }
  }
}


Value Machine::EvaluateBlock(const std::uint16_t* block, bool want_result) {
  BlockEnd(block, code_end_);
  // Only the outermost block records where recovery resumes: the statement
  // that asked for the block, not a statement inside another block.
  bool owns_resume = !has_resume;
  if (owns_resume) {
    has_resume = true;
    resume_stmt = stmt_start;
    resume_ip = ip;
  }
  bool saved_eval_only = eval_only;
  const std::uint16_t* saved_for = regs.for_cond;
  std::int16_t saved_mode = regs.stmt_mode, saved_flags = regs.stmt_flags;
  const std::uint16_t* saved_ip = ip;
  const std::uint16_t* saved_start = stmt_start;
  int depth = stack.depth();

  eval_only = true;
  ip = block + 1;
  ++nested_runs_;
  RunStatements();
  --nested_runs_;

  eval_only = saved_eval_only;
  regs.for_cond = saved_for;
  regs.stmt_mode = saved_mode;
  regs.stmt_flags = saved_flags;
  ip = saved_ip;
  stmt_start = saved_start;
  if (owns_resume) has_resume = false;

  Value result;
  if (want_result) {
    if (stack.depth() != depth + 1) Raise(err::kBadPcode);
    Value& v = stack.Pop();
    std::swap(result, v);
  }
  return result;
}

Value Machine::EvaluateStoredBlock(std::span<const std::uint16_t> block, bool want_result) {
  // The block runs from a padded copy, one buffer per nesting depth, reused.
  if (stored_depth_ == stored_code_.size()) stored_code_.emplace_back();
  std::vector<std::uint16_t>& copy = stored_code_[stored_depth_];
  copy.assign(block.begin(), block.end());
  copy.resize(block.size() + kCodePadding, 0);
  struct Depth {
    std::size_t& n;
    explicit Depth(std::size_t& d) : n(d) { ++n; }
    ~Depth() { --n; }
  } depth(stored_depth_);
  const std::uint16_t* saved_base = code_base_;
  const std::uint16_t* saved_end = code_end_;
  code_base_ = copy.data();
  code_end_ = copy.data() + block.size();
  Value result = EvaluateBlock(copy.data(), want_result);
  // On an error the recovery point puts the loaded code's bounds back.
  code_base_ = saved_base;
  code_end_ = saved_end;
  return result;
}

// The recovery point: every run-time error, abort, RETRY and resume comes back
// here and execution continues at ip.
void Machine::RunLoop() {
  regs.selected_area = 0;
  bool pending = false;
  RunError error{0};
  for (;;) {
    stack.Clear();
    eval_only = false;
    has_resume = false;
    nested_runs_ = 0;
    if (overlay_ != nullptr) {  // a stored block may have been running
      code_base_ = overlay_->code.data();
      code_end_ = code_base_ + overlay_->code_words;
    }
    try {
      if (pending) {
        pending = false;
        Recover(error);
      }
      RunStatements();
      return;
    } catch (const RunError& e) {
      error = e;
      pending = true;
      GoToRecoveryPoint();
    } catch (const RecoveryJump&) {
      GoToRecoveryPoint();
    }
  }
}

void Machine::GoToRecoveryPoint() {
  resumed_ = has_resume;
  if (has_resume) {
    ip = resume_ip;
    stmt_start = resume_stmt;
  }
  regs.for_cond = nullptr;
}

}  // namespace kr::interp
