// Machine: the interpreter of one running program. It owns the loaded
// overlay, the evaluation stack, the statement registers, the call and
// overlay stacks and the error state; statement handlers of every subsystem
// reach them through the Machine they are given.
#ifndef KR_INTERP_MACHINE_H_
#define KR_INTERP_MACHINE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/eval_stack.h"
#include "interp/command_table.h"
#include "interp/expressions.h"
#include "interp/frontend.h"
#include "interp/host_objects.h"
#include "interp/overlay.h"
#include "interp/settings.h"
#include "interp/shape_values.h"
#include "memvars/variable_store.h"

namespace kr::db {
class FileTable;
}
namespace kr::platform {
class Clock;
}

namespace kr::interp {

class FunctionTable;
class TableFields;

inline constexpr int kMaxOverlayFrames = 24;
inline constexpr int kMaxCallFrames = 24;
inline constexpr int kScopeNone = 90;
inline constexpr int kMemvarArea = 12;
inline constexpr std::size_t kMaxFileName = 69;     // fileName, fileName2 (70 bytes with NUL)
inline constexpr std::size_t kMaxClauseText = 255;  // text1, text2
inline constexpr std::size_t kMaxProgramName = 120;
inline constexpr std::size_t kMaxText = 2046;  // longest Character value

// Statement registers: loaded by clause ops, read by command handlers.
struct Registers {
  int cur_area = 0;       // area the statement acts on; selected_area at each statement start
  int selected_area = 0;  // chosen by SELECT
  int other_area = 0;
  int var_area = kMemvarArea;
  std::int16_t stmt_mode = 0;
  std::int16_t stmt_flags = 0;
  std::int16_t stmt_param = 0;
  std::int32_t stmt_count = 0;
  std::int16_t scope_kind = kScopeNone;
  std::int32_t scope_count = 0;  // NEXT: records still to process; RECORD: the number
  std::int32_t scope_done = 0;   // NEXT: records processed so far
  std::int16_t scope_word = 0;
  const std::uint16_t* for_cond = nullptr;  // embedded blocks (first word 10)
  const std::uint16_t* while_cond = nullptr;
  std::vector<void*> target_list;  // variable descriptors receiving results
  std::string file_name, file_name2;
  std::string text1, text2;
  double num1 = 0, num2 = 0;
  std::string text_ref;
  // Shown in error boxes. Set through Machine::SetProgramName, which keeps
  // the caller's name for the return when a procedure changes it.
  std::string program_name;
  std::uint16_t line_number = 0;
  int expr_width = 0;      // widest numeric width fetched this statement
  int expr_decimals = -1;  // largest decimals fetched, -1 none
};

// One pair of REPLACE (op 565): the block that gives the value and its target.
struct ReplacePair {
  const std::uint16_t* block;
  FieldEntry* target;
};

struct CallFrame {
  const std::uint16_t* return_ip;
  const std::uint16_t* caller_stmt_start;
  int slot_count;
  int level;
  int run_state;
  // The caller's programName, kept only once the procedure changes the name
  // (name_saved); until then the name in use is the caller's.
  bool name_saved;
  std::string caller_name;
};

class Machine {
 public:
  // `store`: the variable store's sizes (MEMVAR and MEMSIZE of the configuration).
  Machine(db::FileTable& files, Frontend& frontend, const CommandTable& commands,
          memvars::StoreConfig store = {});
  ~Machine();

  // Loads the overlay at `path` and runs it to its end. Always ends by
  // throwing ProgramEnd (normal end included), which the shell catches.
  [[noreturn]] void RunProgram(const std::string& path);

  // ---- Execution (run_loop.cc) ----
  // Runs statements from ip until the end marker, a command's kLeaveRun, or
  // (in evaluation-only mode) the end of one statement.
  void RunStatements();
  // Runs an embedded block (first word 10). With want_result the value it
  // leaves is popped and returned, and the stack must be back at its depth.
  Value EvaluateBlock(const std::uint16_t* block, bool want_result);
  // The same for a copy of a block kept outside the loaded code (a filter, a
  // relation, an Expression variable): it runs within the bounds of its own
  // words, and jumps in it stay inside it. REQUIRES: block[0] == 10.
  Value EvaluateStoredBlock(std::span<const std::uint16_t> block, bool want_result);
  // The no-op trap: message, beep, key wait, stack emptied.
  void NoOpTrap();
  // ip = code base + target; a target outside the code raises 44.
  void JumpTo(int target) {
    if (target < 0 || code_base_ + target >= code_end_) Raise(err::kBadPcode);
    ip = code_base_ + target;
  }
  void ResetScope();

