#include "platform/host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace vdx {
namespace {

namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vdx-host-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  int OpenDir(const fs::path& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  // The names a listing of `fd` visits.
  static bool Names(int fd, std::set<std::string>& names) {
    return PosixHostFiles().ListDirectory(
        fd, [&](const HostDirEntry& entry) { names.emplace(entry.name); });
  }

  fs::path root_;
};

// A directory whose records take many reads of the host is listed whole,
// every entry once, and the caller's descriptor still lists it from the start.
TEST_F(HostFilesTest, ListsADirectoryOfManyReadsWhole) {
  std::set<std::string> made;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "a rather long file name, number " + std::to_string(i) + ".txt";
    std::ofstream(root_ / name).put('x');
    made.insert(name);
  }
  fs::create_directory(root_ / "sub");
  made.insert("sub");
  const int fd = OpenDir(root_);
  ASSERT_GE(fd, 0);
  for (int round = 0; round < 2; ++round) {
    std::set<std::string> names;
    EXPECT_TRUE(Names(fd, names));
    EXPECT_EQ(names, made) << "round " << round;
  }
  close(fd);
}

// Directories alone: every entry is counted, the directories are visited.
TEST_F(HostFilesTest, ListsTheDirectoriesOfADirectoryAndCountsAllItsEntries) {
  for (const char* file : {"one.txt", "two.txt", "three.txt"}) std::ofstream(root_ / file).put('x');
  for (const char* dir : {"alpha", "beta"}) fs::create_directory(root_ / dir);
  const int fd = OpenDir(root_);
  ASSERT_GE(fd, 0);
  std::set<std::string> directories;
  std::size_t entries = 0;
  EXPECT_TRUE(PosixHostFiles().ListDirectories(
      fd,
      [&](const HostDirEntry& entry) {
        if (S_ISDIR(entry.mode)) directories.emplace(entry.name);
      },
      entries));
  close(fd);
  EXPECT_EQ(directories, (std::set<std::string>{"alpha", "beta"}));
  EXPECT_EQ(entries, 5u);
}

// A directory removed while it is open lists as empty, without a failure: it
// is no error of the disk.
TEST_F(HostFilesTest, ADirectoryRemovedWhileOpenListsAsEmpty) {
  fs::create_directory(root_ / "gone");
  const int fd = OpenDir(root_ / "gone");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(rmdir((root_ / "gone").c_str()), 0);
  std::set<std::string> names;
  errno = 0;
  EXPECT_TRUE(Names(fd, names));
  EXPECT_TRUE(names.empty());
  close(fd);
}

// A descriptor that is no directory cannot be listed.
TEST_F(HostFilesTest, AFileDescriptorIsNoDirectory) {
  std::ofstream(root_ / "plain").put('x');
  const int fd = open((root_ / "plain").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::set<std::string> names;
  EXPECT_FALSE(Names(fd, names));
  EXPECT_EQ(errno, ENOTDIR);
  close(fd);
}

}  // namespace
}  // namespace vdx
