// An index file: 512-byte pages, page 0 the header, pages 1 onward the
// B-tree. This layer reads, checks, caches and writes pages; the tree walks
// are in ndx_tree.h and the bulk build in ndx_build.h.
//
// Header (page 0), integers little-endian:
//   OFFSET SIZE  CONTENT
//        0    4  root page number
//        4    4  page count (the next page to allocate)
//        8    4  zero
//       12    2  key length
//       14    2  keys per page: 504 / entry size on creation
//       16    2  key type: 0 character, 1 numeric (numbers and dates)
//       18    2  entry size: key length + 8 (other writers round it up to 4)
//       20    3  zero
//       23    1  flags: 0x01 unique, 0x10 FOR condition, 0x20 ignore case
//       24  128  key expression text, zero-terminated
//      160  352  FOR condition text, zero-terminated (with flag 0x10)
// Tree page:
//        0    4  entry count n
//        4  n*E  entries (E = entry size), ascending
//    4+n*E    4  interior pages: the child for keys above the last entry
// Entry: child page (0 in leaves), record number, key. A page is a leaf when
// its first child number is 0. An interior entry's key is the highest of its
// child's subtree; its record number is written 0 (other writers may put the
// subtree's highest record there, and may leave equal keys out of record
// order, so readers never rely on it).
//
// Errors: 80 a header that is not an index's (every field is checked at
// open), 43 a page that is damaged or a walk that cannot go on (count,
// children, depth), 92 an unusable key or text length, 62 a page that cannot
// be positioned for writing, 101 a refused close, and the file table's
// numbers for failed transfers.
#ifndef KR_DB_NDX_FILE_H_
#define KR_DB_NDX_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "db/file_table.h"
#include "db/ndx_key.h"

namespace kr::db {

namespace ndx_err {
inline constexpr int kForFailed = 5;       // a FOR condition could not be evaluated
inline constexpr int kPageNotFound = 31;   // a record's entry is not in the index
inline constexpr int kDamaged = 43;        // the tree is inconsistent during a walk
inline constexpr int kPositionWrite = 62;  // a page could not be positioned for writing
inline constexpr int kNotAnIndex = 80;     // the header is not an index's
inline constexpr int kBadLength = 92;  // unusable key or text length; interior entry without child
inline constexpr int kNotPresent = 101;  // a key to delete is absent; a refused close
inline constexpr int kRecordZero = 104;  // a key for record number 0
}  // namespace ndx_err

inline constexpr int kNdxPageSize = 512;
inline constexpr int kNdxPageRoom = 504;     // bytes for entries and the final pointer's entry
inline constexpr int kNdxKeyTextRoom = 128;  // key text with its zero
inline constexpr int kNdxForTextOffset = 160;
inline constexpr int kNdxForTextRoom = kNdxPageSize - kNdxForTextOffset;  // with its zero
inline constexpr int kNdxMaxDepth = 32;

inline constexpr std::uint8_t kNdxUnique = 0x01;
inline constexpr std::uint8_t kNdxHasFor = 0x10;
inline constexpr std::uint8_t kNdxIgnoreCase = 0x20;

struct NdxHeader {
  std::uint32_t root = 1;
  std::uint32_t page_count = 2;
  std::uint16_t key_length = 0;
  std::uint16_t keys_per_page = 0;
  NdxKeyType key_type = NdxKeyType::kCharacter;
  std::uint16_t entry_size = 0;
  std::uint8_t flags = 0;
  std::string key_text;
  std::string for_text;  // "" without flag 0x10

  bool unique() const { return (flags & kNdxUnique) != 0; }
  NdxKeyRule rule() const { return {key_type, (flags & kNdxIgnoreCase) != 0}; }
};

// The header's 512 bytes. REQUIRES: texts that fit (CheckNdxHeaderTexts).
std::array<std::uint8_t, kNdxPageSize> EncodeNdxHeader(const NdxHeader& h);
// Decodes and checks a header: 1 <= key length, entry size >= key length + 8,
// 1 <= keys per page, keys per page x entry size <= 504, type 0 or 1, a
// numeric key of 8 bytes, 1 <= root < page count, and page count at most
// `file_pages` (the pages the file holds). Otherwise 80 with what is wrong.
Result<NdxHeader> DecodeNdxHeader(std::span<const std::uint8_t, kNdxPageSize> bytes,
                                  std::uint64_t file_pages);
// 92 unless 1 <= key text length < 128 and a FOR text fits 352 bytes with
// its zero.
Status CheckNdxHeaderTexts(std::string_view key_text, std::string_view for_text);

struct NdxEntry {
  std::uint32_t child = 0;
  std::uint32_t record = 0;
  std::string key;  // key-length bytes
};

// A decoded tree page.
struct NdxPage {
  std::vector<NdxEntry> entries;
  std::uint32_t last_child = 0;  // interior pages: the child above the last entry

