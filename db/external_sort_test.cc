// The external sort: one memory run, many runs merged in passes of four,
// payloads carried along, comparators, ties in record order, temporary
// files present while merging and gone afterwards, failed writes.
#include "db/external_sort.h"

#include <algorithm>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"

namespace kr::db {
namespace {

struct Entry {
  std::string key;
  std::uint32_t record;
  std::string payload;
  bool operator==(const Entry&) const = default;
};

class ExternalSortTest : public testing::Test {
 protected:
  void SetUp() override { files_.Build(kDefaultSlotCount); }

  std::vector<std::string> TempFiles() {
    std::vector<std::string> out;
    auto list = mem_.ListDirectory("/");
    if (!list.ok()) return out;
    for (const std::string& name : list.value()) {
      if (name.find('$') != std::string::npos) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::vector<Entry> Random(std::size_t n, int distinct, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Entry> out;
    for (std::size_t i = 0; i < n; ++i) {
      char key[8];
      std::snprintf(key, sizeof key, "%05u", static_cast<unsigned>(rng() % static_cast<unsigned>(distinct)));
      char payload[8];
      std::snprintf(payload, sizeof payload, "p%03u", static_cast<unsigned>(i % 1000));
      out.push_back(Entry{key, static_cast<std::uint32_t>(i + 1), payload});
    }
    return out;
  }

  // Adds the entries, finishes, and reads them all back.
  Result<std::vector<Entry>> SortAll(ExternalSort& s, const std::vector<Entry>& in) {
    for (const Entry& e : in) {
      if (Status st = s.Add(e.key, e.record, e.payload); !st.ok()) return st;
    }
    if (Status st = s.Finish(); !st.ok()) return st;
    std::vector<Entry> out;
    Entry e;
    for (;;) {
      Result<bool> r = s.Next(e.key, e.record, &e.payload);
      if (!r.ok()) return r.status();
      if (!r.value()) break;
      out.push_back(e);
    }
    return out;
  }

  platform::MemoryFileSystem mem_;
  FileTable files_{mem_};
};

std::vector<Entry> ByKeyThenRecord(std::vector<Entry> v) {
  std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.key, a.record) < std::tie(b.key, b.record);
  });
  return v;
}

// Entries of 9 bytes (5 key, 4 payload): a run of 20000 bytes holds 2223 of
// them; 9 bytes hold one, so 3000 entries make 3000 runs and many passes.
TEST_F(ExternalSortTest, RunsAndMergesGiveTheOrderOfOneRun) {
  const std::vector<Entry> in = Random(3000, 700, 7);
  const std::vector<Entry> want = ByKeyThenRecord(in);
  struct Case {
    std::size_t run_bytes;
    std::size_t runs;
    bool merges;
  } cases[] = {{std::size_t{1} << 30, 0, false}, {20000, 2, false}, {5000, 6, true}, {9, 3000, true}};
  for (const Case& c : cases) {
    ExternalSortOptions o;
    o.run_bytes = c.run_bytes;
    std::vector<std::uint64_t> progress;
    o.progress = [&](std::uint64_t n) { progress.push_back(n); };
    {
      ExternalSort s(files_, 5, 4, {}, o);
      auto got = SortAll(s, in);
      ASSERT_TRUE(got.ok()) << c.run_bytes << " " << got.status().ToString();
      EXPECT_EQ(got.value(), want) << c.run_bytes;
      EXPECT_EQ(s.runs_written(), c.runs) << c.run_bytes;
      EXPECT_EQ(s.merges_written() > 0, c.merges) << c.run_bytes;
      EXPECT_EQ(s.count(), in.size());
      if (c.runs == 0) {
        EXPECT_EQ(TempFiles(), std::vector<std::string>{});
      }
    }
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << c.run_bytes;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), in.size());
  }
}

// Five runs: the first four merge into one ot$ file, which is merged with
// the fifth while the entries are read; the run files of the group are gone
// by then.
TEST_F(ExternalSortTest, FiveRunsLeaveOneMergeAndTheLastRun) {
  ExternalSortOptions o;
  o.run_bytes = 2 * 9;  // two entries a run
  ExternalSort s(files_, 5, 4, {}, o);
  std::vector<Entry> in = Random(10, 5, 3);
  for (const Entry& e : in) ASSERT_TRUE(s.Add(e.key, e.record, e.payload).ok());
  ASSERT_TRUE(s.Finish().ok());
  EXPECT_EQ(s.runs_written(), 5u);
  EXPECT_EQ(s.merges_written(), 1u);
  EXPECT_EQ(TempFiles(), (std::vector<std::string>{"ot$.005", "t1$.004"}));
  std::string key;
  std::uint32_t record = 0;
  std::vector<std::uint32_t> order;
  while (s.Next(key, record).value()) order.push_back(record);
  std::vector<std::uint32_t> want;
  for (const Entry& e : ByKeyThenRecord(in)) want.push_back(e.record);
  EXPECT_EQ(order, want);
}

