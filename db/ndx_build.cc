// The bulk build: sorted runs, merges of four, leaves, interior levels.
#include "db/ndx_build.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/coding.h"
#include "base/error_code.h"

namespace kr::db {

namespace {

constexpr std::size_t kMergeWays = 4;

// A sorted sequence of entries.
class Stream {
 public:
  virtual ~Stream() = default;
  // The next entry into key and record: true, or false at the end.
  virtual Result<bool> Next(std::string& key, std::uint32_t& record) = 0;
};

// Entries gathered in memory: keys side by side in one arena.
struct Batch {
  std::size_t key_length = 0;
  std::string keys;
  std::vector<std::uint32_t> records;
  std::vector<std::uint32_t> order;

  std::size_t size() const { return records.size(); }
  std::string_view Key(std::size_t i) const {
    return std::string_view(keys).substr(i * key_length, key_length);
  }
  void Sort(const NdxKeyRule& rule) {
    order.resize(size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      int c = CompareNdxKeys(rule, Key(a), Key(b));
      return c != 0 ? c < 0 : records[a] < records[b];
    });
  }
  void Clear() {
    keys.clear();
    records.clear();
    order.clear();
  }
};

class BatchStream : public Stream {
 public:
  explicit BatchStream(const Batch& b) : b_(b) {}
  Result<bool> Next(std::string& key, std::uint32_t& record) override {
    if (i_ >= b_.order.size()) return false;
    std::uint32_t at = b_.order[i_++];
    key.assign(b_.Key(at));
    record = b_.records[at];
    return true;
  }

 private:
  const Batch& b_;
  std::size_t i_ = 0;
};

// A run file: per entry the record number (4 bytes) and the key.
class RunStream : public Stream {
 public:
  RunStream(FileTable& files, int slot, std::size_t key_length)
      : files_(files), slot_(slot), buf_(key_length + 4, '\0') {}
  ~RunStream() override { files_.Close(slot_); }
  Result<bool> Next(std::string& key, std::uint32_t& record) override {
    int got = files_.Read(slot_, buf_.data(), static_cast<std::uint16_t>(buf_.size()));
    if (got <= 0 && files_.last_error() != err::kReadFailed) return false;
    if (got != static_cast<int>(buf_.size())) {
      return Status::Error(err::kReadFailed, "index build: run file reads short");
    }
    record = DecodeLE32(reinterpret_cast<const std::uint8_t*>(buf_.data()));
    key.assign(buf_, 4, std::string::npos);
    return true;
  }

 private:
  FileTable& files_;
  int slot_;
  std::string buf_;
};

// The smallest head of up to four streams, repeatedly.
class MergeStream : public Stream {
 public:
  MergeStream(std::vector<std::unique_ptr<Stream>> in, NdxKeyRule rule)
      : in_(std::move(in)), heads_(in_.size()), rule_(rule) {}
  Result<bool> Next(std::string& key, std::uint32_t& record) override {
    if (!primed_) {
      for (std::size_t i = 0; i < in_.size(); ++i) {
        if (Status s = Advance(i); !s.ok()) return s;
      }
      primed_ = true;
    }
    std::size_t best = in_.size();
    for (std::size_t i = 0; i < in_.size(); ++i) {
      if (!heads_[i].live) continue;
      if (best == in_.size() || Less(heads_[i], heads_[best])) best = i;
    }
    if (best == in_.size()) return false;
    key.swap(heads_[best].key);
    record = heads_[best].record;
    if (Status s = Advance(best); !s.ok()) return s;
    return true;
  }

 private:
  struct Head {
    bool live = false;
    std::string key;
    std::uint32_t record = 0;
  };
  bool Less(const Head& a, const Head& b) const {
    int c = CompareNdxKeys(rule_, a.key, b.key);
    return c != 0 ? c < 0 : a.record < b.record;
  }
  Status Advance(std::size_t i) {
    Result<bool> r = in_[i]->Next(heads_[i].key, heads_[i].record);
    if (!r.ok()) return r.status();
    heads_[i].live = r.value();
    return Status::Ok();
  }
  std::vector<std::unique_ptr<Stream>> in_;
  std::vector<Head> heads_;
  NdxKeyRule rule_;
  bool primed_ = false;
};

class Builder {
 public:
  Builder(NdxFile& file, const NdxBuildOptions& o)
      : file_(file), files_(file.files()), h_(file.header()), rule_(h_.rule()), o_(o) {
    batch_.key_length = h_.key_length;
  }
  ~Builder() {
    for (const std::string& name : temps_) files_.Delete(name);
  }
  Status Run(const NdxPairSource& source);

 private:
  Status Gather(const NdxPairSource& source);
  Result<std::string> TempName(const char* stem);
  Status WriteRun(Stream& in, const char* stem);
  Result<std::unique_ptr<Stream>> OpenRun(const std::string& name);
  Status MergeDown();
  Status Emit(const std::string& key, std::uint32_t record);
  Status WriteLeaf();
  Result<std::uint32_t> BuildLevels();
  void Progress() {
    if (o_.progress) o_.progress(pairs_);
  }

  NdxFile& file_;
  FileTable& files_;
  const NdxHeader& h_;
  NdxKeyRule rule_;
  const NdxBuildOptions& o_;
  Batch batch_;
  std::vector<std::string> temps_;  // every temporary file made, deleted at the end
  std::vector<std::string> runs_;   // runs waiting to be merged
  std::uint64_t pairs_ = 0;
  int next_temp_ = 0;
  // Leaves being written.
  NdxPage leaf_;
  std::uint32_t next_page_ = 1;
  std::vector<NdxEntry> children_;  // each page of the level below and its highest entry
  bool have_last_ = false;
  std::string last_key_;
};

Status Builder::Gather(const NdxPairSource& source) {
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
    batch_.keys.append(key);
    batch_.records.push_back(record);
    ++pairs_;
    if (batch_.keys.size() >= o_.run_bytes) {
      batch_.Sort(rule_);
      BatchStream in(batch_);
      if (Status s = WriteRun(in, "t1$"); !s.ok()) return s;
      batch_.Clear();
      Progress();
    }
  }
}

