// The numbered SET and the SET variants, called directly on a Machine with
// their operands pushed and their registers set by hand.
#include "interp/set_statements.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interp/set_testing.h"
#include "interp/set_variants.h"

namespace kr::interp {
namespace {

// Fixture owning a fresh Machine with the initial settings, so each test starts from say and
// standard colour 240 and enhanced colour 15. Handlers run directly, and the attributes they
// select are collected in `selected`.
class SetTest : public ::testing::Test {
 protected:
  // RecordSelection is a plain function pointer with no context, so it reaches this fixture's
  // vector through the global. It dereferences that pointer unchecked, which is why it must be set
  // before a handler selects a colour.
  SetTest() { g_selected = &selected; }
  ~SetTest() override { g_selected = nullptr; }

  // Numbered SET of setting n to `value`.
  void Set(int n, int value) {
    // NumberedSet pops the setting number from the stack but reads the value from stmtMode, so the
    // two travel separately.
    m.regs.stmt_mode = static_cast<std::int16_t>(value);
    m.stack.PushInteger(static_cast<std::int16_t>(n));
    EXPECT_EQ(NumberedSet(m, kRecordingConsole), kContinue);
  }
  // SET COLOR TO `text`.
  void SetColour(const std::string& text) {
    m.regs.text1 = text;
    // Mode -2 makes SetColours parse text1 and overwrite all three registers, so stmtFlags and
    // stmtParam need no preparation here.
    Set(kColours, -2);
  }
  // The error number the handler call raises; 0 when it raises nothing.
  template <typename F>
  int ErrorOf(F f) {
    // Only RunError is turned into a number; another exception type passes through and fails the
    // test.
    try {
      f();
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }
  // Runs command 96. An operand the mode takes must be pushed beforehand.
  int Variant(int mode, int flags) {
    m.regs.stmt_mode = static_cast<std::int16_t>(mode);
    m.regs.stmt_flags = static_cast<std::int16_t>(flags);
    return SetVariant(m, kRecordingConsole);
  }

  BareMachine bare_;
  // Bound to a member of bare_, so bare_ must stay declared above it.
  Machine& m = bare_.machine;
  std::vector<int> selected;
};

TEST_F(SetTest, PlainSettingsStoreTheValue) {
  Set(kExact, 1);
  Set(kDecimals, 4);
  Set(kDateStyle, 12);
  Set(3, -5);
  EXPECT_EQ(m.settings[kExact], 1);
  EXPECT_EQ(m.settings[kDecimals], 4);
  EXPECT_EQ(m.settings[kDateStyle], 12);
  EXPECT_EQ(m.settings[3], -5);
  EXPECT_TRUE(m.stack.empty());
  EXPECT_TRUE(selected.empty());
}

TEST_F(SetTest, NumbersOutsideTheTableAndInertSettingsChangeNothing) {
  const Settings before;
  // -1 and 57 lie just outside the table and the last five are the inert settings. The number is
  // popped before it is checked, so the stack ends empty even when nothing is stored.
  for (int n : {-1, 57, 1000, -32768, 24, 28, 29, 36, 40}) Set(n, 77);
  EXPECT_EQ(m.settings.value, before.value);
  EXPECT_TRUE(m.stack.empty());
}

TEST_F(SetTest, KeptSpecialSettingsStoreTheValue) {
  for (int n : {kConsoleOption, kTerminalFont, kCursor}) Set(n, 3);
  EXPECT_EQ(m.settings[kConsoleOption], 3);
  EXPECT_EQ(m.settings[kTerminalFont], 3);
  EXPECT_EQ(m.settings[kCursor], 3);
}

TEST_F(SetTest, StandardColourIsSelectedAtOnce) {
  Set(kStandardColour, 0x1E);
  EXPECT_EQ(m.settings[kStandardColour], 0x1E);
  // The say colour keeps its initial 240: setting 11 writes only its own slot, while SET COLOR
  // writes both.
  EXPECT_EQ(m.settings[kSayColour], 240);
  EXPECT_EQ(selected, std::vector<int>{0x1E});
}

TEST_F(SetTest, ColourStringSetsEveryColour) {
  SetColour("W+/B,GR/N,B");
  EXPECT_EQ(m.settings[kSayColour], 39);
  EXPECT_EQ(m.settings[kStandardColour], 39);
  EXPECT_EQ(m.settings[kEnhancedColour], 6);
  EXPECT_EQ(m.settings.input_colour, 6);
  EXPECT_EQ(m.settings.border_colour, 1);
  EXPECT_EQ(selected, std::vector<int>{39});
  EXPECT_EQ(m.regs.stmt_mode, 39);  // the parser fills the registers
  EXPECT_EQ(m.regs.stmt_flags, 6);
  EXPECT_EQ(m.regs.stmt_param, 1);
}

TEST_F(SetTest, AbsentItemsLeaveTheirColours) {
  SetColour("W,R,G");
  // Only the first item is given, so the parser leaves -1 for the others and R (4) and G (2)
  // survive from the line before.
  SetColour("B");
  EXPECT_EQ(m.settings[kStandardColour], 1);
  EXPECT_EQ(m.settings[kEnhancedColour], 4);
  EXPECT_EQ(m.settings.border_colour, 2);
  SetColour("");
  EXPECT_EQ(m.settings[kSayColour], 1);
  EXPECT_EQ(m.settings[kStandardColour], 1);
  EXPECT_EQ(m.settings[kEnhancedColour], 4);
  // The empty string yields -1 three times, so it selects nothing and adds no third entry.
  EXPECT_EQ(selected, (std::vector<int>{15, 1}));
}

TEST_F(SetTest, BadColourStringRaises104AndChangesNothing) {
  const Settings before;
  // Parsing fails before a register or setting is written, which keeps the old colours whole.
  EXPECT_EQ(ErrorOf([&] { SetColour("B/W/R"); }), 104);
  EXPECT_EQ(m.settings.value, before.value);
  EXPECT_TRUE(selected.empty());
}

TEST_F(SetTest, ModeOneWithZeroFlagsAndParamResetsTheColours) {
  SetColour("W+/B,GR/N");
  m.settings.colour_display = false;  // the defaults of either display are 240 and 15
  // The string above left 6 in stmtFlags and -1 in stmtParam. Both must be 0, or mode 1 would be
  // taken as an attribute instead of the reset.
  m.regs.stmt_flags = 0;
  m.regs.stmt_param = 0;
  Set(kColours, 1);
  EXPECT_EQ(m.settings[kSayColour], 240);
  EXPECT_EQ(m.settings[kStandardColour], 240);
  EXPECT_EQ(m.settings[kEnhancedColour], 15);
  EXPECT_EQ(m.settings.input_colour, 15);
  EXPECT_EQ(selected, (std::vector<int>{39, 240}));
}

TEST_F(SetTest, ModeOneWithAParamIsAnAttribute) {
  m.regs.stmt_flags = 0;
  m.regs.stmt_param = 5;
  // stmtParam 5 defeats the reset check, so 1, 0 and 5 are each stored as attributes; 0 counts as
  // a colour because only -1 means absent.
  Set(kColours, 1);
  EXPECT_EQ(m.settings[kStandardColour], 1);
  EXPECT_EQ(m.settings[kSayColour], 1);
  EXPECT_EQ(m.settings[kEnhancedColour], 0);
  EXPECT_EQ(m.settings.border_colour, 5);
}

TEST_F(SetTest, MonochromeDisplayReducesColourStrings) {
  m.settings.colour_display = false;
  SetColour("B,R");
  EXPECT_EQ(m.settings[kStandardColour], 15);
  EXPECT_EQ(m.settings[kEnhancedColour], 240);
}

TEST_F(SetTest, InputColourFollowsSetting34) {
  // The attribute is background times 16 plus foreground: W/B is 1*16+15 = 31 and R/G is 2*16+4 =
  // 36.
  SetColour("W/B,R/G");
  Set(kInputColourMode, 0);
  EXPECT_EQ(m.settings.input_colour, 31);
  Set(kInputColourMode, 2);
  EXPECT_EQ(m.settings[kInputColourMode], 2);
  EXPECT_EQ(m.settings.input_colour, 36);
}

TEST_F(SetTest, PrinterSettingsTurnOffButCannotTurnOn) {
  // Setting 20 itself is plain and accepts 1; writing 0 to setting 35 then clears setting 20, not
  // a slot of its own.
  Set(kPrint, 1);
  Set(kPrintWithPrinter, 0);
  EXPECT_EQ(m.settings[kPrint], 0);
  EXPECT_EQ(m.settings[kPrintWithPrinter], 0);
  Set(kDevice, 0);
  EXPECT_EQ(m.settings[kDevice], 0);
  EXPECT_EQ(ErrorOf([&] { Set(kPrintWithPrinter, 1); }), 120);
  EXPECT_EQ(ErrorOf([&] { Set(kDevice, 1); }), 120);
  EXPECT_EQ(ErrorOf([&] { Set(kPictureWindow, 0); }), 120);
  EXPECT_EQ(m.settings[kPrint], 0);
  EXPECT_EQ(m.settings[kDevice], 0);
}

TEST_F(SetTest, ProcedureVariantsFillTheirSlots) {
  for (int mode = 0; mode < 10; ++mode) {
    // Pushed before the call because stmtFlags 1 makes the handler pop it; the mode doubles as the
    // index into function_keys.
    m.stack.PushInteger(static_cast<std::int16_t>(100 + mode));
    EXPECT_EQ(Variant(mode, 1), kContinue);
  }
  m.stack.PushInteger(200);
  Variant(10, 1);
  m.stack.PushInteger(201);
  Variant(11, 1);
  m.stack.PushInteger(202);
  Variant(12, 1);
  m.stack.PushInteger(203);
  Variant(13, 1);
  m.stack.PushInteger(204);
  Variant(14, 1);
  const EventProcedures& p = m.settings.procedures;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(p.function_keys[k], 100 + k);
  EXPECT_EQ(m.error_proc, 200);
  EXPECT_EQ(p.escape, 201);
  EXPECT_EQ(p.spare, 202);
  EXPECT_EQ(p.screen, 204);
  EXPECT_TRUE(m.stack.empty());  // 13 took its value too
}

TEST_F(SetTest, ProcedureVariantsWithoutFlagsClearTheSlotAndPopNothing) {
  m.error_proc = 9;
  m.settings.procedures.function_keys[3] = 9;
  // A decoy operand: with stmtFlags 0 the value is 0 and the stack is not touched, so 55 must
  // still be there at the end.
  m.stack.PushInteger(55);
  Variant(10, 0);
  Variant(3, 0);
  Variant(13, 0);
  EXPECT_EQ(m.error_proc, 0);
  EXPECT_EQ(m.settings.procedures.function_keys[3], 0);
  EXPECT_EQ(m.stack.depth(), 1);
}

TEST_F(SetTest, ColourVariant) {
  m.stack.PushString("R/W");
  Variant(20, 1);
  EXPECT_EQ(m.settings[kSayColour], 244);
  // A colour string changes the say colour alone (15*16+4 = 244) and selects nothing, so the only
  // selection recorded below comes from the final reset.
  EXPECT_EQ(m.settings[kStandardColour], 240);
  m.stack.PushInteger(3);
  Variant(20, 1);
  EXPECT_EQ(m.settings[kColourNumber], 3);
  m.stack.PushString("B/W/R");
  EXPECT_EQ(ErrorOf([&] { Variant(20, 1); }), 104);
  EXPECT_EQ(m.settings[kSayColour], 244);
  Variant(20, 0);
  EXPECT_EQ(m.settings[kSayColour], 240);
  EXPECT_EQ(selected, std::vector<int>{240});
}

TEST_F(SetTest, OperandVariants) {
  m.stack.PushInteger(321);
  Variant(22, 0);
  EXPECT_EQ(m.settings.procedures.dde_watch, 321);

  m.stack.PushString("cust");
  EXPECT_EQ(ErrorOf([&] { Variant(23, 0); }), 11);  // no table is open
  // The text is popped before the work area is looked up, so the error leaves no operand behind.
  EXPECT_TRUE(m.stack.empty());

  m.stack.PushString("x");
  EXPECT_EQ(ErrorOf([&] { Variant(41, 0); }), 120);
  EXPECT_TRUE(m.stack.empty());
}

TEST_F(SetTest, Variant42ChecksItsOperands) {
  // `second` is the operand lying under the name; it is popped and checked only when `flags` is
  // not 0.
  struct Case {
    Tag second;
    int flags;
    int error;
  };
  const Case kCases[] = {
      {Tag::kCharacter, 1, 0}, {Tag::kPointer, 1, 0}, {Tag::kInteger, 1, 111},
      {Tag::kMemo, 1, 111},    {Tag::kInteger, 0, 0},
  };
  for (const Case& c : kCases) {
    m.stack.Clear();
    if (c.second == Tag::kCharacter || c.second == Tag::kMemo)
      m.stack.PushText(c.second, "op");
    else if (c.second == Tag::kPointer)
      m.stack.PushPointer(Tag::kPointer, nullptr);
    else
      m.stack.PushInteger(1);
    m.stack.PushString("name");
    EXPECT_EQ(ErrorOf([&] { Variant(42, c.flags); }), c.error);
    // The operand is popped before its tag is checked, so the depth is 0 even after error 111.
    EXPECT_EQ(m.stack.depth(), c.flags != 0 ? 0 : 1);
  }
  m.stack.Clear();
  m.stack.PushInteger(1);
  EXPECT_EQ(ErrorOf([&] { Variant(42, 0); }), 111);  // the name must be text
}

TEST_F(SetTest, VariantsOfMissingSubsystemsRaise120) {
  for (int mode : {19, 21, 24, 26, 27, 28, 29, 30, 32, 33,
                   35, 37, 38, 39, 40, 43, 44, 47, 48, 49, 50}) {
    m.stack.Clear();
    // The stack is empty on purpose: these rows raise without popping. Mode 41 is absent because
    // it pops a text first.
    EXPECT_EQ(ErrorOf([&] { Variant(mode, 1); }), 120) << "mode " << mode;
  }
}

TEST_F(SetTest, IdleAndUnknownVariantsDoNothing) {
  const Settings before;
  // Stays on the stack through the whole loop, showing that no idle mode pops even with stmtFlags
  // set.
  m.stack.PushInteger(7);
  for (int mode : {15, 16, 17, 18, 31, 45, 46, -1, 51, 300, -32768}) {
    EXPECT_EQ(Variant(mode, 1), kContinue) << "mode " << mode;
    EXPECT_EQ(m.stack.depth(), 1) << "mode " << mode;
  }
  EXPECT_EQ(m.settings.value, before.value);
  EXPECT_EQ(m.error_proc, 0);
}

TEST(AliasTest, TrimmedCutAndUpperCased) {
  // Leading blanks go before the cut, so they do not use up any of the 10 characters.
  struct Case {
    const char* text;
    const char* alias;
  };
  const Case kCases[] = {
      {"cust", "CUST"},
      {"  Cust  ", "CUST"},
      {"customerfile1", "CUSTOMERFI"},
      {"   orders_of_2024  ", "ORDERS_OF_"},
      {"ab cd", "AB CD"},
      {"a         b", "A"},  // the cut leaves blanks at the end, which go too
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(AliasFromText(c.text), c.alias) << c.text;
}

}  // namespace
}  // namespace kr::interp
