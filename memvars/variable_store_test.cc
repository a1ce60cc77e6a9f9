#include "memvars/variable_store.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/value.h"
#include "base/error_code.h"
#include "memvars/arrays.h"
#include "memvars/text_space.h"

namespace kr::memvars {
namespace {

// A store with hooks that record what the interpreter would be told.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : store_(StoreConfig{32, 400}) { Connect(store_); }

  void Connect(VariableStore& s) {
    StoreHooks hooks;
    hooks.uncache = [this](int index) { uncached_.push_back(index); };
    hooks.released = [this](const FieldEntry& d) { released_.push_back(d.name); };
    hooks.saved_counts = [this](const std::function<void(int&)>& visit) {
      for (int& c : saved_) visit(c);
    };
    s.set_hooks(std::move(hooks));
  }

  FieldEntry* Make(const std::string& name, int owner = kNoOwner) {
    Result<FieldEntry*> d = store_.Create(name, owner);
    EXPECT_TRUE(d.ok()) << d.status().ToString();
    return d.ok() ? *d : nullptr;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < store_.count(); ++i)
      out.push_back(store_.slot(i) ? store_.slot(i)->name : "-");
    return out;
  }

  VariableStore store_;
  std::vector<int> uncached_;
  std::vector<std::string> released_;
  std::vector<int> saved_;
};

using Names_ = std::vector<std::string>;

TEST_F(StoreTest, SizesAreBroughtIntoTheirRanges) {
  EXPECT_EQ(VariableStore(StoreConfig{}).capacity(), 128);
  EXPECT_EQ(VariableStore(StoreConfig{}).text().usable(), 16384 - 8);
  EXPECT_EQ(VariableStore(StoreConfig{5, 100}).capacity(), 32);
  EXPECT_EQ(VariableStore(StoreConfig{5, 100}).text().usable(), 400 - 8);
  EXPECT_EQ(VariableStore(StoreConfig{5000, 90000}).capacity(), 1000);
  EXPECT_EQ(VariableStore(StoreConfig{5000, 90000}).text().usable(), 32000 - 8);
}

TEST_F(StoreTest, NewVariablesStartUnassignedWithTheirOwner) {
  FieldEntry* d = Make("ABCDEFGHIJKL", 7);
  EXPECT_EQ(d->name, "ABCDEFGHIJ");
  EXPECT_EQ(d->type, kTypeUnassigned);
  EXPECT_EQ(d->flags, kFlagsNew);
  EXPECT_EQ(d->area, kMemvarSlot);
  EXPECT_EQ(d->owner, 7);
  EXPECT_EQ(d->width, 0);
  // An id is given when a Pointer is first made to the variable.
  EXPECT_EQ(d->id, 0u);
  store_.Enroll(*d);
  EXPECT_NE(d->id, 0u);
  EXPECT_EQ(store_.FindById(d->id), d);
  std::uint64_t id = d->id;
  store_.Enroll(*d);  // once enrolled, the id stays
  EXPECT_EQ(d->id, id);
}

TEST_F(StoreTest, TheNewestOfANameWinsUntilItIsReleased) {
  FieldEntry* older = Make("X", 3);
  Make("Y");
  FieldEntry* newer = Make("X", 5);
  EXPECT_EQ(store_.FindMemvar("X"), newer);
  // The hidden variable's owner may no longer cache it.
  EXPECT_EQ(older->owner, kNoOwner);
  EXPECT_EQ(uncached_, (std::vector<int>{3}));
  ASSERT_TRUE(store_.ReleaseOne(*newer).ok());
  EXPECT_EQ(store_.FindMemvar("X"), older);
  EXPECT_EQ(uncached_, (std::vector<int>{3, 5}));
  EXPECT_EQ(store_.FindMemvar("Z"), nullptr);
}

TEST_F(StoreTest, ChangingTheOwnerDropsThePreviousCache) {
  FieldEntry* d = Make("X", 2);
  store_.SetOwner(*d, 4);
  store_.SetOwner(*d, 4);
  EXPECT_EQ(uncached_, (std::vector<int>{2}));
  store_.ForgetOwners();
  EXPECT_EQ(d->owner, kNoOwner);
  EXPECT_EQ(uncached_.size(), 1u);  // a new symbol table caches nothing
}

