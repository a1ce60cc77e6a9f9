// The statements of the memory variables: PUBLIC, PRIVATE, the parameter
// statement, RELEASE and RELEASE ALL, STORE, INC and DEC, DECLARE and the
// memory-releasing CLEAR; and the result store that other statements use.
#ifndef KR_INTERP_VARIABLE_STATEMENTS_H_
#define KR_INTERP_VARIABLE_STATEMENTS_H_

#include <span>

#include "core/value.h"
#include "interp/command_table.h"

namespace kr::interp {

class Machine;

std::span<const CommandRow> VariableCommands();

// Stores a statement's result (COUNT, ACCEPT, INPUT and the like) into the
// variable whose reference (tag 3) is on top of the stack, creating it when
// missing; Pointers are followed and an array is replaced by the element its
// subscripts select. `kind` is the value's type (5-9; 8 is stored with 0
// decimals) or -1 for typed-in text in `value.text`, stored as the type its
// form shows. A memory variable takes the typed store; an array element or
// a table field takes assignment with conversion. Raises 72 for another tag,
// 76 when no variable can be made or for another kind, and the store's errors.
void StoreResult(Machine& m, int kind, int length, const Value& value);

}  // namespace kr::interp

#endif  // KR_INTERP_VARIABLE_STATEMENTS_H_
