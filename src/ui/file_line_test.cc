/*
 * Checks the formatted line of a one-file catalogue, character by character.
 */
#include "ui/file_line.h"

#include <gtest/gtest.h>

#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

TEST(FormatFileLineTest, FortyFourColumns) {
  TestBackend::Install();
  StartTestCatalogue();
  const RecordRef root = AddDirRecord(0, "C:");
  AddTestFile(root, "README.TXT", 1234, 2, PackDate(1990, 3, 7), PackTime(14, 5, 0));
  // LastFileRef must still point at the file just added, so add no other before this line.
  const std::string line = FormatFileLine(FileAt(RecordPool.LastFileRef));
  EXPECT_EQ(line, " README.TXT      14:05  03-07-1990      1234");
  // 1+12+4+5+2+10+2+8 columns make 44.
  EXPECT_EQ(line.size(), 44u);
}

}  // namespace
}  // namespace vdx
