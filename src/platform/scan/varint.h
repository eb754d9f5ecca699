// Numbers packed seven bits to the byte, low bits first, the top bit set
// while more bytes follow: small numbers take one byte, none more than ten.
#ifndef VDX_PLATFORM_SCAN_VARINT_H_
#define VDX_PLATFORM_SCAN_VARINT_H_

#include <cstddef>
#include <cstdint>

namespace vdx {

inline constexpr std::size_t kMaxVarintBytes = 10;

// Writes `v` at `out`; returns the byte after it.
inline std::uint8_t* PutVarint(std::uint8_t* out, std::uint64_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(v);
  return out;
}

// Reads a number written by PutVarint, moving `p` past it.
inline std::uint64_t GetVarint(const std::uint8_t*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    v |= std::uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return v;
  }
}

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_VARINT_H_
