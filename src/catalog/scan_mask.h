// The scan mask: which file names a scan remembers, held as an 8-character
// name part and a 3-character extension part where '?' stands for any one
// character.
#ifndef VDX_CATALOG_SCAN_MASK_H_
#define VDX_CATALOG_SCAN_MASK_H_

#include <cstdint>
#include <string_view>

namespace vdx {

inline constexpr std::size_t kMaskTextMax = 12;

// True for the characters a mask part may hold besides '*': digits, A-Z,
// '?' and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsMaskCharacter(char ch);

// Makes `text` (upper case) the scan mask: true when it is valid, false
// (mask unchanged) when it is empty, longer than 12 characters, or holds a
// character that is not allowed.
bool SetScanMask(std::string_view text);

// True when an 8.3 name matches the mask.
bool MatchMask(std::string_view name);

}  // namespace vdx

#endif  // VDX_CATALOG_SCAN_MASK_H_
