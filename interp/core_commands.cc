#include "interp/core_commands.h"

#include "interp/machine.h"

namespace kr::interp {
namespace {

int Nothing(Machine&) { return kContinue; }

// Converts the top value to text and drops it.
int Evaluate(Machine& m) {
  m.ValueToText();
  return kContinue;
}

int Return(Machine& m) {
  bool to_master = m.regs.stmt_mode == 16;
  m.ReturnOnce(m.regs.stmt_mode);
  // Back in the main program from inside a handler or function: the native
  // calls of those nested runs are abandoned too.
  if (to_master && m.nested_runs() > 0 && m.run_state == 1) {
    m.has_resume = false;
    throw RecoveryJump{};
  }
  return (m.run_state == 0 || m.run_state == -1) ? kLeaveRun : kNextStatement;
}

int Do(Machine& m) {
  m.run_state = 1;
  m.CallAt(m.stack.PopInteger());
  return kNextStatement;
}

int Quit(Machine&) { throw ProgramEnd{ProgramEnd::kQuit, " "}; }

int Retry(Machine& m) {
  if (m.has_resume) m.resume_ip = m.resume_stmt;
  m.Unwind();
  m.ip = m.stmt_start;
  throw RecoveryJump{};
}

int Resume(Machine& m) {
  m.Unwind();
  throw RecoveryJump{};
}

int DoFile(Machine& m) {
  m.CallOverlay(m.regs.file_name);
  return kNextStatement;
}

int NoOpTrap(Machine& m) {
  m.NoOpTrap();
  return kContinue;
}

int Beep(Machine& m) {
  m.frontend.Beep();
  return kContinue;
}

int Clear(Machine& m) {
  m.frontend.ClearConsole();
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {9, Return},     // RETURN
    {12, Beep},      // beep
    {13, Clear},     // CLEAR
    {15, Clear},     // CLEAR
    {22, Evaluate},  // evaluate and discard
    {32, Nothing},   {34, Nothing},  {45, Nothing},  {67, Nothing},
    {88, Nothing},   {106, Nothing}, {129, Nothing}, {48, Do},  // DO
    {68, Quit},                                                 // QUIT
    {80, Quit},                                                 // QUIT
    {97, Resume},     // continue after the failing statement
    {105, Retry},     // execute the failing statement again
    {119, DoFile},    // DO another overlay file
    {123, NoOpTrap},  // no-op trap
};

}  // namespace

std::span<const CommandRow> CoreCommands() { return kRows; }

}  // namespace kr::interp
