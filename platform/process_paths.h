// Where the process stands: the directory of its executable (where the
// program's own files are) and its working directory.
#ifndef KR_PLATFORM_PROCESS_PATHS_H_
#define KR_PLATFORM_PROCESS_PATHS_H_

#include <string>

namespace kr::platform {

// The host directory that holds the running executable, "." when unknown.
std::string ProgramDirectory();

// The process's working directory as a host path, "/" when unknown.
std::string WorkingDirectory();

// The same as a name on drive C: (C: being the host's root): "\tmp\work".
std::string WorkingDirectoryAsDos();

}  // namespace kr::platform

#endif  // KR_PLATFORM_PROCESS_PATHS_H_
