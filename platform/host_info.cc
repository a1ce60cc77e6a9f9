/*
 * Looks up facts about the host on request and reports a missing one as an empty optional, so an
 * unset variable stays distinct from one set to an empty string.
 */
#include "platform/host_info.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace kr::platform {
namespace {

constexpr int kMaxMeminfoLines = 64;
constexpr std::size_t kMaxMeminfoLine = 128;
constexpr std::string_view kAvailableKey = "MemAvailable:";

}  // namespace

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<double> AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  for (int i = 0; i < kMaxMeminfoLines && std::getline(in, line); ++i) {
    if (line.size() > kMaxMeminfoLine || line.rfind(kAvailableKey, 0) != 0) continue;
    double kib = 0;
    bool digits = false;
    // Skips the padding before the number and stops at the first character after it: "  2048 kB"
    // gives 2048, returned below as 2097152 bytes.
    for (char c : line.substr(kAvailableKey.size())) {
      if (c >= '0' && c <= '9') {
        kib = kib * 10 + (c - '0');
        digits = true;
      } else if (digits) {
        break;
      }
    }
    if (digits) return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace kr::platform
