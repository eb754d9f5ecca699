// The host path row under the screen follows the cursor bar.
#include "platform/screen/host_path_row.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

TEST(HostPathRowE2eTest, FollowsTheCursorBarAndClearsWithTheList) {
  TempTree c;
  const std::string second = c.File("Long Folder Name/Same Name.txt", "1").string();
  const std::string first = c.File("zz/same name.TXT", "2").string();  // newer, listed first
  RunOptions options = OnDriveC(c.path());
  options.script = [first, second](TestBackend& backend) {
    backend.Then([] { EXPECT_EQ(HostPathShown(), ""); });
    backend.Key(kF5);
    backend.Then([first] {
      EXPECT_EQ(Row(1, 14, 19), "C:\\ZZ\\             ");
      EXPECT_EQ(HostPathShown(), first);
    });
    backend.Key(kDown);
    backend.Then([second] {
      EXPECT_EQ(Row(1, 14, 19), "C:\\LONGFO~1\\       ");
      EXPECT_EQ(HostPathShown(), second);
    });
    backend.Key(kUp);
    backend.Then([first] { EXPECT_EQ(HostPathShown(), first); });
    backend.Key(kEnd);
    backend.Then([second] { EXPECT_EQ(HostPathShown(), second); });
    // A scan that finds nothing leaves no path behind.
    backend.Key(kF4);
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(8, 41, 24), "NO DUPLICATE FILES FOUND");
      EXPECT_EQ(HostPathShown(), "");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
