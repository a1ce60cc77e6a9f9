// Indexes open in work areas: movement in key order, SEEK, and every open
// index kept current through appends, changes, deletion and PACK; then a
// long random sequence checked against a plain in-memory model.
#include "db/area_index.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "core/date_text.h"
#include "db/dbf_field.h"
#include "db/dbf_test_util.h"
#include "db/file_table_test_util.h"
#include "db/table_rebuild.h"
#include "db/work_areas.h"

namespace kr::db {
namespace {

using testing_dbf::FieldOf;

constexpr int kName = 0, kQty = 1, kBorn = 2, kOk = 3;

int Day(int y, int m, int d) { return *DayNumber(y, m, d); }

struct Row {
  std::string name;
  int cents = 0;  // QTY in hundredths
  int day = 0;    // BORN's day number
  bool ok = true;
  bool deleted = false;
};

// What one test index is over.
struct IndexDef {
  const char* file;
  int field;
  bool unique = false;
  bool for_ok = false;  // FOR OK
  bool ignore_case = false;
  bool direct = false;  // the key copied from the record (AreaIndex::direct_field)
};

class AreaIndexTest : public FileTableTestBase {
 protected:
  void SetUp() override {
    FileTableTestBase::SetUp();
    table_.Build(kMaxAreaIndexes + 8);  // room for every index a test opens
    std::vector<DbfField> fields = {FieldOf("NAME", 'C', 7), FieldOf("QTY", 'N', 8, 2),
                                    FieldOf("BORN", 'D', 8), FieldOf("OK", 'L', 1)};
    ASSERT_TRUE(areas_.Create(0, "T", fields).ok());
    a_ = areas_.area(0);
  }

  void Store(int field, const Value& v) {
    Status s = StoreField(a_->table, field, v, FieldTextSettings{});
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  void Fill(const Row& r) {
    Store(kName, CharacterValue(r.name));
    Store(kQty, NumericValue(r.cents / 100.0));
    Value d;
    d.tag = Tag::kDate;
    d.date = r.day;
    Store(kBorn, d);
    Value l;
    l.tag = Tag::kLogical;
    l.word = r.ok ? 1 : 0;
    Store(kOk, l);
  }
  void Append(const Row& r) {
    ASSERT_TRUE(AppendBlankRecord(areas_, *a_).ok());
    Fill(r);
    Status s = areas_.Commit(*a_);
    ASSERT_TRUE(s.ok()) << s.ToString();
  }

  // The key of field `field` of the current record buffer.
  static Result<std::string> KeyOf(const DbfTable& t, int field) {
    Value v = FetchField(t, field);
    if (v.tag == Tag::kNumeric) return NumericKey(v.number);
    if (v.tag == Tag::kDate) return DateKey(v.date);
    return v.text;
  }

  AreaIndex& Open(const IndexDef& def, bool build = true) {
    const DbfField& f = a_->table.fields()[static_cast<std::size_t>(def.field)];
    NdxCreateOptions o;
    o.key_type = f.letter == 'C' ? NdxKeyType::kCharacter : NdxKeyType::kNumeric;
    o.key_length = f.letter == 'C' ? CharacterKeyLength(f.width) : kNdxNumericKeyLength;
    o.unique = def.unique;
    o.ignore_case = def.ignore_case;
    o.key_text = f.name;
    if (def.for_ok) o.for_text = "OK";
    auto tree = NdxTree::Create(table_, def.file, o);
    EXPECT_TRUE(tree.ok()) << tree.status().ToString();
    auto index = std::make_unique<AreaIndex>();
    index->tree = std::move(tree.value());
    index->file_name = def.file;
    index->key_text = o.key_text;
    index->for_text = o.for_text;
    index->key_fields = {def.field};
    const DbfTable* t = &a_->table;
    int field = def.field;
    index->key = [t, field] { return KeyOf(*t, field); };
    if (def.direct) index->direct_field = def.field;
    if (def.for_ok) {
      index->key_fields.push_back(kOk);
      index->for_holds = [t]() -> Result<bool> { return FetchField(*t, kOk).word != 0; };
    }
    AreaIndex* raw = index.get();
    EXPECT_TRUE(areas_.AddIndex(*a_, std::move(index)).ok());
    if (build) {
      EXPECT_TRUE(areas_.BuildIndex(*a_, *raw).ok());
    }
    return *raw;
  }

  // Every entry of the index, in its order.
  static std::vector<std::pair<std::string, std::uint32_t>> Walk(AreaIndex& index) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    Result<std::uint32_t> r = index.tree->First();
    while (r.ok()) {
      out.emplace_back(index.tree->current_key(), r.value());
      r = index.tree->Next();
    }
    EXPECT_TRUE(r.status().code() == err::kEndOfFile || r.status().code() == err::kKeyNotFound)
        << r.status().ToString();
    index.synced = 0;
    return out;
  }

