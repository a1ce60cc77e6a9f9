// The index tree: page bytes after inserts, the split rule, searching with
// and without EXACT, unique indexes, movement, and long random sequences of
// inserts and deletes checked against a plain ordered model.
#include "db/ndx_tree.h"

#include <algorithm>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "db/ndx_test_util.h"

namespace kr::db {
namespace {

using Walk = std::vector<std::pair<std::string, std::uint32_t>>;

class NdxTreeTest : public NdxTestBase {};

TEST_F(NdxTreeTest, SmallIndexByteForByte) {
  auto t = Make(CharOptions(4));
  ASSERT_TRUE(t->Insert("PEAR", 1).ok());
  ASSERT_TRUE(t->Insert("FIG", 2).ok());
  ASSERT_TRUE(t->Insert("PEAR", 3).ok());
  std::string want = Hex("03000000") + Le32(0) + Le32(2) + "FIG " + Le32(0) + Le32(1) + "PEAR" +
                     Le32(0) + Le32(3) + "PEAR";
  want.resize(kNdxPageSize, '\0');
  EXPECT_EQ(PageOf(File(), 1), want);  // written at the end of each insertion
  EXPECT_EQ(File().substr(0, 8), Le32(1) + Le32(2));
  ASSERT_TRUE(t->Delete("PEAR", 1).ok());
  EXPECT_EQ(File().substr(512, 4 + 2 * 12),
            Hex("02000000") + Le32(0) + Le32(2) + "FIG " + Le32(0) + Le32(3) + "PEAR");
}

// A full leaf of 31 keys receiving a key at position 5 splits 16 / 16; at
// position 16, 15 / 17. The separator in the new root is the left page's
// highest entry, the final pointer the new page.
TEST_F(NdxTreeTest, SplitKeepsTheMedianRule) {
  struct Case {
    int position;  // from 1
    int left, right;
  } cases[] = {{5, 16, 16}, {16, 15, 17}, {1, 16, 16}, {32, 16, 16}};
  for (const Case& c : cases) {
    auto t = Make(CharOptions(8));
    for (int i = 0; i < 31; ++i) {
      char k[16];
      std::snprintf(k, sizeof k, "K%03d", 2 * (i + 1));  // K002 .. K062
      ASSERT_TRUE(t->Insert(k, static_cast<std::uint32_t>(i + 1)).ok());
    }
    char k[16];
    std::snprintf(k, sizeof k, "K%03d", 2 * c.position - 1);
    ASSERT_TRUE(t->Insert(k, 99).ok());
    std::string f = File();
    EXPECT_EQ(f.substr(0, 8), Le32(3) + Le32(4)) << c.position;
    EXPECT_EQ(DecodeLE32(reinterpret_cast<const std::uint8_t*>(f.data()) + 512), c.left);
    EXPECT_EQ(DecodeLE32(reinterpret_cast<const std::uint8_t*>(f.data()) + 1024), c.right);
    std::string root = PageOf(f, 3);
    std::string left_last = f.substr(512 + 4 + 16 * (c.left - 1), 16);
    // The separator: the left page's highest key, no record number.
    EXPECT_EQ(root.substr(0, 24), Le32(1) + Le32(1) + Le32(0) + left_last.substr(8) + Le32(2))
        << c.position;
    EXPECT_EQ(WalkForward(*t).size(), 32u);
  }
}

TEST_F(NdxTreeTest, SearchPrefixSoftAndExact) {
  auto t = Make(CharOptions(8));
  const char* names[] = {"JONES", "SMITH", "SMITHSON", "ADAMS", "SMITH"};
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(t->Insert(names[i], i + 1).ok());
  struct Case {
    const char* value;
    bool exact;
    int code;
    std::uint32_t record;
  } cases[] = {
      {"SM", false, 0, 2},  // the first key it begins, equal keys by record
      {"SMITH", false, 0, 2},
      {"SMITHSON", false, 0, 3},
      {"SMITHSONIAN", false, 0, 3},  // compared over the key's 8 bytes
      {"SMJ", false, 85, 0},         // above every key
      {"B", false, 85, 1},           // soft: the next higher key
      {"", false, 0, 4},
      {"SM", true, 85, 2},  // exact: "SM      " is below SMITH
      {"SMITH", true, 0, 2},
      {"SMITH   ", true, 0, 2},
      {"SMITH     ", true, 0, 2},  // blank past the key length
      {"SMITHSONX", true, 85, 0},  // not blank past it: above SMITHSON
      {"ADAMS", true, 0, 4},
  };
  for (const Case& c : cases) {
    auto r = t->Search(c.value, c.exact);
    ASSERT_TRUE(r.ok()) << c.value;
    EXPECT_EQ(r->code, c.code) << c.value << (c.exact ? " exact" : "");
    EXPECT_EQ(r->record, c.record) << c.value << (c.exact ? " exact" : "");
  }
  // A soft position is a position: the walk goes on from it.
  ASSERT_EQ(t->Search("K")->record, 2u);
  EXPECT_EQ(t->Next().value(), 5u);
  EXPECT_EQ(t->Next().value(), 3u);
  EXPECT_EQ(t->Next().status().code(), 39);
  EXPECT_EQ(t->Prior().value(), 3u);
}

TEST_F(NdxTreeTest, NumericSearchAndTypeOfValue) {
  auto t = Make(NumOptions());
  const double values[] = {3, -12, -0.5, -7, 0, -5};
  for (std::uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(t->Insert(NumericKey(values[i]), i + 1).ok());
  Walk w = WalkForward(*t);
  std::vector<double> got;
  for (auto& [k, r] : w) got.push_back(NumericKeyValue(k));
  EXPECT_EQ(got, (std::vector<double>{-12, -7, -5, -0.5, 0, 3}));
  EXPECT_EQ(t->Search(NumericKey(-6))->record, 6u);
  EXPECT_EQ(t->Search(NumericKey(-6))->code, 85);
  EXPECT_EQ(t->Search(NumericKey(-0.0))->code, 0);
  EXPECT_EQ(t->Search("AB").status().code(), ndx_err::kBadLength);
  EXPECT_EQ(t->Insert("AB", 9).status().code(), ndx_err::kBadLength);
}

TEST_F(NdxTreeTest, UniqueHoldsEachKeyOnce) {
  auto t = Make(CharOptions(4, true));
  const char* keys[] = {"A", "B", "A", "C", "A"};
  std::vector<bool> added;
  for (std::uint32_t i = 0; i < 5; ++i) added.push_back(t->Insert(keys[i], i + 1).value());
  EXPECT_EQ(added, (std::vector<bool>{true, true, false, true, false}));
  EXPECT_EQ(WalkForward(*t), (Walk{{"A   ", 1}, {"B   ", 2}, {"C   ", 4}}));
  // A duplicate was never inserted: deleting it finds nothing.
  EXPECT_EQ(t->Delete("A", 3).code(), ndx_err::kNotPresent);
  EXPECT_TRUE(t->Delete("A", 1).ok());
  EXPECT_TRUE(t->Insert("A", 5).value());
}

TEST_F(NdxTreeTest, OrdinaryOutcomesAndRefusals) {
  auto t = Make(CharOptions(4));
  EXPECT_EQ(t->First().status().code(), 85);
  EXPECT_EQ(t->Last().status().code(), 85);
  EXPECT_EQ(t->Next().status().code(), 85);
  EXPECT_EQ(t->Search("X")->code, 85);
  EXPECT_EQ(t->Insert("X", 0).status().code(), ndx_err::kRecordZero);
  EXPECT_EQ(t->Delete("X", 1).code(), ndx_err::kNotPresent);
  ASSERT_TRUE(t->Insert("X", 1).ok());
  ASSERT_TRUE(t->Insert("Y", 2).ok());
  EXPECT_EQ(t->Position("X", 2).code(), ndx_err::kPageNotFound);
  ASSERT_TRUE(t->Position("Y", 2).ok());
  EXPECT_EQ(t->Ordinal().value(), 2u);
  EXPECT_EQ(t->Next().status().code(), 39);
  EXPECT_EQ(t->First().value(), 1u);
  EXPECT_EQ(t->Prior().status().code(), 40);
  EXPECT_EQ(t->Next().value(), 1u);  // from before the first key
  // Deleting the current entry: Next goes on with the one after it.
  ASSERT_TRUE(t->Insert("Z", 3).ok());
  ASSERT_TRUE(t->Position("Y", 2).ok());
  ASSERT_TRUE(t->Delete("Y", 2).ok());
  EXPECT_EQ(t->Next().value(), 3u);
  ASSERT_TRUE(t->Position("Z", 3).ok());
  ASSERT_TRUE(t->Insert("YY", 4).ok());
  EXPECT_EQ(t->Prior().value(), 4u);
  // The last key gone: the empty index, page 1 an empty leaf.
  for (auto [k, r] : {std::pair{"X", 1u}, std::pair{"Z", 3u}, std::pair{"YY", 4u}}) {
    ASSERT_TRUE(t->Delete(k, r).ok());
  }
  EXPECT_EQ(File().substr(0, 8), Le32(1) + Le32(2));
  EXPECT_EQ(PageOf(File(), 1), std::string(512, '\0'));
}

// Interior entries carry no record number; equal keys spread over several
// leaves stay in record order. Other writers put a record number there and
// may leave equal keys out of record order: entries are then found by
// walking the equal keys, and changes still work.
TEST_F(NdxTreeTest, EqualKeysOverSeveralLeaves) {
  auto t = Make(CharOptions(8));
  for (std::uint32_t r = 1; r <= 40; r += 2) ASSERT_TRUE(t->Insert("D", r).ok());
  for (std::uint32_t r = 2; r <= 40; r += 2) ASSERT_TRUE(t->Insert("D", r).ok());
  Walk in_order = WalkForward(*t);
  ASSERT_EQ(in_order.size(), 40u);
  for (std::uint32_t r = 1; r <= 40; ++r) EXPECT_EQ(in_order[r - 1].second, r);
  ASSERT_TRUE(t->Close().ok());
  std::string f = File();
  const std::size_t root = DecodeLE32(reinterpret_cast<const std::uint8_t*>(f.data()));
  ASSERT_GT(root, 1u);
  EXPECT_EQ(f.substr(root * 512 + 8, 4), Le32(0));  // the separator's record
  // As another writer leaves it: a record number in the separator, and the
  // first two records of the left leaf swapped.
  f.replace(root * 512 + 8, 4, Le32(16));
  std::string a = f.substr(512 + 8, 4), b = f.substr(512 + 16 + 8, 4);
  f.replace(512 + 8, 4, b);
  f.replace(512 + 16 + 8, 4, a);
  Put(f);
  t = Reopen();
  EXPECT_TRUE(t->Position("D", 1).ok());
  EXPECT_EQ(t->current_record(), 1u);
  EXPECT_TRUE(t->Position("D", 30).ok());
  EXPECT_EQ(t->current_record(), 30u);
  EXPECT_TRUE(t->Delete("D", 30).ok());
  EXPECT_EQ(t->Delete("D", 30).code(), ndx_err::kNotPresent);
  EXPECT_TRUE(t->Insert("D", 41).ok());
  EXPECT_TRUE(t->Insert("C", 42).ok());
  Walk w = WalkForward(*t);
  ASSERT_EQ(w.size(), 41u);
  EXPECT_EQ(w.front(), (std::pair<std::string, std::uint32_t>{"C       ", 42}));
  EXPECT_EQ(t->Search("D")->record, 2u);  // the first in the file's own order
}

// A damaged file whose interior pages each point twice at the next one: a
// walk would visit the empty leaf at the bottom 2^30 times. Walks stop with
// the damage error instead.
TEST_F(NdxTreeTest, PagesSharedBetweenSubtreesStopTheWalk) {
  auto t = Make(CharOptions(8));
  ASSERT_TRUE(t->Close().ok());
  std::string f = File().substr(0, 512);
  const std::uint32_t interior = 30, pages = interior + 2;
  f.replace(0, 8, Le32(1) + Le32(pages));
  for (std::uint32_t p = 1; p <= interior; ++p) {
    std::string page = Le32(1) + Le32(p + 1) + Le32(0) + "KEY     " + Le32(p + 1);
    page.resize(512, '\0');
    f += page;
  }
  f += std::string(512, '\0');  // the empty leaf
  Put(f);
  t = Reopen();
  EXPECT_EQ(t->First().status().code(), ndx_err::kDamaged);
  EXPECT_EQ(t->Last().status().code(), ndx_err::kDamaged);
  EXPECT_EQ(t->Search("A").status().code(), ndx_err::kDamaged);
}

// A long random sequence of inserts and deletes against a multimap of
// key -> record; after every few hundred steps and after a reopen, the
// walks forward and back, every entry's position and random searches agree
// with the model (equal keys in record order).
struct ModelCase {
  const char* name;
  NdxKeyType type;
  int key_length;
  bool unique;
  bool ignore_case;
  int alphabet;  // distinct key values: few give many duplicates
  int steps;
};

class NdxModelTest : public NdxTestBase, public testing::WithParamInterface<ModelCase> {
 protected:
  struct Less {
    NdxKeyRule rule;
    bool operator()(const std::string& a, const std::string& b) const {
      return CompareNdxKeys(rule, a, b) < 0;
    }
  };
  using Model = std::multimap<std::string, std::uint32_t, Less>;

  std::string RandomKey(std::mt19937& rng) {
    const ModelCase& c = GetParam();
    int v = static_cast<int>(rng() % static_cast<unsigned>(c.alphabet));
    if (c.type == NdxKeyType::kNumeric) return NumericKey((v - c.alphabet / 2) * 0.25);
    std::string s = "k" + std::to_string(v * 7919 % 100003);
    if (c.ignore_case && (rng() & 1)) s[0] = 'K';
    return CharacterKey(s, c.key_length);
  }
  static Walk Expected(const Model& m) {
    Walk w;
    for (auto it = m.begin(); it != m.end();) {
      auto end = m.upper_bound(it->first);
      std::vector<std::uint32_t> recs;
      for (auto j = it; j != end; ++j) recs.push_back(j->second);
      std::sort(recs.begin(), recs.end());
      for (auto j = it; j != end; ++j) w.emplace_back(j->first, 0);
      for (std::size_t i = 0; i < recs.size(); ++i) w[w.size() - recs.size() + i].second = recs[i];
      it = end;
    }
    return w;
  }
  void Check(NdxTree& t, const Model& m, std::mt19937& rng, const std::string& where) {
    Walk want = Expected(m);
    Walk fwd = WalkForward(t);
    ASSERT_EQ(fwd.size(), want.size()) << where;
    NdxKeyRule rule = t.header().rule();
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(CompareNdxKeys(rule, fwd[i].first, want[i].first), 0) << where << " at " << i;
      ASSERT_EQ(fwd[i].second, want[i].second) << where << " at " << i;
    }
    ASSERT_EQ(WalkBackward(t), fwd) << where;
    for (int i = 0; i < 50 && !want.empty(); ++i) {
      auto& [k, r] = want[rng() % want.size()];
      ASSERT_TRUE(t.Position(k, r).ok()) << where;
      ASSERT_EQ(t.current_record(), r) << where;
    }
    for (int i = 0; i < 50; ++i) {
      std::string k = RandomKey(rng);
      auto s = t.Search(k);
      ASSERT_TRUE(s.ok()) << where;
      auto lb =
          std::lower_bound(want.begin(), want.end(), k, [&](const auto& e, const std::string& v) {
            return CompareNdxKeys(rule, e.first, v) < 0;
          });
      std::uint32_t rec = lb == want.end() ? 0 : lb->second;
      bool equal = lb != want.end() && CompareNdxKeys(rule, lb->first, k) == 0;
      ASSERT_EQ(s->record, rec) << where;
      ASSERT_EQ(s->code, equal ? 0 : 85) << where;
    }
  }
};

TEST_P(NdxModelTest, RandomInsertsAndDeletesAgreeWithTheModel) {
  const ModelCase& c = GetParam();
  NdxCreateOptions o =
      c.type == NdxKeyType::kNumeric ? NumOptions(c.unique) : CharOptions(c.key_length, c.unique);
  o.ignore_case = c.ignore_case;
  auto t = Make(o);
  ASSERT_NE(t, nullptr);
  Model model(Less{t->header().rule()});
  std::mt19937 rng(12345);
  std::uint32_t next_record = 1;
  for (int step = 1; step <= c.steps; ++step) {
    bool insert = model.empty() || rng() % 100 < 60;
    if (insert) {
      std::string k = RandomKey(rng);
      std::uint32_t r = next_record;
      if (rng() % 4 == 0) r = 1 + rng() % next_record;  // a number freed by a delete
      if (r == next_record ||
          std::any_of(model.begin(), model.end(), [&](auto& e) { return e.second == r; })) {
        r = next_record++;
      }
      bool present = model.find(k) != model.end();
      auto added = t->Insert(k, r);
      ASSERT_TRUE(added.ok()) << added.status().ToString();
      ASSERT_EQ(added.value(), !(c.unique && present)) << step;
      if (added.value()) model.emplace(k, r);
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_TRUE(t->Delete(it->first, it->second).ok()) << step;
      model.erase(it);
      if (rng() % 8 == 0) {
        ASSERT_EQ(t->Delete(RandomKey(rng), next_record + 5).code(), ndx_err::kNotPresent);
      }
    }
    if (step % 500 == 0) Check(*t, model, rng, "step " + std::to_string(step));
    if (HasFatalFailure()) return;
    if (step == c.steps / 2) {  // drain most of it, to exercise dropped pages
      while (model.size() > 20) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        ASSERT_TRUE(t->Delete(it->first, it->second).ok());
        model.erase(it);
      }
      Check(*t, model, rng, "drained");
    }
  }
  ASSERT_TRUE(t->Close().ok());
  auto back = Reopen();
  ASSERT_NE(back, nullptr);
  Check(*back, model, rng, "after reopen");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NdxModelTest,
    testing::Values(ModelCase{"chars", NdxKeyType::kCharacter, 8, false, false, 3000, 6000},
                    ModelCase{"dups", NdxKeyType::kCharacter, 6, false, false, 7, 5000},
                    ModelCase{"wide", NdxKeyType::kCharacter, 120, false, false, 500, 3000},
                    ModelCase{"longest", NdxKeyType::kCharacter, 244, false, false, 40, 2000},
                    ModelCase{"nocase", NdxKeyType::kCharacter, 8, false, true, 300, 3000},
                    ModelCase{"unique", NdxKeyType::kCharacter, 8, true, false, 800, 5000},
                    ModelCase{"numeric", NdxKeyType::kNumeric, 8, false, false, 400, 5000},
                    ModelCase{"numeric_unique", NdxKeyType::kNumeric, 8, true, false, 300, 4000}),
    [](const testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kr::db
