/*
 * Keeps, for each work area, a list of field descriptors that mirrors the fields of its open
 * table, and moves values between those descriptors and the current record. The rest of the
 * interpreter holds plain pointers to the descriptors, so Refresh has to run whenever an area's
 * table changes: it removes the old pointers from the machine's lists before it frees what they
 * point to. LoadValue fills a descriptor from the record and AssignField writes a value to the
 * record. Symbols cache what they were resolved to, so a change of area or table also makes them
 * forget it.
 */
#include "interp/table_fields.h"

#include <algorithm>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/overlay_format.h"
#include "db/dbf_field.h"
#include "db/dbt_memo.h"
#include "interp/machine.h"

namespace kr::interp {
namespace {

bool IsMemo(int type) {
  return type == static_cast<int>(Tag::kMemo) || type == static_cast<int>(Tag::kPicture);
}

db::FieldTextSettings TextSettings(const Machine& m) {
  db::FieldTextSettings s;
  s.date_style = m.settings[kDateStyle];
  s.century = m.settings[kCentury] != 0;
  s.decimals = m.settings[kDecimals];
  return s;
}

}  // namespace

TableFields::TableFields(Machine& m) : m_(m), areas_(m.files) {}

// A destructor has no way to report a failed close, so the status is dropped.
TableFields::~TableFields() { (void)areas_.CloseAll(); }

TableFields& Tables(Machine& m) {
  if (m.tables == nullptr) {
    m.tables = std::make_shared<TableFields>(m);
    m.vars.set_fields(m.tables.get());
  }
  // Set again on every call, so a changed setting takes effect the next time a statement asks for
  // the tables.
  m.tables->areas().set_hide_deleted(m.settings[kDeleted] != 0);
  return *m.tables;
}

void CloseTables(Machine& m) {
  if (m.tables == nullptr) return;
  (void)m.tables->areas().CloseAll();
  // Runs after the close, because Refresh rebuilds each list from the area as it then stands.
  for (int n = 0; n < db::kProgramAreas; ++n) m.tables->Refresh(n);
}

db::WorkArea& OpenArea(Machine& m, int n) {
  db::WorkArea* a = Tables(m).areas().area(n);
  if (a == nullptr) Raise(err::kNoTable);
  return *a;
}

AreaScope::AreaScope(Machine& m, int n) : m_(m), saved_(m.regs.cur_area) {
  if (saved_ == n) return;
  m_.regs.cur_area = n;
  Tables(m_).ForgetCachedSymbols();
}

// Compares with the saved area and not with n, so an area switched inside the scope is put back
// too, also when an exception leaves it.
AreaScope::~AreaScope() {
  if (m_.regs.cur_area == saved_) return;
  m_.regs.cur_area = saved_;
  Tables(m_).ForgetCachedSymbols();
}

Value EvaluateIn(Machine& m, int n, const StoredBlock& block) {
  AreaScope scope(m, n);
  return m.EvaluateStoredBlock(*block, true);
}

void TableFields::ForgetCachedSymbols() {
  if (m_.overlay() == nullptr) return;
  int count = static_cast<int>(m_.overlay()->symbols.size());
  for (int i = 0; i < count; ++i) {
    m_.Symbol(static_cast<std::uint16_t>(i)).Forget();
  }
}

void TableFields::Refresh(int n) {
  ForgetCachedSymbols();
  // A statement's area comes from the code: one that names no area has no
  // fields to renew.
  if (n < 0 || n >= db::kAreaSlots) return;
  auto& list = fields_[static_cast<std::size_t>(n)];
  // Whatever names the old descriptors lets go of them first: the target
  // list, the persistent field list and REPLACE's pairs.
  for (const auto& f : list) {
    const void* gone = f.get();
    std::erase(m_.regs.target_list, gone);
    std::erase(m_.field_list, gone);
    std::erase_if(m_.replace_pairs, [gone](const ReplacePair& p) { return p.target == gone; });
  }
  // The order of this list is the order of the table's fields. IndexOf depends on that: a
  // descriptor's place here is its field number in the table.
  list.clear();
  db::WorkArea* a = areas_.area(n);
  if (a == nullptr) return;
  for (const db::DbfField& f : a->table.fields()) {
    auto d = std::make_unique<FieldEntry>();
    d->name = f.name;
    d->type = f.type;
    d->width = f.width;
    d->decimals = f.decimals;
    d->area = static_cast<std::uint8_t>(n);
    d->flags = 0;
    list.push_back(std::move(d));
  }
}

// The name must match exactly, case included. The pointer is good until the next Refresh of this
// area.
FieldEntry* TableFields::FindField(int area, std::string_view name) {
  if (area < 0 || area >= db::kAreaSlots || areas_.area(area) == nullptr) return nullptr;
  for (const auto& d : fields_[static_cast<std::size_t>(area)]) {
    if (d->name == name) return d.get();
  }
  return nullptr;
}

int TableFields::AreaOfAlias(std::string_view alias) { return areas_.AreaOfAlias(alias); }

int TableFields::IndexOf(const FieldEntry& field) const {
  if (field.area >= db::kAreaSlots) return -1;
  const auto& list = fields_[field.area];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == &field) return static_cast<int>(i);
  }
  return -1;
}

