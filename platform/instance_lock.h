// One running instance per executable, and the per-user runtime directory
// that such locks (and later the exchange sockets) live in.
#ifndef KR_PLATFORM_INSTANCE_LOCK_H_
#define KR_PLATFORM_INSTANCE_LOCK_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace kr::platform {

// $XDG_RUNTIME_DIR/korvel, or /tmp/korvel-UID without it: created with mode
// 0700 when missing, and refused unless it is a directory of this user that
// no one else may enter. Gives the path, or a status saying what is wrong.
Result<std::string> RuntimeDirectory();

// An exclusive lock held until destroyed (or until the process ends, in any
// way: the system drops it with the process).
class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock `name` (a file name: letters, digits, '-', '_' and '.')
  // in `directory`. Gives the lock; null with `*held` true when another
  // process holds it; null with `*held` false and `*why` when the lock file
  // cannot be used.
  static std::unique_ptr<InstanceLock> TryAcquire(const std::string& directory,
                                                  std::string_view name, bool* held,
                                                  std::string* why);

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock name of the running executable: its base name and a hash of its
// full path, so that two copies in different places do not exclude each
// other.
std::string ExecutableLockName();

}  // namespace kr::platform

#endif  // KR_PLATFORM_INSTANCE_LOCK_H_
