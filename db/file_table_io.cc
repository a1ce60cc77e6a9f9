// The file table's transfers: buffers, reads, writes, seeks, mode changes and
// the line reader.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/error_code.h"
#include "db/file_table.h"

namespace kr::db {
namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxPosition64 = std::int64_t{1} << 62;

bool IsReadAhead(int mode) { return (mode & kModeReadAhead) != 0; }
bool IsWriteBehind(int mode) {
  return (mode & kModeWriteBehind) != 0 && (mode & kModeReadAhead) == 0;
}
bool IsBuffered(int mode) { return (mode & (kModeReadAhead | kModeWriteBehind)) != 0; }

}  // namespace

// ---- Buffers ----

// Capacity: the file's size, at most the buffer limit; an empty file (or one
// whose size is unknown) gets kBufferLimit. When memory refuses that, 512
// bytes less each time; below 512 the slot goes without and works unbuffered.
void FileTable::AllocateBuffer(Slot& s) {
  auto size = s.file->Size();
  std::size_t wanted = kBufferLimit;
  if (size.ok() && size.value() > 0) {
    wanted = std::min(static_cast<std::size_t>(size.value()), buffer_limit_);
  }
  if (wanted == 0) wanted = kBufferLimit;
  FreeBuffer(s);
  for (std::size_t capacity = wanted;; capacity -= kBufferStep) {
    if (capacity <= allocation_limit_) {
      s.buffer.reset(new (std::nothrow) std::uint8_t[capacity]);
      if (s.buffer) {
        s.capacity = capacity;
        break;
      }
    }
    if (capacity < 2 * kBufferStep) break;  // the next try would be below 512
  }
  s.buffer_start = s.position;
  s.mode |= kModeClean;
}

void FileTable::FreeBuffer(Slot& s) {
  s.buffer.reset();
  s.capacity = 0;
  s.valid = 0;
  s.buffer_start = 0;
}

// Loads the buffer at the position. A failed read leaves it empty and not
// clean, so nothing takes it to hold data: 43.
int FileTable::Fill(Slot& s) {
  if (!s.buffer) return 0;
  s.buffer_start = s.position;
  auto r = s.file->ReadAt(s.position, s.buffer.get(), s.capacity);
  if (!r.ok()) {
    s.valid = 0;
    s.mode &= ~kModeClean;
    return err::kReadFailed;
  }
  s.valid = r.value();
  s.mode |= kModeClean;
  return 0;
}

// Writes pending bytes at buffer_start. On failure (26) they stay pending, so
// a later write-back can still save them.
int FileTable::WriteBack(Slot& s) {
  if (!s.buffer || s.valid == 0 || (s.mode & kModeClean)) return 0;
  auto r = s.file->WriteAt(s.buffer_start, s.buffer.get(), s.valid);
  if (!r.ok() || r.value() != s.valid) return err::kWriteFailed;
  s.mode |= kModeClean;
  s.valid = 0;
  s.buffer_start = s.position;
  return 0;
}

std::int64_t FileTable::LogicalSize(Slot& s) {
  auto size = s.file->Size();
  if (!size.ok()) return -1;
  std::int64_t end = size.value();
  if (s.buffer && !(s.mode & kModeClean)) {
    end = std::max(end, s.buffer_start + static_cast<std::int64_t>(s.valid));
  }
  return end;
}

// ---- Reads ----

int FileTable::Read(int slot, void* dest, std::uint16_t n) {
  last_error_ = 0;
  Slot& s = SlotOrRaise(slot);
  if (!s.file) {
    last_error_ = err::kReadFailed;
    return -1;
  }
  if (IsReadAhead(s.mode) && s.buffer && s.capacity >= n) return ReadBuffered(s, dest, n);
  return ReadDirect(s, dest, n);
}

int FileTable::ReadBuffered(Slot& s, void* dest, std::size_t n) {
  auto end = s.buffer_start + static_cast<std::int64_t>(s.valid);
  auto want = static_cast<std::int64_t>(n);
  if (s.valid == 0 || s.position < s.buffer_start || s.position + want > end) {
    int e = WriteBack(s);
    if (e == 0) e = Fill(s);
    if (e != 0) {
      last_error_ = e;
      return -1;
    }
  }
  auto offset = static_cast<std::size_t>(s.position - s.buffer_start);
  // Kept: a read that would cross the end of the file gives 0, not the rest.
  if (offset + n > s.valid) return 0;
  std::memcpy(dest, s.buffer.get() + offset, n);
  s.position += want;
  return static_cast<int>(n);
}

int FileTable::ReadDirect(Slot& s, void* dest, std::size_t n) {
  if (int e = WriteBack(s)) {
    last_error_ = e;
    return -1;
  }
  auto r = s.file->ReadAt(s.position, dest, n);
  if (!r.ok()) {
    last_error_ = err::kReadFailed;
    return -1;
  }
  s.position += static_cast<std::int64_t>(r.value());
  if (r.value() < n) last_error_ = err::kEndOfFile;
  return static_cast<int>(r.value());
}

// ---- Writes ----

int FileTable::Write(int slot, const void* src, std::uint16_t n) {
  last_error_ = 0;
  Slot& s = SlotOrRaise(slot);
  if (!s.file) {
    last_error_ = err::kWriteFailed;
    return -1;
  }
  if (IsWriteBehind(s.mode) && s.buffer && s.capacity > n) return WriteBuffered(s, src, n);
  return WriteDirect(s, src, n);
}

