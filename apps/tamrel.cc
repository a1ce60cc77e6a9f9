// tamrel: runs a compiled overlay.
#include "shell/tamrel_main.h"

int main(int argc, char** argv) { return kr::shell::TamrelMain(argc, argv); }
