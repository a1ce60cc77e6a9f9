// The run-time program's entry: options, set-up, the run and the orderly end.
#ifndef KR_SHELL_TAMREL_MAIN_H_
#define KR_SHELL_TAMREL_MAIN_H_

namespace kr::shell {

// Exit status: 0 normal end (end of code, QUIT); 1 ended by a run-time error
// (Abort or a fatal error); 2 the input script ran out while the program
// waited for input; 255 a system error or an overlay that cannot be loaded.
int TamrelMain(int argc, char** argv);

}  // namespace kr::shell

#endif  // KR_SHELL_TAMREL_MAIN_H_
