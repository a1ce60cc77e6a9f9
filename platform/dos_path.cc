// DOS name resolution with case-insensitive lookup.
#include "platform/dos_path.h"

#include <algorithm>

#include "base/error_code.h"

namespace kr::platform {
namespace {

// Bytes outside a-z pass through unchanged whatever the locale, so accented letters match only
// byte for byte.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DosPaths::DosPaths(FileSystem& fs) : fs_(fs) {
  drives_['C' - 'A'].root =
      std::string(1, '/');  // not = "/": works around a GCC 12 -Wrestrict false alarm
}

void DosPaths::SetDriveRoot(char drive, std::string root) {
  if (!IsDriveLetter(drive)) return;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  Drive& d = drives_[AsciiUpper(drive) - 'A'];
  d.root = std::move(root);
  // The stored components were resolved below the previous root and need not exist below the new
  // one.
  d.current_dir.clear();
}

const DosPaths::Drive* DosPaths::FindDrive(char letter) const {
  if (!IsDriveLetter(letter)) return nullptr;
  const Drive& d = drives_[AsciiUpper(letter) - 'A'];
  // An empty root marks an unmapped letter, so callers have one null test for both a bad letter
  // and a drive without a root.
  return d.root.empty() ? nullptr : &d;
}

Status DosPaths::SetCurrentDrive(char drive) {
  if (FindDrive(drive) == nullptr) {
    return Status::Error(err::kOpenRefused, std::string("no root for drive ") + drive);
  }
  current_drive_ = AsciiUpper(drive);
  return Status::Ok();
}

// The root must not be empty, since back() is read from it; FindDrive guarantees that for its
// callers. Root "/" with DATA gives "/DATA", root "/mnt/d" gives "/mnt/d/DATA", and no components
// give the root itself.
std::string DosPaths::Join(const std::string& root, const std::vector<std::string>& components) {
  std::string path = root;
  for (const std::string& c : components) {
    if (path.back() != '/') path += '/';
    path += c;
  }
  return path;
}

// Finds the entry of host directory `dir` that `*name` denotes: an exact
// match, else the first case-insensitive match in byte order. Replaces *name
// with the entry's spelling and gives true, or gives false when there is none.
bool DosPaths::LookUp(const std::string& dir, std::string* name) const {
  // A name spelt exactly as on disk needs no directory listing: an exact
  // match wins anyway.
  std::string exact = dir.empty() || dir.back() == '/' ? dir + *name : dir + "/" + *name;
  if (fs_.Exists(exact) || fs_.DirectoryExists(exact)) return true;
  auto listing = fs_.ListDirectory(dir);
  // A directory that cannot be listed counts as holding no match, so Resolve keeps the spelling it
  // was given and goes on.
  if (!listing.ok()) return false;
  std::vector<std::string>& names = listing.value();
  if (std::find(names.begin(), names.end(), *name) != names.end()) return true;
  // The listing comes in no particular order; sorting makes the choice among case variants
  // repeatable. CUSTOMER.DBF comes before Customer.dbf because 'U' is a smaller byte than 'u'.
  std::sort(names.begin(), names.end());
  for (std::string& candidate : names) {
    if (EqualIgnoringCase(candidate, *name)) {
      *name = std::move(candidate);
      return true;
    }
  }
  return false;
}

// Picks the drive, then the starting directory, then takes one component per pass and looks it up
// below those already resolved. On an error the outputs may be partly filled, so callers use them
// only after an OK status.
Status DosPaths::Resolve(std::string_view dos_path, const Drive** drive,
                         std::vector<std::string>* components) const {
  char letter = current_drive_;
  // Only a letter before the colon selects a drive; "1:X" stays an ordinary component on the
  // current drive.
  if (dos_path.size() >= 2 && dos_path[1] == ':' && IsDriveLetter(dos_path[0])) {
    letter = dos_path[0];
    dos_path.remove_prefix(2);
  }
  *drive = FindDrive(letter);
  if (*drive == nullptr) {
    return Status::Error(err::kOpenRefused, std::string("no root for drive ") + letter);
  }
  // A bare "D:" is empty by now and so means drive D's current directory, not its root.
  if (dos_path.empty() || !IsSeparator(dos_path[0])) {
    *components = (*drive)->current_dir;
  } else {
    components->clear();
  }
  bool parent_exists = true;  // below a missing component no lookup can succeed
  while (!dos_path.empty()) {
    std::size_t end = 0;
    while (end < dos_path.size() && !IsSeparator(dos_path[end])) ++end;
    std::string part(dos_path.substr(0, end));
    // The last component has no separator after it, so end + 1 would pass the end of the view,
    // which remove_prefix does not allow.
    dos_path.remove_prefix(std::min(end + 1, dos_path.size()));
    // Leading, doubled and trailing separators yield empty parts, so "\DATA\\X\" resolves like
    // "\DATA\X".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!components->empty()) components->pop_back();
      continue;
    }
    if (part.size() > kMaxComponentBytes) {
      return Status::Error(err::kNameTooLong, "name component longer than 255 bytes");
    }
    // LookUp changes part to the spelling on disk, so the next pass searches the real directory;
    // without a match part stays as typed.
    if (parent_exists) parent_exists = LookUp(Join((*drive)->root, *components), &part);
    components->push_back(std::move(part));
  }
  return Status::Ok();
}

Result<std::string> DosPaths::ToHost(std::string_view dos_path) const {
  const Drive* drive;
  std::vector<std::string> components;
  Status s = Resolve(dos_path, &drive, &components);
  if (!s.ok()) return s;
  std::string host = Join(drive->root, components);
  // The limit applies to the joined host path, so the length of the drive's root counts too.
  if (host.size() > kMaxPathBytes) {
    return Status::Error(err::kNameTooLong, "path longer than 4095 bytes");
  }
  return host;
}

Status DosPaths::ChangeDirectory(std::string_view dos_dir) {
  const Drive* drive;
  std::vector<std::string> components;
  Status s = Resolve(dos_dir, &drive, &components);
  if (!s.ok()) return s;
  std::string host = Join(drive->root, components);
  if (host.size() > kMaxPathBytes) {
    return Status::Error(err::kNameTooLong, "path longer than 4095 bytes");
  }
  // Listing doubles as the test for a directory: it fails for a missing name and for a plain file
  // alike.
  if (!fs_.ListDirectory(host).ok()) {
    return Status::Error(err::kFileNotFound, "no directory " + host);
  }
  // Resolve gives out a pointer to const, so its distance from the start of the array finds the
  // writable entry. This comes after every check, so a failed change leaves the old directory in
  // place.
  drives_[drive - drives_.data()].current_dir = std::move(components);
  return Status::Ok();
}

std::string DosPaths::CurrentDirectory(char drive) const {
  if (!IsDriveLetter(drive)) return "\\";
  const std::vector<std::string>& dir = drives_[AsciiUpper(drive) - 'A'].current_dir;
  std::string text;
  for (const std::string& c : dir) {
    text += '\\';
    text += c;
  }
  // Each component brings its own leading backslash, so no components leave the text empty and the
  // root needs this special case.
  return text.empty() ? "\\" : text;
}

}  // namespace kr::platform
