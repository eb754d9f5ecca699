// Copy-on-write clones in place of copies (--act=reflink, and L with
// --link=reflink) on an XFS filesystem made and loop-mounted by the test:
// the reflink copy shares the kept copy's extents, keeps its own mode and holds the
// same bytes. Needs root, mkfs.xfs and loop devices; skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "tests/e2e/cleanup_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// The physical start of a file's first extent and whether it is shared.
struct FirstExtent {
  // Stays false when the file could not be opened, the mapping failed or the file has no extent.
  // The other two fields then hold only their defaults, so check this one before comparing
  // results.
  bool known = false;
  std::uint64_t physical = 0;
  bool shared = false;
};

// Asks the kernel for the file's block map through the FIEMAP ioctl, limited to one entry. A
// failure gives back the default value and reports nothing, so the caller has to assert on known.
FirstExtent FirstExtentOf(const fs::path& path) {
  FirstExtent extent;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return extent;
  // struct fiemap ends in an array without a length, so room for one fiemap_extent is added behind
  // it. Zeroing the buffer also sets fm_start to 0, the beginning of the file.
  alignas(struct fiemap) char buffer[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  map->fm_length = FIEMAP_MAX_OFFSET;
  // Has the file written out before it is mapped, as data still waiting for its blocks has no
  // physical position yet.
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = 1;
  if (ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents == 1) {
    extent.known = true;
    extent.physical = map->fm_extents[0].fe_physical;
    extent.shared = (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED) != 0;
  }
  close(fd);
  return extent;
}

// An XFS image with reflinks, loop-mounted under a scratch directory for the
// test's length.
class ReflinkTest : public ::testing::Test {
 protected:
  // Each GTEST_SKIP returns from here and keeps the test body from running, but TearDown is still
  // called. That is why mounted_ turns true only once the mount has succeeded.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "reflink tests need root to mount a loop device";
    if (std::system("command -v mkfs.xfs > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "reflink tests need mkfs.xfs (Debian package xfsprogs)";
    }
    const fs::path image = tree_.path() / "xfs.img";
    mount_ = tree_.path() / "mnt";
    fs::create_directories(mount_);
    const std::string make = "truncate -s 320M '" + image.string() +
                             "' && mkfs.xfs -q -m reflink=1 '" + image.string() +
                             "' > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.xfs could not make the image";
    const std::string mount =
        "mount -o loop '" + image.string() + "' '" + mount_.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "the loop mount failed in this sandbox";
    mounted_ = true;

    // The fixed seed gives the same bytes in each run. 256 * 1024 is 262144 bytes, the 262 KB
    // (counted in thousands) that both tests expect to see freed.
    std::mt19937 random(7);
    std::string bytes(256 * 1024, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random());
    Write("drive/keep/data.bin", bytes, 0644, 2015);
    Write("drive/copy/data.bin", bytes, 0600, 2020);
    bytes_ = bytes;
  }
  void TearDown() override {
    // The unmount has to come here, since tree_, which holds the mount point, is destroyed after
    // TearDown.
    if (mounted_) {
      const std::string unmount = "umount '" + mount_.string() + "'";
      EXPECT_EQ(std::system(unmount.c_str()), 0);
    }
  }
  // A failed ASSERT leaves only this helper, but as a fatal failure during SetUp it still stops
  // the test body from running.
  void Write(const std::string& name, const std::string& bytes, int mode, int year) {
    const fs::path path = mount_ / name;
    fs::create_directories(path.parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    fsync(fd);
    close(fd);
    // The mode passed to open is cut by the umask, so the wanted one is set explicitly. The year
    // comes last because writing would renew the modification time.
    fs::permissions(path, fs::perms(mode));
    SetYear(path, year);
  }
  void ExpectCloned() {
    const fs::path kept = mount_ / "drive/keep/data.bin";
    const fs::path reflinked = mount_ / "drive/copy/data.bin";
    struct stat keptSt, reflinkedSt;
    ASSERT_EQ(lstat(kept.c_str(), &keptSt), 0);
    ASSERT_EQ(lstat(reflinked.c_str(), &reflinkedSt), 0);
    // Different inodes rule out a hard link; the equal physical start and the shared flag below
    // rule out a plain copy.
    EXPECT_NE(keptSt.st_ino, reflinkedSt.st_ino);  // two files...
    const FirstExtent a = FirstExtentOf(kept);
    const FirstExtent b = FirstExtentOf(reflinked);
    // Without this, two failed lookups would compare equal at physical 0.
    ASSERT_TRUE(a.known && b.known);
    EXPECT_EQ(a.physical, b.physical);  // ... sharing their blocks
    EXPECT_TRUE(a.shared && b.shared);
    EXPECT_EQ(reflinkedSt.st_mode & 07777, 0600u);  // the reflink copy keeps its own mode
    EXPECT_EQ(keptSt.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(reflinked), bytes_);
    EXPECT_EQ(ReadFile(kept), bytes_);
    EXPECT_EQ(FilesBelow(mount_ / "drive").find(".vdx-"), std::string::npos);
  }

  TempTree tree_;
  fs::path mount_;
  bool mounted_ = false;
  std::string bytes_;
};

TEST_F(ReflinkTest, ActReflinkClonesTheTaggedCopy) {
  // The file from 2015 is the oldest, so the one in copy/ from 2020 is the file to be replaced.
  const RunResult result = RunProgram(
      OnDriveC(mount_ / "drive", {"--keep=oldest", "--act=reflink", "/m=alias", "/l=out.txt"}));
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.errors.find("vdx: cloned 1 file, 262 KB freed"), std::string::npos)
      << result.errors;
  ExpectCloned();
}

TEST_F(ReflinkTest, LWithLinkReflinkClonesToo) {
  const RunResult result =
      RunSteps(mount_ / "drive", {PickRule(2), Keys({CharKey('l'), CharKey('y')}), Check([] {
                                    EXPECT_EQ(MessageLine(), "1 file cloned: 262 KB freed");
                                  })},
               {"--link=reflink", "/m=alias"});
  EXPECT_EQ(result.status, 0);
  ExpectCloned();
}

}  // namespace
}  // namespace vdx::e2e
