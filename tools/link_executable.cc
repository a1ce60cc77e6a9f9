/*
 * Patches an overlay name into an in-memory copy of the run-time program and writes that out.
 * RunTamrelLink drives it: CheckOverlayName checks the name, ReadWhole loads the program,
 * LinkImage overwrites the marker. The output path changes last, when a finished temporary file is
 * renamed over it, so an earlier failure leaves an old output alone.
 */
#include "tools/link_executable.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <random>
#include <system_error>

namespace kr::link {
namespace {

constexpr const char* kUsage =
    "Usage: tamrel-link [--runtime PROGRAM] OVERLAY OUTPUT\n"
    "Writes OUTPUT, a copy of the run-time program that runs OVERLAY when it starts\n"
    "(the overlay file stays separate; put it beside the copy or in its working\n"
    "directory). OVERLAY is a file name without a directory, at most 24 characters;\n"
    "\".KVO\" is assumed when it has no extension.\n"
    "\n"
    "  --runtime PROGRAM  the program to copy (default: tamrel beside tamrel-link)\n"
    "  --help             show this help\n";

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file still counts as read: the empty insert sets the failbit of s, not of in.
  // LinkImage then refuses it for lack of a marker.
  s << in.rdbuf();
  *out = s.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

std::string CheckOverlayName(std::string_view name) {
  if (name.empty()) return "the overlay name is empty";
  if (name.size() > kNameRoom - 1) return "the overlay name is longer than 24 characters";
  if (name[0] == '.') return "the overlay name starts with '.'";
  for (char c : name) {
    // std::isalnum is undefined for negative values, which a plain char may hold.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') return "the overlay name has a directory";
    if (!std::isalnum(u) && c != '_' && c != '-' && c != '$' && c != '.')
      return "the overlay name has a character other than letters, digits and _-$.";
  }
  return "";
}

// The name must have passed CheckOverlayName, as its length is not checked here. The image changes
// only after all three checks, and a linked copy cannot be linked again because its marker is
// gone.
bool LinkImage(std::string& image, std::string_view name, std::string* why) {
  std::size_t at = image.find(kNameMarker);
  if (at == std::string::npos) {
    *why = "the program has no overlay name area";
    return false;
  }
  if (image.find(kNameMarker, at + 1) != std::string::npos) {
    *why = "the program holds the overlay name marker more than once";
    return false;
  }
  // Finding the marker proves only its 9 bytes; with the marker at 100 the image needs at least
  // 125.
  if (at + kNameRoom > image.size()) {
    *why = "the overlay name area is cut short";
    return false;
  }
  // As many bytes go out as come in, so later offsets in the program hold. ORDERS.KVO fills at to
  // at + 9, and the zero goes to at + 10.
  image.replace(at, name.size(), name);
  image[at + name.size()] = '\0';
  return true;
}

int RunTamrelLink(const std::vector<std::string>& args, const std::string& self_directory,
                  std::ostream& out, std::ostream& err) {
  std::string runtime = self_directory + "/tamrel";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--runtime") {
      if (i + 1 >= args.size()) {
        err << "tamrel-link: --runtime needs a file name\n";
        return 2;
      }
      runtime = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      err << "tamrel-link: unknown option " << a << "\n" << kUsage;
      return 2;
    } else {
      names.push_back(a);
    }
  }
  if (names.size() != 2) {
    err << kUsage;
    return 2;
  }
  const std::string& overlay = names[0];
  const std::string& output = names[1];
  if (std::string why = CheckOverlayName(overlay); !why.empty()) {
    err << "tamrel-link: " << why << ": " << overlay << "\n";
    return 1;
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(output, ec)) {
    err << "tamrel-link: " << output << " is a directory\n";
    return 1;
  }
  // Compares the files, not the spelling of their paths, so a link to the program is caught too.
  // An output that does not exist yet gives false.
  if (fs::equivalent(runtime, output, ec)) {
    err << "tamrel-link: the output is the program itself\n";
    return 1;
  }
  std::string image;
  if (!ReadWhole(runtime, &image)) {
    err << "tamrel-link: cannot read " << runtime << "\n";
    return 1;
  }
  std::string why;
  if (!LinkImage(image, overlay, &why)) {
    err << "tamrel-link: " << runtime << ": " << why << "\n";
    return 1;
  }
  fs::perms mode = fs::status(runtime, ec).permissions();
  if (ec) mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                 fs::perms::others_read | fs::perms::others_exec;

  fs::path target(output);
  fs::path temp = target;
  // Appending to the whole path keeps the temporary file in the output's directory; a rename
  // cannot cross file systems.
  temp += ".link-" + std::to_string(std::random_device{}() % 1000000);
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o.write(image.data(), static_cast<std::streamsize>(image.size()));
    // Closing flushes what is still buffered, so a full disk shows in the test below, as does a
    // failed open.
    o.close();
    if (!o) {
      fs::remove(temp, ec);
      err << "tamrel-link: cannot write " << temp.string() << "\n";
      return 1;
    }
  }
  // The mode is set before the rename, so the output never appears under its own name without it.
  fs::permissions(temp, mode, fs::perm_options::replace, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    // A separate code keeps the first error in ec for the message.
    std::error_code ignore;
    fs::remove(temp, ignore);
    err << "tamrel-link: cannot write " << output << ": " << ec.message() << "\n";
    return 1;
  }
  out << "tamrel-link: " << output << " runs " << overlay << "\n";
  return 0;
}

}  // namespace kr::link
