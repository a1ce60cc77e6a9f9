// A fresh host directory for one test, removed with everything in it after.
#ifndef KR_PLATFORM_TEST_TEMP_DIR_H_
#define KR_PLATFORM_TEST_TEMP_DIR_H_

#include <filesystem>
#include <string>

#include <stdlib.h>

namespace kr::platform {

class TestTempDir {
 public:
  TestTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kr_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  // "" when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kr::platform

#endif  // KR_PLATFORM_TEST_TEMP_DIR_H_
