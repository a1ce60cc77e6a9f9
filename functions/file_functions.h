// The low-level file functions: byte and line transfers through the file
// table's slots (FOPEN, FCREATE, FCLOSE, FREAD, FREADSTR, FWRITE, FGETS,
// FPUTS, FSEEK, FERROR), whole-file reads and writes (MEMOREAD, MEMOWRIT),
// and the name queries FILE, FILESIZE and ADIR.
//
// A handle is a slot number of the file table, -1 for a failed open. Every
// function that takes a handle raises 38 for one that is outside the table or
// free. Failing transfers give -1 (or false) and leave their error number in
// the last error, which FERROR reports.
//
// Variables as buffers: FREAD, FWRITE and FGETS take a reference to a
// character memory variable and work on its buffer in place. The buffer is
// as long as the variable's capacity: its text, then zero bytes. A write into
// the buffer keeps every byte written, so the text grows to cover them. A
// variable that is not character, or is shorter than the count, raises 93.
//
// Deliberately differs, where the plain behaviour would overrun or misreport:
//   - a negative count raises 6 (taken unsigned it would be a huge one);
//   - FOPEN and FCREATE keep only the access bits (0-1) of the program's
//     mode, so sharing bits never turn on read-ahead or write-behind;
//   - FPUTS gives the bytes it actually wrote, and stops after a short write;
//   - FSEEK takes its offset as a 32-bit number;
//   - FGETS cuts a tab-expanded line at the variable's capacity;
//   - MEMOREAD closes its slot on every path, the error ones included.
#ifndef KR_FUNCTIONS_FILE_FUNCTIONS_H_
#define KR_FUNCTIONS_FILE_FUNCTIONS_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "core/field_entry.h"
#include "interp/function_table.h"

namespace kr::functions {

std::span<const interp::FunctionRow> FileFunctions();

// The longest text FREADSTR and MEMOREAD give: a MEMOREAD of a file of
// kMemoReadLimit + 1 bytes or more raises 124.
inline constexpr std::size_t kMemoReadLimit = 2046;

// ---- Variables as buffers (shared with the binary-value functions) ----

// Takes a reference to a character memory variable; anything else raises
// `error` (93 for the file functions, 111 for the binary-value ones).
FieldEntry& TakeBufferVariable(interp::Machine& m, int error);
// Byte i of the variable's buffer: its text, then zeros. REQUIRES: i < width.
unsigned char BufferByte(const FieldEntry& d, std::size_t i);
// Overwrites buffer bytes at..at+size-1 and marks the variable changed.
// REQUIRES: at + bytes.size() <= d.width.
void WriteBuffer(FieldEntry& d, std::size_t at, std::string_view bytes);

}  // namespace kr::functions

#endif  // KR_FUNCTIONS_FILE_FUNCTIONS_H_
