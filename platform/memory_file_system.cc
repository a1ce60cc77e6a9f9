// In-memory files and the fault-injecting wrapper.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/file_error.h"

namespace kr::platform {
namespace {

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent here, so a caller that looks
// for children has to leave "/" out.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// An open handle on bytes it shares with the file system's map. Shared ownership keeps the string
// alive after the map entry is deleted or replaced, and handles on the same string see each
// other's writes. The counter is shared as well, so a handle can still lower it after the file
// system is gone.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> data, bool writable, std::shared_ptr<int> open_files)
      : data_(std::move(data)), writable_(writable), open_files_(std::move(open_files)) {}
  ~MemoryFile() override {
    // Close has already lowered the count for a closed handle, so only one still open is counted
    // down here.
    if (open_) --*open_files_;
  }

  Result<std::size_t> ReadAt(std::int64_t offset, void* dest, std::size_t n) override {
    if (!open_ || offset < 0) return ErrorFromErrno("read", open_ ? EINVAL : EBADF);
    auto size = static_cast<std::int64_t>(data_->size());
    // Reading at or past the end gives zero bytes, not an error. The test also keeps the
    // subtraction below positive: in a 10-byte file, offset 8 with n = 5 copies 2 bytes.
    if (offset >= size) return std::size_t{0};
    std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(size - offset));
    std::memcpy(dest, data_->data() + offset, count);
    return count;
  }

  Result<std::size_t> WriteAt(std::int64_t offset, const void* src, std::size_t n) override {
    if (!open_ || !writable_ || offset < 0) return ErrorFromErrno("write", EBADF);
    auto end = static_cast<std::size_t>(offset) + n;
    // A write past the end fills the gap with zeros: 3 bytes at offset 10 of a 4-byte file make it
    // 13 bytes long, with bytes 4 to 9 zero.
    if (end > data_->size()) data_->resize(end, '\0');
    std::memcpy(data_->data() + offset, src, n);
    return n;
  }

  Result<std::int64_t> Size() override {
    if (!open_) return ErrorFromErrno("stat", EBADF);
    return static_cast<std::int64_t>(data_->size());
  }

  // Memory holds nothing a crash could lose.
  Status Sync() override {
    if (!open_) return ErrorFromErrno("sync", EBADF);
    return Status::Ok();
  }

  Status Close() override {
    if (!open_) return ErrorFromErrno("close", EBADF);
    open_ = false;
    --*open_files_;
    return Status::Ok();
  }

 private:
  std::shared_ptr<std::string> data_;
  bool writable_;
  bool open_ = true;
  std::shared_ptr<int> open_files_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : open_files_(std::make_shared<int>(0)) {
  directories_.insert("/");
}

// Relative and empty paths are refused here too, which matters because ParentOf would answer "/"
// for a name without a slash.
bool MemoryFileSystem::ParentIsDirectory(const std::string& path) const {
  return !path.empty() && path[0] == '/' && IsDirectory(ParentOf(path));
}

Result<std::unique_ptr<File>> MemoryFileSystem::Open(const std::string& path, bool writable) {
  if (IsDirectory(path)) return ErrorFromErrno("open " + path, EISDIR);
  auto it = files_.find(path);
  if (it == files_.end()) return ErrorFromErrno("open " + path, ENOENT);
  if (busy_.count(path) != 0) return ErrorFromErrno("open " + path, EBUSY);
  // The limit is tested last, so a missing or busy file is reported as such even when no handle is
  // left. The count rises only after every check has passed, and the new MemoryFile is then
  // responsible for lowering it.
  if (*open_files_ >= max_open_files_) return ErrorFromErrno("open " + path, EMFILE);
  ++*open_files_;
  return std::unique_ptr<File>(std::make_unique<MemoryFile>(it->second, writable, open_files_));
}

Status MemoryFileSystem::Create(const std::string& path) {
  if (IsDirectory(path)) return ErrorFromErrno("create " + path, EISDIR);
  if (!ParentIsDirectory(path)) return ErrorFromErrno("create " + path, ENOENT);
  auto it = files_.find(path);
  if (it != files_.end()) {
    it->second->clear();  // truncation is seen through open handles too
  } else {
    // No handle is opened, so neither the open-file count nor its limit plays a part in Create.
    files_[path] = std::make_shared<std::string>();
  }
  return Status::Ok();
}

Status MemoryFileSystem::Delete(const std::string& path) {
  if (IsDirectory(path)) return ErrorFromErrno("delete " + path, EISDIR);
  if (files_.erase(path) == 0) return ErrorFromErrno("delete " + path, ENOENT);
  return Status::Ok();
}

Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const std::string context = "rename " + from;
  if (IsDirectory(from)) return ErrorFromErrno(context, EISDIR);  // files only here
  auto it = files_.find(from);
  if (it == files_.end() || !ParentIsDirectory(to)) return ErrorFromErrno(context, ENOENT);
  // An existing target is never overwritten; that is left to Replace. Renaming a file to its own
  // name fails here as well, since `to` is then found.
  if (files_.count(to) != 0 || IsDirectory(to)) return ErrorFromErrno(context, EEXIST);
  // Only the pointer moves to the new name, so handles opened under the old one go on sharing the
  // same bytes. Inserting into a std::map leaves `it` valid for the erase that follows.
  files_[to] = it->second;
  files_.erase(it);
  return Status::Ok();
}

