// The file table's slots: building, opening, creating and closing, and the
// operations on names (delete, rename, exists and the default-directory forms).
#include "db/file_table.h"

#include "base/error_code.h"
#include "base/run_error.h"

namespace kr::db {
namespace {

// The last error of a refused open: the four numbers that name a reason
// pass through, anything else is "the system refused".
int OpenError(const Status& s) {
  switch (s.code()) {
    case err::kFileNotFound:
    case err::kNoFileSlot:
    case err::kSharingViolation:
    case err::kNameTooLong:
      return s.code();
    default:
      return err::kOpenRefused;
  }
}

// The last error of a refused delete or rename.
int NameError(const Status& s) {
  return s.code() == err::kNameTooLong ? err::kNameTooLong : err::kFileNotFound;
}

bool NamesDriveOrRoot(std::string_view path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() >= 2 && path[1] == ':');
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t sep = path.find_last_of(":\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace

FileTable::FileTable(platform::FileSystem& fs) : fs_(fs), paths_(fs) {}

FileTable::~FileTable() { CloseAll(); }

void FileTable::Build(int slot_count) {
  CloseAll();
  slots_.clear();
  slots_.resize(slot_count > 0 ? static_cast<std::size_t>(slot_count) : 0);
  next_unused_ = 0;
  built_ = true;
}

FileTable::Slot& FileTable::SlotOrRaise(int slot) {
  if (slot < 0 || slot >= slot_count()) Raise(err::kBadFileSlot);
  return slots_[static_cast<std::size_t>(slot)];
}

FileTable::Slot* FileTable::OpenSlot(int slot) {
  if (slot < 0 || slot >= slot_count()) return nullptr;
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  return s.file ? &s : nullptr;
}

int FileTable::AllocateSlot() {
  if (next_unused_ < slot_count()) return next_unused_++;
  for (int i = 0; i < slot_count(); ++i) {
    if (!slots_[static_cast<std::size_t>(i)].file) return i;
  }
  return -1;
}

int FileTable::OpenHost(std::string_view name, const std::string& host, int flags, bool writable) {
  auto file = fs_.Open(host, writable);
  if (!file.ok()) {
    last_error_ = OpenError(file.status());
    return -1;
  }
  int slot = AllocateSlot();
  if (slot < 0) {
    (void)file.value()->Close();  // the handle must not stay open
    last_error_ = err::kNoFileSlot;
    return -1;
  }
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  s = Slot{};
  s.file = std::move(file).value();
  s.name = std::string(name);
  s.mode = flags & 0xFF;
  if (s.mode & (kModeReadAhead | kModeWriteBehind)) {
    AllocateBuffer(s);
    if (s.mode & kModeReadAhead) {
      if (int e = Fill(s)) last_error_ = e;
    }
  }
  return slot;
}

int FileTable::Open(std::string_view path, int flags) {
  if (!built_) return -1;
  auto host = paths_.ToHost(path);
  if (!host.ok()) {
    last_error_ = OpenError(host.status());
    return -1;
  }
  return OpenHost(path, host.value(), flags, (flags & (kModeRead | kModeWrite)) != 0);
}

int FileTable::Create(std::string_view path, int flags) {
  if (!built_) return -1;
  flags &= ~kModeCreateCleared;
  auto host = paths_.ToHost(path);
  if (!host.ok()) {
    last_error_ = host.status().code() == err::kNameTooLong ? err::kNameTooLong : err::kOpenRefused;
    return -1;
  }
  if (!fs_.Create(host.value()).ok()) {
    last_error_ = err::kOpenRefused;
    return -1;
  }
  // Kept: the new file is reopened for writing only when bit 1 asks for it.
  return OpenHost(path, host.value(), flags, (flags & kModeWrite) != 0);
}

// Gives 0, or -1 when pending bytes could not be written or the host refused
// the close. The slot is free afterwards either way.
int FileTable::CloseSlot(Slot& s) {
  int result = WriteBack(s) == 0 ? 0 : -1;
  std::unique_ptr<platform::File> file = std::move(s.file);
  s = Slot{};
  if (!file->Close().ok()) result = -1;
  return result;
}

int FileTable::Close(int slot) {
  if (slot < 0 || slot >= slot_count()) return 0;
  Slot* s = OpenSlot(slot);
  if (s == nullptr) return -1;  // as the host refuses to close a handle that is not open
  if (CloseSlot(*s) != 0) {
    last_error_ = err::kWriteFailed;
    return -1;
  }
  return 0;
}

void FileTable::CloseAll() {
  for (Slot& s : slots_) {
    if (s.file) (void)CloseSlot(s);
  }
}

platform::File* FileTable::Handle(int slot) {
  Slot* s = OpenSlot(slot);
  return s == nullptr ? nullptr : s->file.get();
}

void FileTable::CheckSlot(int slot) const {
  if (slot < 0 || slot >= slot_count() || !slots_[static_cast<std::size_t>(slot)].file) {
    Raise(err::kNoFileSlot);
  }
}

FileTable::SlotState FileTable::Inspect(int slot) const {
  SlotState state;
  if (slot < 0 || slot >= slot_count()) return state;
  const Slot& s = slots_[static_cast<std::size_t>(slot)];
  if (!s.file) return state;
  state.open = true;
  state.name = s.name;
  state.mode = s.mode;
  state.capacity = s.capacity;
  state.valid = s.valid;
  state.buffer_start = s.buffer_start;
  state.position = s.position;
  return state;
}

int FileTable::Delete(std::string_view path) {
  auto host = paths_.ToHost(path);
  Status s = host.ok() ? fs_.Delete(host.value()) : host.status();
  if (!s.ok()) return last_error_ = NameError(s);
  return 0;
}

int FileTable::Rename(std::string_view old_path, std::string_view new_path) {
  auto from = paths_.ToHost(old_path);
  auto to = paths_.ToHost(new_path);
  Status s = !from.ok() ? from.status()
             : !to.ok() ? to.status()
                        : fs_.Rename(from.value(), to.value());
  if (!s.ok()) return last_error_ = NameError(s);
  return 0;
}

int FileTable::Replace(std::string_view old_path, std::string_view new_path) {
  auto from = paths_.ToHost(old_path);
  auto to = paths_.ToHost(new_path);
  Status s = !from.ok() ? from.status()
             : !to.ok() ? to.status()
                        : fs_.Replace(from.value(), to.value());
  if (!s.ok()) return last_error_ = NameError(s);
  return 0;
}

int FileTable::Sync(int slot) {
  Slot* s = OpenSlot(slot);
  if (s == nullptr || WriteBack(*s) != 0 || !s->file->Sync().ok()) {
    return last_error_ = err::kWriteFailed;
  }
  return 0;
}

bool FileTable::Exists(std::string_view path) {
  auto host = paths_.ToHost(path);
  return host.ok() && fs_.Exists(host.value());
}

int FileTable::CreateInDefault(std::string_view path, int flags) {
  // Deliberately differs from a plain concatenation: a name that already
  // gives its drive or root would not survive having a directory put in front.
  if (default_directory_.size() < 2 || NamesDriveOrRoot(path)) return Create(path, flags);
  return Create(default_directory_ + std::string(path), flags);
}

int FileTable::OpenInDefault(std::string& path, int flags) {
  int slot = Open(path, flags);
  if (slot >= 0 || default_directory_.size() < 2) return slot;
  std::string other = default_directory_ + std::string(FileNamePart(path));
  slot = Open(other, flags);
  if (slot >= 0) path = std::move(other);
  return slot;
}

bool FileTable::ExistsInDefault(std::string_view path) {
  if (Exists(path)) return true;
  return default_directory_.size() >= 2 &&
         Exists(default_directory_ + std::string(FileNamePart(path)));
}

}  // namespace kr::db
