/*
 * Writes flags and a capacity straight into slot 2 of the global DriveTable and compares the whole
 * row that FormatDriveRow makes of them for C:.
 */
#include "shell/drive_window.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "catalog/drive_table.h"

namespace vdx {
namespace {

TEST(DriveRowTest, TwentySevenColumnsWhateverTheCapacity) {
  struct Case {
    std::uint64_t bytes;
    std::uint16_t flags;
    const char* row;
  };
  const Case cases[] = {
      {42123264, kDrivePresent | kDriveSelected, "  Yes       C:     42.1M   "},
      {0, kDrivePresent, "  No        C:      0.0M   "},
      {9999900000, kDrivePresent, "  No        C:   9999.9M   "},
      {10000000000, kDrivePresent, "  No        C:     10.0G   "},
      {512110190592, kDrivePresent, "  No        C:    512.1G   "},
      {16000000000000, kDrivePresent, "  No        C:     16.0T   "},
      {UINT64_MAX, kDrivePresent, "  No        C:     18.4E   "},
  };
  // The table is global, so it is copied back after the loop; EXPECT_EQ, unlike ASSERT_EQ, goes on
  // after a mismatch and so reaches that restore.
  const DriveTableRecord saved = DriveTable;
  for (const Case& c : cases) {
    DriveTable.DriveFlags[2] = c.flags;
    DriveTable.DriveBytes[2] = c.bytes;
    EXPECT_EQ(FormatDriveRow(2), c.row) << c.bytes;
  }
  DriveTable = saved;
}

}  // namespace
}  // namespace vdx
