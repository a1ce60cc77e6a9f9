// VariableStore: the memory variables of a running program. A fixed number
// of slots, taken like a stack, hold the descriptors; a name index finds the
// newest variable of a name; a text space budgets Character and Expression
// values. The store returns error numbers and never raises; the interpreter
// is told through hooks when a symbol entry must drop its cached descriptor,
// when a descriptor goes away and when slot compaction renumbers slots.
#ifndef KR_MEMVARS_VARIABLE_STORE_H_
#define KR_MEMVARS_VARIABLE_STORE_H_

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "core/field_entry.h"
#include "memvars/field_directory.h"
#include "memvars/text_space.h"

namespace kr::memvars {

// Sizes fixed at start from the configuration.
struct StoreConfig {
  int slots = 128;         // MEMVAR: variables that can exist at once (32-1000)
  int text_bytes = 16384;  // MEMSIZE: the text space in bytes (400-32000)
};

struct StoreHooks {
  // Symbol entry `index` of the running overlay must forget its cached
  // descriptor (and, when unqualified, the area it was found in).
  std::function<void(int index)> uncache;
  // `d` is about to be destroyed: drop every reference to it.
  std::function<void(const FieldEntry& d)> released;
  // Calls the visitor on every saved slot count of the running program (call
  // frames, overlay frames, the overlay's count at load). Compaction rewrites
  // them; lowering the in-use count never goes below the largest.
  std::function<void(const std::function<void(int& count)>& visit)> saved_counts;
  // The largest of those counts, 0 when there is none. Optional: it spares
  // every return a visit of them all; without it the visit is made.
  std::function<int()> floor;
  // Memory variable `d` is about to be destroyed and `owner` (kNoOwner: none)
  // is the symbol entry that cached it: what uncache(owner) and released(d)
  // do, in one call. Optional: when given, the release of a memory variable
  // calls it in place of those two.
  std::function<void(const FieldEntry& d, int owner)> let_go;
};

// A name's entry in the store's name index, kept by whoever creates
// variables of one name again and again (the symbol of a parameter or a
// PRIVATE variable): creating through it needs no hashing of the name. It
// stays good until the index is emptied, which happens when the last
// variable goes; VariableStore::Holds tells.
struct NameSlot {
  std::vector<FieldEntry*>* same = nullptr;  // live variables of the name, oldest first
  const std::string* name = nullptr;         // the name, as the index keeps it
  std::uint64_t generation = 0;              // the index's generation when found
};

// Which variables RELEASE ALL takes: all of them, those whose names match
// the skeleton, or those whose names do not.
enum class ReleaseMode { kAll, kLike, kExcept };

class VariableStore {
 public:
  // Sizes outside their ranges are brought into them.
  explicit VariableStore(StoreConfig config = {});
  ~VariableStore();
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;

  void set_hooks(StoreHooks hooks) { hooks_ = std::move(hooks); }
  // The tables that names are looked up in first; null: none. Not owned.
  void set_fields(FieldDirectory* fields) { fields_ = fields ? fields : &no_tables_; }
  FieldDirectory& fields() { return *fields_; }

  int capacity() const { return static_cast<int>(slots_.size()); }
  // Whether a slot is free above the in-use count, so that a creation
  // needs no compaction and cannot fail.
  bool HasFreeSlot() const { return count_ < capacity(); }
  // Slots in use counted from the start: one above the highest slot that may
  // hold a variable. Slots below it may be free.
  int count() const { return count_; }
  int live() const { return live_; }  // slots that hold a variable
  // The descriptor in slot `i`, or null when the slot is free.
  // REQUIRES: 0 <= i < capacity().
  FieldEntry* slot(int i) const { return slots_[i].get(); }
  TextSpace& text() { return text_; }
  const TextSpace& text() const { return text_; }

  // ---- Lookup ----
  // The newest memory variable named `name` (exact, already upper case), or null.
  FieldEntry* FindMemvar(std::string_view name) const;
  // The enrolled descriptor with this id, or null when it was released.
  FieldEntry* FindById(std::uint64_t id) const;
  // Follows Pointer descriptors from `d` to the first that is not one; null
  // when a target was released.
  FieldEntry* Follow(FieldEntry* d) const;

