/*
 * Tests array declaration, element selection and release against a real VariableStore. The
 * fixture's store reports releases through a hook that counts them, which lets the last test check
 * that elements go together with their array.
 */
#include "memvars/arrays.h"

#include <gtest/gtest.h>

#include "core/value.h"
#include "memvars/assign.h"
#include "base/error_code.h"

namespace kr::memvars {
namespace {

class ArrayTest : public ::testing::Test {
 protected:
  ArrayTest() {
    StoreHooks hooks;
    hooks.released = [this](const FieldEntry&) { ++released_; };
    store_.set_hooks(std::move(hooks));
  }
  // Assumes that Create succeeds; value() is taken without a check.
  FieldEntry& Make() { return *store_.Create("A", 4).value(); }

  VariableStore store_;
  int released_ = 0;
};

TEST_F(ArrayTest, AtMost1409Elements) {
  struct Case {
    int rows, columns, error;
  } cases[] = {
      {1409, 0, 0},
      {1410, 0, err::kArrayTooLarge},
      {40, 40, err::kArrayTooLarge},
      {1, 1409, 0},
      {4, 5, 0},
      {0, 0, err::kSubscriptRange},
      {3, -1, err::kSubscriptRange},
      {-2, 0, err::kSubscriptRange},
  };
  for (const Case& c : cases) {
    // Declare refuses a variable that is already an array, so each case asks for its own.
    FieldEntry& d = Make();
    EXPECT_EQ(Declare(store_, d, c.rows, c.columns).code(), c.error) << c.rows << "x" << c.columns;
  }
}

TEST_F(ArrayTest, ADeclaredArrayHoldsUnassignedElementsRowMajor) {
  FieldEntry& a = Make();
  ASSERT_TRUE(Declare(store_, a, 4, 5).ok());
  EXPECT_EQ(a.type, static_cast<int>(Tag::kArray));
  EXPECT_EQ(a.rows(), 4);
  EXPECT_EQ(a.columns(), 5);
  EXPECT_EQ(a.dimensions(), 2);
  ASSERT_EQ(a.elements.size(), 20u);
  Result<FieldEntry*> e = Element(a, 2, 3);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(*e, &a.elements[7]);  // (2 - 1) * 5 + (3 - 1)
  EXPECT_TRUE((*e)->element);
  EXPECT_EQ((*e)->type, kTypeUnassigned);
  EXPECT_EQ((*e)->array, &a);
  EXPECT_EQ((*e)->area, kMemvarSlot);
  // Declare enrolls the elements, so each can be found by its id.
  EXPECT_NE(store_.FindById((*e)->id), nullptr);
}

TEST_F(ArrayTest, SubscriptsOutsideTheDimensionsAreRefused) {
  FieldEntry& two = Make();
  ASSERT_TRUE(Declare(store_, two, 4, 5).ok());
  FieldEntry& one = *store_.Create("B", kNoOwner).value();
  ASSERT_TRUE(Declare(store_, one, 3, 0).ok());
  struct Case {
    FieldEntry* array;
    int row, column, error;
  } cases[] = {
      {&two, 4, 5, 0},
      {&two, 0, 1, err::kSubscriptRange},
      {&two, 5, 1, err::kSubscriptRange},
      {&two, 1, 6, err::kSubscriptRange},
      {&two, 1, 0, err::kSubscriptRange},
      {&one, 3, 99, 0},
      {&one, 4, 1, err::kSubscriptRange},
  };
  // Column 6 of row 1 would compute to index 5, which is element (2, 1), so the column needs its
  // own check. The one-dimensional array accepts column 99 because its column is not looked at.
  for (const Case& c : cases)
    EXPECT_EQ(Element(*c.array, c.row, c.column).status().code(), c.error)
        << c.row << "," << c.column;
  FieldEntry& plain = *store_.Create("C", kNoOwner).value();
  EXPECT_EQ(Element(plain, 1, 0).status().code(), err::kNotAnArray);
}

TEST_F(ArrayTest, OnlyUntypedOrSimpleMemoryVariablesBecomeArrays) {
  FieldEntry& text = Make();
  Value v;
  v.tag = Tag::kCharacter;
  v.text = "abc";
  ASSERT_TRUE(StoreValue(store_, text, v, 0).ok());
  EXPECT_EQ(Declare(store_, text, 2, 0).code(), err::kCannotBecomeArray);
  FieldEntry& twice = Make();
  ASSERT_TRUE(Declare(store_, twice, 2, 0).ok());
  // The first Declare gave the variable type Array, which is outside the types that may be
  // declared.
  EXPECT_EQ(Declare(store_, twice, 2, 0).code(), err::kCannotBecomeArray);
  FieldEntry field;
  // An area other than kMemvarSlot makes this a table field, refused although its type is Numeric.
  field.area = 2;
  field.type = static_cast<std::uint8_t>(Tag::kNumeric);
  EXPECT_EQ(Declare(store_, field, 2, 0).code(), err::kCannotBecomeArray);
  FieldEntry& number = Make();
  // The text left in v does no harm, since StoreValue goes by the tag.
  v.tag = Tag::kNumeric;
  v.number = 3;
  ASSERT_TRUE(StoreValue(store_, number, v, 2).ok());
  EXPECT_TRUE(Declare(store_, number, 2, 0).ok());
}

TEST_F(ArrayTest, ReleasingAnArrayReleasesItsElementsAndTheirText) {
  FieldEntry& a = Make();
  ASSERT_TRUE(Declare(store_, a, 3, 2).ok());
  Value v;
  v.tag = Tag::kCharacter;
  v.text = "hello";
  // The element is unassigned, so it becomes Character with a 5-byte buffer that counts in the
  // store's text space.
  ASSERT_TRUE(Assign(store_, a.elements[1], v, 5, {}).ok());
  EXPECT_EQ(store_.text().used(), TextSpace::BlockBytes(5));
  // Copied now because the element must not be read after the release.
  std::uint64_t element_id = a.elements[1].id;
  ASSERT_TRUE(store_.ReleaseOne(a).ok());
  // Six elements and the array itself.
  EXPECT_EQ(released_, 7);
  EXPECT_EQ(store_.text().used(), 0);
  EXPECT_EQ(store_.FindById(element_id), nullptr);
}

}  // namespace
}  // namespace kr::memvars