TEST_F(StoreTest, OnlyMemoryVariablesCanBeReleasedOneByOne) {
  FieldEntry field;
  field.name = "F";
  field.area = 3;
  EXPECT_EQ(store_.ReleaseOne(field).code(), err::kKindMismatch);
  FieldEntry element;
  element.element = true;
  EXPECT_EQ(store_.ReleaseOne(element).code(), err::kWrongKind);
}

TEST_F(StoreTest, PointersToReleasedVariablesLeadNowhere) {
  FieldEntry* target = Make("T");
  store_.Enroll(*target);
  FieldEntry* p = Make("P");
  p->type = static_cast<std::uint8_t>(Tag::kPointer);
  p->target = target->id;
  EXPECT_EQ(store_.Follow(p), target);
  std::uint64_t id = target->id;
  ASSERT_TRUE(store_.ReleaseOne(*target).ok());
  store_.Enroll(*Make("T"));  // may even reuse the descriptor: the id is new
  EXPECT_EQ(store_.FindById(id), nullptr);
  EXPECT_EQ(store_.Follow(p), nullptr);
}

struct ReleaseCase {
  ReleaseMode mode;
  const char* skeleton;
  bool all;
  Names_ left;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << static_cast<int>(c.mode) << " '" << c.skeleton << "'" << (c.all ? " all" : "");
}

