/*
 * Looks variables up by name or id, creates them when no spare descriptor or slot is ready,
 * releases selected ones and compacts the slots. Create finds or makes the name's index entry and
 * hands it to CreateIn, which falls back on CreateSlow; ReleaseFrom supplies the tests that
 * ReleaseDown applies slot by slot. slots_ owns the variables in use, while by_name_ and by_id_
 * hold plain pointers, so both must drop a descriptor before it is destroyed or reused.
 */
#include "memvars/variable_store.h"

#include <algorithm>

#include "core/pattern.h"
#include "core/value.h"
#include "base/error_code.h"

namespace kr::memvars {
namespace {

constexpr int kMinSlots = 32;
constexpr int kMaxSlots = 1000;
constexpr int kMinTextBytes = 400;
constexpr int kMaxTextBytes = 32000;

}  // namespace

// slots_ gets its final size here, all null, so capacity() stays fixed: 5 requested slots become
// 32, 5000 become 1000.
VariableStore::VariableStore(StoreConfig config)
    : slots_(std::clamp(config.slots, kMinSlots, kMaxSlots)),
      text_(std::clamp(config.text_bytes, kMinTextBytes, kMaxTextBytes)) {}

// Descriptors go without hooks: whoever installed them is going too.
VariableStore::~VariableStore() = default;

FieldEntry* VariableStore::FindMemvar(std::string_view name) const {
  auto it = by_name_.find(name);
  // An index entry outlives its variables, so an empty list means the same as no entry.
  return it == by_name_.end() || it->second.empty() ? nullptr : it->second.back();
}

FieldEntry* VariableStore::FindById(std::uint64_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

FieldEntry* VariableStore::Follow(FieldEntry* d) const {
  // A Pointer only ever names an older descriptor, so chains end; the bound
  // is a guard, not a limit a program can reach.
  for (std::size_t hops = 0; d != nullptr && d->type == static_cast<int>(Tag::kPointer); ++hops) {
    if (hops > by_id_.size()) return nullptr;
    d = FindById(d->target);
  }
  return d;
}

Result<FieldEntry*> VariableStore::Create(std::string_view name, int owner) {
  name = name.substr(0, kMaxNameLength);
  auto it = by_name_.find(name);
  // Map nodes stay put when the table grows, so variables and NameSlots can keep pointers to the
  // key and the list.
  if (it == by_name_.end()) it = by_name_.try_emplace(std::string(name)).first;
  FieldEntry* d = CreateIn(it->second, it->first, owner);
  if (d == nullptr) return Status::Error(err::kTooManyVariables);
  return d;
}

NameSlot VariableStore::FindNameSlot(std::string_view name) {
  name = name.substr(0, kMaxNameLength);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) it = by_name_.try_emplace(std::string(name)).first;
  return NameSlot{&it->second, &it->first, index_generation_};
}

FieldEntry* VariableStore::CreateSlow(std::vector<FieldEntry*>& same, const std::string& name,
                                      int owner) {
  if (count_ == capacity()) Compact();
  if (count_ == capacity()) return nullptr;
  std::unique_ptr<FieldEntry>& at = slots_[count_];
  if (spare_.empty()) {
    at = std::make_unique<FieldEntry>();
  } else {
    at = std::move(spare_.back());
    spare_.pop_back();
  }
  return Place(*at, same, name, owner);
}

void VariableStore::ForgetOwners() {
  for (int i = 0; i < count_; ++i)
    if (slots_[i]) slots_[i]->owner = kNoOwner;
}

void VariableStore::Enroll(FieldEntry& d) {
  if (d.id == 0) {
    // Ids are not reused, so a Pointer to a released variable finds nothing rather than its
    // successor.
    d.id = next_id_++;
    by_id_[d.id] = &d;
  }
  for (FieldEntry& e : d.elements) Enroll(e);
}

void VariableStore::FreeHeld(FieldEntry& d) {
  // by_id_ may point into the elements, so they are retired before their storage goes.
  for (FieldEntry& e : d.elements) Retire(e);
  std::vector<FieldEntry>().swap(d.elements);
  d.text.clear();
  d.block.clear();
  d.target = 0;
  text_.Give(d.text_bytes);
  d.text_bytes = 0;
}

void VariableStore::Retire(FieldEntry& d) {
  FreeData(d);
  if (hooks_.released) hooks_.released(d);
  if (d.id != 0) by_id_.erase(d.id);
}

Status VariableStore::ReserveText(FieldEntry& d, int capacity) {
  int bytes = TextSpace::BlockBytes(capacity);
  // The block d already holds counts as free here: with 392 usable bytes, 300 held can become 392.
  // No accepted block exceeds 31992 bytes, so the cast below keeps the value.
  if (Status s = text_.Replace(d.text_bytes, bytes); !s.ok()) return s;
  d.text_bytes = static_cast<std::uint16_t>(bytes);
  return Status::Ok();
}

void VariableStore::RemoveOlder(const FieldEntry& d) {
  std::vector<FieldEntry*>& same = *d.same_name;
  // The rest keep their order, so the last entry is still the newest.
  same.erase(std::remove(same.begin(), same.end(), &d), same.end());
}

void VariableStore::Unenroll(const FieldEntry& d) { by_id_.erase(d.id); }

Status VariableStore::ReleaseOne(FieldEntry& d) {
  if (d.element) return Status::Error(err::kWrongKind);
  if (!d.is_memvar()) return Status::Error(err::kKindMismatch);
  int at = count_ - 1;
  while (at >= 0 && slots_[at].get() != &d) --at;
  if (at < 0) return Status::Error(err::kKindMismatch);
  ReleaseAt(at);
  return Status::Ok();
}

bool VariableStore::Selected(const FieldEntry& d, ReleaseMode mode,
                             std::string_view skeleton) const {
  switch (mode) {
    case ReleaseMode::kLike:
      return PatternMatches(d.name, skeleton);
    case ReleaseMode::kExcept:
      return !PatternMatches(d.name, skeleton);
    case ReleaseMode::kAll:
      break;
  }
  return true;
}

void VariableStore::ReleaseFrom(int first, ReleaseMode mode, std::string_view skeleton, bool all) {
  auto keep = [&](const FieldEntry& d) {
    // Selection is tested first, so a public variable that is not selected keeps its owner.
    if (!Selected(d, mode, skeleton)) return Kept::kUnselected;
    return (d.flags & kFlagPublic) && !all ? Kept::kPublic : Kept::kNo;
  };
  auto let_go = [this](const FieldEntry& d, int owner) { LetGo(d, owner); };
  ReleaseDown(first, Floor(), keep, let_go);
}

void VariableStore::LowerCount() {
  int c = count_;
  while (c > 0 && slots_[c - 1] == nullptr) --c;
  // The floor may win: with the highest variable in slot 1 and a saved count of 3, the count ends
  // at 3, not 2.
  SetCount(c);
}

int VariableStore::Floor() const {
  if (hooks_.floor) return std::max(hooks_.floor(), 0);
  int floor = 0;
  if (hooks_.saved_counts) hooks_.saved_counts([&floor](int& c) { floor = std::max(floor, c); });
  return floor;
}

void VariableStore::EmptyIndex() {
  by_name_.clear();
  // NameSlots point into the map just cleared; the new generation makes Holds refuse them.
  ++index_generation_;
  text_.Reset();
}

// Closes the gaps left by released variables. Descriptors keep their
// addresses; only the slot order moves. A saved count c becomes the number of
// variables that lay below slot c, so each frame still releases exactly the
// variables created after it.
void VariableStore::Compact() {
  // One entry more than slots, as a saved count may equal count_. For slots A, free, C the table
  // is 0, 1, 1, 2, so a saved 2 becomes 1 and a saved 3 becomes 2.
  std::vector<int> below(static_cast<std::size_t>(count_) + 1);
  int kept = 0;
  for (int s = 0; s < count_; ++s) {
    below[s] = kept;
    if (slots_[s] == nullptr) continue;
    if (s != kept) slots_[kept] = std::move(slots_[s]);
    ++kept;
  }
  below[count_] = kept;
  if (hooks_.saved_counts)
    hooks_.saved_counts([&](int& c) { c = below[std::clamp(c, 0, count_)]; });
  // Lowered last, because the visitor above clamps against the old count.
  count_ = kept;
}

}  // namespace kr::memvars
