/*
 * Compares two open handles block by block, stopping at the first difference. CompareFiles checks
 * the handles, allocates both buffers and passes them to CompareBlocks, whose reads move the file
 * positions. CompareStatus is reset by each call, so it must be read before the next.
 */
#include "detect/compare_files.h"

#include <cstring>

#include "platform/platform.h"

namespace vdx {

std::int16_t CompareStatus = kCompareRan;

namespace {

constexpr std::size_t kFirstBlock = 512;
constexpr std::size_t kBlock = 16000;

bool IsOpenHandle(int handle) { return handle >= 0 && DosTell(handle) >= 0; }

// 1 identical, 0 different or a read failed.
std::int16_t CompareBlocks(int a, int b, char* bufferA, char* bufferB) {
  std::int64_t countA = DosRead(a, bufferA, kFirstBlock);
  std::int64_t countB = DosRead(b, bufferB, kFirstBlock);
  // A failed read counts as a difference and leaves CompareStatus at kCompareRan.
  if (countA < 0 || countB < 0 || countA != countB) return 0;
  if (std::memcmp(bufferA, bufferB, static_cast<std::size_t>(countA)) != 0) return 0;
  // A short first block means both files ended: two equal 4-byte files return here without a
  // 16000-byte read.
  if (countA < static_cast<std::int64_t>(kFirstBlock)) return 1;
  for (;;) {
    countA = DosRead(a, bufferA, kBlock);
    countB = DosRead(b, bufferB, kBlock);
    if (countA < 0 || countB < 0 || countA != countB) return 0;
    if (std::memcmp(bufferA, bufferB, static_cast<std::size_t>(countA)) != 0) return 0;
    // Both ended together; two equal 512-byte files get here on the first pass.
    if (countA == 0) return 1;
  }
}

}  // namespace

std::int16_t CompareFiles(int a, int b) {
  CompareStatus = kCompareRan;
  if (!IsOpenHandle(a) || !IsOpenHandle(b)) {
    CompareStatus = kCompareNotOpen;
    return 0;
  }
  char* bufferA = static_cast<char*>(MemAlloc(kBlock));
  char* bufferB = static_cast<char*>(MemAlloc(kBlock));
  if (bufferA == nullptr || bufferB == nullptr) {
    CompareStatus = kCompareNoMemory;
    MemFree(bufferA);
    MemFree(bufferB);
    return 0;
  }
  const std::int16_t result = CompareBlocks(a, b, bufferA, bufferB);
  MemFree(bufferA);
  MemFree(bufferB);
  return result;
}

}  // namespace vdx