  // ---- Variables (variables.cc) ----
  // Op 1: pushes the value of the variable of symbol `index`.
  void FetchSymbol(std::uint16_t index);
  // The common STORE, inlined into the run loop: one Integer, Logical, Date
  // or Numeric value, or a text that fits, into a memory variable of the
  // same type that its symbol has cached. False (nothing done) otherwise.
  bool FastStore() {
    if (regs.stmt_mode != 1 || stack.depth() < 2) return false;
    const Value& v = stack.Peek(0);
    const Value& r = stack.Peek(1);
    if (r.tag != Tag::kRef) return false;
    auto index = static_cast<std::uint16_t>(r.word);
    if (index >= symbol_count_) return false;
    auto* d = static_cast<FieldEntry*>(symbols_[index].resolved);
    if (d == nullptr || !d->is_memvar() || d->element || d->type != static_cast<int>(v.tag))
      return false;
    switch (v.tag) {
      case Tag::kNumeric:
        d->number = v.number;
        break;
      case Tag::kInteger:
      case Tag::kLogical:
        d->word = v.word;
        break;
      case Tag::kDate:
        d->date = v.date;
        break;
      case Tag::kCharacter:  // a text that fits the variable's buffer
        if (v.text.size() > kMaxText || v.text.size() > d->width) return false;
        d->text.assign(v.text);
        break;
      default:
        return false;
    }
    d->flags |= kFlagChanged;
    symbol_index = index;
    stack.Pop();
    stack.Pop();
    return true;
  }
  // The common case of op 1, inlined into the run loop: a symbol that has
  // cached a memory variable holding an Integer, Logical, Date, Numeric or
  // Character value. False (nothing done) otherwise, and FetchSymbol does the
  // work.
  bool FastFetchSymbol(std::uint16_t index) {
    if (index >= symbol_count_) return false;
    const FieldEntry* d = static_cast<const FieldEntry*>(symbols_[index].resolved);
    if (d == nullptr || !d->is_memvar()) return false;
    switch (d->type) {
      case static_cast<int>(Tag::kNumeric):
        if (d->width > regs.expr_width) regs.expr_width = d->width;
        if (d->decimals > regs.expr_decimals) regs.expr_decimals = d->decimals;
        stack.PushNumeric(d->number);
        break;
      case static_cast<int>(Tag::kInteger):
        stack.PushInteger(d->word);
        break;
      case static_cast<int>(Tag::kLogical):
        stack.PushLogical(d->word);
        break;
      case static_cast<int>(Tag::kDate):
        stack.PushDate(d->date);
        break;
      case static_cast<int>(Tag::kCharacter):  // cut as PushVariable cuts it
        stack.PushString(
            std::string_view(d->text).substr(0, std::min<std::size_t>(d->width, kMaxText)));
        break;
      default:
        return false;
    }
    symbol_index = index;
    return true;
  }
  // Op 2: pushes the value of the variable named `name`.
  void FetchName(std::string_view name);
  // Clause ops 507, 513, 565, 568 and 575; returns the op cursor after them.
  const std::uint16_t* VariableClause(std::uint16_t op, const std::uint16_t* pc);
  // Symbol entry `index` of the running overlay; 44 when there is none.
  SymbolEntry& Symbol(std::uint16_t index);
  // The index entry of the name that symbol `index` creates variables of, as
  // last found (memvars::NameSlot). REQUIRES: Symbol(index) exists.
  memvars::NameSlot& NameSlotOf(std::uint16_t index) { return name_slots_[index]; }

  // ---- Built-in functions (function_call.cc) ----
  // Op 30: calls built-in function `number`; pc is after its operand word.
  void CallBuiltin(std::uint16_t number, const std::uint16_t*& pc);

