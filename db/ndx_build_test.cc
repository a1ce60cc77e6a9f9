// The bulk build: full leaves under their interior levels, runs and merges
// through temporary files, unique builds, refusals, and a large build.
#include "db/ndx_build.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "db/ndx_test_util.h"

namespace kr::db {
namespace {

using Pairs = std::vector<std::pair<std::string, std::uint32_t>>;

NdxPairSource From(const Pairs& pairs) {
  auto i = std::make_shared<std::size_t>(0);
  return [&pairs, i](std::string& key, std::uint32_t& record) -> Result<bool> {
    if (*i >= pairs.size()) return false;
    key = pairs[*i].first;
    record = pairs[(*i)++].second;
    return true;
  };
}

class NdxBuildTest : public NdxTestBase {
 protected:
  static Pairs Random(std::size_t n, int distinct, int key_length, unsigned seed) {
    std::mt19937 rng(seed);
    Pairs p;
    for (std::size_t i = 0; i < n; ++i) {
      std::string k = "R" + std::to_string(rng() % static_cast<unsigned>(distinct));
      p.emplace_back(CharacterKey(k, key_length), static_cast<std::uint32_t>(i + 1));
    }
    return p;
  }
  static Pairs Sorted(Pairs p) {
    std::sort(p.begin(), p.end());
    return p;
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> out;
    auto list = fs_.ListDirectory("/");
    if (!list.ok()) return out;
    for (const std::string& name : list.value()) {
      if (name.find('$') != std::string::npos) out.push_back(name);
    }
    return out;
  }
};

// 100 keys with 31 per page: leaves of 31, 31, 31 and 7 keys at pages 1-4
// under one root at page 5 with three keyed entries and a final pointer.
TEST_F(NdxBuildTest, LeavesAreFullAndTheRootFollows) {
  Pairs p;
  for (std::uint32_t i = 1; i <= 100; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "%08u", 1000 - i);  // descending: the build sorts
    p.emplace_back(k, i);
  }
  auto t = Make(CharOptions(8));
  ASSERT_TRUE(NdxBuild(t->file(), From(p)).ok());
  std::string f = File();
  EXPECT_EQ(f.substr(0, 8), Le32(5) + Le32(6));
  for (auto [page, count] : {std::pair{1u, 31u}, {2u, 31u}, {3u, 31u}, {4u, 7u}, {5u, 3u}}) {
    EXPECT_EQ(DecodeLE32(reinterpret_cast<const std::uint8_t*>(f.data()) + 512 * page), count);
  }
  // Leaf 1 starts with the lowest key; the root's first entry is leaf 1's
  // highest key (00000930) with no record number, its final pointer leaf 4.
  EXPECT_EQ(f.substr(512 + 4, 16), Le32(0) + Le32(100) + "00000900");
  EXPECT_EQ(PageOf(f, 5).substr(0, 4 + 3 * 16 + 4),
            Hex("03000000") + Le32(1) + Le32(0) + "00000930" + Le32(2) + Le32(0) + "00000961" +
                Le32(3) + Le32(0) + "00000992" + Le32(4));
  Pairs want = Sorted(p);
  EXPECT_EQ(WalkForward(*t), want);
  ASSERT_TRUE(t->Close().ok());
  EXPECT_EQ(WalkForward(*Reopen()), want);
}

TEST_F(NdxBuildTest, RunsAndMergesGiveTheSameIndex) {
  Pairs p = Random(20000, 3000, 10, 7);
  for (std::size_t run_bytes : {std::size_t{1} << 30, std::size_t{40000}, std::size_t{3000}}) {
    auto t = Make(CharOptions(10));
    NdxBuildOptions o;
    o.run_bytes = run_bytes;  // 1, 5 and 67 runs (merged in passes of four)
    std::vector<std::uint64_t> progress;
    o.progress = [&](std::uint64_t n) { progress.push_back(n); };
    ASSERT_TRUE(NdxBuild(t->file(), From(p), o).ok()) << run_bytes;
    EXPECT_EQ(WalkForward(*t), Sorted(p)) << run_bytes;
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << run_bytes;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), p.size());
    // The built index takes ordinary changes afterwards.
    ASSERT_TRUE(t->Delete(p[5].first, p[5].second).ok());
    ASSERT_TRUE(t->Insert(p[5].first, p[5].second).ok());
    ASSERT_TRUE(t->Insert("R0", 30000).ok());
    EXPECT_EQ(WalkForward(*t).size(), p.size() + 1);
  }
}

