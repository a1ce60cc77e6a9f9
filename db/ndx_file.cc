// Index file header, page coding and the page cache.
#include "db/ndx_file.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"
#include "base/error_code.h"

namespace kr::db {

namespace {

constexpr std::size_t kCacheLimit = 256;  // unchanged pages kept between operations

// Stops at the first zero byte, or takes the whole room when there is none, so a text that fills
// its field is not read into the bytes after it.
std::string TextAt(std::span<const std::uint8_t, kNdxPageSize> bytes, int offset, int room) {
  const char* p = reinterpret_cast<const char*>(bytes.data() + offset);
  const void* nul = std::memchr(p, 0, static_cast<std::size_t>(room));
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p)
                      : static_cast<std::size_t>(room);
  return std::string(p, n);
}

Status BadHeader(const std::string& what) { return Status::Error(ndx_err::kNotAnIndex, what); }

}  // namespace

std::array<std::uint8_t, kNdxPageSize> EncodeNdxHeader(const NdxHeader& h) {
  // Starting from zeros matters: the header bytes not set below stay 0, and so does the rest of
  // each text field, which is the end mark TextAt looks for.
  std::array<std::uint8_t, kNdxPageSize> b{};
  EncodeLE32(b.data() + 0, h.root);
  EncodeLE32(b.data() + 4, h.page_count);
  EncodeLE16(b.data() + 12, h.key_length);
  EncodeLE16(b.data() + 14, h.keys_per_page);
  EncodeLE16(b.data() + 16, static_cast<std::uint16_t>(h.key_type));
  EncodeLE16(b.data() + 18, h.entry_size);
  b[23] = h.flags;
  // Cut to one less than the room so that a zero byte follows the text. Create has already refused
  // longer texts through CheckNdxHeaderTexts, so for its headers nothing is lost here.
  std::size_t kn = std::min<std::size_t>(h.key_text.size(), kNdxKeyTextRoom - 1);
  std::memcpy(b.data() + 24, h.key_text.data(), kn);
  if (h.flags & kNdxHasFor) {
    std::size_t fn = std::min<std::size_t>(h.for_text.size(), kNdxForTextRoom - 1);
    std::memcpy(b.data() + kNdxForTextOffset, h.for_text.data(), fn);
  }
  return b;
}

// Page and the page coding compute offsets from these fields without checking them again, so a
// header that breaks one of the rules below is refused here. file_pages is the number of whole
// pages the file really has.
Result<NdxHeader> DecodeNdxHeader(std::span<const std::uint8_t, kNdxPageSize> bytes,
                                  std::uint64_t file_pages) {
  const std::uint8_t* b = bytes.data();
  NdxHeader h;
  h.root = DecodeLE32(b + 0);
  h.page_count = DecodeLE32(b + 4);
  h.key_length = DecodeLE16(b + 12);
  h.keys_per_page = DecodeLE16(b + 14);
  std::uint16_t type = DecodeLE16(b + 16);
  h.entry_size = DecodeLE16(b + 18);
  h.flags = b[23];
  if (type > 1) return BadHeader("key type " + std::to_string(type));
  h.key_type = static_cast<NdxKeyType>(type);
  if (h.key_length < 1) return BadHeader("key length 0");
  if (h.entry_size < h.key_length + 8) {
    return BadHeader("entry size " + std::to_string(h.entry_size) + " below key length + 8");
  }
  if (h.keys_per_page < 1) return BadHeader("keys per page 0");
  // Widened first, because two 16-bit values would be multiplied as int and could overflow; in 32
  // unsigned bits even 65535 * 65535 fits.
  if (std::uint32_t{h.keys_per_page} * h.entry_size > kNdxPageRoom) {
    return BadHeader("keys per page " + std::to_string(h.keys_per_page) + " overfill a page");
  }
  if (h.key_type == NdxKeyType::kNumeric && h.key_length != kNdxNumericKeyLength) {
    return BadHeader("numeric key length " + std::to_string(h.key_length));
  }
  // Page 0 is the header, so the lowest possible root is 1 and an index has at least two pages.
  if (h.root < 1 || h.root >= h.page_count) {
    return BadHeader("root page " + std::to_string(h.root) + " outside the " +
                     std::to_string(h.page_count) + " pages");
  }
  if (h.page_count > file_pages) {
    return BadHeader("page count " + std::to_string(h.page_count) + " past the file's " +
                     std::to_string(file_pages) + " pages");
  }
  h.key_text = TextAt(bytes, 24, kNdxKeyTextRoom);
  if (h.flags & kNdxHasFor) h.for_text = TextAt(bytes, kNdxForTextOffset, kNdxForTextRoom);
  return h;
}