Result<std::string> Builder::TempName(const char* stem) {
  for (; next_temp_ < 1000; ++next_temp_) {
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", next_temp_);
    std::string name = o_.temp_directory + stem + ext;
    if (!files_.Exists(name)) {
      ++next_temp_;
      return name;
    }
  }
  return Status::Error(err::kOpenRefused, "index build: no free temporary file name");
}

Status Builder::WriteRun(Stream& in, const char* stem) {
  Result<std::string> name = TempName(stem);
  if (!name.ok()) return name.status();
  int slot = files_.Create(name.value(), kModeRead | kModeWrite | kModeWriteBehind);
  if (slot < 0) {
    return Status::Error(files_.last_error() ? files_.last_error() : err::kOpenRefused,
                         name.value());
  }
  temps_.push_back(name.value());
  std::string key;
  std::uint32_t record = 0;
  std::string buf(h_.key_length + 4u, '\0');
  Status result;
  for (;;) {
    Result<bool> r = in.Next(key, record);
    if (!r.ok()) {
      result = r.status();
      break;
    }
    if (!r.value()) break;
    EncodeLE32(reinterpret_cast<std::uint8_t*>(buf.data()), record);
    buf.replace(4, std::string::npos, key);
    if (files_.Write(slot, buf.data(), static_cast<std::uint16_t>(buf.size())) !=
        static_cast<int>(buf.size())) {
      result = Status::Error(files_.last_error() ? files_.last_error() : err::kWriteFailed,
                             name.value());
      break;
    }
  }
  if (files_.Close(slot) != 0 && result.ok()) {
    result = Status::Error(err::kWriteFailed, name.value());
  }
  if (result.ok()) runs_.push_back(name.value());
  return result;
}

Result<std::unique_ptr<Stream>> Builder::OpenRun(const std::string& name) {
  int slot = files_.Open(name, kModeRead | kModeReadAhead);
  if (slot < 0)
    return Status::Error(files_.last_error() ? files_.last_error() : err::kOpenRefused, name);
  return std::unique_ptr<Stream>(new RunStream(files_, slot, h_.key_length));
}

// Merges runs four at a time until four or fewer are left.
Status Builder::MergeDown() {
  while (runs_.size() > kMergeWays) {
    std::vector<std::string> group(runs_.begin(), runs_.begin() + kMergeWays);
    runs_.erase(runs_.begin(), runs_.begin() + kMergeWays);
    std::vector<std::unique_ptr<Stream>> in;
    for (const std::string& name : group) {
      auto s = OpenRun(name);
      if (!s.ok()) return s.status();
      in.push_back(std::move(s.value()));
    }
    MergeStream merged(std::move(in), rule_);
    if (Status s = WriteRun(merged, "ot$"); !s.ok()) return s;
    for (const std::string& name : group) files_.Delete(name);
    Progress();
  }
  return Status::Ok();
}

Status Builder::WriteLeaf() {
  std::uint32_t page = next_page_++;
  const NdxEntry& top = leaf_.entries.back();
  children_.push_back(NdxEntry{page, top.record, top.key});
  Status s = file_.WriteRaw(page, leaf_);
  leaf_.entries.clear();
  return s;
}

Status Builder::Emit(const std::string& key, std::uint32_t record) {
  if (h_.unique() && have_last_ && CompareNdxKeys(rule_, last_key_, key) == 0) return Status::Ok();
  if (h_.unique()) {
    last_key_ = key;
    have_last_ = true;
  }
  leaf_.entries.push_back(NdxEntry{0, record, key});
  if (leaf_.entries.size() == h_.keys_per_page) return WriteLeaf();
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
      if (Status s = file_.WriteRaw(no, page); !s.ok()) return s;
      above.push_back(NdxEntry{no, last.record, last.key});
      i += keyed + 1;
    }
    children_ = std::move(above);
  }
  return children_.front().child;
}

Status Builder::Run(const NdxPairSource& source) {
  if (Status s = Gather(source); !s.ok()) return s;
  std::unique_ptr<Stream> sorted;
  batch_.Sort(rule_);
  if (runs_.empty()) {
    sorted = std::make_unique<BatchStream>(batch_);
  } else {
    if (batch_.size() > 0) {
      BatchStream in(batch_);
      if (Status s = WriteRun(in, "t1$"); !s.ok()) return s;
      batch_.Clear();
    }
    if (Status s = MergeDown(); !s.ok()) return s;
    std::vector<std::unique_ptr<Stream>> in;
    for (const std::string& name : runs_) {
      auto r = OpenRun(name);
      if (!r.ok()) return r.status();
      in.push_back(std::move(r.value()));
    }
    sorted = std::make_unique<MergeStream>(std::move(in), rule_);
  }
  std::string key;
  std::uint32_t record = 0;
  for (;;) {
    Result<bool> r = sorted->Next(key, record);
    if (!r.ok()) return r.status();
    if (!r.value()) break;
    if (Status s = Emit(key, record); !s.ok()) return s;
  }
  sorted.reset();
  if (!leaf_.entries.empty()) {
    if (Status s = WriteLeaf(); !s.ok()) return s;
  }
  Progress();
  if (children_.empty()) return Status::Ok();  // no pairs: the empty index stays
  Result<std::uint32_t> root = BuildLevels();
  if (!root.ok()) return root.status();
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
