#include "functions/system_functions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/coding.h"
#include "base/error_code.h"
#include "base/run_error.h"
#include "core/value.h"
#include "db/file_table.h"
#include "functions/file_functions.h"
#include "interp/machine.h"
#include "interp/settings.h"
#include "platform/host_info.h"
#include "platform/profile.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;


std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- Environment and profile ----

// The host's profile, read through the file table's file system; no profile
// path gives an empty profile.
Result<platform::Profile> ReadProfile(Machine& m) {
  const std::string path = platform::ProfilePath();
  if (path.empty()) return platform::Profile();
  return platform::LoadProfile(m.files.file_system(), path);
}

// GETENV(text): "section;key" reads the profile, giving "N/A" for an entry it
// lacks; a text without ';' names a variable of the process environment ("" when
// unset). Values are cut to 79 characters. A damaged profile raises 43.
void Getenv(Machine& m, const Args&) {
  std::string text = UpperAscii(interp::TakeText(m));
  std::size_t semicolon = text.find(';');
  std::string value;
  if (semicolon == std::string::npos) {
    value = platform::EnvironmentVariable(text).value_or("");
  } else {
    Result<platform::Profile> profile = ReadProfile(m);
    if (!profile.ok()) m.RaiseWithText(profile.status().context(), profile.status().code());
    value = profile->Get(std::string_view(text).substr(0, semicolon),
                         std::string_view(text).substr(semicolon + 1))
                .value_or("N/A");
  }
  if (value.size() > kEnvValueLimit) value.resize(kEnvValueLimit);
  interp::GiveText(m, value);
}

// ---- Drives and directories ----

// An optional drive argument: a letter (text) or a number (1 for A:); none,
// "" or 0 is the current drive. Gives the drive letter, upper case, or 0 for
// none that could be one.
char TakeDrive(Machine& m, const Args& args) {
  char current = m.files.paths().current_drive();
  if (args.count < 1) return current;
  if (m.stack.Peek(0).tag == Tag::kCharacter || m.stack.Peek(0).tag == Tag::kMemo) {
    std::string_view s = interp::TakeText(m);
    if (s.empty()) return current;
    char c = UpperAscii(s.substr(0, 1))[0];
    return c >= 'A' && c <= 'Z' ? c : 0;
  }
  int n = interp::TakeInteger(m);
  if (n == 0) return current;
  return n >= 1 && n <= 26 ? static_cast<char>('A' + n - 1) : 0;
}

// "C:\DATA": the drive and its current directory; "" for a drive without a root.
std::string DriveDirectory(Machine& m, char drive) {
  if (drive == 0 || !m.files.paths().ToHost(std::string(1, drive) + ":\\").ok()) return "";
  return std::string(1, drive) + ":" + m.files.paths().CurrentDirectory(drive);
}

// DISKSPACE([drive]): the free bytes of the host volume behind the drive's
// root; -1 for a drive without a root or a volume that cannot be asked.
void DiskSpace(Machine& m, const Args& args) {
  char drive = TakeDrive(m, args);
  double free_bytes = -1;
  if (drive != 0) {
    Result<std::string> root = m.files.paths().ToHost(std::string(1, drive) + ":\\");
    if (root.ok()) {
      Result<std::int64_t> space = m.files.file_system().FreeSpace(*root);
      if (space.ok()) free_bytes = static_cast<double>(*space);
    }
  }
  m.stack.PushNumeric(free_bytes);
}

// DFLTDRV(): the default directory that file names are completed with.
void DefaultDrive(Machine& m, const Args&) { interp::GiveText(m, m.files.default_directory()); }

// WORKDIR(): the current drive and its current directory.
void WorkDir(Machine& m, const Args&) {
  interp::GiveText(m, DriveDirectory(m, m.files.paths().current_drive()));
}

// CURDIR([drive]): the drive and its current directory; the current drive
// stays as it was.
void CurDir(Machine& m, const Args& args) { interp::GiveText(m, DriveDirectory(m, TakeDrive(m, args))); }

// ---- The system ----

