/*
 * Decides which files and directories a scan leaves out, and turns option text into those rules.
 * ParseScanFilter adds one option per call to a ScanFilters that the caller owns, and
 * SetScanFilters then makes a finished set current. PlatformScanFilters returns a reference to
 * that one set, so a later SetScanFilters changes what its holders see. SizeWanted and
 * PathExcluded work only on the filters passed to them.
 */
#include "platform/host/scan_filters.h"

#include <fnmatch.h>

namespace vdx {
namespace {

ScanFilters g_filters;

}  // namespace

const ScanFilters& PlatformScanFilters() { return g_filters; }

void SetScanFilters(ScanFilters filters) { g_filters = std::move(filters); }

bool SizeWanted(const ScanFilters& filters, std::uint64_t size) {
  // Needed because the default minSize of 0 would let an empty file through.
  if (size == 0 && filters.noEmpty) return false;
  return size >= filters.minSize && size <= filters.maxSize;
}

bool PathExcluded(const ScanFilters& filters, std::string_view relative) {
  if (filters.excludes.empty()) return false;
  // fnmatch needs a terminated string, which a string_view need not be.
  const std::string path(relative);
  for (const std::string& pattern : filters.excludes) {
    if (pattern[0] == '/') {
      if (fnmatch(pattern.c_str() + 1, path.c_str(), FNM_PATHNAME) == 0) return true;
      continue;
    }
    // Unanchored: the whole path, and each end of it after a '/', so that
    // "*.tmp" leaves out such files at any depth and "*/.git" every .git
    // below the top.
    for (std::size_t at = 0; at != std::string::npos;) {
      // For "a/b/.git" this tries "a/b/.git", "b/.git" and ".git".
      if (fnmatch(pattern.c_str(), path.c_str() + at, FNM_PATHNAME) == 0) return true;
      at = path.find('/', at);
      if (at != std::string::npos) ++at;
    }
  }
  return false;
}

bool ParseByteCount(std::string_view text, std::uint64_t& bytes) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = std::uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = std::uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = std::uint64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  if (text.empty()) return false;
  std::uint64_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently: after
    // 1844674407370955161 a digit 5 still fits, a 6 does not.
    if (count > (UINT64_MAX - digit) / 10) return false;
    count = count * 10 + digit;
  }
  if (count > UINT64_MAX / unit) return false;
  // Written only on success; a refusal leaves the caller's value alone.
  bytes = count * unit;
  return true;
}

bool ParseScanFilter(std::string_view name, bool hasValue, std::string_view value,
                     ScanFilters& filters, std::string& message) {
  // An empty message with a false result means an unknown name, so old text must not survive.
  message.clear();
  if (name == "--no-empty") {
    if (hasValue) {
      message = "option --no-empty takes no value";
      return false;
    }
    filters.noEmpty = true;
    return true;
  }
  if (name == "--exclude") {
    if (!hasValue || value.empty()) {
      message = "--exclude needs a pattern, as in --exclude='*/.git'";
      return false;
    }
    // Patterns add up over repeated options, while a repeated size replaces the earlier one.
    filters.excludes.emplace_back(value);
    return true;
  }
  if (name == "--min-size" || name == "--max-size") {
    std::uint64_t bytes = 0;
    if (!hasValue || !ParseByteCount(value, bytes)) {
      message = std::string(name) + " needs a number of bytes, with K, M or G if wanted, as in " +
                std::string(name) + "=100K (not \"" + std::string(value) + "\")";
      return false;
    }
    if (name == "--min-size") {
      filters.minSize = bytes;
    } else {
      filters.maxSize = bytes;
      filters.maxSizeGiven = true;
    }
    return true;
  }
  return false;
}

}  // namespace vdx