// Collects the bytes at the position's place in the buffer. The buffer holds
// one run of pending bytes; a write that does not continue or overlap that
// run, or that would overflow the buffer, writes the run back first.
int FileTable::WriteBuffered(Slot& s, const void* src, std::size_t n) {
  std::int64_t offset = s.position - s.buffer_start;
  bool inside = s.valid > 0 && offset >= 0 && offset <= static_cast<std::int64_t>(s.valid) &&
                static_cast<std::size_t>(offset) + n <= s.capacity;
  if (!inside) {
    if (int e = WriteBack(s)) {
      last_error_ = e;
      return -1;
    }
    s.buffer_start = s.position;
    offset = 0;
  }
  auto at = static_cast<std::size_t>(offset);
  std::memcpy(s.buffer.get() + at, src, n);
  s.valid = std::max(s.valid, at + n);
  s.position += static_cast<std::int64_t>(n);
  s.mode &= ~kModeClean;
  return static_cast<int>(n);
}

int FileTable::WriteDirect(Slot& s, const void* src, std::size_t n) {
  if (int e = WriteBack(s)) {
    last_error_ = e;
    return -1;
  }
  auto r = s.file->WriteAt(s.position, src, n);
  if (!r.ok()) {
    last_error_ = err::kWriteFailed;
    return -1;
  }
  std::size_t written = r.value();
  // Read-ahead bytes the write covered now hold what the file holds.
  if (IsReadAhead(s.mode) && s.buffer && s.valid > 0) {
    std::int64_t from = std::max(s.position, s.buffer_start);
    std::int64_t to = std::min(s.position + static_cast<std::int64_t>(written),
                               s.buffer_start + static_cast<std::int64_t>(s.valid));
    if (from < to) {
      std::memcpy(s.buffer.get() + (from - s.buffer_start),
                  static_cast<const std::uint8_t*>(src) + (from - s.position),
                  static_cast<std::size_t>(to - from));
    }
  }
  s.position += static_cast<std::int64_t>(written);
  if (written < n) last_error_ = err::kWriteFailed;  // a full disk
  return static_cast<int>(written);
}

// ---- Positioning and modes ----

std::int32_t FileTable::Seek(int slot, std::int32_t offset, int origin) {
  return static_cast<std::int32_t>(SeekWithin(slot, offset, origin, kMaxPosition));
}

std::int64_t FileTable::Seek64(int slot, std::int64_t offset, int origin) {
  return SeekWithin(slot, offset, origin, kMaxPosition64);
}

// Seek's body; positions above `max` fail with 83. The sum is checked before
// it is formed, so no offset can wrap it.
std::int64_t FileTable::SeekWithin(int slot, std::int64_t offset, int origin, std::int64_t max) {
  Slot& s = SlotOrRaise(slot);
  std::int64_t base = -1;
  if (s.file) {
    base = origin == 0 ? 0 : origin == 1 ? s.position : origin == 2 ? LogicalSize(s) : -1;
  }
  bool in_range = base >= 0 && offset >= -base && offset <= max - base;
  std::int64_t target = in_range ? base + offset : -1;
  if (!in_range) {
    last_error_ = err::kSeekFailed;
    return -1;
  }
  s.position = target;
  if (!s.buffer) return target;
  bool read_ahead = IsReadAhead(s.mode);
  if (read_ahead && s.valid == 0) {
    if (int e = Fill(s)) {
      last_error_ = e;
      return -1;
    }
  }
  if (target < s.buffer_start || target > s.buffer_start + static_cast<std::int64_t>(s.valid)) {
    int e = WriteBack(s);  // on failure the pending bytes keep their place
    if (e == 0) {
      s.buffer_start = target;
      if (read_ahead) e = Fill(s);
    }
    if (e != 0) {
      last_error_ = e;
      return -1;
    }
  }
  return target;
}

int FileTable::SetMode(int slot, int flags) {
  Slot* s = OpenSlot(slot);
  if (s == nullptr) return 0;
  flags &= 0xFF;
  if (!s->buffer) {
    s->mode = flags;
    if (IsBuffered(flags)) AllocateBuffer(*s);
    return 0;
  }
  if (int e = WriteBack(*s)) return last_error_ = e;
  if (IsBuffered(flags)) {
    // Emptied, not merely marked dirty: bytes loaded for reading must never
    // be written back as if they were pending writes.
    s->mode = flags | kModeClean;
    s->valid = 0;
    s->buffer_start = s->position;
  } else {
    FreeBuffer(*s);
    s->mode = flags;
  }
  return 0;
}

int FileTable::ReleaseBuffer(int slot) {
  Slot* s = OpenSlot(slot);
  if (s == nullptr) return 0;
  if (int e = WriteBack(*s)) return last_error_ = e;
  FreeBuffer(*s);
  return 0;
}

// ---- Text lines ----

int FileTable::ReadLine(std::string& line, int max, int slot, bool expand_tabs) {
  line.clear();
  int consumed = 0;
  bool after_line_feed = false;
  while (consumed < max) {
    std::uint8_t c = 0;
    int r = Read(slot, &c, 1);
    if (r < 0) {
      last_error_ = err::kReadFailed;
      return -1;
    }
    if (r == 0 || c == kEndOfFileMark) {
      last_error_ = err::kEndOfFile;
      if (after_line_feed && consumed < 2) return 0;
      return consumed + (r == 1 && consumed > 0 ? 1 : 0);
    }
    after_line_feed = c == '\n';
    if (c == '\r') return consumed + 1;
    if (c == '\t' && expand_tabs) {
      line.append(static_cast<std::size_t>(tab_size_ - consumed % tab_size_), ' ');
    } else if (c != '\n') {
      line += static_cast<char>(c);
    }
    ++consumed;
  }
  return consumed;
}

}  // namespace kr::db