void Os(Machine& m, const Args&) { interp::GiveText(m, kSystemName); }
void Version(Machine& m, const Args&) { interp::GiveText(m, kProductVersion); }

// MEM(), MEMORY(): free memory in bytes, as a 32-bit program sees it (at
// most 2^31 - 1); with nothing to ask, the free bytes of the variable text
// space.
void Memory(Machine& m, const Args&) {
  std::optional<double> bytes = platform::AvailableMemory();
  double limit = std::numeric_limits<std::int32_t>::max();
  double free_text = static_cast<double>(m.vars.text().usable() - m.vars.text().used());
  m.stack.PushNumeric(bytes ? std::min(*bytes, limit) : free_text);
}

// DOSERROR(): the system's error code behind the last file error, 0 for none.
void DosError(Machine& m, const Args&) {
  struct Pair {
    int file_error, dos_error;
  };
  static constexpr Pair kPairs[] = {
      {err::kFileNotFound, 2},     // file not found
      {err::kNoFileSlot, 4},       // too many open files
      {err::kOpenRefused, 5},      // access denied
      {err::kSeekFailed, 25},      // seek error
      {err::kWriteFailed, 29},     // write fault
      {err::kReadFailed, 30},      // read fault
      {err::kEndOfFile, 38},       // reached the end of the file
      {err::kSharingViolation, 32},
      {err::kNameTooLong, 3},      // path not found
  };
  int dos = 0;
  for (const Pair& p : kPairs)
    if (p.file_error == m.files.last_error()) dos = p.dos_error;
  m.stack.PushInteger(static_cast<std::int16_t>(dos));
}

// ---- Network ----

// USERNAME([x]), STATION([x]), NETNAME(): no network, so "".
void NoName(Machine& m, const Args& args) {
  interp::DropArguments(m, args);
  interp::GiveText(m, "");
}
void NetErr(Machine& m, const Args&) { m.stack.PushLogical(false); }

// USERSTAT([n]): the number as it was; with n, it becomes n.
void UserStat(Machine& m, const Args& args) {
  std::int16_t previous = m.user_status;
  if (args.count >= 1) m.user_status = interp::TakeInteger(m);
  m.stack.PushInteger(previous);
}

// ---- Interrupts and libraries ----

// The arguments of SINT86 and NINT86, last on top: interrupt, ax, bx, cx,
// text, register choice, dx. All are taken (their types checked) and none is
// used but the text.
std::string TakeInterruptCall(Machine& m, const Args& args) {
  if (args.count < 1) Raise(err::kNotALogicalOperand);
  std::string text;
  for (int position = args.count; position >= 1; --position) {
    if (position == 5)
      text = std::string(interp::TakeText(m));
    else
      (void)interp::TakeInteger(m);
  }
  return text;
}

void Sint86(Machine& m, const Args& args) { interp::GiveText(m, TakeInterruptCall(m, args)); }

void Nint86(Machine& m, const Args& args) {
  (void)TakeInterruptCall(m, args);
  m.stack.PushInteger(-1);
}

// DLLSTRING, DLLDOUBLE, DLLINTEGER, DLLLONG(library, procedure, ...): the
// library must be named by a text (111) and the procedure by a text or a
// number (111); then the load fails, as it does for every name here (79).
void LibraryCall(Machine& m, const Args& args) {
  for (int i = 0; i < args.count - 2; ++i) m.stack.Pop();
  const Value& procedure = m.stack.Peek(0);
  bool named = procedure.tag == Tag::kCharacter || procedure.tag == Tag::kMemo;
  bool ordinal = procedure.tag == Tag::kInteger || procedure.tag == Tag::kNumeric;
  if (!named && !ordinal) Raise(err::kNotAString);
  m.stack.Pop();
  std::string library(interp::TakeText(m));
  m.RaiseWithText(library, err::kFileNotFound);
}

// ---- Binary values in character variables ----

// The byte offset of element `index` of `size` bytes, checked against the
// variable's capacity (6 below 1, 130 past the end).
std::size_t ElementOffset(const FieldEntry& d, int index, std::size_t size) {
  if (index < 1) Raise(err::kBadArgument);
  std::size_t at = static_cast<std::size_t>(index - 1) * size;
  if (at + size > d.width) Raise(err::kArrayTooLarge);
  return at;
}

