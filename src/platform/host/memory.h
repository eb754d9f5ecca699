// The program's allocator: the record pool, the tables and the comparison and
// viewer buffers come from here, so that a limit can make every out-of-memory
// path reachable (a test setting, and --memory=BYTES for users).
#ifndef VDX_PLATFORM_HOST_MEMORY_H_
#define VDX_PLATFORM_HOST_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace vdx {

// Null when the block would take the total above the limit or the host refuses.
void* MemAlloc(std::size_t bytes);
void* MemAllocZeroed(std::size_t bytes);
// Grows or shrinks a block, in place when it can. Null on failure, and the old
// block is then untouched.
void* MemRealloc(void* block, std::size_t bytes);
void MemFree(void* block);

// 0 means no limit.
void MemSetLimit(std::uint64_t bytes);
std::uint64_t MemLimit();
std::uint64_t MemInUse();

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_MEMORY_H_
