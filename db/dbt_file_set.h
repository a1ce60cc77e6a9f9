// The open memo files of the table layer: at most kMaxOpenDbtFiles at once.
// A table's memo file lives here from the table's open to its close; the
// table holds the pointer Open gives.
#ifndef KR_DB_DBT_FILE_SET_H_
#define KR_DB_DBT_FILE_SET_H_

#include <array>
#include <memory>
#include <string>

#include "base/status.h"
#include "db/dbt_file.h"
#include "db/file_table.h"

namespace kr::db {

inline constexpr int kMaxOpenDbtFiles = 10;

class DbtFileSet {
 public:
  // REQUIRES: `files` outlives the set.
  explicit DbtFileSet(FileTable& files) : files_(files) {}

  // Opens a table's memo file as DbtFile::OpenForTable does, in a free entry.
  // 38 (also the file table's last error) when every entry is in use.
  Result<DbtFile*> Open(std::string path, int flags = kModeRead | kModeWrite);
  // Closes and frees the entry of `dbt` as DbtFile::Close does (26, 8). 11
  // for a pointer that is not an open entry of this set.
  Status Close(DbtFile* dbt);
  // Closes every open entry, reporting nothing.
  void CloseAll();
  int open_count() const;

 private:
  FileTable& files_;
  std::array<std::unique_ptr<DbtFile>, kMaxOpenDbtFiles> entries_;
};

}  // namespace kr::db

#endif  // KR_DB_DBT_FILE_SET_H_
