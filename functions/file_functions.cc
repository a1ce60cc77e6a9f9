#include "functions/file_functions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

constexpr int kErrBadBuffer = 93;    // not a character variable, or shorter than the count
constexpr int kErrTooLong = 124;     // MEMOREAD of a file longer than a text holds
constexpr int kDefaultMode = 3;      // FOPEN and FCREATE without a mode: read and write
constexpr int kAccessBits = db::kModeRead | db::kModeWrite;
constexpr int kMaxNames = 255;       // ADIR stops counting here

constexpr int T(Tag t) { return static_cast<int>(t); }

// A count argument: negative counts are refused instead of reaching the file
// table as a huge unsigned count.
int TakeCount(Machine& m) {
  int n = interp::TakeInteger(m);
  if (n < 0) Raise(err::kBadArgument);
  return n;
}

// A handle argument, checked as the file table checks slots (38).
int TakeHandle(Machine& m) {
  int slot = interp::TakeInteger(m);
  m.files.CheckSlot(slot);
  return slot;
}

// The name argument without the trailing blanks that fixed-width variables
// bring: no DOS name ends in a blank.
std::string TakeName(Machine& m) {
  std::string_view name = interp::TakeText(m);
  std::size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The optional mode, masked to the access bits; the name below it.
struct OpenRequest {
  std::string name;
  int mode = kDefaultMode;
};
OpenRequest TakeOpenRequest(Machine& m, const Args& args) {
  OpenRequest r;
  if (args.count >= 2) r.mode = interp::TakeInteger(m) & kAccessBits;
  r.name = TakeName(m);
  return r;
}

// ---- Handles ----

// FOPEN(name [, mode]): the slot of the opened file, or -1.
void Fopen(Machine& m, const Args& args) {
  OpenRequest r = TakeOpenRequest(m, args);
  m.stack.PushInteger(static_cast<std::int16_t>(m.files.Open(r.name, r.mode)));
}

// FCREATE(name [, mode]): the slot of the created (or truncated) file, or -1.
void Fcreate(Machine& m, const Args& args) {
  OpenRequest r = TakeOpenRequest(m, args);
  m.stack.PushInteger(static_cast<std::int16_t>(m.files.Create(r.name, r.mode)));
}

// FCLOSE(handle): true when the close succeeded.
void Fclose(Machine& m, const Args&) {
  int slot = TakeHandle(m);
  m.stack.PushLogical(m.files.Close(slot) == 0);
}

// FERROR(): the last file error.
void Ferror(Machine& m, const Args&) {
  m.stack.PushInteger(static_cast<std::int16_t>(m.files.last_error()));
}

// ---- Transfers ----

// A variable and a count it must hold; the handle under them when given.
struct Transfer {
  int slot;
  FieldEntry* variable;
  int count;
};
// FREAD and FWRITE: handle, variable, count (count on top).
Transfer TakeTransfer(Machine& m) {
  Transfer t;
  t.count = TakeCount(m);
  t.variable = &TakeBufferVariable(m, kErrBadBuffer);
  t.slot = TakeHandle(m);
  if (t.variable->width < t.count) Raise(kErrBadBuffer);
  return t;
}

// FREAD(handle, variable, count): bytes read into the front of the buffer.
void Fread(Machine& m, const Args&) {
  Transfer t = TakeTransfer(m);
  std::string bytes(static_cast<std::size_t>(t.count), '\0');
  int n = m.files.Read(t.slot, bytes.data(), static_cast<std::uint16_t>(t.count));
  if (n > 0) WriteBuffer(*t.variable, 0, std::string_view(bytes).substr(0, n));
  m.stack.PushInteger(static_cast<std::int16_t>(n));
}

// FWRITE(handle, variable, count): bytes written from the front of the buffer.
void Fwrite(Machine& m, const Args&) {
  Transfer t = TakeTransfer(m);
  std::string bytes(static_cast<std::size_t>(t.count), '\0');
  for (int i = 0; i < t.count; ++i) bytes[i] = static_cast<char>(BufferByte(*t.variable, i));
  int n = m.files.Write(t.slot, bytes.data(), static_cast<std::uint16_t>(t.count));
  m.stack.PushInteger(static_cast<std::int16_t>(n));
}

// FREADSTR(handle, count): up to 2046 bytes as text, ended after the bytes
// actually read.
void Freadstr(Machine& m, const Args&) {
  int count = std::min<int>(TakeCount(m), static_cast<int>(kMemoReadLimit));
  int slot = TakeHandle(m);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  int n = m.files.Read(slot, bytes.data(), static_cast<std::uint16_t>(count));
  bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  interp::GiveText(m, bytes);
}

// FGETS(variable, count, handle): one line of at most count bytes into the
// variable; gives the bytes consumed. A line that tab expansion makes longer
// than the variable is cut at its capacity.
void Fgets(Machine& m, const Args&) {
  int slot = TakeHandle(m);
  int count = TakeCount(m);
  FieldEntry& d = TakeBufferVariable(m, kErrBadBuffer);
  if (d.width < count) Raise(kErrBadBuffer);
  std::string line;
  int consumed = m.files.ReadLine(line, count, slot, true);
  if (consumed >= 0) {
    line.resize(std::min<std::size_t>(line.size(), d.width));
    d.text = std::move(line);
    d.flags |= kFlagChanged;
  }
  m.stack.PushInteger(static_cast<std::int16_t>(consumed));
}

// FPUTS(text, handle): writes the text and CR LF; gives the bytes actually
// written. A short or failed write ends the call (FERROR tells why).
void Fputs(Machine& m, const Args&) {
  int slot = TakeHandle(m);
  std::string line(interp::TakeText(m));
  line += "\r\n";
  int written = 0;
  std::string_view rest = line;
  while (!rest.empty()) {
    auto chunk = static_cast<std::uint16_t>(std::min<std::size_t>(rest.size(), UINT16_MAX));
    int n = m.files.Write(slot, rest.data(), chunk);
    if (n > 0) written += n;
    if (n != chunk) break;
    rest.remove_prefix(chunk);
  }
  m.stack.PushInteger(static_cast<std::int16_t>(written));
}

// FSEEK(handle, offset [, origin]): origin 1 start (the default), 2 the
// current position, 3 the end. Gives the new position, or -1.
void Fseek(Machine& m, const Args& args) {
  int origin = args.count >= 3 ? interp::TakeInteger(m) : 1;
  std::int32_t offset = interp::TakeLong(m);
  int slot = TakeHandle(m);
  m.stack.PushNumeric(static_cast<double>(m.files.Seek(slot, offset, origin - 1)));
}

// ---- Whole files ----

// MEMOREAD(name): the whole file as text; "" when it cannot be opened.
void Memoread(Machine& m, const Args&) {
  std::string name = TakeName(m);
  int slot = m.files.Open(name, 0);
  if (slot < 0) {
    interp::GiveText(m, "");
    return;
  }
  db::SlotGuard guard(m.files, slot);
  std::int32_t size = m.files.Seek(slot, 0, 2);
  if (size < 0 || m.files.Seek(slot, 0, 0) != 0) Raise(err::kReadFailed);
  if (static_cast<std::size_t>(size) > kMemoReadLimit) Raise(kErrTooLong);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0 && m.files.Read(slot, text.data(), static_cast<std::uint16_t>(size)) != size)
    Raise(err::kReadFailed);
  guard.Close();
  interp::GiveText(m, text);
}

