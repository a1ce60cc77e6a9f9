// make_err_dat SOURCE OUTPUT: the build-time generator of ERR.DAT. Checks the
// error texts in SOURCE and writes OUTPUT only when every one is sound; a fault
// is reported as "SOURCE:LINE: message" and fails the build.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "resources/err_dat_builder.h"

namespace {

bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return !in.bad();
}

// Writes beside the target and renames, so a failed run leaves no partial file.
bool WriteFile(const std::string& path, const std::string& contents) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(contents.data(), static_cast<std::streamsize>(contents.size()))) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_err_dat SOURCE OUTPUT\n";
    return 2;
  }
  const std::string source_path = argv[1];
  const std::string output_path = argv[2];
  std::string source;
  if (!ReadFile(source_path, source)) {
    std::cerr << source_path << ": cannot be read\n";
    return 1;
  }
  kr::resources::ErrTable table;
  if (const std::optional<kr::resources::SourceError> fault =
          kr::resources::ParseErrTexts(source, table)) {
    std::cerr << source_path << ":" << fault->line << ": " << fault->message << "\n";
    return 1;
  }
  if (!WriteFile(output_path, kr::resources::BuildErrDat(table))) {
    std::cerr << output_path << ": cannot be written\n";
    return 1;
  }
  return 0;
}