  // Record numbers met from GO TOP by SKIP to end of file.
  std::vector<std::uint32_t> Forward() {
    std::vector<std::uint32_t> out;
    Status s = areas_.GoTop(*a_);
    while (s.ok() && !a_->table.at_eof()) {
      out.push_back(a_->table.record_number());
      s = areas_.Skip(*a_, 1);
    }
    // GO TOP over an index that holds no record ends at once, with 0.
    EXPECT_TRUE(s.code() == err::kEndOfFile || (s.ok() && out.empty())) << s.ToString();
    return out;
  }
  std::vector<std::uint32_t> Backward() {
    std::vector<std::uint32_t> out;
    Status s = areas_.GoBottom(*a_);
    while (s.ok() && !a_->table.at_bof() && !a_->table.at_eof()) {
      out.push_back(a_->table.record_number());
      s = areas_.Skip(*a_, -1);
    }
    EXPECT_TRUE(s.code() == err::kBeginningOfFile || s.ok()) << s.ToString();
    std::reverse(out.begin(), out.end());
    return out;
  }

  WorkAreas areas_{table_};
  WorkArea* a_ = nullptr;
};

const Row kRows[] = {
    {"SMITH", 1250, Day(1990, 5, 1), true},   {"adams", -300, Day(1985, 1, 2), false},
    {"SMALL", 0, Day(2001, 12, 31), true},    {"BAKER", -1250, Day(1985, 1, 2), true},
    {"SMITH", 99999, Day(1969, 7, 20), true}, {"ADAMS", -5, Day(1990, 5, 1), true},
};

TEST_F(AreaIndexTest, MovementFollowsKeyOrderWithEqualKeysInRecordOrder) {
  for (const Row& r : kRows) Append(r);
  struct Case {
    IndexDef def;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {
      {{"BYNAME", kName}, {6, 4, 3, 1, 5, 2}},  // bytes: upper case before lower
      {{"BYQTY", kQty}, {4, 2, 6, 3, 1, 5}},    // negatives first, by value
      {{"BYBORN", kBorn}, {5, 2, 4, 1, 6, 3}},  // equal dates by record number
      {{"UNAME", kName, true}, {6, 4, 3, 1, 2}},
      {{"OKQTY", kQty, false, true}, {4, 6, 3, 1, 5}},
      {{"CASE", kName, false, false, true}, {2, 6, 4, 3, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def.file);
    ASSERT_TRUE(areas_.CloseIndexes(*a_).ok());
    Open(c.def);
    EXPECT_EQ(Forward(), c.order);
    EXPECT_EQ(Backward(), c.order);
  }
}

TEST_F(AreaIndexTest, SkipGoesOnFromTheRecordWhereverItWasReached) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  ASSERT_TRUE(areas_.GoRecord(*a_, 3).ok());  // SMALL, between BAKER and SMITH(1)
  ASSERT_TRUE(areas_.Skip(*a_, 1).ok());
  EXPECT_EQ(a_->table.record_number(), 1u);
  ASSERT_TRUE(areas_.Skip(*a_, -2).ok());
  EXPECT_EQ(a_->table.record_number(), 4u);
  // A record the FOR condition leaves out steps to its neighbours in key order.
  ASSERT_TRUE(areas_.CloseIndexes(*a_).ok());
  Open({"OKQTY", kQty, false, true});
  ASSERT_TRUE(areas_.GoRecord(*a_, 2).ok());  // -3.00, not OK
  ASSERT_TRUE(areas_.Skip(*a_, 1).ok());
  EXPECT_EQ(a_->table.record_number(), 6u);  // -0.05
  ASSERT_TRUE(areas_.GoRecord(*a_, 2).ok());
  ASSERT_TRUE(areas_.Skip(*a_, -1).ok());
  EXPECT_EQ(a_->table.record_number(), 4u);  // -12.50
}

TEST_F(AreaIndexTest, RelativePositionCountsInKeyOrder) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  const std::uint32_t order[] = {6, 4, 3, 1, 5, 2};
  for (int filtered = 0; filtered < 2; ++filtered) {
    if (filtered) a_->filter = [this]() -> Result<bool> { return a_->table.record_number() != 4; };
    for (std::uint32_t i = 0; i < std::size(order); ++i) {
      if (filtered && order[i] == 4) continue;
      ASSERT_TRUE(areas_.GoRecord(*a_, order[i]).ok());
      Result<std::uint32_t> at = areas_.RelativePosition(*a_);
      ASSERT_TRUE(at.ok());
      EXPECT_EQ(at.value(), filtered && i > 1 ? i : i + 1) << "record " << order[i];
      EXPECT_EQ(a_->table.record_number(), order[i]);
    }
  }
}

TEST_F(AreaIndexTest, AFileOpenAsAnIndexCannotBeUsedAsATable) {
  Open({"BYNAME", kName});
  EXPECT_EQ(areas_.AreaWithFile("BYNAME", 1), 0);
  EXPECT_EQ(areas_.AreaWithFile("BYNAME", 0), -1);
}

TEST_F(AreaIndexTest, DeletedAndFilteredRecordsArePassedOverInKeyOrder) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  ASSERT_TRUE(areas_.GoRecord(*a_, 3).ok());
  a_->table.Delete();
  ASSERT_TRUE(areas_.Commit(*a_).ok());
  areas_.set_hide_deleted(true);
  a_->filter = [this]() -> Result<bool> { return a_->table.record_number() != 6; };
  EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{4, 1, 5, 2}));
  EXPECT_EQ(Backward(), (std::vector<std::uint32_t>{4, 1, 5, 2}));
}