// MEMOWRIT(name, text): true when the file was created, every byte of the
// text written and the file closed.
void Memowrit(Machine& m, const Args&) {
  std::string text(interp::TakeText(m));
  std::string name = TakeName(m);
  int slot = m.files.Create(name, kDefaultMode);
  if (slot < 0) {
    m.stack.PushLogical(false);
    return;
  }
  db::SlotGuard guard(m.files, slot);
  bool whole = true;
  std::string_view rest = text;
  while (whole && !rest.empty()) {
    auto chunk = static_cast<std::uint16_t>(std::min<std::size_t>(rest.size(), UINT16_MAX));
    whole = m.files.Write(slot, rest.data(), chunk) == chunk;
    rest.remove_prefix(chunk);
  }
  bool closed = guard.Close();
  m.stack.PushLogical(whole && closed);
}

// FILE(name): whether the file exists.
void FileExists(Machine& m, const Args&) {
  std::string name = TakeName(m);
  m.stack.PushLogical(m.files.Exists(name));
}

// FILESIZE(name): the file's size in bytes, or -1 when it cannot be opened.
void FileSize(Machine& m, const Args&) {
  std::string name = TakeName(m);
  int slot = m.files.Open(name, 0);
  if (slot < 0) {
    m.stack.PushNumeric(-1);
    return;
  }
  db::SlotGuard guard(m.files, slot);
  m.stack.PushNumeric(static_cast<double>(m.files.Seek(slot, 0, 2)));
}