template <std::size_t N>
std::array<std::uint8_t, N> ReadElement(const FieldEntry& d, std::size_t at) {
  std::array<std::uint8_t, N> bytes;
  for (std::size_t i = 0; i < N; ++i) bytes[i] = BufferByte(d, at + i);
  return bytes;
}

template <std::size_t N>
void WriteElement(FieldEntry& d, std::size_t at, const std::array<std::uint8_t, N>& bytes) {
  WriteBuffer(d, at, std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

struct Element {
  FieldEntry* variable;
  std::size_t at;
};
// The variable and index of GETINT, GETNUM and GETLONG (index on top).
Element TakeElement(Machine& m, std::size_t size) {
  int index = interp::TakeInteger(m);
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  return {&d, ElementOffset(d, index, size)};
}

void GetInt(Machine& m, const Args&) {
  Element e = TakeElement(m, 2);
  auto bytes = ReadElement<2>(*e.variable, e.at);
  m.stack.PushInteger(static_cast<std::int16_t>(DecodeLE16(bytes.data())));
}

void GetNum(Machine& m, const Args&) {
  Element e = TakeElement(m, 8);
  auto bytes = ReadElement<8>(*e.variable, e.at);
  m.stack.PushNumeric(DecodeDoubleLE(bytes.data()));
}

// A 32-bit value is given as a number, so that it shows and computes as one.
void GetLong(Machine& m, const Args&) {
  Element e = TakeElement(m, 4);
  auto bytes = ReadElement<4>(*e.variable, e.at);
  m.stack.PushNumeric(static_cast<std::int32_t>(DecodeLE32(bytes.data())));
}

// PUTNUM(variable, value, index): true.
void PutNum(Machine& m, const Args&) {
  int index = interp::TakeInteger(m);
  double value = interp::TakeDouble(m);
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  std::array<std::uint8_t, 8> bytes;
  EncodeDoubleLE(bytes.data(), value);
  WriteElement(d, ElementOffset(d, index, 8), bytes);
  m.stack.PushLogical(true);
}

// PUTLONG(variable, value, index): the 32-bit payload of a date-type value,
// or a number truncated and saturated to 32 bits. True.
void PutLong(Machine& m, const Args&) {
  int index = interp::TakeInteger(m);
  std::int32_t value =
      m.stack.Peek(0).tag == Tag::kDate ? interp::TakeDate(m) : interp::TakeLong(m);
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  std::array<std::uint8_t, 4> bytes;
  EncodeLE32(bytes.data(), static_cast<std::uint32_t>(value));
  WriteElement(d, ElementOffset(d, index, 4), bytes);
  m.stack.PushLogical(true);
}

// PUTINT(variable, value, start [, end [, pack]]): elements start..end
// (end defaults to start; an end before start sets nothing) become the
// value. With pack true an element holding a nonzero value becomes value +
// 256 x its old low byte, and the result is whether any old value was 256
// or more; otherwise false. The whole range is checked before anything is
// written.
void PutInt(Machine& m, const Args& args) {
  bool pack = args.count >= 5 && interp::TakeLogical(m) != 0;
  std::optional<int> end;
  if (args.count >= 4) end = interp::TakeInteger(m);
  int start = interp::TakeInteger(m);
  std::int16_t value = interp::TakeInteger(m);
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  int last = end.value_or(start);
  (void)ElementOffset(d, start, 2);
  if (last >= start) (void)ElementOffset(d, last, 2);
  bool wide = false;
  for (int i = start; i <= last; ++i) {
    std::size_t at = static_cast<std::size_t>(i - 1) * 2;
    auto old = static_cast<std::int16_t>(DecodeLE16(ReadElement<2>(d, at).data()));
    std::int16_t word = value;
    if (pack && old != 0) {
      word = static_cast<std::int16_t>(value + 256 * (old & 0xFF));
      if (old >= 256) wide = true;
    }
    std::array<std::uint8_t, 2> bytes;
    EncodeLE16(bytes.data(), static_cast<std::uint16_t>(word));
    WriteElement(d, at, bytes);
  }
  m.stack.PushLogical(wide);
}

// ---- The settings block ----

// Slots that PUTSYSENV never restores: the window text colour and the two
// printer-output switches are actions, not plain values. Restoring stores
// values only; no action of any setting runs.
bool RestoreSkips(int slot) {
  return slot == interp::kStandardColour || slot == interp::kDevice ||
         slot == interp::kPrintWithPrinter || interp::IsInertSetting(slot);
}

int SysEnvSlots(const FieldEntry& d) { return std::min<int>(kSysEnvSlots, d.width / 2); }

// GETSYSENV(variable): settings 0..n-1 into the variable's words, n as many
// as it holds (at most 56); slots of settings without effect stay as they
// were. True when all 56 were written.
void GetSysEnv(Machine& m, const Args&) {
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  int n = SysEnvSlots(d);
  for (int slot = 0; slot < n; ++slot) {
    if (interp::IsInertSetting(slot)) continue;
    std::array<std::uint8_t, 2> bytes;
    EncodeLE16(bytes.data(), static_cast<std::uint16_t>(m.settings[slot]));
    WriteElement(d, static_cast<std::size_t>(slot) * 2, bytes);
  }
  m.stack.PushLogical(n == kSysEnvSlots);
}

// PUTSYSENV(variable): the words back into the settings, as GETSYSENV
// placed them. True when all 56 were read.
void PutSysEnv(Machine& m, const Args&) {
  FieldEntry& d = TakeBufferVariable(m, err::kNotAString);
  int n = SysEnvSlots(d);
  for (int slot = 0; slot < n; ++slot) {
    if (RestoreSkips(slot)) continue;
    auto bytes = ReadElement<2>(d, static_cast<std::size_t>(slot) * 2);
    m.settings[slot] = static_cast<std::int16_t>(DecodeLE16(bytes.data()));
  }
  m.stack.PushLogical(n == kSysEnvSlots);
}

constexpr interp::FunctionRow kRows[] = {
    {28, NoName},        // USERNAME([x]): ""
    {29, NoName},        // STATION([x]): ""
    {30, DefaultDrive},  // DFLTDRV(): the default directory
    {32, Getenv},        // GETENV("section;key" or name): profile or environment
    {33, Version},       // VERSION(): product and version
    {43, Memory},        // MEM(), MEMORY(): free memory in bytes
    {136, DiskSpace},    // DISKSPACE([drive]): free bytes, or -1
    {139, UserStat},     // USERSTAT([n]): previous number; n sets it
    {141, Os},           // OS(): the system's name
    {166, WorkDir},      // WORKDIR(): current drive and directory
    {167, CurDir},       // CURDIR([drive]): a drive's current directory
    {189, Sint86},       // SINT86(int [, ax, bx, cx, text, reg, dx]): the text back
    {190, Nint86},       // NINT86(...): -1, no interrupt is issued
    {213, DosError},     // DOSERROR(): system code of the last file error
    {228, NetErr},       // NETERR(): false
    {229, NoName},       // NETNAME(): ""
    {261, GetInt},       // GETINT(variable, index): 16-bit element
    {262, GetNum},       // GETNUM(variable, index): double element
    {263, GetLong},      // GETLONG(variable, index): 32-bit element
    {264, PutInt},       // PUTINT(variable, value, start [, end [, pack]])
    {265, PutNum},       // PUTNUM(variable, value, index): true
    {266, PutLong},      // PUTLONG(variable, value, index): true
    {279, GetSysEnv},    // GETSYSENV(variable): settings out
    {280, PutSysEnv},    // PUTSYSENV(variable): settings in
    {281, LibraryCall},  // DLLSTRING(library, procedure, ...): 79
    {282, LibraryCall},  // DLLDOUBLE: 79
    {283, LibraryCall},  // DLLINTEGER: 79
    {284, LibraryCall},  // DLLLONG: 79
};

}  // namespace

std::span<const interp::FunctionRow> SystemFunctions() { return kRows; }

}  // namespace kr::functions
