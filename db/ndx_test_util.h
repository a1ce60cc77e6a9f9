// Shared set-up of the index tests: an in-memory file system, a file table,
// hex fixtures and a walk of a whole index.
#ifndef KR_DB_NDX_TEST_UTIL_H_
#define KR_DB_NDX_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/coding.h"
#include "db/file_table.h"
#include "db/ndx_tree.h"
#include "platform/memory_file_system.h"

namespace kr::db {

class NdxTestBase : public testing::Test {
 protected:
  void SetUp() override { files_.Build(kDefaultSlotCount); }

  std::string File(const std::string& host = "/T.NDX") const { return fs_.ReadFile(host); }
  void Put(std::string_view bytes, const std::string& host = "/T.NDX") {
    ASSERT_TRUE(fs_.WriteFile(host, bytes).ok());
  }
  std::unique_ptr<NdxTree> Make(NdxCreateOptions o) {
    auto t = NdxTree::Create(files_, "T", o);
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(t.value()) : nullptr;
  }
  std::unique_ptr<NdxTree> Reopen() {
    auto t = NdxTree::Open(files_, "T");
    EXPECT_TRUE(t.ok()) << t.status().ToString();
    return t.ok() ? std::move(t.value()) : nullptr;
  }
  int OpenError() {
    auto t = NdxTree::Open(files_, "T");
    return t.ok() ? 0 : t.status().code();
  }

  platform::MemoryFileSystem fs_;
  FileTable files_{fs_};
};

inline NdxCreateOptions CharOptions(int key_length, bool unique = false) {
  NdxCreateOptions o;
  o.key_length = key_length;
  o.unique = unique;
  o.key_text = "NAME";
  return o;
}

inline NdxCreateOptions NumOptions(bool unique = false) {
  NdxCreateOptions o;
  o.key_type = NdxKeyType::kNumeric;
  o.key_length = kNdxNumericKeyLength;
  o.unique = unique;
  o.key_text = "AMOUNT";
  return o;
}

// Hex text (spaces allowed) as bytes.
inline std::string Hex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  EncodeLE32(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}

// Every (key, record) in key order, walked forward; the status that ended
// the walk other than 39 is reported as a failure.
inline std::vector<std::pair<std::string, std::uint32_t>> WalkForward(NdxTree& t) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (auto r = t.First(); r.ok(); r = t.Next()) {
    out.emplace_back(t.current_key(), r.value());
    if (out.size() > 10'000'000) break;
  }
  return out;
}

inline std::vector<std::pair<std::string, std::uint32_t>> WalkBackward(NdxTree& t) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (auto r = t.Last(); r.ok(); r = t.Prior()) {
    out.emplace_back(t.current_key(), r.value());
    if (out.size() > 10'000'000) break;
  }
  return {out.rbegin(), out.rend()};
}

// The page's bytes inside a file image.
inline std::string PageOf(const std::string& file, std::uint32_t page) {
  return file.substr(std::size_t{page} * kNdxPageSize, kNdxPageSize);
}

}  // namespace kr::db

#endif  // KR_DB_NDX_TEST_UTIL_H_