// ---- ADIR ----

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// DOS wildcards without regard to case: '*' any run, '?' any one character.
bool WildMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The names of the files in the pattern's directory that match its last
// component, upper-cased as DOS shows them, in name order.
std::vector<std::string> MatchingNames(Machine& m, std::string_view pattern) {
  std::size_t cut = pattern.find_last_of(":\\/");
  std::string dir(cut == std::string_view::npos ? "." : pattern.substr(0, cut + 1));
  std::string_view mask = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (mask == "*.*") mask = "*";  // DOS: every name, with or without an extension
  std::vector<std::string> names;
  Result<std::string> host = m.files.paths().ToHost(dir);
  if (!host.ok()) return names;
  platform::FileSystem& fs = m.files.file_system();
  Result<std::vector<std::string>> listed = fs.ListDirectory(*host);
  if (!listed.ok()) return names;
  const std::string prefix = host->empty() || host->back() == '/' ? *host : *host + "/";
  for (std::string& name : *listed) {
    if (!WildMatch(mask, name) || !fs.Exists(prefix + name)) continue;  // files only
    for (char& c : name) c = UpperAscii(c);
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ADIR(pattern [, array]): the number of matching names (at most 255); with an
// array, the names also fill its elements from the first while they last.
void Adir(Machine& m, const Args& args) {
  FieldEntry* array = nullptr;
  if (args.count >= 2) {
    array = &interp::TakeVariable(m);
    if (array->type != T(Tag::kArray)) Raise(err::kNotAnArray);
  }
  std::string pattern = TakeName(m);
  std::vector<std::string> names = MatchingNames(m, pattern);
  if (names.size() > kMaxNames) names.resize(kMaxNames);
  if (array != nullptr) {
    std::size_t n = std::min(names.size(), array->elements.size());
    for (std::size_t i = 0; i < n; ++i) {
      Value v;
      v.tag = Tag::kCharacter;
      v.text = names[i];
      Status s = memvars::StoreValue(m.vars, array->elements[i], v, 0);
      if (!s.ok()) Raise(s.code());
    }
  }
  m.stack.PushInteger(static_cast<std::int16_t>(names.size()));
}

constexpr interp::FunctionRow kRows[] = {
    {134, Fclose},      // FCLOSE(handle): true when closed
    {135, Fcreate},     // FCREATE(name [, mode]): handle or -1
    {137, Ferror},      // FERROR(): last file error
    {138, Fopen},       // FOPEN(name [, mode]): handle or -1
    {142, FileExists},  // FILE(name): the file exists
    {146, Fgets},       // FGETS(variable, count, handle): bytes consumed
    {149, Fputs},       // FPUTS(text, handle): bytes written, CR LF included
    {150, Fread},       // FREAD(handle, variable, count): bytes read
    {151, Fwrite},      // FWRITE(handle, variable, count): bytes written
    {153, FileSize},    // FILESIZE(name): bytes, or -1
    {156, Fseek},       // FSEEK(handle, offset [, origin]): new position
    {179, Adir},        // ADIR(pattern [, array]): matching names
    {215, Freadstr},    // FREADSTR(handle, count): bytes read as text
    {224, Memoread},    // MEMOREAD(name): the whole file as text
    {226, Memowrit},    // MEMOWRIT(name, text): true when all was written
};

}  // namespace

FieldEntry& TakeBufferVariable(Machine& m, int error) {
  FieldEntry& d = interp::TakeVariable(m);
  if (!d.is_memvar() || d.type != T(Tag::kCharacter)) Raise(error);
  return d;
}

unsigned char BufferByte(const FieldEntry& d, std::size_t i) {
  return i < d.text.size() ? static_cast<unsigned char>(d.text[i]) : 0;
}

void WriteBuffer(FieldEntry& d, std::size_t at, std::string_view bytes) {
  if (d.text.size() < at + bytes.size()) d.text.resize(at + bytes.size(), '\0');
  d.text.replace(at, bytes.size(), bytes);
  d.flags |= kFlagChanged;
}

std::span<const interp::FunctionRow> FileFunctions() { return kRows; }

}  // namespace kr::functions
