// The one translation of errno values.
#include "platform/file_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/error_code.h"

namespace kr::platform {

// The switch picks only the number; the message is built the same way for every value, so even
// errors that share the default number stay distinguishable by the host's text.
Status ErrorFromErrno(std::string_view context, int error_number) {
  int code;
  switch (error_number) {
    // A path that runs through a plain file names nothing, so it counts as not found.
    case ENOENT:
    case ENOTDIR:
      code = err::kFileNotFound;
      break;
    case EMFILE:
    case ENFILE:
      code = err::kNoFileSlot;
      break;
    case EACCES:
    case EBUSY:
    case ETXTBSY:
      code = err::kSharingViolation;
      break;
    case ENAMETOOLONG:
      code = err::kNameTooLong;
      break;
    default:
      code = err::kOpenRefused;
      break;
  }
  std::string text(context);
  text += ": ";
  text += std::strerror(error_number);
  return Status::Error(code, std::move(text));
}

}  // namespace kr::platform