// A FOR index that holds none of the table's records shows the area as an
// empty table: both ends at once, at either GO.
TEST_F(AreaIndexTest, AnIndexHoldingNoRecordShowsBothEnds) {
  Append({"SMITH", 1, Day(1990, 5, 1), false});
  Append({"ADAMS", 2, Day(1990, 5, 1), false});
  Open({"ONLYOK", kName, false, true});
  for (bool bottom : {false, true}) {
    Status s = bottom ? areas_.GoBottom(*a_) : areas_.GoTop(*a_);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_TRUE(a_->table.at_bof()) << bottom;
    EXPECT_TRUE(a_->table.at_eof()) << bottom;
  }
  EXPECT_EQ(areas_.Skip(*a_, 1).code(), err::kEndOfFile);
}

TEST_F(AreaIndexTest, SeekFindsTheFirstMatchingKeyAndSoftSeekTheNextHigher) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  struct Case {
    const char* value;
    bool soft, exact;
    bool found;
    std::uint32_t record;  // 0: end of file
  };
  const Case cases[] = {
      {"SM", false, false, true, 3},   {"SMITH", false, false, true, 1},
      {"SMIT", false, true, false, 0}, {"SMITH", false, true, true, 1},
      {"SN", false, false, false, 0},  {"SN", true, false, false, 2},
      {"z", true, false, false, 6},  // above every key: the first record
      {"A", false, false, true, 6},    {"", false, false, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<bool> r = areas_.Seek(*a_, SeekValue{false, c.value, 0}, c.soft, c.exact);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
    EXPECT_EQ(r.value(), c.found);
    EXPECT_EQ(a_->found, c.found);
    if (c.record == 0) {
      EXPECT_TRUE(a_->table.at_eof());
    } else {
      EXPECT_EQ(a_->table.record_number(), c.record);
    }
  }
  // Seeking and then skipping goes on in key order.
  ASSERT_TRUE(areas_.Seek(*a_, SeekValue{false, "BAKER", 0}, false).value());
  ASSERT_TRUE(areas_.Skip(*a_, 1).ok());
  EXPECT_EQ(a_->table.record_number(), 3u);
  EXPECT_EQ(areas_.Seek(*a_, SeekValue{true, "", 1}, false).status().code(), kErrSeekType);
}

