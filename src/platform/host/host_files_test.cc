#include "platform/host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The entries a listing of directories alone does not look at are passed
// on by name and type; the directories are looked at.
TEST_F(HostFilesTest, EntriesNotLookedAtArePassedOnByNameAndType) {
  std::ofstream(root_ / "file.txt") << "contents";
  fs::create_directory(root_ / "sub");
  const int fd = OpenDir(root_);
  ASSERT_GE(fd, 0);
  std::map<std::string, HostDirEntry> seen;
  std::size_t entries = 0;
  EXPECT_TRUE(PosixHostFiles().ListDirectories(
      fd, [&](const HostDirEntry& entry) { seen[std::string(entry.name)] = entry; }, entries));
  close(fd);
  EXPECT_EQ(entries, 2u);
  ASSERT_EQ(seen.count("sub"), 1u);
  EXPECT_TRUE(seen["sub"].lookedAt);
  EXPECT_TRUE(S_ISDIR(seen["sub"].mode));
  EXPECT_NE(seen["sub"].inode, 0u);
  // ext4 and tmpfs record the type: the file is passed on unlooked at.
  ASSERT_EQ(seen.count("file.txt"), 1u);
  if (!seen["file.txt"].lookedAt) {
    EXPECT_TRUE(S_ISREG(seen["file.txt"].mode));
    EXPECT_EQ(seen["file.txt"].size, 0u);
  }
}

// Entries looked at by name, without reading the directory: one that is
// gone is left out, the others are seen as a listing sees them.
TEST_F(HostFilesTest, LooksAtEntriesByName) {
  std::ofstream(root_ / "kept.txt") << "12345";
  fs::create_directory(root_ / "sub");
  const int fd = OpenDir(root_);
  ASSERT_GE(fd, 0);
  std::map<std::string, HostDirEntry> seen;
  using namespace std::string_view_literals;
  EXPECT_TRUE(PosixHostFiles().LookAtEntries(
      fd, "kept.txt\0gone.txt\0sub\0"sv,
      [&](const HostDirEntry& entry) { seen[std::string(entry.name)] = entry; }));
  close(fd);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen["kept.txt"].size, 5u);
  EXPECT_TRUE(S_ISREG(seen["kept.txt"].mode));
  EXPECT_TRUE(seen["kept.txt"].lookedAt);
  EXPECT_TRUE(S_ISDIR(seen["sub"].mode));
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
