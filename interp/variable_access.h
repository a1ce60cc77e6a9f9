// How statement handlers reach variables: symbol entries resolved through
// the variable store, references popped from the stack, Pointers followed,
// array elements selected by subscripts, and the "Var:" diagnostics raised
// when a variable is missing or unusable.
#ifndef KR_INTERP_VARIABLE_ACCESS_H_
#define KR_INTERP_VARIABLE_ACCESS_H_

#include <cstdint>

#include "base/status.h"
#include "core/field_entry.h"
#include "memvars/assign.h"

namespace kr::interp {

class Machine;

// The descriptor symbol `index` names: its cache, else resolution (fields of
// the statement's work area first, then memory variables). Null when none.
FieldEntry* ResolveSymbol(Machine& m, std::uint16_t index);
// The memory variable symbol `index` names, fields not looked at; null when
// none. Raises 110 when the symbol is qualified by another work area.
FieldEntry* MemvarOfSymbol(Machine& m, std::uint16_t index);
// True when a memory variable can be created for symbol `index` (it is
// unqualified or qualified by the memory-variable area).
bool SymbolNamesMemvars(Machine& m, std::uint16_t index);
// A new memory variable for symbol `index`, cached and owned by it, hiding
// older ones of its name. Raises 110 or 114.
FieldEntry* CreateForSymbol(Machine& m, std::uint16_t index);
// Makes symbol `index` cache and own d.
void BindSymbol(Machine& m, std::uint16_t index, FieldEntry* d);

// A reference popped from the stack and what it names.
struct Reference {
  FieldEntry* d = nullptr;
  int index = -1;        // symbol index; -1 for a name
  bool by_name = false;  // tag 15
};
// Pops a reference: tag 3 (a symbol) or 15 (a name); any other tag raises
// `wrong_tag`. A missing variable becomes a new memory variable when `create`
// is set and one can be made; otherwise it raises 2 with the diagnostic of
// `proc`.
Reference PopReference(Machine& m, int wrong_tag, int proc, bool create);

// Raises n with the variable diagnostic: with the entry of symbol `index`
// (-1: none) and/or the descriptor d (null: none), and the place `proc`.
// While an error procedure is set the error is raised without it.
[[noreturn]] void RaiseVariable(Machine& m, int index, const FieldEntry* d, int proc, int n);
// Raises the error of `s` unless it is ok.
void RaiseIfError(const Status& s);

// What a variable reference acts on: Pointers followed to their target, an
// array replaced by the element that the subscripts on the stack select,
// whose Pointer is followed in turn. A released target raises 2; subscripts
// raise 131 and 132.
FieldEntry* Target(Machine& m, FieldEntry* d, int index, int proc);
// Replaces `array` by the element its subscripts select: the column (for two
// dimensions) on top, the row below it.
FieldEntry* SelectElement(Machine& m, FieldEntry* array);

// Pushes the value of descriptor d as ops 1 and 2 do (`index` and `proc` for
// the diagnostics).
void PushVariable(Machine& m, FieldEntry* d, int index, int proc);

// The settings assignment converts with.
memvars::AssignContext AssignContextOf(const Machine& m);
// The decimals a Numeric result is stored with: the largest met in the
// statement, else SET DECIMALS.
int StatementDecimals(const Machine& m);

}  // namespace kr::interp

#endif  // KR_INTERP_VARIABLE_ACCESS_H_
