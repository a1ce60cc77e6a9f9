// Resolution of names to descriptors: symbol entries of the running overlay
// (with their one-entry cache) and names given as text. An unqualified name
// is looked up among the fields of the statement's work area first and among
// the memory variables second; of several memory variables of one name the
// newest wins.
#ifndef KR_MEMVARS_NAME_LOOKUP_H_
#define KR_MEMVARS_NAME_LOOKUP_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "core/field_entry.h"
#include "memvars/variable_store.h"

namespace kr::memvars {

// What resolution reads and writes of a symbol entry. The caller copies the
// entry in and the area and cache back out.
struct SymbolRef {
  std::string_view name;    // as in the overlay
  std::string_view alias;   // empty: none
  bool unqualified = true;  // the source named no area (and no alias)
  int area = -1;            // qualifying work area, -1 unknown
  FieldEntry* resolved = nullptr;
};

// A name given as text: upper case; a leading "X->" (X a letter A-Z) is split
// off as work area X - 'A' before the rest is cut to 10 characters.
struct ParsedName {
  std::string name;
  int area = -1;  // -1: unqualified
};
ParsedName ParseName(std::string_view text);
// Upper case, cut to 10 characters.
std::string CanonicalName(std::string_view name);

// Resolves `entry` for symbol index `index` (-1: a temporary entry, nothing is
// cached) in a statement acting on work area `cur_area`. A descriptor nobody
// caches, or that this entry already owns, is cached and owned by the entry.
// Returns the descriptor, cached or not, or null.
FieldEntry* Resolve(VariableStore& store, SymbolRef& entry, int index, int cur_area);
// The variable or field named by `text` (see ParseName), or null.
FieldEntry* FindByName(VariableStore& store, std::string_view text, int cur_area);

// The memory variable an entry names, fields not looked at: its cache when
// that is a memory variable, else the newest of its name; null when none.
// 110 when the entry is qualified by a work area other than the memory
// variables'.
Result<FieldEntry*> FindMemvarFor(VariableStore& store, const SymbolRef& entry);
// A new memory variable for `entry`, owned and cached by `index`; an
// unqualified entry counts as naming the memory variables. 110 when the
// entry names another work area, 114 when no slot is free. `slot`, when
// given, is the symbol's kept index entry of its name: used while the store
// holds it, found afresh and kept otherwise.
Result<FieldEntry*> CreateFor(VariableStore& store, SymbolRef& entry, int index,
                              NameSlot* slot = nullptr);
// The same for a name given as text, owned by nobody.
Result<FieldEntry*> CreateByName(VariableStore& store, std::string_view text);
// Makes `entry` (symbol `index`) cache and own d.
void Bind(VariableStore& store, SymbolRef& entry, int index, FieldEntry* d);

}  // namespace kr::memvars

#endif  // KR_MEMVARS_NAME_LOOKUP_H_
