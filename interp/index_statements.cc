#include "interp/index_statements.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/op_table.h"
#include "db/ndx_tree.h"
#include "interp/machine.h"
#include "interp/macro_compiler.h"
#include "interp/scope.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

constexpr int kErrNoTableToIndex = 81;
constexpr int kErrBeyondTable = 64;  // an index names records the table does not have
constexpr int kErrCodeTooLong = 118;
constexpr std::size_t kMaxSeekText = 129;
constexpr std::size_t kMaxKeyCodeBytes = 126;

bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

void RaiseUnlessOk(const Status& s) {
  if (!s.ok()) Raise(s.code());
}

// A key value in stored form for an index of the given type; 99 for a value
// of the other type or one no key holds.
Result<std::string> KeyBytes(const Value& v, bool numeric) {
  switch (v.tag) {
    case Tag::kCharacter:
      if (!numeric) return v.text;
      break;
    case Tag::kLogical:
      if (!numeric) return std::string(v.word != 0 ? "Y" : "N");
      break;
    case Tag::kNumeric:
      if (numeric) return db::NumericKey(v.number);
      break;
    case Tag::kInteger:
      if (numeric) return db::NumericKey(v.word);
      break;
    case Tag::kDate:
      if (numeric) return db::DateKey(v.date);
      break;
    default:
      break;
  }
  return Status::Error(err::kWrongKind, "index key of another type");
}

db::IndexKeyFn MakeKeyFn(Machine& m, int n, StoredBlock block, bool numeric) {
  return [&m, n, block = std::move(block), numeric]() -> Result<std::string> {
    return KeyBytes(EvaluateIn(m, n, block), numeric);
  };
}

db::IndexForFn MakeForFn(Machine& m, int n, StoredBlock block) {
  return [&m, n, block = std::move(block)]() -> Result<bool> {
    Value v = EvaluateIn(m, n, block);
    if (v.tag != Tag::kLogical) return Status::Error(db::ndx_err::kForFailed);
    return v.word != 0;
  };
}

struct CompiledKey {
  StoredBlock block;
  std::vector<int> fields;
  int direct_field = -1;  // see AreaIndex::direct_field
  bool direct_upper = false;
};

constexpr std::uint16_t kFetchNameOp = 2;
constexpr std::uint16_t kCallOp = 30;
constexpr std::uint16_t kUpperFunction = 0;

// Whether `code` is the fetch of its one name alone, or that name in
// UPPER(): [10] [N] [2 name] ([30 0]) [-2]. `upper` tells which.
bool IsPlainName(const CompiledExpression& code, bool& upper) {
  const std::vector<std::uint16_t>& b = code.block;
  if (code.names.size() != 1 || b.size() < 5 || b[2] != kFetchNameOp ||
      b.back() != kStatementEnd) {
    return false;
  }
  const std::size_t name_words = static_cast<std::size_t>(
      InlineStringWords(static_cast<int>(code.names.front().size())));
  const std::size_t fetch_end = 3 + name_words;  // past the name's words
  upper = b.size() == fetch_end + 3 && b[fetch_end] == kCallOp && b[fetch_end + 1] == kUpperFunction;
  if (!upper && b.size() != fetch_end + 1) return false;
  // The inline text must be the name itself, not a longer one cut to it.
  std::string text;
  for (std::size_t i = 3; i < fetch_end; ++i) {
    text.push_back(static_cast<char>(b[i] & 0xFF));
    text.push_back(static_cast<char>(b[i] >> 8));
  }
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text == code.names.front();
}

// The text compiled in key mode against area n's fields.
CompiledKey Compile(Machine& m, std::string_view text, const db::WorkArea& a) {
  CompiledExpression code = CompileKey(m, text, a.number);
  bool upper = false;
  bool plain = IsPlainName(code, upper);
  CompiledKey out{std::make_shared<const std::vector<std::uint16_t>>(std::move(code.block)), {}};
  for (const std::string& name : code.names) {
    int f = a.table.FieldIndex(name);
    if (f >= 0 && std::find(out.fields.begin(), out.fields.end(), f) == out.fields.end()) {
      out.fields.push_back(f);
    }
  }
  if (plain && out.fields.size() == 1) {
    const db::DbfField& f = a.table.fields()[static_cast<std::size_t>(out.fields.front())];
    if (f.type == static_cast<std::uint8_t>(Tag::kCharacter)) {
      out.direct_field = out.fields.front();
      out.direct_upper = upper;
    }
  }
  return out;
}

