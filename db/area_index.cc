#include "db/area_index.h"

#include <algorithm>

#include "base/error_code.h"
#include "core/value.h"

namespace kr::db {

Result<std::string> SeekKey(const NdxKeyRule& rule, const SeekValue& v) {
  bool numeric_index = rule.type == NdxKeyType::kNumeric;
  if (v.numeric != numeric_index) {
    return Status::Error(kErrSeekType, numeric_index ? "numeric index" : "character index");
  }
  return numeric_index ? NumericKey(v.number) : v.text;
}

namespace {

// The key of a direct index: the field's bytes cut or padded to the key
// length; for UPPER() a-z upper-cased and the text ending at a zero byte,
// as the function gives it.
void DirectKeyOf(const AreaIndex& index, const DbfField& f, std::string_view record,
                 std::string& key) {
  const std::size_t length = index.header().key_length;
  std::string_view bytes = record.substr(f.offset, std::min<std::size_t>(f.width, length));
  if (index.direct_upper) bytes = bytes.substr(0, bytes.find('\0'));
  key.assign(bytes);
  key.resize(length, ' ');
  if (!index.direct_upper) return;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
}

// The field of a direct index when it is a character field inside the
// record; null otherwise.
const DbfField* DirectField(const AreaIndex& index, const DbfTable& t) {
  if (index.direct_field < 0 || index.numeric()) return nullptr;
  const std::vector<DbfField>& fields = t.fields();
  if (static_cast<std::size_t>(index.direct_field) >= fields.size()) return nullptr;
  const DbfField& f = fields[static_cast<std::size_t>(index.direct_field)];
  if (f.type != static_cast<std::uint8_t>(Tag::kCharacter) ||
      std::size_t{f.offset} + f.width > t.buffer().size()) {
    return nullptr;
  }
  return &f;
}

}  // namespace

Result<bool> IndexEntryOf(AreaIndex& index, const DbfTable& t, std::string& key) {
  key.clear();
  if (index.for_holds) {
    Result<bool> holds = index.for_holds();
    if (!holds.ok()) return Status::Error(ndx_err::kForFailed, index.for_text);
    if (!holds.value()) return false;
  }
  if (const DbfField* f = DirectField(index, t)) {
    DirectKeyOf(index, *f, t.buffer(), key);
    return true;
  }
  Result<std::string> k = index.key();
  if (!k.ok()) return k.status();
  Result<std::string> stored = index.tree->StoredKey(k.value());
  if (!stored.ok()) return stored.status();
  key = std::move(stored).value();
  return true;
}

Status RefillIndex(AreaIndex& index, const NdxPairSource& source, const NdxBuildOptions& options) {
  NdxFile& file = index.tree->file();
  file.Reset();
  Status s;
  try {
    s = NdxBuild(file, source, options);
  } catch (...) {
    // The source's evaluation gave up by throwing: leave the index empty.
    file.SetShape(1, 2);
    (void)file.WriteRaw(1, NdxPage{});
    file.Reset();
    (void)file.Flush();
    (void)index.tree->First();
    throw;
  }
  // The tree's path named pages of the old tree: walk the new one once.
  Result<std::uint32_t> first = index.tree->First();
  if (s.ok() && !first.ok() && first.status().code() != err::kKeyNotFound) s = first.status();
  return s;
}

}  // namespace kr::db
