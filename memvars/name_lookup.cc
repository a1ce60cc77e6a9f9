/*
 * Turns names into descriptors and keeps each symbol entry's cache in step with the owner recorded
 * in the descriptor. Text is first split by ParseName; FindByName then wraps it in a temporary
 * entry and shares Resolve with the symbol entries. Resolve looks at fields and memory variables,
 * whereas FindMemvarFor and the two create functions deal with memory variables only. CreateFor
 * ends in Bind, which moves the cache and its ownership together.
 */
#include "memvars/name_lookup.h"

#include <algorithm>
#include <cctype>

#include "base/error_code.h"

namespace kr::memvars {
namespace {

constexpr int kLastArea = 26;  // the scratch area

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, so bytes above 127 must pass through unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The field or memory variable `name` in `area` (an explicit qualification).
FieldEntry* LookUpIn(VariableStore& store, int area, std::string_view name) {
  if (area == kMemvarSlot) return store.FindMemvar(name);
  return store.fields().FindField(area, name);
}

}  // namespace

std::string CanonicalName(std::string_view name) { return Upper(name.substr(0, kMaxNameLength)); }

ParsedName ParseName(std::string_view text) {
  std::string upper = Upper(text);
  ParsedName out;
  std::string_view rest = upper;
  // Runs on the upper-case text, so "b->name" gives area 1. "A->" is long enough and leaves an
  // empty name.
  if (rest.size() >= 3 && rest[1] == '-' && rest[2] == '>' && rest[0] >= 'A' && rest[0] <= 'Z') {
    out.area = rest[0] - 'A';
    rest.remove_prefix(3);
  }
  out.name = std::string(rest.substr(0, kMaxNameLength));
  return out;
}

FieldEntry* Resolve(VariableStore& store, SymbolRef& entry, int index, int cur_area) {
  if (entry.area < -1 || entry.area > kLastArea) return nullptr;
  std::string name = CanonicalName(entry.name);
  // The area found is kept in the entry, so the alias is looked up only while the area is unknown.
  if (entry.area == -1 && !entry.alias.empty())
    entry.area = store.fields().AreaOfAlias(CanonicalName(entry.alias));
  FieldEntry* d = nullptr;
  int found_in = -1;
  if (entry.area == -1) {
    // The scratch area and the memory variables' own number hold no fields for an unqualified
    // name.
    if (cur_area >= 0 && cur_area < kLastArea && cur_area != kMemvarSlot)
      d = store.fields().FindField(cur_area, name);
    if (d != nullptr) {
      found_in = cur_area;
    } else if ((d = store.FindMemvar(name)) != nullptr) {
      found_in = kMemvarSlot;
    }
  } else {
    found_in = entry.area;
    d = LookUpIn(store, entry.area, name);
  }
  // A descriptor owned by another entry is still returned, but not cached here. An unqualified
  // entry then keeps its area of -1 and searches afresh next time.
  if (d != nullptr && (d->owner == kNoOwner || d->owner == index)) {
    entry.resolved = d;
    if (entry.unqualified) entry.area = found_in;
    if (index != -1) store.SetOwner(*d, index);
  } else {
    entry.resolved = nullptr;
  }
  return d;
}

FieldEntry* FindByName(VariableStore& store, std::string_view text, int cur_area) {
  ParsedName parsed = ParseName(text);
  SymbolRef entry;
  // A view into parsed, which must outlive the call to Resolve.
  entry.name = parsed.name;
  entry.area = parsed.area;
  entry.unqualified = parsed.area == -1;
  return Resolve(store, entry, -1, cur_area);
}

Result<FieldEntry*> FindMemvarFor(VariableStore& store, const SymbolRef& entry) {
  bool names_memvars = entry.unqualified || entry.area == kMemvarSlot;
  if (!names_memvars) return Status::Error(err::kKindMismatch);
  // A cached field or array element does not count; the search then goes by name.
  if (entry.resolved != nullptr && entry.resolved->is_memvar() && !entry.resolved->element)
    return entry.resolved;
  return store.FindMemvar(CanonicalName(entry.name));
}

Result<FieldEntry*> CreateFor(VariableStore& store, SymbolRef& entry, int index, NameSlot* slot) {
  if (!entry.unqualified && entry.area != kMemvarSlot) return Status::Error(err::kKindMismatch);
  // Stands as the result until a variable is made. On failure the entry is left unchanged.
  Result<FieldEntry*> d = Status::Error(err::kTooManyVariables);
  if (slot != nullptr && store.Holds(*slot)) {
    if (FieldEntry* made = store.CreateIn(*slot, kNoOwner)) d = made;
  } else {
    // The canonical name, built without a heap text: this runs for every
    // parameter of every call.
    char upper[kMaxNameLength];
    std::size_t n = std::min(entry.name.size(), kMaxNameLength);
    for (std::size_t i = 0; i < n; ++i)
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.name[i])));
    // Views the local buffer, so it is good only inside this block.
    std::string_view name(upper, n);
    if (slot != nullptr) {
      *slot = store.FindNameSlot(name);
      if (FieldEntry* made = store.CreateIn(*slot, kNoOwner)) d = made;
    } else {
      d = store.Create(name, kNoOwner);
    }
  }
  if (!d.ok()) return d;
  entry.area = kMemvarSlot;
  Bind(store, entry, index, *d);
  return d;
}

Result<FieldEntry*> CreateByName(VariableStore& store, std::string_view text) {
  ParsedName parsed = ParseName(text);
  if (parsed.area != -1 && parsed.area != kMemvarSlot) return Status::Error(err::kKindMismatch);
  return store.Create(parsed.name, kNoOwner);
}

void Bind(VariableStore& store, SymbolRef& entry, int index, FieldEntry* d) {
  FieldEntry* old = entry.resolved;
  // The old descriptor is freed only if this entry owns it; another entry's ownership stays.
  if (old != nullptr && old != d && old->owner == index) old->owner = kNoOwner;
  if (index != -1) store.SetOwner(*d, index);
  entry.resolved = d;
}

}  // namespace kr::memvars
