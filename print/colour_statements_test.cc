// The SET rows as registered, acting on a real console: attributes show in
// the cells that output writes and in the console's selected attribute.
#include "print/colour_statements.h"

#include <gtest/gtest.h>

#include "interp/set_testing.h"
#include "print/output.h"
#include "print/output_statements.h"
#include "ui/console.h"

namespace kr::print {
namespace {

using interp::kContinue;

class ColourStatementsTest : public ::testing::Test {
 protected:
  ColourStatementsTest() : console_({.attribute = 240}), output_(console_, m.settings) {
    table_.Register(SetStatementCommands());
    table_.Register(OutputCommands());
    m.host.console = &console_;
    m.host.output = &output_;
  }

  int Run(int row) { return table_.handler(row)(m); }
  // The numbered SET of setting n with stmtMode `value`.
  void Set(int n, int value) {
    m.regs.stmt_mode = static_cast<std::int16_t>(value);
    m.stack.PushInteger(static_cast<std::int16_t>(n));
    EXPECT_EQ(Run(78), kContinue);
  }
  // ? text, as its own statement: the registers start afresh.
  void Print(std::string_view text) {
    m.regs.stmt_mode = 0;
    m.regs.stmt_flags = 0;
    m.stack.PushString(text);
    EXPECT_EQ(Run(5), kContinue);
  }

  interp::BareMachine bare_;
  interp::Machine& m = bare_.machine;
  ui::Console console_;
  Output output_;
  interp::CommandTable table_;
};

TEST_F(ColourStatementsTest, ColourStringColoursTheOutputCells) {
  m.regs.text1 = "W+/B,GR/N";
  Set(interp::kColours, -2);
  EXPECT_EQ(console_.selected_attribute(), 39);
  Print("ab");
  EXPECT_EQ(console_.cell(0, 0), (ui::Cell{'a', 39}));
  EXPECT_EQ(console_.cell(0, 1), (ui::Cell{'b', 39}));
}

TEST_F(ColourStatementsTest, StandardColourIsSelectedButOutputKeepsTheSayColour) {
  Set(interp::kStandardColour, 0x1E);
  EXPECT_EQ(console_.selected_attribute(), 0x1E);
  Print("x");
  EXPECT_EQ(console_.cell(0, 0), (ui::Cell{'x', 240}));
}

TEST_F(ColourStatementsTest, ColourVariantWithoutFlagsRestoresTheDefaults) {
  m.regs.text1 = "R/B";
  Set(interp::kColours, -2);
  m.regs.stmt_mode = 20;
  m.regs.stmt_flags = 0;
  EXPECT_EQ(Run(96), kContinue);
  EXPECT_EQ(console_.selected_attribute(), 240);
  Print("y");
  EXPECT_EQ(console_.cell(0, 0), (ui::Cell{'y', 240}));
}

}  // namespace
}  // namespace kr::print
