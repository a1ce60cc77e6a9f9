// TextSpace: the byte budget that Character and Expression values of the
// variable store draw on. Blocks are counted as the original text space laid
// them out (a 6-byte header, the data and a NUL, rounded up to even); freed
// blocks are reclaimed at once, which is what compaction gave.
#ifndef KR_MEMVARS_TEXT_SPACE_H_
#define KR_MEMVARS_TEXT_SPACE_H_

#include "base/status.h"

namespace kr::memvars {

class TextSpace {
 public:
  // The last bytes of the space are never handed out.
  static constexpr int kReservedBytes = 8;

  // REQUIRES: size_bytes > kReservedBytes.
  explicit TextSpace(int size_bytes) : usable_(size_bytes - kReservedBytes) {}

  // Bytes a block for `capacity` data bytes takes: header, data, room for a
  // NUL, even.
  static constexpr int BlockBytes(int capacity) { return (capacity + 8) & ~1; }

  int usable() const { return usable_; }
  int used() const { return used_; }

  // Replaces a block of `old_bytes` (0: none) by one of `new_bytes`.
  // Error 123 when the rest of the space cannot hold it; nothing changes then.
  Status Replace(int old_bytes, int new_bytes);
  void Give(int bytes) { used_ -= bytes; }
  void Reset() { used_ = 0; }

 private:
  int usable_;
  int used_ = 0;
};

}  // namespace kr::memvars

#endif  // KR_MEMVARS_TEXT_SPACE_H_
