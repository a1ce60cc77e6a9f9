// kvodis: prints a .KVO file in the text form that kvoasm reads.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kvo_cli.h"

int main(int argc, char** argv) {
  return kr::kvo::RunKvodis(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
