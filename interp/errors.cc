// Run-time errors: the messages of ERR.DAT, the error box and the choices
// Abort, Retry and Ignore, and the ON ERROR procedure.
#include <cstdio>
#include <fstream>

#include "base/error_code.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

// ERR.DAT: record n (1-165) is 62 bytes at 62 * n + 36; bytes 0-59 the text
// padded with blanks, byte 61 the fatal mark.
constexpr int kRecordSize = 62;
constexpr int kRecordBase = 36;
constexpr int kTextSize = 60;

bool ReadRecord(const std::string& path, int n, char* record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(static_cast<std::streamoff>(kRecordSize) * n + kRecordBase);
  in.read(record, kRecordSize);
  return in.gcount() == kRecordSize;
}

}  // namespace

void Machine::RaiseWithText(std::string text, int n) {
  detail_text = std::move(text);
  Raise(n);
}

int Machine::LoadMessage(int n) {
  char record[kRecordSize];
  bool found = false;
  if (n >= err::kFirst && n <= err::kLast) {
    found = ReadRecord(err_dat_path, n, record);
    for (std::size_t i = 0; !found && i < err_dat_dirs.size(); ++i)
      found = ReadRecord(err_dat_dirs[i] + "/ERR.DAT", n, record);
  }
  if (!found) {
    message_text = "Can't Open ERR.DAT, Error " + std::to_string(n);
    return -1;
  }
  std::string text(record, kTextSize);
  text.erase(text.find_last_not_of(' ') + 1);
  unsigned char mark = static_cast<unsigned char>(record[61]);
  int fatal = (mark > '0' || mark == 1) ? 1 : 0;
  message_text = text + ".";
  if (!detail_text.empty()) message_text += "\n" + detail_text;
  return fatal;
}

void Machine::FileErrorBox(int n, std::string_view path) {
  if (error_proc != 0 && running) return;
  LoadMessage(n);
  frontend.ErrorBox("File " + std::string(path), message_text);
}

// Decides what a raised error does: runs the ON ERROR procedure, or shows the
// error box and carries out the choice. Returns with ip where execution goes
// on; ends the program by throwing ProgramEnd.
// The frames unwound for an error inside a block (a FOR condition calling a
// procedure, say) return into the block's code; execution goes on at the
// statement that asked for the block instead.
void Machine::KeepResumePoint() {
  if (!resumed_) return;
  ip = resume_ip;
  stmt_start = resume_stmt;
}

void Machine::Recover(const RunError& e) {
  int n = e.code;
  if (error_proc != 0 && run_state != 0) {
    // The procedure reads the number through ERROR(), so it is set first.
    last_error = n;
    ResetScope();
    RunHandler(error_proc);
    detail_text.clear();
    run_state = 1;
    return;
  }
  int fatal = LoadMessage(n);
  last_error = n;
  ResetScope();
  // A failed reload on return from an overlay leaves nothing sound to go on
  // with, whatever ERR.DAT says.
  if (n == err::kCallerReloadFailed) fatal = 1;
  std::string location =
      "Program-" + regs.program_name + ", Line " + std::to_string(regs.line_number) + ".";
  if (fatal > 0) location += "..Fatal...";
  Button choice = frontend.ErrorChoice(message_text, location);
  detail_text.clear();
  if (fatal > 0) throw ProgramEnd{ProgramEnd::kFatal, "Terminated!!"};
  switch (choice) {
    case Button::kAbort:
      throw ProgramEnd{ProgramEnd::kAbort, "Terminated!!"};
    case Button::kRetry:
      Unwind();
      KeepResumePoint();
      ip = stmt_start;
      break;
    case Button::kIgnore:
      Unwind();
      KeepResumePoint();
      break;
    default:
      break;
  }
  stack.Clear();
  regs.for_cond = nullptr;
}

}  // namespace kr::interp