  // ---- Procedures (procedures.cc) ----
  // In line: every call pushes one.
  void PushFrame() {
    if (call_depth_ >= kMaxCallFrames) Raise(err::kTooManyProcedureCalls);
    CallFrame& f = call_stack_[call_depth_];
    f.return_ip = ip;
    f.caller_stmt_start = stmt_start;
    f.slot_count = vars.count();
    f.level = call_level;
    f.run_state = run_state;
    f.name_saved = false;  // the name is copied only when the procedure changes it
    ++call_depth_;
    ++call_level;
  }
  // regs.program_name = name; the caller's name is kept for the return.
  void SetProgramName(std::string_view name);
  void CallAt(int position) {
    PushFrame();
    JumpTo(position);
  }
  void ReturnOnce(int mode);
  // Runs the procedure at `position` to its RETURN as a nested run; ip and the
  // stack depth are as before afterwards.
  void RunHandler(int position);
  // Runs the user-defined function whose position is on the stack (op 576).
  void CallFunction();
  // Runs the procedure at `entry` as a nested run from inside the statement
  // waiting for an event (F1-F10 and Escape procedures): that statement's
  // registers, ip and stack depth are as before afterwards. The frame limit
  // holds (error 14 past it).
  void RunEventProcedure(std::uint16_t entry);
  // RETURN repeatedly until the run state is not 0 (Retry and Ignore), never
  // past the main program of the running overlay.
  void Unwind();
  // Op 577: the entry position of the procedure named by the popped string
  // with this kind, or -1 when it lives in an overlay file of that name (then
  // in regs.file_name). Raises 133 when neither exists.
  int FindProcedure(int kind);
  // "PROC" of "C:\DIR\PROC.KVO".
  static std::string BaseName(std::string_view path);

  // ---- Overlays (overlay_loader.cc) ----
  // Loads `path` into a fresh record; on success releases the current overlay
  // and makes the new one current. Returns 0 or 79.
  int LoadOverlay(std::string path);
  void ReleaseOverlay();
  // Runs another overlay as a subroutine (command 119); raises 13, 15 or 79.
  void CallOverlay(const std::string& path);
  // Pops one overlay frame and reloads the caller (error 12 is fatal).
  void ReturnFromOverlay();

  // ---- Errors (errors.cc) ----
  // detail_text = text, then raise n.
  [[noreturn]] void RaiseWithText(std::string text, int n);
  // Composes message_text for error n from ERR.DAT; returns the fatal mark or -1.
  int LoadMessage(int n);
  // The file error box: the text of n under "File <path>"; silent while an
  // error procedure is set and the program is running.
  void FileErrorBox(int n, std::string_view path);

  // ---- Values (value_text.cc) ----
  // Pops one value and returns its display text; stmt_param = its tag.
  std::string ValueToText();

  const LoadedOverlay* overlay() const { return overlay_.get(); }
  // The external-procedure entries of the running program.
  std::span<const kvo::ExternRecord> externs() const { return externs_; }
  const std::uint16_t* code_base() const { return code_base_; }
  const std::uint16_t* code_end() const { return code_end_; }
  int call_depth() const { return call_depth_; }
  int overlay_depth() const { return static_cast<int>(overlay_stack_.size()); }
  int nested_runs() const { return nested_runs_; }

  // ---- State, open to the statement handlers of every subsystem ----
  EvalStack stack;
  Registers regs;
  Settings settings;
  db::FileTable& files;
  Frontend& frontend;
  const CommandTable& commands;
  // The handlers of op 30; null: none registered, so calls raise 120 (the
  // reserved numbers keep their trap).
  const FunctionTable* functions = nullptr;
  HostObjects host;
  // Where DATE, TIME and SECONDS read the date and time; null: the host's clock.
  platform::Clock* clock = nullptr;
  std::uint32_t random_seed = 1;  // RANDOM's generator state; 1 when the program starts
  // The work areas and their fields, made at the first table statement
  // (interp/table_fields.h); null until then.
  std::shared_ptr<TableFields> tables;

  const std::uint16_t* ip = nullptr;          // the next statement
  const std::uint16_t* stmt_start = nullptr;  // the current statement
  bool eval_only = false;
  int run_state = 1;  // 1 running, 0 inside a nested run, -1 main program returned
  int call_level = 0;
  bool read_updated = false;  // the UPDATED flag of the last READ
  bool running = false;  // an overlay is loaded and running
  // Whether loops' statements run in one step each (statement_shapes.h);
  // off, every statement runs op by op. Read when an overlay is loaded.
  bool shape_statements = true;
  // Statements left before the run is stopped as fatal (fuzzing); the
  // default is no limit that a run could reach.
  std::uint64_t statement_budget = UINT64_MAX;

