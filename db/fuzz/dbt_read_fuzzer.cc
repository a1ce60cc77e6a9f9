// Fuzz target: the first 10 bytes as a field's block reference, the rest as a
// memo file. Reading must succeed or fail with a number, never crash or read
// past the file; a text then written for the field must read back as written.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/dbt_file.h"
#include "db/file_table.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kr::db::kMemoRefWidth) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string ref_text = input.substr(0, kr::db::kMemoRefWidth);
  kr::platform::MemoryFileSystem fs;
  (void)fs.WriteFile("/MEMO.DBT", std::string_view(input).substr(kr::db::kMemoRefWidth));
  kr::db::FileTable files(fs);
  files.Build(4);
  auto dbt = kr::db::DbtFile::Open(files, "MEMO.DBT");
  if (!dbt.ok()) return 0;
  auto memo = dbt.value()->Read(ref_text);
  if (!memo.ok()) return 0;
  if (memo.value().bytes.size() > static_cast<std::size_t>(kr::db::kMemoReadLimit)) std::abort();

  // A text one byte longer than the old one: in place or moved, whichever
  // the rule gives, it must read back.
  std::array<char, kr::db::kMemoRefWidth> ref;
  std::copy(ref_text.begin(), ref_text.end(), ref.begin());
  std::string text = memo.value().bytes + "x";
  if (text.size() >= static_cast<std::size_t>(kr::db::kMemoReadLimit)) return 0;
  for (char& c : text) {
    if (c == 0x1A) c = ' ';
  }
  if (!dbt.value()->Write(kr::db::MemoKind::kMemo, text, kr::db::ExtentOf(memo.value()), ref).ok()) {
    return 0;
  }
  auto back = dbt.value()->Read(std::string_view(ref.data(), ref.size()));
  if (!back.ok() || back.value().bytes != text) std::abort();
  if (!dbt.value()->Close().ok()) std::abort();
  return 0;
}