class ReleaseFromTest : public StoreTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseFromTest, ReleasesTheSelectedVariablesAboveFirst) {
  const ReleaseCase& c = GetParam();
  Make("KEEP");  // below `first`
  Make("A1");
  Make("PUB")->flags |= kFlagPublic;
  Make("B1");
  Make("A2");
  store_.ReleaseFrom(1, c.mode, c.skeleton, c.all);
  EXPECT_EQ(Names(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReleaseFromTest,
    ::testing::Values(ReleaseCase{ReleaseMode::kAll, "", true, {"KEEP"}},
                      ReleaseCase{ReleaseMode::kAll, "", false, {"KEEP", "-", "PUB"}},
                      ReleaseCase{ReleaseMode::kLike, "A*", true, {"KEEP", "-", "PUB", "B1"}},
                      ReleaseCase{ReleaseMode::kExcept, "A*", true, {"KEEP", "A1", "-", "-", "A2"}},
                      ReleaseCase{ReleaseMode::kLike, "?1", false, {"KEEP", "-", "PUB", "-", "A2"}},
                      ReleaseCase{
                          ReleaseMode::kLike, "P*", false, {"KEEP", "A1", "PUB", "B1", "A2"}}));

TEST_F(StoreTest, AKeptPublicVariableLosesItsCache) {
  Make("PUB", 6)->flags |= kFlagPublic;
  store_.ReleaseFrom(0, ReleaseMode::kAll, {}, false);
  EXPECT_EQ(uncached_, (std::vector<int>{6}));
  EXPECT_EQ(store_.count(), 1);
}

TEST_F(StoreTest, ReleasingEverythingEmptiesTheStore) {
  Make("A");
  Make("B")->flags |= kFlagPublic;
  store_.ReleaseAll();
  EXPECT_EQ(store_.count(), 0);
  EXPECT_EQ(store_.live(), 0);
  EXPECT_EQ(store_.FindMemvar("B"), nullptr);
  EXPECT_EQ(released_, (Names_{"B", "A"}));
}

TEST_F(StoreTest, FullSlotsAreCompactedAndSavedCountsFollowTheLiveSlots) {
  for (int i = 0; i < 32; ++i) Make(std::string(1, 'V').append(std::to_string(i)));
  // A call saved 3 (V0-V2 existed), a deeper one 10.
  saved_ = {3, 10};
  for (int i : {2, 3, 7}) ASSERT_TRUE(store_.ReleaseOne(*store_.slot(i)).ok());
  FieldEntry* v4 = store_.slot(4);
  FieldEntry* fresh = Make("NEW");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(store_.slot(29), fresh);
  EXPECT_EQ(store_.slot(2), v4);  // moved down, same descriptor
  // Only V0 and V1 of the variables below slot 3 are left; of those below 10,
  // seven.
  EXPECT_EQ(saved_, (std::vector<int>{2, 7}));
  EXPECT_EQ(store_.count(), 30);
  for (int i = 0; i < 2; ++i) Make("MORE");
  EXPECT_EQ(store_.Create("FULL", kNoOwner).status().code(), err::kTooManyVariables);
}

TEST_F(StoreTest, TheCountNeverDropsBelowASavedCount) {
  for (const char* n : {"A", "B", "C", "D"}) Make(n);
  saved_ = {3};
  FieldEntry* t = Make("T");
  ASSERT_TRUE(store_.ReleaseOne(*store_.slot(2)).ok());
  ASSERT_TRUE(store_.ReleaseOne(*store_.slot(3)).ok());
  ASSERT_TRUE(store_.ReleaseOne(*t).ok());
  store_.LowerCount();
  EXPECT_EQ(store_.count(), 3);
  // A variable created now lies above the saved count, so it goes with the return.
  Make("U");
  EXPECT_EQ(store_.slot(3)->name, "U");
  saved_.clear();
  store_.ReleaseFrom(3, ReleaseMode::kAll, {}, false);
  EXPECT_EQ(store_.count(), 3);
  store_.LowerCount();
  EXPECT_EQ(store_.count(), 2);
}

// Creating through a kept name slot is creating by name: the same slots,
// the same newest variable of each name, the same caches dropped.
TEST_F(StoreTest, CreatingThroughANameSlotIsCreatingByName) {
  VariableStore by_slot(StoreConfig{32, 400});
  std::vector<int> slot_uncached;
  StoreHooks hooks;
  hooks.uncache = [&slot_uncached](int index) { slot_uncached.push_back(index); };
  by_slot.set_hooks(std::move(hooks));
  NameSlot p = by_slot.FindNameSlot("P");
  NameSlot q = by_slot.FindNameSlot("Q");
  // name, owner; the one made last of a name hides the others.
  const std::pair<const char*, int> kMade[] = {{"P", 4}, {"Q", kNoOwner}, {"P", 5}, {"P", 6}};
  for (auto [name, owner] : kMade) {
    FieldEntry* a = Make(name, owner);
    FieldEntry* b = by_slot.CreateIn(name[0] == 'P' ? p : q, owner);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(b->flags, a->flags);
    EXPECT_EQ(b->owner, a->owner);
  }
  EXPECT_EQ(slot_uncached, uncached_);
  EXPECT_EQ(slot_uncached, (std::vector<int>{4, 5}));
  for (VariableStore* s : {&store_, &by_slot}) {
    EXPECT_EQ(s->count(), 4);
    EXPECT_EQ(s->FindMemvar("P"), s->slot(3));
    s->ReleaseFrom(2, ReleaseMode::kAll, {}, false);
    EXPECT_EQ(s->FindMemvar("P"), s->slot(0));  // the oldest P is back
    EXPECT_EQ(s->FindMemvar("Q"), s->slot(1));
  }
}

TEST_F(StoreTest, ANameSlotLapsesWhenTheLastVariableGoes) {
  NameSlot p = store_.FindNameSlot("P");
  EXPECT_TRUE(store_.Holds(p));
  ASSERT_NE(store_.CreateIn(p, kNoOwner), nullptr);
  Make("Q");
  ASSERT_TRUE(store_.ReleaseOne(*store_.FindMemvar("Q")).ok());
  store_.LowerCount();
  EXPECT_TRUE(store_.Holds(p));  // P still lives: the index is kept
  store_.ReleaseAll();
  EXPECT_FALSE(store_.Holds(p));
  NameSlot again = store_.FindNameSlot("P");
  ASSERT_TRUE(store_.Holds(again));
  FieldEntry* d = store_.CreateIn(again, kNoOwner);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(store_.FindMemvar("P"), d);
  EXPECT_FALSE(store_.Holds(NameSlot{}));
}

TEST_F(StoreTest, ANameSlotFindsAFullStoreFullAfterCompaction) {
  NameSlot p = store_.FindNameSlot("P");
  for (int i = 0; i < 32; ++i) ASSERT_NE(store_.CreateIn(p, kNoOwner), nullptr);
  EXPECT_EQ(store_.CreateIn(p, kNoOwner), nullptr);
  EXPECT_EQ(store_.Create("P", kNoOwner).status().code(), err::kTooManyVariables);
  ASSERT_TRUE(store_.ReleaseOne(*store_.slot(5)).ok());
  FieldEntry* d = store_.CreateIn(p, kNoOwner);  // the gap is closed for it
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(store_.slot(31), d);
  EXPECT_EQ(store_.FindMemvar("P"), d);
}

// The floor hook answers for the saved counts when it is given.
TEST_F(StoreTest, TheFloorHookKeepsTheCountAboveTheLargestSavedCount) {
  StoreHooks hooks;
  hooks.floor = [] { return 3; };
  store_.set_hooks(std::move(hooks));
  for (const char* n : {"A", "B", "C", "D", "E"}) Make(n);
  store_.ReleaseFrom(1, ReleaseMode::kAll, {}, false);
  EXPECT_EQ(store_.count(), 3);
  EXPECT_EQ(store_.live(), 1);
}

// With let_go given, each memory variable released is told once, with the
// owner it had, in place of uncache and released; an array's elements, which
// no symbol caches, still go through released.
TEST_F(StoreTest, LetGoTellsOneCallPerReleasedVariableWithItsOwner) {
  StoreHooks hooks;
  std::vector<std::string> log;
  hooks.uncache = [&log](int index) { log.push_back("uncache " + std::to_string(index)); };
  hooks.released = [&log](const FieldEntry& d) {
    log.push_back("released " + std::string(d.element ? "element" : d.name));
  };
  hooks.let_go = [&log](const FieldEntry& d, int owner) {
    EXPECT_EQ(d.owner, kNoOwner);  // no longer cached when told
    log.push_back("let go " + d.name + " " + std::to_string(owner));
  };
  store_.set_hooks(std::move(hooks));
  Make("P", 4);
  Make("Q");
  FieldEntry* r = Make("R", 6);
  ASSERT_TRUE(Declare(store_, *r, 2, 0).ok());
  Make("S", 7);
  ASSERT_TRUE(store_.ReleaseOne(*store_.FindMemvar("S")).ok());
  store_.ReleaseFrom(0, ReleaseMode::kAll, {}, false);
  EXPECT_EQ(log, (std::vector<std::string>{"let go S 7", "released element", "released element",
                                           "let go R 6", "let go Q -1", "let go P 4"}));
  EXPECT_EQ(store_.live(), 0);
}

// A released descriptor is reused by the next variable, which has its own
// name and nothing else of the old one, whether made by name or through a
// kept name slot.
TEST_F(StoreTest, AReusedDescriptorTakesTheNameOfItsNewVariable) {
  FieldEntry* keep = Make("K");  // keeps the name index from being emptied
  FieldEntry* p = Make("P", 3);
  p->type = static_cast<std::uint8_t>(Tag::kInteger);
  p->word = 12;
  p->width = 17;
  store_.ReleaseFrom(1, ReleaseMode::kAll, {}, false);
  NameSlot slot = store_.FindNameSlot("PARAM");
  const struct {
    bool through_slot;
    const char* name;
  } kSteps[] = {{false, "Q"}, {true, "PARAM"}, {false, "P"}, {false, "P"}};
  for (const auto& step : kSteps) {
    FieldEntry* d = step.through_slot ? store_.CreateIn(slot, kNoOwner) : Make(step.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, p) << step.name;  // the same descriptor each time
    EXPECT_EQ(d->name, step.name);
    EXPECT_EQ(d->type, kTypeUnassigned);
    EXPECT_EQ(d->word, 0);
    EXPECT_EQ(d->width, 0);
    EXPECT_EQ(store_.FindMemvar(step.name), d);
    for (const char* other : {"P", "Q", "PARAM"}) {
      if (std::string(other) == step.name) continue;
      EXPECT_EQ(store_.FindMemvar(other), nullptr) << other;
    }
    store_.ReleaseFrom(1, ReleaseMode::kAll, {}, false);
    EXPECT_EQ(store_.FindMemvar(step.name), nullptr);
  }
  EXPECT_EQ(store_.FindMemvar("K"), keep);
}

TEST(TextSpace, BlocksHoldAHeaderTheDataAndANulRoundedToEven) {
  struct Case {
    int capacity, bytes;
  } cases[] = {{0, 8}, {1, 8}, {2, 10}, {5, 12}, {6, 14}, {2046, 2054}};
  for (const Case& c : cases) EXPECT_EQ(TextSpace::BlockBytes(c.capacity), c.bytes) << c.capacity;
  TextSpace space(400);
  EXPECT_TRUE(space.Replace(0, 300).ok());
  EXPECT_EQ(space.Replace(0, 93).code(), err::kTextSpaceFull);
  EXPECT_EQ(space.used(), 300);
  EXPECT_TRUE(space.Replace(300, 392).ok());
}

}  // namespace
}  // namespace kr::memvars