Status CheckNdxHeaderTexts(std::string_view key_text, std::string_view for_text) {
  if (key_text.empty() || key_text.size() >= static_cast<std::size_t>(kNdxKeyTextRoom)) {
    return Status::Error(
        ndx_err::kBadLength,
        "index key text of " + std::to_string(key_text.size()) + " characters (1 to 127 fit)");
  }
  if (for_text.size() >= static_cast<std::size_t>(kNdxForTextRoom)) {
    return Status::Error(
        ndx_err::kBadLength,
        "FOR condition of " + std::to_string(for_text.size()) + " characters (up to 351 fit)");
  }
  return Status::Ok();
}

// A page is a count, then entries of child, record and key, each entry_size bytes apart. An
// interior page has one more child pointer where entry n would begin; a leaf has 0 in its child
// fields.
Result<NdxPage> DecodeNdxPage(std::span<const std::uint8_t, kNdxPageSize> bytes,
                              const NdxHeader& h) {
  const std::uint8_t* b = bytes.data();
  std::uint32_t n = DecodeLE32(b);
  // Checked before anything is sized or read by n: the header rules bound keys_per_page *
  // entry_size, and this bounds the entry offsets in turn.
  if (n > h.keys_per_page) {
    return Status::Error(ndx_err::kDamaged, "page holds " + std::to_string(n) + " keys, at most " +
                                                std::to_string(h.keys_per_page) + " fit");
  }
  NdxPage page;
  // The first child field decides for the whole page. With n = 0 the same four bytes are the place
  // of the final pointer, so an empty page of zeros is a leaf, and one with a pointer there is an
  // interior page with a single child.
  bool leaf = DecodeLE32(b + 4) == 0;
  auto check_child = [&](std::uint32_t c) { return c >= 1 && c < h.page_count; };
  page.entries.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = b + 4 + std::size_t{i} * h.entry_size;
    NdxEntry& entry = page.entries[i];
    entry.child = leaf ? 0 : DecodeLE32(e);
    entry.record = DecodeLE32(e + 4);
    entry.key.assign(reinterpret_cast<const char*>(e + 8), h.key_length);
    if (!leaf && !check_child(entry.child)) {
      return Status::Error(ndx_err::kDamaged,
                           "child page " + std::to_string(entry.child) + " outside the file");
    }
  }
  if (!leaf) {
    page.last_child = DecodeLE32(b + 4 + std::size_t{n} * h.entry_size);
    if (!check_child(page.last_child)) {
      return Status::Error(ndx_err::kDamaged,
                           "child page " + std::to_string(page.last_child) + " outside the file");
    }
  }
  return page;
}

