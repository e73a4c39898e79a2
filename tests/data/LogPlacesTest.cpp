#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "LogPlaces.h"

namespace {

// The three places never stand in for one another, nor for a bare number: a row passed where a
// record position is wanted must not compile.
template <class A, class B>
constexpr bool kApart = !std::is_convertible_v<A, B> && !std::is_constructible_v<B, A> &&
                        !std::is_convertible_v<B, A> && !std::is_constructible_v<A, B>;

static_assert(kApart<ShownRow, RecordPos>);
static_assert(kApart<ShownRow, FileLine>);
static_assert(kApart<RecordPos, FileLine>);

template <class Place>
constexpr bool kNoImplicitNumber =
    !std::is_convertible_v<int, Place> && !std::is_convertible_v<uint64_t, Place> &&
    !std::is_convertible_v<Place, int> && !std::is_convertible_v<Place, uint64_t> &&
    !std::is_constructible_v<int, Place> && !std::is_constructible_v<bool, Place> &&
    std::is_constructible_v<Place, typename Place::Representation>;

static_assert(kNoImplicitNumber<ShownRow>);
static_assert(kNoImplicitNumber<RecordPos>);
static_assert(kNoImplicitNumber<FileLine>);

template <class A, class B>
concept Comparable = requires(A a, B b) {
  a == b;
  a < b;
};

static_assert(Comparable<ShownRow, ShownRow> && Comparable<FileLine, FileLine>);
static_assert(!Comparable<ShownRow, RecordPos> && !Comparable<RecordPos, FileLine>);
static_assert(!Comparable<RecordPos, int> && !Comparable<FileLine, uint64_t>);

// The places are as small and as cheap to copy as the numbers they hold.
static_assert(sizeof(ShownRow) == sizeof(int) && sizeof(FileLine) == sizeof(uint64_t));
static_assert(std::is_trivially_copyable_v<RecordPos>);

TEST(LogPlaces, NoneIsTheDefaultAndTheOldMinusOne) {
  EXPECT_TRUE(ShownRow().IsNone());
  EXPECT_TRUE(RecordPos::None().IsNone());
  EXPECT_EQ(RecordPos::None().value(), -1);
  EXPECT_EQ(ShownRow::None(), ShownRow(-1));
  // Lines are counted from 1: line 0 is none.
  EXPECT_TRUE(FileLine(0).IsNone());
  EXPECT_FALSE(FileLine(1).IsNone());
  EXPECT_FALSE(RecordPos(0).IsNone());
}

TEST(LogPlaces, CompareByTheirNumbers) {
  EXPECT_LT(RecordPos(3), RecordPos(4));
  EXPECT_EQ(ShownRow(7), ShownRow(7));
  EXPECT_NE(ShownRow(7), ShownRow(8));
  EXPECT_GT(FileLine(UINT64_MAX), FileLine(1));
  EXPECT_LT(ShownRow::None(), ShownRow(0));
}

}  // namespace
