// kvoasm: assembles the overlay text form into a .KVO file.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kvo_cli.h"

int main(int argc, char** argv) {
  return kr::kvo::RunKvoasm(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
