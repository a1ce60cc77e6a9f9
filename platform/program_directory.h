// Where the running program's own files are: the directory of its executable.
#ifndef KR_PLATFORM_PROGRAM_DIRECTORY_H_
#define KR_PLATFORM_PROGRAM_DIRECTORY_H_

#include <string>

namespace kr::platform {

// The host directory that holds the running executable, "." when unknown.
std::string ProgramDirectory();

}  // namespace kr::platform

#endif  // KR_PLATFORM_PROGRAM_DIRECTORY_H_
