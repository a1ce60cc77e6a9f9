// Index files written by another program (testdata/ndx_foreign, see its
// README): a character index whose key is longer than its field, and a
// numeric index; both with equal keys out of record order. They must open, walk
// in key order both ways with every record's key, answer searches, and take
// inserts and deletes (on a copy in memory).
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/dbf_field.h"
#include "db/dbf_table.h"
#include "db/ndx_test_util.h"
#include "platform/posix_file_system.h"

namespace kr::db {
namespace {

using Entry = std::pair<std::string, std::uint32_t>;

std::string HostBytes(const std::string& path) {
  platform::PosixFileSystem host;
  auto f = host.Open(path, false);
  if (!f.ok()) return "";
  auto size = f.value()->Size();
  std::string bytes(size.ok() ? static_cast<std::size_t>(size.value()) : 0, '\0');
  auto got = f.value()->ReadAt(0, bytes.data(), bytes.size());
  bytes.resize(got.ok() ? got.value() : 0);
  (void)f.value()->Close();
  return bytes;
}

struct IndexCase {
  const char* file;
  const char* field;
  NdxKeyType type;
};
const IndexCase kIndexes[] = {{"INAME", "NAME", NdxKeyType::kCharacter},
                              {"IQTY", "QTY", NdxKeyType::kNumeric}};

class NdxForeignTest : public NdxTestBase {
 protected:
  void SetUp() override {
    NdxTestBase::SetUp();
    for (const char* name : {"ITEMS.DBF", "INAME.NDX", "IQTY.NDX"}) {
      std::string bytes = HostBytes(std::string(KR_NDX_FOREIGN_DIR) + "/" + name);
      ASSERT_FALSE(bytes.empty()) << name;
      Put(bytes, std::string("/") + name);
    }
  }

  // The key every record of the table gives for the field, in the index's
  // key form, paired with its record number, in record order.
  std::vector<Entry> TableKeys(const char* field, const NdxHeader& h) {
    std::vector<Entry> out;
    DbfTable t(files_);
    EXPECT_TRUE(t.Open("ITEMS", kModeRead).ok());
    int column = -1;
    for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) {
      if (t.fields()[i].name == field) column = i;
    }
    EXPECT_GE(column, 0);
    for (std::uint32_t n = 1; n <= t.record_count() && column >= 0; ++n) {
      EXPECT_TRUE(t.Goto(n).ok());
      Value v = FetchField(t, column);
      out.emplace_back(h.key_type == NdxKeyType::kNumeric ? NumericKey(v.number)
                                                           : CharacterKey(v.text, h.key_length),
                       n);
    }
    EXPECT_TRUE(t.Close().ok());
    return out;
  }

  static bool Below(const NdxHeader& h, const std::string& a, const std::string& b) {
    if (h.key_type == NdxKeyType::kNumeric) return NumericKeyValue(a) < NumericKeyValue(b);
    return a < b;
  }
};

// The writer does not keep equal keys in record order, so the walk is
// checked as: keys ascending, and the entries those of the table's records.
TEST_F(NdxForeignTest, WalksInKeyOrderWithEveryRecord) {
  for (const IndexCase& c : kIndexes) {
    SCOPED_TRACE(c.file);
    auto opened = NdxTree::Open(files_, c.file, kModeRead);
    ASSERT_TRUE(opened.ok()) << opened.status().ToString();
    NdxTree& t = *opened.value();
    const NdxHeader& h = t.header();
    EXPECT_EQ(h.key_type, c.type);
    EXPECT_GE(h.root, 2u);  // more than one level
    std::vector<Entry> table = TableKeys(c.field, h);
    ASSERT_GT(table.size(), 100u);

    std::vector<Entry> forward = WalkForward(t);
    EXPECT_EQ(WalkBackward(t), forward);
    EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end(), [&](const Entry& a, const Entry& b) {
      return Below(h, a.first, b.first);
    }));
    std::vector<Entry> walked = forward;
    std::sort(walked.begin(), walked.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(walked, table);
  }
}

