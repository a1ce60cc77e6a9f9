/*
 * Keeps the open memo files in a fixed array of owning pointers, where a null element is a free
 * entry. Opening fills the first null element and lends out its pointer. Closing finds the entry
 * by that address and destroys the object, after which the caller's pointer dangles.
 */
#include "db/dbt_file_set.h"

#include <algorithm>

#include "base/error_code.h"

namespace kr::db {

Result<DbtFile*> DbtFileSet::Open(std::string path, int flags) {
  auto free = std::find(entries_.begin(), entries_.end(), nullptr);
  if (free == entries_.end()) {
    files_.last_error() = err::kNoFileSlot;
    return Status::Error(err::kNoFileSlot);
  }
  auto opened = DbtFile::OpenForTable(files_, std::move(path), flags);
  if (!opened.ok()) return opened.status();
  *free = std::move(opened).value();
  return free->get();
}

Status DbtFileSet::Close(DbtFile* dbt) {
  // Without the test of e, a null dbt would match a free entry.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [dbt](const std::unique_ptr<DbtFile>& e) { return e && e.get() == dbt; });
  if (it == entries_.end()) return Status::Error(err::kNoTable);
  Status s = (*it)->Close();
  it->reset();
  return s;
}

void DbtFileSet::CloseAll() {
  for (auto& e : entries_) {
    if (e) (void)e->Close();
    e.reset();
  }
}

int DbtFileSet::open_count() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const std::unique_ptr<DbtFile>& e) { return e != nullptr; }));
}

}  // namespace kr::db
