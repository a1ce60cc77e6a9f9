// The variable ops and clauses: fetching variables and loading the target
// lists of the statements that assign.
#include <algorithm>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/overlay_format.h"
#include "interp/machine.h"
#include "interp/variable_access.h"
#include "memvars/name_lookup.h"

namespace kr::interp {
namespace {

constexpr std::size_t kMaxFieldList = 128;
constexpr int kLastValueTag = 16;

// Diagnostic places of the clauses.
constexpr int kPlaceTarget = 11;
constexpr int kPlacePairs = 12;
constexpr int kPlaceTargets = 13;
constexpr int kPlacePointer = 14;

void NeedValues(const Machine& m, int n) {
  if (n < 0 || m.stack.depth() < n) Raise(err::kBadPcode);
}

// The descriptors of the target list, up to its null terminator.
std::vector<FieldEntry*> Targets(const Registers& regs) {
  std::vector<FieldEntry*> out;
  for (void* p : regs.target_list) {
    if (p == nullptr) break;
    out.push_back(static_cast<FieldEntry*>(p));
  }
  return out;
}

void ClearFirstTarget(Registers& regs) {
  if (!regs.target_list.empty()) regs.target_list[0] = nullptr;
}

// 507: one target, an array replaced by its element, a field's value loaded.
void TargetClause(Machine& m) {
  FieldEntry* d = PopReference(m, err::kBadPcode, kPlaceTarget, false).d;
  if (d->type == static_cast<int>(Tag::kArray)) d = SelectElement(m, d);
  if (!d->is_memvar()) m.vars.fields().LoadValue(*d);
  m.regs.target_list = {d, nullptr};
}

// 513: a reference becomes a Pointer to its descriptor (the end of any
// chain of Pointers).
void PointerClause(Machine& m) {
  Reference ref = PopReference(m, err::kVariableExpected, kPlacePointer, false);
  FieldEntry* d = m.vars.Follow(ref.d);
  if (d == nullptr) RaiseVariable(m, ref.index, ref.d, kPlacePointer, err::kVariableNotFound);
  // A Pointer names its target by id, given to a memory variable the first
  // time one is made to it; a table field must be enrolled by its table to
  // be passed by reference.
  if (d->id == 0 && d->is_memvar()) m.vars.Enroll(*d);
  if (d->id == 0) Raise(err::kNotAvailable);
  m.stack.PushPointer(Tag::kPointer, PointerPayload(d->id));
}

// 565: n REPLACE pairs, a value block above each reference; kept in
// statement order, the targets also in the target list.
void ReplacePairsClause(Machine& m, int n) {
  NeedValues(m, 2 * n);
  std::vector<ReplacePair> pairs(n);
  for (int i = n - 1; i >= 0; --i) {
    Value& block = m.stack.Pop();
    if (block.tag != Tag::kExpression) Raise(err::kBadPcode);
    pairs[i].block = block.block;
    pairs[i].target = PopReference(m, err::kVariableExpected, kPlacePairs, false).d;
  }
  m.regs.target_list.clear();
  for (const ReplacePair& p : pairs) m.regs.target_list.push_back(p.target);
  m.regs.target_list.push_back(nullptr);
  m.replace_pairs = std::move(pairs);
}

// 568: n references into the target list, the first popped last; a missing
// variable becomes a new memory variable.
void TargetsClause(Machine& m, int n) {
  NeedValues(m, n);
  std::vector<void*> list(n + 1, nullptr);
  for (int i = n - 1; i >= 0; --i)
    list[i] = PopReference(m, err::kVariableExpected, kPlaceTargets, true).d;
  m.regs.target_list = std::move(list);
}

// 575: with stmtMode set, the target list is appended to the persistent
// field list (stmtMode becomes its length); with 0 the list is emptied.
void FieldListClause(Machine& m) {
  if (m.regs.stmt_mode == 0) {
    m.field_list.clear();
  } else {
    std::vector<FieldEntry*> add = Targets(m.regs);
    for (FieldEntry* d : add)
      if (d->type > kLastValueTag) Raise(err::kBadHeader);
    if (m.field_list.size() + add.size() > kMaxFieldList) Raise(err::kBadHeader);
    m.field_list.insert(m.field_list.end(), add.begin(), add.end());
    m.regs.stmt_mode = static_cast<std::int16_t>(m.field_list.size());
  }
  ClearFirstTarget(m.regs);
}

}  // namespace

SymbolEntry& Machine::Symbol(std::uint16_t index) {
  if (overlay_ == nullptr || index >= overlay_->symbols.size()) Raise(err::kBadPcode);
  return overlay_->symbols[index];
}

void Machine::FetchSymbol(std::uint16_t index) {
  symbol_index = index;
  FieldEntry* d = ResolveSymbol(*this, index);
  if (d == nullptr) RaiseVariable(*this, index, nullptr, 1, err::kVariableNotFound);
  PushVariable(*this, d, index, 1);
}

void Machine::FetchName(std::string_view name) {
  FieldEntry* d = memvars::FindByName(vars, name, regs.cur_area);
  if (d == nullptr) RaiseVariable(*this, -1, nullptr, 2, err::kVariableNotFound);
  PushVariable(*this, d, -1, 2);
}

const std::uint16_t* Machine::VariableClause(std::uint16_t op, const std::uint16_t* pc) {
  switch (op) {
    case 507:
      TargetClause(*this);
      break;
    case 513:
      PointerClause(*this);
      break;
    case 565:
      ReplacePairsClause(*this, Fetch(pc));
      break;
    case 568:
      TargetsClause(*this, Fetch(pc));
      break;
    case 575:
      FieldListClause(*this);
      break;
    default:
      break;
  }
  return pc;
}

void Machine::DropHeldSlow(const void* gone) {
  auto& targets = regs.target_list;
  targets.erase(std::remove(targets.begin(), targets.end(), gone), targets.end());
  field_list.erase(std::remove(field_list.begin(), field_list.end(), gone), field_list.end());
  std::erase_if(replace_pairs, [gone](const ReplacePair& p) { return p.target == gone; });
}

int Machine::SavedCountFloor() const {
  int floor = 0;
  for (int i = 0; i < call_depth_; ++i) floor = std::max(floor, call_stack_[i].slot_count);
  for (const OverlayFrame& f : overlay_stack_)
    floor = std::max({floor, f.memvar_count, f.caller_memvar_count_at_load});
  if (overlay_ != nullptr) floor = std::max(floor, overlay_->memvar_count_at_load);
  return floor;
}

void Machine::ConnectVariableStore() {
  memvars::StoreHooks hooks;
  hooks.uncache = [this](int index) { Uncache(index); };
  hooks.released = [this](const FieldEntry& d) { DropHeld(d); };
  hooks.let_go = [this](const FieldEntry& d, int owner) {
    if (owner != kNoOwner) Uncache(owner);
    DropHeld(d);
  };
  hooks.saved_counts = [this](const std::function<void(int&)>& visit) {
    for (int i = 0; i < call_depth_; ++i) visit(call_stack_[i].slot_count);
    for (OverlayFrame& f : overlay_stack_) {
      visit(f.memvar_count);
      visit(f.caller_memvar_count_at_load);
    }
    if (overlay_ != nullptr) visit(overlay_->memvar_count_at_load);
  };
  hooks.floor = [this] { return SavedCountFloor(); };
  vars.set_hooks(std::move(hooks));
}

}  // namespace kr::interp
