// The key, event and mouse functions (INKEY, LASTKEY, EVENT, MOUSE and their
// kin), which ask the frontend's event reader, and the functions of packed
// cell rectangles: four cells of one byte each in a 32-bit number, top in
// the highest byte, then left, bottom and right, carried as a Date value.
#ifndef KR_FUNCTIONS_KEYBOARD_FUNCTIONS_H_
#define KR_FUNCTIONS_KEYBOARD_FUNCTIONS_H_

#include <cstdint>
#include <span>

#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> KeyboardFunctions();

// The packed rectangle of four cells (each cut to its low byte).
std::int32_t PackRectangle(int top, int left, int bottom, int right);
// Cell k of a packed rectangle: 0 top, 1 left, 2 bottom, 3 right.
int RectangleCell(std::int32_t rect, int k);
// Where (row, col) lies against a packed rectangle: 0 outside, 10 inside,
// and on its border 2 top-left, 1 top, 3 top-right, 5 bottom-left,
// 4 bottom, 6 bottom-right, 7 left, 8 right.
int PointInRectangle(std::int32_t rect, int row, int col);

// INKEY's wait for its argument n: 0 stands for 32000 seconds; above 600
// or negative, no wait (0 ms, one look).
std::int64_t InkeyWaitMs(double seconds);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_KEYBOARD_FUNCTIONS_H_
