/*
 * Holds memo contents in memory between the record's references and the memo file. Loading stores
 * the bytes together with their extent on disk; setting replaces the bytes but keeps that extent,
 * so that saving can hand both to DbtFile::Write, which chooses between the old blocks and an
 * append.
 */
#include "db/dbt_memo.h"

#include "base/error_code.h"

namespace kr::db {

Status MemoLoad(DbtFile* dbt, std::string_view ref, MemoField& field) {
  if (field.loaded) return Status::Ok();
  if (dbt == nullptr) return Status::Error(err::kMemoInvalid);
  auto content = dbt->Read(ref);
  if (!content.ok()) return content.status();
  // Taken before the move below, since it needs the size of the bytes.
  field.on_disk = ExtentOf(content.value());
  field.bytes = std::move(content.value().bytes);
  field.loaded = true;
  field.changed = false;
  return Status::Ok();
}

std::string_view MemoText(const MemoField& field) {
  std::string_view text = field.bytes;
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

Status MemoSet(DbtFile* dbt, MemoField& field, std::string_view text) {
  if (dbt == nullptr) return Status::Error(err::kNotANumber);
  field.bytes.assign(text);
  field.bytes.push_back('\0');
  field.loaded = true;
  field.changed = true;
  return Status::Ok();
}

Status MemoSaveAll(DbtFile* dbt, std::span<const MemoFieldRef> fields) {
  for (const MemoFieldRef& f : fields) {
    MemoField& m = *f.field;
    if (!m.loaded || !m.changed) continue;
    if (dbt == nullptr) return Status::Error(err::kMemoInvalid);
    if (Status s = dbt->Write(MemoKind::kMemo, m.bytes, m.on_disk, f.ref); !s.ok()) return s;
    // Write has updated the reference, so the block is parsed back from it. If a later field
    // fails, this one stays loaded with a correct extent.
    m.on_disk = MemoExtent{ParseMemoRef(std::string_view(f.ref.data(), f.ref.size())),
                           static_cast<std::int64_t>(m.bytes.size()), 2};
    m.changed = false;
  }
  MemoReleaseAll(fields);
  return Status::Ok();
}

void MemoReleaseAll(std::span<const MemoFieldRef> fields) {
  for (const MemoFieldRef& f : fields) *f.field = MemoField{};
}

}  // namespace kr::db
