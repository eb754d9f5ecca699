/*
 * Checks HostOutputFile and HostLookAt against real files in a directory tree that the fixture
 * builds for each test and removes afterwards. A typical test opens a target, writes, closes and
 * then reads the directory back, because what counts is what other readers would find there. Host
 * failures are staged through predicates set on the installed TestBackend, which receive the
 * target's path even though the bytes go to a temporary file. Writes of 300000 bytes exceed the
 * 256 KiB buffer, so they reach the host before Close; short ones wait for it.
 */
#include "platform/host/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/host/backend.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate trees.
    root_ = fs::temp_directory_path() /
            ("vdx-outputfiles-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "dir");
    Put("old.txt", "a longer old content\n");
    Put("target.txt", "kept\n");
    fs::create_symlink("target.txt", root_ / "link");
    fs::create_symlink("nowhere", root_ / "dangling");
    // Nothing reads this FIFO, so a plain blocking open for writing would hang; Open has to turn
    // it down from its lstat alone.
    ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The failure predicates compare whole strings, so they and Open must both build the path here.
  std::string At(const std::string& name) { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(OutputFilesTest, WritesRegularFilesAfreshAndRefusesAnythingElse) {
  struct Case {
    std::string name;
    bool written;
  };
  // The links, the directory and the FIFO fail Open's regular-file check, made with lstat;
  // "missing/new.txt" fails earlier, at the stat of its directory.
  const Case cases[] = {
      {"new.txt", true},          {"old.txt", true}, {"link", false},
      {"dangling", false},        {"dir", false},    {"fifo", false},
      {"missing/new.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostOutputFile file;
    ASSERT_EQ(file.Open(At(c.name), {}), c.written);
    if (!c.written) continue;
    EXPECT_TRUE(file.Write("one\n"));
    // 4 + 300000 bytes pass the flush mark of 262144, so this call writes to the host and Close
    // finds the buffer empty.
    EXPECT_TRUE(file.Write(std::string(300000, 'x')));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Read(c.name), "one\n" + std::string(300000, 'x'));
  }
  EXPECT_EQ(Read("target.txt"), "kept\n");
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(OutputFilesTest, NeverWritesOverAFileToKeep) {
  HostFileFacts report;
  ASSERT_TRUE(HostLookAt(At("old.txt"), report));
  fs::create_hard_link(root_ / "old.txt", root_ / "other name");
  HostOutputFile file;
  // A hard link shares the inode, so the new name still matches the id taken through the old one.
  // The unrelated first id makes the match depend on searching past the head of the list.
  EXPECT_FALSE(file.Open(At("other name"), {HostFileId{1, 1}, report.id}));
  EXPECT_EQ(Read("old.txt"), "a longer old content\n");
  EXPECT_TRUE(file.Open(At("new.txt"), {report.id}));
  EXPECT_TRUE(file.Close());
}

TEST_F(OutputFilesTest, FailedWritesAreReportedAtWriteAndClose) {
  TestBackend& backend = TestBackend::Install();
  backend.failWrite = [this](std::string_view path) { return path == At("new.txt"); };
  HostOutputFile file;
  ASSERT_TRUE(file.Open(At("new.txt"), {}));
  EXPECT_TRUE(file.Write("text"));  // buffered
  EXPECT_FALSE(file.Write(std::string(300000, 'x')));
  // The failure sticks: this call returns before buffering anything, and Close then abandons the
  // temporary file.
  EXPECT_FALSE(file.Write("more"));
  EXPECT_FALSE(file.Close());

  HostOutputFile small;
  ASSERT_TRUE(small.Open(At("new.txt"), {}));
  EXPECT_TRUE(small.Write("text"));
  EXPECT_FALSE(small.Close());  // the full disk shows when the buffer goes out

  backend.failOpen = [this](std::string_view path) { return path == At("old.txt"); };
  HostOutputFile refused;
  EXPECT_FALSE(refused.Open(At("old.txt"), {}));
  EXPECT_EQ(Read("old.txt"), "a longer old content\n");
  SetActiveBackend(nullptr);
  // A device is never written, not even one that would take the bytes.
  HostOutputFile device;
  EXPECT_FALSE(device.Open("/dev/null", {}));
}

TEST_F(OutputFilesTest, LooksAtLinksThemselves) {
  HostFileFacts link, target;
  ASSERT_TRUE(HostLookAt(At("link"), link));
  ASSERT_TRUE(HostLookAt(At("target.txt"), target));
  EXPECT_FALSE(link.regular);
  EXPECT_TRUE(target.regular);
  EXPECT_NE(link.id, target.id);
  EXPECT_EQ(target.size, 5u);
  struct stat st;
  ASSERT_EQ(lstat(At("target.txt").c_str(), &st), 0);
  EXPECT_EQ(target.id.inode, st.st_ino);
  EXPECT_EQ(target.id.device, st.st_dev);
  EXPECT_EQ(target.mtimeSeconds, st.st_mtim.tv_sec);
  EXPECT_FALSE(HostLookAt(At("missing"), target));
}

// The target changes only when the whole file is there: a failed write
// leaves the old content (or no file), and nothing else in the directory.
TEST_F(OutputFilesTest, AFailedWriteLeavesTheTargetAsItWas) {
  // Takes in hidden names too, so a temporary file left behind would show up as an extra entry.
  const auto entries = [this] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = entries();
  TestBackend& backend = TestBackend::Install();
  backend.failWrite = [](std::string_view) { return true; };
  for (const std::string name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    HostOutputFile file;
    ASSERT_TRUE(file.Open(At(name), {}));
    EXPECT_TRUE(file.Write("short"));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(entries(), before);
  }
  EXPECT_EQ(Read("old.txt"), "a longer old content\n");
  {
    // Given up before the close (the program stops writing): the same.
    HostOutputFile file;
    ASSERT_TRUE(file.Open(At("old.txt"), {}));
    // No Close follows: the destructor at the end of the scope removes the temporary file.
    EXPECT_FALSE(file.Write(std::string(300000, 'x')));
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(Read("old.txt"), "a longer old content\n");
  SetActiveBackend(nullptr);

  // Until the close, readers see the old file.
  fs::permissions(root_ / "old.txt", fs::perms(0640));
  HostOutputFile file;
  ASSERT_TRUE(file.Open(At("old.txt"), {}));
  EXPECT_TRUE(file.Write("new content\n"));
  EXPECT_EQ(Read("old.txt"), "a longer old content\n");
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Read("old.txt"), "new content\n");
  // Open copies the old mode with fchmod; creation alone would give 0666 less the umask, such as
  // 0644 under 022.
  EXPECT_EQ(fs::status(root_ / "old.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(), before);
}

TEST_F(OutputFilesTest, RefusesAReadOnlyTargetAndAPlaceToKeep) {
  // Open looks at the owner's write bit itself, so the refusal holds even when the tests run as
  // root.
  fs::permissions(root_ / "target.txt", fs::perms::owner_write, fs::perm_options::remove);
  HostOutputFile readOnly;
  EXPECT_FALSE(readOnly.Open(At("target.txt"), {}));

  HostOutputFile first;
  ASSERT_TRUE(first.Open(At("new.txt"), {}));
  EXPECT_FALSE(first.replaced().has_value());
  // The same place, spelt another way, before either file exists.
  HostOutputFile second;
  // Places compare by the directory's device and inode plus the entry's name, so "dir/.." equals
  // the root; "dir/new.txt" shares only the name and is accepted.
  EXPECT_FALSE(second.Open(At("dir/../new.txt"), {}, {first.place()}));
  EXPECT_TRUE(second.Open(At("dir/new.txt"), {}, {first.place()}));
  EXPECT_TRUE(first.Close());
  EXPECT_TRUE(second.Close());
  EXPECT_EQ(Read("target.txt"), "kept\n");
}

}  // namespace
}  // namespace vdx
