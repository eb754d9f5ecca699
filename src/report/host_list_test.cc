#include "report/host_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdx {
namespace {

TEST(HostListTest, OnePathALineAndAnEmptyLineAfterEachGroup) {
  struct Case {
    std::vector<std::vector<std::string>> groups;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"/a/x", "/b/x"}}, "/a/x\n/b/x\n\n"},
      {{{"/a/x", "/b/x"}, {"/c/y y", "/d/\xE9"}}, "/a/x\n/b/x\n\n/c/y y\n/d/\xE9\n\n"},
      // A path with a line feed would read as two paths; an empty one is a
      // file no longer on the host. A group left with nothing adds nothing.
      {{{"/a/x", "/a/evil\n/etc/passwd", "", "/b/x"}}, "/a/x\n/b/x\n\n"},
      {{{"/a/x", "/b/x"}, {"", "/a/\n"}, {"/c/z", "/d/z"}}, "/a/x\n/b/x\n\n/c/z\n/d/z\n\n"},
      {{{"/a/x\r", "/b/x"}}, "/a/x\r\n/b/x\n\n"},
  };
  for (const Case& c : cases) {
    HostListText list;
    for (const auto& group : c.groups) {
      for (const std::string& path : group) list.File(path);
      list.EndGroup();
    }
    EXPECT_EQ(list.text(), c.text);
  }
}

}  // namespace
}  // namespace vdx
