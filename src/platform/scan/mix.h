// The hash finaliser of the scan engine's hash tables (short-name codes,
// directory children, device and inode pairs).
#ifndef VDX_PLATFORM_SCAN_MIX_H_
#define VDX_PLATFORM_SCAN_MIX_H_

#include <cstdint>

namespace vdx {

// Spreads every input bit over the whole word (the splitmix64 finaliser), so
// that the low bits of the result can index a power-of-two table.
inline std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_MIX_H_
