// The file table: every file the run-time reads or writes is open in one of
// its slots, and the rest of the system names an open file by slot number
// only. A slot can carry a private buffer that reads ahead (sequential scans)
// or collects writes (files written front to back). Every failing operation
// stores its error number in the last-error number, which is also the
// interpreter's last error (what ERROR() and FERROR() report).
//
// Paths given to the table are DOS-style and are mapped to host paths by the
// table's DosPaths (platform/dos_path.h). Only one thread may use a table.
//
// Transfers are positioned: a slot's logical position is the only file
// position there is, and the offset inside the buffer is always position -
// buffer_start. So buffered and unbuffered transfers may be mixed freely:
//   - pending write-behind bytes are written back before any unbuffered
//     transfer, and an unbuffered write patches read-ahead bytes it covers;
//   - a read outside the read-ahead buffer (or with nothing loaded) reloads it
//     at the position, so a file that grew since the last fill is seen;
//   - seeks from the current position (origin 1) or the end (origin 2) are
//     computed from the position and the file size plus pending bytes.
//
// Error numbers (base/error_code.h): 10 the system refused to create, or to
// open for a reason not below; 26 a write failed or wrote short; 29 sharing
// or lock violation; 38 no free slot or no free host handle; 39 a short
// unbuffered read, or the line reader met the end of the file; 43 a read
// failed; 79 file not found, or delete or rename refused; 83 a position
// outside 0..2^31-1 or an unknown seek origin; 84 a name too long for the
// host; 160 (raised) a slot number outside the table given to Read, Write or
// Seek.
#ifndef KR_DB_FILE_TABLE_H_
#define KR_DB_FILE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace kr::db {

// Mode flags. The low byte is the caller's (open, create, SetMode); kClean is
// the table's own.
inline constexpr int kModeRead = 0x01;           // with kModeWrite: the access request
inline constexpr int kModeWrite = 0x02;          // create: reopen for writing too
inline constexpr int kModeCreateCleared = 0x04;  // cleared by Create, no other meaning
inline constexpr int kModeReadAhead = 0x20;
inline constexpr int kModeWriteBehind = 0x40;  // ignored when kModeReadAhead is set too
inline constexpr int kModeClean = 0x100;       // buffer matches the file: nothing to write

inline constexpr int kDefaultSlotCount = 20;        // FILES before the configuration is read
inline constexpr std::size_t kBufferLimit = 32768;  // largest buffer, and an empty file's
inline constexpr std::size_t kBufferStep = 512;     // fallback step when memory is short
inline constexpr int kDefaultTabSize = 4;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

class FileTable {
 public:
  // REQUIRES: `fs` outlives the table. The table has no slots until Build.
  explicit FileTable(platform::FileSystem& fs);
  ~FileTable();  // closes every slot, reporting nothing
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // ---- Settings ----

  // Drive roots and current directories of the DOS names the table is given.
  platform::DosPaths& paths() { return paths_; }
  // The file system the table opens its files on, for the queries that
  // concern no open file (directory listings, free space, whole-file reads).
  platform::FileSystem& file_system() { return fs_; }
  // Tab stops of ReadLine (default 4; values below 1 count as 1).
  void set_tab_size(int n) { tab_size_ = n < 1 ? 1 : n; }
  // The text the *InDefault forms put in front of names; fewer than two
  // characters means none (default "").
  void set_default_directory(std::string dir) { default_directory_ = std::move(dir); }
  const std::string& default_directory() const { return default_directory_; }
  // The drive NameBuild puts in front of names that start at a root (default "C:").
  void set_current_drive(std::string drive) { current_drive_ = std::move(drive); }
  // Largest buffer a slot gets (default 32768; SORT lowers it while merging).
  void set_buffer_limit(std::size_t bytes) { buffer_limit_ = bytes; }
  std::size_t buffer_limit() const { return buffer_limit_; }
  // Test hook: buffers larger than this are refused as by an exhausted heap.
  void set_allocation_limit(std::size_t bytes) { allocation_limit_ = bytes; }

