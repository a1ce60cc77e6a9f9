// POSIX files: the only place outside tests that calls the host's file API.
#include "platform/posix_file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/file_error.h"

namespace kr::platform {
namespace {

// Owns one descriptor; fd_ is -1 once closed. Reads and writes name their offset and do not use
// the descriptor's own position, so their order does not affect where they land. path_ serves
// error messages.
class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    // A failure of close is lost here; a caller that needs to know of it has to call Close first.
    if (fd_ >= 0) ::close(fd_);
  }

  Result<std::size_t> ReadAt(std::int64_t offset, void* dest, std::size_t n) override {
    auto* p = static_cast<char*>(dest);
    std::size_t done = 0;
    // pread may give fewer bytes than asked, so the loop goes on until n bytes or the end of the
    // file. A short count therefore means that the end was reached.
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return ErrorFromErrno("read " + path_, errno);
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  Result<std::size_t> WriteAt(std::int64_t offset, const void* src, std::size_t n) override {
    const auto* p = static_cast<const char*>(src);
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      // If 60 of 100 bytes fit, one pwrite may give 60 and the next ENOSPC, and the result is 60.
      // ENOSPC becomes an error only when nothing was written.
      if (r < 0 && errno == ENOSPC && done > 0) break;  // full disk: report the short count
      if (r < 0) return ErrorFromErrno("write " + path_, errno);
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  Result<std::int64_t> Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ErrorFromErrno("stat " + path_, errno);
    return static_cast<std::int64_t>(st.st_size);
  }

  Status Sync() override {
    if (::fsync(fd_) != 0) return ErrorFromErrno("sync " + path_, errno);
    return Status::Ok();
  }

  Status Close() override {
    int fd = fd_;
    // Cleared before the close, whatever its outcome, so that the destructor cannot close the same
    // number again after the host has given it to another file.
    fd_ = -1;
    if (fd < 0) return ErrorFromErrno("close " + path_, EBADF);
    // Linux releases the descriptor even when close reports EINTR, so that case counts as closed
    // and is not retried.
    if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno("close " + path_, errno);
    return Status::Ok();
  }

  int NativeHandle() const override { return fd_; }

 private:
  int fd_;
  std::string path_;
};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a symbolic link whose target is missing still counts as an entry
// that a rename would overwrite.
bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

Result<std::unique_ptr<File>> PosixFileSystem::Open(const std::string& path, bool writable) {
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno("open " + path, errno);
  // The host opens directories for reading; the system never does.
  struct stat st;
  // The error is stored before close can change errno; 0 means the descriptor is usable.
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd);
    return ErrorFromErrno("open " + path, error);
  }
  return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, path));
}

Status PosixFileSystem::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ErrorFromErrno("create " + path, errno);
  if (::close(fd) != 0 && errno != EINTR) return ErrorFromErrno("create " + path, errno);
  return Status::Ok();
}

Status PosixFileSystem::Delete(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return ErrorFromErrno("delete " + path, errno);
  return Status::Ok();
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string context = "rename " + from + " to " + to;
  // The host tests for `to` and renames in a single step, so an existing target gives EEXIST and
  // is left alone.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  // These three values can mean that the flag is not supported, so the older ways below are tried.
  // Anything else, such as EEXIST, is the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return ErrorFromErrno(context, errno);
  if (!IsDirectory(from)) {
    // link refuses an existing `to`, which keeps the rule against overwriting. Both names exist
    // until the unlink, and remain if it fails. Directories cannot be linked this way and go
    // straight to the last step.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) != 0) return ErrorFromErrno(context, errno);
      return Status::Ok();
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
      return ErrorFromErrno(context, errno);
    }
  }
  // Plain rename would silently replace an existing file, so the target has to be looked for
  // first.
  if (EntryExists(to)) return ErrorFromErrno(context, EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return ErrorFromErrno(context, errno);
  return Status::Ok();
}

Status PosixFileSystem::Replace(const std::string& from, const std::string& to) {
  const std::string context = "replace " + to + " by " + from;
  if (IsDirectory(from) || IsDirectory(to)) return ErrorFromErrno(context, EISDIR);
  if (::rename(from.c_str(), to.c_str()) != 0) return ErrorFromErrno(context, errno);
  // The new directory entry is durable only once the directory is synced.
  std::size_t slash = to.rfind('/');
  // "/a/b" syncs "/a", "/b" syncs "/" and a bare "b" syncs the current directory.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on the rename has already happened, so an error means that its durability is
  // unknown, not that the old `to` is still in place.
  if (fd < 0) return ErrorFromErrno(context, errno);
  int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;  // some hosts refuse it on directories
  ::close(fd);
  if (error != 0) return ErrorFromErrno(context, error);
  return Status::Ok();
}

// stat follows links, so a link counts as what it points to, and one without a target does not
// exist.
bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>> PosixFileSystem::ListDirectory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return ErrorFromErrno("list " + path, errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

Status PosixFileSystem::CreateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return ErrorFromErrno("mkdir " + path, errno);
  return Status::Ok();
}

Result<std::int64_t> PosixFileSystem::FreeSpace(const std::string& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return ErrorFromErrno("statvfs " + path, errno);
  const auto bytes = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  // Caps the figure at the largest signed value, since a greater one would turn negative in the
  // cast. 1000 blocks of 4096 bytes pass unchanged as 4096000.
  return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
}

}  // namespace kr::platform
