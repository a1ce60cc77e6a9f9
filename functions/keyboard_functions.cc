#include "functions/keyboard_functions.h"

#include <array>

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

constexpr double kLongestWaitSeconds = 600;
constexpr double kWaitOfZero = 32000;  // INKEY(0): as good as for ever
constexpr int kInvertedRectangle = 104;

// Key codes and counters reach past 16 bits (Shift+Tab is 65295).
void GiveNumber(Machine& m, std::int64_t n) {
  if (n >= INT16_MIN && n <= INT16_MAX) {
    m.stack.PushInteger(static_cast<std::int16_t>(n));
  } else {
    m.stack.PushNumeric(static_cast<double>(n));
  }
}

// A packed rectangle: the Date value MAKERECTANGLE gives, or a number.
std::int32_t TakeRectangle(Machine& m) {
  if (m.stack.PeekTag() == Tag::kDate) return m.stack.Pop().date;
  return interp::TakeLong(m);
}

// A flag: a Logical, or a number that is not 0.
bool TakeFlag(Machine& m) {
  if (m.stack.PeekTag() == Tag::kLogical) return m.stack.Pop().word != 0;
  return interp::TakeDouble(m) != 0;
}

void Inkey(Machine& m, const Args& args) {
  const std::int64_t wait = args.count >= 1 ? InkeyWaitMs(interp::TakeDouble(m)) : 0;
  GiveNumber(m, m.frontend.Inkey(wait));
}

void LastKey(Machine& m, const Args&) { GiveNumber(m, m.frontend.LastKey()); }
void NextKey(Machine& m, const Args&) { GiveNumber(m, m.frontend.NextKey()); }
void CheckKey(Machine& m, const Args&) { m.stack.PushLogical(m.frontend.Inkey(0) != 0 ? 1 : 0); }

// KEYSTROKES([n]): the counter as it was; n sets it.
void Keystrokes(Machine& m, const Args& args) {
  const std::int32_t before = m.frontend.Keystrokes();
  if (args.count >= 1) m.frontend.SetKeystrokes(interp::TakeLong(m));
  GiveNumber(m, before);
}

void ReadKey(Machine& m, const Args&) { GiveNumber(m, m.frontend.ReadkeyResult(m.read_updated)); }
void Event(Machine& m, const Args&) { GiveNumber(m, m.frontend.EventKind()); }
void CheckEvent(Machine& m, const Args&) { GiveNumber(m, m.frontend.CheckEvent()); }

// MOUSE(): the state as the word of a Logical (true while a button is held).
void Mouse(Machine& m, const Args&) {
  m.stack.PushLogical(static_cast<std::int16_t>(m.frontend.MouseState()));
}

void MouseRow(Machine& m, const Args& args) {
  const bool pixel = args.count >= 1 && interp::TakeDouble(m) != 0;
  GiveNumber(m, m.frontend.MouseRow(pixel));
}

void MouseCol(Machine& m, const Args& args) {
  const bool pixel = args.count >= 1 && interp::TakeDouble(m) != 0;
  GiveNumber(m, m.frontend.MouseCol(pixel));
}

void IsMouse(Machine& m, const Args&) { m.stack.PushLogical(m.frontend.MousePresent() ? 1 : 0); }
void Window(Machine& m, const Args&) { interp::GiveText(m, m.frontend.EventWindowName()); }

void TrapCursor(Machine& m, const Args&) {
  m.frontend.TrapCursor(TakeFlag(m));
  m.stack.PushLogical(1);
}

// Four numbers in argument order (the last one is on top).
std::array<int, 4> TakeFourCells(Machine& m) {
  std::array<int, 4> cells{};
  for (int i = 3; i >= 0; --i) cells[static_cast<std::size_t>(i)] = interp::TakeInteger(m);
  return cells;
}

void MakeRectangle(Machine& m, const Args&) {
  const std::array<int, 4> c = TakeFourCells(m);
  m.stack.PushDate(PackRectangle(c[0], c[1], c[2], c[3]));
}

template <int kCell>
void Cell(Machine& m, const Args&) {
  GiveNumber(m, RectangleCell(TakeRectangle(m), kCell));
}

