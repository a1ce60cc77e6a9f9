// tamrel-link: writes a copy of tamrel that runs a named overlay.
#include <iostream>
#include <string>
#include <vector>

#include "platform/process_paths.h"
#include "tools/link_executable.h"

int main(int argc, char** argv) {
  return kr::link::RunTamrelLink(std::vector<std::string>(argv + 1, argv + argc),
                                 kr::platform::ProgramDirectory(), std::cout, std::cerr);
}
