// An external merge sort of fixed-size entries: a key, a record number and
// an optional payload carried along (SORT carries the whole record, so the
// records are written in key order without being read a second time). The
// entries are gathered in memory runs; a run that fills its share of memory
// is sorted and written to a temporary file "t1$.nnn"; runs are merged four
// at a time into "ot$.nnn" files until four or fewer are left, and those are
// merged while the caller reads the entries back. When everything fits one
// run no file is made at all.
//
// Equal keys come out in record-number order (ascending, whatever the
// comparator), so a sort is stable when records are added in their order.
//
// A run file holds per entry the record number (4 bytes, little-endian),
// the key and the payload. Temporary names skip names that exist; every
// temporary file is deleted when the sort ends, on every path.
#ifndef KR_DB_EXTERNAL_SORT_H_
#define KR_DB_EXTERNAL_SORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "db/file_table.h"

namespace kr::db {

// Compares two keys of the sort's key length: negative, 0 or positive;
// `context` is the one given with the function.
using SortKeyCompareFn = int (*)(const void* context, std::string_view a, std::string_view b);

// How the sort orders its keys: by `compare`, or without one as unsigned
// bytes.
struct SortKeyOrder {
  SortKeyCompareFn compare = nullptr;
  const void* context = nullptr;  // must outlive the sort
  // `compare` orders keys that hold no zero byte as their bytes do: a memory
  // run whose keys hold none is sorted by bytes (much faster).
  bool bytes_without_zero = false;
};

struct ExternalSortOptions {
  // Put in front of the temporary files' names (a directory with its
  // separator). Default none: the current directory.
  std::string temp_directory;
  // Bytes of entries (key and payload) one memory run holds (default 16 MiB).
  std::size_t run_bytes = std::size_t{16} << 20;
  // Called with the number of entries added so far after each run written,
  // after each merge, and when Finish ends.
  std::function<void(std::uint64_t entries)> progress;
};

class ExternalSort {
 public:
  // REQUIRES: `files` outlives the sort.
  ExternalSort(FileTable& files, std::size_t key_length, std::size_t payload_length,
               SortKeyOrder order, ExternalSortOptions options = {});
  ~ExternalSort();  // closes and deletes every temporary file
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // Adds one entry. REQUIRES: key.size() == key_length and payload.size() ==
  // payload_length; Finish not called yet. An entry too large for a run
  // file (above 65535 bytes with its record number) gives 9; file errors of
  // a run written meanwhile are given as the file table reports them.
  Status Add(std::string_view key, std::uint32_t record, std::string_view payload = {});
  // Makes room for about `entries` entries in memory at once (no more than
  // a run holds), so that gathering does not move them while it grows.
  void Reserve(std::uint64_t entries);
  // Sorts what is left and merges the run files down; afterwards Next gives
  // the entries in order.
  Status Finish();
  // The next entry in order: true, or false after the last one. The
  // payload is set only when `payload` is given.
  Result<bool> Next(std::string& key, std::uint32_t& record, std::string* payload = nullptr);

  std::uint64_t count() const { return count_; }
  // Run files written from memory runs, and merge files written.
  std::size_t runs_written() const { return runs_written_; }
  std::size_t merges_written() const { return merges_written_; }

  class Stream;  // a sorted sequence of entries (external_sort.cc)

 private:
  struct Batch;
  Status SpillBatch();
  Result<std::string> TempName(const char* stem);
  Status WriteRun(Stream& in, const char* stem);
  Result<std::unique_ptr<Stream>> OpenRun(const std::string& name);
  Status MergeDown();
  void Progress() const {
    if (options_.progress) options_.progress(count_);
  }

  FileTable& files_;
  std::size_t key_length_;
  std::size_t payload_length_;
  SortKeyOrder order_;
  ExternalSortOptions options_;
  std::unique_ptr<Batch> batch_;
  std::vector<std::string> temps_;  // every temporary file made, deleted at the end
  std::vector<std::string> runs_;   // runs waiting to be merged
  std::unique_ptr<Stream> out_;     // after Finish
  std::uint64_t count_ = 0;
  std::size_t runs_written_ = 0;
  std::size_t merges_written_ = 0;
  int next_temp_ = 0;
  std::string data_;  // Next's scratch: key and payload
};

}  // namespace kr::db

#endif  // KR_DB_EXTERNAL_SORT_H_
