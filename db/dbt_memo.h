// The memo contents of the current record, as the table layer keeps them:
// one MemoField per memo field, loaded on first use, replaced by REPLACE and
// the memo editor, written at commit and released when the record is left.
//
// Whether a changed text may be rewritten in its old blocks is decided from
// the content as it is on disk, remembered when the field was loaded: a field
// set without having been loaded counts as empty on disk, so its new text goes
// to the end of the memo file and never over another record's memo.
#ifndef KR_DB_DBT_MEMO_H_
#define KR_DB_DBT_MEMO_H_

#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "db/dbt_file.h"

namespace kr::db {

struct MemoField {
  bool loaded = false;   // `bytes` holds the field's content
  bool changed = false;  // `bytes` differs from the memo file
  std::string bytes;     // as stored: a text set here ends with a NUL
  MemoExtent on_disk;    // what the field's reference named when loaded
};

// One memo field of a record: its state and its 10 characters in the record
// buffer.
struct MemoFieldRef {
  MemoField* field;
  std::span<char, kMemoRefWidth> ref;
};

// Loads the field's content from `dbt` when it is not loaded yet (a loaded
// field, changed or not, is left as it is). 97 without a memo file; read
// errors as DbtFile::Read gives them, the field then left unloaded.
Status MemoLoad(DbtFile* dbt, std::string_view ref, MemoField& field);

// The text of a loaded memo: its bytes without a trailing NUL, which this
// system writes and other writers do not.
std::string_view MemoText(const MemoField& field);

// Replaces the field's text: `text` and a NUL become its content, marked
// changed. 3 without a memo file.
Status MemoSet(DbtFile* dbt, MemoField& field, std::string_view text);

// Writes every loaded and changed field (setting its reference), then
// releases them all. The first failure stops the loop and is given; the
// fields are then left as they are, the failed one still changed, and its
// reference and old content untouched. 97 without a memo file when a field
// needs writing.
Status MemoSaveAll(DbtFile* dbt, std::span<const MemoFieldRef> fields);

// Frees every loaded content and clears the changed marks.
void MemoReleaseAll(std::span<const MemoFieldRef> fields);

}  // namespace kr::db

#endif  // KR_DB_DBT_MEMO_H_