// A comparator that reverses the key order still leaves equal keys in
// record order, in memory and through the files.
TEST_F(ExternalSortTest, ReversedComparatorKeepsRecordOrderForTies) {
  const std::vector<Entry> in = Random(500, 20, 11);
  std::vector<Entry> want = in;
  std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key > b.key : a.record < b.record;
  });
  for (std::size_t run_bytes : {std::size_t{1} << 20, std::size_t{300}}) {
    ExternalSortOptions o;
    o.run_bytes = run_bytes;
    SortKeyOrder reversed{[](const void*, std::string_view a, std::string_view b) {
      return b.compare(a);
    }};
    ExternalSort s(files_, 5, 4, reversed, o);
    auto got = SortAll(s, in);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), want) << run_bytes;
  }
}

// A comparator that agrees with byte order only for keys without a zero
// byte (here: bytes up to the first zero, the rest ignored): memory runs
// whose keys hold no zero are sorted by bytes, the others by the
// comparator, and the merged order is the comparator's either way.
TEST_F(ExternalSortTest, ByteOrderStandsInForTheComparatorOnlyWithoutZeroBytes) {
  auto up_to_zero = [](const void* calls, std::string_view a, std::string_view b) {
    ++*static_cast<int*>(const_cast<void*>(calls));
    return a.substr(0, a.find('\0')).compare(b.substr(0, b.find('\0')));
  };
  std::vector<Entry> in;
  std::mt19937 rng(5);
  for (std::uint32_t i = 1; i <= 400; ++i) {
    std::string key(6, 'A');
    for (char& c : key) c = static_cast<char>('A' + rng() % 3);
    // Only the second half holds zero bytes: its runs need the comparator.
    if (i > 200 && rng() % 2 == 0) key[rng() % 6] = '\0';
    in.push_back(Entry{key, i, ""});
  }
  std::vector<Entry> want = in;
  std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) {
    std::string_view ka = std::string_view(a.key).substr(0, a.key.find('\0'));
    std::string_view kb = std::string_view(b.key).substr(0, b.key.find('\0'));
    return ka != kb ? ka < kb : a.record < b.record;
  });
  for (bool bytes_without_zero : {false, true}) {
    for (std::size_t run_bytes : {std::size_t{1} << 20, std::size_t{600}}) {
      int calls = 0;
      ExternalSortOptions o;
      o.run_bytes = run_bytes;
      ExternalSort s(files_, 6, 0, SortKeyOrder{up_to_zero, &calls, bytes_without_zero}, o);
      auto got = SortAll(s, in);
      ASSERT_TRUE(got.ok());
      std::vector<std::uint32_t> order, want_order;
      for (const Entry& e : got.value()) order.push_back(e.record);
      for (const Entry& e : want) want_order.push_back(e.record);
      EXPECT_EQ(order, want_order) << bytes_without_zero << " " << run_bytes;
      EXPECT_GT(calls, 0);  // the zero-holding keys always need it
    }
  }
}

// Keys compare as unsigned bytes, the first eight and the rest: keys that
// differ only after byte 8, and bytes above 0x7F.
TEST_F(ExternalSortTest, LongKeysCompareAsUnsignedBytes) {
  std::vector<Entry> in = {
      {"ABCDEFGHIz", 1, ""}, {"ABCDEFGHIa", 2, ""}, {"\xE9" "BCDEFGHIa", 3, ""},
      {"ABCDEFGHIa", 4, ""}, {"ABCDEFGH\x01" "a", 5, ""}, {std::string("\0BCDEFGHIa", 10), 6, ""},
  };
  for (std::size_t run_bytes : {std::size_t{1} << 20, std::size_t{10}}) {
    ExternalSortOptions o;
    o.run_bytes = run_bytes;
    ExternalSort s(files_, 10, 0, {}, o);
    auto got = SortAll(s, in);
    ASSERT_TRUE(got.ok());
    std::vector<std::uint32_t> order;
    for (const Entry& e : got.value()) order.push_back(e.record);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{6, 5, 2, 4, 1, 3})) << run_bytes;
  }
}

// A write failing anywhere (runs, merges) is reported, and no temporary
// file is left.
TEST(ExternalSortFaultTest, FailedWritesAreReportedAndCleanedUp) {
  int failures = 0;
  for (int n = 1; n <= 40; n += 3) {
    platform::MemoryFileSystem mem;
    platform::FaultyFileSystem faulty(mem);
    FileTable files(faulty);
    files.Build(kDefaultSlotCount);
    faulty.FailNth(platform::FaultyFileSystem::Op::kWrite, n);
    ExternalSortOptions o;
    o.run_bytes = 600;
    Status st;
    std::size_t got = 0;
    {
      ExternalSort s(files, 6, 0, {}, o);
      for (std::uint32_t i = 1; i <= 2000 && st.ok(); ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "K%05u", i * 7919 % 99991);
        st = s.Add(key, i);
      }
      if (st.ok()) st = s.Finish();
      std::string key;
      std::uint32_t record = 0;
      while (st.ok()) {
        Result<bool> r = s.Next(key, record);
        if (!r.ok()) st = r.status();
        if (!r.ok() || !r.value()) break;
        ++got;
      }
    }
    auto list = mem.ListDirectory("/");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.value(), std::vector<std::string>{}) << n;
    if (st.ok()) {
      EXPECT_EQ(got, 2000u) << n;
    } else {
      ++failures;
      EXPECT_EQ(st.code(), 26) << n << " " << st.ToString();
    }
  }
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace kr::db