// A keyed filter over BYNAME (ADAMS 6, BAKER 4, SMALL 3, SMITH 1, SMITH 5,
// adams 2): names beginning SM, keyed by "SM", and here also refusing
// `refused`. GO TOP seeks the key; the first refused record ends a
// movement (a plain filter would pass over it); GO BOTTOM steps back as for
// a plain filter; SKIP -1 at end of file steps back once from where the
// forward movement ended, not from the bottom.
TEST_F(AreaIndexTest, AKeyedFilterShowsTheRecordsTogetherUnderItsKey) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  std::string key = "SM";
  std::uint32_t refused = 0;
  a_->filter = [this, &refused]() -> Result<bool> {
    return FetchField(a_->table, kName).text.starts_with("SM") &&
           a_->table.record_number() != refused;
  };
  a_->filter_key = [&key]() -> Result<FilterSeek> {
    return FilterSeek{SeekValue{false, key, 0}, false};
  };
  const std::uint32_t kEof = 99, kBof = 0;
  auto at = [this] {
    return a_->table.at_eof() ? kEof : a_->table.at_bof() ? kBof : a_->table.record_number();
  };
  struct Case {
    std::uint32_t refused;
    std::vector<std::uint32_t> forward;  // from GO TOP
    std::uint32_t back_from_end;         // SKIP -1 at the end of `forward`
    std::uint32_t bottom;                // GO BOTTOM
    std::uint32_t back_from_bottom;      // SKIP -1 after it
  } cases[] = {
      {0, {3, 1, 5}, 5, 5, 1},
      {1, {3}, 3, 5, kBof},      // SMITH 1 refused: movement stops there
      {3, {}, kBof, 5, 1},       // the first match refused: GO TOP ends at end of file
      {5, {3, 1}, 1, 1, 3},      // GO BOTTOM passes over adams and SMITH 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    refused = c.refused;
    a_->found = true;
    EXPECT_EQ(Forward(), c.forward);
    EXPECT_TRUE(a_->found);  // GO TOP's seek leaves FOUND() alone
    Status back = areas_.Skip(*a_, -1);
    EXPECT_EQ(at(), c.back_from_end);
    EXPECT_EQ(back.code(), c.back_from_end == kBof ? err::kBeginningOfFile : 0);
    (void)areas_.GoBottom(*a_);
    EXPECT_EQ(at(), c.bottom);
    (void)areas_.Skip(*a_, -1);
    EXPECT_EQ(at(), c.back_from_bottom);
  }
  refused = 0;
  // Backward from the first match: BAKER is refused, so beginning of file.
  ASSERT_TRUE(areas_.GoTop(*a_).ok());
  EXPECT_EQ(areas_.Skip(*a_, -1).code(), err::kBeginningOfFile);
  EXPECT_TRUE(a_->table.at_bof());
  // SKIP from beginning of file is GO TOP: the key again.
  ASSERT_TRUE(areas_.Skip(*a_, 1).ok());
  EXPECT_EQ(a_->table.record_number(), 3u);
  // A deleted record hidden by SET DELETED is passed over, not an end.
  ASSERT_TRUE(areas_.GoRecord(*a_, 1).ok());
  a_->table.Delete();
  ASSERT_TRUE(areas_.Commit(*a_).ok());
  areas_.set_hide_deleted(true);
  EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{3, 5}));
  areas_.set_hide_deleted(false);
  // A key no record holds: end of file at once.
  key = "SN";
  EXPECT_EQ(areas_.GoTop(*a_).code(), err::kEndOfFile);
  EXPECT_TRUE(a_->table.at_eof());
  // A key that cannot be computed is GO TOP's error.
  a_->filter_key = []() -> Result<FilterSeek> { return Status::Error(err::kWrongKind); };
  EXPECT_EQ(areas_.GoTop(*a_).code(), err::kWrongKind);
  // Without an index the filter is plain: file order, refusals passed over.
  key = "SM";
  a_->filter_key = [&key]() -> Result<FilterSeek> {
    return FilterSeek{SeekValue{false, key, 0}, false};
  };
  refused = 1;
  ASSERT_TRUE(areas_.CloseIndexes(*a_).ok());
  EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{3, 5}));
}

