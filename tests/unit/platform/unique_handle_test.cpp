/*
 * Exercises move, reset, release, out and destruction of UniqueHandle by logging each close
 * instead of closing anything real. The traits type supplies the value type, the empty value and
 * the close call, so a test can compare what an owner says it holds with the order of closes in
 * the log. The fixture empties the integer log before each test, while the pointer log is emptied
 * by the test that uses it.
 */
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tavi {
namespace {

using platform::UniqueHandle;

// Handles are small numbers; -1 owns nothing. Every close is written down.
std::vector<int> closed;

struct CountedTraits {
    using Value = int;
    static constexpr int invalid() { return -1; }
    static void close(int value) { closed.push_back(value); }
};
using Owner = UniqueHandle<CountedTraits>;

// Like a Win32 HANDLE: two values own nothing, 0 and -1; 0 is the one an empty owner gives.
struct TwoInvalidTraits {
    using Value = int;
    static constexpr int invalid() { return 0; }
    // CountedTraits has no such member, so UniqueHandle has to judge validity there from invalid()
    // alone.
    static bool is_valid(int value) { return value != 0 && value != -1; }
    static void close(int value) { closed.push_back(value); }
};
using TwoInvalidOwner = UniqueHandle<TwoInvalidTraits>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, EachValueIsClosedOnceByWhicheverOwnerHoldsItLast) {
    {
        Owner first(3);
        Owner second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(first.get(), -1);
        EXPECT_EQ(second.get(), 3);
        Owner third(4);
        third = std::move(second);  // 4 is closed now, 3 is third's
        EXPECT_EQ(closed, std::vector<int>{4});
        EXPECT_EQ(third.get(), 3);
        // Through a reference the move onto itself escapes the compiler's self-move warning.
        auto& same = third;
        third = std::move(same);  // a move onto itself keeps the value open
        EXPECT_EQ(closed, std::vector<int>{4});
        EXPECT_EQ(third.get(), 3);
    }
    // At the end of the scope third closes 3; first and second were emptied by the moves and add
    // nothing.
    EXPECT_EQ(closed, (std::vector<int>{4, 3}));
}

TEST_F(UniqueHandleTest, ResetClosesTheOldValueAndReleaseGivesItUpUnclosed) {
    Owner owner(5);
    owner.reset(6);
    EXPECT_EQ(closed, std::vector<int>{5});
    EXPECT_EQ(owner.get(), 6);

    const int given_up = owner.release();
    EXPECT_EQ(given_up, 6);
    EXPECT_FALSE(owner);
    owner.reset();
    EXPECT_EQ(closed, std::vector<int>{5}) << "a released value is the caller's";

    owner.reset(7);
    owner.reset();
    EXPECT_EQ(closed, (std::vector<int>{5, 7}));
    EXPECT_FALSE(owner.valid());
}

TEST_F(UniqueHandleTest, OutClosesWhatIsHeldAndAdoptsWhatIsWrittenThere) {
    Owner owner(8);
    // out() points into the owner, so a write there goes past reset(). The held 8 has to be closed
    // first, or the write would lose it.
    int* slot = owner.out();
    EXPECT_EQ(closed, std::vector<int>{8});
    EXPECT_EQ(*slot, -1);
    *slot = 9;  // as a function with an out parameter would
    EXPECT_EQ(owner.get(), 9);
    owner.reset();
    EXPECT_EQ(closed, (std::vector<int>{8, 9}));
}

TEST_F(UniqueHandleTest, AnInvalidValueIsNeverClosed) {
    {
        Owner empty;
        Owner adopted(-1);
        Owner moved_from(10);
        Owner moved_to(std::move(moved_from));
        (void)moved_to.release();
        // moved_to gave up 10 just before, so this assignment has nothing to close and 10 stays
        // out of the log.
        moved_to = std::move(empty);
        adopted.reset(-1);
        TwoInvalidOwner zero(0);
        TwoInvalidOwner minus_one(-1);
        minus_one.reset(-1);
        (void)minus_one.out();
        EXPECT_FALSE(zero.valid());
        EXPECT_FALSE(minus_one.valid());
    }
    EXPECT_EQ(closed, std::vector<int>{});
}

TEST_F(UniqueHandleTest, EveryValueThatOwnsNothingReadsAsTheInvalidOne) {
    const TwoInvalidOwner minus_one(-1);
    // The -1 handed in reads back as 0, so callers need to compare with one empty value only.
    EXPECT_EQ(minus_one.get(), 0);
    TwoInvalidOwner owner(11);
    owner.reset(-1);
    EXPECT_EQ(owner.get(), 0);
    EXPECT_EQ(closed, std::vector<int>{11});
}

// Owners of pointers, with the release function as a template argument.
struct Pair {
    int first;
    int second;
};
std::vector<Pair*> freed;
void free_pair(Pair* value) { freed.push_back(value); }
using PairOwner = UniqueHandle<platform::ReleasedBy<Pair, free_pair>>;

TEST_F(UniqueHandleTest, APointerOwnerGivesMemberAccessAndCallsItsReleaseFunction) {
    freed.clear();
    Pair pair{1, 2};
    {
        // free_pair only records the address, which is why a local variable can be owned here.
        const PairOwner owner(&pair);
        const PairOwner none(nullptr);
        EXPECT_EQ(owner->second, 2);
        EXPECT_TRUE(owner);
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(freed, std::vector<Pair*>{&pair});
}

}  // namespace
}  // namespace tavi
