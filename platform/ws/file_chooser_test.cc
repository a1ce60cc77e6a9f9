/*
 * Drives the chooser and the progress dialog through a scripted host and checks what they show and
 * return. Because ChooseFile is modal, a test queues its keys and steps first, then makes the
 * call, which plays them while the dialog is up. Steps copy what they see into locals, which the
 * test compares after the dialog has closed. FakeDirectory supplies a small tree for the dialog
 * tests, while FileSystemDirectory is tried over an in-memory file system. The name functions and
 * the progress arithmetic are called directly, without a window.
 */
#include "platform/ws/file_chooser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "platform/ws/dialog.h"
#include "platform/ws/progress_dialog.h"
#include "platform/ws/ui_test_fixture.h"

namespace kr::ws {
namespace {

// A directory tree in memory: directories are the keys, each with its
// entries.
class FakeDirectory : public ChooserDirectory {
 public:
  FakeDirectory() {
    // Mixed case and one foreign extension let a single listing show both the case-blind match and
    // the filtering.
    tree_["/data/"] = {{"orders.kvo", false}, {"STOCK.KVO", false}, {"notes.txt", false}, {"old", true}};
    tree_["/data/old/"] = {{"archive.kvo", false}};
    tree_["/"] = {{"data", true}};
  }
  std::string Current() override { return current_; }
  bool Change(std::string_view path) override {
    std::string p(path);
    if (p == "..") {
      // Searching from the character before the final '/' finds the parent: in "/data/old/" it
      // stops at index 5 and leaves "/data/".
      std::size_t cut = current_.find_last_of('/', current_.size() - 2);
      p = current_.substr(0, cut + 1);
    } else if (p.empty() || p[0] != '/') {
      p = current_ + p;
    }
    // The tree's keys end in '/', so the path must too before it is looked up. An unknown path
    // leaves current_ alone.
    if (p.back() != '/') p += '/';
    if (tree_.count(p) == 0) return false;
    current_ = p;
    return true;
  }
  std::vector<Entry> List() override { return tree_[current_]; }

