// The file chooser: a modal dialog built from our own controls that lists
// the files matching a pattern and the subdirectories of the current
// directory, lets the user browse, type a name or a new pattern, and answers
// Select, New or Cancel. It reaches the files through ChooserDirectory, so
// that the shell gives it the process's directory and tests a fake one.
#ifndef KR_PLATFORM_WS_FILE_CHOOSER_H_
#define KR_PLATFORM_WS_FILE_CHOOSER_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

// The directory the chooser browses.
class ChooserDirectory {
 public:
  virtual ~ChooserDirectory() = default;
  // The current directory, absolute, ending in '/'.
  virtual std::string Current() = 0;
  // Makes path (absolute, or relative to the current directory) current;
  // false when it is not a directory.
  virtual bool Change(std::string_view path) = 0;
  struct Entry {
    std::string name;
    bool directory = false;
  };
  // The entries of the current directory.
  virtual std::vector<Entry> List() = 0;
};

// The chooser's directory over the file-system seam, starting at an
// absolute directory. Names starting with '.' are not listed.
class FileSystemDirectory : public ChooserDirectory {
 public:
  FileSystemDirectory(platform::FileSystem& fs, std::string start);
  std::string Current() override { return current_; }
  bool Change(std::string_view path) override;
  std::vector<Entry> List() override;

 private:
  platform::FileSystem& fs_;
  std::string current_;  // absolute, ending in '/'
};

// The chooser's state, kept from one use to the next. Every text is cut to
// its size when it is stored.
struct FileChooserState {
  static constexpr std::size_t kPatternSize = 13;
  static constexpr std::size_t kExtensionSize = 13;
  static constexpr std::size_t kNameSize = 79;
  static constexpr std::size_t kTitleSize = 127;
  static constexpr std::size_t kPrefixSize = 127;
  std::string pattern = "*.*";
  std::string default_extension = ".txt";
  std::string name;  // the dialog's output
  std::string title;
};

// The controls' ids.
namespace chooser_id {
inline constexpr int kFiles = 202;
inline constexpr int kDirectories = 206;
inline constexpr int kFilesLabel = 102;
inline constexpr int kCurrentDirectory = 103;
inline constexpr int kSelect = 203;
inline constexpr int kNew = 209;
inline constexpr int kCancel = 204;
inline constexpr int kName = 205;
inline constexpr int kNameLabel = 107;
inline constexpr int kTitle = 210;
}  // namespace chooser_id

// Runs the chooser: -1 Cancel, 0 Select, 1 New; the name is left in
// state.name. new_option: 0 hides New, 1 enables it like Select, anything
// else enables it always.
int ChooseFile(WindowSystem& ws, WindowId owner, ChooserDirectory& dir, FileChooserState& state,
               std::string_view pattern, std::string_view title, int new_option);

// The start-up's chooser of an overlay ("*.KVO", no New button): true with
// out set to the name as entered, false (out empty) when cancelled.
bool ChooseOverlayFile(WindowSystem& ws, WindowId owner, ChooserDirectory& dir, FileChooserState& state,
                       std::string_view title, std::string& out);

// The full name of a chosen file: a name that is already absolute comes
// back unchanged, any other gets the current directory in front.
std::string ChosenPath(std::string_view current_directory, std::string_view name);

// DOS-style wildcard matching ('*', '?'; without regard to case; "*.*"
// matches every name).
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_FILE_CHOOSER_H_
