// The attribute byte of a directory entry, as listings make it (from the
// host's file type, write permission and a leading dot) and as the DOS
// services report it.
#ifndef VDX_PLATFORM_SCAN_ATTRIBUTES_H_
#define VDX_PLATFORM_SCAN_ATTRIBUTES_H_

#include <cstdint>

namespace vdx {

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

}  // namespace vdx

#endif  // VDX_PLATFORM_SCAN_ATTRIBUTES_H_
