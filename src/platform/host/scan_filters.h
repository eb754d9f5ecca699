// The scan filters of the platform options --min-size, --max-size,
// --exclude and --no-empty: which files and directories a scan leaves out.
// The defaults leave out nothing.
#ifndef VDX_PLATFORM_HOST_SCAN_FILTERS_H_
#define VDX_PLATFORM_HOST_SCAN_FILTERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdx {

struct ScanFilters {
  std::uint64_t minSize = 0;           // files smaller are left out
  std::uint64_t maxSize = UINT64_MAX;  // files larger are left out
  bool maxSizeGiven = false;
  bool noEmpty = false;  // empty files are left out
  // Shell patterns (fnmatch with FNM_PATHNAME: '*' and '?' never match '/')
  // matched against host paths relative to their drive's directory
  // ("sub/.git", "a/b.tmp") and against each end of such a path that begins
  // after a '/' ("b.tmp"); a pattern that begins with '/' only against the
  // whole path. A directory that matches is not entered, a file that
  // matches is left out.
  std::vector<std::string> excludes;
};

// The filters given to the last PlatformInit.
const ScanFilters& PlatformScanFilters();

// True when a file of `size` bytes passes the size filters.
bool SizeWanted(const ScanFilters& filters, std::uint64_t size);

// True when `relative` (a host path relative to its drive's directory, '/'
// between names, raw bytes) matches one of the --exclude patterns.
bool PathExcluded(const ScanFilters& filters, std::string_view relative);

// A byte count as --min-size and --max-size take it: decimal digits and an
// optional suffix K, M or G (also lower case) for 1024, 1024² and 1024³.
// False for anything else, and for a count beyond 64 bits.
bool ParseByteCount(std::string_view text, std::uint64_t& bytes);

// For PlatformInit: parses one filter option (`name` is "--min-size",
// "--max-size", "--exclude" or "--no-empty"); false with `message` set when
// its value is wrong. Returns false and leaves `message` empty for any other
// name.
bool ParseScanFilter(std::string_view name, bool hasValue, std::string_view value,
                     ScanFilters& filters, std::string& message);
// Makes `filters` the ones PlatformScanFilters returns.
void SetScanFilters(ScanFilters filters);

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_SCAN_FILTERS_H_
