// Shared set-up of the file-table tests: a table over an in-memory file
// system behind a fault-injecting wrapper.
#ifndef KR_DB_FILE_TABLE_TEST_UTIL_H_
#define KR_DB_FILE_TABLE_TEST_UTIL_H_

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "db/file_table.h"
#include "platform/memory_file_system.h"

namespace kr::db {

class FileTableTestBase : public testing::Test {
 protected:
  using Op = platform::FaultyFileSystem::Op;

  void SetUp() override { table_.Build(kDefaultSlotCount); }

  // Puts a file into the memory file system; `host` is a host path.
  void Put(const std::string& host, std::string_view bytes) {
    ASSERT_TRUE(mem_.WriteFile(host, bytes).ok());
  }
  std::string Contents(const std::string& host) const { return mem_.ReadFile(host); }

  // Reads n bytes; the text read, or "<result>" when the read gave no bytes.
  std::string ReadText(int slot, std::uint16_t n) {
    std::string buf(n, '\0');
    int r = table_.Read(slot, buf.data(), n);
    if (r <= 0) {
      // Not "<" + ...: GCC 12 gives a false -Wrestrict alarm on that form.
      std::string result = std::to_string(r);
      result.insert(result.begin(), '<');
      result.push_back('>');
      return result;
    }
    buf.resize(static_cast<std::size_t>(r));
    return buf;
  }
  int WriteText(int slot, std::string_view text) {
    return table_.Write(slot, text.data(), static_cast<std::uint16_t>(text.size()));
  }
  std::int64_t Position(int slot) const { return table_.Inspect(slot).position; }

  platform::MemoryFileSystem mem_;
  platform::FaultyFileSystem fs_{mem_};
  FileTable table_{fs_};
};

// The run-time error `f` raises, or 0.
inline int RaisedCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

}  // namespace kr::db

#endif  // KR_DB_FILE_TABLE_TEST_UTIL_H_
