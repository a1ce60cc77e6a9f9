// DOS-style names, as programs write them, mapped to host paths.
//
//   C:\DATA\CUSTOMER.DBF   drive C's root, then DATA, then CUSTOMER.DBF
//   \DATA\CUSTOMER.DBF     the same on the current drive
//   D:CUSTOMER.DBF         relative to drive D's current directory
//   CUSTOMER.DBF           relative to the current drive's current directory
//
// '\' and '/' both separate components; "." and ".." have their usual meaning
// and ".." stops at the drive's root. A drive letter maps to a configured host
// directory: C: is "/" unless set otherwise, and other letters have no root
// until one is set. Each component is looked up in its host directory without
// regard to ASCII case, so CUSTOMER.DBF finds customer.dbf; an exact match
// wins over case-insensitive ones, and among several of those the first in
// byte order wins. A component that does not exist keeps the spelling it was
// given, which is how new files get the (upper-case) names the system builds.
// Names are bytes: no code-page conversion takes place.
#ifndef KR_PLATFORM_DOS_PATH_H_
#define KR_PLATFORM_DOS_PATH_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/file_system.h"

namespace kr::platform {

inline constexpr std::size_t kMaxComponentBytes = 255;  // a longer component: error 84
inline constexpr std::size_t kMaxPathBytes = 4095;      // a longer host path: error 84

class DosPaths {
 public:
  // REQUIRES: `fs` outlives this object. C: is "/" and current; every drive's
  // current directory is its root.
  explicit DosPaths(FileSystem& fs);

  // The host path of a DOS name. Resolves whether or not the file exists, so
  // it serves opening and creating alike; the operation itself then reports a
  // missing file. Errors: 84 when a component or the host path is too long,
  // 10 for a drive letter without a root.
  Result<std::string> ToHost(std::string_view dos_path) const;

  // Maps drive letter `drive` (either case) to the host directory `root`
  // ("" removes the mapping) and resets its current directory to the root.
  void SetDriveRoot(char drive, std::string root);
  // Errors: 10 when the drive has no root.
  Status SetCurrentDrive(char drive);
  char current_drive() const { return current_drive_; }
  // Makes an existing directory the current directory of its drive (the
  // current drive unless the name gives one); the current drive is unchanged.
  // Errors: those of ToHost, and 79 when no such directory exists.
  Status ChangeDirectory(std::string_view dos_dir);
  // The current directory of `drive` from its root, "\" or "\DATA\2024", in
  // the host's spelling.
  std::string CurrentDirectory(char drive) const;

 private:
  struct Drive {
    std::string root;                      // host directory, "" when unmapped
    std::vector<std::string> current_dir;  // components below root, host spelling
  };
  // The host components of `dos_path` below its drive's root.
  Status Resolve(std::string_view dos_path, const Drive** drive,
                 std::vector<std::string>* components) const;
  bool LookUp(const std::string& dir, std::string* name) const;
  static std::string Join(const std::string& root, const std::vector<std::string>& components);
  const Drive* FindDrive(char letter) const;

  FileSystem& fs_;
  std::array<Drive, 26> drives_;
  char current_drive_ = 'C';
};

}  // namespace kr::platform

#endif  // KR_PLATFORM_DOS_PATH_H_
