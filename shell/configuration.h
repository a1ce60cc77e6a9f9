// config.dat: the configuration words read at start-up, and where the file
// is looked for.
//
// Each line names a word and a value: "MEMVAR 256", "FILES=30", "NOMUSIC".
// A word may be shortened to its first four letters or more; the first
// word of the table that begins with it is taken. Lines with a word of fewer
// than 4 or more than 9 letters are passed over without a word; a word that
// is not in the table, or a value out of its range, is reported and the
// value is left as it was.
#ifndef KR_SHELL_CONFIGURATION_H_
#define KR_SHELL_CONFIGURATION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kr::db {
class FileTable;
}

namespace kr::shell {

struct Configuration {
  int pictbuf = 4000;    // GET string pool
  int files = 20;        // files open at once
  int memvar = 128;      // memory variable slots
  int memsize = 16384;   // memory variable text space
  int confirm = 0;       // initial SET CONFIRM
  int decimals = 2;      // initial SET DECIMALS
  int maxprocs = 200;    // stored only
  int maxprogs = 100;    // stored only
  int nomusic = 0;
  int maxcode = 32768;   // stored only
  int ibmfont = 0;       // the console uses the OEM fixed font
  int tabsize = 4;       // tab width of text lines read
  int autoind = 1;       // memo editor auto-indent
  int showcode = 0, debugon = 0, printerr = 0, dochains = 1;  // stored only
  int caption = -1, actbdr = -1, inactbd = -1, menable = -1, mdisabl = -1, mhilite = -1;
  int erase = 240;       // standard colour, replaced by the default colours
  int getcolor = 15;     // enhanced colour, likewise
  int wtype = 0;         // main window style bits (BORDER sets 1)
  int nocolor = 0;
  std::string editor;    // stored only
  int newuser = 0;
  int constants = 16384; // macro compiler's constant area
  std::int32_t wbegin = 0;  // main window cell rectangle, packed
};

// Reads the text of a config.dat into `config` and gives the messages of the
// lines it could not use, in order ("Unrecognized Word FILESX in Config.dat
// File", "Config.dat MEMVAR :10: out of Range"); each is shown in a
// confirmation box. Lines end with LF (a CR before it is dropped), are cut at
// 80 characters after tabs are expanded to the TABSIZE in effect, and a
// Ctrl+Z ends the text.
std::vector<std::string> ReadConfiguration(std::string_view text, Configuration& config);

// Where a system file such as config.dat is found: the name as given, then
// in \SYSTEM\ of the current drive, in the start directory, at the root of
// the current drive. The first name that exists, or "" when none does.
std::string FindSystemFile(db::FileTable& files, std::string_view name,
                           std::string_view start_directory);

// Reads a whole small file through the file table; false when it cannot be
// opened or read.
bool ReadSmallFile(db::FileTable& files, const std::string& path, std::string* out);

}  // namespace kr::shell

#endif  // KR_SHELL_CONFIGURATION_H_
