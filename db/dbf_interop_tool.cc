// Test-only program for the interoperability test: writes a known table, or
// prints a table's records so another reader's view can be compared.
//   dbf_interop_tool write DIR       creates DIR/OURS.DBF
//   dbf_interop_tool dump DIR NAME   prints "deleted|value|value..." per record
// Values print as: C without trailing blanks, N with %.4f, D as YYYYMMDD or
// "" for the blank date, L as T or F.
#include <cstdio>
#include <string>
#include <vector>

#include "core/date_text.h"
#include "db/dbf_field.h"
#include "db/dbf_table.h"
#include "db/file_table.h"
#include "platform/posix_file_system.h"

namespace {

using kr::Tag;
using kr::Value;
using kr::db::DbfField;
using kr::db::DbfTable;

// The result is 1 whatever the error, so callers can return it straight as the exit status; the
// message goes to stderr, apart from the records on stdout.
int Fail(const char* what, const kr::Status& s) {
  std::fprintf(stderr, "%s: %s\n", what, s.ToString().c_str());
  return 1;
}

DbfField FieldOf(const char* name, char letter, int width, int decimals) {
  // Type and offset keep their zero defaults here; Create runs the list through PrepareDbfFields,
  // which assigns the offsets.
  DbfField f;
  f.name = name;
  f.letter = letter;
  f.width = static_cast<std::uint16_t>(width);
  f.decimals = static_cast<std::uint8_t>(decimals);
  return f;
}

int Write(DbfTable& t) {
  kr::Status s = t.Create(
      "OURS", {FieldOf("NAME", 'C', 10, 0), FieldOf("QTY", 'N', 8, 2), FieldOf("BORN", 'D', 8, 0),
               FieldOf("OK", 'L', 1, 0), FieldOf("COUNT", 'N', 5, 0)});
  if (!s.ok()) return Fail("create", s);
  struct Row {
    const char* name;
    double qty;
    int y, m, d;
    bool ok;
    double count;
    bool deleted;
  };
  const Row rows[] = {{"ALICE", 3.14, 1990, 12, 31, true, 7, false},
                      {"BOB", -12.5, 0, 0, 0, false, 0, true},
                      {"CAROL", 0, 2000, 2, 29, true, 123, false}};
  kr::db::FieldTextSettings st;
  for (const Row& r : rows) {
    if (!(s = t.AppendBlank()).ok()) return Fail("append", s);
    // One Value serves all five stores, so the tag must change together with the member that
    // carries the content.
    Value v;
    v.tag = Tag::kCharacter;
    v.text = r.name;
    (void)kr::db::StoreField(t, 0, v, st);
    v.tag = Tag::kNumeric;
    v.number = r.qty;
    (void)kr::db::StoreField(t, 1, v, st);
    v.tag = Tag::kDate;
    // Where DayNumber has no value for the parts, the blank date is stored.
    v.date = kr::DayNumber(r.y, r.m, r.d).value_or(kr::kBlankDate);
    (void)kr::db::StoreField(t, 2, v, st);
    v.tag = Tag::kLogical;
    v.word = r.ok;
    (void)kr::db::StoreField(t, 3, v, st);
    v.tag = Tag::kNumeric;
    v.number = r.count;
    (void)kr::db::StoreField(t, 4, v, st);
    // The mark must be set before Commit. Set afterwards it would be in the buffer only, and the
    // next AppendBlank would wipe it without writing the record again.
    if (r.deleted) t.Delete();
    if (!(s = t.Commit(false)).ok()) return Fail("commit", s);
  }
  // Commit(false) leaves the record count in the file's header behind; Close brings it up to date,
  // so its result matters as much as that of the commits.
  if (!(s = t.Close()).ok()) return Fail("close", s);
  return 0;
}

int Dump(DbfTable& t, const char* name) {
  kr::Status s = t.Open(name, kr::db::kModeRead);
  if (!s.ok()) return Fail("open", s);
  for (std::uint32_t n = 1; n <= t.record_count(); ++n) {
    // Records count from 1. If the header claims more records than the file holds, the read comes
    // up short here and the dump ends with status 1.
    if (!(s = t.Goto(n)).ok()) return Fail("goto", s);
    std::string line = t.deleted() ? "1" : "0";
    for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) {
      Value v = kr::db::FetchField(t, i);
      line += '|';
      char buf[64];
      switch (v.tag) {
        case Tag::kNumeric:
          std::snprintf(buf, sizeof buf, "%.4f", v.number);
          line += buf;
          break;
        case Tag::kDate:
          if (v.date != kr::kBlankDate) {
            kr::DateParts p = kr::SplitDate(v.date);
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
            line += buf;
          }
          break;
        case Tag::kLogical:
          line += v.word ? 'T' : 'F';
          break;
        default: {
          std::string text = v.text;
          while (!text.empty() && text.back() == ' ') text.pop_back();
          line += text;
        }
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return t.Close().ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dbf_interop_tool write DIR | dump DIR NAME\n");
    return 2;
  }
  kr::platform::PosixFileSystem fs;
  kr::db::FileTable files(fs);
  files.Build(8);
  // D: stands for DIR, so a bare table name resolves there once D: is the current drive.
  files.paths().SetDriveRoot('D', argv[2]);
  (void)files.paths().SetCurrentDrive('D');
  files.set_current_drive("D:");
  // Declared last so that it is destroyed first: the destructor of a table still open calls Close
  // on its FileTable.
  DbfTable table(files);
  std::string mode = argv[1];
  if (mode == "write") return Write(table);
  // A dump without NAME falls through to status 2, as an unknown mode does, without a message.
  if (mode == "dump" && argc >= 4) return Dump(table, argv[3]);
  return 2;
}
