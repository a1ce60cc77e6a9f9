// The file-system seam: the only way the system reaches host files. The POSIX
// implementation serves real runs; the in-memory one and the fault-injecting
// wrapper serve tests (platform/memory_file_system.h).
//
// Paths here are host paths ("/data/customer.dbf"); the DOS-style names that
// programs use are mapped to them by platform/dos_path.h. Names are bytes:
// no code-page conversion happens on the way to the host.
//
// Failures are Status values whose code is the run-time error number the
// failure stands for (platform/file_error.h): 79 not found, 38 too many open
// files, 29 sharing or lock violation, 84 name too long, 10 anything else.
#ifndef KR_PLATFORM_FILE_SYSTEM_H_
#define KR_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

namespace kr::platform {

// An open host file. Every transfer names its offset: there is no file
// position. Not safe for use from several threads.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at offset into dest and returns the count read, which
  // is less than n only at the end of the file (0 at or past it).
  virtual Result<std::size_t> ReadAt(std::int64_t offset, void* dest, std::size_t n) = 0;
  // Writes n bytes at offset, extending the file (with zeros over any gap) as
  // needed, and returns the count written: less than n only when the disk is
  // full. Fails on a file opened read-only.
  virtual Result<std::size_t> WriteAt(std::int64_t offset, const void* src, std::size_t n) = 0;
  virtual Result<std::int64_t> Size() = 0;
  // Makes every byte written so far durable: once it returns OK the contents
  // survive a crash of the host.
  virtual Status Sync() = 0;
  // Closes the file; every later call fails. The destructor closes a file not
  // closed yet and ignores the outcome.
  virtual Status Close() = 0;
  // The host's handle number for the file, or -1 when there is none.
  virtual int NativeHandle() const { return -1; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file (not a directory) for reading, and for writing too
  // when `writable`. No sharing mode is requested.
  virtual Result<std::unique_ptr<File>> Open(const std::string& path, bool writable) = 0;
  // Creates a normal file, or truncates an existing one to length 0.
  virtual Status Create(const std::string& path) = 0;
  // Removes a file (not a directory). Open handles keep working.
  virtual Status Delete(const std::string& path) = 0;
  // Renames a file or directory. Never replaces: when `to` exists it fails
  // and both stay as they were.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Renames the file `from` to `to`, replacing a file at `to` in one step:
  // whoever opens `to` sees either the old file or the new one, never
  // neither. The new name is durable when it returns OK. When it fails both
  // stay as they were. Files only; a directory at `to` is refused.
  virtual Status Replace(const std::string& from, const std::string& to) = 0;
  // Whether a file (not a directory) exists at path.
  virtual bool Exists(const std::string& path) = 0;
  // True when `path` names a directory.
  virtual bool DirectoryExists(const std::string& path) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  virtual Result<std::vector<std::string>> ListDirectory(const std::string& path) = 0;
  virtual Status CreateDirectory(const std::string& path) = 0;
  // The bytes that can still be written on the volume that holds `path` (a
  // file or a directory), as the host grants them to this program.
  virtual Result<std::int64_t> FreeSpace(const std::string& path) = 0;
};

}  // namespace kr::platform

#endif  // KR_PLATFORM_FILE_SYSTEM_H_
