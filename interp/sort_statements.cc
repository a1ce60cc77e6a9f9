#include "interp/sort_statements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/date_text.h"
#include "core/number_format.h"
#include "core/value.h"
#include "db/dbf_field.h"
#include "db/table_rebuild.h"
#include "db/table_sort.h"
#include "interp/machine.h"
#include "interp/record_commands.h"
#include "interp/record_statistics.h"
#include "interp/scope.h"
#include "interp/table_fields.h"
#include "interp/variable_access.h"
#include "memvars/assign.h"

namespace kr::interp {
namespace {

constexpr int kErrNotAField = 93;          // a key or FIELDS entry that is no field of the table
constexpr int kErrJoinSelf = 94;           // JOIN with the current area itself
constexpr int kErrUpdateKey = 95;          // UPDATE key field missing or of different types
constexpr int kErrReplaceType = 75;        // a value no field can take
constexpr int kPassReadAhead = db::kModeReadAhead | db::kModeWrite;
constexpr std::size_t kMaxFieldList = 128;
constexpr int kFieldListSetting = 23;      // the persistent field list is used while on
constexpr long kProgressStep = 256;

bool IsTag(int type, Tag t) { return type == static_cast<int>(t); }

db::FieldTextSettings TextSettingsOf(const Machine& m) {
  db::FieldTextSettings s;
  s.date_style = m.settings[kDateStyle];
  s.century = m.settings[kCentury] != 0;
  s.decimals = m.settings[kDecimals];
  return s;
}

// Shows a failure of the table `path` in the file error box and raises it.
[[noreturn]] void ReportFileError(Machine& m, const Status& s, const std::string& path) {
  m.FileErrorBox(s.code(), path);
  Raise(s.code());
}

void RaiseUnlessOk(const Status& s) {
  if (!s.ok()) Raise(s.code());
}

bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

void DefaultScopeAll(Machine& m) {
  if (m.regs.scope_kind == kScopeNone) m.regs.scope_kind = kScopeAll;
}

// The field index in area a of descriptor d, or -1 when d is no field of a.
int FieldOfArea(const db::WorkArea& a, const FieldEntry* d) {
  if (d == nullptr || d->is_memvar() || d->area != a.number) return -1;
  return a.table.FieldIndex(d->name);
}

// The fields of area a a command takes when the statement names none: the
// persistent field list's entries of a while it is used, else every field.
std::vector<int> DefaultFields(const Machine& m, const db::WorkArea& a) {
  std::vector<int> out;
  if (m.settings[kFieldListSetting] != 0) {
    for (const FieldEntry* d : m.field_list) {
      int i = FieldOfArea(a, d);
      if (i >= 0 && out.size() < kMaxFieldList) out.push_back(i);
    }
  }
  if (out.empty()) {
    for (std::size_t i = 0; i < a.table.fields().size() && i < kMaxFieldList; ++i) {
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

// The fields of a the statement's FIELDS list names (every entry must be a
// field of a, else 93), or DefaultFields without a list.
std::vector<int> ChosenFields(const Machine& m, const db::WorkArea& a) {
  std::vector<FieldEntry*> named = TargetsOf(m);
  if (named.empty()) return DefaultFields(m, a);
  std::vector<int> out;
  for (const FieldEntry* d : named) {
    int i = FieldOfArea(a, d);
    if (i < 0) Raise(kErrNotAField);
    if (out.size() < kMaxFieldList) out.push_back(i);
  }
  return out;
}

std::string Trimmed(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Calls the progress hook of a long statement every few steps.
class ProgressText {
 public:
  ProgressText(Machine& m, std::string text) : m_(m), text_(std::move(text)) {}
  void operator()(long done, long total) const { m_.frontend.Progress(text_, done, total); }
  void Step(long done, long total) const {
    if (done % kProgressStep == 0) (*this)(done, total);
  }

 private:
  Machine& m_;
  std::string text_;
};

// ---- SORT ----

// The key fields with their directions: each target must be a field of a;
// text1 gives per-key options (A, D, C, '/' and blanks; ',' between keys).
std::vector<db::SortKeyField> SortKeys(const Machine& m, const db::WorkArea& a) {
  std::vector<db::SortKeyField> keys;
  for (const FieldEntry* d : TargetsOf(m)) {
    int i = FieldOfArea(a, d);
    if (i < 0) Raise(kErrNotAField);
    keys.push_back(db::SortKeyField{i, m.regs.stmt_mode != 0});
  }
  std::size_t k = 0;
  for (char c : m.regs.text1) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case ',':
        ++k;
        break;
      case 'A':
        if (k < keys.size()) keys[k].descending = false;
        break;
      case 'D':
        if (k < keys.size()) keys[k].descending = true;
        break;
      case 'C':  // character keys never tell case apart
      case '/':
      case ' ':
        break;
      default:
        Raise(err::kBadPcode);
    }
  }
  return keys;
}

int Sort(Machine& m) {
  ScopeGuard guard(m);
  TableFields& tables = Tables(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  std::vector<db::SortKeyField> keys = SortKeys(m, a);
  DefaultScopeAll(m);
  const std::string target = m.regs.file_name;
  ProgressText progress(m, "Sorting File " + a.table.file_name());
  db::TableSortOptions options;
  options.progress = progress;
  auto sort = db::TableSort::Begin(tables.areas(), a.number, std::move(keys), target,
                                   std::move(options));
  if (!sort.ok()) Raise(sort.status().code());
  int result;
  {
    // In file order (no index) a pass over ALL reads the table ahead.
    std::optional<ReadAheadPass> fast;
    if (a.master() == nullptr) fast.emplace(m, a, kPassReadAhead);
    result = ScopeFirst(m, a);
    while (result == 0) {
      RaiseUnlessOk(sort.value()->AddCurrent());
      result = ScopeNext(m, a);
    }
  }
  RaiseScopeResult(result);
  Status s = sort.value()->Write();
  if (!s.ok()) ReportFileError(m, s, target);
  return kContinue;
}

// ---- TOTAL ----

// The text by which TOTAL tells groups apart: numbers with SET DECIMALS
// decimals, so that keys equal to that many places form one group.
std::string GroupText(const Machine& m, const Value& v) {
  switch (v.tag) {
    case Tag::kInteger:
      return std::to_string(v.word);
    case Tag::kNumeric:
      return FormatNumber(v.number, kDefaultNumberWidth, m.settings[kDecimals], true,
                          m.settings[kDecimals]);
    case Tag::kLogical:
      return v.word != 0 ? ".T." : ".F.";
    case Tag::kDate:
      return DateToText(v.date, m.settings[kDateStyle], m.settings[kCentury] != 0);
    case Tag::kCharacter:
    case Tag::kMemo:
      return v.text;
    default:
      Raise(kErrReplaceType);
  }
}

// Closes the scratch area when TOTAL or JOIN ends, also when it raises.
class ScratchGuard {
 public:
  explicit ScratchGuard(db::WorkAreas& areas) : areas_(areas) {}
  ~ScratchGuard() {
    if (open_) (void)areas_.Close(db::kScratchArea);
  }
  ScratchGuard(const ScratchGuard&) = delete;
  ScratchGuard& operator=(const ScratchGuard&) = delete;
  // Closes the area now; its result.
  Status Close() {
    open_ = false;
    return areas_.Close(db::kScratchArea);
  }

 private:
  db::WorkAreas& areas_;
  bool open_ = true;
};

// A source field and the target's field of the same name (-1: none).
struct FieldPair {
  int from;
  int to;
};

std::vector<FieldPair> PairsByName(const db::DbfTable& from, const std::vector<int>& fields,
                                   const db::DbfTable& to) {
  std::vector<FieldPair> out;
  for (int i : fields) {
    out.push_back(FieldPair{i, to.FieldIndex(from.fields()[static_cast<std::size_t>(i)].name)});
  }
  return out;
}

// A new group: a blank target record with every field of the current
// record copied into the target's field of the same name.
void StartGroup(Machine& m, db::WorkAreas& areas, db::WorkArea& a, db::WorkArea& to,
                const std::vector<FieldPair>& all) {
  RaiseUnlessOk(db::AppendBlankRecord(areas, to));
  for (const FieldPair& p : all) {
    if (p.to >= 0) RaiseUnlessOk(db::CopyFieldValue(a, p.from, to, p.to, TextSettingsOf(m)));
  }
}

// Adds the numeric fields of the current record to the group's record.
void AddToGroup(Machine& m, db::WorkArea& a, db::WorkArea& to, const std::vector<FieldPair>& sums) {
  for (const FieldPair& p : sums) {
    if (p.to < 0) continue;
    const db::DbfField& f = a.table.fields()[static_cast<std::size_t>(p.from)];
    const db::DbfField& g = to.table.fields()[static_cast<std::size_t>(p.to)];
    if (!IsTag(f.type, Tag::kNumeric) || !IsTag(g.type, Tag::kNumeric)) continue;
    double sum = db::FetchField(to.table, p.to).number + db::FetchField(a.table, p.from).number;
    RaiseUnlessOk(db::StoreField(to.table, p.to, NumericValue(sum), TextSettingsOf(m)));
  }
}

int Total(Machine& m) {
  ScopeGuard guard(m);
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::AreaHold hold(a);
  DefaultScopeAll(m);
  const std::string target = m.regs.file_name;
  const bool existing = m.regs.stmt_flags != 0;
  // Two handles on one file would each write their own count at close.
  if (areas.AreaWithFile(target, -1) >= 0) Raise(db::kErrFileInUse);
  const std::vector<int> sum_fields = ChosenFields(m, a);
  const std::uint16_t* key = m.expr_list.empty() ? nullptr : m.expr_list.front();
  Status s;
  if (existing) {
    s = areas.Use(db::kScratchArea, target, "");
  } else {
    std::vector<db::DbfField> fields;
    for (int i : DefaultFields(m, a)) fields.push_back(a.table.fields()[static_cast<std::size_t>(i)]);
    s = areas.Create(db::kScratchArea, target, std::move(fields));
  }
  ScratchGuard scratch(areas);
  if (!s.ok()) ReportFileError(m, s, target);
  db::WorkArea& to = *areas.area(db::kScratchArea);
  std::vector<int> every(a.table.fields().size());
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i);
  const std::vector<FieldPair> all = PairsByName(a.table, every, to.table);
  const std::vector<FieldPair> sums = PairsByName(a.table, sum_fields, to.table);
  ProgressText progress(m, "Totaling File " + a.table.file_name());
  const long total = static_cast<long>(a.table.record_count());
  long done = 0;
  bool in_group = false;
  std::string previous;
  int result = ScopeFirst(m, a);
  while (result == 0) {
    if (key != nullptr) {
      std::string text = GroupText(m, m.EvaluateBlock(key, true));
      if (!in_group || text != previous) {
        previous = std::move(text);
        in_group = true;
        StartGroup(m, areas, a, to, all);
      } else {
        AddToGroup(m, a, to, sums);
      }
    }
    progress.Step(++done, total);
    result = ScopeNext(m, a);
  }
  RaiseScopeResult(result);
  s = scratch.Close();
  if (!s.ok()) ReportFileError(m, s, target);
  return kContinue;
}

// ---- JOIN ----

// A field of the joined table and where its values come from.
struct JoinField {
  db::WorkArea* from;
  int field;
};

std::vector<JoinField> JoinFields(const Machine& m, db::WorkArea& a, db::WorkArea& b) {
  std::vector<JoinField> out;
  std::vector<FieldEntry*> named = TargetsOf(m);
  if (!named.empty()) {
    for (const FieldEntry* d : named) {
      int i = FieldOfArea(a, d);
      if (i >= 0) {
        out.push_back(JoinField{&a, i});
        continue;
      }
      i = FieldOfArea(b, d);
      if (i < 0) Raise(kErrNotAField);
      out.push_back(JoinField{&b, i});
    }
  } else {
    for (int i : DefaultFields(m, a)) out.push_back(JoinField{&a, i});
    for (std::size_t i = 0; i < b.table.fields().size(); ++i) {
      const std::string& name = b.table.fields()[i].name;
      bool taken = std::any_of(out.begin(), out.end(), [&](const JoinField& f) {
        return f.from->table.fields()[static_cast<std::size_t>(f.field)].name == name;
      });
      if (!taken) out.push_back(JoinField{&b, static_cast<int>(i)});
    }
  }
  if (out.size() > kMaxFieldList) out.resize(kMaxFieldList);
  return out;
}

int Join(Machine& m) {
  ScopeGuard guard(m);
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::WorkArea& b = OpenArea(m, m.regs.other_area);
  if (&a == &b) Raise(kErrJoinSelf);
  db::AreaHold hold_a(a);
  db::AreaHold hold_b(b);
  DefaultScopeAll(m);
  const std::string target = m.regs.file_name;
  const std::vector<JoinField> list = JoinFields(m, a, b);
  std::vector<db::DbfField> fields;
  std::size_t width = 0;
  for (const JoinField& f : list) {
    fields.push_back(f.from->table.fields()[static_cast<std::size_t>(f.field)]);
    width += fields.back().width;
  }
  // Refused before anything is made: the record would not fit a buffer.
  if (width > db::kMaxRecordWidth) Raise(db::kErrJoinTooWide);
  Status s = areas.Create(db::kScratchArea, target, std::move(fields));
  ScratchGuard scratch(areas);
  if (!s.ok()) ReportFileError(m, s, target);
  db::WorkArea& to = *areas.area(db::kScratchArea);
  const Registers saved = m.regs;
  ProgressText progress(m, "Joining File " + a.table.file_name());
  const long total = static_cast<long>(a.table.record_count());
  long done = 0;
  s = areas.GoTop(a);
  while (s.ok() && !a.table.at_eof()) {
    m.regs.scope_kind = saved.scope_kind;
    m.regs.scope_count = saved.scope_count;
    int result = ScopeFirst(m, b);
    while (result == 0) {
      RaiseUnlessOk(to.table.AppendBlank());
      for (std::size_t i = 0; i < list.size(); ++i) {
        RaiseUnlessOk(db::CopyFieldValue(*list[i].from, list[i].field, to, static_cast<int>(i),
                                         TextSettingsOf(m)));
      }
      RaiseUnlessOk(areas.Commit(to));
      result = ScopeNext(m, b);
    }
    RaiseScopeResult(result);
    progress.Step(++done, total);
    s = areas.Skip(a, 1);
  }
  if (!AtAnEnd(s)) Raise(s.code());
  s = scratch.Close();
  if (!s.ok()) ReportFileError(m, s, target);
  return kContinue;
}

// ---- UPDATE ----

// Compares the key fields of the two current records: character texts by
// bytes (the shorter padded with blanks), numbers and dates by value,
// logicals by their letter.
int CompareKeys(const db::DbfTable& a, int i, const db::DbfTable& b, int j) {
  const int type = a.fields()[static_cast<std::size_t>(i)].type;
  if (IsTag(type, Tag::kNumeric) || IsTag(type, Tag::kDate)) {
    Value x = db::FetchField(a, i);
    Value y = db::FetchField(b, j);
    double dx = IsTag(type, Tag::kNumeric) ? x.number : x.date;
    double dy = IsTag(type, Tag::kNumeric) ? y.number : y.date;
    return dx < dy ? -1 : (dx > dy ? 1 : 0);
  }
  if (IsTag(type, Tag::kLogical)) {
    int x = db::FetchField(a, i).word != 0 ? 1 : 0;
    int y = db::FetchField(b, j).word != 0 ? 1 : 0;
    return x - y;
  }
  std::string_view x = a.FieldBytes(i);
  std::string_view y = b.FieldBytes(j);
  const std::size_t n = std::max(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k) {
    auto cx = static_cast<unsigned char>(k < x.size() ? x[k] : ' ');
    auto cy = static_cast<unsigned char>(k < y.size() ? y[k] : ' ');
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

// The search value of the other table's key field: its decoded value.
db::SeekValue SeekValueOf(const db::DbfTable& t, int i) {
  const int type = t.fields()[static_cast<std::size_t>(i)].type;
  db::SeekValue v;
  Value x = db::FetchField(t, i);
  if (IsTag(type, Tag::kNumeric)) {
    v.numeric = true;
    v.number = x.number;
  } else if (IsTag(type, Tag::kDate)) {
    v.numeric = true;
    v.number = x.date;
  } else if (IsTag(type, Tag::kLogical)) {
    v.text.assign(1, x.word != 0 ? 'Y' : 'N');
  } else {
    v.text = std::string(t.FieldBytes(i));
  }
  return v;
}

void UpdateRandom(Machine& m, db::WorkAreas& areas, db::WorkArea& a, db::WorkArea& b, int kb) {
  if (a.master() == nullptr) Raise(db::kErrNoIndex);
  int result = ScopeFirst(m, b);
  while (result == 0) {
    Result<bool> found = areas.Seek(a, SeekValueOf(b.table, kb), false);
    if (!found.ok() && found.status().code() != err::kEndOfFile) Raise(found.status().code());
    if (found.ok() && found.value()) AssignReplacePairs(m);
    result = ScopeNext(m, b);
  }
  RaiseScopeResult(result);
}

void UpdateInOrder(Machine& m, db::WorkAreas& areas, db::WorkArea& a, int ka, db::WorkArea& b,
                   int kb) {
  Status s = areas.GoTop(b);
  if (!AtAnEnd(s)) Raise(s.code());
  int result = ScopeFirst(m, a);
  while (result == 0 && !b.table.at_eof()) {
    int c = CompareKeys(a.table, ka, b.table, kb);
    if (c < 0) {
      result = ScopeNext(m, a);
      continue;
    }
    if (c == 0) AssignReplacePairs(m);
    s = areas.Skip(b, 1);
    if (!AtAnEnd(s)) Raise(s.code());
  }
  RaiseScopeResult(result);
}

int Update(Machine& m) {
  ScopeGuard guard(m);
  ReplacePairsGuard pairs(m);
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::WorkArea& b = OpenArea(m, m.regs.other_area);
  if (&a == &b) Raise(kErrJoinSelf);
  db::AreaHold hold_a(a);
  db::AreaHold hold_b(b);
  DefaultScopeAll(m);
  const std::string name = Upper(Trimmed(m.regs.text1));
  const int ka = a.table.FieldIndex(name);
  const int kb = b.table.FieldIndex(name);
  if (name.empty() || ka < 0 || kb < 0 ||
      a.table.fields()[static_cast<std::size_t>(ka)].type !=
          b.table.fields()[static_cast<std::size_t>(kb)].type) {
    Raise(kErrUpdateKey);
  }
  if (m.regs.stmt_mode != 0) {
    UpdateRandom(m, areas, a, b, kb);
  } else {
    UpdateInOrder(m, areas, a, ka, b, kb);
  }
  // The last record changed reaches the file (and the indexes) now.
  Status s = areas.Commit(a);
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {42, Sort},    // SORT TO fileName ON the target fields, over the scope (ALL)
    {62, Update},  // UPDATE ON text1 FROM otherArea REPLACE pairs [RANDOM: stmtMode]
    {63, Join},    // JOIN WITH otherArea TO fileName FOR ... [FIELDS targets]
    {98, Total},   // TOTAL ON the first expression TO fileName over the scope (ALL)
};

}  // namespace

std::span<const CommandRow> SortStatementCommands() { return kRows; }

}  // namespace kr::interp
