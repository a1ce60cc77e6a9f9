// The overlay name area: a text area in the run-time program's data that a
// linked copy of the program fills with the name of the overlay it runs.
// The shipped program holds a marker there that starts with '.', found by
// the link tool (tamrel-link) as the only occurrence of its bytes in the file.
#ifndef KR_SHELL_LINKED_NAME_H_
#define KR_SHELL_LINKED_NAME_H_

#include <string>
#include <string_view>

namespace kr::shell {

// Room of the area, with the terminating zero.
inline constexpr int kLinkedNameRoom = 25;

// Whether this program is a linked copy: its area does not start with '.'.
bool IsLinked();
// The name in the area up to its zero (at most 24 bytes); "" when not linked.
std::string LinkedName();
// The overlay a linked copy runs: the name upper-cased, ".KVO" appended when
// it has no extension, `directory` put in front when it is not empty (with a
// separator when it has none at its end).
std::string LinkedOverlayPath(std::string_view name, std::string_view directory);

}  // namespace kr::shell

#endif  // KR_SHELL_LINKED_NAME_H_