 private:
  std::map<std::string, std::vector<Entry>> tree_;
  std::string current_ = "/data/";
};

// state_ and dir_ last for a whole test, so a second ChooseFile starts with the name and directory
// the first one left.
class FileChooserTest : public UiTest {
 protected:
  // Runs step at this point of the script with the chooser's dialog.
  void Then(std::function<void(WindowId)> step) {
    // The active window is looked up when the step runs, not when it is queued, so a step gets the
    // message box if one is up by then.
    host_.script().At(NextTick(), [this, step](InputSink&) { step(ws_.ActiveWindow()); });
  }
  std::vector<std::string> Items(WindowId dlg, int id) {
    std::vector<std::string> out;
    WindowId list = GetDlgItem(ws_, dlg, id);
    for (int i = 0; i < ws_.Send(list, lb::kGetCount); ++i) out.push_back(ListBoxText(ws_, list, i));
    return out;
  }
  FakeDirectory dir_;
  FileChooserState state_;
};

TEST_F(FileChooserTest, OpensWithTheListsFilledAndSelectDisabledUntilANameIsTyped) {
  std::vector<std::string> files, dirs;
  std::string where, caption, title;
  // Both start as true, so the checks for false below fail if the step never runs.
  bool select_enabled = true, new_shown = true;
  Then([&](WindowId dlg) {
    caption = ws_.Title(dlg);
    files = Items(dlg, chooser_id::kFiles);
    dirs = Items(dlg, chooser_id::kDirectories);
    where = GetDlgItemText(ws_, dlg, chooser_id::kCurrentDirectory);
    title = GetDlgItemText(ws_, dlg, chooser_id::kTitle);
    select_enabled = ws_.IsEnabled(GetDlgItem(ws_, dlg, chooser_id::kSelect));
    new_shown = ws_.IsVisible(GetDlgItem(ws_, dlg, chooser_id::kNew));
    EXPECT_EQ(ws_.ControlId(ws_.Focus()), chooser_id::kName);
  });
  ScriptText("orders.kvo");
  Then([&](WindowId dlg) { EXPECT_TRUE(ws_.IsEnabled(GetDlgItem(ws_, dlg, chooser_id::kSelect))); });
  ScriptKey(key::kReturn, "\r");
  std::string out;
  EXPECT_TRUE(ChooseOverlayFile(ws_, parent_, dir_, state_, "Select an Overlay to Execute", out));
  EXPECT_EQ(out, "orders.kvo");
  EXPECT_EQ(caption, " *  File Chooser  * ");
  // The order shows a sort without regard to case; by byte values "STOCK.KVO" would come first.
  // "notes.txt" is filtered out.
  EXPECT_EQ(files, (std::vector<std::string>{"orders.kvo", "STOCK.KVO"}));
  // Fill adds ".." last, yet the sorted list shows it first.
  EXPECT_EQ(dirs, (std::vector<std::string>{"[..]", "[old]"}));
  EXPECT_EQ(where, "/data/");
  EXPECT_EQ(title, "Select an Overlay to Execute");
  EXPECT_FALSE(select_enabled);
  EXPECT_FALSE(new_shown);
}

TEST_F(FileChooserTest, PickingAFileOrDoubleClickingItChoosesIt) {
  Then([&](WindowId dlg) {
    WindowId files = GetDlgItem(ws_, dlg, chooser_id::kFiles);
    // The dialog opens with the focus in the name box, so the list must get it before the arrow
    // keys can work there.
    ws_.SetFocus(files);
  });
  ScriptKey(key::kDown);
  Then([&](WindowId dlg) { EXPECT_EQ(GetDlgItemText(ws_, dlg, chooser_id::kName), "orders.kvo"); });
  // The second Down moves from "orders.kvo" to "STOCK.KVO", and Return accepts it with the focus
  // still in the list.
  ScriptKey(key::kDown);
  ScriptKey(key::kReturn, "\r");
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.kvo", "", 0), 0);
  EXPECT_EQ(state_.name, "STOCK.KVO");
  // A double click acts as Select.
  Then([&](WindowId dlg) {
    WindowId files = GetDlgItem(ws_, dlg, chooser_id::kFiles);
    ws_.Post(files, msg::kLButtonDblClk, 0, MakeLParam(5, 5));  // on the first item
  });
  // New is available with option 1, but the double click still answers 0, as Select does.
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.kvo", "", 1), 0);
  EXPECT_EQ(state_.name, "orders.kvo");
}

TEST_F(FileChooserTest, ATypedPatternRefillsTheListsAndMayChangeDirectory) {
  ScriptText("old/*.kvo");
  // This Return refills the lists and leaves the dialog open, so the next step can look at it and
  // Escape has something to cancel.
  ScriptKey(key::kReturn, "\r");
  std::vector<std::string> files;
  std::string edit;
  bool select = true;
  Then([&](WindowId dlg) {
    files = Items(dlg, chooser_id::kFiles);
    edit = GetDlgItemText(ws_, dlg, chooser_id::kName);
    select = ws_.IsEnabled(GetDlgItem(ws_, dlg, chooser_id::kSelect));
  });
  ScriptKey(key::kEscape, "\x1b");
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.*", "", 0), -1);
  EXPECT_EQ(files, (std::vector<std::string>{"archive.kvo"}));
  // Cancelling clears the name but does not undo the browsing: directory, pattern and default
  // extension keep their new values.
  EXPECT_EQ(dir_.Current(), "/data/old/");
  EXPECT_EQ(state_.pattern, "*.kvo");
  EXPECT_EQ(state_.default_extension, ".kvo");
  EXPECT_EQ(edit, "");
  EXPECT_FALSE(select);
  EXPECT_EQ(state_.name, "");
}

TEST_F(FileChooserTest, NewAndAnEmptyNameAndDoubleClickingADirectory) {
  // New with new option 2 is always enabled; an empty name only complains.
  bool complained = false;
  ScriptKey(key::kTab, "\t");  // to the file list
  Then([&](WindowId dlg) {
    ws_.SetFocus(GetDlgItem(ws_, dlg, chooser_id::kName));
    ws_.Send(GetDlgItem(ws_, dlg, chooser_id::kName), msg::kSetText, 0, reinterpret_cast<LParam>(""));
    // This Send runs into Accept's modal message box, so the following steps play while the call
    // is still waiting.
    ws_.Send(dlg, msg::kCommand, chooser_id::kNew, MakeLParam(GetDlgItem(ws_, dlg, chooser_id::kNew), bn::kClicked));
  });
  // The message box is up now: note it and answer it.
  Then([&](WindowId box) {
    // The message is the title of one of the box's child controls, hence the search through the
    // children.
    for (WindowId c : ws_.Children(box)) {
      if (ws_.Title(c) == "No filename specified.") complained = true;
    }
  });
  // Return closes the box, after which the typed name goes to the chooser's edit box again.
  ScriptKey(key::kReturn, "\r");
  ScriptText("fresh.dbf");
  Then([&](WindowId dlg) {
    ws_.Send(dlg, msg::kCommand, chooser_id::kNew, MakeLParam(GetDlgItem(ws_, dlg, chooser_id::kNew), bn::kClicked));
  });
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.dbf", "", 2), 1);
  EXPECT_TRUE(complained);
  EXPECT_EQ(state_.name, "fresh.dbf");

  std::string edit;
  Then([&](WindowId dlg) {
    WindowId dirs = GetDlgItem(ws_, dlg, chooser_id::kDirectories);
    // The handler asks the list for its current selection, so that is set before the double click
    // is reported by hand.
    ws_.Send(dirs, lb::kSetCurSel, 0);  // "[..]"
    ws_.Send(dlg, msg::kCommand, chooser_id::kDirectories, MakeLParam(dirs, lbn::kDblClk));
    edit = GetDlgItemText(ws_, dlg, chooser_id::kName);
  });
  ScriptKey(key::kEscape, "\x1b");
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.kvo", "", 0), -1);
  EXPECT_EQ(dir_.Current(), "/");
  // The box shows the new directory followed by the pattern: "/" and "*.kvo".
  EXPECT_EQ(edit, "/*.kvo");
}

TEST(FileChooserNames, AbsoluteNamesComeBackUnchangedAndCopiesAreBounded) {
  EXPECT_EQ(ChosenPath("/data/", "orders.dbf"), "/data/orders.dbf");
  // A directory without a final '/' gets one, and a name with a '/' inside is still relative.
  EXPECT_EQ(ChosenPath("/data", "sub/orders.dbf"), "/data/sub/orders.dbf");
  EXPECT_EQ(ChosenPath("/data/", "/home/u/orders.dbf"), "/home/u/orders.dbf");
  EXPECT_EQ(ChosenPath("/data/", "C:\\ORDERS.DBF"), "C:\\ORDERS.DBF");
  struct Case {
    const char* name;
    const char* pattern;
    bool want;
  };
  // "x.kvo.bak" fails "*.kvo" because no tail of it is exactly ".kvo". "readme" passes "*."
  // through the added point.
  const Case cases[] = {{"ORDERS.KVO", "*.kvo", true}, {"orders.kvo", "*.KVO", true}, {"orders.dbf", "*.kvo", false},
                        {"readme", "*.*", true},       {"a.b", "?.b", true},           {"ab.b", "?.b", false},
                        {"readme", "*.", true},        {"x.kvo.bak", "*.kvo", false}};
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.want) << c.name << " " << c.pattern;
}

TEST_F(FileChooserTest, LongTitlesAndPatternsAreCutToTheirRoom) {
  std::string title(3000, 't');
  std::string shown;
  Then([&](WindowId dlg) { shown = GetDlgItemText(ws_, dlg, chooser_id::kTitle); });
  ScriptText(std::string(100, 'n'));
  ScriptKey(key::kReturn, "\r");
  // The 18 characters of the pattern are cut to 13, "*.abcdefghijk". The typed 100 are cut to 79
  // and the title's 3000 to 127.
  EXPECT_EQ(ChooseFile(ws_, parent_, dir_, state_, "*.abcdefghijklmnop", title, 0), 0);
  EXPECT_EQ(shown.size(), FileChooserState::kTitleSize);
  EXPECT_EQ(state_.pattern.size(), FileChooserState::kPatternSize);
  EXPECT_EQ(state_.name, std::string(FileChooserState::kNameSize, 'n'));
}

TEST(FileSystemDirectoryTest, BrowsesTheFileSystemSeam) {
  platform::MemoryFileSystem fs;
  ASSERT_TRUE(fs.CreateDirectory("/data").ok());
  ASSERT_TRUE(fs.CreateDirectory("/data/old").ok());
  ASSERT_TRUE(fs.WriteFile("/data/orders.kvo", "x").ok());
  ASSERT_TRUE(fs.WriteFile("/data/.hidden", "x").ok());
  FileSystemDirectory dir(fs, "/data/./");
  EXPECT_EQ(dir.Current(), "/data/");
  // A set, so that the check does not depend on the order in which the file system lists names.
  std::set<std::pair<std::string, bool>> seen;
  for (const auto& e : dir.List()) seen.insert({e.name, e.directory});
  EXPECT_EQ(seen, (std::set<std::pair<std::string, bool>>{{"old", true}, {"orders.kvo", false}}));
  EXPECT_TRUE(dir.Change("old"));
  EXPECT_EQ(dir.Current(), "/data/old/");
  EXPECT_TRUE(dir.Change(".."));
  EXPECT_EQ(dir.Current(), "/data/");
  // The path exists but is a file, so it is refused, and the directory stays "/data/" as checked
  // below.
  EXPECT_FALSE(dir.Change("orders.kvo"));
  EXPECT_FALSE(dir.Change("/nowhere"));
  EXPECT_EQ(dir.Current(), "/data/");
  EXPECT_TRUE(dir.Change("/"));
  EXPECT_EQ(dir.Current(), "/");
}

// ---- The progress dialog ------------------------------------------------------------------

class ProgressTest : public UiTest {};

TEST_F(ProgressTest, OpensAdvancesAndCloses) {
  ProgressDialog p(ws_);
  p.Show(parent_, nullptr, 5, 10);  // nothing open: nothing happens
  EXPECT_EQ(p.window(), 0);
  p.Show(parent_, "Packing File ORDERS", 0, 200);
  WindowId w = p.window();
  ASSERT_NE(w, 0);
  EXPECT_EQ(ws_.Title(w), "Packing File ORDERS");
  EXPECT_TRUE(ws_.IsVisible(w));
  // The dialog is shown without taking the focus from its parent.
  EXPECT_EQ(ws_.Focus(), parent_);
  auto* canvas = dynamic_cast<RecordingSurface*>(ws_.WindowCanvas(w));
  ASSERT_NE(canvas, nullptr);
  // Empties the log so that the drawing found below comes from the next Show.
  canvas->ClearLog();
  // No title means an update, and a total of 0 keeps the earlier 200, so 50 done is 25%.
  p.Show(parent_, nullptr, 50, 0);
  EXPECT_EQ(p.done(), 50);
  bool bar = false, text = false;
  Point origin = ws_.ClientToDesktop(w, {});
  Rect d = ws_.DesktopRect(w);
  // The log counts from the window's outer corner and the dialog draws in client coordinates; ox
  // and oy are the difference.
  int ox = origin.x - d.left;
  int oy = origin.y - d.top;
  for (const std::string& l : canvas->log()) {
    // The bar runs from 10 to 376 when full. A quarter of those 366 is 91 after truncation, so the
    // right edge is 101, written as 9 + 92.
    if (l == "FillRect " + std::to_string(10 + ox) + "," + std::to_string(30 + oy) + "," +
                 std::to_string(9 + 92 + ox) + "," + std::to_string(49 + oy) + " #d75f0f") {
      bar = true;
    }
    if (l == "Text " + std::to_string(182 + ox) + "," + std::to_string(32 + oy) + " '25%'") text = true;
  }
  EXPECT_TRUE(bar);
  EXPECT_TRUE(text);
  // No title with both numbers 0 closes the dialog.
  p.Show(parent_, nullptr, 0, 0);
  EXPECT_FALSE(ws_.IsWindow(w));
  EXPECT_EQ(p.window(), 0);
}

TEST_F(ProgressTest, ASecondOpeningDestroysTheFirstDialog) {
  ProgressDialog p(ws_);
  p.Show(parent_, "Sorting File A", 0, 10);
  WindowId first = p.window();
  p.Show(parent_, "Sorting File B", 0, 10);
  EXPECT_FALSE(ws_.IsWindow(first));
  EXPECT_TRUE(ws_.IsWindow(p.window()));
  // Counting the top-level windows by class shows that no other progress dialog is left, beyond
  // the first handle being dead.
  int dialogs = 0;
  for (WindowId t : ws_.Children(0)) {
    if (ws_.ClassName(t) == "PROGRESS") ++dialogs;
  }
  EXPECT_EQ(dialogs, 1);
}

TEST(ProgressBar, TheBarStaysInsideItsFrameAndThePercentIsAsComputed) {
  struct Case {
    std::int32_t done;
    std::int32_t total;
    int right;
    int percent;
  };
  // Outside 0 to 100 the bar stops at 10 or 376, while the percentage goes on to 150 or -5. One
  // third of 366 is 122, so that bar ends at 132. In the last case 100 times done does not fit 32
  // bits, and the percentage expected is the largest 32-bit value.
  const Case cases[] = {{0, 100, 10, 0},     {50, 100, 193, 50},   {100, 100, 376, 100},
                        {150, 100, 376, 150}, {-5, 100, 10, -5},   {1, 3, 132, 33},
                        {2147483647, 1, 376, 2147483647}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressDialog::BarRight(c.done, c.total), c.right) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressDialog::Percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  }
}

}  // namespace
}  // namespace kr::ws
