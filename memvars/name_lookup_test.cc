#include "memvars/name_lookup.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"

namespace kr::memvars {
namespace {

// Tables with a few fields: area -> name -> field.
class FakeTables : public FieldDirectory {
 public:
  FieldEntry* Add(int area, const std::string& name) {
    // Map nodes do not move, so the pointer returned stays valid when more fields are added.
    FieldEntry& f = fields_[area][name];
    f.name = name;
    f.area = static_cast<std::uint8_t>(area);
    f.type = 9;
    return &f;
  }
  FieldEntry* FindField(int area, std::string_view name) override {
    auto a = fields_.find(area);
    if (a == fields_.end()) return nullptr;
    // Names are compared exactly, so a field is found only if the caller has already put the name
    // in upper case.
    auto f = a->second.find(std::string(name));
    return f == a->second.end() ? nullptr : &f->second;
  }
  int AreaOfAlias(std::string_view alias) override { return alias == "CUST" ? 4 : -1; }
  void LoadValue(FieldEntry&) override {}
  Status AssignField(FieldEntry&, const Value&, int) override { return Status::Ok(); }

 private:
  std::map<int, std::map<std::string, FieldEntry>> fields_;
};

class LookupTest : public ::testing::Test {
 protected:
  // The store keeps a pointer to tables_, which is declared before it and so outlives it.
  LookupTest() {
    store_.set_fields(&tables_);
    StoreHooks hooks;
    hooks.uncache = [this](int index) { uncached_.push_back(index); };
    store_.set_hooks(std::move(hooks));
  }
  FieldEntry* Make(const std::string& name) { return store_.Create(name, kNoOwner).value(); }

  FakeTables tables_;
  VariableStore store_;
  std::vector<int> uncached_;
};

TEST(ParseName, TheAreaPrefixIsSplitOffBeforeTheCut) {
  struct Case {
    const char* text;
    const char* name;
    // Areas count from A = 0, so M is 12, the number that stands for the memory variables.
    // "A->ABCDEFGHIJKL" keeps ten letters; cutting before the split would leave only seven.
    int area;
  } cases[] = {
      {"b->name", "NAME", 1},
      {"M->X", "X", 12},
      {"Z->X", "X", 25},
      {"A->ABCDEFGHIJKL", "ABCDEFGHIJ", 0},
      {"abcdefghijkl", "ABCDEFGHIJ", -1},
      {"1->X", "1->X", -1},
      {"_->X", "_->X", -1},
      {"A-X", "A-X", -1},
      {"A->", "", 0},
  };
  for (const Case& c : cases) {
    ParsedName p = ParseName(c.text);
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.area, c.area) << c.text;
  }
}

TEST_F(LookupTest, OneEntryCachesADescriptorOthersResolveItAfresh) {
  FieldEntry* x = Make("X");
  SymbolRef first{"X", "", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, first, 3, 0), x);
  EXPECT_EQ(first.resolved, x);
  EXPECT_EQ(first.area, kMemvarSlot);
  EXPECT_EQ(x->owner, 3);
  // The second entry gets the descriptor but no cache, and its area stays -1, because entry 3
  // remains the owner.
  SymbolRef second{"X", "", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, second, 8, 0), x);
  EXPECT_EQ(second.resolved, nullptr);
  EXPECT_EQ(second.area, -1);
  EXPECT_EQ(x->owner, 3);
  // A temporary entry never takes ownership.
  EXPECT_EQ(FindByName(store_, "x", 0), x);
  EXPECT_EQ(x->owner, 3);
}

TEST_F(LookupTest, FieldsOfTheStatementsAreaComeFirst) {
  FieldEntry* memvar = Make("NAME");
  FieldEntry* field = tables_.Add(2, "NAME");
  SymbolRef in_area2{"NAME", "", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, in_area2, 1, 2), field);
  EXPECT_EQ(in_area2.area, 2);
  SymbolRef in_area0{"NAME", "", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, in_area0, 2, 0), memvar);
  // Entry 1 already owns the field, so this entry finds it without caching it.
  SymbolRef qualified{"NAME", "", false, 2, nullptr};
  EXPECT_EQ(Resolve(store_, qualified, 4, 0), field);
  EXPECT_EQ(qualified.area, 2);
  // The prefix decides, whatever the current area: M skips the field in area 2, C reaches it from
  // area 0, and D (3) has no such field.
  EXPECT_EQ(FindByName(store_, "M->NAME", 2), memvar);
  EXPECT_EQ(FindByName(store_, "C->NAME", 0), field);
  EXPECT_EQ(FindByName(store_, "D->NAME", 0), nullptr);
}

