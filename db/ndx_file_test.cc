// The index file: the header and page bytes, the checks at open and on
// every page load, and files of other writers.
#include "db/ndx_file.h"

#include <gtest/gtest.h>

#include "db/ndx_test_util.h"

namespace kr::db {
namespace {

class NdxFileTest : public NdxTestBase {
 protected:
  // A two-level character index of 40 keys "K00".."K39" (records 1..40):
  // leaves 1 and 2, root 3.
  void MakeTwoLevels() {
    auto t = Make(CharOptions(8));
    for (int i = 0; i < 40; ++i) {
      char k[16];
      std::snprintf(k, sizeof k, "K%02d", i);
      ASSERT_TRUE(t->Insert(k, static_cast<std::uint32_t>(i + 1)).ok());
    }
    ASSERT_TRUE(t->Close().ok());
    ASSERT_EQ(t->header().root, 3u);
    ASSERT_EQ(t->header().page_count, 4u);
  }
  void Patch(std::size_t offset, std::string_view bytes) {
    std::string f = File();
    f.replace(offset, bytes.size(), bytes);
    Put(f);
  }
  int FirstError() {
    auto t = NdxTree::Open(files_, "T");
    if (!t.ok()) return t.status().code();
    auto r = t.value()->First();
    return r.ok() ? 0 : r.status().code();
  }
  int WalkError() {
    auto t = NdxTree::Open(files_, "T");
    if (!t.ok()) return t.status().code();
    auto r = t.value()->First();
    while (r.ok()) r = t.value()->Next();
    return r.status().code() == 39 ? 0 : r.status().code();
  }
};

TEST_F(NdxFileTest, CreateWritesHeaderAndEmptyLeafByteForByte) {
  NdxCreateOptions o = CharOptions(8, true);
  o.for_text = "AMOUNT>0";
  o.ignore_case = true;
  ASSERT_NE(Make(o), nullptr);
  std::string want = Hex("01000000 02000000 00000000 0800 1f00 0000 1000 000000 31") + "NAME";
  want.resize(kNdxForTextOffset, '\0');
  want += "AMOUNT>0";
  want.resize(1024, '\0');
  EXPECT_EQ(File(), want);

  ASSERT_NE(Make(NumOptions()), nullptr);
  std::string num = Hex("01000000 02000000 00000000 0800 1f00 0100 1000 000000 00") + "AMOUNT";
  num.resize(1024, '\0');
  EXPECT_EQ(File(), num);
}

TEST_F(NdxFileTest, CreateRefusesUnusableLengthsBeforeTouchingTheFile) {
  struct Case {
    NdxCreateOptions o;
    const char* what;
  } cases[] = {
      {CharOptions(0), "key length 0"},
      {CharOptions(245), "key length 245"},
      {[] {
         auto o = NumOptions();
         o.key_length = 10;
         return o;
       }(),
       "numeric of 10"},
      {[] {
         auto o = CharOptions(8);
         o.key_text = "";
         return o;
       }(),
       "empty key text"},
      {[] {
         auto o = CharOptions(8);
         o.key_text.assign(128, 'A');
         return o;
       }(),
       "key text 128"},
      {[] {
         auto o = CharOptions(8);
         o.for_text.assign(352, 'A');
         return o;
       }(),
       "FOR text 352"},
  };
  for (const Case& c : cases) {
    auto t = NdxTree::Create(files_, "T", c.o);
    ASSERT_FALSE(t.ok()) << c.what;
    EXPECT_EQ(t.status().code(), ndx_err::kBadLength) << c.what;
    EXPECT_FALSE(t.status().context().empty()) << c.what;
    EXPECT_FALSE(fs_.Exists("/T.NDX")) << c.what;
  }
  // The largest that fit: a 244-byte key (two per page), 127 and 351 characters.
  NdxCreateOptions o = CharOptions(244);
  o.key_text.assign(127, 'K');
  o.for_text.assign(351, 'F');
  auto t = Make(o);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->header().keys_per_page, 2);
  ASSERT_TRUE(t->Close().ok());
  auto back = Reopen();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->header().key_text, o.key_text);
  EXPECT_EQ(back->header().for_text, o.for_text);
  EXPECT_EQ(PageOf(File(), 1), std::string(512, '\0'));  // the FOR text stopped at its page
}

TEST_F(NdxFileTest, EveryDamagedHeaderFieldGivesTheHeaderError) {
  MakeTwoLevels();
  const std::string good = File();
  struct Case {
    std::size_t offset;
    std::string bytes;
    const char* what;
  } cases[] = {
      {0, Le32(0), "root 0 (the header)"},
      {0, Le32(4), "root at the page count"},
      {0, Le32(0xffffffff), "root far past the end"},
      {4, Le32(5), "page count past the file"},
      {4, Le32(0xffffffff), "huge page count"},
      {12, Hex("0000"), "key length 0"},
      {12, Hex("0900"), "key length above entry size - 8"},
      {14, Hex("0000"), "keys per page 0"},
      {14, Hex("2000"), "keys per page overfill a page"},
      {16, Hex("0200"), "key type 2"},
      {18, Hex("0f00"), "entry size below key length + 8"},
      {18, Hex("ffff"), "entry size overfills a page"},
  };
  for (const Case& c : cases) {
    Put(good);
    Patch(c.offset, c.bytes);
    EXPECT_EQ(OpenError(), ndx_err::kNotAnIndex) << c.what;
  }
  // A numeric index whose key length is not 8.
  Put(good);
  Patch(12, Hex("0a00 1a00 0100 1200"));
  EXPECT_EQ(OpenError(), ndx_err::kNotAnIndex);
  // A file cut inside the header, or after it.
  for (std::size_t size : {0, 100, 511, 1000, 1536}) {
    Put(good.substr(0, size));
    EXPECT_EQ(OpenError(), ndx_err::kNotAnIndex) << size;
  }
  Put(good);
  EXPECT_EQ(OpenError(), 0);
}