TEST_F(AreaIndexTest, SeekPassesHiddenRecordsWhileTheirKeysStillMatch) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  areas_.set_hide_deleted(true);
  ASSERT_TRUE(areas_.GoRecord(*a_, 1).ok());
  a_->table.Delete();
  ASSERT_TRUE(areas_.GoRecord(*a_, 5).ok());  // commits the deletion
  Result<bool> r = areas_.Seek(*a_, SeekValue{false, "SMITH", 0}, false);
  EXPECT_TRUE(r.value());
  EXPECT_EQ(a_->table.record_number(), 5u);
  a_->table.Delete();
  r = areas_.Seek(*a_, SeekValue{false, "SMITH", 0}, false);
  EXPECT_FALSE(r.value());
  EXPECT_TRUE(a_->table.at_eof());
  r = areas_.Seek(*a_, SeekValue{false, "SMITH", 0}, true);
  EXPECT_FALSE(r.value());
  EXPECT_EQ(a_->table.record_number(), 2u);  // adams: the next visible key
}

TEST_F(AreaIndexTest, NumericAndDateSeeks) {
  for (const Row& r : kRows) Append(r);
  Open({"BYQTY", kQty});
  EXPECT_TRUE(areas_.Seek(*a_, SeekValue{true, "", -12.5}, false).value());
  EXPECT_EQ(a_->table.record_number(), 4u);
  EXPECT_FALSE(areas_.Seek(*a_, SeekValue{true, "", -4}, true).value());
  EXPECT_EQ(a_->table.record_number(), 2u);  // -3.00
  EXPECT_EQ(areas_.Seek(*a_, SeekValue{false, "1", 0}, false).status().code(), kErrSeekType);
  Open({"BYBORN", kBorn});
  ASSERT_TRUE(areas_.SetMaster(*a_, 2));
  EXPECT_TRUE(areas_.Seek(*a_, SeekValue{true, "", double(Day(1985, 1, 2))}, false).value());
  EXPECT_EQ(a_->table.record_number(), 2u);
  EXPECT_FALSE(areas_.Seek(*a_, SeekValue{true, "", double(Day(2002, 1, 1))}, false).value());
  EXPECT_TRUE(a_->table.at_eof());
}

TEST_F(AreaIndexTest, WithoutAnIndexSeekGives82) {
  Append(kRows[0]);
  EXPECT_EQ(areas_.Seek(*a_, SeekValue{}, false).status().code(), kErrNoIndex);
}

TEST_F(AreaIndexTest, SetMasterKeepsTheOthersInOpeningOrder) {
  Open({"I1", kName});
  Open({"I2", kQty});
  Open({"I3", kBorn});
  ASSERT_TRUE(areas_.SetMaster(*a_, 3));
  ASSERT_TRUE(areas_.SetMaster(*a_, 2));
  std::vector<int> orders;
  for (auto& i : a_->indexes) orders.push_back(i->order);
  EXPECT_EQ(orders, (std::vector<int>{2, 1, 3}));
  EXPECT_FALSE(areas_.SetMaster(*a_, 4));
}

TEST_F(AreaIndexTest, MoreThanThirtyThreeIndexesAreRefused) {
  std::vector<std::string> names;
  for (int i = 0; i < kMaxAreaIndexes; ++i) names.push_back(std::to_string(100 + i));
  for (const std::string& name : names) Open({name.c_str(), kName}, false);
  auto tree =
      NdxTree::Create(table_, "EXTRA", {NdxKeyType::kCharacter, 8, false, false, "NAME", ""});
  ASSERT_TRUE(tree.ok());
  auto index = std::make_unique<AreaIndex>();
  index->tree = std::move(tree.value());
  EXPECT_EQ(areas_.AddIndex(*a_, std::move(index)).code(), kErrTooManyIndexes);
}

// What an index holds, kept by the rules alone: (key, record) ordered by
// key and then record; a unique index takes a key only while no record
// holds it; a FOR index only the records whose OK is true.
class ModelIndex {
 public:
  ModelIndex(const IndexDef& def, int key_length)
      : def_(def),
        key_length_(key_length),
        rule_{def.field == kName ? NdxKeyType::kCharacter : NdxKeyType::kNumeric, def.ignore_case},
        entries_(Less{rule_}) {}

