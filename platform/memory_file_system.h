// File systems for tests: MemoryFileSystem keeps files and directories in
// memory; FaultyFileSystem wraps any file system and fails chosen calls, so
// tests can inject a full disk, a read error or a refused open.
#ifndef KR_PLATFORM_MEMORY_FILE_SYSTEM_H_
#define KR_PLATFORM_MEMORY_FILE_SYSTEM_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace kr::platform {

namespace internal {
struct FaultPlan;
}

// Paths are absolute, '/'-separated, without a trailing '/'; "/" exists from
// the start. A file being open does not stop its deletion or renaming: open
// handles keep the contents, as on the host. Failures carry the same numbers
// as the POSIX file system's.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  Result<std::unique_ptr<File>> Open(const std::string& path, bool writable) override;
  Status Create(const std::string& path) override;
  Status Delete(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  Result<std::vector<std::string>> ListDirectory(const std::string& path) override;
  Status CreateDirectory(const std::string& path) override;
  // The figure set_free_space gave (kDefaultFreeSpace at first) for any path
  // that exists; not found (79) for one that does not.
  Result<std::int64_t> FreeSpace(const std::string& path) override;

  static constexpr std::int64_t kDefaultFreeSpace = std::int64_t{1} << 30;

  // Test helpers. WriteFile creates or replaces a file (its directory must
  // exist); ReadFile gives a file's bytes, or "" for a missing one.
  Status WriteFile(const std::string& path, std::string_view contents);
  std::string ReadFile(const std::string& path) const;
  // Opens beyond `n` simultaneous files fail with "too many open files".
  void set_max_open_files(int n) { max_open_files_ = n; }
  int open_files() const { return *open_files_; }
  // A busy file refuses to open, as if another program held a lock on it.
  void SetBusy(const std::string& path, bool busy);
  // What FreeSpace reports from now on; it is a figure only: writes are not
  // limited by it.
  void set_free_space(std::int64_t bytes) { free_space_ = bytes; }

 private:
  using Data = std::shared_ptr<std::string>;
  bool IsDirectory(const std::string& path) const { return directories_.count(path) != 0; }
  bool ParentIsDirectory(const std::string& path) const;

  std::map<std::string, Data> files_;
  std::set<std::string> directories_;
  std::set<std::string> busy_;
  std::shared_ptr<int> open_files_;  // shared with the open files, which may outlive us
  int max_open_files_ = 1 << 30;
  std::int64_t free_space_ = kDefaultFreeSpace;
};

// Forwards every call to another file system, except the calls it was told to
// fail. Counting starts when a fault is armed: FailNth(kWrite, 1) fails the
// very next write on any file opened through this wrapper.
class FaultyFileSystem : public FileSystem {
 public:
  enum class Op {
    kOpen, kCreate, kRead, kWrite, kSize, kClose, kDelete, kRename, kSync, kReplace, kList,
    kFreeSpace, kCount
  };

  // REQUIRES: `base` outlives this wrapper and every file opened through it.
  explicit FaultyFileSystem(FileSystem& base);

  // The n-th call of `op` from now fails with errno value `error_number`
  // (translated as every host error is). n <= 0 disarms.
  void FailNth(Op op, int n, int error_number = EIO);
  // The n-th write from now transfers only its first `keep` bytes and reports
  // that count: the disk is full.
  void ShortenNthWrite(int n, std::size_t keep);
  // Calls of `op` seen so far, failed ones included.
  int calls(Op op) const;

  Result<std::unique_ptr<File>> Open(const std::string& path, bool writable) override;
  Status Create(const std::string& path) override;
  Status Delete(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool DirectoryExists(const std::string& path) override { return base_.DirectoryExists(path); }
  Result<std::vector<std::string>> ListDirectory(const std::string& path) override;
  Status CreateDirectory(const std::string& path) override { return base_.CreateDirectory(path); }
  Result<std::int64_t> FreeSpace(const std::string& path) override;

 private:
  FileSystem& base_;
  std::shared_ptr<internal::FaultPlan> plan_;  // shared with the files opened through us
};

}  // namespace kr::platform

#endif  // KR_PLATFORM_MEMORY_FILE_SYSTEM_H_
