// The file chooser dialog, laid out in dialog units as the run-time's own
// chooser is: the name edit box at the top, the file and directory lists
// below, Select, New and Cancel at the right.
#include "platform/ws/file_chooser.h"

#include <algorithm>

#include "platform/ws/controls_internal.h"
#include "platform/ws/dialog.h"
#include "platform/ws/message_box.h"

namespace kr::ws {

namespace {

// Text of n characters or fewer passes through whole, since substr stops at the end of its view.
std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// The colon counts, so "C:*.dbf" splits into the prefix "C:" and the pattern "*.dbf".
bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Takes the name first and the pattern second. A '*' is tried against every tail of the name, the
// empty one included. Other pattern characters use up one name character: "ab.b" fails "?.b"
// because '?' takes the 'a' and the '.' then meets 'b'.
bool Match(std::string_view n, std::string_view p) {
  if (p.empty()) return n.empty();
  if (p[0] == '*') {
    for (std::size_t i = 0; i <= n.size(); ++i) {
      if (Match(n.substr(i), p.substr(1))) return true;
    }
    return false;
  }
  if (n.empty()) return false;
  if (p[0] != '?' && UpperByte(p[0]) != UpperByte(n[0])) return false;
  return Match(n.substr(1), p.substr(1));
}

// What the dialog procedure and its helpers share for one run. It holds references, so the window
// system, directory and state must outlive the dialog.
struct Chooser {
  WindowSystem& ws;
  ChooserDirectory& dir;
  FileChooserState& state;
  int new_option;
  std::string prefix;  // the directory part of a typed pattern, for the next fill
};

// The range 0 to -1 selects the whole text, so that the next typed character replaces it.
void SetEditAllSelected(WindowSystem& ws, WindowId dlg, std::string_view text) {
  SetDlgItemText(ws, dlg, chooser_id::kName, text);
  SendDlgItemMessage(ws, dlg, chooser_id::kName, em::kSetSel, 0, MakeLParam(0, -1));
}

// New follows Select for option 1 alone. With option 2 it is left untouched here and stays enabled
// while the name box is empty.
void EnableAccept(Chooser& c, WindowId dlg, bool enable) {
  c.ws.EnableWindow(GetDlgItem(c.ws, dlg, chooser_id::kSelect), enable);
  if (c.new_option == 1) c.ws.EnableWindow(GetDlgItem(c.ws, dlg, chooser_id::kNew), enable);
}

// Lists the pattern's files and the subdirectories; a directory named in the
// prefix becomes the current one first.
void Fill(Chooser& c, WindowId dlg) {
  // The prefix serves one fill: it is cleared whether or not the change succeeds, so a later fill
  // does not apply it again.
  if (!c.prefix.empty()) {
    c.dir.Change(c.prefix);
    c.prefix.clear();
  }
  SetDlgItemText(c.ws, dlg, chooser_id::kCurrentDirectory, c.dir.Current());
  WindowId files = GetDlgItem(c.ws, dlg, chooser_id::kFiles);
  WindowId dirs = GetDlgItem(c.ws, dlg, chooser_id::kDirectories);
  c.ws.Send(files, lb::kResetContent);
  c.ws.Send(dirs, lb::kResetContent);
  std::vector<ChooserDirectory::Entry> entries = c.dir.List();
  // FileSystemDirectory skips names starting with '.', so the way up is added here. The root has
  // no parent and gets none.
  if (c.dir.Current() != "/") entries.push_back({"..", true});
  for (const auto& e : entries) {
    // Directories skip the pattern test, so browsing stays possible under a pattern like "*.kvo".
    // PickedDirectory takes the brackets off again.
    if (e.directory) {
      std::string shown = "[" + e.name + "]";
      c.ws.Send(dirs, lb::kAddString, 0, reinterpret_cast<LParam>(shown.c_str()));
    } else if (MatchesPattern(e.name, c.state.pattern)) {
      c.ws.Send(files, lb::kAddString, 0, reinterpret_cast<LParam>(e.name.c_str()));
    }
  }
  // This overwrites the name box, so callers that want other text there must set it after Fill, as
  // all three do.
  SetDlgItemText(c.ws, dlg, chooser_id::kName, c.state.pattern);
}

std::string PickedDirectory(WindowSystem& ws, WindowId dlg) {
  WindowId dirs = GetDlgItem(ws, dlg, chooser_id::kDirectories);
  int sel = static_cast<int>(ws.Send(dirs, lb::kGetCurSel));
  std::string t = ListBoxText(ws, dirs, sel);
  // Turns "[old]" into "old" and "[..]" into "..". The length test comes first because front, back
  // and the subtraction need two characters.
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  return t;
}

// Select or New: a pattern refills the lists; a name ends the dialog.
void Accept(Chooser& c, WindowId dlg, int result) {
  // The cut comes before the wildcard test, so a '*' beyond the first 79 characters does not make
  // the text a pattern.
  std::string text = Cut(GetDlgItemText(c.ws, dlg, chooser_id::kName), FileChooserState::kNameSize);
  if (HasWildcards(text)) {
    std::size_t cut = text.size();
    while (cut > 0 && !IsSeparator(text[cut - 1])) --cut;
    std::string pattern = text.substr(cut);
    c.state.pattern = Cut(pattern, FileChooserState::kPatternSize);
    if (cut > 0) c.prefix = Cut(text.substr(0, cut), FileChooserState::kPrefixSize);
    // "*.kvo" makes ".kvo" the default extension; "*.*" and "*.d?f" have a wildcard after the last
    // point and keep the former one.
    std::size_t dot = pattern.rfind('.');
    if (dot != std::string::npos && !HasWildcards(pattern.substr(dot))) {
      c.state.default_extension = Cut(pattern.substr(dot), FileChooserState::kExtensionSize);
    }
    Fill(c, dlg);
    SetDlgItemText(c.ws, dlg, chooser_id::kName, "");
    EnableAccept(c, dlg, false);
    return;
  }
  // New can get here with an empty box under option 2. The dialog stays open after the message.
  if (text.empty()) {
    MessageBox(c.ws, dlg, "No filename specified.", "", mb::kOk | mb::kIconAsterisk | mb::kTaskModal);
    return;
  }
  c.state.name = text;
  EndDialog(c.ws, dlg, result);
}

DialogTemplate Layout(int new_option) {
  using namespace chooser_id;
  DialogTemplate t;
  t.caption = " *  File Chooser  * ";
  t.rect = {31, 18, 217, 149};
  t.style = ws_style::kPopup | ws_style::kCaption | ws_style::kSysMenu;
  // The kNotify style makes the lists report selection changes and double clicks, on which the
  // dialog procedure depends.
  const Style list = lbs::kSort | lbs::kNotify | ws_style::kVScroll | ws_style::kBorder | ws_style::kTabStop;
  t.items = {
      {"STATIC", "", kTitle, {35, 10, 150, 16}, ss::kCenter},
      {"STATIC", "Selected File -->", kNameLabel, {16, 36, 70, 10}, ss::kCenter},
      {"EDIT", "", kName, {87, 34, 89, 12}, es::kAutoHScroll | ws_style::kBorder | ws_style::kTabStop | ws_style::kGroup},
      {"STATIC", "Files", kFilesLabel, {31, 52, 27, 8}, ss::kLeft},
      {"STATIC", "", kCurrentDirectory, {92, 51, 46, 8}, ss::kLeftNoWordWrap | ss::kNoPrefix},
      {"LISTBOX", "", kFiles, {14, 62, 60, 74}, list | ws_style::kGroup},
      {"LISTBOX", "", kDirectories, {92, 62, 60, 74}, list | ws_style::kGroup},
      {"BUTTON", "&Select", kSelect, {169, 63, 42, 14}, bs::kDefPushButton | ws_style::kTabStop | ws_style::kGroup},
      {"BUTTON", "New", kNew, {169, 90, 42, 14}, bs::kPushButton | ws_style::kTabStop, new_option == 0},
      {"BUTTON", "Cancel", kCancel, {169, 118, 42, 14}, bs::kPushButton | ws_style::kTabStop},
  };
  return t;
}

}  // namespace

namespace {

// An absolute path with "." and ".." resolved, ending in '/'.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The test is <= because after a trailing '/' i equals the size. The last part is then empty, is
  // skipped, and the loop breaks.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (part == "..") {
      // At the root ".." has nothing to remove and is ignored, so "/.." gives "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string out = "/";
  for (const std::string& p : parts) out += p + "/";
  return out;
}

}  // namespace