  void Add(const Row& r, std::uint32_t record) {
    if (def_.for_ok && !r.ok) return;
    std::string key = KeyOf(r);
    auto at = entries_.lower_bound({key, 0});
    if (def_.unique && at != entries_.end() && CompareNdxKeys(rule_, at->first, key) == 0) return;
    entries_.insert({key, record});
  }
  // A record changed from `was` to `now`: an index whose key and condition
  // read the same is left alone.
  void Change(const Row& was, const Row& now, std::uint32_t record) {
    if (KeyOf(was) == KeyOf(now) && (!def_.for_ok || was.ok == now.ok)) return;
    Remove(was, record);
    Add(now, record);
  }
  void Remove(const Row& r, std::uint32_t record) {
    auto at = entries_.find({KeyOf(r), record});
    if (at != entries_.end()) entries_.erase(at);
  }
  void Rebuild(const std::vector<Row>& rows) {
    entries_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) Add(rows[i], static_cast<std::uint32_t>(i + 1));
  }
  std::vector<std::pair<std::string, std::uint32_t>> Entries() const {
    return {entries_.begin(), entries_.end()};
  }
  std::string KeyOf(const Row& r) const {
    return def_.field == kName  ? CharacterKey(r.name, key_length_)
           : def_.field == kQty ? NumericKey(r.cents / 100.0)
                                : DateKey(r.day);
  }
  const NdxKeyRule& rule() const { return rule_; }

 private:
  struct Less {
    NdxKeyRule rule;
    bool operator()(const std::pair<std::string, std::uint32_t>& x,
                    const std::pair<std::string, std::uint32_t>& y) const {
      int c = CompareNdxKeys(rule, x.first, y.first);
      return c != 0 ? c < 0 : x.second < y.second;
    }
  };
  IndexDef def_;
  int key_length_;
  NdxKeyRule rule_;
  std::set<std::pair<std::string, std::uint32_t>, Less> entries_;
};

std::vector<std::pair<std::string, std::uint32_t>> Model(const std::vector<Row>& rows,
                                                         const IndexDef& def, int key_length) {
  ModelIndex m(def, key_length);
  m.Rebuild(rows);
  return m.Entries();
}

