#include "catalog/stamp_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/host/memory.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();

// Every stamp comes back exactly, whatever its times: far apart, at the
// ends of the range, negative, equal or not, with and without nanoseconds,
// across the runs' boundaries.
TEST(StampStoreTest, GivesBackEveryStampExactly) {
  TestBackend::Install();
  const std::vector<FileStamp> kinds = {
      {0, 0},
      {1'720'000'054'000'000'000, 1'720'000'054'000'000'000},
      {1'720'000'054'900'000'000, 1'720'000'055'123'456'789},
      {kLast, kFirst},
      {kFirst, kLast},
      {-1, -999'999'999},
      {-1'000'000'001, 5},
      {kLast, kLast},
  };
  StampStore store;
  std::vector<FileStamp> added;
  for (std::int64_t i = 0; i < 1000; ++i) {
    FileStamp stamp = kinds[static_cast<std::size_t>(i) % kinds.size()];
    if (i % 3 == 0 && stamp.mtime < kLast - 1'000'000) stamp.mtime += i * 7'000'000'011;
    ASSERT_TRUE(store.Append(stamp));
    added.push_back(stamp);
  }
  ASSERT_EQ(store.Count(), added.size());
  for (std::uint32_t place = 0; place < added.size(); ++place) {
    ASSERT_EQ(store.At(place), added[place]) << place;
  }
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  ASSERT_TRUE(store.Append(kinds[2]));
  EXPECT_EQ(store.At(0), kinds[2]);
}

// Without memory for the next run, the stamp is refused and every one
// appended before stays as it was.
TEST(StampStoreTest, ARefusedStampLeavesTheOthers) {
  TestBackend::Install();
  StampStore store;
  for (std::int64_t i = 0; i < 64; ++i) ASSERT_TRUE(store.Append({i, i + 1}));
  MemSetLimit(MemInUse() + 1);  // 0 would be no limit
  EXPECT_FALSE(store.Append({100, 100}));
  MemSetLimit(0);
  EXPECT_EQ(store.Count(), 64u);
  for (std::int64_t i = 0; i < 64; ++i)
    EXPECT_EQ(store.At(static_cast<std::uint32_t>(i)), (FileStamp{i, i + 1}));
  EXPECT_TRUE(store.Append({100, 100}));
  EXPECT_EQ(store.At(64), (FileStamp{100, 100}));
  EXPECT_EQ(store.At(63), (FileStamp{63, 64}));
}

}  // namespace
}  // namespace vdx