// The start is normalised but not looked up, so the caller must pass an existing directory. fs is
// kept by reference and must outlive this object.
FileSystemDirectory::FileSystemDirectory(platform::FileSystem& fs, std::string start)
    : fs_(fs), current_(Normalise(start)) {}

bool FileSystemDirectory::Change(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty()) return false;
  std::string target = Normalise(p[0] == '/' ? p : current_ + p);
  // The file system is asked without the trailing '/', except for the root, which would otherwise
  // become an empty path. current_ changes after the check, so a refused path leaves it as it was.
  std::string probe = target.size() > 1 ? target.substr(0, target.size() - 1) : target;
  if (!fs_.DirectoryExists(probe)) return false;
  current_ = target;
  return true;
}

std::vector<ChooserDirectory::Entry> FileSystemDirectory::List() {
  std::vector<Entry> out;
  auto names = fs_.ListDirectory(current_.size() > 1 ? current_.substr(0, current_.size() - 1) : current_);
  // A directory that can't be read looks the same to the caller as an empty one.
  if (!names.ok()) return out;
  for (const std::string& n : names.value()) {
    if (n.empty() || n[0] == '.') continue;
    out.push_back({n, fs_.DirectoryExists(current_ + n)});
  }
  return out;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  // A name without a point matches a pattern ending in ".*" or "." as the
  // name with one.
  if (name.find('.') == std::string_view::npos) {
    std::string dotted = std::string(name) + ".";
    if (Match(dotted, pattern)) return true;
  }
  return Match(name, pattern);
}

