/*
 * Checks that FormatListLine fills exactly 52 columns, tag mark included, both for values that fit
 * their columns and for values that must be shortened.
 */
#include "shell/list_window.h"

#include <gtest/gtest.h>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

TEST(ListLineTest, FiftyTwoColumnsWhateverTheValues) {
  TestBackend::Install();
  StartTestCatalogue();
  struct Case {
    std::uint64_t size;
    std::uint32_t group;
    bool tagged;
    const char* line;
  };
  // Sizes shrink by 1024 and group numbers by 1000: 10000000 / 1024 rounds to 9766K, while group
  // 123456 becomes 123K.
  const Case cases[] = {
      {1234, 1, false, " README.TXT      14:05  03-07-1990      1234      1 "},
      {9999999, 9999, true, " README.TXT      14:05  03-07-1990   9999999   9999\xAE"},
      {10000000, 12345, false, " README.TXT      14:05  03-07-1990     9766K  12345 "},
      {5000000000000ull, 123456, true, " README.TXT      14:05  03-07-1990     4657G   123K\xAE"},
  };
  for (const Case& c : cases) {
    ResetCatalogue();
    AddTestFile(0, "README.TXT", c.size);
    BuildFileTable();
    TableFile(0).group = c.group;
    if (c.tagged) TableFile(0).flags |= kTagBit;
    // The list is made by hand, position 0 naming table entry 0, so that no scan or grouping has
    // to run.
    Catalogue.DupIndex[0] = 0;
    Catalogue.DupCount = 1;
    const std::string line = FormatListLine(0);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.size(), 52u);
  }
}

}  // namespace
}  // namespace vdx