// The inverse of DecodeNdxPage. The page must hold at most keys_per_page entries, as the offsets
// are not checked here. A key shorter than key_length is followed by zero bytes.
std::array<std::uint8_t, kNdxPageSize> EncodeNdxPage(const NdxPage& page, const NdxHeader& h) {
  std::array<std::uint8_t, kNdxPageSize> b{};
  EncodeLE32(b.data(), static_cast<std::uint32_t>(page.entries.size()));
  std::size_t off = 4;
  for (const NdxEntry& e : page.entries) {
    EncodeLE32(b.data() + off, e.child);
    EncodeLE32(b.data() + off + 4, e.record);
    std::memcpy(b.data() + off + 8, e.key.data(),
                std::min<std::size_t>(e.key.size(), h.key_length));
    off += h.entry_size;
  }
  // off now stands just past the last entry: with 8-byte keys an entry takes 16 bytes, so after
  // three entries the final pointer goes to 4 + 3 * 16 = 52.
  if (page.last_child != 0) EncodeLE32(b.data() + off, page.last_child);
  return b;
}

// ---- NdxFile ----

NdxFile::~NdxFile() {
  // The status is dropped here, so a caller that must know whether the last changes reached the
  // file has to call Close itself. A slot_ of -1 means already closed.
  if (slot_ >= 0) (void)Close();
}

Status NdxFile::Fail(int code, std::string what) const {
  return Status::Error(code, file_name_ + (what.empty() ? "" : ": " + what));
}

int NdxFile::FileError(int fallback) const {
  return files_.last_error() != 0 ? files_.last_error() : fallback;
}

