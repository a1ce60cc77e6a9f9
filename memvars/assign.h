// Storing values into descriptors: the typed store into a memory variable,
// assignment with conversion (array elements, names given as text, table
// fields), and the one-step changes of INC and DEC. A table field's type
// never changes: every store into a field goes through the table's own
// assignment, which truncates or pads to the field's width.
#ifndef KR_MEMVARS_ASSIGN_H_
#define KR_MEMVARS_ASSIGN_H_

#include "base/status.h"
#include "core/field_entry.h"
#include "core/value.h"
#include "memvars/variable_store.h"

namespace kr::memvars {

// The settings that conversions read.
struct AssignContext {
  int decimals_setting = 2;  // SET DECIMALS
  int date_style = 0;        // the date style of date texts
  bool century = false;      // SET CENTURY
};

// Bytes of data a value brings: 2 for Integer and Logical, 4 for a Date, 8
// for a Numeric, the text length of Character and Memo, the block size of an
// Expression; 0 for others.
int ValueLength(const Value& v);

// Gives memory variable d a type. Character and Expression get a buffer of
// at least `length` bytes, never smaller than the one of the same type they
// had; any other type frees d's old data and takes its default width
// (Integer 17, Logical 1, Date 8, Numeric 17, others 0). Decimals are
// `decimals` for a Numeric, 0 otherwise. 110 when d is not a memory variable,
// 123 when the text space cannot hold the buffer (d unchanged).
Status SetType(VariableStore& store, FieldEntry& d, int type, int length, int decimals);

// The typed store into memory variable d: d is retyped unless it already
// has the value's type (and, for a text, the room), then the value is
// copied. A Memo value is stored as Character; a Pointer value makes d a
// reference to its target. `decimals` applies when d becomes Numeric.
// 76 for a value of no storable type; 110 and 123 as SetType.
Status StoreValue(VariableStore& store, FieldEntry& d, const Value& v, int decimals);

// Assignment with conversion to d's type (Pointers are followed; a field
// goes to the table). An unassigned variable takes the value's type, an
// Integer one becomes Numeric, a Character one grows to `length`. Returns 0,
// 74 for an invalid date text, 99 for a value d cannot take (both leave d
// unchanged), 2 when a Pointer's target was released, 120 for a Picture, or
// an error of the table or the text space.
Status Assign(VariableStore& store, FieldEntry& d, const Value& v, int length,
              const AssignContext& context);

// INC (+1) and DEC (-1): an Integer changes in 16 bits and becomes Numeric
// when it would leave them, a Date by a day, a Numeric by 1.0; a field goes
// through the table's assignment. 110 for any other type; 2 as Assign.
Status Step(VariableStore& store, FieldEntry& d, int delta);

}  // namespace kr::memvars

#endif  // KR_MEMVARS_ASSIGN_H_
