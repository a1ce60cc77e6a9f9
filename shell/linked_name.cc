#include "shell/linked_name.h"

#include <cctype>

// In a section of its own so that it is easy to find with object tools; the
// link tool finds it by the marker. Volatile: the compiler must not fold the
// shipped contents into the readers below, since a linked copy differs.
extern "C" {
__attribute__((section(".kr_overlay_name"), used))
volatile char kr_overlay_name_area[kr::shell::kLinkedNameRoom] = ".@@$$$@@.";
}

namespace kr::shell {

bool IsLinked() { return kr_overlay_name_area[0] != '.'; }

std::string LinkedName() {
  std::string name;
  if (!IsLinked()) return name;
  for (int i = 0; i < kLinkedNameRoom - 1 && kr_overlay_name_area[i] != '\0'; ++i)
    name += kr_overlay_name_area[i];
  return name;
}

std::string LinkedOverlayPath(std::string_view name, std::string_view directory) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':')
    path += '/';
  for (char c : name) path += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.find('.') == std::string_view::npos) path += ".KVO";
  return path;
}

}  // namespace kr::shell
