// Fuzz target: the input as an index file. Opening must succeed or fail
// with a number, never crash; an opened index is walked both ways, searched,
// changed, closed and opened again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/file_table.h"
#include "db/ndx_tree.h"
#include "platform/memory_file_system.h"

namespace {

constexpr int kSteps = 4000;  // a damaged tree may share pages: bound the walks

void Walk(kr::db::NdxTree& t) {
  auto r = t.First();
  for (int i = 0; i < kSteps && r.ok(); ++i) r = t.Next();
  r = t.Last();
  for (int i = 0; i < kSteps && r.ok(); ++i) r = t.Prior();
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
  Walk(t);
  bool numeric = t.header().key_type == kr::db::NdxKeyType::kNumeric;
  std::string probe = numeric ? kr::db::NumericKey(size) : std::string("M");
  (void)t.Search(probe);
  (void)t.Search(probe, true);
  (void)t.Ordinal();
  for (std::uint32_t r = 1; r <= 40; ++r) {
    std::string k =
        numeric ? kr::db::NumericKey(r % 7) : std::string(1, static_cast<char>('A' + r % 9));
    (void)t.Insert(k, r);
    if (r % 3 == 0) (void)t.Delete(k, r - 1);
  }
  Walk(t);
  if (!t.Close().ok()) return 0;
  auto again = kr::db::NdxTree::Open(files, "T");
  if (again.ok()) Walk(*again.value());
  return 0;
}
