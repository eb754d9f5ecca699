// A tree far deeper than any call stack or path buffer would allow: the walk
// goes down 100,000 nested directories and back, and every file is found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// A scratch directory holding a chain "d/d/d/..." with one file at the
// bottom, made and removed descriptor by descriptor (no path is ever longer
// than one name). It lives in memory when the host has a memory file system
// at /dev/shm: removing 100,000 directories from a disk takes many seconds.
class ChainTree {
 public:
  ChainTree(int depth, const char* bottomFile) : bottomFile_(bottomFile) {
    std::string base = access("/dev/shm", W_OK) == 0
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vdx-deep-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
      mkdirat(fd, "d", 0755);
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    if (fd < 0) return;
    const int file = openat(fd, bottomFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) close(file);
    close(fd);
    made_ = true;
  }
  ~ChainTree() {
    if (root_.empty()) return;
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    int levels = 0;
    for (; fd >= 0; ++levels) {
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (next < 0) break;
      close(fd);
      fd = next;
    }
    if (fd < 0) return;
    unlinkat(fd, bottomFile_, 0);
    for (; levels > 0; --levels) {
      const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = up;
      if (fd < 0) return;
      unlinkat(fd, "d", AT_REMOVEDIR);
    }
    close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool made() const { return made_; }
  const std::string& root() const { return root_; }
  void File(const char* name, const std::string& contents) const {
    const int fd = open((root_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);
  }

 private:
  std::string root_;
  const char* bottomFile_;
  bool made_ = false;
};

TEST(DeepTreeTest, HundredThousandNestedDirectoriesAreWalkedDownAndBack) {
  ChainTree tree(100000, "NOTE.TXT");
  ASSERT_TRUE(tree.made());
  tree.File("NOTE.TXT", "top");
  tree.File("Z.TXT", "after the chain");
  RunOptions options = OnDriveC(tree.root(), {}, [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(2, 1, 20), "Directories:  100002");
      EXPECT_EQ(Row(3, 1, 20), "Files      :      3 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      2 ");
      // The list, shown after the walk came back up, starts with the group.
      EXPECT_EQ(Row(8, 27, 14), " NOTE.TXT     ");
    });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
