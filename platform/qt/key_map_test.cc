// The Qt key -> virtual key table.
#include "platform/qt/key_map.h"

#include <gtest/gtest.h>

#include "platform/ws/keys.h"

namespace kr::qt {
namespace {

namespace key = ws::key;

// Each row is a key, the keypad flag and the code wanted. Keys whose code depends on the flag,
// such as 7, Asterisk and Plus, appear with both values, which checks that kPad is searched before
// kKeys. The last two rows expect 0 for keys without a code.
TEST(KeyMapTest, QtKeysBecomeVirtualKeys) {
  struct Case {
    int qt;
    bool keypad;
    int vk;
  };
  const Case cases[] = {
      {Qt::Key_A, false, key::kA},           {Qt::Key_Z, false, key::kA + 25},
      {Qt::Key_0, false, key::k0},           {Qt::Key_7, false, key::k0 + 7},
      {Qt::Key_7, true, key::kNumpad0 + 7},  {Qt::Key_Asterisk, true, key::kMultiply},
      {Qt::Key_Asterisk, false, key::k0 + 8}, {Qt::Key_Plus, true, key::kAdd},
      {Qt::Key_Plus, false, 0xBB},           {Qt::Key_Minus, true, key::kSubtract},
      {Qt::Key_Period, true, key::kDecimal}, {Qt::Key_Slash, true, key::kDivide},
      {Qt::Key_Enter, true, key::kReturn},   {Qt::Key_Return, false, key::kReturn},
      {Qt::Key_Home, true, key::kHome},      {Qt::Key_F1, false, key::kF1},
      {Qt::Key_F10, false, key::kF10},       {Qt::Key_F12, false, key::kF1 + 11},
      {Qt::Key_Escape, false, key::kEscape}, {Qt::Key_Backtab, false, key::kTab},
      {Qt::Key_Backspace, false, key::kBack}, {Qt::Key_Delete, false, key::kDelete},
      {Qt::Key_Insert, false, key::kInsert}, {Qt::Key_PageUp, false, key::kPageUp},
      {Qt::Key_Down, false, key::kDown},     {Qt::Key_Shift, false, key::kShift},
      {Qt::Key_Control, false, key::kControl}, {Qt::Key_Alt, false, key::kAlt},
      {Qt::Key_Print, false, key::kSnapshot}, {Qt::Key_Space, false, key::kSpace},
      {Qt::Key_Exclam, false, key::k0 + 1},  {Qt::Key_ParenRight, false, key::k0},
      {Qt::Key_Colon, false, 0xBA},          {Qt::Key_Semicolon, false, 0xBA},
      {Qt::Key_BraceLeft, false, 0xDB},      {Qt::Key_QuoteDbl, false, 0xDE},
      {Qt::Key_Meta, false, 0},              {Qt::Key_unknown, false, 0},
  };
  for (const Case& c : cases) {
    // A failed row does not stop the loop, and the message gives the key in hex, the form in which
    // Qt lists its key constants.
    EXPECT_EQ(VirtualKeyOf(c.qt, c.keypad), c.vk) << std::hex << c.qt << " keypad " << c.keypad;
  }
}

// Both ends of the function key range are tried, since an error in the bound would show there
// first.
TEST(KeyMapTest, OnlyCharacterKeysKeepTheirText) {
  for (int vk : {key::kLeft, key::kDelete, key::kInsert, key::kF1, key::kF1 + 23, key::kShift,
                 key::kHome, key::kPageDown}) {
    EXPECT_TRUE(IsNonCharacterKey(vk)) << vk;
  }
  // The pad's digits and operators type characters, so they belong here. So does 0, the code of a
  // key known by its text alone.
  for (int vk : {key::kA, key::k0, key::kReturn, key::kEscape, key::kBack, key::kTab,
                 key::kSpace, key::kNumpad0, key::kAdd, 0xBA, 0}) {
    EXPECT_FALSE(IsNonCharacterKey(vk)) << vk;
  }
}

}  // namespace
}  // namespace kr::qt