TEST_F(NdxBuildTest, UniqueKeepsTheLowestRecordOfEachKey) {
  Pairs p = {{"B", 4}, {"A", 2}, {"B", 1}, {"A", 3}, {"C", 5}, {"a", 6}};
  NdxCreateOptions o = CharOptions(2, true);
  o.ignore_case = true;
  auto t = Make(o);
  NdxBuildOptions small;
  small.run_bytes = 4;  // runs of two keys
  ASSERT_TRUE(NdxBuild(t->file(), From(p), small).ok());
  EXPECT_EQ(WalkForward(*t), (Pairs{{"A ", 2}, {"B ", 1}, {"C ", 5}}));
}

TEST_F(NdxBuildTest, RefusalsLeaveTheEmptyIndex) {
  auto num = Make(NumOptions());
  Pairs bad_key = {{NumericKey(1), 1}, {"short", 2}};
  EXPECT_EQ(NdxBuild(num->file(), From(bad_key)).code(), ndx_err::kBadLength);
  EXPECT_EQ(num->First().status().code(), 85);
  Pairs zero = {{NumericKey(1), 1}, {NumericKey(2), 0}};
  EXPECT_EQ(NdxBuild(num->file(), From(zero)).code(), ndx_err::kRecordZero);
  EXPECT_EQ(File().substr(0, 8), Le32(1) + Le32(2));
  // A failing source ends the build with its status.
  NdxPairSource failing = [](std::string&, std::uint32_t&) -> Result<bool> {
    return Status::Error(5, "FOR");
  };
  EXPECT_EQ(NdxBuild(num->file(), failing).code(), 5);
  ASSERT_TRUE(num->Insert(NumericKey(1), 1).ok());
  EXPECT_EQ(NdxBuild(num->file(), From(zero)).code(), ndx_err::kBadLength);  // not empty
  // No pairs: the empty index stays.
  auto chars = Make(CharOptions(4));
  ASSERT_TRUE(NdxBuild(chars->file(), From({})).ok());
  EXPECT_EQ(chars->First().status().code(), 85);
}

// A write failing anywhere in a build (runs, merges, pages, header) is
// reported; the temporary files are gone and the index is empty. Each write
// of a clean build is failed in turn.
TEST(NdxBuildFaultTest, FailedWritesAreReported) {
  Pairs p;
  for (std::uint32_t i = 1; i <= 3000; ++i) p.emplace_back("K" + std::to_string(i * 7 % 1000), i);
  int writes = 0;
  for (int n = 0; n == 0 || n <= writes; ++n) {  // n = 0: the clean build
    platform::MemoryFileSystem mem;
    platform::FaultyFileSystem faulty(mem);
    FileTable files(faulty);
    files.Build(kDefaultSlotCount);
    auto t = NdxTree::Create(files, "T", CharOptions(6));
    ASSERT_TRUE(t.ok());
    const int before = faulty.calls(platform::FaultyFileSystem::Op::kWrite);
    if (n > 0) faulty.FailNth(platform::FaultyFileSystem::Op::kWrite, n);
    NdxBuildOptions o;
    o.run_bytes = 3000;
    Status s = NdxBuild(t.value()->file(), From(p), o);
    auto list = mem.ListDirectory("/");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value(), std::vector<std::string>{"T.NDX"}) << n;
    std::size_t walked = WalkForward(*t.value()).size();
    if (n == 0) {
      ASSERT_TRUE(s.ok());
      EXPECT_EQ(walked, p.size());
      writes = faulty.calls(platform::FaultyFileSystem::Op::kWrite) - before;
      ASSERT_GE(writes, 6);  // six runs at least, then merges, pages and the header
    } else {
      EXPECT_FALSE(s.ok()) << n;
      EXPECT_EQ(walked, 0u) << n << " " << s.ToString();
    }
  }
}

TEST_F(NdxBuildTest, HundredThousandKeys) {
  Pairs p = Random(100000, 60000, 12, 99);
  auto t = Make(CharOptions(12));
  NdxBuildOptions o;
  o.run_bytes = 200000;
  ASSERT_TRUE(NdxBuild(t->file(), From(p), o).ok());
  ASSERT_TRUE(t->Close().ok());
  auto back = Reopen();
  Pairs want = Sorted(p);
  ASSERT_EQ(WalkForward(*back), want);
  for (std::size_t i = 0; i < want.size(); i += 997) {
    auto s = back->Search(want[i].first);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->code, 0);
    auto first = std::lower_bound(want.begin(), want.end(), std::pair{want[i].first, 0u});
    EXPECT_EQ(s->record, first->second);
    ASSERT_TRUE(back->Position(want[i].first, want[i].second).ok());
  }
}

}  // namespace
}  // namespace kr::db