std::string ChosenPath(std::string_view current_directory, std::string_view name) {
  const bool absolute = (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
                        (name.size() >= 2 && name[1] == ':');
  if (absolute) return std::string(name);
  std::string out(current_directory);
  // An empty directory gets no '/', so the name does not turn into a path from the root.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  return out + std::string(name);
}

int ChooseFile(WindowSystem& ws, WindowId owner, ChooserDirectory& dir, FileChooserState& state,
               std::string_view pattern, std::string_view title, int new_option) {
  state.pattern = Cut(pattern, FileChooserState::kPatternSize);
  state.title = Cut(title, FileChooserState::kTitleSize);
  // The procedure captures this local by reference, which holds because DialogBox is modal and
  // returns after the dialog has ended.
  Chooser c{ws, dir, state, new_option, {}};
  std::intptr_t r = DialogBox(ws, owner, Layout(new_option), [&c](WindowSystem& s, WindowId dlg, MessageId m, WParam wp, LParam lp) {
    using namespace chooser_id;
    if (m == msg::kInitDialog) {
      if (!c.state.title.empty()) SetDlgItemText(s, dlg, kTitle, c.state.title);
      Fill(c, dlg);
      // A name left in the state by an earlier run is offered again, with Select enabled at once.
      EnableAccept(c, dlg, !c.state.name.empty());
      SetEditAllSelected(s, dlg, c.state.name);
      FocusDlgItem(s, dlg, GetDlgItem(s, dlg, kName));
      // By the Windows convention, false here tells the dialog code to keep the focus just set
      // rather than choose its own.
      return false;
    }
    if (m != msg::kCommand) return false;
    const int id = static_cast<int>(wp);
    const int code = HighWord(lp);
    switch (id) {
      case kName:
        if (code == en::kChange) EnableAccept(c, dlg, !GetDlgItemText(s, dlg, kName).empty());
        return true;
      case kFiles:
        if (code == lbn::kSelChange) {
          WindowId files = GetDlgItem(s, dlg, kFiles);
          SetEditAllSelected(s, dlg, ListBoxText(s, files, static_cast<int>(s.Send(files, lb::kGetCurSel))));
          EnableAccept(c, dlg, true);
        } else if (code == lbn::kDblClk) {
          // Accept reads the name box and not the list, so it relies on the selection change
          // before the double click having put the name there.
          Accept(c, dlg, 0);
        }
        return true;
      case kDirectories:
        if (code == lbn::kSelChange) {
          SetEditAllSelected(s, dlg, PickedDirectory(s, dlg) + "/" + c.state.pattern);
          EnableAccept(c, dlg, true);
        } else if (code == lbn::kDblClk) {
          c.dir.Change(PickedDirectory(s, dlg));
          Fill(c, dlg);
          SetEditAllSelected(s, dlg, c.dir.Current() + c.state.pattern);
        }
        return true;
      case kSelect:
      case kIdOk:
        // kIdOk is not tied to the button's own state, so Select is checked before an empty name
        // can go through.
        if (s.IsEnabled(GetDlgItem(s, dlg, kSelect))) Accept(c, dlg, 0);
        return true;
      case kNew:
        Accept(c, dlg, 1);
        return true;
      case kCancel:
      case kIdCancel:
        c.state.name.clear();
        EndDialog(s, dlg, -1);
        return true;
      default:
        return false;
    }
  });
  // Results other than Select and New, cancelling among them, become -1 with an empty name.
  if (r != 0 && r != 1) {
    state.name.clear();
    return -1;
  }
  return static_cast<int>(r);
}

bool ChooseOverlayFile(WindowSystem& ws, WindowId owner, ChooserDirectory& dir, FileChooserState& state,
                       std::string_view title, std::string& out) {
  out.clear();
  // A name from an earlier run must not be offered, so the box opens empty and Select disabled.
  state.name.clear();
  if (ChooseFile(ws, owner, dir, state, "*.KVO", title, 0) == -1) return false;
  out = state.name;
  return true;
}

}  // namespace kr::ws
