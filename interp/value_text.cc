// The display text of a value, as output statements and text clauses show it.
#include <cstdio>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "interp/machine.h"

namespace kr::interp {

std::string Machine::ValueToText() {
  Value& v = stack.Pop();
  regs.stmt_param = static_cast<std::int16_t>(v.tag);
  switch (v.tag) {
    case Tag::kInteger:
      return DisplayInteger(v.word);
    case Tag::kLogical:
      return v.word != 0 ? ".T." : ".F.";
    case Tag::kDate:
      return DateToText(v.date, settings[kDateStyle], settings[kCentury] != 0);
    case Tag::kNumeric:
      return DisplayNumber(v.number, regs.expr_width, regs.expr_decimals, settings[kFixed] != 0,
                           settings[kDecimals]);
    case Tag::kCharacter:
    case Tag::kMemo:
      return v.text.size() > kMaxText ? v.text.substr(0, kMaxText) : v.text;
    case Tag::kMarker:
      Raise(err::kNotAvailable);  // stands for the listing's expression list
    default:
      break;
  }
  RaiseWithText("Unknown Variable proc 23.", err::kUnusableType);
}

}  // namespace kr::interp
