/*
 * Asks the kernel for the link to the running executable and for the working directory, and
 * returns a fixed fallback when a call fails.
 */
#include "platform/process_paths.h"

#include <unistd.h>

namespace kr::platform {

std::string ProgramDirectory() {
  char buf[4096];
  // readlink writes no terminating NUL, so the string is built from the returned count.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string WorkingDirectory() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

std::string WorkingDirectoryAsDos() {
  std::string dos = WorkingDirectory();
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

}  // namespace kr::platform