  // ---- Creation and owners ----
  // A new memory variable named `name` (cut to 10 characters) in the next
  // slot, unassigned, with flags 3 and the given owner; it hides older
  // variables of that name, whose owners lose their cache. Full slots are
  // compacted first; 114 when none is free even then.
  Result<FieldEntry*> Create(std::string_view name, int owner);
  // The index entry of `name` (already upper case and at most 10
  // characters), made when the name has none yet.
  NameSlot FindNameSlot(std::string_view name);
  // Whether `slot` still names an entry of the index.
  bool Holds(const NameSlot& slot) const {
    return slot.same != nullptr && slot.generation == index_generation_;
  }
  // Create for the name of `slot`, which the store holds: the same variable
  // and hidden ones as Create gives for that name, or null where it gives
  // 114. REQUIRES: Holds(slot).
  FieldEntry* CreateIn(const NameSlot& slot, int owner) {
    return CreateIn(*slot.same, *slot.name, owner);
  }
  // Makes `owner` the symbol entry that caches d; the previous owner's cache
  // is dropped.
  void SetOwner(FieldEntry& d, int owner) {
    if (d.owner == owner) return;
    int previous = d.owner;
    d.owner = owner;
    if (previous != kNoOwner && hooks_.uncache) hooks_.uncache(previous);
  }
  // Every descriptor forgets its owner without touching any symbol entry:
  // for a new symbol table, which caches nothing yet.
  void ForgetOwners();
  // Gives `d` (and its elements, for an array) ids in the store's registry.
  // Variables are enrolled when a Pointer to them is first made; table
  // fields that may become Pointer targets are enrolled the same way.
  void Enroll(FieldEntry& d);

  // ---- Release ----
  // Removes memory variable d from its slot and the name index and destroys
  // it with its value; its owner's cache is dropped. 110 when d is not a
  // memory variable, 99 for an array element. The in-use count is unchanged.
  Status ReleaseOne(FieldEntry& d);
  // Releases the variables in slots from count() - 1 down to `first` that
  // `mode` selects against `skeleton`; public ones only when `all`. The
  // in-use count ends one above the highest slot kept, or at `first`.
  void ReleaseFrom(int first, ReleaseMode mode, std::string_view skeleton, bool all);
  // The release on return: ReleaseFrom(first, kAll, {}, false), told the
  // largest saved slot count (what the floor hook gives) by the caller,
  // which has it at hand.
  void ReleaseAbove(int first, int floor) {
    ReleaseAbove(first, floor, [this](const FieldEntry& d, int owner) { LetGo(d, owner); });
  }
  // The same with `let_go(d, owner)` called for each variable released in
  // place of the let_go hook (or uncache and released): the caller that
  // installed the hooks does their work in line. It must do what the hooks
  // do.
  template <class LetGoFn>
  void ReleaseAbove(int first, int floor, LetGoFn&& let_go) {
    auto keep = [](const FieldEntry& d) {
      return d.flags & kFlagPublic ? Kept::kPublic : Kept::kNo;
    };
    ReleaseDown(first, floor, keep, let_go);
  }
  // The release on return of a frame whose variables were all made by
  // CreateIn since the count was `first` and then only given a scalar value
  // (an Integer, Logical, Date, Numeric or Pointer): `uncache(owner)` is
  // called for each one's owner (when it has one) in place of the hooks,
  // and nothing else can hold them. REQUIRES: each is the newest of its
  // name, neither public nor enrolled, and holds nothing to free.
  template <class UncacheFn>
  [[gnu::always_inline]] void ReleaseMade(int first, int floor, UncacheFn&& uncache) {
    first = std::max(first, 0);
    if (count_ == 0 || count_ < first) return;  // as ReleaseAbove leaves it
    for (int i = count_ - 1; i >= first; --i) {
      std::unique_ptr<FieldEntry>& at = slots_[i];
      FieldEntry& d = *at;
      d.same_name->pop_back();
      if (d.owner != kNoOwner) uncache(d.owner);
      Clear(d);
      if (spare_.size() < kMaxSpare)
        spare_.push_back(std::move(at));
      else
        at.reset();
      --live_;
    }
    SetCount(first, std::max(floor, 0));
  }
  // Releases every variable, public ones included.
  void ReleaseAll() { ReleaseFrom(0, ReleaseMode::kAll, {}, true); }
  // After single releases: lowers the in-use count past free slots at the top.
  void LowerCount();