Status MemoryFileSystem::Replace(const std::string& from, const std::string& to) {
  const std::string context = "replace " + to + " by " + from;
  if (IsDirectory(from) || IsDirectory(to)) return ErrorFromErrno(context, EISDIR);
  auto it = files_.find(from);
  if (it == files_.end() || !ParentIsDirectory(to)) return ErrorFromErrno(context, ENOENT);
  // Comes after the lookup, so replacing a missing file by itself still gives ENOENT.
  if (from == to) return Status::Ok();
  Data data = it->second;  // open handles of the old `to` keep its contents
  files_.erase(it);
  files_[to] = std::move(data);
  return Status::Ok();
}

bool MemoryFileSystem::Exists(const std::string& path) { return files_.count(path) != 0; }

bool MemoryFileSystem::DirectoryExists(const std::string& path) { return IsDirectory(path); }

// Finds children by scanning every known path, as no tree is kept. With "/a/b" and "/a/b/c"
// present, listing "/a" gives just "b". Files come first and directories after them, each group in
// path order.
Result<std::vector<std::string>> MemoryFileSystem::ListDirectory(const std::string& path) {
  if (!IsDirectory(path)) {
    return ErrorFromErrno("list " + path, files_.count(path) ? ENOTDIR : ENOENT);
  }
  std::vector<std::string> names;
  auto add_if_child = [&](const std::string& p) {
    // Without the first test the root would be listed as a child of itself, with an empty name.
    if (p != "/" && ParentOf(p) == path) names.push_back(p.substr(p.rfind('/') + 1));
  };
  for (const auto& [p, data] : files_) add_if_child(p);
  for (const std::string& p : directories_) add_if_child(p);
  return names;
}

Status MemoryFileSystem::CreateDirectory(const std::string& path) {
  if (IsDirectory(path) || files_.count(path)) return ErrorFromErrno("mkdir " + path, EEXIST);
  if (!ParentIsDirectory(path)) return ErrorFromErrno("mkdir " + path, ENOENT);
  directories_.insert(path);
  return Status::Ok();
}

Status MemoryFileSystem::WriteFile(const std::string& path, std::string_view contents) {
  if (IsDirectory(path)) return ErrorFromErrno("write " + path, EISDIR);
  if (!ParentIsDirectory(path)) return ErrorFromErrno("write " + path, ENOENT);
  auto& data = files_[path];
  // operator[] has just added a null pointer if the path was new, and it must be filled before
  // use.
  if (!data) data = std::make_shared<std::string>();
  // Assigning into the existing string makes the new contents visible through open handles, unlike
  // Replace, which puts another string under the name.
  data->assign(contents);
  return Status::Ok();
}

std::string MemoryFileSystem::ReadFile(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : *it->second;
}

Result<std::int64_t> MemoryFileSystem::FreeSpace(const std::string& path) {
  if (!IsDirectory(path) && files_.count(path) == 0)
    return ErrorFromErrno("statvfs " + path, ENOENT);
  return free_space_;
}

// The mark belongs to the path and not to the file: it may be set before the file exists, it does
// not follow a rename, and it stops Open alone. Handles already open keep working.
void MemoryFileSystem::SetBusy(const std::string& path, bool busy) {
  if (busy) {
    busy_.insert(path);
  } else {
    busy_.erase(path);
  }
}

// ---- FaultyFileSystem ----

namespace internal {

// The counters and armed faults that a FaultyFileSystem shares with the files opened through it.
// The arrays are indexed by Op, with kCount giving their length, so a new operation has to be
// added before kCount.
struct FaultPlan {
  using Op = FaultyFileSystem::Op;
  static constexpr std::size_t kOps = static_cast<std::size_t>(Op::kCount);
  std::array<int, kOps> calls{};
  std::array<int, kOps> fail_at{};  // call number that fails; 0: none
  std::array<int, kOps> error{};
  int short_write_at = 0;
  std::size_t short_write_keep = 0;

  // Counts one call of `op`; gives the errno value it is to fail with, or 0.
  int Count(Op op) {
    auto i = static_cast<std::size_t>(op);
    // fail_at holds an absolute call number. calls is raised before the comparison and so starts
    // at 1, which is why 0 can stand for no fault. A fault fires once and is then cleared.
    if (++calls[i] != fail_at[i]) return 0;
    fail_at[i] = 0;
    return error[i];
  }
};

}  // namespace internal

