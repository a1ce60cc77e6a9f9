// Shared set-up of the memo file tests: byte images written as hex, and a
// fixture over the file-table test base.
#ifndef KR_DB_DBT_TEST_UTIL_H_
#define KR_DB_DBT_TEST_UTIL_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "db/dbt_file.h"
#include "db/file_table_test_util.h"

namespace kr::db {

// Bytes from hex digits; blanks between them are ignored.
inline std::string Hex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}
inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
// A header block whose next free block is `next_free`.
inline std::string DbtHeader(std::uint32_t next_free) {
  std::string h = Zeros(512);
  for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>(next_free >> (8 * i));
  return h;
}

using MemoRef = std::array<char, kMemoRefWidth>;
inline MemoRef Ref(std::string_view text) {
  MemoRef r;
  r.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < r.size(); ++i) r[i] = text[i];
  return r;
}
inline std::string RefText(const MemoRef& r) { return std::string(r.data(), r.size()); }

class DbtTestBase : public FileTableTestBase {
 protected:
  // Opens /MEMO.DBT, failing the test when it does not open.
  std::unique_ptr<DbtFile> OpenMemo() {
    auto f = DbtFile::Open(table_, "MEMO.DBT");
    EXPECT_TRUE(f.ok()) << f.status().ToString();
    return f.ok() ? std::move(f).value() : nullptr;
  }
  std::string File() const { return Contents("/MEMO.DBT"); }
};

}  // namespace kr::db

#endif  // KR_DB_DBT_TEST_UTIL_H_
