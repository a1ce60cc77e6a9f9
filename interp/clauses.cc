// Clause ops: they load the statement registers that command handlers read.
#include "base/error_code.h"
#include "base/run_error.h"
#include "core/op_table.h"
#include "db/file_table.h"
#include "interp/external_statements.h"
#include "interp/machine.h"
#include "interp/macro_compiler.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// Strips blanks only, not tabs. The result is a view into `s`, so it must be copied before the
// storage behind `s` changes.
std::string_view Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The block that follows ops 567 and 570; its first word must be 10.
const std::uint16_t* TakeBlock(const std::uint16_t* pc, const std::uint16_t* end,
                               const std::uint16_t** out) {
  // Both header words must lie inside the code before either is read.
  if (pc + 2 > end) Raise(err::kBadPcode);
  if (pc[0] != 10) Raise(err::kVariableExpected);
  // The second word counts the words after the two-word header: a count of 3 puts the next op at
  // pc + 5. A block may end exactly at `end`. The stored pointer addresses the header, not the
  // body.
  const std::uint16_t* after = pc + 2 + pc[1];
  if (after > end) Raise(err::kBadPcode);
  *out = pc;
  return after;
}

// The file-name clauses: the path slot and default extension of each kind.
struct NameKind {
  std::uint16_t op;
  int slot;
  std::string_view ext;
  bool second;  // completes fileName2 instead of fileName
};
// Ops 553 and 558 share path slot 3 and differ in extension. Each op here needs a matching case in
// ExecuteClauseOp, which sends it to CompleteFileName.
constexpr NameKind kNameKinds[] = {
    {550, 0, ".DBF", false}, {551, 1, ".NDX", true},  {552, 2, ".TXT", false},
    {553, 3, ".MEM", false}, {555, 5, ".DAT", false}, {557, 7, "", false},
    {558, 3, ".FRM", false},
};

}  // namespace

// Pops the name only once a row matches; an op without a row leaves the stack and registers alone.
void Machine::CompleteFileName(std::uint16_t op) {
  for (const NameKind& k : kNameKinds) {
    if (k.op != op) continue;
    // Leading blanks go too: the name is trimmed before completion.
    std::string name(Trim(stack.PopString()));
    std::string& dest = k.second ? regs.file_name2 : regs.file_name;
    if (files.NameBuild(dest, path_slots[k.slot], k.ext, name, static_cast<int>(name.size())) != 0)
      Raise(err::kNameTooLong);
    return;
  }
}