namespace {

using internal::FaultPlan;
using Op = FaultyFileSystem::Op;

class FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> base, std::shared_ptr<FaultPlan> plan)
      : base_(std::move(base)), plan_(std::move(plan)) {}

  Result<std::size_t> ReadAt(std::int64_t offset, void* dest, std::size_t n) override {
    if (int e = plan_->Count(Op::kRead)) return ErrorFromErrno("read (injected)", e);
    return base_->ReadAt(offset, dest, n);
  }

  Result<std::size_t> WriteAt(std::int64_t offset, const void* src, std::size_t n) override {
    if (int e = plan_->Count(Op::kWrite)) return ErrorFromErrno("write (injected)", e);
    // Count has already included this write, so `call` is its own number. If an error and a short
    // write are armed for the same call, the error returns first and the short write never
    // happens, because the counter has moved past its number.
    int call = plan_->calls[static_cast<std::size_t>(Op::kWrite)];
    if (call == plan_->short_write_at) {
      plan_->short_write_at = 0;
      // A write no longer than short_write_keep goes through whole, yet still uses up the fault.
      n = std::min(n, plan_->short_write_keep);
    }
    return base_->WriteAt(offset, src, n);
  }

  Result<std::int64_t> Size() override {
    if (int e = plan_->Count(Op::kSize)) return ErrorFromErrno("stat (injected)", e);
    return base_->Size();
  }

  Status Sync() override {
    if (int e = plan_->Count(Op::kSync)) return ErrorFromErrno("sync (injected)", e);
    return base_->Sync();
  }

  Status Close() override {
    // The underlying file is closed even when a failure is about to be injected, so the injected
    // error leaves no handle open.
    Status closed = base_->Close();
    if (int e = plan_->Count(Op::kClose)) return ErrorFromErrno("close (injected)", e);
    return closed;
  }

  int NativeHandle() const override { return base_->NativeHandle(); }

 private:
  std::unique_ptr<File> base_;
  std::shared_ptr<FaultPlan> plan_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem& base)
    : base_(base), plan_(std::make_shared<FaultPlan>()) {}

void FaultyFileSystem::FailNth(Op op, int n, int error_number) {
  auto i = static_cast<std::size_t>(op);
  // Turns "n-th from now" into an absolute call number: after 3 writes, FailNth(Op::kWrite, 2)
  // stores 5 and the fifth write fails. Each operation has one slot, so arming it again replaces
  // the earlier fault.
  plan_->fail_at[i] = n > 0 ? plan_->calls[i] + n : 0;
  plan_->error[i] = error_number;
}

void FaultyFileSystem::ShortenNthWrite(int n, std::size_t keep) {
  plan_->short_write_at = n > 0 ? plan_->calls[static_cast<std::size_t>(Op::kWrite)] + n : 0;
  plan_->short_write_keep = keep;
}

int FaultyFileSystem::calls(Op op) const { return plan_->calls[static_cast<std::size_t>(op)]; }

Result<std::unique_ptr<File>> FaultyFileSystem::Open(const std::string& path, bool writable) {
  if (int e = plan_->Count(Op::kOpen)) return ErrorFromErrno("open (injected) " + path, e);
  auto file = base_.Open(path, writable);
  if (!file.ok()) return file.status();
  // The file receives the plan itself, not a copy, so faults armed after the open still reach it
  // and all files count into the same totals.
  return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(file).value(), plan_));
}

Status FaultyFileSystem::Create(const std::string& path) {
  if (int e = plan_->Count(Op::kCreate)) return ErrorFromErrno("create (injected) " + path, e);
  return base_.Create(path);
}

Status FaultyFileSystem::Delete(const std::string& path) {
  if (int e = plan_->Count(Op::kDelete)) return ErrorFromErrno("delete (injected) " + path, e);
  return base_.Delete(path);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // An injected failure returns before base_ is called, so the file keeps its old name, just as
  // the other path operations leave base_ untouched.
  if (int e = plan_->Count(Op::kRename)) return ErrorFromErrno("rename (injected) " + from, e);
  return base_.Rename(from, to);
}

Status FaultyFileSystem::Replace(const std::string& from, const std::string& to) {
  if (int e = plan_->Count(Op::kReplace)) return ErrorFromErrno("replace (injected) " + to, e);
  return base_.Replace(from, to);
}

Result<std::vector<std::string>> FaultyFileSystem::ListDirectory(const std::string& path) {
  if (int e = plan_->Count(Op::kList)) return ErrorFromErrno("list (injected) " + path, e);
  return base_.ListDirectory(path);
}

Result<std::int64_t> FaultyFileSystem::FreeSpace(const std::string& path) {
  if (int e = plan_->Count(Op::kFreeSpace)) return ErrorFromErrno("statvfs (injected) " + path, e);
  return base_.FreeSpace(path);
}

}  // namespace kr::platform
