/*
 * Keeps a second holder out by means of flock on a small file. RuntimeDirectory can supply the
 * directory and ExecutableLockName the name; TryAcquire opens the file and hands its descriptor to
 * an InstanceLock, whose destructor closes it and so drops the lock. The lock file stays on disk
 * afterwards, so its presence does not mean that it is held.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_code.h"

namespace kr::platform {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Result<std::string> RuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) + "/korvel"
                                                    : "/tmp/korvel-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::Error(err::kFileNotFound, Errno("cannot create " + dir));
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test below even when it
  // points to a private directory.
  if (::lstat(dir.c_str(), &st) != 0) return Status::Error(err::kFileNotFound, Errno(dir));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return Status::Error(err::kFileNotFound,
                         dir + " is not a private directory of this user");
  return dir;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& directory,
                                                       std::string_view name, bool* held,
                                                       std::string* why) {
  *held = false;
  // Refusing a leading dot rules out "." and ".."; with '/' refused in the loop, the name cannot
  // lead out of `directory`.
  bool usable = !name.empty() && name[0] != '.';
  for (char c : name)
    usable = usable && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.');
  if (!usable) {
    *why = "unusable lock name";
    return nullptr;
  }
  std::string path = directory + "/" + std::string(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = Errno("cannot open " + path);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno, so flock's value is kept here and put back before Errno reads it.
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
      *held = true;
    } else {
      errno = e;
      *why = Errno("cannot lock " + path);
    }
    return nullptr;
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

std::string ExecutableLockName() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "tamrel";
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ULL;
  std::string base = path.substr(path.rfind('/') + 1);
  std::string name;
  for (char c : base) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    // Dots are replaced too, although TryAcquire would accept them: "my app.bin" becomes
    // "my_app_bin".
    name += ok ? c : '_';
  }
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return (name.empty() ? std::string("program") : name) + "-" + hex;
}

}  // namespace kr::platform