TEST_F(AreaIndexTest, RandomChangesKeepEveryIndexEqualToTheModel) {
  const IndexDef defs[] = {
      {"BYNAME", kName},
      {"OKQTY", kQty, false, true},
      {"UBORN", kBorn, true},
      {"UCASE", kName, true, false, true},
      {"DNAME", kName, false, true, false, true},
  };
  std::vector<ModelIndex> models;
  for (const IndexDef& s : defs) {
    AreaIndex& index = Open(s);
    models.emplace_back(s, index.header().key_length);
  }
  std::mt19937 random(20261222);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* names[] = {"ANN", "ann", "BOB", "BOBBY", "CY", "DEE", "EVE", "eve", ""};
  auto random_row = [&] {
    Row r;
    r.name = names[pick(9)];
    r.cents = pick(4001) - 2000;
    r.day = Day(1990, 1, 1) + pick(40);
    r.ok = pick(3) != 0;
    return r;
  };
  std::vector<Row> rows;
  int seeks_found = 0;
  for (int step = 0; step < 600; ++step) {
    int op = rows.empty() ? 0 : pick(10);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    if (op <= 3) {  // append
      Row r = random_row();
      Append(r);
      rows.push_back(r);
      for (ModelIndex& m : models) m.Add(r, static_cast<std::uint32_t>(rows.size()));
    } else if (op <= 6) {  // change some fields of a record reached by number
      std::uint32_t n = static_cast<std::uint32_t>(pick(static_cast<int>(rows.size())) + 1);
      ASSERT_TRUE(areas_.GoRecord(*a_, n).ok());
      Row& r = rows[n - 1];
      const Row was = r;
      Row fresh = random_row();
      if (pick(2)) r.name = fresh.name;
      if (pick(2)) r.cents = fresh.cents;
      if (pick(2)) r.day = fresh.day;
      if (pick(2)) r.ok = !r.ok;
      Fill(r);
      for (ModelIndex& m : models) m.Change(was, r, n);
      // Committed by the next move, through the master's order.
      Status s = areas_.Skip(*a_, pick(2) ? 1 : -1);
      ASSERT_TRUE(s.ok() || s.code() == err::kEndOfFile || s.code() == err::kBeginningOfFile)
          << s.ToString();
    } else if (op == 7) {  // delete, sometimes packed at once
      std::uint32_t n = static_cast<std::uint32_t>(pick(static_cast<int>(rows.size())) + 1);
      ASSERT_TRUE(areas_.GoRecord(*a_, n).ok());
      a_->table.Delete();
      ASSERT_TRUE(areas_.Commit(*a_).ok());
      rows[n - 1].deleted = true;
      if (pick(2)) {
        Status s = PackTable(areas_, 0, {});
        ASSERT_TRUE(s.ok() || s.code() == err::kEndOfFile) << s.ToString();
        std::erase_if(rows, [](const Row& r) { return r.deleted; });
        for (ModelIndex& m : models) m.Rebuild(rows);
      }
    } else {  // seek in the order of a master chosen at random
      std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(std::size(defs))));
      ASSERT_TRUE(areas_.SetMaster(*a_, static_cast<int>(i) + 1));
      const IndexDef& def = defs[i];
      Row probe = i == 0 && pick(2)
                      ? rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))]
                      : random_row();
      SeekValue v;
      v.numeric = def.field != kName;
      v.text = probe.name;
      v.number = def.field == kQty ? probe.cents / 100.0 : probe.day;
      std::string want = def.field == kName ? probe.name : models[i].KeyOf(probe);
      auto entries = models[i].Entries();
      auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
        return CompareNdxKeys(models[i].rule(), e.first, want) >= 0;
      });
      bool expect_found =
          at != entries.end() && CompareNdxKeys(models[i].rule(), at->first, want) == 0;
      Result<bool> r = areas_.Seek(*a_, v, false);
      ASSERT_TRUE(r.ok()) << r.status().ToString();
      EXPECT_EQ(r.value(), expect_found);
      if (expect_found) {
        ++seeks_found;
        EXPECT_EQ(a_->table.record_number(), at->second);
      } else {
        EXPECT_TRUE(a_->table.at_eof());
      }
      std::vector<std::uint32_t> order;
      for (const auto& e : entries) order.push_back(e.second);
      EXPECT_EQ(Forward(), order);
    }
    for (std::size_t i = 0; i < std::size(defs); ++i) {
      AreaIndex& index = **std::find_if(a_->indexes.begin(), a_->indexes.end(), [&](const auto& x) {
        return x->file_name == defs[i].file;
      });
      SCOPED_TRACE(index.file_name);
      ASSERT_EQ(Walk(index), models[i].Entries());
    }
  }
  EXPECT_GT(rows.size(), 50u);
  EXPECT_GT(seeks_found, 10);
}

TEST_F(AreaIndexTest, ZapAndPackBuildTheOpenIndexesAgain) {
  for (const Row& r : kRows) Append(r);
  AreaIndex& byname = Open({"BYNAME", kName});
  Open({"BYQTY", kQty});
  ASSERT_TRUE(areas_.GoRecord(*a_, 1).ok());
  a_->table.Delete();
  ASSERT_TRUE(areas_.GoRecord(*a_, 4).ok());
  a_->table.Delete();
  ASSERT_TRUE(areas_.Commit(*a_).ok());
  Status s = PackTable(areas_, 0, {});
  ASSERT_TRUE(s.ok()) << s.ToString();
  ASSERT_EQ(a_->indexes.size(), 2u);
  EXPECT_EQ(a_->indexes[0]->file_name, "BYNAME");
  EXPECT_EQ(a_->indexes[1]->order, 2);
  EXPECT_EQ(a_->table.record_number(), 4u);  // ADAMS first by name
  EXPECT_EQ(Forward(), (std::vector<std::uint32_t>{4, 2, 3, 1}));
  EXPECT_EQ(Walk(*a_->indexes[1]).size(), 4u);
  ASSERT_TRUE(ZapTable(areas_, 0).ok());
  EXPECT_TRUE(Walk(byname).empty());
  Append(kRows[2]);
  EXPECT_EQ(Walk(*a_->indexes[0]).size(), 1u);
}

