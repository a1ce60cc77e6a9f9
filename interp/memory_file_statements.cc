#include "interp/memory_file_statements.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/pattern.h"
#include "db/dbf_field.h"
#include "db/file_table.h"
#include "db/table_rebuild.h"
#include "db/work_areas.h"
#include "interp/machine.h"
#include "interp/table_fields.h"
#include "interp/variable_access.h"
#include "memvars/memory_file.h"

namespace kr::interp {
namespace {

using memvars::MemRecord;

constexpr int T(Tag t) { return static_cast<int>(t); }
constexpr std::size_t kChunk = 32768;
constexpr int kErrCannotCreate = 86;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The file table's last error, or `fallback` when a failure left none: a
// failed transfer is never reported as success.
int FileError(Machine& m, int fallback) { return m.last_error != 0 ? m.last_error : fallback; }

std::string_view FileNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool Selected(std::string_view name, int mode, std::string_view skeleton) {
  switch (mode) {
    case 0:
      return true;
    case 2:
      return PatternMatches(name, skeleton);
    case 3:
      return !PatternMatches(name, skeleton);
    default:
      return false;
  }
}

// The fields of the table open in `area` with the current record's values:
// Integer and Numeric as the record holds their text, Logical and Date
// converted from it first; memo and picture fields are not written.
std::vector<MemRecord> TableRecords(Machine& m, int area, int mode, std::string_view skeleton,
                                    const memvars::AssignContext& c) {
  if (area < 0 || area >= db::kProgramAreas) Raise(err::kBadWorkArea);
  db::WorkArea& a = OpenArea(m, area);
  std::vector<MemRecord> out;
  const std::vector<db::DbfField>& fields = a.table.fields();
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    const db::DbfField& f = fields[static_cast<std::size_t>(i)];
    if (!Selected(f.name, mode, skeleton)) continue;
    Value v = db::FetchField(a.table, i);
    FieldEntry d;
    d.name = f.name;
    d.type = f.type;
    d.width = f.width;
    d.decimals = f.decimals;
    d.flags = 0;
    d.word = v.tag == Tag::kLogical ? v.word : 0;
    d.date = v.tag == Tag::kDate ? v.date : 0;
    d.number = v.tag == Tag::kNumeric ? v.number : 0;
    d.text = v.tag == Tag::kCharacter ? v.text : std::string();
    MemRecord r;
    if (!memvars::RecordOfVariable(d, c, r)) continue;
    if (f.type == T(Tag::kNumeric)) r.data = std::string(a.table.FieldBytes(i));
    out.push_back(std::move(r));
  }
  return out;
}

void WriteAll(Machine& m, int slot, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    auto n = static_cast<std::uint16_t>(std::min(kChunk, bytes.size() - at));
    if (m.files.Write(slot, bytes.data() + at, n) != n) Raise(FileError(m, err::kWriteFailed));
  }
}

// Writes the file under a new name beside fileName, then puts it in place.
void WriteMemoryFile(Machine& m, const std::string& bytes) {
  db::FileTable& files = m.files;
  const std::string& path = m.regs.file_name;
  Result<std::string> temp = db::UniqueSiblingName(files, path);
  if (!temp.ok()) Raise(kErrCannotCreate);
  int slot = files.CreateInDefault(temp.value(), db::kModeRead | db::kModeWrite);
  if (slot < 0) Raise(kErrCannotCreate);
  // The name the table gave the file (with the default directory) and,
  // beside it, the final one.
  std::string written = files.Inspect(slot).name;
  std::string final_name = written.substr(0, written.size() - FileNamePart(temp.value()).size()) +
                           std::string(FileNamePart(path));
  try {
    WriteAll(m, slot, bytes);
  } catch (const RunError&) {
    (void)files.Close(slot);
    (void)files.Delete(written);
    throw;
  }
  if (files.Close(slot) != 0) {
    int error = FileError(m, err::kWriteFailed);
    (void)files.Delete(written);
    Raise(error);
  }
  if (files.Replace(written, final_name) != 0) {
    (void)files.Delete(written);
    Raise(kErrCannotCreate);
  }
}

// SAVE TO fileName [ALL LIKE | EXCEPT skeleton].
int Save(Machine& m) {
  int mode = m.regs.stmt_mode;
  std::string skeleton;
  if (mode != 0) skeleton = Upper(m.stack.PopString());
  memvars::AssignContext c = AssignContextOf(m);
  std::vector<MemRecord> records;
  if (m.regs.var_area != kMemvarArea) {
    records = TableRecords(m, m.regs.var_area, mode, skeleton, c);
  } else if (mode == 0 || mode == 2 || mode == 3) {
    memvars::ReleaseMode how = mode == 2   ? memvars::ReleaseMode::kLike
                               : mode == 3 ? memvars::ReleaseMode::kExcept
                                           : memvars::ReleaseMode::kAll;
    records = memvars::RecordsOfStore(m.vars, how, skeleton, c);
  }
  WriteMemoryFile(m, memvars::EncodeMemoryFile(records));
  return kContinue;
}

// The file's bytes, at most kMemMaxFileBytes of them; `size` its length.
std::string ReadMemoryFile(Machine& m, int slot, std::int64_t& size) {
  size = m.files.Seek64(slot, 0, 2);
  if (size < 0 || m.files.Seek64(slot, 0, 0) != 0) Raise(FileError(m, err::kReadFailed));
  std::string bytes(
      static_cast<std::size_t>(std::min<std::int64_t>(size, memvars::kMemMaxFileBytes)), '\0');
  for (std::size_t at = 0; at < bytes.size();) {
    auto n = static_cast<std::uint16_t>(std::min(kChunk, bytes.size() - at));
    int got = m.files.Read(slot, bytes.data() + at, n);
    if (got < 0) Raise(FileError(m, err::kReadFailed));
    if (got < n) {  // the file shrank under us: decode what there is
      bytes.resize(at + static_cast<std::size_t>(got));
      break;
    }
    at += n;
  }
  return bytes;
}

// RESTORE FROM fileName [ADDITIVE].
int Restore(Machine& m) {
  // Kept as the statement always did it: without ADDITIVE the variables go
  // before the file is opened, so a missing file leaves none.
  if (m.regs.stmt_mode == 0) m.vars.ReleaseAll();
  std::string path = m.regs.file_name;
  int slot = m.files.OpenInDefault(path, db::kModeRead);
  if (slot < 0) Raise(err::kFileNotFound);
  std::int64_t size = 0;
  std::string bytes;
  try {
    bytes = ReadMemoryFile(m, slot, size);
  } catch (const RunError&) {
    (void)m.files.Close(slot);
    throw;
  }
  (void)m.files.Close(slot);
  auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  Result<std::vector<MemRecord>> records = memvars::DecodeMemoryFile(span);
  if (!records.ok()) {
    bool too_large = size > static_cast<std::int64_t>(memvars::kMemMaxFileBytes) &&
                     records.status().code() == err::kEndOfFile;
    Raise(too_large ? memvars::kErrNotMemoryFile : records.status().code());
  }
  RaiseIfError(memvars::RestoreRecords(m.vars, records.value(), AssignContextOf(m)));
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {31, Restore},  // RESTORE FROM fileName [ADDITIVE (stmtMode not 0)]
    {33, Save},     // SAVE TO fileName: stmtMode 0 all, 2 LIKE, 3 EXCEPT the popped skeleton
};

}  // namespace

std::span<const CommandRow> MemoryFileCommands() { return kRows; }

}  // namespace kr::interp
