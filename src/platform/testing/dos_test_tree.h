// Test support: a scratch directory tree on the host, removed afterwards, and
// a fixture that maps drives onto it.
#ifndef VDX_PLATFORM_DOS_DOS_TEST_TREE_H_
#define VDX_PLATFORM_DOS_DOS_TEST_TREE_H_

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace vdx {

class TempTree {
 public:
  TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vdx-dos-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    char* real = realpath(buf.data(), nullptr);
    root_ = real;
    std::free(real);
  }
  ~TempTree() {
    int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    struct stat st;
    fstat(fd, &st);
    RemoveContents(fd, st.st_dev);
    rmdir(root_.c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  void Dir(std::string_view rel, mode_t mode = 0755) const {
    ASSERT_EQ(mkdir(Path(rel).c_str(), mode), 0) << rel;
  }
  void File(std::string_view rel, std::string_view content = "", mode_t mode = 0644) const {
    int fd = open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << rel;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    // The umask may have cleared bits at creation, and open leaves the mode of an existing file
    // alone; chmod sets it exactly.
    chmod(Path(rel).c_str(), mode);
  }
  std::string Read(std::string_view rel) const {
    std::string out;
    int fd = open(Path(rel).c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
  }
  bool Exists(std::string_view rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link exists too.
    return lstat(Path(rel).c_str(), &st) == 0;
  }

 private:
  // Descriptor by descriptor, so that trees deeper than the host's path
  // limit go too; never into another file system.
  static void RemoveContents(int dirFd, dev_t device) {
    // On success the stream owns dirFd, which stays usable until closedir closes it.
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
      close(dirFd);
      return;
    }
    // All names are read before the first removal, since readdir may miss entries when the
    // directory changes under it.
    std::vector<std::string> names;
    while (struct dirent* de = readdir(dir)) {
      std::string name = de->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
      struct stat st;
      if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode) && st.st_dev == device) {
        // A test may have made a directory with mode 0; its owner needs access back to list and
        // empty it.
        fchmodat(dirFd, name.c_str(), 0700, 0);
        int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) RemoveContents(sub, device);
        unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
      } else if (!S_ISDIR(st.st_mode)) {
        unlinkat(dirFd, name.c_str(), 0);
      }
    }
    closedir(dir);
  }

  std::string root_;
};

// The host path of the existing file or directory a DOS path names
// (DosEntryHostPath), or "" when it names none.
inline std::string EntryHostPath(std::string_view dosPath) {
  std::string host;
  return DosEntryHostPath(dosPath, host) ? host : std::string();
}

// True when a DOS path names an existing file or directory.
inline bool DosPathExists(std::string_view dosPath) { return DosGetAttrib(dosPath) >= 0; }

// Maps drives onto a fresh tree and forgets them afterwards.
class DosTreeTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the drives are unmapped while the tree
  // still exists.
  void TearDown() override { DosUnmapDrives(); }

  // Maps C: (or the drives given) to directories of the tree.
  void Map(std::vector<std::pair<int, std::string>> drives = {{2, ""}}) {
    std::vector<DriveMapping> mappings;
    for (auto& [drive, rel] : drives)
      mappings.push_back({drive, rel.empty() ? tree.root() : tree.Path(rel)});
    std::string error;
    ASSERT_TRUE(DosMapDrives(mappings, error)) << error;
  }

  // Names find first/next reports for a pattern, in order.
  static std::vector<std::string> Names(std::string_view pattern, std::uint8_t mask = 0x16) {
    std::vector<std::string> names;
    FindRecord rec;
    for (bool ok = DosFindFirst(pattern, mask, rec); ok; ok = DosFindNext(rec))
      names.push_back(rec.name);
    return names;
  }

  static FindRecord Find(std::string_view pattern, std::uint8_t mask = 0x16) {
    FindRecord rec;
    EXPECT_TRUE(DosFindFirst(pattern, mask, rec)) << pattern;
    return rec;
  }

  TempTree tree;
};

}  // namespace vdx

#endif  // VDX_PLATFORM_DOS_DOS_TEST_TREE_H_