TEST_F(AreaIndexTest, InsertKeepsEveryIndexOverTheMovedRecords) {
  for (const Row& r : kRows) Append(r);
  Open({"BYNAME", kName});
  ASSERT_TRUE(areas_.GoRecord(*a_, 2).ok());
  ASSERT_TRUE(InsertBlankRecord(areas_, *a_, true).ok());
  EXPECT_EQ(a_->table.record_number(), 2u);
  Fill({"AAA", 1, Day(2000, 1, 1), true});
  ASSERT_TRUE(areas_.Commit(*a_).ok());
  std::vector<Row> rows(std::begin(kRows), std::end(kRows));
  rows.insert(rows.begin() + 1, Row{"AAA", 1, Day(2000, 1, 1), true});
  EXPECT_EQ(Walk(*a_->indexes[0]), Model(rows, {"BYNAME", kName}, 8));
  // After record 4 (SMALL) in the file, whatever the key order says.
  ASSERT_TRUE(areas_.GoRecord(*a_, 4).ok());
  ASSERT_TRUE(InsertBlankRecord(areas_, *a_, false).ok());
  EXPECT_EQ(a_->table.record_number(), 5u);
  Fill({"ZZZ", 2, Day(2000, 1, 1), true});
  ASSERT_TRUE(areas_.Commit(*a_).ok());
  rows.insert(rows.begin() + 4, Row{"ZZZ", 2, Day(2000, 1, 1), true});
  EXPECT_EQ(Walk(*a_->indexes[0]), Model(rows, {"BYNAME", kName}, 8));
}

TEST_F(AreaIndexTest, ADamagedPageStopsMovementWithTheIndexError) {
  for (int i = 0; i < 40; ++i) {
    Row r;
    r.name = std::to_string(100 + i);
    r.name.insert(r.name.begin(), 'N');
    r.day = Day(2000, 1, 1);
    Append(r);
  }
  Open({"BYNAME", kName});
  ASSERT_TRUE(areas_.CloseIndexes(*a_).ok());
  std::string bytes = Contents("/BYNAME.NDX");
  ASSERT_EQ(bytes.size(), 4u * kNdxPageSize);         // two leaves of 31 and 9 keys, the root
  bytes[2 * kNdxPageSize] = static_cast<char>(0xFF);  // the second leaf's count
  Put("/BYNAME.NDX", bytes);
  auto tree = NdxTree::Open(table_, "BYNAME");
  ASSERT_TRUE(tree.ok()) << tree.status().ToString();
  auto index = std::make_unique<AreaIndex>();
  index->tree = std::move(tree.value());
  index->key = [this] { return KeyOf(a_->table, kName); };
  ASSERT_TRUE(areas_.AddIndex(*a_, std::move(index)).ok());
  EXPECT_EQ(areas_.GoBottom(*a_).code(), ndx_err::kDamaged);
  ASSERT_TRUE(areas_.GoTop(*a_).ok());
  EXPECT_EQ(areas_.Skip(*a_, 40).code(), ndx_err::kDamaged);
  EXPECT_EQ(areas_.Seek(*a_, SeekValue{false, "N139", 0}, false).status().code(),
            ndx_err::kDamaged);
}

TEST_F(AreaIndexTest, AKeyErrorStillWritesTheRecordAndIsReported) {
  for (const Row& r : kRows) Append(r);
  AreaIndex& index = Open({"BYNAME", kName});
  ASSERT_TRUE(areas_.GoRecord(*a_, 1).ok());
  Store(kName, CharacterValue("ZED"));
  IndexKeyFn keep = index.key;
  index.key = []() -> Result<std::string> { return Status::Error(err::kWrongKind); };
  EXPECT_EQ(areas_.Commit(*a_).code(), err::kWrongKind);
  index.key = keep;
  ASSERT_TRUE(areas_.GoRecord(*a_, 2).ok());
  ASSERT_TRUE(areas_.GoRecord(*a_, 1).ok());
  EXPECT_EQ(a_->table.FieldBytes(kName), "ZED    ");
}

}  // namespace
}  // namespace kr::db
