#include "print/output_statements.h"

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"
#include "print/output.h"

namespace kr::print {
namespace {

using interp::Machine;

std::uint8_t Attribute(const Machine& m, int setting) {
  return static_cast<std::uint8_t>(m.settings[setting]);
}

// Output of a value (?): the value's display text at the output position in
// the say colour; then the cursor moves one column on, so that consecutive
// values are one column apart.
int OutputValue(Machine& m) {
  if (m.stack.PeekTag() == Tag::kPicture) Raise(err::kNotAvailable);  // pictures come later
  if (m.regs.stmt_mode & 1) Raise(err::kNotAvailable);  // PICTURE formatting comes later
  std::string text = m.ValueToText();
  Output& out = *m.host.output;
  out.RouteText(text, Attribute(m, interp::kSayColour));
  ui::Console& c = out.console();
  c.SetCursor(c.cursor_row(), c.cursor_column() + 1);
  return interp::kContinue;
}

// New line: CR and LF in the standard colour.
int NewLine(Machine& m) {
  Output& out = *m.host.output;
  out.RouteText("\r", Attribute(m, interp::kStandardColour));
  out.RouteText("\n", Attribute(m, interp::kStandardColour));
  return interp::kContinue;
}

// @ row,col: the column is on top; negative values become 0.
int At(Machine& m) {
  int column = m.stack.PopInteger();
  int row = m.stack.PopInteger();
  if (m.settings[interp::kDevice] != 0)
    Raise(err::kNotAvailable);  // printer positioning comes later
  m.host.output->console().SetCursor(row < 0 ? 0 : row, column < 0 ? 0 : column);
  return interp::kContinue;
}

constexpr interp::CommandRow kRows[] = {
    {2, At},
    {5, OutputValue},
    {65, NewLine},
};

}  // namespace

std::span<const interp::CommandRow> OutputCommands() { return kRows; }

}  // namespace kr::print
