/*
 * Checks that a DOS path that does not resolve leaves no host path shown.
 */
#include "platform/screen/host_path_row.h"

#include <gtest/gtest.h>

#include <string>

namespace vdx {
namespace {

TEST(HostPathRowTest, AnUnresolvedPathClearsTheRow) {
  ClearHostPath();
  EXPECT_EQ(HostPathShown(), "");
  ShowHostPath("Q:\\NO\\SUCH.TXT");
  EXPECT_EQ(HostPathShown(), "");
}

}  // namespace
}  // namespace vdx