// Fills in the index's evaluators from its header's texts.
void Attach(Machine& m, db::WorkArea& a, db::AreaIndex& index) {
  const db::NdxHeader& h = index.header();
  index.key_text = h.key_text;
  index.for_text = h.for_text;
  CompiledKey key = Compile(m, h.key_text, a);
  index.key_fields = key.fields;
  index.key = MakeKeyFn(m, a.number, key.block, index.numeric());
  index.direct_field = key.direct_field;
  index.direct_upper = key.direct_upper;
  index.for_holds = nullptr;
  if (!h.for_text.empty()) {
    CompiledKey cond = Compile(m, h.for_text, a);
    for (int f : cond.fields) {
      if (std::find(index.key_fields.begin(), index.key_fields.end(), f) ==
          index.key_fields.end()) {
        index.key_fields.push_back(f);
      }
    }
    index.for_holds = MakeForFn(m, a.number, cond.block);
  }
}

// 87 when `name` is open as a table or an index in an area other than
// `except`.
void RefuseOpenElsewhere(db::WorkAreas& areas, std::string_view name, int except) {
  if (areas.AreaWithFile(name, except) >= 0) Raise(db::kErrFileInUse);
  for (int n = 0; n < db::kProgramAreas; ++n) {
    const db::WorkArea* other = areas.area(n);
    if (n == except || other == nullptr) continue;
    for (const auto& index : other->indexes) {
      if (index->file_name == name) Raise(db::kErrFileInUse);
    }
  }
}

void ShowProgress(Machine& m, const db::WorkArea& a, const db::AreaIndex& index,
                  std::uint64_t pairs) {
  if (m.settings[kProgressSetting] == 0) return;
  std::string text = "Index ";
  text.append(a.table.file_name()).append(" to ").append(index.file_name);
  m.frontend.Progress(text, static_cast<long>(pairs), static_cast<long>(a.table.record_count()));
}

// The area's first record after its indexes changed; ordinary ends are no
// error.
void ToFirstRecord(Machine& m, db::WorkArea& a) {
  Status s = Tables(m).areas().GoTop(a);
  if (!AtAnEnd(s)) Raise(s.code());
}

// ---- Statements ----

// SET INDEX: opens fileName2 as the area's new master index; one already
// open in the area becomes the master without being read again.
int SetIndex(Machine& m) {
  TableFields& tables = Tables(m);
  db::WorkAreas& areas = tables.areas();
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  const std::string name = m.regs.file_name2;
  for (std::size_t i = 0; i < a.indexes.size(); ++i) {
    if (a.indexes[i]->file_name != name) continue;
    std::unique_ptr<db::AreaIndex> index = std::move(a.indexes[i]);
    a.indexes.erase(a.indexes.begin() + static_cast<std::ptrdiff_t>(i));
    index->synced = 0;
    a.indexes.insert(a.indexes.begin(), std::move(index));
    return kContinue;
  }
  RefuseOpenElsewhere(areas, name, a.number);
  if (Status s = areas.Commit(a); !AtAnEnd(s)) Raise(s.code());
  Result<std::unique_ptr<db::NdxTree>> tree = db::NdxTree::Open(m.files, name);
  if (!tree.ok()) {
    m.FileErrorBox(tree.status().code(), name);
    Raise(tree.status().code());
  }
  auto index = std::make_unique<db::AreaIndex>();
  index->tree = std::move(tree.value());
  index->file_name = name;
  Attach(m, a, *index);  // a compile error closes the file with the index
  RaiseUnlessOk(areas.AddIndex(a, std::move(index), true));
  return kContinue;
}

// CLOSE INDEX: every index of the area (mode 0), or the one named fileName2.
int CloseIndex(Machine& m) {
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea* a = areas.area(m.regs.cur_area);
  if (a == nullptr) return kContinue;
  if (m.regs.stmt_mode == 0) {
    RaiseUnlessOk(areas.CloseIndexes(*a));
    return kContinue;
  }
  for (std::size_t i = 0; i < a->indexes.size(); ++i) {
    if (a->indexes[i]->file_name == m.regs.file_name2) {
      RaiseUnlessOk(areas.CloseIndex(*a, i));
      break;
    }
  }
  return kContinue;
}

struct NewKey {
  CompiledKey key;
  db::NdxCreateOptions options;
};