  // The last-error number. The interpreter reads and writes it directly.
  int& last_error() { return last_error_; }
  int slot_count() const { return static_cast<int>(slots_.size()); }

  // ---- Slots ----

  // Closes every slot (reporting nothing) and makes `slot_count` fresh free
  // slots, handed out 0, 1, 2, ... before any closed slot is reused.
  void Build(int slot_count);
  // Opens an existing file; for reading and writing when flags bit 0 or 1 is
  // set, else for reading only. Gives the slot, or -1 (before Build, or with
  // the last error 79, 38, 29, 84 or 10). With kModeReadAhead the buffer is
  // loaded from offset 0 at once; a failure there leaves the slot open with
  // an empty buffer and last error 43.
  int Open(std::string_view path, int flags);
  // Creates (or truncates) a normal file and opens it with flags & ~0x04,
  // for writing only when flags bit 1 is set: Create(path, 1) gives a handle
  // that cannot write. Gives the slot or -1 (last error 10, or as Open).
  int Create(std::string_view path, int flags);
  // Writes back pending bytes, frees the slot and closes the host file.
  // Gives 0; -1 when the write-back or the close failed (last error 26) or
  // the slot is free. A number outside the table gives 0 and does nothing.
  int Close(int slot);
  void CloseAll();  // closes every open slot, reporting nothing

  // Reads n bytes at the slot's position. A read-ahead slot whose buffer can
  // hold n reads through it and gives n, or 0 when the read would cross the
  // end of the file (the position is then unchanged). Otherwise gives the
  // count read (short: last error 39), the position advancing by that count,
  // or -1 (last error 43). Sets the last error to 0 first. Raises 160 for a
  // slot number outside the table.
  int Read(int slot, void* dest, std::uint16_t n);
  // Writes n bytes at the slot's position. A write-behind slot whose buffer
  // is larger than n collects them. Gives n, a short count (last error 26),
  // or -1 (last error 26). Sets the last error to 0 first. Raises 160.
  int Write(int slot, const void* src, std::uint16_t n);
  // Moves the position (origin 0 start, 1 current, 2 end) and gives it, or -1
  // (last error 83, or a write-back or fill error). A buffer that does not
  // reach the new position (its end counts as reaching) is written back and,
  // for read-ahead, reloaded there. Raises 160.
  std::int32_t Seek(int slot, std::int32_t offset, int origin);
  // Seek with 64-bit positions (0..2^62), for files past 2 GiB; otherwise
  // as Seek.
  std::int64_t Seek64(int slot, std::int64_t offset, int origin);
  // Reads one text line into `line`: up to `max` bytes are consumed, a CR
  // ends the line, a LF is dropped, tabs become spaces to the next multiple of
  // the tab size counted in consumed bytes when `expand_tabs`. Gives the bytes
  // consumed; at the end of the file or a 0x1A mark, last error 39 and the
  // bytes consumed (plus one for a mark after at least one byte), but 0 when
  // the file ends right after a LF that was the call's first byte; -1 on a
  // read error (last error 43). `line` may be longer than `max` by the tabs'
  // expansion.
  int ReadLine(std::string& line, int max, int slot, bool expand_tabs);
  // Switches buffering. Pending bytes are written back; between buffered
  // modes the buffer is kept but emptied, otherwise freed; a buffered mode on
  // a slot without a buffer gets one. Gives 0, or the write-back's error
  // number (also the last error) with the slot left as it was.
  int SetMode(int slot, int flags);
  // Writes back and frees the buffer; the slot then works unbuffered. Gives
  // 0, or the write-back's error number with the buffer kept.
  int ReleaseBuffer(int slot);
  // The slot's host file, or null for a free slot or a number outside.
  platform::File* Handle(int slot);
  // Raises 38 when `slot` is outside the table or free.
  void CheckSlot(int slot) const;

  // ---- Names ----

