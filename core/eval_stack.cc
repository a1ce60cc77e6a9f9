/*
 * Holds the larger operations of the evaluation stack: copying whole values, dropping or reversing
 * them, and the typed pops. Each typed pop checks the tag before it removes anything, so a value
 * of the wrong type is still on the stack when the error is raised. Popping only lowers the top
 * and the byte count; the slot keeps its content until a push reuses it.
 */
#include "core/eval_stack.h"

#include <algorithm>
#include <utility>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/text_value.h"

namespace kr {

void EvalStack::Overflow() { Raise(err::kBadPcode); }

void EvalStack::Truncate(int depth) {
  while (top_ > depth) {
    // Sizes differ by tag, so the bytes are given back slot by slot.
    --top_;
    bytes_ -= StackBytes(slots_[top_].tag);
  }
}








void EvalStack::PushBlock(const std::uint16_t* block) { PushSlot(Tag::kExpression).block = block; }

void EvalStack::PushPointer(Tag tag, void* p) { PushSlot(tag).pointer = p; }

void EvalStack::Push(const Value& v) {
  Value& slot = PushSlot(v.tag);
  // Pushing back a value just popped lands in its own slot, where the payload already stands;
  // clearing the number below could destroy it.
  if (&slot == &v) return;
  slot.number = 0;
  switch (v.tag) {
    case Tag::kDate:
      slot.date = v.date;
      break;
    case Tag::kNumeric:
      slot.number = v.number;
      break;
    case Tag::kExpression:
      slot.block = v.block;
      break;
    case Tag::kPointer:
    case Tag::kArray:
    case Tag::kPicture:
    case Tag::kNotInit:
      slot.pointer = v.pointer;
      break;
    default:
      slot.word = v.word;
      break;
  }
  if (IsTextTag(v.tag)) slot.text = v.text;
}


EvalStack::Number EvalStack::PopNumber() {
  Tag t = PeekTag();
  if (t == Tag::kInteger) return {true, Pop().word, 0};
  if (t == Tag::kNumeric) return {false, 0, Pop().number};
  if (t == Tag::kCharacter) {
    double d;
    // The text is read in place and popped only once it has proved numeric.
    if (TextAsNumber(slots_[top_ - 1].text, date_style ? *date_style : 0, &d)) {
      Pop();
      return {false, 0, d};
    }
  }
  Raise(err::kNotANumber);
}

std::int16_t EvalStack::PopInteger() {
  Number n = PopNumber();
  return n.is_integer ? n.i : DoubleToInt16(n.d);
}

double EvalStack::PopDouble() { return PopNumber().AsDouble(); }

std::int16_t EvalStack::PopLogical() {
  if (PeekTag() != Tag::kLogical) Raise(err::kNotALogical);
  return Pop().word;
}

std::int32_t EvalStack::PopDate() {
  if (PeekTag() != Tag::kDate) Raise(err::kNotADate);
  return Pop().date;
}

std::string_view EvalStack::PopString() {
  Tag t = PeekTag();
  if (t != Tag::kCharacter && t != Tag::kMemo) Raise(err::kNotAString);
  return Pop().text;
}

void EvalStack::Reverse(int count) {
  if (count < 0 || count > top_) Raise(err::kBadPcode);
  // Only whole slots change places, so the byte count stays right.
  for (int i = top_ - count, j = top_ - 1; i < j; ++i, --j) std::swap(slots_[i], slots_[j]);
}

bool TextAsNumber(std::string_view text, int date_style, double* out) {
  if (ClassifyText(text, date_style) != TextClass::kNumeric) return false;
  *out = TextToNumber(text);
  return true;
}

void EvalStack::AssignText(std::string& text, std::string_view s) { text.assign(s.data(), s.size()); }

}  // namespace kr
