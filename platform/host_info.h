// What the host tells about itself: its environment variables and the memory
// it still has free.
#ifndef KR_PLATFORM_HOST_INFO_H_
#define KR_PLATFORM_HOST_INFO_H_

#include <optional>
#include <string>

namespace kr::platform {

// The value of the process environment's variable `name`, or nothing when it
// is not set. Names are matched exactly, as the host does.
std::optional<std::string> EnvironmentVariable(const std::string& name);

// The memory the host can still give programs, in bytes (MemAvailable of
// /proc/meminfo), or nothing when that cannot be read. The file is read with
// bounded lines.
std::optional<double> AvailableMemory();

}  // namespace kr::platform

#endif  // KR_PLATFORM_HOST_INFO_H_