  // ---- Values ----
  // Frees d's value data (text, block, elements) and its text-space block;
  // the type stays.
  void FreeData(FieldEntry& d) {
    // A new or scalar variable holds nothing to free: the common case.
    if (d.elements.empty() && d.text_bytes == 0 && d.text.empty() && d.block.empty()) {
      d.target = 0;
      return;
    }
    FreeHeld(d);
  }
  // Gives d a text-space block for `capacity` data bytes in place of the one
  // it holds. 123 when the space cannot hold it; d is unchanged then.
  Status ReserveText(FieldEntry& d, int capacity);

 private:
  void Compact();
  void FreeHeld(FieldEntry& d);
  // The variable of Create in the next slot. A released descriptor is
  // reused (a parameter created on every call allocates nothing once the
  // first calls have run); without one, or with no free slot, CreateSlow
  // makes one or compacts.
  FieldEntry* CreateIn(std::vector<FieldEntry*>& same, const std::string& name, int owner) {
    if (count_ == capacity() || spare_.empty()) [[unlikely]]
      return CreateSlow(same, name, owner);
    std::unique_ptr<FieldEntry>& at = slots_[count_];
    at = std::move(spare_.back());
    spare_.pop_back();
    return Place(*at, same, name, owner);
  }
  FieldEntry* CreateSlow(std::vector<FieldEntry*>& same, const std::string& name, int owner);
  // Makes the cleared descriptor d, just put in slot count(), the newest
  // variable of `name`.
  FieldEntry* Place(FieldEntry& d, std::vector<FieldEntry*>& same, const std::string& name,
                    int owner) {
    ++count_;
    // A reused descriptor kept its last name: most often the one it gets.
    if (!SameName(d.name, name)) d.name.assign(name);
    d.flags = kFlagsNew;
    d.owner = owner;
    d.same_name = &same;
    // The older variable stays, hidden: no symbol entry may keep it cached.
    if (!same.empty()) SetOwner(*same.back(), kNoOwner);
    same.push_back(&d);
    ++live_;
    return &d;
  }
  // Whether two names (at most 10 bytes) are equal: compared in line, as a
  // library compare costs more than the few bytes it looks at.
  static bool SameName(const std::string& a, const std::string& b) {
    std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    for (std::size_t i = 0; i < n; ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
  // Whether a release keeps a variable: no, as a public one (which loses
  // its owner), or as one it does not select.
  enum class Kept { kNo, kPublic, kUnselected };
  // Releases the variables in slots from count() - 1 down to `first` that
  // `keep` does not keep, telling `let_go` of each. The in-use count ends one
  // above the highest slot kept, or at `first`, never below `floor`.
  template <class KeepFn, class LetGoFn>
  void ReleaseDown(int first, int floor, KeepFn& keep, LetGoFn& let_go) {
    first = std::max(first, 0);
    if (count_ == 0 || count_ < first) return;
    int highest_kept = -1;
    for (int i = count_ - 1; i >= first; --i) {
      FieldEntry* d = slots_[i].get();
      if (d == nullptr) continue;
      Kept kept = keep(*d);
      if (kept != Kept::kNo) {
        if (kept == Kept::kPublic) SetOwner(*d, kNoOwner);
        if (highest_kept < i) highest_kept = i;
        continue;
      }
      ReleaseAt(i, let_go);
    }
    SetCount(highest_kept >= 0 ? highest_kept + 1 : first, std::max(floor, 0));
  }
  // Releases the memory variable in slot `at`, telling `let_go` of it.
  // REQUIRES: the slot holds one.
  template <class LetGoFn>
  void ReleaseAt(int at, LetGoFn& let_go) {
    FieldEntry& d = *slots_[at];
    RemoveFromIndex(d);
    // Retire, written out: a scalar variable has no elements to retire.
    FreeData(d);
    int owner = d.owner;
    d.owner = kNoOwner;
    let_go(d, owner);
    if (d.id != 0) Unenroll(d);
    Clear(d);  // nothing of the old variable survives into the next
    if (spare_.size() < kMaxSpare)
      spare_.push_back(std::move(slots_[at]));
    else
      slots_[at].reset();
    --live_;
  }
  void ReleaseAt(int at) {
    auto let_go = [this](const FieldEntry& d, int owner) { LetGo(d, owner); };
    ReleaseAt(at, let_go);
  }
  // The hooks' work for a memory variable going whose cache `owner` had.
  void LetGo(const FieldEntry& d, int owner) {
    if (hooks_.let_go) {
      hooks_.let_go(d, owner);
      return;
    }
    if (owner != kNoOwner && hooks_.uncache) hooks_.uncache(owner);
    if (hooks_.released) hooks_.released(d);
  }
  void Unenroll(const FieldEntry& d);
  // What a released descriptor keeps for its reuse: its buffers' capacity
  // and its name, which the next variable made with it replaces (Place);
  // nothing of its value. FreeData has freed the value's data.
  static void Clear(FieldEntry& d) {
    d.type = kTypeUnassigned;
    d.width = 0;
    d.decimals = 0;
    d.flags = 0;
    d.area = kMemvarSlot;
    d.element = false;
    d.owner = kNoOwner;
    d.id = 0;
    d.word = 0;
    d.date = 0;
    d.number = 0;
    d.target = 0;
    d.array = nullptr;
    d.same_name = nullptr;
  }
  int Floor() const;
  // The in-use count becomes `count`, never below `floor` (the largest
  // saved count) nor above what it was.
  void SetCount(int count) { SetCount(count, Floor()); }
  // Deliberately differs from a plain lowering: the count never drops below
  // a saved count, so a variable created after a call always lies above the
  // count the call saved and goes with the return.
  void SetCount(int count, int floor) {
    count_ = std::min(count_, std::max(count, floor));
    if (live_ == 0) EmptyIndex();
  }
  // With no variable left: the name index and the text space start afresh.
  void EmptyIndex();
  void Retire(FieldEntry& d);
  void RemoveFromIndex(const FieldEntry& d) {
    if (d.same_name == nullptr) return;
    std::vector<FieldEntry*>& same = *d.same_name;
    // An emptied entry stays: the next variable of that name (a parameter on
    // every call, say) reuses it without allocating. The newest of its name
    // goes first, as returns release them.
    if (!same.empty() && same.back() == &d) {
      same.pop_back();
      return;
    }
    RemoveOlder(d);
  }
  void RemoveOlder(const FieldEntry& d);
  bool Selected(const FieldEntry& d, ReleaseMode mode, std::string_view skeleton) const;

  static constexpr std::size_t kMaxSpare = 64;

  std::vector<std::unique_ptr<FieldEntry>> slots_;
  std::vector<std::unique_ptr<FieldEntry>> spare_;  // released descriptors, cleared for reuse
  int count_ = 0;
  // Names are at most 10 bytes: FNV-1a over them is quick and spreads well.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      std::uint64_t h = 14695981039346656037ull;
      for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
      return static_cast<std::size_t>(h);
    }
  };
  // Live variables by name, oldest first: the newest is the last. Entries
  // are never erased one by one (an emptied one is reused by the next
  // variable of that name), so a variable keeps a pointer to its own.
  std::unordered_map<std::string, std::vector<FieldEntry*>, NameHash, std::equal_to<>> by_name_;
  std::unordered_map<std::uint64_t, FieldEntry*> by_id_;
  // Raised each time by_name_ is emptied, which invalidates every NameSlot.
  std::uint64_t index_generation_ = 1;
  int live_ = 0;
  std::uint64_t next_id_ = 1;
  TextSpace text_;
  StoreHooks hooks_;
  NoTables no_tables_;
  FieldDirectory* fields_ = &no_tables_;
};

}  // namespace kr::memvars

#endif  // KR_MEMVARS_VARIABLE_STORE_H_