Result<std::unique_ptr<NdxFile>> NdxFile::Open(FileTable& files, std::string_view name, int flags) {
  std::string path;
  if (int e = files.NameBuild(path, "", ".NDX", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  int slot = files.OpenInDefault(path, flags);
  if (slot < 0) {
    return Status::Error(files.last_error() ? files.last_error() : err::kOpenRefused, path);
  }
  // Until an NdxFile owns the slot, each refusal has to close it here. The error code is an
  // argument, so last_error() is read before this Close can change it.
  auto fail = [&](int code, const std::string& what) {
    files.Close(slot);
    return Status::Error(code, path + ": " + what);
  };
  std::int64_t size = files.Seek64(slot, 0, 2);
  if (size < 0 || files.Seek64(slot, 0, 0) != 0) return fail(err::kReadFailed, "cannot position");
  std::array<std::uint8_t, kNdxPageSize> bytes{};
  int got = files.Read(slot, bytes.data(), kNdxPageSize);
  if (got < 0) return fail(files.last_error() ? files.last_error() : err::kReadFailed, "header");
  if (got < kNdxPageSize) return fail(ndx_err::kNotAnIndex, "header too short");
  // The division drops a partial page at the end: 1300 bytes count as 2 pages of 512, and a header
  // that claims 3 is refused.
  Result<NdxHeader> h = DecodeNdxHeader(bytes, static_cast<std::uint64_t>(size) / kNdxPageSize);
  if (!h.ok()) return fail(h.status().code(), h.status().context());
  std::unique_ptr<NdxFile> f(new NdxFile(files, slot, path, std::move(h.value())));
  // Reading the root now makes a damaged one fail the open instead of the first search; a good one
  // stays in the cache for that search.
  Result<NdxPage*> root = f->Page(f->header_.root);
  if (!root.ok()) {
    Status s = root.status();
    f->cache_.clear();
    f->files_.Close(f->slot_);
    // The slot was closed by hand, so the destructor must find -1 or it would close the same slot
    // number a second time.
    f->slot_ = -1;
    return s;
  }
  return f;
}

Result<std::unique_ptr<NdxFile>> NdxFile::Create(FileTable& files, std::string_view name,
                                                 const NdxCreateOptions& o) {
  bool numeric = o.key_type == NdxKeyType::kNumeric;
  if (numeric ? o.key_length != kNdxNumericKeyLength
              : (o.key_length < 1 || o.key_length > kNdxMaxKeyLength)) {
    return Status::Error(ndx_err::kBadLength, "index key of " + std::to_string(o.key_length) +
                                                  " bytes (1 to 244 are allowed)");
  }
  if (Status s = CheckNdxHeaderTexts(o.key_text, o.for_text); !s.ok()) return s;
  std::string path;
  if (int e = files.NameBuild(path, "", ".NDX", name, static_cast<int>(name.size()))) {
    return Status::Error(e, std::string(name));
  }
  NdxHeader h;
  h.key_length = static_cast<std::uint16_t>(o.key_length);
  h.entry_size = static_cast<std::uint16_t>(o.key_length + 8);
  // As many whole entries as the room takes: a key of 8 bytes gives entries of 16 and 31 keys per
  // page.
  h.keys_per_page = static_cast<std::uint16_t>(kNdxPageRoom / h.entry_size);
  h.key_type = o.key_type;
  h.flags = static_cast<std::uint8_t>((o.unique ? kNdxUnique : 0) |
                                      (o.for_text.empty() ? 0 : kNdxHasFor) |
                                      (o.ignore_case ? kNdxIgnoreCase : 0));
  h.key_text = o.key_text;
  h.for_text = o.for_text;
  int slot = files.CreateInDefault(path, kModeRead | kModeWrite);
  if (slot < 0) {
    return Status::Error(files.last_error() ? files.last_error() : err::kOpenRefused, path);
  }
  std::unique_ptr<NdxFile> f(new NdxFile(files, slot, path, h));
  // Page 1 is the empty root leaf. It exists only in the cache, marked changed, until the Flush
  // below writes it.
  f->cache_[1] = Cached{NdxPage{}, true};
  // The header is written directly because Flush writes it only when the root or page count
  // differs from the last written values. Going first, page 0 also lets the new file grow front to
  // back.
  Status s = f->WriteBytes(0, EncodeNdxHeader(f->header_).data());
  if (s.ok()) s = f->Flush();
  if (!s.ok()) {
    f->cache_.clear();
    f->files_.Close(f->slot_);
    f->slot_ = -1;
    return s;
  }
  return f;
}

// A second call does nothing and succeeds. The slot is given back even when Flush fails, in which
// case the unwritten changes are lost with the cache; the Flush error is then reported rather than
// a refused close.
Status NdxFile::Close() {
  if (slot_ < 0) return Status::Ok();
  Status result = Flush();
  cache_.clear();
  if (files_.Close(slot_) != 0 && result.ok()) result = Fail(ndx_err::kNotPresent, "close refused");
  slot_ = -1;
  return result;
}

// The pointer leads into the cache, so it must not be used after Trim, Reset, SetShape or Close
// has dropped the page. Whoever alters the page through it must call MarkChanged, or Flush will
// skip the page and Trim may discard the change.
Result<NdxPage*> NdxFile::Page(std::uint32_t n) {
  if (auto it = cache_.find(n); it != cache_.end()) return &it->second.page;
  if (n < 1 || n >= header_.page_count) {
    return Fail(ndx_err::kDamaged, "page " + std::to_string(n) + " outside the file");
  }
  if (files_.Seek64(slot_, std::int64_t{n} * kNdxPageSize, 0) < 0) {
    return Fail(ndx_err::kDamaged, "page " + std::to_string(n) + " cannot be positioned");
  }
  std::array<std::uint8_t, kNdxPageSize> bytes{};
  int got = files_.Read(slot_, bytes.data(), kNdxPageSize);
  if (got != kNdxPageSize) {
    return Fail(ndx_err::kDamaged, "page " + std::to_string(n) + " reads short");
  }
  Result<NdxPage> page = DecodeNdxPage(bytes, header_);
  if (!page.ok()) {
    return Fail(page.status().code(), "page " + std::to_string(n) + ": " + page.status().context());
  }
  // Only a page that decoded whole enters the cache; after a failure the next call reads the file
  // again.
  auto [it, inserted] = cache_.emplace(n, Cached{std::move(page.value()), false});
  return &it->second.page;
}

void NdxFile::MarkChanged(std::uint32_t n) {
  if (auto it = cache_.find(n); it != cache_.end()) it->second.changed = true;
}

// The new page takes the number at the end: with a count of 6 it becomes page 6 and the count 7.
// Being marked changed, it survives Trim until Flush has written it.
std::uint32_t NdxFile::Allocate(NdxPage page) {
  std::uint32_t n = header_.page_count++;
  cache_[n] = Cached{std::move(page), true};
  return n;
}

void NdxFile::Reset() {
  header_.root = 1;
  header_.page_count = 2;
  for (auto it = cache_.begin(); it != cache_.end();) {
    // Page 1 keeps its cache element and is overwritten in place below, so a pointer to it held by
    // a caller then shows the empty leaf.
    it = it->first == 1 ? std::next(it) : cache_.erase(it);
  }
  cache_[1] = Cached{NdxPage{}, true};
}

Status NdxFile::WriteBytes(std::uint32_t n, const std::uint8_t* bytes, std::size_t size) {
  if (files_.Seek64(slot_, std::int64_t{n} * kNdxPageSize, 0) < 0) {
    return Fail(ndx_err::kPositionWrite, "page " + std::to_string(n));
  }
  // Nothing is lost in narrowing for WritePages, which refuses more than 0xFFFF bytes; that allows
  // 127 pages of 512 at once, and the bulk build sends at most 64.
  const auto count = static_cast<std::uint16_t>(size);
  if (files_.Write(slot_, bytes, count) != static_cast<int>(count)) {
    return Fail(FileError(err::kWriteFailed), "page " + std::to_string(n));
  }
  return Status::Ok();
}

// Goes past the cache: a cached copy of page n is neither updated nor unmarked.
Status NdxFile::WriteRaw(std::uint32_t n, const NdxPage& page) {
  return WriteBytes(n, EncodeNdxPage(page, header_).data());
}

Status NdxFile::WritePages(std::uint32_t first, std::span<const std::uint8_t> bytes) {
  if (bytes.size() % kNdxPageSize != 0 || bytes.size() > 0xFFFF) {
    return Fail(err::kWriteFailed, "pages of " + std::to_string(bytes.size()) + " bytes");
  }
  return WriteBytes(first, bytes.data(), bytes.size());
}

Status NdxFile::Flush() {
  if (slot_ < 0) return Status::Ok();
  // Pages in ascending order, so a file that grows is written front to back.
  std::vector<std::uint32_t> changed;
  for (auto& [n, c] : cache_) {
    if (c.changed) changed.push_back(n);
  }
  std::sort(changed.begin(), changed.end());
  for (std::uint32_t n : changed) {
    Cached& c = cache_[n];
    // A failure leaves this page and the later ones marked, so another Flush tries them again.
    if (Status s = WriteRaw(n, c.page); !s.ok()) return s;
    c.changed = false;
  }
  // The header goes last, so a new root or count is not written before the changed pages it
  // depends on. The other header fields are not compared, so a change to them alone would not be
  // written.
  if (header_.root != written_root_ || header_.page_count != written_count_) {
    if (Status s = WriteBytes(0, EncodeNdxHeader(header_).data()); !s.ok()) return s;
    written_root_ = header_.root;
    written_count_ = header_.page_count;
  }
  return Status::Ok();
}

// The limit counts changed pages too, but only unchanged ones can go, since the file does not yet
// hold the others. Past the limit all unchanged pages go at once: of 300 cached with 10 changed,
// 10 remain.
void NdxFile::Trim() {
  if (cache_.size() <= kCacheLimit) return;
  for (auto it = cache_.begin(); it != cache_.end();) {
    it = it->second.changed ? std::next(it) : cache_.erase(it);
  }
}

void NdxFile::SetShape(std::uint32_t root, std::uint32_t page_count) {
  // Pages written by WritePages are not in the cache, so old copies must go for Page to read the
  // new ones. Changed pages are dropped unwritten, which is why NdxBuild flushes before it starts.
  // The new shape reaches the file at the next Flush.
  cache_.clear();
  header_.root = root;
  header_.page_count = page_count;
}

}  // namespace kr::db
