// The bulk build: the pairs sorted by the external sort (runs, merges of
// four), then full leaves and the interior levels.
#include "db/ndx_build.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.h"
#include "base/error_code.h"
#include "db/external_sort.h"

namespace kr::db {

namespace {

int CompareByRule(const void* rule, std::string_view a, std::string_view b) {
  return CompareNdxKeys(*static_cast<const NdxKeyRule*>(rule), a, b);
}

class Builder {
 public:
  Builder(NdxFile& file, const NdxBuildOptions& o)
      : file_(file),
        h_(file.header()),
        rule_(h_.rule()),
        o_(o),
        sort_(file.files(), h_.key_length, 0, Order(rule_), SortOptions(o)) {}
  Status Run(const NdxPairSource& source);

 private:
  // Character keys that compare case and all hold no zero byte are in the
  // order of their bytes.
  static SortKeyOrder Order(const NdxKeyRule& rule) {
    return SortKeyOrder{&CompareByRule, &rule,
                        rule.type == NdxKeyType::kCharacter && !rule.ignore_case};
  }
  static ExternalSortOptions SortOptions(const NdxBuildOptions& o) {
    ExternalSortOptions s;
    s.temp_directory = o.temp_directory;
    s.run_bytes = o.run_bytes;
    s.progress = o.progress;
    return s;
  }
  Status Gather(const NdxPairSource& source);
  Status Emit(std::string_view key, std::uint32_t record);
  Status WriteLeaf();
  // Pages are numbered in the order they are written: they go out many in
  // one write.
  Status PutPage(std::uint32_t n, const std::uint8_t* bytes);
  Status FlushPages();
  Result<std::uint32_t> BuildLevels();
  void Progress() {
    if (o_.progress) o_.progress(pairs_);
  }