void TableFields::LoadValue(FieldEntry& field) {
  int i = IndexOf(field);
  db::WorkArea* a = areas_.area(field.area);
  if (i < 0 || a == nullptr) return;
  const db::DbfField& f = a->table.fields()[static_cast<std::size_t>(i)];
  if (IsMemo(f.type) && a->memo != nullptr) {
    db::MemoField& memo = a->memo_fields[static_cast<std::size_t>(i)];
    Status s = db::MemoLoad(a->memo, a->table.FieldBytes(i), memo);
    // Raised before the descriptor is touched, so a failed load leaves its old value.
    if (!s.ok()) Raise(s.code());
    field.type = f.type;
    field.text = std::string(db::MemoText(memo));
    return;
  }
  Value v = db::FetchField(a->table, i);
  // The type follows the value fetched, and just the member for that type is set; the others may
  // hold older values.
  field.type = static_cast<std::uint8_t>(v.tag);
  switch (v.tag) {
    case Tag::kLogical:
      field.word = v.word;
      break;
    case Tag::kDate:
      field.date = v.date;
      break;
    case Tag::kNumeric:
      field.number = v.number;
      break;
    default:
      field.text = std::move(v.text);
      break;
  }
}

Status TableFields::AssignField(FieldEntry& field, const Value& value, int length) {
  int i = IndexOf(field);
  db::WorkArea* a = areas_.area(field.area);
  if (i < 0 || a == nullptr) return Status::Error(err::kWorkAreaTable);
  db::DbfTable& t = a->table;
  // A record being appended takes values even when the table stands at its end or beginning.
  if (!t.append_pending() && (t.at_eof() || t.at_bof())) return Status::Error(err::kEndOfFile);
  Value v = value;
  // A negative length means no limit. With length 3, "ABCDE" is cut to "ABC" and "AB" stays as it
  // is.
  if ((v.tag == Tag::kCharacter || v.tag == Tag::kMemo) && length >= 0 &&
      static_cast<std::size_t>(length) < v.text.size()) {
    v.text.resize(static_cast<std::size_t>(length));
  }
  const db::DbfField& f = t.fields()[static_cast<std::size_t>(i)];
  if (IsMemo(f.type)) {
    if (v.tag != Tag::kCharacter && v.tag != Tag::kMemo) return Status::Error(err::kWrongKind);
    Status s = db::MemoSet(a->memo, a->memo_fields[static_cast<std::size_t>(i)], v.text);
    // The new text goes to the memo field and not into the record here, so the table is marked to
    // have it written later.
    if (s.ok()) t.MarkDirty(db::kDirtyMemo);
    return s;
  }
  return db::StoreField(t, i, v, TextSettings(m_));
}

}  // namespace kr::interp