// Runs one clause op. Operands come either from the code words at `pc`, through Fetch, or from
// values that earlier ops left on the stack. Returns where execution goes on, or nullptr when op
// 577 finds no procedure.
const std::uint16_t* Machine::ExecuteClauseOp(std::uint16_t op, const std::uint16_t* pc) {
  switch (op) {
    case 500:
    case 501:
      NoOpTrap();
      break;
    case 502:
      regs.stmt_param = static_cast<std::int16_t>(Fetch(pc));
      break;
    case 506:
      regs.stmt_flags = stack.PopInteger();
      break;
    case 508: {
      // The signed cast matters: the code word 65535 becomes -1, which means the selected area.
      auto w = static_cast<std::int16_t>(Fetch(pc));
      regs.cur_area = w == -1 ? regs.selected_area : w;
      break;
    }
    case 509:
      regs.other_area = static_cast<std::int16_t>(Fetch(pc));
      break;
    case 510:
      regs.scope_kind = static_cast<std::int16_t>(Fetch(pc));
      break;
    case 511:
      regs.scope_count = DoubleToInt32(stack.PopDouble());
      break;
    case 512: {
      // Here -1 means the memory variables, not the selected area as in op 508.
      auto w = static_cast<std::int16_t>(Fetch(pc));
      regs.var_area = w == -1 ? kMemvarArea : w;
      break;
    }
    case 514:
      regs.stmt_mode = stack.PopInteger();
      break;
    case 517:
    case 519: {
      // ValueToText overwrites stmt_param with the value's tag. Op 517 puts the old number back;
      // op 519 leaves the tag for the handler.
      std::int16_t param = regs.stmt_param;
      std::string text = ValueToText();
      (op == 517 ? regs.text2 : regs.text1) = Cut(text, kMaxClauseText);
      if (op == 517) regs.stmt_param = param;
      break;
    }
    case 518:
      regs.stmt_count = DoubleToInt32(stack.PopDouble());
      break;
    case 520:
      ValueToText();
      break;  // sets stmt_param to the tag
    case 521:
      // Clears the first entry only, so the list keeps its length; an empty list has no entry to
      // clear.
      if (!regs.target_list.empty()) regs.target_list[0] = nullptr;
      break;
    case 524:
      regs.num1 = stack.PopDouble();
      break;
    case 525:
      regs.num2 = stack.PopDouble();
      break;
    case 526:
      regs.text_ref = std::string(stack.PopString());
      break;
    case 527:
      SetProgramName(stack.PopString().substr(0, kMaxProgramName));
      break;
    case 528:
      regs.line_number = Fetch(pc);
      break;
    case 550:
    case 551:
    case 552:
    case 553:
    case 555:
    case 557:
    case 558:
      CompleteFileName(op);
      break;
    case 554: {
      std::string_view name = stack.PopString();
      // A name that is too long raises here, where op 527 cuts its text. This op also adds no path
      // or extension and keeps blanks.
      if (name.size() > kMaxFileName) Raise(err::kNameTooLong);
      regs.file_name = std::string(name);
      break;
    }
    case 567:
      // Moving `pc` past the block keeps its words from being run as ops. The register points into
      // the code itself, so it is good only while that code stays in place.
      pc = TakeBlock(pc, code_end_, &regs.for_cond);
      break;
    case 569:
      regs.file_name2 = Cut(regs.file_name, kMaxFileName);
      break;
    case 570:
      pc = TakeBlock(pc, code_end_, &regs.while_cond);
      break;
    case 571: {
      // The cut comes before the trim, so leading blanks use up the 11 characters: three blanks
      // and eleven letters leave eight letters. The copy keeps the text independent of the stack
      // slot that the push may reuse.
      std::string name(Trim(stack.PopString().substr(0, 11)));
      stack.PushText(Tag::kName, name);
      break;
    }
    case 573:
      regs.for_cond = nullptr;
      break;
    case 576:
      CallFunction();
      break;

    case 507:
    case 513:
    case 565:
    case 568:
    case 575:
      return VariableClause(op, pc);

    case 577: {
      // stmt_param must already hold the procedure to look for; op 502 is one way to load it.
      int at = FindProcedure(regs.stmt_param);
      if (at < 0) return nullptr;  // the loop calls the overlay file
      stack.PushInteger(static_cast<std::int16_t>(at));
      break;
    }

    case 564: {
      int area = Tables(*this).AreaOfAlias(Trim(stack.PopString()));
      if (area < 0) Raise(err::kUnknownAlias);
      regs.other_area = area;
      break;
    }

    case 566: {
      // n blocks, the last one on top; kept in statement order.
      std::uint16_t n = Fetch(pc);
      // Checked before the first pop, so a count larger than the stack raises with the stack still
      // whole.
      if (stack.depth() < n) Raise(err::kBadPcode);
      expr_list.assign(n, nullptr);
      // Filling from the end restores statement order: for n = 3 the pops go to entries 2, 1 and
      // 0. The signed index lets the loop stop at once when n is 0.
      for (int i = n - 1; i >= 0; --i) {
        Value& v = stack.Pop();
        if (v.tag != Tag::kExpression) Raise(err::kBadPcode);
        expr_list[i] = v.block;
      }
      break;
    }

    case 516:
      CallExternal(*this);
      break;

    case 574:
      EvaluateMacro(*this);
      break;

    default:
      // 503-505, 515, 522, 523 do nothing; other values from 529 up are
      // skipped without operands.
      break;
  }
  return pc;
}

}  // namespace kr::interp
