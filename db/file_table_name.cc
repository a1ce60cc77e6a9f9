// Building file names the way every table, index, memo and text file name is
// built.
#include <algorithm>

#include "base/error_code.h"
#include "db/file_table.h"
#include "platform/dos_path.h"

namespace kr::db {
namespace {

bool IsNameSeparator(char c) { return c == ':' || c == '\\' || c == '/'; }

// Whether every '\'-separated component after the drive fits the host.
bool FitsHost(std::string_view name, std::size_t drive_length) {
  if (name.size() > platform::kMaxPathBytes) return false;
  std::size_t run = 0;
  for (char c : name.substr(drive_length)) {
    run = c == '\\' ? 0 : run + 1;
    if (run > platform::kMaxComponentBytes) return false;
  }
  return true;
}

}  // namespace

// The length limits are the host's (255 bytes a component, 4095 a name), not
// DOS's short ones, so no prefix is cut and no long name refused before the
// host would refuse it.
int FileTable::NameBuild(std::string& dest, std::string_view prefix, std::string_view default_ext,
                         std::string_view name, int name_length) {
  name = name.substr(0, static_cast<std::size_t>(std::max(name_length, 0)));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);

  std::string result;
  if (!prefix.empty() && std::none_of(name.begin(), name.end(), IsNameSeparator)) {
    result = prefix;
  }
  result += name;
  // The extension test looks at the file-name part only, so a directory with
  // a dot in its name does not suppress the default extension.
  auto file_part = std::find_if(result.rbegin(), result.rend(), IsNameSeparator).base();
  if (std::find(file_part, result.end(), '.') == result.end()) result += default_ext;

  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!result.empty() && result[0] == '\\') {
    result.insert(0, current_drive_);
  } else if (!result.empty() && (result[0] == '/' || result[0] == ':')) {
    result.replace(0, 1, current_drive_);
  }
  std::size_t drive_length = result.size() >= 2 && result[1] == ':' ? 2 : 0;
  for (std::size_t i = drive_length; i < result.size(); ++i) {
    if (IsNameSeparator(result[i])) result[i] = '\\';
  }
  if (!FitsHost(result, drive_length)) return last_error_ = err::kNameTooLong;
  dest = std::move(result);
  return 0;
}

}  // namespace kr::db