  int Delete(std::string_view path);                                 // 0 or 79
  int Rename(std::string_view old_path, std::string_view new_path);  // 0 or 79; never replaces
  // Renames `old_path` over `new_path` in one step (FileSystem::Replace),
  // replacing a file there. 0, or 79 (both names stay as they were).
  int Replace(std::string_view old_path, std::string_view new_path);
  // Writes back the slot's pending bytes and makes the file durable. 0, or
  // 26 (also the last error) when either fails or the slot is free.
  int Sync(int slot);
  bool Exists(std::string_view path);
  // Builds a file name into `dest`: the first `name_length` bytes of `name`
  // without trailing blanks; `prefix` in front when the name has no ':', '\'
  // or '/'; `default_ext` (".DBF") appended when the file-name part has no
  // '.'; ASCII letters upper-cased; the current drive in front of a name
  // starting with '\', and instead of a leading '/' or ':'; after the drive
  // every '/', ':' and '\' made '\'. Gives 0, or 84 (dest unchanged) when a
  // component passes 255 bytes or the name 4095.
  int NameBuild(std::string& dest, std::string_view prefix, std::string_view default_ext,
                std::string_view name, int name_length);
  // Create at the default directory + path (a path naming a drive or starting
  // at a root is used as given).
  int CreateInDefault(std::string_view path, int flags);
  // Open the path; failing that, the default directory + the path's file
  // name (after the last ':' or '\'); when that works `path` becomes it.
  int OpenInDefault(std::string& path, int flags);
  bool ExistsInDefault(std::string_view path);

  // ---- Inspection ----

  struct SlotState {
    bool open = false;
    std::string name;  // the path the slot was opened with
    int mode = 0;
    std::size_t capacity = 0;
    std::size_t valid = 0;
    std::int64_t buffer_start = 0;
    std::int64_t position = 0;
  };
  SlotState Inspect(int slot) const;

 private:
  struct Slot {
    std::unique_ptr<platform::File> file;  // null: the slot is free
    std::string name;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t capacity = 0;       // 0: no buffer
    std::size_t valid = 0;          // bytes loaded, or bytes waiting to be written
    std::int64_t buffer_start = 0;  // file offset of buffer[0]
    std::int64_t position = 0;
    int mode = 0;
  };

  // file_table.cc
  Slot& SlotOrRaise(int slot);
  Slot* OpenSlot(int slot);
  int AllocateSlot();
  int OpenHost(std::string_view name, const std::string& host, int flags, bool writable);
  int CloseSlot(Slot& s);

  // file_table_io.cc
  void AllocateBuffer(Slot& s);
  static void FreeBuffer(Slot& s);
  int Fill(Slot& s);
  static int WriteBack(Slot& s);
  int ReadBuffered(Slot& s, void* dest, std::size_t n);
  int ReadDirect(Slot& s, void* dest, std::size_t n);
  int WriteBuffered(Slot& s, const void* src, std::size_t n);
  int WriteDirect(Slot& s, const void* src, std::size_t n);
  static std::int64_t LogicalSize(Slot& s);
  std::int64_t SeekWithin(int slot, std::int64_t offset, int origin, std::int64_t max);

  platform::FileSystem& fs_;
  platform::DosPaths paths_;
  std::vector<Slot> slots_;
  bool built_ = false;
  int next_unused_ = 0;  // slots at and above this index were never handed out
  int last_error_ = 0;
  int tab_size_ = kDefaultTabSize;
  std::string default_directory_;
  std::string current_drive_ = "C:";
  std::size_t buffer_limit_ = kBufferLimit;
  std::size_t allocation_limit_ = std::numeric_limits<std::size_t>::max();
};

// Closes a slot when it goes out of scope, so that every path out of a
// command or function that opened it (raised errors included) gives the
// slot back.
class SlotGuard {
 public:
  SlotGuard(FileTable& files, int slot) : files_(files), slot_(slot) {}
  ~SlotGuard() {
    if (slot_ >= 0) (void)files_.Close(slot_);
  }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  // Closes now and gives whether the close (and its write-back) succeeded.
  bool Close() {
    int slot = slot_;
    slot_ = -1;
    return files_.Close(slot) == 0;
  }

 private:
  FileTable& files_;
  int slot_;
};

}  // namespace kr::db

#endif  // KR_DB_FILE_TABLE_H_
