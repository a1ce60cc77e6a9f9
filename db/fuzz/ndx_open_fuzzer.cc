// Fuzz target: the input as an index file. Opening must succeed or fail
// with a number, never crash; an opened index is walked both ways, searched
// for keys it holds and keys it does not, positioned on entries it walked,
// changed (inserts that split pages, deletes of its own entries that empty
// pages and shrink the root), walked again, closed and opened again. All of it
// on a copy in the memory file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "db/file_table.h"
#include "db/ndx_tree.h"
#include "platform/memory_file_system.h"

namespace {

constexpr int kSteps = 4000;  // a damaged tree may share pages: bound the walks

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// Every entry met going forward (up to kSteps), then a backward walk.
Entries Walk(kr::db::NdxTree& t) {
  Entries seen;
  auto r = t.First();
  for (int i = 0; i < kSteps && r.ok(); ++i) {
    seen.emplace_back(t.current_key(), r.value());
    if (i % 500 == 0) (void)t.Ordinal();
    r = t.Next();
  }
  r = t.Last();
  for (int i = 0; i < kSteps && r.ok(); ++i) r = t.Prior();
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr::platform::MemoryFileSystem fs;
  (void)fs.WriteFile("/T.NDX", std::string_view(reinterpret_cast<const char*>(data), size));
  kr::db::FileTable files(fs);
  files.Build(4);
  auto opened = kr::db::NdxTree::Open(files, "T");
  if (!opened.ok()) return 0;
  kr::db::NdxTree& t = *opened.value();
  Entries seen = Walk(t);
  bool numeric = t.header().key_type == kr::db::NdxKeyType::kNumeric;

  // Searches: a few of the walked keys (whole and, for characters, a
  // prefix), with and without EXACT, then the entries themselves.
  std::string probe = numeric ? kr::db::NumericKey(static_cast<double>(size)) : std::string("M");
  (void)t.Search(probe);
  (void)t.Search(probe, true);
  std::size_t stride = seen.size() / 8 + 1;
  for (std::size_t i = 0; i < seen.size(); i += stride) {
    const std::string& key = seen[i].first;
    (void)t.Search(key);
    (void)t.Search(key, true);
    if (!numeric && key.size() > 1) (void)t.Search(key.substr(0, key.size() / 2));
    (void)t.Position(key, seen[i].second);
    (void)t.Next();
    (void)t.Prior();
  }

  // Changes: inserts around the existing keys and new ones, then deletes of
  // walked entries (every other one, so pages empty and the root may
  // shrink) mixed with deletes of entries that are not there.
  for (std::uint32_t r = 1; r <= 40; ++r) {
    std::string k =
        numeric ? kr::db::NumericKey(r % 7) : std::string(1, static_cast<char>('A' + r % 9));
    (void)t.Insert(k, r);
    if (r % 3 == 0) (void)t.Delete(k, r - 1);
  }
  for (std::size_t i = 0; i < seen.size() && i < 400; i += 2) {
    (void)t.Insert(seen[i].first, seen[i].second + 1);
    (void)t.Delete(seen[i].first, seen[i].second);
  }
  Walk(t);
  if (!t.Close().ok()) return 0;
  auto again = kr::db::NdxTree::Open(files, "T");
  if (!again.ok()) return 0;
  Entries after = Walk(*again.value());
  for (std::size_t i = 0; i < after.size() && i < 200; ++i) {
    (void)again.value()->Delete(after[i].first, after[i].second);
  }
  Walk(*again.value());
  (void)again.value()->Close();
  return 0;
}
