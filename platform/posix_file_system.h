// The host file system through POSIX calls.
#ifndef KR_PLATFORM_POSIX_FILE_SYSTEM_H_
#define KR_PLATFORM_POSIX_FILE_SYSTEM_H_

#include "platform/file_system.h"

namespace kr::platform {

// Files are opened with O_CLOEXEC and transferred with pread/pwrite, which
// retry until the whole count is moved, the end of the file is met or the disk
// is full. Rename uses renameat2(RENAME_NOREPLACE); where the host file system
// lacks it, link() and unlink() (atomic, files only), and as a last resort a
// check for the target followed by rename(), which is not atomic. Replace is
// rename() followed by an fsync of the target's directory.
class PosixFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> Open(const std::string& path, bool writable) override;
  Status Create(const std::string& path) override;
  Status Delete(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  Result<std::vector<std::string>> ListDirectory(const std::string& path) override;
  Status CreateDirectory(const std::string& path) override;
  // statvfs: the blocks available to unprivileged programs.
  Result<std::int64_t> FreeSpace(const std::string& path) override;
};

}  // namespace kr::platform

#endif  // KR_PLATFORM_POSIX_FILE_SYSTEM_H_
