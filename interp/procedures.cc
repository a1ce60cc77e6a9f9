// Procedure calls: the call stack, RETURN, nested runs and user functions.
#include <algorithm>
#include <cctype>
#include <string>

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "interp/statement_shapes.h"

namespace kr::interp {

void Machine::SetProgramName(std::string_view name) {
  if (call_depth_ > 0) {
    CallFrame& top = call_stack_[call_depth_ - 1];
    if (!top.name_saved) {
      top.caller_name.swap(regs.program_name);
      top.name_saved = true;
    }
  }
  regs.program_name.assign(name);
}

void Machine::ReturnOnce(int mode) {
  if (mode == 16) {  // RETURN TO MASTER
    if (call_depth_ > 0) {
      // The frames above the first go without their returns: the name the
      // main program had is the one kept by the lowest frame that kept one.
      CallFrame& first = call_stack_[0];
      for (int i = 1; i < call_depth_ && !first.name_saved; ++i) {
        if (call_stack_[i].name_saved) {
          first.caller_name.swap(call_stack_[i].caller_name);
          first.name_saved = true;
        }
      }
      call_depth_ = 1;
    } else if (!overlay_stack_.empty()) {
      overlay_stack_.resize(1);
      ReturnFromOverlay();
      return;
    } else {
      run_state = -1;
      return;
    }
  }
  if (call_depth_ > 0) {
    CallFrame& f = call_stack_[--call_depth_];
    ip = f.return_ip;
    stmt_start = f.caller_stmt_start;
    run_state = f.run_state;
    if (f.name_saved) regs.program_name.swap(f.caller_name);  // its buffer serves the next call
    call_level = f.level;
    // The let_go hook's work, in line. The lists that may hold a variable
    // only shrink meanwhile: whether any holds one is asked once.
    const bool held = !regs.target_list.empty() || !field_list.empty() || !replace_pairs.empty();
    vars.ReleaseAbove(f.slot_count, SavedCountFloor(),
                      [this, held](const FieldEntry& d, int owner) {
                        if (owner != kNoOwner) Uncache(owner);
                        if (held) DropHeldSlow(&d);
                      });
  } else if (!overlay_stack_.empty()) {
    ReturnFromOverlay();
  } else {
    run_state = -1;
  }
}

void Machine::RunNested(int position, bool function) {
  bool saved_eval_only = eval_only;
  int saved_run_state = run_state;
  // A procedure called from a stored block (a filter, a relation, a stored
  // LOCATE condition) runs in the loaded code; the block's own bounds come
  // back with its return.
  const std::uint16_t* saved_base = code_base_;
  const std::uint16_t* saved_end = code_end_;
  if (overlay_ != nullptr) {
    code_base_ = overlay_->code.data();
    code_end_ = code_base_ + overlay_->code_words;
  }
  eval_only = false;
  run_state = 0;
  CallAt(position);
  ++nested_runs_;
  TakeParameters();
  if (!function || !ReturnShaped()) RunStatements();
  --nested_runs_;
  code_base_ = saved_base;
  code_end_ = saved_end;
  // The state before the call comes back, so that a handler or function used
  // inside another handler leaves it a nested run.
  run_state = saved_run_state;
  eval_only = saved_eval_only;
}

namespace {

// What a nested run must give back to the statement it interrupted.
struct StatementState {
  bool has_resume;
  const std::uint16_t* resume_stmt;
  const std::uint16_t* resume_ip;
  const std::uint16_t* stmt_start;
  const std::uint16_t* ip;
};

StatementState Save(const Machine& m) {
  return {m.has_resume, m.resume_stmt, m.resume_ip, m.stmt_start, m.ip};
}

void Restore(Machine& m, const StatementState& s) {
  m.has_resume = s.has_resume;
  m.resume_stmt = s.resume_stmt;
  m.resume_ip = s.resume_ip;
  m.stmt_start = s.stmt_start;
  m.ip = s.ip;
}

// The registers a statement's expressions depend on, which a procedure run
// in the middle of the statement resets with statements of its own.
struct ExpressionRegisters {
  int cur_area;
  std::int16_t mode, flags;
  const std::uint16_t* for_cond;
  int width, decimals;
  int expr_type;
};

ExpressionRegisters KeepExpressionRegisters(const Machine& m) {
  const Registers& r = m.regs;
  return {r.cur_area,   r.stmt_mode,     r.stmt_flags,       r.for_cond,
          r.expr_width, r.expr_decimals, m.stack.expr_type};
}

void PutBack(Machine& m, const ExpressionRegisters& k) {
  Registers& r = m.regs;
  r.cur_area = k.cur_area;
  r.stmt_mode = k.mode;
  r.stmt_flags = k.flags;
  r.for_cond = k.for_cond;
  r.expr_width = k.width;
  r.expr_decimals = k.decimals;
  m.stack.expr_type = k.expr_type;
}

}  // namespace

void Machine::RunHandler(int position) {
  int depth = stack.depth();
  StatementState saved = Save(*this);
  RunNested(position);
  Restore(*this, saved);
  stack.Truncate(std::min(depth, stack.depth()));
}

void Machine::CallFunction() {
  // The position is an Integer constant: popped without the conversions.
  int position;
  if (!stack.empty() && stack.Peek().tag == Tag::kInteger)
    position = stack.Pop().word;
  else
    position = stack.PopInteger();
  if (code_base_ == shape_base_ && !eval_only && position >= 0 &&
      code_base_ + position < code_end_ && StartsShapedFunction(shapes_[position])) {
    // A function of the running code that starts with shaped statements:
    // its parameters are taken and a shaped return ends it without a nested
    // run. Those change no statement register but the stack's expression
    // type, and the return puts back ip and the statement; the rest is put
    // back here as after a nested run. When the return is not shaped, the
    // nested run goes on from the statement after the parameters.
    const std::uint16_t* caller_ip = ip;
    const std::uint16_t* caller_start = stmt_start;
    const int caller_state = run_state;
    const int expr_type = stack.expr_type;
    run_state = 0;
    if (EnterFunction(position)) {
      run_state = caller_state;
      stack.expr_type = expr_type;
      return;
    }
    const StatementState saved{has_resume, resume_stmt, resume_ip, caller_start, caller_ip};
    const ExpressionRegisters kept = KeepExpressionRegisters(*this);
    const std::uint16_t* saved_base = code_base_;
    const std::uint16_t* saved_end = code_end_;
    ++nested_runs_;
    RunStatements();
    --nested_runs_;
    code_base_ = saved_base;
    code_end_ = saved_end;
    run_state = caller_state;
    eval_only = false;
    Restore(*this, saved);
    PutBack(*this, kept);
    return;
  }
  StatementState saved = Save(*this);
  // The function's own statements reset these; the expression that called it
  // goes on with them.
  const ExpressionRegisters kept = KeepExpressionRegisters(*this);
  RunNested(position, true);
  Restore(*this, saved);
  PutBack(*this, kept);
}

void Machine::RunEventProcedure(std::uint16_t entry) {
  if (entry == 0) return;
  // The statement waiting goes on with its own registers, as an expression
  // does after a user-defined function.
  const ExpressionRegisters kept = KeepExpressionRegisters(*this);
  RunHandler(entry);
  PutBack(*this, kept);
}

void Machine::Unwind() {
  // Only procedure frames unwind: the main program of a called overlay is the
  // main-program level, and the stmtMode of the failing statement plays no part.
  run_state = 0;
  while (run_state == 0 && call_depth_ > 0) ReturnOnce(0);
  run_state = 1;
}

int Machine::FindProcedure(int kind) {
  std::string name(stack.PopString());
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto lookup = [&](std::string_view n) -> int {
    for (const kvo::ProcRecord& p : overlay_->procs)
      if (p.entry != 0 && p.kind == kind && overlay_->PoolText(p.name) == n) return p.entry;
    return 0;
  };
  std::string base = BaseName(name);
  if (int at = lookup(name)) return at;
  if (int at = lookup(base)) return at;
  // Not here: an overlay file of that name, in the overlay directory.
  for (const std::string& n : {name, base}) {
    std::string path;
    if (files.NameBuild(path, path_slots[4], ".KVO", n, static_cast<int>(n.size())) != 0)
      continue;
    if (files.Exists(path)) {
      regs.file_name = path;
      return -1;
    }
  }
  Raise(err::kProcedureNotFound);
}

std::string Machine::BaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  std::string_view base = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return std::string(base.substr(0, base.find('.')));
}

}  // namespace kr::interp