  bool leaf() const { return last_child == 0 && (entries.empty() || entries[0].child == 0); }
  // Children of an interior page: one per entry and the last.
  std::size_t child_count() const { return entries.size() + 1; }
  std::uint32_t child(std::size_t i) const {
    return i < entries.size() ? entries[i].child : last_child;
  }
};

// Decodes and checks a tree page: n <= keys per page and, in an interior
// page, every child in 1..page count - 1; otherwise 43.
Result<NdxPage> DecodeNdxPage(std::span<const std::uint8_t, kNdxPageSize> bytes,
                              const NdxHeader& h);
// REQUIRES: entries.size() <= keys per page, keys of key-length bytes.
std::array<std::uint8_t, kNdxPageSize> EncodeNdxPage(const NdxPage& page, const NdxHeader& h);

// What a new index file holds.
struct NdxCreateOptions {
  NdxKeyType key_type = NdxKeyType::kCharacter;
  int key_length = 0;  // 1..244; 8 for numeric keys
  bool unique = false;
  bool ignore_case = false;
  std::string key_text;  // 1..127 characters
  std::string for_text;  // "" for none; up to 351 characters
};

class NdxFile {
 public:
  ~NdxFile();  // closes an open file, reporting nothing
  NdxFile(const NdxFile&) = delete;
  NdxFile& operator=(const NdxFile&) = delete;

  // Opens `name` (".NDX" added when it has no extension) through
  // OpenInDefault, reads and checks the header and loads the root page.
  // The open failure's number; 80 for a short or foreign header (and the
  // slot is closed again), 43 for a damaged root page.
  static Result<std::unique_ptr<NdxFile>> Open(FileTable& files, std::string_view name,
                                               int flags = kModeRead | kModeWrite);
  // Creates (truncating) `name` holding the header and page 1 as an empty
  // leaf. 92 for a key length outside 1..244 (8 for numeric keys) or texts
  // that do not fit, before any file is touched.
  static Result<std::unique_ptr<NdxFile>> Create(FileTable& files, std::string_view name,
                                                 const NdxCreateOptions& options);

  // Writes changed pages and the header, closes the slot. 101 for a
  // refused close; the first error is the result and the file is closed in
  // every case.
  Status Close();

  const NdxHeader& header() const { return header_; }
  FileTable& files() { return files_; }
  const std::string& file_name() const { return file_name_; }
  NdxKeyRule rule() const { return header_.rule(); }
  int key_length() const { return header_.key_length; }
  bool unique() const { return header_.unique(); }

  // ---- Pages (used by the tree and the build) ----

  // The page, loaded and checked on first use. 43 for a page number outside
  // 1..page count - 1, a short read or a damaged page. The pointer stays
  // valid until Trim.
  Result<NdxPage*> Page(std::uint32_t n);
  // Marks a loaded page changed.
  void MarkChanged(std::uint32_t n);
  // A new page at the end of the file (page count grows), empty and changed.
  std::uint32_t Allocate(NdxPage page);
  void set_root(std::uint32_t root) { header_.root = root; }
  // Back to the empty index: root 1, page count 2, page 1 an empty leaf.
  void Reset();
  // Writes changed pages and, when root or page count changed, the header.
  Status Flush();
  // Drops unchanged pages from the cache when it holds more than a few
  // hundred. Invalidates Page pointers.
  void Trim();
  // Writes the page's bytes straight to the file (the build).
  Status WriteRaw(std::uint32_t n, const NdxPage& page);
  // Writes consecutive pages from `first` in one transfer (the build).
  // REQUIRES: bytes.size() is a multiple of the page size, below 64 KiB.
  Status WritePages(std::uint32_t first, std::span<const std::uint8_t> bytes);
  // Sets the header's root and page count and drops cached pages (the build).
  void SetShape(std::uint32_t root, std::uint32_t page_count);

 private:
  struct Cached {
    NdxPage page;
    bool changed = false;
  };
  NdxFile(FileTable& files, int slot, std::string name, NdxHeader header)
      : files_(files),
        slot_(slot),
        file_name_(std::move(name)),
        header_(std::move(header)),
        written_root_(header_.root),
        written_count_(header_.page_count) {}
  Status WriteBytes(std::uint32_t n, const std::uint8_t* bytes, std::size_t size = kNdxPageSize);
  Status Fail(int code, std::string what) const;
  int FileError(int fallback) const;

  FileTable& files_;
  int slot_ = -1;
  std::string file_name_;
  NdxHeader header_;
  std::uint32_t written_root_;
  std::uint32_t written_count_;
  std::unordered_map<std::uint32_t, Cached> cache_;
};

}  // namespace kr::db

#endif  // KR_DB_NDX_FILE_H_
