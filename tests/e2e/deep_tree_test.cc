// A tree far deeper than any call stack or path buffer would allow: the walk
// goes down 100,000 nested directories and back, and every file is found;
// the content pass locates and reads files at the bottom of such a chain.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

// A scratch directory holding a chain "d/d/d/..." with files at the
// bottom, made and removed descriptor by descriptor (no path is ever longer
// than one name). It lives in memory when the host has a memory file system
// at /dev/shm: removing 100,000 directories from a disk takes many seconds.
class ChainTree {
 public:
  struct BottomFile {
    const char* name;
    std::string contents;
  };
  ChainTree(int depth, const char* bottomFile) : ChainTree(depth, {{bottomFile, ""}}) {}
  ChainTree(int depth, std::vector<BottomFile> bottom) : bottom_(std::move(bottom)) {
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
    made_ = true;
    for (const BottomFile& bottom : bottom_) {
      const int file = openat(fd, bottom.name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const auto size = static_cast<ssize_t>(bottom.contents.size());
      made_ &= file >= 0 && write(file, bottom.contents.data(), bottom.contents.size()) == size;
      if (file >= 0) close(file);
    }
    close(fd);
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
    for (const BottomFile& bottom : bottom_) unlinkat(fd, bottom.name, 0);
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
  std::vector<BottomFile> bottom_;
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

// ALIAS mode on a chain deeper than a call stack holds one frame a level
// for: the pass locates the bottom directory below all its parents and
// finds the two identical files there.
TEST(DeepTreeTest, ContentPassFindsIdenticalFilesAtTheBottomOfADeepChain) {
  ChainTree tree(100000, {{"A.DAT", "same contents"}, {"B.DAT", "same contents"}});
  ASSERT_TRUE(tree.made());
  tree.File("C.DAT", "other content");  // of their size, so the top is read too
  RunOptions options = OnDriveC(tree.root(), {}, [](TestBackend& backend) {
    backend.Key(kF4);
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_EQ(Row(2, 1, 20), "Directories:  100002");
      EXPECT_EQ(Row(3, 1, 20), "Files      :      3 ");
      EXPECT_EQ(Row(4, 1, 20), "Duplicates :      2 ");
      EXPECT_EQ(Row(8, 27, 14), " B.DAT        ");
      EXPECT_EQ(Row(9, 27, 14), " A.DAT        ");
    });
    // The viewer and the compare open them too.
    backend.Key(kF10);
    backend.Then([] { EXPECT_EQ(Row(1, 0, 14), "same contents "); });
    backend.Key(kEsc);
    backend.Key(kF6);
    backend.Key(kDown);
    backend.Key(kF7);
    backend.Then([] { EXPECT_EQ(Row(6, 25, 29), " File contents are identical "); });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