// The key of INDEX ON, measured on the current record: its type, its
// length (92 outside 1..244) and the texts (92 when they do not fit).
NewKey MeasureKey(Machine& m, db::WorkArea& a, const std::string& key_text,
                  const std::string& for_text) {
  if (Status s = db::CheckNdxHeaderTexts(key_text, for_text); !s.ok()) {
    m.detail_text = s.context();
    Raise(s.code());
  }
  NewKey out{Compile(m, key_text, a), {}};
  Value v = EvaluateIn(m, a.number, out.key.block);
  db::NdxCreateOptions& o = out.options;
  o.key_text = key_text;
  o.for_text = for_text;
  if (v.tag == Tag::kNumeric || v.tag == Tag::kInteger || v.tag == Tag::kDate) {
    o.key_type = db::NdxKeyType::kNumeric;
    o.key_length = db::kNdxNumericKeyLength;
    return out;
  }
  if (v.tag != Tag::kCharacter && v.tag != Tag::kLogical) Raise(err::kWrongKind);
  std::size_t length = v.tag == Tag::kLogical ? 1 : v.text.size();
  if (length == 0 || length > static_cast<std::size_t>(db::kNdxMaxKeyLength)) {
    std::string text = "index key of ";
    text.append(std::to_string(length)).append(" characters (1 to ");
    text.append(std::to_string(db::kNdxMaxKeyLength)).append(")");
    m.detail_text = std::move(text);
    Raise(db::ndx_err::kBadLength);
  }
  o.key_type = db::NdxKeyType::kCharacter;
  o.key_length = std::min(db::CharacterKeyLength(length), db::kNdxMaxKeyLength);
  return out;
}

std::string Trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// INDEX ON text1 TO fileName2: the area's indexes are closed, the new one
// is built and becomes the only one; the area goes to its first record.
int IndexOn(Machine& m) {
  ScopeGuard scope(m);
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea* found = areas.area(m.regs.cur_area);
  if (found == nullptr) Raise(kErrNoTableToIndex);
  db::WorkArea& a = *found;
  int flags = m.regs.stmt_flags;
  const std::string name = m.regs.file_name2;
  const std::string key_text = Trimmed(m.regs.text1);
  const std::string for_text = (flags & kIndexForFlag) != 0 ? Trimmed(m.regs.text2) : "";
  RaiseUnlessOk(areas.CloseIndexes(a));
  if (Status s = areas.Commit(a); !AtAnEnd(s)) Raise(s.code());
  RefuseOpenElsewhere(areas, name, -1);
  NewKey key = MeasureKey(m, a, key_text, for_text);
  key.options.unique = (flags & kIndexUniqueFlag) != 0 || m.settings[kUniqueSetting] != 0;
  key.options.ignore_case = (flags & kIndexNoCaseFlag) != 0;
  Result<std::unique_ptr<db::NdxTree>> tree = db::NdxTree::Create(m.files, name, key.options);
  if (!tree.ok()) {
    m.FileErrorBox(tree.status().code(), name);
    Raise(tree.status().code());
  }
  auto index = std::make_unique<db::AreaIndex>();
  index->tree = std::move(tree.value());
  index->file_name = name;
  Attach(m, a, *index);
  db::AreaIndex& added = *index;
  RaiseUnlessOk(areas.AddIndex(a, std::move(index)));
  added.order = 1;
  if ((flags & kIndexEmptyFlag) == 0 && a.table.record_count() > 0) {
    Status s = areas.BuildIndex(
        a, added, [&m, &a, &added](std::uint64_t pairs) { ShowProgress(m, a, added, pairs); });
    RaiseUnlessOk(s);
  }
  ToFirstRecord(m, a);
  return kContinue;
}

// REINDEX: every open index of the area built again from the records.
int Reindex(Machine& m) {
  ScopeGuard scope(m);
  db::WorkAreas& areas = Tables(m).areas();
  db::WorkArea* a = areas.area(m.regs.cur_area);
  if (a == nullptr) Raise(kErrNoTableToIndex);
  Status s = areas.RebuildIndexes(*a, [&m, a](const db::AreaIndex& index, std::uint64_t pairs) {
    ShowProgress(m, *a, index, pairs);
  });
  RaiseUnlessOk(s);
  ToFirstRecord(m, *a);
  return kContinue;
}

// SET ORDER TO n: the index numbered n (below 1: 1) becomes the master.
int SetOrder(Machine& m) {
  int n = m.stack.PopInteger();
  db::WorkArea* a = Tables(m).areas().area(m.regs.cur_area);
  if (a == nullptr) Raise(err::kNoTable);
  if (!Tables(m).areas().SetMaster(*a, n < 1 ? 1 : n)) Raise(err::kNoTable);
  return kContinue;
}

