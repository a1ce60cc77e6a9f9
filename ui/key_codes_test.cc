/*
 * Pins the key code functions to literal numbers instead of the named constants, so a changed
 * constant shows up as a failure. One table drives key-downs through TranslateKey under both
 * clipboard settings, a second test covers the help signals, and a third feeds codes to InkeyCode
 * and ReadkeyCode.
 */
#include "ui/key_codes.h"

#include <gtest/gtest.h>

#include "platform/ws/keys.h"

namespace kr::ui {
namespace {
namespace key = ws::key;

// The modifier sets are positional, in the order shift, ctrl, alt of KeyModifiers; reordering
// those fields would silently change what each row presses.
TEST(KeyCodes, TranslationWithAndWithoutPassingShiftInsertDelete) {
  const KeyModifiers none, shift{true, false, false}, ctrl{false, true, false},
      alt{false, false, true}, ctrl_shift{true, true, false}, shift_alt{true, false, true};
  // Each row holds two expected codes, so a key that should ignore the setting is checked to do
  // so. A row with Shift+F1 does not belong here, as it raises a signal.
  struct Case {
    int vk;
    KeyModifiers mods;
    int without;  // the setting off, as at start
    int with;     // the setting on
  } cases[] = {
      // Only Shift+Ins and Shift+Del depend on the setting.
      {key::kInsert, shift, 0, 537},
      {key::kDelete, shift, 0, 538},
      {key::kInsert, shift_alt, 0, 537},
      // Ctrl+Ins and Ctrl+Del are never the program's, Shift or not.
      {key::kInsert, ctrl, 0, 0},
      {key::kDelete, ctrl, 0, 0},
      {key::kInsert, ctrl_shift, 0, 0},
      {key::kDelete, ctrl_shift, 0, 0},
      {key::kInsert, none, 537, 537},
      {key::kDelete, none, 538, 538},
      {key::kInsert, alt, 537, 537},
      // The rest is the same either way.
      {key::kHome, none, 528, 528},
      {key::kUp, none, 529, 529},
      {key::kPageUp, none, 530, 530},
      {key::kLeft, none, 531, 531},
      {key::kRight, none, 533, 533},
      {key::kEnd, none, 534, 534},
      {key::kDown, none, 535, 535},
      {key::kPageDown, none, 536, 536},
      {key::kHome, ctrl, 539, 539},
      {key::kPageDown, ctrl, 547, 547},
      {key::kHome, shift, 528, 528},
      {key::kLeft, ctrl_shift, 542, 542},
      {key::kReturn, none, 13, 13},
      {key::kReturn, ctrl, 513, 513},
      {key::kReturn, shift, 13, 13},
      {key::kTab, shift, 65295, 65295},
      {key::kTab, none, 0, 0},
      {key::kEscape, none, 0, 0},
      {key::kF1, none, 550, 550},
      {key::kF10, none, 559, 559},
      {key::kF1 + 15, none, 565, 565},
      {key::kF1, ctrl, 1550, 1550},
      {key::kF1 + 1, shift, 1651, 1651},
      {key::kF1 + 1, ctrl_shift, 1551, 1551},
      {key::kMultiply, shift, 1159, 1159},
      {key::kMultiply, none, 0, 0},
      {key::kNumpad0 + 5, alt, 0, 0},
      {key::kA, none, 0, 0},
      {key::kA, ctrl, 0, 0},
      {key::kSpace, none, 0, 0},
  };
  // Every row runs twice with help mode off, which is why the Escape row expects code 0 and no
  // signal.
  for (const Case& c : cases) {
    for (const bool pass : {false, true}) {
      const TranslatedKey t = TranslateKey(c.vk, c.mods, false, pass);
      EXPECT_EQ(t.code, pass ? c.with : c.without)
          << "vk " << c.vk << " shift " << c.mods.shift << " ctrl " << c.mods.ctrl << " alt "
          << c.mods.alt << " passing " << pass;
      EXPECT_EQ(t.signal, KeySignal::kNone);
    }
  }
}

// A signal comes with code 0, so the program does not also see the key that switched help mode.
TEST(KeyCodes, HelpMode) {
  TranslatedKey on = TranslateKey(key::kF1, {true, false, false}, false, false);
  EXPECT_EQ(on.code, 0);
  EXPECT_EQ(on.signal, KeySignal::kHelpOn);
  // The third argument says help is already on; without it the same key gives no signal.
  TranslatedKey off = TranslateKey(key::kEscape, {}, true, false);
  EXPECT_EQ(off.code, 0);
  EXPECT_EQ(off.signal, KeySignal::kHelpOff);
}

// Both tables include codes that must come back unchanged, such as 65, to catch a mapping that
// reaches too far.
TEST(KeyCodes, InkeyAndReadkey) {
  struct Case {
    int code, inkey;
  } inkeys[] = {{528, 1},  {529, 5},  {530, 18}, {531, 19}, {533, 4},  {534, 6},
                {535, 24}, {536, 3},  {537, 22}, {538, 7},  {541, 31}, {542, 26},
                {544, 2},  {545, 23}, {547, 30}, {539, 539}, {65, 65}, {550, 550}};
  for (const Case& c : inkeys) EXPECT_EQ(InkeyCode(c.code), c.inkey) << c.code;

  // Holds the result for a READ that changed nothing; the updated result is derived from it in the
  // loop.
  struct Read {
    int code, plain;
  } reads[] = {{1, 2},    {3, 7},    {536, 7},  {4, 1},    {12, 1},   {5, 4},   {11, 4},
               {6, 3},    {8, 0},    {19, 0},   {10, 5},   {24, 5},   {13, 15}, {17, 12},
               {27, 12},  {18, 6},   {530, 6},  {23, 14},  {539, 33}, {541, 34},
               {545, 270}, {547, 35}, {65, 65},  {200, 200}, {528, 528}};
  for (const Read& r : reads) {
    EXPECT_EQ(ReadkeyCode(r.code, false), r.plain) << r.code;
    // For example 536 gives 7, then 263 when updated, while 17 and 27 stay at 12.
    EXPECT_EQ(ReadkeyCode(r.code, true), r.plain == 12 ? 12 : r.plain + 256) << r.code;
  }
}

}  // namespace
}  // namespace kr::ui
