/*
 * Turns settings text into a map of normalised names and finds that text on the host. LoadProfile
 * reads the bytes through the FileSystem and hands them to Parse, which goes line by line and
 * stops at the first refusal. Parse and Get both form their keys with EntryKey, so any change to
 * the normalising must stay common to storing and lookup. ProfilePath only forms a path from the
 * environment and opens nothing.
 */
#include "platform/profile.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "base/error_code.h"

namespace kr::platform {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Parse splits lines at '\n', so no parsed name holds one and the joint stays unambiguous: "AB"
// with "C" cannot meet "A" with "BC". Section " Intl " and key "sCountry" give "INTL\nSCOUNTRY".
std::string EntryKey(std::string_view section, std::string_view key) {
  return Upper(Trim(section)) + '\n' + Upper(Trim(key));
}

Status Refuse(std::string_view origin, int line, std::string_view why) {
  return Status::Error(err::kReadFailed, "profile " + std::string(origin) + ", line " +
                                             std::to_string(line) + ": " + std::string(why));
}

}  // namespace

Result<Profile> Profile::Parse(std::string_view text, std::string_view origin) {
  if (text.size() > kProfileMaxBytes)
    return Status::Error(err::kReadFailed, "profile " + std::string(origin) + ": larger than " +
                                               std::to_string(kProfileMaxBytes) + " bytes");
  Profile p;
  std::optional<std::string> section;
  int number = 0;
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    // Without a further '\n', end is npos and substr takes the rest, so an unterminated last line
    // is still parsed.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Removed before the length check, so a CRLF line may also hold the full limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kProfileMaxLine) return Refuse(origin, number, "line too long");
    if (line.find('\0') != std::string_view::npos) return Refuse(origin, number, "NUL byte");
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      if (close == std::string_view::npos) return Refuse(origin, number, "section without ']'");
      // The line starts with '[', so close is at least 1. For "[Intl]" it is 5, and 4 characters
      // are taken from index 1.
      std::string_view name = Trim(line.substr(1, close - 1));
      if (name.empty()) return Refuse(origin, number, "empty section name");
      section = std::string(name);
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Refuse(origin, number, "not key=value");
    std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) return Refuse(origin, number, "empty key");
    if (!section) continue;  // before any section: never addressed
    // emplace leaves an existing entry alone, which makes the first value of a key win.
    p.entries_.emplace(EntryKey(*section, key), std::string(Trim(line.substr(equals + 1))));
  }
  return p;
}

std::optional<std::string> Profile::Get(std::string_view section, std::string_view key) const {
  auto it = entries_.find(EntryKey(section, key));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

Result<Profile> LoadProfile(FileSystem& fs, const std::string& path) {
  if (!fs.Exists(path)) return Profile();
  Result<std::unique_ptr<File>> file = fs.Open(path, false);
  if (!file.ok()) return file.status();
  // One byte more than the limit is asked for, so that a larger file is seen
  // as such by Parse instead of being cut.
  std::string text(kProfileMaxBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    Result<std::size_t> n = (*file)->ReadAt(static_cast<std::int64_t>(got), text.data() + got,
                                            text.size() - got);
    if (!n.ok()) return n.status();
    // A count of zero is the end of the file; a merely short read goes round the loop again.
    if (*n == 0) break;
    got += *n;
  }
  text.resize(got);
  return Profile::Parse(text, path);
}

std::string ProfilePath() {
  const char* explicit_path = std::getenv("KORVEL_WININI");
  if (explicit_path != nullptr && *explicit_path != '\0') return explicit_path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return std::string(home) + "/.config/korvel/win.ini";
}

}  // namespace kr::platform
