// EvalStack: the evaluation stack that every operand of a statement or an
// expression travels on. It keeps the capacity of the original 642-byte region
// (a value takes its payload plus a tag word), so programs that overflow it
// fail the same way. Each slot owns its text, so a Character value stays valid
// until it is popped, however many temporaries nested runs take meanwhile.
//
// Typed pops raise the run-time error of a wrong tag (RunError); overflow and
// underflow raise 44.
#ifndef KR_CORE_EVAL_STACK_H_
#define KR_CORE_EVAL_STACK_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "core/value.h"

namespace kr {

class EvalStack {
 public:
  static constexpr int kCapacityBytes = 642;
  static constexpr int kMaxValues = kCapacityBytes / 4;

  // A popped number: an Integer stays 16-bit, anything else is a double.
  struct Number {
    bool is_integer;
    std::int16_t i;
    double d;
    double AsDouble() const { return is_integer ? i : d; }
  };

  // Expression type register of the running statement: -1 until a typed
  // operand is pushed. Integer and Numeric pushes set it to 8 only while it is
  // -1; Logical and Date pushes always set it.
  int expr_type = -1;
  // The date style that decides whether a text is a date when it stands where
  // a number is expected; points at the running program's setting. Null: 0.
  const std::int16_t* date_style = nullptr;

  int depth() const { return top_; }
  int bytes() const { return bytes_; }
  bool empty() const { return top_ == 0; }
  void Clear() {
    top_ = 0;
    bytes_ = 0;
  }
  // Drops values above `depth`. REQUIRES: depth <= this->depth().
  void Truncate(int depth);

  // The value `from_top` places below the top (0 = top). Raises 44 when absent.
  Value& Peek(int from_top = 0) {
    if (from_top < 0 || from_top >= top_) Overflow();
    return slots_[top_ - 1 - from_top];
  }
  // The top value. REQUIRES: !empty().
  const Value& Top() const { return slots_[top_ - 1]; }
  Tag PeekTag() const {
    if (top_ == 0) Overflow();
    return slots_[top_ - 1].tag;
  }

  void PushInteger(std::int16_t v) {
    PushSlot(Tag::kInteger).word = v;
    if (expr_type == -1) expr_type = 8;
  }
  void PushLogical(std::int16_t v) {
    PushSlot(Tag::kLogical).word = v;
    expr_type = 6;
  }
  void PushDate(std::int32_t day) {
    PushSlot(Tag::kDate).date = day;
    expr_type = 7;
  }
  void PushNumeric(double v) {
    PushSlot(Tag::kNumeric).number = v;
    if (expr_type == -1) expr_type = 8;
  }
  void PushString(std::string_view s) { PushText(Tag::kCharacter, s); }
  // Character, Memo or Name. Inline: every text fetch and result pushes one.
  void PushText(Tag tag, std::string_view s) { AssignText(PushSlot(tag).text, s); }
  // Copies s into the slot's text. Out of line: the source may be the text of
  // the very slot being reused (a value popped just before), which assign
  // copes with, but GCC 12 then warns of an overlap when it is inlined.
  static void AssignText(std::string& text, std::string_view s);
  // Ref, Marker and the other word tags. Inline: every assignment pushes a Ref.
  void PushWord(Tag tag, std::int16_t w) { PushSlot(tag).word = w; }
  void PushBlock(const std::uint16_t* block);
  void PushPointer(Tag tag, void* p);
  // A new top slot with the tag set and nothing else; the caller fills it.
  // Every value takes at least 4 bytes, so the byte count alone bounds the
  // slots: kMaxValues of the smallest fill the capacity.
  static_assert(kMaxValues * 4 <= kCapacityBytes && (kMaxValues + 1) * 4 > kCapacityBytes);
  Value& PushSlot(Tag tag) {
    int need = StackBytes(tag);
    if (bytes_ + need > kCapacityBytes) Overflow();
    bytes_ += need;
    Value& v = slots_[top_++];
    v.tag = tag;
    return v;
  }
  void Push(const Value& v);

  // Removes the top value and returns it; the reference stays valid until the
  // next push.
  Value& Pop() {
    if (top_ == 0) Overflow();
    Value& v = slots_[--top_];
    bytes_ -= StackBytes(v.tag);
    return v;
  }
  // The fast paths of the arithmetic and comparison ops: the lower of the
  // two topmost values when both are numbers (Integer or Numeric), else
  // null. The Replace calls then put one value in place of the two.
  Value* NumberPair() {
    if (top_ < 2) return nullptr;
    Value* l = &slots_[top_ - 2];
    if (!IsNumber(l[0].tag) || !IsNumber(l[1].tag)) return nullptr;
    return l;
  }
  void ReplacePairNumeric(Value* l, double d) {
    DropPairTop(l, Tag::kNumeric);
    l->number = d;
    if (expr_type == -1) expr_type = 8;
  }
  void ReplacePairInteger(Value* l, std::int16_t w) {
    DropPairTop(l, Tag::kInteger);
    l->word = w;
    if (expr_type == -1) expr_type = 8;
  }
  void ReplacePairLogical(Value* l, bool b) {
    DropPairTop(l, Tag::kLogical);
    l->word = b ? 1 : 0;
    expr_type = 6;
  }

  Number PopNumber();            // Integer, Numeric, or numeric text; else 3
  std::int16_t PopInteger();     // PopNumber, a double truncated and saturated
  double PopDouble();            // PopNumber, an Integer widened
  std::int16_t PopLogical();     // Logical; else 5
  std::int32_t PopDate();        // Date; else 4
  std::string_view PopString();  // Character or Memo; else 111. Valid until the next push
  void Reverse(int count);       // reverses the `count` topmost values in place

 private:
  static bool IsNumber(Tag t) { return t == Tag::kInteger || t == Tag::kNumeric; }
  void DropPairTop(Value* l, Tag result) {
    bytes_ += StackBytes(result) - StackBytes(l[0].tag) - StackBytes(l[1].tag);
    --top_;
    l->tag = result;
  }

  // Raises 44: the stack overflowed, or a pop or peek found nothing there.
  [[noreturn]] static void Overflow();

  std::array<Value, kMaxValues> slots_;
  int top_ = 0;
  int bytes_ = 0;
};

// A text that stands where a number is expected: true with *out set when the
// text classifies as numeric (so "12" is 12, while "A1", "Y" and date texts
// are not numbers).
bool TextAsNumber(std::string_view text, int date_style, double* out);

}  // namespace kr

#endif  // KR_CORE_EVAL_STACK_H_