  NdxFile& file_;
  const NdxHeader& h_;
  NdxKeyRule rule_;
  const NdxBuildOptions& o_;
  ExternalSort sort_;  // deletes its temporary files when the build ends
  std::uint64_t pairs_ = 0;
  // The leaf being filled, as the file holds it.
  std::array<std::uint8_t, kNdxPageSize> leaf_{};
  std::size_t leaf_count_ = 0;
  std::uint32_t next_page_ = 1;
  std::vector<NdxEntry> children_;  // each page of the level below and its highest entry
  static constexpr std::size_t kPagesPerWrite = 64;
  std::vector<std::uint8_t> pending_;  // pages waiting to be written, from pending_first_
  std::uint32_t pending_first_ = 1;
  bool have_last_ = false;
  std::string last_key_;
};

Status Builder::Gather(const NdxPairSource& source) {
  if (o_.expected_pairs > 0) sort_.Reserve(o_.expected_pairs);
  std::string key;
  std::uint32_t record = 0;
  bool numeric = h_.key_type == NdxKeyType::kNumeric;
  for (;;) {
    Result<bool> more = source(key, record);
    if (!more.ok()) return more.status();
    if (!more.value()) return Status::Ok();
    if (record < 1) return Status::Error(ndx_err::kRecordZero, "index build: record 0");
    if (numeric && key.size() != static_cast<std::size_t>(kNdxNumericKeyLength)) {
      return Status::Error(ndx_err::kBadLength,
                           "index build: numeric key of " + std::to_string(key.size()) + " bytes");
    }
    if (key.size() != h_.key_length) key = CharacterKey(key, h_.key_length);
    if (Status s = sort_.Add(key, record); !s.ok()) return s;
    ++pairs_;
  }
}

Status Builder::WriteLeaf() {
  std::uint32_t page = next_page_++;
  const std::size_t top = 4 + (leaf_count_ - 1) * h_.entry_size + 8;
  // Interior entries carry no record.
  children_.push_back(NdxEntry{
      page, 0, std::string(reinterpret_cast<const char*>(leaf_.data() + top), h_.key_length)});
  EncodeLE32(leaf_.data(), static_cast<std::uint32_t>(leaf_count_));
  Status s = PutPage(page, leaf_.data());
  leaf_.fill(0);
  leaf_count_ = 0;
  return s;
}

Status Builder::PutPage(std::uint32_t n, const std::uint8_t* bytes) {
  if (!pending_.empty() && n != pending_first_ + pending_.size() / kNdxPageSize) {
    if (Status s = FlushPages(); !s.ok()) return s;
  }
  if (pending_.empty()) pending_first_ = n;
  pending_.insert(pending_.end(), bytes, bytes + kNdxPageSize);
  if (pending_.size() == kPagesPerWrite * kNdxPageSize) return FlushPages();
  return Status::Ok();
}

Status Builder::FlushPages() {
  if (pending_.empty()) return Status::Ok();
  Status s = file_.WritePages(pending_first_, pending_);
  pending_.clear();
  return s;
}

Status Builder::Emit(std::string_view key, std::uint32_t record) {
  if (h_.unique() && have_last_ && CompareNdxKeys(rule_, last_key_, key) == 0) return Status::Ok();
  if (h_.unique()) {
    last_key_ = key;
    have_last_ = true;
  }
  std::uint8_t* entry = leaf_.data() + 4 + leaf_count_ * h_.entry_size;
  EncodeLE32(entry + 4, record);  // the child stays 0
  std::memcpy(entry + 8, key.data(), std::min<std::size_t>(key.size(), h_.key_length));
  if (++leaf_count_ == h_.keys_per_page) return WriteLeaf();
  return Status::Ok();
}

// Interior levels, bottom-up: a page takes up to keys-per-page children as
// keyed entries and one more as its final pointer; with more children left
// than keys per page but fewer than twice that, it takes half of them, so
// the last two pages of a level are balanced; the last child of a level is
// always a final pointer, and no page is left with a final pointer alone.
Result<std::uint32_t> Builder::BuildLevels() {
  const std::size_t kpp = h_.keys_per_page;
  while (children_.size() > 1) {
    std::vector<NdxEntry> above;
    std::size_t m = children_.size();
    std::size_t i = 0;
    while (i < m) {
      std::size_t rem = m - i;
      std::size_t keyed = rem <= kpp ? rem - 1 : (rem < 2 * kpp ? rem / 2 : kpp);
      if (m - (i + keyed + 1) == 1) keyed = keyed + 1 <= kpp ? keyed + 1 : keyed - 1;
      NdxPage page;
      page.entries.assign(children_.begin() + static_cast<std::ptrdiff_t>(i),
                          children_.begin() + static_cast<std::ptrdiff_t>(i + keyed));
      const NdxEntry& last = children_[i + keyed];
      page.last_child = last.child;
      std::uint32_t no = next_page_++;
      if (Status s = PutPage(no, EncodeNdxPage(page, h_).data()); !s.ok()) return s;
      above.push_back(NdxEntry{no, 0, last.key});
      i += keyed + 1;
    }
    children_ = std::move(above);
  }
  return children_.front().child;
}

Status Builder::Run(const NdxPairSource& source) {
  if (Status s = Gather(source); !s.ok()) return s;
  if (Status s = sort_.Finish(); !s.ok()) return s;
  std::string key;
  std::uint32_t record = 0;
  for (;;) {
    Result<bool> r = sort_.Next(key, record);
    if (!r.ok()) return r.status();
    if (!r.value()) break;
    if (Status s = Emit(key, record); !s.ok()) return s;
  }
  if (leaf_count_ > 0) {
    if (Status s = WriteLeaf(); !s.ok()) return s;
  }
  Progress();
  if (children_.empty()) return Status::Ok();  // no pairs: the empty index stays
  Result<std::uint32_t> root = BuildLevels();
  if (!root.ok()) return root.status();
  if (Status s = FlushPages(); !s.ok()) return s;
  file_.SetShape(root.value(), next_page_);
  return file_.Flush();
}

}  // namespace

Status NdxBuild(NdxFile& file, const NdxPairSource& source, const NdxBuildOptions& options) {
  const NdxHeader& h = file.header();
  Result<NdxPage*> root = file.Page(h.root);
  if (!root.ok()) return root.status();
  if (h.root != 1 || h.page_count != 2 || !root.value()->entries.empty()) {
    return Status::Error(ndx_err::kBadLength, file.file_name() + ": index to build is not empty");
  }
  if (Status s = file.Flush(); !s.ok()) return s;
  Status result;
  {
    Builder b(file, options);
    result = b.Run(source);
  }
  if (!result.ok()) {
    file.SetShape(1, 2);
    (void)file.WriteRaw(1, NdxPage{});
    file.Reset();
    (void)file.Flush();
  }
  return result;
}

}  // namespace kr::db
