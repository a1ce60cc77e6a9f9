// Arrays of memory variables: DECLARE with one or two dimensions and the
// selection of an element by its subscripts. An array is a descriptor of
// type Array whose elements are descriptors of their own, row-major.
#ifndef KR_MEMVARS_ARRAYS_H_
#define KR_MEMVARS_ARRAYS_H_

#include "base/status.h"
#include "core/field_entry.h"
#include "memvars/variable_store.h"

namespace kr::memvars {

// At most this many elements (the element block was limited to 61999 bytes).
inline constexpr int kMaxElements = 1409;

// True when d may become an array: a memory variable (not an element) of
// type Integer, Logical, Date, Numeric or unassigned.
bool CanBecomeArray(const FieldEntry& d);

// Makes memory variable d an array of `rows` (x `columns` when columns is not
// 0) unassigned elements, freeing its old value. 144 when d is not a memory
// variable of type Integer, Logical, Date, Numeric or unassigned; 130 for
// more than kMaxElements elements; 131 for a dimension below 1.
Status Declare(VariableStore& store, FieldEntry& d, int rows, int columns);

// The element of `array` at (row, column), both counted from 1; `column` is
// ignored for one dimension. 132 when `array` is not an array, 131 when a
// subscript is out of range.
Result<FieldEntry*> Element(FieldEntry& array, int row, int column);

}  // namespace kr::memvars

#endif  // KR_MEMVARS_ARRAYS_H_
