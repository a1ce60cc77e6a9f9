#include "functions/transform_functions.h"

#include <string>

#include "core/number_format.h"
#include "core/picture.h"
#include "interp/machine.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

// Holds the statement's numeric display width at `width` while it lives.
class DisplayWidth {
 public:
  DisplayWidth(Machine& m, int width) : m_(m), saved_(m.regs.expr_width) {
    m.regs.expr_width = width;
  }
  ~DisplayWidth() { m_.regs.expr_width = saved_; }
  DisplayWidth(const DisplayWidth&) = delete;
  DisplayWidth& operator=(const DisplayWidth&) = delete;

 private:
  Machine& m_;
  int saved_;
};

// TRANSFORM(value, picture): the value's display text, with numbers 17 wide
// whatever width the statement recorded, shown through the picture. A value
// without a display text (a picture, an array) raises what ? raises for it.
void Transform(Machine& m, const Args&) {
  const std::string picture(interp::TakeText(m));
  const Value value = m.stack.Peek();
  std::string text;
  {
    DisplayWidth width(m, kDefaultNumberWidth);
    text = m.ValueToText();
  }
  const PictureSettings settings{.decimals_setting = m.settings[interp::kDecimals],
                                 .century = m.settings[interp::kCentury] != 0};
  interp::GiveText(m, PictureText(value, text, picture, settings));
}

constexpr interp::FunctionRow kRows[] = {
    {54, Transform},
};

}  // namespace

std::span<const interp::FunctionRow> TransformFunctions() { return kRows; }

}  // namespace kr::functions