  int& last_error;               // shared with the file table; ERROR() reads it
  std::uint16_t error_proc = 0;  // ON ERROR procedure, 0 none
  std::string detail_text;
  std::string message_text;
  // Directories of the file kinds: 0 tables, 1 indexes, 2 text files, 3 memory
  // files and report forms, 4 overlays, 5 .DAT files, 7 files without an
  // extension. Empty: none.
  std::array<std::string, 9> path_slots;
  std::string err_dat_path = "ERR.DAT";   // where ERR.DAT is looked for first
  std::vector<std::string> err_dat_dirs;  // further directories, in order

  // The resume pair: set while an embedded block runs for an enclosing
  // statement, so that recovery continues after that statement.
  bool has_resume = false;
  bool resumed_ = false;  // the last recovery went to the resume pair
  const std::uint16_t* resume_stmt = nullptr;
  const std::uint16_t* resume_ip = nullptr;

  std::string scratch;  // result buffer of string ops; swapped into stack slots
  std::int16_t user_status = 0;  // the number USERSTAT reports and sets; 0 at start

  // ---- Memory variables (variables.cc, variable_statements.cc) ----
  memvars::VariableStore vars;
  int symbol_index = -1;                  // the symbol of the last variable fetched or popped
  std::vector<ReplacePair> replace_pairs;  // op 565, in statement order
  std::vector<const std::uint16_t*> expr_list;  // op 566: LIST, DISPLAY and statistics blocks, in statement order
  std::vector<FieldEntry*> field_list;     // op 575: the persistent field list (at most 128)

 private:
  void RunLoop();
  void Recover(const RunError& e);
  void ExecuteExpressionOp(std::uint16_t op, const std::uint16_t*& pc);
  // Shaped statements (statement_shapes.h), run in one step each.
  // kNone: the first statement must run op by op (nothing changed); kGoOn:
  // the run goes on at ip; kLeave: a return ended the run.
  enum class ShapeRun : std::uint8_t { kNone, kGoOn, kLeave };
  ShapeRun RunShapes();
  enum class ParameterRun : std::uint8_t { kNone, kEnded, kMore };
  ParameterRun RunParameterShapes();
  template <int K, Rel R>
  bool ShapeTest(const std::uint16_t* w);
  template <int K, bool kSubtract>
  bool ShapeStep(const std::uint16_t* w);
  bool ShapeParameter(const std::uint16_t* w);
  template <int L, int R, int kOp>
  bool ShapeReturn(const std::uint16_t* w);
  // The return statement at ip, run in one step when it is shaped and its
  // values allow; false, with nothing changed, otherwise. Only for the
  // first statement of a function after its parameters: the statement's
  // registers are not set, as the call puts back its caller's.
  bool ReturnShaped();
  bool ReturnShapedInLine();
  bool PushReturnValue(std::uint8_t shape, const std::uint16_t* w);
  bool ShapeReturnInRun(std::uint8_t shape, const std::uint16_t* w);
  // name_slots_[index] found afresh from the symbol's name.
  [[gnu::noinline]] void FindNameSlotOf(std::uint16_t index);
  // The parameter statements a called procedure starts with at ip, taken
  // as RunShapes takes them before its run starts any statement; ip is left
  // at the first statement not taken.
  void TakeParameters();
  void TakeParametersInLine();
  // For a call of the function at `position` from the running code, which
  // is shaped, not evaluation-only: pushes its frame, takes its parameters
  // and runs its return when that is shaped. True when the call is over
  // (ip and the statement are the caller's again); false when a nested
  // run must go on from ip.
  bool EnterFunction(int position);
  // ---- Leaf calls (leaf_calls.cc) ----
  // A leaf function takes its parameters and returns with a shaped return
  // of numbers. Its variables would live only while the return reads them,
  // so it is called without them: the return's operands that name a
  // parameter read the argument it would take, and what the call leaves is
  // what making and releasing them would (their symbols uncached, the last
  // symbol, the statements counted).
  //
  // What the function at `position` of the shaped code is (its `leaf`
  // false: none), or null while that is not known.
  const LeafFunction* FindLeaf(int position);
  // What the shapes of the statements at `position` make the function (a
  // leaf or none), or false while one of them has not been shaped yet.
  bool ReadLeaf(int position, LeafFunction* leaf) const;
  // Whether calling it in one step would leave what running it does: a
  // frame free, the budget enough for its statements, a slot free for each
  // parameter, no symbol of a parameter caching anything and no variable of
  // a parameter's name alive (the new one would hide it).
  bool LeafCanRun(const LeafFunction& leaf);
  // Its value when argument i is argument(i); false when the return must
  // run op by op (an operand that is not a parameter holds no number).
  template <class ArgumentFn>
  bool LeafValue(const LeafFunction& leaf, ArgumentFn&& argument, ShapeNumber* out) const;
  // What its statements leave besides the value.
  void FinishLeaf(const LeafFunction& leaf);
  // EnterFunction's call in one step, the arguments on the stack; false,
  // with nothing changed, when it must be made as a call.
  bool CallLeaf(int position);
  // A call statement (statement_shapes.h) whose words after its length are
  // w, run in one step, or false with nothing changed.
  bool ShapeCall(const std::uint16_t* w, std::uint8_t shape);
  const std::uint16_t* ExecuteClauseOp(std::uint16_t op, const std::uint16_t* pc);
  void GoToRecoveryPoint();
  void KeepResumePoint();
  std::uint16_t Fetch(const std::uint16_t*& pc) const;
  std::string_view PoolString(std::uint16_t offset) const;
  void CompleteFileName(std::uint16_t op);
  // A new frame at `position` run to the RETURN that ends it (run state 0
  // meanwhile); callers save and restore what they must keep.
  // A function's run (`function`) may end in a shaped return.
  void RunNested(int position, bool function = false);
  void ReleaseOverlayRecord();
  // Installs the hooks through which the variable store reaches the symbol
  // table, the statement lists and the saved slot counts.
  void ConnectVariableStore();
  // Symbol entry `index` forgets its cached descriptor (an unqualified one
  // also the area it was found in), so the name is looked up afresh.
  void Uncache(int index) {
    // symbols_ is the loaded overlay's table, null without one.
    if (index < 0 || static_cast<std::size_t>(index) >= symbol_count_) return;
    symbols_[index].Forget();
  }
  // Descriptor d is going: the target list, the field list and REPLACE's
  // pairs let go of it.
  void DropHeld(const FieldEntry& d) {
    if (regs.target_list.empty() && field_list.empty() && replace_pairs.empty()) return;
    DropHeldSlow(&d);
  }
  void DropHeldSlow(const void* gone);
  // The largest slot count saved by the call frames, the overlay frames and
  // the loaded overlay: the in-use count of the variables never drops below it.
  int SavedCountFloor() const;

