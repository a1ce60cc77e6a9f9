// The key table: Qt key -> virtual key code.
#include "platform/qt/key_map.h"

#include <array>

#include "platform/ws/keys.h"

namespace kr::qt {
namespace {

namespace key = ws::key;

// The punctuation keys of a US keyboard. keys.h lists only the codes the
// system tests by name; these are the others programs receive.
constexpr int kOemSemicolon = 0xBA;  // ; :
constexpr int kOemPlus = 0xBB;       // = +
constexpr int kOemComma = 0xBC;      // , <
constexpr int kOemMinus = 0xBD;      // - _
constexpr int kOemPeriod = 0xBE;     // . >
constexpr int kOemSlash = 0xBF;      // / ?
constexpr int kOemBackquote = 0xC0;  // ` ~
constexpr int kOemOpen = 0xDB;       // [ {
constexpr int kOemBackslash = 0xDC;  // \ |
constexpr int kOemClose = 0xDD;      // ] }
constexpr int kOemQuote = 0xDE;      // ' "

// Several rows may share one vk, as a plain and a shifted symbol sit on the same key. A search
// stops at the first row whose qt matches, so a second row for the same qt in one table would have
// no effect.
struct Row {
  int qt;
  int vk;
};

// Serves the keys outside the digit, letter and function key ranges. A pad key that kPad lacks
// ends up here too: Home and Enter on the pad give kHome and kReturn, as they do elsewhere.
constexpr Row kKeys[] = {
    {Qt::Key_Escape, key::kEscape},     {Qt::Key_Tab, key::kTab},
    {Qt::Key_Backtab, key::kTab},       {Qt::Key_Backspace, key::kBack},
    {Qt::Key_Return, key::kReturn},     {Qt::Key_Enter, key::kReturn},
    {Qt::Key_Insert, key::kInsert},     {Qt::Key_Delete, key::kDelete},
    {Qt::Key_Pause, key::kPause},       {Qt::Key_Print, key::kSnapshot},
    {Qt::Key_SysReq, key::kSnapshot},   {Qt::Key_Clear, key::kClear},
    {Qt::Key_Home, key::kHome},         {Qt::Key_End, key::kEnd},
    {Qt::Key_Left, key::kLeft},         {Qt::Key_Up, key::kUp},
    {Qt::Key_Right, key::kRight},       {Qt::Key_Down, key::kDown},
    {Qt::Key_PageUp, key::kPageUp},     {Qt::Key_PageDown, key::kPageDown},
    {Qt::Key_Shift, key::kShift},       {Qt::Key_Control, key::kControl},
    {Qt::Key_Alt, key::kAlt},           {Qt::Key_CapsLock, key::kCapsLock},
    {Qt::Key_NumLock, key::kNumLock},   {Qt::Key_ScrollLock, key::kScrollLock},
    {Qt::Key_Help, key::kHelp},         {Qt::Key_Select, key::kSelect},
    {Qt::Key_Execute, key::kExecute},   {Qt::Key_Cancel, key::kCancel},
    {Qt::Key_Printer, key::kPrint},     {Qt::Key_Space, key::kSpace},
    // Punctuation, plain and shifted.
    {Qt::Key_Semicolon, kOemSemicolon}, {Qt::Key_Colon, kOemSemicolon},
    {Qt::Key_Equal, kOemPlus},          {Qt::Key_Plus, kOemPlus},
    {Qt::Key_Comma, kOemComma},         {Qt::Key_Less, kOemComma},
    {Qt::Key_Minus, kOemMinus},         {Qt::Key_Underscore, kOemMinus},
    {Qt::Key_Period, kOemPeriod},       {Qt::Key_Greater, kOemPeriod},
    {Qt::Key_Slash, kOemSlash},         {Qt::Key_Question, kOemSlash},
    {Qt::Key_QuoteLeft, kOemBackquote}, {Qt::Key_AsciiTilde, kOemBackquote},
    {Qt::Key_BracketLeft, kOemOpen},    {Qt::Key_BraceLeft, kOemOpen},
    {Qt::Key_Backslash, kOemBackslash}, {Qt::Key_Bar, kOemBackslash},
    {Qt::Key_BracketRight, kOemClose},  {Qt::Key_BraceRight, kOemClose},
    {Qt::Key_Apostrophe, kOemQuote},    {Qt::Key_QuoteDbl, kOemQuote},
    // The shifted digits.
    {Qt::Key_Exclam, key::k0 + 1},      {Qt::Key_At, key::k0 + 2},
    {Qt::Key_NumberSign, key::k0 + 3},  {Qt::Key_Dollar, key::k0 + 4},
    {Qt::Key_Percent, key::k0 + 5},     {Qt::Key_AsciiCircum, key::k0 + 6},
    {Qt::Key_Ampersand, key::k0 + 7},   {Qt::Key_Asterisk, key::k0 + 8},
    {Qt::Key_ParenLeft, key::k0 + 9},   {Qt::Key_ParenRight, key::k0},
};

// The numeric pad's operators.
constexpr Row kPad[] = {
    {Qt::Key_Asterisk, key::kMultiply}, {Qt::Key_Plus, key::kAdd},
    {Qt::Key_Minus, key::kSubtract},    {Qt::Key_Period, key::kDecimal},
    {Qt::Key_Comma, key::kDecimal},     {Qt::Key_Slash, key::kDivide},
};

}  // namespace

// Tries the three ranges, then kPad for a pad key, then kKeys. The order decides for a key in both
// tables: Key_Asterisk with keypad set stops at kMultiply, and without it reaches kKeys and gives
// k0 + 8.
int VirtualKeyOf(int qt_key, bool keypad) {
  // The digits run in sequence on both sides, so the offset carries over: Key_7 gives k0 + 7, or
  // kNumpad0 + 7 on the pad.
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    return (keypad ? key::kNumpad0 : key::k0) + (qt_key - Qt::Key_0);
  }
  // Qt has one constant for both cases of a letter, so Shift makes no difference here; Key_Z gives
  // kA + 25.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return key::kA + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return key::kF1 + (qt_key - Qt::Key_F1);
  if (keypad) {
    for (const Row& r : kPad) {
      if (r.qt == qt_key) return r.vk;
    }
  }
  for (const Row& r : kKeys) {
    if (r.qt == qt_key) return r.vk;
  }
  return 0;
}

// Whatever matches no test below counts as a character key, and that includes 0: a key without a
// code, such as Key_Eacute, must keep its text or it would be lost altogether.
bool IsNonCharacterKey(int vk) {
  switch (vk) {
    case key::kBack:
    case key::kTab:
    case key::kReturn:
    case key::kEscape:
    case key::kSpace:
      return false;
    default:
      break;
  }
  // The range is closed and takes in each code between its ends, so a character key must not be
  // given a code inside it.
  if (vk >= key::kPageUp && vk <= key::kHelp) return true;  // navigation, Insert, Delete
  // The same 24 keys that VirtualKeyOf maps: kF1 + 23 is F24.
  if (vk >= key::kF1 && vk <= key::kF1 + 23) return true;
  return vk == key::kShift || vk == key::kControl || vk == key::kAlt || vk == key::kPause ||
         vk == key::kCapsLock || vk == key::kNumLock || vk == key::kScrollLock ||
         vk == key::kClear || vk == key::kCancel;
}

}  // namespace kr::qt
