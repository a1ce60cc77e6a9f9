// Records as lines of text, in the two layouts of COPY TO and APPEND FROM:
//
//   SDF        fixed columns: each field exactly its width, one after the
//              other: C as stored, N right-aligned as stored, L 'Y' or 'N',
//              D YYYYMMDD (spaces for the blank date).
//   DELIMITED  values separated by commas: C without trailing blanks and
//              enclosed in the encloser (an encloser inside is doubled), N
//              without blanks, L 'Y' or 'N', D YYYYMMDD (nothing for the
//              blank date). With the encloser BLANK (a space) the values are
//              separated by single spaces and only a C value that would not
//              read back (one holding a space or starting with a quote) is
//              enclosed, in '"'.
//
// Memo and picture fields have no text column in either layout: they are
// left out of a line and passed over when one is read. Reading a DELIMITED
// line, a value that starts with '"', '\'' or the encloser runs to its
// matching closer (a doubled closer standing for one) and whatever follows
// up to the next separator is dropped; any other value runs to the next
// separator. So every line written here reads back to the same values.
//
// Pure functions over field descriptors and record bytes, no file access.
#ifndef KR_DB_TEXT_RECORDS_H_
#define KR_DB_TEXT_RECORDS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "db/dbf_field.h"
#include "db/dbf_header.h"
#include "db/dbf_table.h"

namespace kr::db {

// The text types are the codes of the clause words.
inline constexpr int kTextDelimited = 18;
inline constexpr int kTextSdf = 63;
inline constexpr char kDefaultEncloser = '"';
inline constexpr char kBlankEncloser = ' ';
// Longest line APPEND FROM reads; the bytes after it start the next line.
inline constexpr std::size_t kMaxTextLine = 4384;

struct TextForm {
  int type = kTextSdf;                 // kTextSdf or kTextDelimited
  char encloser = kDefaultEncloser;    // DELIMITED: the WITH character; ' ' is BLANK
};

// Whether the field has a text column (every type but M and P).
bool HasTextColumn(const DbfField& f);

// The line (without its CR LF) of the record `record` (the deletion mark,
// then the fields, as DbfTable::buffer holds it) for `fields`, each one a
// field of that record. Memo and picture fields are left out.
std::string EncodeRecordLine(std::string_view record, std::span<const DbfField> fields,
                             const TextForm& form);

// The texts a line gives for `fields` in order, memo and picture fields
// passed over (their entries stay nullopt and take no column). An entry is
// nullopt too for a field the line does not reach: SDF, a field whose
// column starts at or after the line's end (a column the end cuts gives
// what is there); DELIMITED, a field after the last value.
std::vector<std::optional<std::string>> DecodeRecordLine(std::string_view line,
                                                         std::span<const DbfField> fields,
                                                         const TextForm& form);

// Stores a text read from a line into field i of the table's record
// buffer: C, N and L as StoreField takes a Character; D the date the text
// gives read as YYYYMMDD or in the date style, the blank date for blanks
// or a text that is no date. 99 for M and P fields.
Status StoreFieldText(DbfTable& table, int i, std::string_view text,
                      const FieldTextSettings& settings);

// Cuts a text file's bytes into lines: CR LF, CR or LF ends a line, 0x1A
// ends the text, tabs become spaces up to the next multiple of `tab_size`;
// a line reaching `max` characters is complete there and its rest starts
// the next line (a line end right after it belongs to it).
class TextLineReader {
 public:
  TextLineReader(std::size_t max, int tab_size) : max_(max), tab_(tab_size < 1 ? 1 : tab_size) {}

  // Takes the next bytes of the file (none after the text ended).
  void Feed(std::string_view bytes);
  // The file has ended: a last line without an end is complete.
  void Finish();
  // Whether 0x1A or Finish ended the text.
  bool ended() const { return ended_; }
  // Moves the oldest complete line into `line`; false when there is none.
  bool Next(std::string& line);

 private:
  void EndLine();

  std::size_t max_;
  int tab_;
  std::vector<std::string> ready_;
  std::size_t next_ = 0;  // first line of ready_ not given yet
  std::string partial_;
  std::size_t column_ = 0;   // bytes taken into partial_, for the tab stops
  bool after_cr_ = false;    // a LF right after a CR ends nothing
  bool after_full_ = false;  // a line end right after a full line ends nothing
  bool ended_ = false;
};

}  // namespace kr::db

#endif  // KR_DB_TEXT_RECORDS_H_
