// Memory runs, run files, merges of four.
#include "db/external_sort.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "base/coding.h"
#include "base/error_code.h"

namespace kr::db {

namespace {

// Entries gather in a Batch, which is sorted and spilled to a run file each time it reaches its
// byte limit. WriteRun drains whatever Stream it is given, so it serves both spills (BatchStream)
// and merges (MergeStream over RunStreams). Finish chooses what Next reads: the sorted batch
// itself if nothing was spilled, otherwise a last merge over the open run files. Batch sort and
// merge must agree on one order, key first and then record number, or merged output would come out
// unsorted. Calls go Add, then Finish, then Next.
constexpr std::size_t kMergeWays = 4;
constexpr std::size_t kRecordBytes = 4;
constexpr int kTempNumbers = 1000;  // the three digits of a temporary name's extension
// Runs waiting for the final merge are merged down when they reach this
// many, so that the three-digit names never run out.
constexpr std::size_t kMaxWaitingRuns = 256;

// Uses the fallback when the table has no error recorded, so that a failure is not reported with
// code 0.
int FileError(FileTable& files, int fallback) {
  return files.last_error() != 0 ? files.last_error() : fallback;
}

}  // namespace

// A sorted sequence of entries; `data` is the key followed by the payload.
class ExternalSort::Stream {
 public:
  // Streams are destroyed through pointers to this base, and RunStream relies on its destructor to
  // close its file slot.
  virtual ~Stream() = default;
  // The next entry: true, or false at the end.
  virtual Result<bool> Next(std::string& data, std::uint32_t& record) = 0;
};

// Entries gathered in memory, side by side in one arena. Sorting moves
// small items only: the entry's index, its record number and, for byte
// comparison, the key's first sixteen bytes as two numbers, which decide
// most comparisons without touching the arena.
struct ExternalSort::Batch {
  // Must equal the bytes covered by prefix and prefix2 together, since Sort resumes its memcmp at
  // this offset.
  static constexpr std::size_t kPrefixBytes = 16;
  struct Item {
    std::uint64_t prefix;
    std::uint64_t prefix2;
    // Arrival position, which locates the entry in the arena. It stays valid after sorting because
    // the arena itself is not reordered.
    std::uint32_t index;
    std::uint32_t record;
  };
  std::size_t key_length = 0;
  std::size_t entry_length = 0;
  std::string arena;
  std::vector<Item> items;
  bool prefixes = false;  // the items carry their prefixes (a byte sort is possible)
  bool has_zero = false;  // some key holds a zero byte

  std::size_t size() const { return items.size(); }
  std::size_t bytes() const { return arena.size(); }
  // Works only because all entries have the same length: with 9-byte entries, index 3 starts at
  // byte 27.
  const char* Entry(std::size_t index) const { return arena.data() + index * entry_length; }
  std::string_view Key(std::size_t index) const { return {Entry(index), key_length}; }

  // The index is taken before the push, so it names the place the two appends then fill. A key or
  // payload of the wrong length would shift the entries after it.
  void Add(std::string_view key, std::uint32_t record, std::string_view payload) {
    Item item{0, 0, static_cast<std::uint32_t>(items.size()), record};
    if (prefixes) {
      item.prefix = PrefixAt(key, 0);
      item.prefix2 = PrefixAt(key, 8);
      if (!has_zero && std::memchr(key.data(), 0, key.size()) != nullptr) has_zero = true;
    }
    items.push_back(item);
    arena.append(key);
    arena.append(payload);
  }

  // Eight key bytes from `at` as a big-endian number (zeros past the end).
  static std::uint64_t PrefixAt(std::string_view key, std::size_t at) {
    // memcpy copes with any alignment. The byte swap makes the first key byte the most
    // significant, so comparing the numbers compares the keys as unsigned bytes.
    if (at + 8 <= key.size()) {
      std::uint64_t word;
      std::memcpy(&word, key.data() + at, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      return word;
    }
    // The last bytes of "ABCDEFGHIz" from 8 are "Iz", giving 0x497A000000000000. Zero padding
    // cannot disturb the order, because keys of one sort share a length and are padded at the same
    // places.
    std::uint64_t prefix = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
      prefix <<= 8;
      if (i < key.size()) prefix |= static_cast<unsigned char>(key[i]);
    }
    return prefix;
  }