TEST_F(LookupTest, AnAliasNamesTheAreaOnFirstUse) {
  FieldEntry* field = tables_.Add(4, "TOTAL");
  // The fake knows only "CUST", so finding area 4 shows that the alias is put in upper case first.
  SymbolRef e{"TOTAL", "cust", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, e, 0, 0), field);
  EXPECT_EQ(e.area, 4);
  SymbolRef unknown{"TOTAL", "NONE", false, -1, nullptr};
  EXPECT_EQ(Resolve(store_, unknown, 1, 0), nullptr);
  // 27 lies above the last area, 26. The current area 4 does hold TOTAL, so null shows that the
  // number is refused and not replaced by the current area.
  SymbolRef bad{"TOTAL", "", false, 27, nullptr};
  EXPECT_EQ(Resolve(store_, bad, 1, 4), nullptr);
}

TEST_F(LookupTest, MemoryVariableStatementsIgnoreFields) {
  tables_.Add(2, "NAME");
  SymbolRef e{"NAME", "", true, -1, nullptr};
  Resolve(store_, e, 1, 2);  // caches the field
  // Finding nothing is no error: the result is ok and holds null, although the entry has a field
  // cached.
  Result<FieldEntry*> none = FindMemvarFor(store_, e);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, nullptr);
  Result<FieldEntry*> made = CreateFor(store_, e, 1);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE((*made)->is_memvar());
  EXPECT_EQ(e.resolved, *made);
  EXPECT_EQ(e.area, kMemvarSlot);
  EXPECT_EQ(FindMemvarFor(store_, e).value(), *made);

  // Area 2 is named outright here, so both finding and creating are refused. The same goes for
  // "B->" as text, while "m->" is accepted.
  SymbolRef other{"NAME", "", false, 2, nullptr};
  EXPECT_EQ(FindMemvarFor(store_, other).status().code(), err::kKindMismatch);
  EXPECT_EQ(CreateFor(store_, other, 2).status().code(), err::kKindMismatch);
  EXPECT_EQ(CreateByName(store_, "B->NAME").status().code(), err::kKindMismatch);
  EXPECT_TRUE(CreateByName(store_, "m->name2").ok());
}

// Creating a second X takes the old one out of entry 3's cache, or that symbol would go on using
// the hidden variable. The hook reports index 3, and looking X up again from there gives the new
// one.
TEST_F(LookupTest, ANewVariableHidesTheCachedOne) {
  FieldEntry* old = Make("X");
  SymbolRef outer{"X", "", true, -1, nullptr};
  Resolve(store_, outer, 3, 0);
  SymbolRef inner{"X", "", true, -1, nullptr};
  FieldEntry* fresh = CreateFor(store_, inner, 5).value();
  EXPECT_EQ(uncached_, (std::vector<int>{3}));
  EXPECT_EQ(old->owner, kNoOwner);
  EXPECT_EQ(fresh->owner, 5);
  EXPECT_EQ(inner.resolved, fresh);
  SymbolRef again{"X", "", true, -1, nullptr};
  EXPECT_EQ(Resolve(store_, again, 3, 0), fresh);
  EXPECT_EQ(again.resolved, nullptr);  // entry 5 owns it
}

// Bind must release the field as well as take the variable; otherwise the field would still name
// entry 1 as its owner and no other entry could cache it.
TEST_F(LookupTest, BindingMovesTheCacheToAnotherDescriptor) {
  FieldEntry* field = tables_.Add(2, "N");
  SymbolRef e{"N", "", true, -1, nullptr};
  Resolve(store_, e, 1, 2);
  ASSERT_EQ(field->owner, 1);
  FieldEntry* memvar = Make("N");
  Bind(store_, e, 1, memvar);
  EXPECT_EQ(field->owner, kNoOwner);
  EXPECT_EQ(memvar->owner, 1);
  EXPECT_EQ(e.resolved, memvar);
}

}  // namespace
}  // namespace kr::memvars
