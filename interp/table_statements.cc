#include "interp/table_statements.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error_code.h"
#include "base/run_error.h"
#include "interp/index_statements.h"
#include "interp/machine.h"
#include "interp/table_fields.h"

namespace kr::interp {
namespace {

constexpr int kFailedSelectArea = 8;
constexpr int kErrIndexFault = 30;
constexpr int kErrFirstRecordFault = 161;
constexpr int kErrBadRelationArea = 53;
constexpr int kErrNoIndex = 82;
constexpr int kErrRelationType = 100;
constexpr int kErrCodeTooLong = 118;
constexpr std::size_t kMaxRelationWords = 100;

// A copy of the embedded block at `block` (first word 10, then its length).
StoredBlock CopyBlock(const std::uint16_t* block) {
  return std::make_shared<const std::vector<std::uint16_t>>(block, block + 2 + block[1]);
}

enum GoMode { kGoTop = 0, kGoBottom = 1, kGoReread = 3 };

// An ordinary end of a move is no error.
bool AtAnEnd(const Status& s) {
  return s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile;
}

int Open(Machine& m, bool error_box) {
  TableFields& t = Tables(m);
  int n = m.regs.cur_area;
  Status s = t.areas().Use(n, m.regs.file_name, "");
  t.Refresh(n);
  if (!s.ok()) {
    if (error_box) m.FileErrorBox(s.code(), m.regs.file_name);
    Raise(s.code());
  }
  return kContinue;
}

int Use(Machine& m) { return Open(m, false); }
int UseOpen(Machine& m) { return Open(m, true); }

// Takes the area to its first record once the table is open.
int CompleteUse(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea* a = t.areas().area(m.regs.cur_area);
  if (a == nullptr) return kContinue;
  if (!a->indexes.empty()) {
    PositionIndexedArea(m, *a);
    return kContinue;
  }
  Status s = t.areas().GoTop(*a);
  if (s.code() == kErrIndexFault) Raise(kErrFirstRecordFault);
  if (s.code() == err::kFileNotFound) {
    (void)t.areas().Close(m.regs.cur_area);
    t.Refresh(m.regs.cur_area);
    Raise(err::kFileNotFound);
  }
  return kContinue;  // any other failure leaves the area at end of file
}

int UseClose(Machine& m) {
  TableFields& t = Tables(m);
  Status s = t.areas().Close(m.regs.cur_area);
  t.Refresh(m.regs.cur_area);
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

int Select(Machine& m) {
  SelectArea(m, m.regs.other_area);
  return kContinue;
}

int Go(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  Status s;
  switch (m.regs.stmt_mode) {
    case kGoTop:
      s = t.areas().GoTop(a);
      break;
    case kGoBottom:
      s = t.areas().GoBottom(a);
      break;
    case kGoReread:
      if (a.table.append_pending()) {
        s = a.table.AppendCancel();
        if (s.ok()) s = t.areas().GoBottom(a);
      } else {
        s = t.areas().GoRecord(a, a.table.record_number());
      }
      break;
    default: {
      std::int32_t n = m.regs.stmt_count;
      if (n < 1 || static_cast<std::uint32_t>(n) > a.table.record_count()) {
        Raise(err::kFileNotFound);
      }
      s = t.areas().GoRecord(a, static_cast<std::uint32_t>(n));
      break;
    }
  }
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

int Skip(Machine& m) {
  TableFields& t = Tables(m);
  db::WorkArea& a = OpenArea(m, m.regs.cur_area);
  Status s = t.areas().Skip(a, m.regs.stmt_count);
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

int CloseDatabases(Machine& m) {
  TableFields& t = Tables(m);
  Status s = t.areas().CloseAll();
  for (int n = 0; n < db::kProgramAreas; ++n) t.Refresh(n);
  m.regs.selected_area = m.regs.cur_area = 0;
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

// The filter of area n: a Logical result decides; any other value fails
// the filter (5).
db::RecordFilter MakeFilter(Machine& m, int n, StoredBlock block) {
  return [&m, n, block = std::move(block)]() -> Result<bool> {
    Value v = EvaluateIn(m, n, block);
    if (v.tag != Tag::kLogical) return Status::Error(db::kErrFilterFailed);
    return v.word != 0;
  };
}

// Keeps the FOR block as the current area's filter (none: the filter is
// removed) and goes to the first visible record. With a master index, a
// WHILE block is the key of a keyed filter, and going to the first record
// seeks it; without an index the filter is plain and the key is consumed
// unused.
int SetFilter(Machine& m) {
  TableFields& t = Tables(m);
  int n = m.regs.cur_area;
  db::WorkArea& a = OpenArea(m, n);
  a.filter = nullptr;
  a.filter_key = nullptr;
  const std::uint16_t* key = m.regs.while_cond;
  m.regs.while_cond = nullptr;
  if (m.regs.for_cond != nullptr) {
    a.filter = MakeFilter(m, n, CopyBlock(m.regs.for_cond));
    if (key != nullptr && a.master() != nullptr) a.filter_key = MakeFilterKey(m, n, CopyBlock(key));
  }
  Status s = t.areas().GoTop(a);
  if (!AtAnEnd(s)) Raise(s.code());
  return kContinue;
}

// The key of a relation by record number: the value of the block evaluated
// in the parent; a value that is no longer a number leaves the child alone.
db::RelationKey MakeRecordKey(Machine& m, int parent, StoredBlock block) {
  return [&m, parent, block = std::move(block)]() -> Result<std::int64_t> {
    Value v = EvaluateIn(m, parent, block);
    if (v.tag == Tag::kInteger) return v.word;
    if (v.tag == Tag::kNumeric) return DoubleToInt32(v.number);
    return Status::Error(kErrRelationType);
  };
}

// Relates the current area to otherArea by the FOR block's value; with no
// block the current area's relations are removed.
int SetRelation(Machine& m) {
  TableFields& t = Tables(m);
  int parent = m.regs.cur_area, child = m.regs.other_area;
  if (m.regs.for_cond == nullptr) {
    if (db::WorkArea* a = t.areas().area(parent)) a->relations.clear();
    return kContinue;
  }
  if (child < 0 || child == db::kMemvarArea) Raise(kErrBadRelationArea);
  if (child == parent) Raise(db::kErrRelationLoop);
  if (t.areas().area(parent) == nullptr || t.areas().area(child) == nullptr) return kContinue;
  StoredBlock block = CopyBlock(m.regs.for_cond);
  if (block->size() > kMaxRelationWords) Raise(kErrCodeTooLong);
  Value probe = EvaluateIn(m, parent, block);
  if (probe.tag == Tag::kCharacter) {  // sought in the child's master index
    if (t.areas().area(child)->master() == nullptr) Raise(kErrNoIndex);
    Status s = t.areas().Relate(parent, child, MakeSeekKey(m, parent, child, std::move(block)));
    if (!s.ok()) Raise(s.code());
    return kContinue;
  }
  if (probe.tag != Tag::kInteger && probe.tag != Tag::kNumeric) Raise(kErrRelationType);
  Status s = t.areas().Relate(parent, child, MakeRecordKey(m, parent, std::move(block)));
  if (!s.ok()) Raise(s.code());
  return kContinue;
}

int ClearRelations(Machine& m) {
  if (db::WorkArea* a = Tables(m).areas().area(m.regs.cur_area)) a->relations.clear();
  return kContinue;
}

constexpr CommandRow kRows[] = {
    {10, CompleteUse},    {27, Use},      {36, SetFilter},      {38, SetRelation},
    {41, Skip},           {44, UseClose}, {51, Select},         {86, UseOpen},
    {87, ClearRelations}, {89, Go},       {90, CloseDatabases},
};

}  // namespace

void SelectArea(Machine& m, int n) {
  Tables(m).ForgetCachedSymbols();
  if (n < 0 || n >= db::kProgramAreas || n == db::kMemvarArea) {
    m.regs.selected_area = m.regs.cur_area = kFailedSelectArea;
    Raise(err::kBadWorkArea);
  }
  m.regs.selected_area = m.regs.cur_area = n;
}

std::span<const CommandRow> TableCommands() { return kRows; }

}  // namespace kr::interp
