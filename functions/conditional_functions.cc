// IIFx(condition, when_true, when_false): the third argument is taken first,
// then the second, then the condition, so a wrong third argument is reported
// before a wrong condition.
#include "functions/conditional_functions.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

// Always a double, whatever the two numbers were.
void Iifn(Machine& m, const Args&) {
  interp::NumberPair values = interp::TakeTwoNumbers(m);
  bool condition = interp::TakeLogical(m) != 0;
  m.stack.PushNumeric(condition ? values.a : values.b);
}

void Iifl(Machine& m, const Args&) {
  std::int16_t when_false = interp::TakeLogical(m);
  std::int16_t when_true = interp::TakeLogical(m);
  bool condition = interp::TakeLogical(m) != 0;
  m.stack.PushLogical(condition ? when_true : when_false);
}

void Iifd(Machine& m, const Args&) {
  std::int32_t when_false = interp::TakeDate(m);
  std::int32_t when_true = interp::TakeDate(m);
  bool condition = interp::TakeLogical(m) != 0;
  m.stack.PushDate(condition ? when_true : when_false);
}

void Iifc(Machine& m, const Args&) {
  interp::TextPair texts = interp::TakeTwoTexts(m);
  bool condition = interp::TakeLogical(m) != 0;
  // The texts lie in the two slots above the condition's; the push takes only
  // the condition's slot.
  m.stack.PushString(condition ? texts.first : texts.second);
}

// The form is chosen by the third argument; a memo or any untyped value: 75.
void Iif(Machine& m, const Args& args) {
  switch (m.stack.PeekTag()) {
    case Tag::kInteger:
    case Tag::kNumeric:
      return Iifn(m, args);
    case Tag::kLogical:
      return Iifl(m, args);
    case Tag::kDate:
      return Iifd(m, args);
    case Tag::kCharacter:
      return Iifc(m, args);
    default:
      Raise(err::kNullString);
  }
}

constexpr interp::FunctionRow kRows[] = {
    {15, Iif}, {34, Iifc}, {57, Iifd}, {74, Iifl}, {148, Iifn},
};

}  // namespace

std::span<const interp::FunctionRow> ConditionalFunctions() { return kRows; }

}  // namespace kr::functions
