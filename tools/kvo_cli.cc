/*
 * Runs the two command-line programs in process: each checks its arguments, loads one input
 * through ReadAll and hands the bytes to Assemble or Disassemble. RunKvoasm holds the whole result
 * in memory and calls WriteAtomically only after assembly has succeeded, so errors in the source
 * cannot touch an earlier output. Bad usage returns 2 before the input is opened; 1 means that
 * reading, assembling or writing failed.
 */
#include "tools/kvo_cli.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "tools/kvo_asm.h"
#include "tools/kvo_dis.h"

namespace kr::kvo {
namespace {

// 64 * 1048576 = 67108864 bytes; a file of exactly this size still passes, since ReadAll rejects
// only larger ones.
constexpr std::uintmax_t kMaxInputBytes = 64u << 20;

constexpr char kAsmHelp[] =
    "usage: kvoasm SOURCE [-o OVERLAY]\n"
    "Assembles the overlay text form in SOURCE ('-' reads standard input) into a\n"
    ".KVO overlay. Without -o the output is SOURCE with its extension replaced by\n"
    ".KVO. Errors are reported as FILE:LINE: message; on any error nothing is\n"
    "written and the exit status is 1. The text form is described in\n"
    "docs/kvo-text-form.md.\n";

constexpr char kDisHelp[] =
    "usage: kvodis OVERLAY\n"
    "Prints OVERLAY in the text form that kvoasm reads; assembling the output\n"
    "gives back the same bytes. Overlays that cannot be shown symbolically\n"
    "(damaged, truncated or laid out differently) are printed as a raw image with\n"
    "the decoded content as comments, and a note goes to standard error.\n"
    "Exit status: 0 printed, 1 unreadable input, 2 bad usage.\n";

// On failure *error holds just the reason; the callers put the program and file name in front of
// it.
bool ReadAll(const std::string& path, std::string* data, std::string* error) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    *data = s.str();
    return true;
  }
  std::error_code ec;
  // On Linux a directory can be opened as an input stream and fails only when it is read, so it is
  // caught first to give a clear message.
  if (std::filesystem::is_directory(path, ec)) {
    *error = "is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  // On error file_size returns the largest uintmax_t value, so ec has to be tested before the size
  // means anything.
  if (!ec && size > kMaxInputBytes) {
    *error = "larger than " + std::to_string(kMaxInputBytes) + " bytes";
    return false;
  }
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "read error";
    return false;
  }
  return true;
}

// Writes beside `path` and renames, so that `path` is either untouched or complete.
bool WriteAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string* error) {
  // In the same directory as the target, so that the rename stays within one file system.
  std::string temp = path + ".kvoasm-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = std::strerror(errno);
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes the buffered bytes out now, so that a full disk shows in the stream state checked
    // next; the destructor would report nothing.
    out.flush();
    if (!out) {
      *error = "write error";
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    *error = ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

int RunKvoasm(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string source, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kAsmHelp;
      return 0;
    }
    if (a == "-o") {
      if (i + 1 >= args.size()) {
        err << "kvoasm: -o needs a file name\n";
        return 2;
      }
      // Takes the next argument even if it starts with '-', and steps past it so that the loop
      // does not mistake it for a source.
      output = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone '-' is one character long, so it passes this branch by and becomes the source.
      err << "kvoasm: unknown option " << a << "\n" << kAsmHelp;
      return 2;
    } else if (source.empty()) {
      source = a;
    } else {
      err << "kvoasm: more than one source file\n";
      return 2;
    }
  }
  if (source.empty()) {
    err << kAsmHelp;
    return 2;
  }
  if (output.empty()) {
    if (source == "-") {
      err << "kvoasm: reading standard input needs -o OVERLAY\n";
      return 2;
    }
    // prog.kvs gives prog.KVO, and a name without an extension gains one: prog also gives
    // prog.KVO.
    output = std::filesystem::path(source).replace_extension(".KVO").string();
  }
  std::string text, error;
  if (!ReadAll(source, &text, &error)) {
    err << "kvoasm: " << source << ": cannot read: " << error << "\n";
    return 1;
  }
  AsmResult result = Assemble(text);
  if (!result.ok()) {
    err << FormatErrors(source == "-" ? "<stdin>" : source, result.errors);
    return 1;
  }
  if (!WriteAtomically(output, result.bytes, &error)) {
    err << "kvoasm: " << output << ": cannot write: " << error << "\n";
    return 1;
  }
  return 0;
}

int RunKvodis(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string input;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << kDisHelp;
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      err << "kvodis: unknown option " << a << "\n" << kDisHelp;
      return 2;
    }
    if (!input.empty()) {
      err << "kvodis: more than one overlay\n";
      return 2;
    }
    input = a;
  }
  if (input.empty()) {
    err << kDisHelp;
    return 2;
  }
  std::string data, error;
  if (!ReadAll(input, &data, &error)) {
    err << "kvodis: " << input << ": cannot read: " << error << "\n";
    return 1;
  }
  DisResult result = Disassemble(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  out << result.text;
  // Raw form still counts as success: the status stays 0, and the notes go to err so that out
  // carries nothing but the listing.
  if (result.form == DisForm::kRaw) {
    err << "kvodis: " << input << ": printed in raw form";
    for (const std::string& n : result.notes) err << "; " << n;
    err << "\n";
  }
  return 0;
}

}  // namespace kr::kvo
