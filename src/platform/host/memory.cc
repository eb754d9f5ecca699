// The program's allocator: malloc underneath, with the bytes in use counted
// by the allocator's own block sizes so that a limit can be enforced without
// a header in front of every block (MemRealloc then stays a plain realloc, and
// large blocks grow by remapping pages instead of copying).
#include "platform/host/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vdx {
namespace {

std::atomic<std::uint64_t> g_inUse{0};
std::atomic<std::uint64_t> g_limit{0};

// The program's worker threads (the readers of the content grouping) would
// otherwise each get an allocation arena of their own, and what they free
// there stays resident: one arena keeps the peak memory at what is held.
[[maybe_unused]] const int g_oneArena = mallopt(M_ARENA_MAX, 1);
// Blocks from 128 KiB up come from the system by themselves and go back to it
// when freed. Left to itself, the allocator raises that threshold at the first
// such block freed, and a large directory's listing, once freed, would then
// stay resident as a hole in the heap for the rest of the run.
[[maybe_unused]] const int g_ownLargeBlocks = mallopt(M_MMAP_THRESHOLD, 128 * 1024);

bool WithinLimit(std::uint64_t inUseAfter) {
  std::uint64_t limit = g_limit.load(std::memory_order_relaxed);
  return limit == 0 || inUseAfter <= limit;
}

// Accounts a fresh block, or frees it again when it breaks the limit.
void* Admit(void* block) {
  if (block == nullptr) return nullptr;
  std::uint64_t size = malloc_usable_size(block);
  std::uint64_t after = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
  if (!WithinLimit(after)) {
    g_inUse.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
    return nullptr;
  }
  return block;
}

}  // namespace

void* MemAlloc(std::size_t bytes) {
  if (!WithinLimit(g_inUse.load(std::memory_order_relaxed) + bytes)) return nullptr;
  return Admit(std::malloc(bytes));
}

void* MemAllocZeroed(std::size_t bytes) {
  if (!WithinLimit(g_inUse.load(std::memory_order_relaxed) + bytes)) return nullptr;
  return Admit(std::calloc(1, bytes == 0 ? 1 : bytes));
}

void* MemRealloc(void* block, std::size_t bytes) {
  if (block == nullptr) return MemAlloc(bytes);
  std::uint64_t oldSize = malloc_usable_size(block);
  // Checked before the call: once realloc has moved or grown the block there
  // is no way back to the old one.
  if (bytes > oldSize && !WithinLimit(g_inUse.load(std::memory_order_relaxed) - oldSize + bytes)) {
    return nullptr;
  }
  void* grown = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (grown == nullptr) return nullptr;
  std::uint64_t newSize = malloc_usable_size(grown);
  if (newSize >= oldSize) {
    g_inUse.fetch_add(newSize - oldSize, std::memory_order_relaxed);
  } else {
    g_inUse.fetch_sub(oldSize - newSize, std::memory_order_relaxed);
  }
  return grown;
}

void MemFree(void* block) {
  if (block == nullptr) return;
  g_inUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

void MemSetLimit(std::uint64_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }

std::uint64_t MemLimit() { return g_limit.load(std::memory_order_relaxed); }

std::uint64_t MemInUse() { return g_inUse.load(std::memory_order_relaxed); }

}  // namespace vdx
