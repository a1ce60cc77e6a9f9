// Host errors as run-time error numbers. Every host error code is translated
// here and nowhere else.
#ifndef KR_PLATFORM_FILE_ERROR_H_
#define KR_PLATFORM_FILE_ERROR_H_

#include <string_view>

#include "base/status.h"

namespace kr::platform {

// The failure status for errno value `error_number`, with `context` (usually
// the operation and path) and the host's text in its message:
//   ENOENT, ENOTDIR                 -> 79 (file not found)
//   EMFILE, ENFILE                  -> 38 (too many open files)
//   EACCES, EBUSY, ETXTBSY          -> 29 (sharing or lock violation)
//   ENAMETOOLONG                    -> 84 (name too long)
//   anything else (EEXIST, EISDIR, ENOSPC, EIO, ...) -> 10 (the system refused)
// REQUIRES: error_number != 0.
Status ErrorFromErrno(std::string_view context, int error_number);

}  // namespace kr::platform

#endif  // KR_PLATFORM_FILE_ERROR_H_
