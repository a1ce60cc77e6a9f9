// Procedure calls: the call stack, RETURN, nested runs and user functions.
#include <algorithm>

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/machine.h"

namespace kr::interp {

void Machine::PushFrame() {
  if (call_stack_.size() >= kMaxCallFrames) Raise(err::kTooManyProcedureCalls);
  call_stack_.push_back(CallFrame{ip, stmt_start, 0, call_level, run_state, regs.program_name});
  ++call_level;
}

void Machine::CallAt(int position) {
  PushFrame();
  JumpTo(position);
}

void Machine::ReturnOnce(int mode) {
  if (mode == 16) {  // RETURN TO MASTER
    if (!call_stack_.empty()) {
      call_stack_.resize(1);
    } else if (!overlay_stack_.empty()) {
      overlay_stack_.resize(1);
      ReturnFromOverlay();
      return;
    } else {
      run_state = -1;
      return;
    }
  }
  if (!call_stack_.empty()) {
    CallFrame f = std::move(call_stack_.back());
    call_stack_.pop_back();
    ip = f.return_ip;
    stmt_start = f.caller_stmt_start;
    run_state = f.run_state;
    regs.program_name = std::move(f.caller_name);
    call_level = f.level;
  } else if (!overlay_stack_.empty()) {
    ReturnFromOverlay();
  } else {
    run_state = -1;
  }
}

void Machine::RunNested(int position) {
  bool saved_eval_only = eval_only;
  eval_only = false;
  run_state = 0;
  CallAt(position);
  ++nested_runs_;
  RunStatements();
  --nested_runs_;
  run_state = 1;
  eval_only = saved_eval_only;
}

void Machine::RunHandler(int position) {
  int depth = stack.depth();
  const std::uint16_t* saved_ip = ip;
  RunNested(position);
  stack.Truncate(std::min(depth, stack.depth()));
  ip = saved_ip;
}

void Machine::CallFunction() {
  bool saved_has_resume = has_resume;
  const std::uint16_t* saved_resume_stmt = resume_stmt;
  const std::uint16_t* saved_resume_ip = resume_ip;
  const std::uint16_t* saved_start = stmt_start;
  const std::uint16_t* saved_ip = ip;
  RunNested(stack.PopInteger());
  has_resume = saved_has_resume;
  resume_stmt = saved_resume_stmt;
  resume_ip = saved_resume_ip;
  stmt_start = saved_start;
  ip = saved_ip;
}

void Machine::Unwind() {
  run_state = 0;
  while (run_state == 0) ReturnOnce(regs.stmt_mode);
  run_state = 1;
}

}  // namespace kr::interp
