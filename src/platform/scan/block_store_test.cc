#include "platform/scan/block_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vdx {
namespace {

// Pieces keep their bytes while others around them are freed and cut again,
// small and block-sized ones alike, and emptied blocks go back.
TEST(BlockStoreTest, PiecesKeepTheirBytesWhileOthersComeAndGo) {
  BlockStore store(4096);
  struct Held {
    std::uint8_t* piece;
    std::size_t bytes;
    std::uint8_t mark;
  };
  std::vector<Held> held;
  std::uint64_t state = 12345;
  const auto random = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::uint64_t pick = random(100);
    if (pick < 55 || held.empty()) {
      const std::size_t bytes = pick < 3 ? 1025 + random(9000) : random(300);
      auto* piece = static_cast<std::uint8_t*>(store.Allocate(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 16, 0u);
      const auto mark = static_cast<std::uint8_t>(round);
      std::memset(piece, mark, bytes);
      held.push_back({piece, bytes, mark});
    } else {
      const std::size_t at = random(held.size());
      for (std::size_t i = 0; i < held[at].bytes; ++i) ASSERT_EQ(held[at].piece[i], held[at].mark);
      store.Free(held[at].piece);
      held[at] = held.back();
      held.pop_back();
    }
  }
  for (const Held& h : held) {
    for (std::size_t i = 0; i < h.bytes; ++i) ASSERT_EQ(h.piece[i], h.mark);
    store.Free(h.piece);
  }
  // All freed: only the block pieces were last cut from stays.
  EXPECT_EQ(store.BlockCount(), 1u);
  EXPECT_EQ(store.HeldBytes(), 4096u);
}

}  // namespace
}  // namespace vdx
