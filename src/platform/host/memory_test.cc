/*
 * Checks the allocator's byte count and its limit with real blocks. The count belongs to the whole
 * process, so tests that compare it take MemInUse as a base first and free their blocks before the
 * final comparison.
 */
#include "platform/host/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vdx {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // The limit is shared by the whole process; one left set would make allocations in later tests
  // fail.
  void TearDown() override { MemSetLimit(0); }
};

TEST_F(MemoryTest, LimitRefusesWhatWouldGoAboveIt) {
  std::uint64_t base = MemInUse();
  MemSetLimit(base + 100000);
  void* a = MemAlloc(60000);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(MemInUse(), base + 60000);
  // The first block still counts, so 60000 + 60000 would pass the 100000 allowed above the base.
  EXPECT_EQ(MemAlloc(60000), nullptr);
  EXPECT_EQ(MemAllocZeroed(60000), nullptr);
  MemFree(a);
  EXPECT_EQ(MemInUse(), base);
  void* b = MemAlloc(60000);
  EXPECT_NE(b, nullptr);
  MemFree(b);
}

TEST_F(MemoryTest, ZeroedBlocksAreZero) {
  unsigned char* p = static_cast<unsigned char*>(MemAllocZeroed(1 << 20));
  ASSERT_NE(p, nullptr);
  // The step is just under 4096, so each 4 KiB stretch is sampled, at a shifting offset.
  for (std::size_t i = 0; i < (1u << 20); i += 4093) ASSERT_EQ(p[i], 0) << i;
  MemFree(p);
}

TEST_F(MemoryTest, ReallocKeepsContentsAndFailsWithoutHarm) {
  std::uint64_t base = MemInUse();
  char* p = static_cast<char*>(MemAlloc(1000));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 1000);
  p = static_cast<char*>(MemRealloc(p, 8 << 20));  // large: grows by remapping
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[999], 'x');
  EXPECT_GE(MemInUse(), base + (8 << 20));

  MemSetLimit(MemInUse() + 1000);
  // Only 1000 bytes of room are left, while growing from 8 MiB to 64 MiB needs 56 MiB more.
  EXPECT_EQ(MemRealloc(p, 64 << 20), nullptr);
  EXPECT_EQ(p[0], 'x');  // the old block is untouched and still ours
  char* smaller = static_cast<char*>(MemRealloc(p, 500));  // shrinking is always allowed
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(smaller[499], 'x');
  MemFree(smaller);
  EXPECT_EQ(MemInUse(), base);
}

}  // namespace
}  // namespace vdx
