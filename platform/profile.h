// The profile: the one settings file of the host that programs read through
// GETENV("section;key"). It is a text file of sections and entries:
//
//   ; a comment line (also '#')
//   [Intl]
//   sCountry=United Kingdom
//
// Section and key names match without regard to ASCII case and ignore the
// blanks around them; a value is the text after the first '=' with the blanks
// around it removed. The first entry of a key in a section wins; a section
// that appears twice continues where it left off. Lines before any section
// header belong to no section and are never found.
//
// The file comes from outside and is never trusted: it is read whole up to a
// bounded size, lines are bounded, and anything else that is not a section
// header, an entry, a comment or a blank line is refused. Every refusal is
// error 43 with a context text naming the file and the line.
#ifndef KR_PLATFORM_PROFILE_H_
#define KR_PLATFORM_PROFILE_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_system.h"

namespace kr::platform {

inline constexpr std::size_t kProfileMaxBytes = 64 * 1024;  // a larger file is refused
inline constexpr std::size_t kProfileMaxLine = 1024;        // bytes of one line, its end excluded

class Profile {
 public:
  // Parses profile text; `origin` names it in error contexts. Refuses (43) a
  // text over kProfileMaxBytes, a line over kProfileMaxLine, a NUL byte, a
  // section header without its ']', an empty section or key name, and a line
  // that is neither blank, a comment, a header nor "key=value".
  static Result<Profile> Parse(std::string_view text, std::string_view origin);

  // The value of `key` in `section`, or nothing when either is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

 private:
  // Upper-cased "SECTION" + '\n' + "KEY" -> value.
  std::map<std::string, std::string> entries_;
};

// Reads and parses the profile at host path `path`. A missing file gives an
// empty profile (every lookup misses), as an absent settings file does on the
// host; any other read failure is the file system's error.
Result<Profile> LoadProfile(FileSystem& fs, const std::string& path);

// Where the host keeps the profile: $KORVEL_WININI when set and not empty,
// else $HOME/.config/korvel/win.ini; "" when neither variable is set.
std::string ProfilePath();

}  // namespace kr::platform

#endif  // KR_PLATFORM_PROFILE_H_
