#include "catalog/scan_mask.h"

#include <cstring>
#include <string>

#include "core/run_state.h"

namespace vdx {

namespace {

// Expands one part: a '*' turns itself and every later position up to
// `width` into '?' and ends the part. False for a character outside the set.
bool NormalisePart(std::string& part, std::size_t width) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '*') {
      part.replace(i, std::string::npos, width - i, '?');
      return true;
    }
    if (!IsMaskCharacter(part[i])) return false;
  }
  return true;
}

// The name part must match the mask part position by position; mask
// positions left over when the name part ends must all be '?'.
bool MatchPart(std::string_view part, const char* mask) {
  const std::size_t maskLength = std::strlen(mask);
  std::size_t i = 0;
  for (; i < part.size(); ++i) {
    if (i >= maskLength) return false;
    if (mask[i] != '?' && mask[i] != part[i]) return false;
  }
  for (; i < maskLength; ++i) {
    if (mask[i] != '?') return false;
  }
  return true;
}

}  // namespace

bool IsMaskCharacter(char ch) {
  if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '?') return true;
  return ch != '\0' && std::strchr("!#$%&'()-@^_`{}~", ch) != nullptr;
}

bool SetScanMask(std::string_view text) {
  if (text.empty() || text.size() > kMaskTextMax) return false;
  std::string name = "????????";
  std::string ext = "???";
  std::string_view before = text;
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    before = text.substr(0, dot);
    const std::string_view after = text.substr(dot + 1);
    if (!after.empty()) ext = std::string(after.substr(0, 3));
  }
  if (!before.empty()) name = std::string(before.substr(0, 8));
  if (!NormalisePart(name, 8) || !NormalisePart(ext, 3)) return false;

  std::memcpy(ScanSettings.MaskName, name.c_str(), name.size() + 1);
  std::memcpy(ScanSettings.MaskExt, ext.c_str(), ext.size() + 1);
  ScanSettings.MaskMatchesAll = name == "????????" && ext == "???";
  ScanSettings.MaskText = std::string(text);
  return true;
}

bool MatchMask(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view part = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return MatchPart(part, ScanSettings.MaskName) && MatchPart(ext, ScanSettings.MaskExt);
}

}  // namespace vdx
