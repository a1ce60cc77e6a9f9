#include "memvars/text_space.h"

#include "memvars/memvar_errors.h"

namespace kr::memvars {

Status TextSpace::Replace(int old_bytes, int new_bytes) {
  int after = used_ - old_bytes + new_bytes;
  if (after > usable_) return Status::Error(kErrTextSpaceFull);
  used_ = after;
  return Status::Ok();
}

}  // namespace kr::memvars