TEST_F(NdxFileTest, DamagedPagesGiveTheTreeError) {
  MakeTwoLevels();
  const std::string good = File();
  const std::size_t root = 3 * kNdxPageSize;
  struct Case {
    std::size_t offset;
    std::string bytes;
    const char* what;
  } cases[] = {
      {root, Le32(32), "root count above keys per page"},
      {root, Le32(0xffffffff), "root count huge"},
      {root + 4, Le32(50), "root child past the end"},
      {root + 4 + 16, Le32(4), "root's final child at the page count"},
      {kNdxPageSize, Le32(40), "leaf count above keys per page"},
      // Leaf 1 turned into an interior page pointing back at the root.
      {kNdxPageSize, Le32(0) + Le32(3), "a cycle through the root"},
      {kNdxPageSize, Le32(0) + Le32(1), "a page that is its own child"},
  };
  for (const Case& c : cases) {
    Put(good);
    Patch(c.offset, c.bytes);
    EXPECT_EQ(WalkError(), ndx_err::kDamaged) << c.what;
  }
  Put(good);
  EXPECT_EQ(WalkError(), 0);
}

// A chain of interior pages, each with only its final pointer, down to a
// leaf holding one key: 32 levels are walked, 33 are refused.
TEST_F(NdxFileTest, DepthAboveThirtyTwoIsRefused) {
  for (std::uint32_t levels : {32u, 33u, 40u}) {
    NdxHeader h;
    h.root = 1;
    h.page_count = levels + 1;
    h.key_length = 8;
    h.keys_per_page = 31;
    h.entry_size = 16;
    h.key_text = "NAME";
    auto head = EncodeNdxHeader(h);
    std::string f(reinterpret_cast<const char*>(head.data()), head.size());
    for (std::uint32_t p = 1; p < levels; ++p) {
      NdxPage page;
      page.last_child = p + 1;
      auto b = EncodeNdxPage(page, h);
      f.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    NdxPage leaf;
    leaf.entries.push_back({0, 7, "DEEP    "});
    auto b = EncodeNdxPage(leaf, h);
    f.append(reinterpret_cast<const char*>(b.data()), b.size());
    Put(f);
    EXPECT_EQ(FirstError(), levels <= 32 ? 0 : ndx_err::kDamaged) << levels;
  }
}

// Keys above 244 bytes leave room for one key per page: such a file of
// another writer is read, but a page of one key cannot split, so inserts
// are refused.
TEST_F(NdxFileTest, OneKeyPagesAreReadButNotChanged) {
  NdxHeader h;
  h.key_length = 400;
  h.entry_size = 408;
  h.keys_per_page = 1;
  h.key_text = "LONG";
  auto head = EncodeNdxHeader(h);
  NdxPage leaf;
  leaf.entries.push_back({0, 9, std::string(400, 'L')});
  auto page = EncodeNdxPage(leaf, h);
  Put(std::string(reinterpret_cast<const char*>(head.data()), head.size()) +
      std::string(reinterpret_cast<const char*>(page.data()), page.size()));
  auto t = Reopen();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Search("L")->record, 9u);
  EXPECT_EQ(t->Insert("M", 10).status().code(), ndx_err::kBadLength);
  EXPECT_EQ(WalkForward(*t).size(), 1u);
}

// Other writers round the entry size up to a multiple of 4: the header's
// entry size is the stride, and inserts keep it.
TEST_F(NdxFileTest, ForeignEntrySizeIsTheStride) {
  NdxHeader h;
  h.key_length = 6;
  h.entry_size = 16;
  h.keys_per_page = 31;
  h.key_text = "CODE";
  auto head = EncodeNdxHeader(h);
  std::string f(reinterpret_cast<const char*>(head.data()), head.size());
  std::string leaf = Le32(3);
  for (auto [rec, key] :
       {std::pair{2u, "APPLE "}, std::pair{1u, "BERRY "}, std::pair{3u, "PLUM  "}}) {
    leaf += Le32(0) + Le32(rec) + key + std::string(2, '\x55');  // filler past the key
  }
  leaf.resize(kNdxPageSize, '\0');
  Put(f + leaf);
  auto t = Reopen();
  ASSERT_NE(t, nullptr);
  using Walk = std::vector<std::pair<std::string, std::uint32_t>>;
  EXPECT_EQ(WalkForward(*t), (Walk{{"APPLE ", 2}, {"BERRY ", 1}, {"PLUM  ", 3}}));
  ASSERT_TRUE(t->Insert("CHERRY", 4).ok());
  ASSERT_TRUE(t->Close().ok());
  EXPECT_EQ(File().substr(512 + 4 + 2 * 16, 16),
            Le32(0) + Le32(4) + "CHERRY" + std::string(2, '\0'));
  t = Reopen();
  EXPECT_EQ(WalkForward(*t), (Walk{{"APPLE ", 2}, {"BERRY ", 1}, {"CHERRY", 4}, {"PLUM  ", 3}}));
}

}  // namespace
}  // namespace kr::db
