/*
 * Counts the text bytes in use; a change that would pass the limit fails and alters nothing.
 */
#include "memvars/text_space.h"

#include "base/error_code.h"

namespace kr::memvars {

Status TextSpace::Replace(int old_bytes, int new_bytes) {
  int after = used_ - old_bytes + new_bytes;
  if (after > usable_) return Status::Error(err::kTextSpaceFull);
  used_ = after;
  return Status::Ok();
}

}  // namespace kr::memvars
