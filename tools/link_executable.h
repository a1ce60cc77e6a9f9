// tamrel-link: makes a linked copy of the run-time program, one that starts
// a named overlay by itself. The copy is the program's file with the overlay
// name and a zero written over the marker of its overlay name area; every
// other byte is unchanged.
#ifndef KR_TOOLS_LINK_EXECUTABLE_H_
#define KR_TOOLS_LINK_EXECUTABLE_H_

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kr::link {

// What the overlay name area of the shipped program starts with.
inline constexpr std::string_view kNameMarker = ".@@$$$@@.";
inline constexpr std::size_t kNameRoom = 25;  // with the zero

// "" when `name` can go into the area: 1 to 24 bytes of letters, digits and
// "_-$.", not starting with '.', no directory. Otherwise what is wrong.
std::string CheckOverlayName(std::string_view name);

// Writes `name` and a zero over the marker in `image`. False, with `why`,
// when the marker is not in the image exactly once.
bool LinkImage(std::string& image, std::string_view name, std::string* why);

// tamrel-link [--runtime PROGRAM] OVERLAY OUTPUT: 0 when OUTPUT was written
// (through a temporary file in its directory, then renamed, with the
// program's permissions), 1 on an error (OUTPUT is left as it was), 2 on bad
// usage. Without --runtime the tamrel beside `self_directory` is copied.
int RunTamrelLink(const std::vector<std::string>& args, const std::string& self_directory,
                  std::ostream& out, std::ostream& err);

}  // namespace kr::link

#endif  // KR_TOOLS_LINK_EXECUTABLE_H_