  std::unique_ptr<LoadedOverlay> overlay_;
  std::vector<kvo::ExternRecord> externs_;  // external functions of the running program
  bool last_load_missing_ = false;
  int nested_runs_ = 0;  // blocks, handlers and functions running inside a statement
  // Padded copies of stored blocks being evaluated, by nesting depth.
  std::vector<std::vector<std::uint16_t>> stored_code_;
  std::size_t stored_depth_ = 0;
  const std::uint16_t* code_base_ = nullptr;
  const std::uint16_t* shape_base_ = nullptr;  // the loaded code, whose statements are shaped
  std::uint8_t* shapes_ = nullptr;
  SymbolEntry* symbols_ = nullptr;  // the loaded overlay's symbol table
  std::size_t symbol_count_ = 0;
  // One per symbol: where its name lies in the variable store's name index.
  std::vector<memvars::NameSlot> name_slots_;
  const std::uint16_t* code_end_ = nullptr;
  // The frames in use are the first call_depth_; the others keep their
  // buffers for the next calls.
  std::array<CallFrame, kMaxCallFrames> call_stack_{};
  // Leaf functions of the loaded overlay found so far (FindLeaf), by position.
  std::array<LeafFunction, kLeafCacheSize> leaf_cache_{};
  LeafFunction& LeafCacheEntry(int position) {
    return leaf_cache_[static_cast<unsigned>(position) % kLeafCacheSize];
  }
  int call_depth_ = 0;
  std::vector<OverlayFrame> overlay_stack_;
};

// Thrown by RETRY, resume and the error paths: continue at the recovery point.
struct RecoveryJump {};

}  // namespace kr::interp

#endif  // KR_INTERP_MACHINE_H_
