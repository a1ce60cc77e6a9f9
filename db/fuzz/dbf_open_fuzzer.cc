// Fuzz target: the input as a table file. Opening must succeed or fail with a
// number, never crash; an opened table's records are read, fetched, shown,
// changed and appended to, and the table must open again after its close.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/dbf_field.h"
#include "db/dbf_table.h"
#include "db/file_table.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr::platform::MemoryFileSystem fs;
  (void)fs.WriteFile("/T.DBF", std::string_view(reinterpret_cast<const char*>(data), size));
  kr::db::FileTable files(fs);
  files.Build(4);
  kr::db::DbfTable table(files);
  table.set_today({2026, 1, 1});
  table.set_size_limit(std::int64_t{1} << 20);  // a huge count must not grow the in-memory file
  if (!table.Open("T").ok()) return 0;
  kr::db::FieldTextSettings st;
  std::uint32_t last = std::min<std::uint32_t>(table.record_count(), 8);
  for (std::uint32_t n = 1; n <= last; ++n) {
    (void)table.Goto(n);
    for (int i = 0; i < static_cast<int>(table.fields().size()); ++i) {
      kr::Value v = kr::db::FetchField(table, i);
      (void)kr::db::DisplayText(table, i, st);
      (void)kr::db::MemoBlock(table, i);
      (void)kr::db::StoreField(table, i, v, st);
    }
    (void)table.Commit(false);
  }
  (void)kr::db::StructureLines(table, st);
  if (table.AppendBlank().ok()) (void)table.Commit(false);
  std::uint32_t count = table.record_count();
  if (!table.Close().ok()) return 0;
  if (!table.Open("T").ok() || table.record_count() != count) std::abort();
  return 0;
}