// The other writer rounds a character key up to a multiple of 4: 12 bytes
// for the 10-byte field. Searches: every stored value, prefixes of them,
// values between keys and above the last.
TEST_F(NdxForeignTest, SearchesFindTheFirstKeyNotBelow) {
  for (const IndexCase& c : kIndexes) {
    SCOPED_TRACE(c.file);
    auto opened = NdxTree::Open(files_, c.file, kModeRead);
    ASSERT_TRUE(opened.ok()) << opened.status().ToString();
    NdxTree& t = *opened.value();
    const NdxHeader& h = t.header();
    if (c.type == NdxKeyType::kCharacter) {
      EXPECT_GT(h.key_length, 10);  // the field's width: keys are compared over 10 + blanks
    }
    std::vector<Entry> order = WalkForward(t);
    std::map<std::uint32_t, std::string> key_of;
    for (const Entry& e : order) key_of[e.second] = e.first;

    std::vector<std::string> values;
    for (const Entry& e : order) {
      if (c.type == NdxKeyType::kNumeric) {
        double v = NumericKeyValue(e.first);
        values.push_back(e.first);
        values.push_back(NumericKey(v + 0.001));
        values.push_back(NumericKey(v - 0.001));
      } else {
        std::string text = e.first.substr(0, e.first.find_last_not_of(' ') + 1);
        values.push_back(text);
        if (text.size() > 2) values.push_back(text.substr(0, 2));
        values.push_back(text + "!");
      }
    }
    values.push_back(c.type == NdxKeyType::kNumeric ? NumericKey(1e9) : std::string("~"));

    for (const std::string& v : values) {
      // What the search must find: the first entry in index order whose key
      // is not below v (character keys compared over v's length).
      auto not_below = [&](const std::string& key) {
        if (c.type == NdxKeyType::kNumeric) return NumericKeyValue(key) >= NumericKeyValue(v);
        return key.compare(0, v.size(), v) >= 0;
      };
      auto equal = [&](const std::string& key) {
        if (c.type == NdxKeyType::kNumeric) return NumericKeyValue(key) == NumericKeyValue(v);
        return key.compare(0, v.size(), v) == 0;
      };
      auto want = std::find_if(order.begin(), order.end(),
                               [&](const Entry& e) { return not_below(e.first); });
      auto got = t.Search(v);
      ASSERT_TRUE(got.ok()) << got.status().ToString();
      if (want == order.end()) {
        EXPECT_EQ(got.value().code, 85);
        EXPECT_EQ(got.value().record, 0u);
        continue;
      }
      EXPECT_EQ(got.value().code, equal(want->first) ? 0 : 85);
      EXPECT_EQ(got.value().record, want->second);
      EXPECT_EQ(t.current_key(), want->first);
      // Next goes on in the index's order from there.
      auto pos = want - order.begin();
      auto next = t.Next();
      if (pos + 1 < static_cast<std::ptrdiff_t>(order.size())) {
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next.value(), order[pos + 1].second);
      } else {
        EXPECT_EQ(next.status().code(), 39);
      }
    }
  }
}

// Our inserts and deletes on the other writer's tree: afterwards the walk is
// still in key order and holds exactly the model's entries, and the file
// opens again the same.
TEST_F(NdxForeignTest, TakesInsertsAndDeletes) {
  for (const IndexCase& c : kIndexes) {
    SCOPED_TRACE(c.file);
    std::multiset<Entry> model;
    std::vector<Entry> original;
    {
      auto opened = NdxTree::Open(files_, c.file);
      ASSERT_TRUE(opened.ok()) << opened.status().ToString();
      NdxTree& t = *opened.value();
      const NdxHeader h = t.header();
      original = TableKeys(c.field, h);
      model.insert(original.begin(), original.end());
      // Delete every third record's entry, then add 120 new records whose
      // keys repeat existing ones and fall between them.
      for (std::size_t i = 0; i < original.size(); i += 3) {
        Status s = t.Delete(original[i].first, original[i].second);
        ASSERT_TRUE(s.ok()) << "record " << original[i].second << ": " << s.ToString();
        model.erase(model.find(original[i]));
      }
      for (std::uint32_t i = 0; i < 120; ++i) {
        const std::string& near = original[(i * 7) % original.size()].first;
        std::string key = near;
        if (i % 2 == 1) {
          key = c.type == NdxKeyType::kNumeric ? NumericKey(NumericKeyValue(near) + 0.5)
                                               : CharacterKey(near.substr(0, 3) + "~", h.key_length);
        }
        std::uint32_t record = 1000 + i;
        auto r = t.Insert(key, record);
        ASSERT_TRUE(r.ok()) << r.status().ToString();
        EXPECT_TRUE(r.value());
        model.emplace(key, record);
      }
      EXPECT_EQ(t.Delete(original[0].first, original[0].second).code(), 101);  // already gone
      std::vector<Entry> walked = WalkForward(t);
      EXPECT_EQ(WalkBackward(t), walked);
      EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(), [&](const Entry& a, const Entry& b) {
        return Below(h, a.first, b.first);
      }));
      EXPECT_EQ(std::multiset<Entry>(walked.begin(), walked.end()), model);
      ASSERT_TRUE(t.Close().ok());
    }
    auto again = NdxTree::Open(files_, c.file, kModeRead);
    ASSERT_TRUE(again.ok()) << again.status().ToString();
    std::vector<Entry> walked = WalkForward(*again.value());
    EXPECT_EQ(std::multiset<Entry>(walked.begin(), walked.end()), model);
  }
}

}  // namespace
}  // namespace kr::db