  void Sort(const SortKeyOrder& order) {
    // Decided anew for each batch: one run may be sorted by bytes and the next by the comparator.
    // The runs still merge correctly because the byte path is taken only where both orders agree.
    if (!order.compare || (order.bytes_without_zero && prefixes && !has_zero)) {
      // Up to 16 key bytes the prefixes settle the comparison alone; a 20-byte key leaves 4 for
      // memcmp.
      const std::size_t rest = key_length > kPrefixBytes ? key_length - kPrefixBytes : 0;
      std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2) return a.prefix2 < b.prefix2;
        if (rest != 0) {
          int c = std::memcmp(Entry(a.index) + kPrefixBytes, Entry(b.index) + kPrefixBytes, rest);
          if (c != 0) return c < 0;
        }
        // std::sort is not stable, so ties need the record number to come out in a fixed order.
        return a.record < b.record;
      });
      return;
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      int c = order.compare(order.context, Key(a.index), Key(b.index));
      return c != 0 ? c < 0 : a.record < b.record;
    });
  }

  void Clear() {
    arena.clear();
    items.clear();
    // Reset so that a zero byte in one run does not keep later runs from the byte sort.
    has_zero = false;
  }
};

namespace {

using Stream = ExternalSort::Stream;

int CompareKeys(const SortKeyOrder& order, std::string_view a, std::string_view b) {
  if (order.compare) return order.compare(order.context, a, b);
  int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

namespace {

// A template because ExternalSort::Batch is private and cannot be named here; the member functions
// supply the type. The stream keeps a reference, so the batch must outlive it and stay unchanged
// while it is read.
template <typename Batch>
class BatchStream : public Stream {
  static constexpr std::size_t kAhead = 16;

 public:
  explicit BatchStream(const Batch& b) : b_(b) {}
  Result<bool> Next(std::string& data, std::uint32_t& record) override {
    if (i_ >= b_.items.size()) return false;
    // The entries are read in key order, all over the arena: the ones a
    // few steps on are fetched meanwhile.
    if (i_ + kAhead < b_.items.size()) {
      const char* ahead = b_.Entry(b_.items[i_ + kAhead].index);
      __builtin_prefetch(ahead);
      // The entry's last byte is fetched too, as the entry may cross into another cache line.
      __builtin_prefetch(ahead + b_.entry_length - 1);
    }
    const auto& item = b_.items[i_++];
    data.assign(b_.Entry(item.index), b_.entry_length);
    record = item.record;
    return true;
  }

 private:
  const Batch& b_;
  std::size_t i_ = 0;
};

// A run file: per entry the record number and the key with the payload.
class RunStream : public Stream {
 public:
  // Takes over the open slot, which the destructor closes. The buffer holds exactly one entry with
  // its record number.
  RunStream(FileTable& files, int slot, std::string name, std::size_t entry_length)
      : files_(files), slot_(slot), name_(std::move(name)), buf_(entry_length + kRecordBytes, '\0') {}
  ~RunStream() override { files_.Close(slot_); }
  Result<bool> Next(std::string& data, std::uint32_t& record) override {
    // The cast loses nothing, since Add refuses entries above 65535 bytes with the record number.
    int got = files_.Read(slot_, buf_.data(), static_cast<std::uint16_t>(buf_.size()));
    // Nothing read and no read error means the end of the run. A read error or a partial entry
    // falls through to the error below.
    if (got <= 0 && files_.last_error() != err::kReadFailed) return false;
    if (got != static_cast<int>(buf_.size())) {
      return Status::Error(err::kReadFailed, name_ + ": run file reads short");
    }
    record = DecodeLE32(reinterpret_cast<const std::uint8_t*>(buf_.data()));
    data.assign(buf_, kRecordBytes, std::string::npos);
    return true;
  }

 private:
  FileTable& files_;
  int slot_;
  std::string name_;
  std::string buf_;
};

// The smallest head of up to four streams, repeatedly.
class MergeStream : public Stream {
 public:
  MergeStream(std::vector<std::unique_ptr<Stream>> in, std::size_t key_length,
              const SortKeyOrder& order)
      : in_(std::move(in)), heads_(in_.size()), key_length_(key_length), order_(order) {}
  Result<bool> Next(std::string& data, std::uint32_t& record) override {
    // The heads are loaded on the first call rather than in the constructor, which could not
    // return a Status.
    if (!primed_) {
      for (std::size_t i = 0; i < in_.size(); ++i) {
        if (Status s = Advance(i); !s.ok()) return s;
      }
      primed_ = true;
    }
    // in_.size() stands for "none found"; if it survives the loop, every input is exhausted.
    std::size_t best = in_.size();
    for (std::size_t i = 0; i < in_.size(); ++i) {
      if (!heads_[i].live) continue;
      if (best == in_.size() || Less(heads_[i], heads_[best])) best = i;
    }
    if (best == in_.size()) return false;
    // The swap hands over the entry without copying and leaves the caller's old buffer for Advance
    // to refill. The record must be taken before Advance overwrites the head.
    data.swap(heads_[best].data);
    record = heads_[best].record;
    if (Status s = Advance(best); !s.ok()) return s;
    return true;
  }

 private:
  struct Head {
    bool live = false;
    std::string data;
    std::uint32_t record = 0;
  };
  // Only the key part is compared; the payload behind it has no say in the order.
  bool Less(const Head& a, const Head& b) const {
    std::string_view ka(a.data.data(), key_length_);
    std::string_view kb(b.data.data(), key_length_);
    int c = CompareKeys(order_, ka, kb);
    return c != 0 ? c < 0 : a.record < b.record;
  }
  Status Advance(std::size_t i) {
    Result<bool> r = in_[i]->Next(heads_[i].data, heads_[i].record);
    if (!r.ok()) return r.status();
    heads_[i].live = r.value();
    return Status::Ok();
  }
  // Declared before heads_, whose initializer takes its size from in_ once the streams have been
  // moved there.
  std::vector<std::unique_ptr<Stream>> in_;
  std::vector<Head> heads_;
  std::size_t key_length_;
  const SortKeyOrder& order_;
  bool primed_ = false;
};

}  // namespace

ExternalSort::ExternalSort(FileTable& files, std::size_t key_length, std::size_t payload_length,
                           SortKeyOrder order, ExternalSortOptions options)
    : files_(files),
      key_length_(key_length),
      payload_length_(payload_length),
      order_(order),
      options_(std::move(options)),
      batch_(std::make_unique<Batch>()) {
  batch_->key_length = key_length;
  batch_->entry_length = key_length + payload_length;
  // With a comparator that makes no promise about byte order the prefixes would go unused, so Add
  // skips computing them.
  batch_->prefixes = !order_.compare || order_.bytes_without_zero;
}

ExternalSort::~ExternalSort() {
  out_.reset();  // closes the run files still being read
  // temps_ still lists runs that MergeDown has already deleted; the result of deleting them again
  // is ignored.
  for (const std::string& name : temps_) files_.Delete(name);
}

Status ExternalSort::Add(std::string_view key, std::uint32_t record, std::string_view payload) {
  if (key_length_ + payload_length_ + kRecordBytes > std::numeric_limits<std::uint16_t>::max()) {
    return Status::Error(err::kNoMemory, "sort: entries too large");
  }
  batch_->Add(key, record, payload);
  ++count_;
  // Checked after adding, so a run may pass the limit by part of an entry: at 5000 bytes, 9-byte
  // entries spill at the 556th, with 5004.
  if (batch_->bytes() >= options_.run_bytes) return SpillBatch();
  return Status::Ok();
}

void ExternalSort::Reserve(std::uint64_t entries) {
  const std::size_t entry = std::max<std::size_t>(batch_->entry_length, 1);
  // The extra one covers the entry that crosses the limit: 5000 / 9 + 1 = 556. The lower bound of
  // 1 above avoids dividing by zero.
  const std::uint64_t fit = options_.run_bytes / entry + 1;
  const auto n = static_cast<std::size_t>(std::min(entries, fit));
  batch_->arena.reserve(n * batch_->entry_length);
  batch_->items.reserve(n);
}

Status ExternalSort::SpillBatch() {
  batch_->Sort(order_);
  BatchStream<Batch> in(*batch_);
  Status s = WriteRun(in, "t1$");
  // Only after WriteRun, since the stream reads straight from the batch. It is emptied even when
  // the write failed.
  batch_->Clear();
  if (!s.ok()) return s;
  ++runs_written_;
  Progress();
  return runs_.size() >= kMaxWaitingRuns ? MergeDown() : Status::Ok();
}

// Numbers go round from 999 to 000, passing over names in use.
Result<std::string> ExternalSort::TempName(const char* stem) {
  for (int tries = 0; tries < kTempNumbers; ++tries) {
    int number = next_temp_;
    // Both stems share this counter: five runs take 000 to 004, and a merge after them takes 005.
    next_temp_ = (next_temp_ + 1) % kTempNumbers;
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", number);
    std::string name = options_.temp_directory + stem + ext;
    if (!files_.Exists(name)) return name;
  }
  return Status::Error(err::kOpenRefused, "sort: no free temporary file name");
}

Status ExternalSort::WriteRun(Stream& in, const char* stem) {
  Result<std::string> name = TempName(stem);
  if (!name.ok()) return name.status();
  int slot = files_.Create(name.value(), kModeRead | kModeWrite | kModeWriteBehind);
  if (slot < 0) return Status::Error(FileError(files_, err::kOpenRefused), name.value());
  // Noted before anything is written, so the destructor also deletes a file whose writing failed
  // midway.
  temps_.push_back(name.value());
  std::string data;
  std::uint32_t record = 0;
  std::string buf(key_length_ + payload_length_ + kRecordBytes, '\0');
  Status result;
  for (;;) {
    Result<bool> r = in.Next(data, record);
    if (!r.ok()) {
      result = r.status();
      break;
    }
    if (!r.value()) break;
    EncodeLE32(reinterpret_cast<std::uint8_t*>(buf.data()), record);
    std::memcpy(buf.data() + kRecordBytes, data.data(), data.size());
    if (files_.Write(slot, buf.data(), static_cast<std::uint16_t>(buf.size())) !=
        static_cast<int>(buf.size())) {
      result = Status::Error(FileError(files_, err::kWriteFailed), name.value());
      break;
    }
  }
  // Close runs on failure as well, to release the slot; an earlier error is kept over one from
  // Close.
  if (files_.Close(slot) != 0 && result.ok()) {
    result = Status::Error(err::kWriteFailed, name.value());
  }
  // Only complete runs are queued for merging.
  if (result.ok()) runs_.push_back(name.value());
  return result;
}

Result<std::unique_ptr<Stream>> ExternalSort::OpenRun(const std::string& name) {
  int slot = files_.Open(name, kModeRead | kModeReadAhead);
  if (slot < 0) return Status::Error(FileError(files_, err::kOpenRefused), name);
  return std::unique_ptr<Stream>(
      new RunStream(files_, slot, name, key_length_ + payload_length_));
}

// Merges runs four at a time, oldest first, until four or fewer are left.
Status ExternalSort::MergeDown() {
  // Each pass takes four runs and adds one at the back, so 6 runs become 3 after one merge, and
  // 256 become 4 after 84.
  while (runs_.size() > kMergeWays) {
    std::vector<std::string> group(runs_.begin(), runs_.begin() + kMergeWays);
    runs_.erase(runs_.begin(), runs_.begin() + kMergeWays);
    std::vector<std::unique_ptr<Stream>> in;
    for (const std::string& name : group) {
      auto s = OpenRun(name);
      if (!s.ok()) return s.status();
      in.push_back(std::move(s.value()));
    }
    MergeStream merged(std::move(in), key_length_, order_);
    if (Status s = WriteRun(merged, "ot$"); !s.ok()) return s;
    ++merges_written_;
    for (const std::string& name : group) files_.Delete(name);
    Progress();
  }
  return Status::Ok();
}

Status ExternalSort::Finish() {
  // Nothing was spilled, so entries are served from memory and batch_ must stay untouched from
  // here on.
  if (runs_.empty()) {
    batch_->Sort(order_);
    out_ = std::make_unique<BatchStream<Batch>>(*batch_);
    Progress();
    return Status::Ok();
  }
  // The batch is empty here when the last Add has just spilled it.
  if (batch_->size() > 0) {
    if (Status s = SpillBatch(); !s.ok()) return s;
  }
  if (Status s = MergeDown(); !s.ok()) return s;
  std::vector<std::unique_ptr<Stream>> in;
  for (const std::string& name : runs_) {
    auto r = OpenRun(name);
    if (!r.ok()) return r.status();
    in.push_back(std::move(r.value()));
  }
  out_ = std::make_unique<MergeStream>(std::move(in), key_length_, order_);
  Progress();
  return Status::Ok();
}

Result<bool> ExternalSort::Next(std::string& key, std::uint32_t& record, std::string* payload) {
  // Before Finish there is no stream, and the call answers as if at the end.
  if (!out_) return false;
  Result<bool> r = out_->Next(data_, record);
  // At the end or on an error, key and payload keep their former values.
  if (!r.ok() || !r.value()) return r;
  key.assign(data_, 0, key_length_);
  if (payload != nullptr) payload->assign(data_, key_length_, std::string::npos);
  return true;
}

}  // namespace kr::db
