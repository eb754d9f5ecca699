/*
 * Checks the scan filters from option text to decision: byte counts, size limits, exclude patterns
 * and the options that set them. Each test builds its own ScanFilters and passes it in, so the
 * platform's current set is never touched and the tests need no order.
 */
#include "platform/host/scan_filters.h"

#include <gtest/gtest.h>

namespace vdx {
namespace {

TEST(ScanFiltersTest, ByteCountsWithSuffixes) {
  const struct {
    const char* text;
    std::uint64_t bytes;
  } good[] = {{"0", 0},
              {"100", 100},
              {"1K", 1024},
              {"1k", 1024},
              {"3M", 3u << 20},
              {"2G", std::uint64_t{2} << 30},
              {"18446744073709551615", UINT64_MAX}};
  for (const auto& c : good) {
    // A starting value that no row expects, so a parse that returned true without storing anything
    // would show.
    std::uint64_t bytes = 7;
    EXPECT_TRUE(ParseByteCount(c.text, bytes)) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
  // "K" has no digits left once its suffix is gone, and "1KB" fails on the K because B is no
  // suffix. The last two both come to 2^64: the first overflows while its digits are read, the
  // second (2^34 times 2^30) only when the unit is applied.
  for (const char* bad :
       {"", "K", "-1", "1.5K", "1KB", "1T", " 1", "18446744073709551616", "17179869184G"}) {
    std::uint64_t bytes = 7;
    EXPECT_FALSE(ParseByteCount(bad, bytes)) << bad;
    // A refused text must leave the caller's value as it was.
    EXPECT_EQ(bytes, 7u) << bad;
  }
}

TEST(ScanFiltersTest, SizesAroundTheLimits) {
  ScanFilters filters;
  // The defaults pass both extremes, 0 and UINT64_MAX.
  EXPECT_TRUE(SizeWanted(filters, 0));
  EXPECT_TRUE(SizeWanted(filters, UINT64_MAX));
  filters.minSize = 100;
  filters.maxSize = 1024;
  // Both limits are inclusive: 99 and 1025 fall just outside, 100 and 1024 just inside.
  for (const std::uint64_t size : {99u, 1025u}) EXPECT_FALSE(SizeWanted(filters, size)) << size;
  for (const std::uint64_t size : {100u, 101u, 1023u, 1024u}) {
    EXPECT_TRUE(SizeWanted(filters, size)) << size;
  }
  ScanFilters noEmpty;
  // minSize stays 0 here, so only the flag can refuse the empty file.
  noEmpty.noEmpty = true;
  EXPECT_FALSE(SizeWanted(noEmpty, 0));
  EXPECT_TRUE(SizeWanted(noEmpty, 1));
}

TEST(ScanFiltersTest, ExcludePatternsMatchThePathOrAnEndOfIt) {
  const struct {
    const char* pattern;
    const char* path;
    bool excluded;
  } cases[] = {
      {".git", ".git", true},      {".git", "a/b/.git", true},   {".git", "a/.github", false},
      {"*/.git", ".git", false},   {"*/.git", "a/.git", true},   {"*/.git", "a/b/.git", true},
      {"*.tmp", "x.tmp", true},    {"*.tmp", "a/b/x.tmp", true}, {"*.tmp", "a.tmp/x", false},
      {"a/*", "a/b", true},        {"a/*", "a/b/c", false},   // '*' never matches '/'
      {"a/*", "z/a/b", true},      {"/a/*", "z/a/b", false},  // anchored
      {"/a/*", "a/b", true},       {"cache", "cached", false},   {"b?", "a/bc", true},
      {"[!.]*", ".hidden", false},
  };
  for (const auto& c : cases) {
    ScanFilters filters;
    filters.excludes = {c.pattern};
    EXPECT_EQ(PathExcluded(filters, c.path), c.excluded) << c.pattern << " " << c.path;
  }
  EXPECT_FALSE(PathExcluded(ScanFilters(), "anything"));
}

TEST(ScanFiltersTest, OptionsAndTheirRefusals) {
  ScanFilters filters;
  std::string message;
  // All five calls fill the same filters, so a later option must keep what the earlier ones set.
  EXPECT_TRUE(ParseScanFilter("--min-size", true, "10K", filters, message));
  EXPECT_TRUE(ParseScanFilter("--max-size", true, "1M", filters, message));
  EXPECT_TRUE(ParseScanFilter("--exclude", true, "*/.git", filters, message));
  EXPECT_TRUE(ParseScanFilter("--exclude", true, "*.tmp", filters, message));
  EXPECT_TRUE(ParseScanFilter("--no-empty", false, "", filters, message));
  EXPECT_EQ(filters.minSize, 10240u);
  EXPECT_EQ(filters.maxSize, 1048576u);
  EXPECT_TRUE(filters.maxSizeGiven);
  EXPECT_TRUE(filters.noEmpty);
  // Both patterns are kept, in the order given.
  EXPECT_EQ(filters.excludes, (std::vector<std::string>{"*/.git", "*.tmp"}));

  const struct {
    const char* name;
    bool hasValue;
    const char* value;
  } refused[] = {{"--min-size", false, ""}, {"--min-size", true, "ten"},
                 {"--max-size", true, ""},  {"--exclude", false, ""},
                 {"--exclude", true, ""},   {"--no-empty", true, "yes"}};
  for (const auto& c : refused) {
    ScanFilters unchanged;
    EXPECT_FALSE(ParseScanFilter(c.name, c.hasValue, c.value, unchanged, message)) << c.name;
    // Each call clears the message first, so text from the previous row cannot satisfy this.
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace vdx