// The key change: the stmtMode-th index (0 or 1 the master) evaluates the
// FOR block as its key from now on. The file is not rebuilt and keeps its
// key text.
int KeyChange(Machine& m) {
  ScopeGuard scope(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  int n = m.regs.stmt_mode <= 1 ? 1 : m.regs.stmt_mode;
  if (static_cast<std::size_t>(n) > a.indexes.size()) Raise(db::kErrNoIndex);
  db::AreaIndex& index = *a.indexes[static_cast<std::size_t>(n - 1)];
  if (const std::uint16_t* block = m.regs.for_cond) {
    std::size_t words = std::size_t{block[1]} + 2;
    if ((words - 3) * 2 > kMaxKeyCodeBytes) Raise(kErrCodeTooLong);
    auto copy = std::make_shared<const std::vector<std::uint16_t>>(block, block + words);
    index.key = MakeKeyFn(m, a.number, std::move(copy), index.numeric());
    index.direct_field = -1;
    index.key_fields.clear();  // not known: every change computes the keys
    index.synced = 0;
  }
  ToFirstRecord(m, a);
  return kContinue;
}

// FIND / SEEK: the popped value sought in the master index, with SOFTSEEK
// and EXACT as set.
int Find(Machine& m) {
  Value v = m.stack.Pop();
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  db::SeekValue want = SeekValueOf(v);
  Result<bool> r =
      Tables(m).areas().Seek(a, want, m.settings[kSoftSeekSetting] != 0, m.settings[kExact] != 0);
  if (!r.ok() && !AtAnEnd(r.status())) Raise(r.status().code());
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {11, Find},    {74, IndexOn},   {83, SetIndex},   {91, CloseIndex},
    {92, Reindex}, {102, SetOrder}, {113, KeyChange},
};

}  // namespace

db::SeekValue SeekValueOf(const Value& v) {
  db::SeekValue out;
  switch (v.tag) {
    case Tag::kCharacter:
    case Tag::kMemo:
      out.text = v.text.substr(0, kMaxSeekText);
      break;
    case Tag::kLogical:
      out.text.assign(1, v.word != 0 ? 'Y' : 'N');
      break;
    case Tag::kNumeric:
      out.numeric = true;
      out.number = v.number;
      break;
    case Tag::kInteger:
      out.numeric = true;
      out.number = v.word;
      break;
    case Tag::kDate:
      out.numeric = true;
      out.number = v.date;
      break;
    default:
      Raise(err::kWrongKind);
  }
  return out;
}

db::RelationKey MakeSeekKey(Machine& m, int parent, int child, StoredBlock block) {
  return [&m, parent, child, block = std::move(block)]() -> Result<std::int64_t> {
    Value v = EvaluateIn(m, parent, block);
    db::WorkAreas& areas = Tables(m).areas();
    db::WorkArea* c = areas.area(child);
    if (c == nullptr) return Status::Error(err::kNoTable);
    if (v.tag != Tag::kCharacter && v.tag != Tag::kNumeric && v.tag != Tag::kInteger &&
        v.tag != Tag::kDate && v.tag != Tag::kLogical) {
      return Status::Error(err::kWrongKind);
    }
    Result<bool> found = areas.Seek(*c, SeekValueOf(v), false);
    if (!found.ok() && !AtAnEnd(found.status())) return found.status();
    const db::DbfTable& t = c->table;
    if (t.at_eof() || t.record_number() == 0) return std::int64_t{t.record_count()} + 1;
    return std::int64_t{t.record_number()};
  };
}

db::FilterKey MakeFilterKey(Machine& m, int n, StoredBlock block) {
  return [&m, n, block = std::move(block)]() -> Result<db::FilterSeek> {
    Value v = EvaluateIn(m, n, block);
    if (v.tag != Tag::kCharacter && v.tag != Tag::kNumeric && v.tag != Tag::kInteger &&
        v.tag != Tag::kDate && v.tag != Tag::kLogical) {
      return Status::Error(err::kWrongKind);
    }
    return db::FilterSeek{SeekValueOf(v), m.settings[kExact] != 0};
  };
}

void PositionIndexedArea(Machine& m, db::WorkArea& a) {
  db::WorkAreas& areas = Tables(m).areas();
  int order = 0;
  for (auto& index : a.indexes) index->order = ++order;
  Status s = areas.GoTop(a);
  if (s.code() == err::kFileNotFound) {
    (void)areas.CloseIndexes(a);
    (void)areas.EnterEof(a);
    Raise(kErrBeyondTable);
  }
  if (!a.indexes.empty() && !AtAnEnd(s)) Raise(s.code());
}

std::span<const CommandRow> IndexCommands() { return kRows; }

}  // namespace kr::interp