void PixRows(Machine& m, const Args&) { GiveNumber(m, m.frontend.LineHeight()); }
void PixCols(Machine& m, const Args&) { GiveNumber(m, m.frontend.CharWidth()); }

void PointIn(Machine& m, const Args&) {
  const int col = interp::TakeInteger(m);
  const int row = interp::TakeInteger(m);
  GiveNumber(m, PointInRectangle(TakeRectangle(m), row, col));
}

template <bool kLine>
void Track(Machine& m, const Args&) {
  std::array<int, 4> c = TakeFourCells(m);
  if (!m.frontend.TrackRect(c, kLine)) Raise(kInvertedRectangle);
  m.stack.PushDate(PackRectangle(c[0], c[1], c[2], c[3]));
}

constexpr interp::FunctionRow kRows[] = {
    {52, Window},          // WINDOW(): the event window's name
    {63, Mouse},           // MOUSE(): the mouse state
    {75, CheckKey},        // CHKKEY(): a key was read
    {100, LastKey},        // LASTKEY(): the last key, unmapped
    {101, Inkey},          // INKEY([seconds]): the next key, INKEY-mapped
    {109, Event},          // EVENT(): the last event's kind
    {144, Keystrokes},     // KEYSTROKES([n]): the keystroke counter
    {163, ReadKey},        // READKEY(): the key that ended a READ
    {186, MouseRow},       // MROW([pixel]): row of the last click
    {187, MouseCol},       // MCOL([pixel]): column of the last click
    {191, CheckEvent},     // CHKEVENT(): a pending event, without waiting
    {192, IsMouse},        // ISMOUSE(): a mouse is present
    {230, NextKey},        // NEXTKEY(): the next key, left pending
    {252, MakeRectangle},  // MAKERECTANGLE(top, left, bottom, right)
    {253, Track<false>},   // TRACKRECT(top, left, bottom, right): dragged by its corner
    {254, PixRows},        // PIXROWS(): line height
    {255, PixCols},        // PIXCOLS(): character width
    {256, Cell<0>},        // TOPROW(rect)
    {257, Cell<1>},        // TOPCOL(rect)
    {258, Cell<2>},        // BOTROW(rect)
    {259, Cell<3>},        // BOTCOL(rect)
    {260, PointIn},        // POINTINRECTANGLE(rect, row, col)
    {277, TrapCursor},     // TRAPCURSOR(flag): true
    {278, Track<true>},    // TRACKLINE(row1, col1, row2, col2): dragged by its second end
};

}  // namespace

std::span<const interp::FunctionRow> KeyboardFunctions() { return kRows; }

std::int32_t PackRectangle(int top, int left, int bottom, int right) {
  const std::uint32_t packed = (static_cast<std::uint32_t>(top & 0xFF) << 24) |
                               (static_cast<std::uint32_t>(left & 0xFF) << 16) |
                               (static_cast<std::uint32_t>(bottom & 0xFF) << 8) |
                               static_cast<std::uint32_t>(right & 0xFF);
  return static_cast<std::int32_t>(packed);
}

int RectangleCell(std::int32_t rect, int k) {
  return static_cast<int>((static_cast<std::uint32_t>(rect) >> (8 * (3 - k))) & 0xFF);
}

int PointInRectangle(std::int32_t rect, int row, int col) {
  const int top = RectangleCell(rect, 0), left = RectangleCell(rect, 1);
  const int bottom = RectangleCell(rect, 2), right = RectangleCell(rect, 3);
  if (row < top || row > bottom || col < left || col > right) return 0;
  const int column_part = col == left ? 0 : col == right ? 2 : 1;  // left, middle, right
  if (row == top) return column_part == 0 ? 2 : column_part == 1 ? 1 : 3;
  if (row == bottom) return column_part == 0 ? 5 : column_part == 1 ? 4 : 6;
  if (column_part == 0) return 7;
  if (column_part == 2) return 8;
  return 10;
}

std::int64_t InkeyWaitMs(double seconds) {
  if (seconds == 0) return static_cast<std::int64_t>(kWaitOfZero * 1000);
  if (seconds < 0 || seconds > kLongestWaitSeconds) return 0;
  return static_cast<std::int64_t>(seconds * 1000);
}

}  // namespace kr::functions
