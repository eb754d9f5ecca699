#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

#include "platform/testing/dos_test_tree.h"

namespace vdx {
namespace {

class DrivesTest : public DosTreeTest {};

TEST_F(DrivesTest, RefusesBadMappings) {
  tree.Dir("x");
  tree.Dir("x/inner");
  tree.Dir("y");
  tree.File("file");
  ASSERT_EQ(symlink("x", tree.Path("link-to-x").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> drives;
  } cases[] = {
      {"drive A", {{0, "x"}}},
      {"drive B", {{1, "x"}}},
      {"beyond Z", {{26, "x"}}},
      {"missing directory", {{2, "nothing"}}},
      {"a file", {{2, "file"}}},
      {"nested", {{2, "x"}, {3, "x/inner"}}},
      {"nested the other way", {{4, "x/inner"}, {3, "x"}}},
      {"the same twice", {{2, "x"}, {3, "x"}}},
      {"the same through a link", {{2, "x"}, {5, "link-to-x"}}},
      {"the tree and everything in it", {{2, ""}, {3, "y"}}},
  };
  for (const Case& c : cases) {
    std::vector<DriveMapping> mappings;
    for (auto& [drive, rel] : c.drives)
      mappings.push_back({drive, rel.empty() ? tree.root() : tree.Path(rel)});
    std::string error;
    EXPECT_FALSE(DosMapDrives(mappings, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(DosGetCurDir(3), "") << c.what;  // nothing stays mapped
  }
}

// A bind mount shows a directory under a second path that no resolving of
// names leads back to the first: two drives on it would list every file of
// its root twice, each name the other's "duplicate", and deleting either
// would delete both. They are refused; a bind of a directory below another
// drive's root is allowed (the scan enters each directory once).
TEST_F(DrivesTest, RefusesTwoDrivesOnOneDirectoryThroughABindMount) {
  tree.Dir("x");
  tree.Dir("x/inner");
  tree.Dir("bind");
  tree.Dir("bind-inner");
  if (mount(tree.Path("x").c_str(), tree.Path("bind").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount here";
  }
  ASSERT_EQ(mount(tree.Path("x/inner").c_str(), tree.Path("bind-inner").c_str(), nullptr, MS_BIND,
                  nullptr),
            0);
  std::string error;
  EXPECT_FALSE(DosMapDrives({{2, tree.Path("x")}, {3, tree.Path("bind")}}, error));
  EXPECT_NE(error.find("Drives C: and D: overlap"), std::string::npos) << error;
  EXPECT_EQ(DosGetCurDir(3), "");
  error.clear();
  EXPECT_TRUE(DosMapDrives({{2, tree.Path("x")}, {3, tree.Path("bind-inner")}}, error)) << error;
  DosUnmapDrives();
  umount2(tree.Path("bind-inner").c_str(), MNT_DETACH);
  umount2(tree.Path("bind").c_str(), MNT_DETACH);
}

TEST_F(DrivesTest, LaterMappingOfALetterReplacesTheEarlier) {
  tree.Dir("x");
  tree.Dir("y");
  tree.File("y/only-in-y");
  Map({{2, "x"}, {3, "x/"}, {3, "y"}});
  EXPECT_EQ(Names("D:\\*.*"), (std::vector<std::string>{"ONLY-I~1"}));
}

// The descriptor table's room, from /proc/self/status; 0 when not shown.
long DescriptorTableSize() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long size = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "FDSize: %ld", &size) == 1) break;
  }
  std::fclose(status);
  return size;
}

// Mapping the drives makes the descriptor table large at once, before any
// worker opens a directory, so that it never has to grow while threads run.
// Checked in a child, whose table starts at the size its open descriptors
// need, whatever tests ran before in this process.
TEST_F(DrivesTest, MappingDrivesMakesRoomForTheWorkersDescriptors) {
  tree.Dir("d");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = DescriptorTableSize();
    std::string error;
    const bool mapped = DosMapDrives({{2, tree.Path("d")}}, error);
    const long after = DescriptorTableSize();
    // As much as the process may open, up to 4,096.
    struct rlimit lim;
    long room = 4096;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
      room = static_cast<long>(lim.rlim_cur);
    }
    _exit(!mapped ? 3 : before >= room ? 2 : after >= room ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "the table is this large from the start";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DrivesTest, DrivesExistExactlyAsMapped) {
  tree.Dir("d");
  tree.Dir("f");
  Map({{5, "f"}, {3, "d"}});
  // Outside every drive: the lowest drive at its root.
  EXPECT_EQ(DosGetDrive(), 3);
  for (int drive = 0; drive < 26; ++drive) {
    DosSetDrive(drive);
    bool mapped = drive == 3 || drive == 5;
    EXPECT_EQ(DosGetDrive() == drive, mapped) << drive;
    EXPECT_EQ(DosGetCurDir(drive + 1).empty(), !mapped) << drive;
    EXPECT_EQ(DosGetDiskFree(drive + 1).sectorsPerCluster == 0xFFFF, !mapped) << drive;
  }
}

TEST_F(DrivesTest, StartsWhereTheProcessStands) {
  tree.Dir("other");
  tree.Dir("tree");
  tree.Dir("tree/Long Folder Name");
  tree.Dir("tree/Long Folder Name/inner");
  tree.File("tree/Long Folder Name/inner/x.txt");
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(tree.Path("tree/Long Folder Name/inner").c_str()), 0);
  std::string error;
  bool mapped = DosMapDrives({{2, tree.Path("other")}, {7, tree.Path("tree")}}, error);
  ASSERT_EQ(chdir(saved), 0);
  std::free(saved);
  ASSERT_TRUE(mapped) << error;
  EXPECT_EQ(DosGetDrive(), 7);
  EXPECT_EQ(DosGetCurDir(0), "H:\\LONGFO~1\\INNER");
  EXPECT_EQ(DosGetCurDir(3), "C:\\");
  // The start directory is a real current directory: relative paths work.
  EXPECT_EQ(EntryHostPath("x.txt"), tree.Path("tree/Long Folder Name/inner/x.txt"));
  EXPECT_TRUE(DosChDir(".."));
  EXPECT_EQ(DosGetCurDir(0), "H:\\LONGFO~1");
}

TEST_F(DrivesTest, WithoutMappingsDriveCIsTheWorkingDirectory) {
  tree.Dir("here");
  tree.File("here/marker");
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(tree.Path("here").c_str()), 0);
  std::string error;
  bool mapped = DosMapDrives({}, error);
  ASSERT_EQ(chdir(saved), 0);
  std::free(saved);
  ASSERT_TRUE(mapped) << error;
  EXPECT_EQ(DosGetDrive(), 2);
  EXPECT_EQ(DosGetCurDir(0), "C:\\");
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"MARKER"}));
}

TEST_F(DrivesTest, ChangeDirectoryForms) {
  tree.Dir("sub");
  tree.Dir("sub/inner");
  tree.Dir("Other Dir");
  tree.File("sub/file.txt");
  Map();
  struct Step {
    const char* path;
    bool ok;
    const char* after;
  } steps[] = {
      {"C:\\SUB", true, "C:\\SUB"},
      {"C:", true, "C:\\SUB"},
      {"C:\\", true, "C:\\"},
      {"C:\\SUB\\", true, "C:\\SUB"},
      {"inner", true, "C:\\SUB\\INNER"},
      {"..", true, "C:\\SUB"},
      {".", true, "C:\\SUB"},
      {"\\", true, "C:\\"},
      {"c:/sub/./inner/..", true, "C:\\SUB"},
      {"..\\OTHERD~1", true, "C:\\OTHERD~1"},
      {"C:\\SUB\\INNER\\", true, "C:\\SUB\\INNER"},
      {"C:\\SUB\\", true, "C:\\SUB"},
      {"C:\\SUB\\FILE.TXT", false, "C:\\SUB"},
      {"C:\\NOPE", false, "C:\\SUB"},
      {"C:\\..", false, "C:\\SUB"},
      {"NOPE\\INNER", false, "C:\\SUB"},
      {"Q:\\", false, "C:\\SUB"},
      {"C:\\SUB\\INNER\\*", false, "C:\\SUB"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(DosChDir(s.path), s.ok) << s.path;
    EXPECT_EQ(DosGetCurDir(0), s.after) << s.path;
  }
}

TEST_F(DrivesTest, EachDriveKeepsItsOwnCurrentDirectory) {
  tree.Dir("c");
  tree.Dir("c/one");
  tree.Dir("d");
  tree.Dir("d/two");
  Map({{2, "c"}, {3, "d"}});
  EXPECT_TRUE(DosChDir("C:\\ONE"));
  EXPECT_TRUE(DosChDir("D:TWO"));
  EXPECT_EQ(DosGetDrive(), 2);
  EXPECT_EQ(DosGetCurDir(3), "C:\\ONE");
  EXPECT_EQ(DosGetCurDir(4), "D:\\TWO");
  DosSetDrive(3);
  EXPECT_EQ(DosGetCurDir(0), "D:\\TWO");
  EXPECT_EQ(Names("..\\*.*"), (std::vector<std::string>{"TWO"}));
}

TEST_F(DrivesTest, DirectoryThatCannotBeEnteredLeavesTheCurrentOne) {
  tree.Dir("a");
  tree.Dir("a/gone");
  tree.Dir("a/swapped");
  Map();
  ASSERT_TRUE(DosChDir("C:\\A"));
  EXPECT_EQ(Names("*.*").size(), 4u);
  ASSERT_EQ(rmdir(tree.Path("a/gone").c_str()), 0);
  ASSERT_EQ(rmdir(tree.Path("a/swapped").c_str()), 0);
  ASSERT_EQ(symlink("/", tree.Path("a/swapped").c_str()), 0);
  for (const char* path : {"C:\\A\\GONE", "C:\\A\\SWAPPED", "GONE", "SWAPPED"}) {
    EXPECT_FALSE(DosChDir(path)) << path;
    EXPECT_EQ(DosGetCurDir(0), "C:\\A") << path;
  }
}

TEST_F(DrivesTest, WalkStepsWorkFromTheHeldDirectoryNotFromTheRoot) {
  // Stepping into a child and back goes through the directories already
  // open, so renaming an ancestor on the host in the middle of a walk does
  // not lose the walk.
  tree.Dir("a");
  tree.Dir("a/b");
  tree.Dir("a/b/c");
  Map();
  ASSERT_TRUE(DosChDir("C:\\A"));
  EXPECT_EQ(Names("*.*").size(), 3u);
  ASSERT_EQ(rename(tree.Path("a").c_str(), tree.Path("renamed").c_str()), 0);
  EXPECT_TRUE(DosChDir("C:\\A\\B"));
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{".", "..", "C"}));
  EXPECT_TRUE(DosChDir("C:\\A\\B\\C"));
  EXPECT_TRUE(DosChDir("C:\\A\\B\\"));
  EXPECT_TRUE(DosChDir("C:\\A\\"));
  EXPECT_EQ(DosGetCurDir(0), "C:\\A");
  EXPECT_TRUE(DosChDir("C:\\"));
  // Resolved afresh from the root, the old name is gone.
  EXPECT_FALSE(DosChDir("C:\\A\\B"));
  EXPECT_EQ(DosGetCurDir(0), "C:\\");
}

// A drive mapped at the root of a file system shows the host's figures.
TEST_F(DrivesTest, FreeSpaceOfAFileSystemRootFromTheHost) {
  tree.Dir("fs");
  if (mount("none", tree.Path("fs").c_str(), "tmpfs", 0, "size=8m") != 0) {
    GTEST_SKIP() << "cannot mount here";
  }
  tree.File("fs/file", std::string(5000, 'x'));
  Map({{2, "fs"}});
  struct statvfs vfs;
  ASSERT_EQ(statvfs(tree.Path("fs").c_str(), &vfs), 0);
  DiskFree free = DosGetDiskFree(0);
  std::uint64_t spc = vfs.f_frsize / 512 == 0 ? 1 : vfs.f_frsize / 512;
  EXPECT_EQ(free.bytesPerSector, 512u);
  EXPECT_EQ(free.sectorsPerCluster, spc);
  EXPECT_EQ(free.totalClusters, vfs.f_blocks * vfs.f_frsize / (512 * spc));
  EXPECT_EQ(free.availableClusters, vfs.f_bavail * vfs.f_frsize / (512 * spc));
  EXPECT_EQ(DosGetDiskFree(3).totalClusters, free.totalClusters);
  EXPECT_EQ(DosGetDiskFree(4).sectorsPerCluster, 0xFFFFu);
  EXPECT_EQ(DosGetDiskFree(1).sectorsPerCluster, 0xFFFFu);
  DosUnmapDrives();
  umount2(tree.Path("fs").c_str(), MNT_DETACH);
}

// A drive mapped to a directory below its file system's root is that
// directory: its used clusters are its own tree's, and during a scan the
// figures wait for the whole count.
TEST_F(DrivesTest, FreeSpaceOfASubdirectoryCountsItsOwnTree) {
  tree.File("a", std::string(10000, 'a'));
  tree.File("empty");
  tree.Dir("sub");
  tree.File("sub/b", std::string(1, 'b'));
  Map();
  struct statvfs vfs;
  ASSERT_EQ(statvfs(tree.root().c_str(), &vfs), 0);
  const std::uint64_t spc = vfs.f_frsize / 512 == 0 ? 1 : vfs.f_frsize / 512;
  const std::uint64_t cluster = 512 * spc;
  auto clustersOf = [cluster](const std::string& path, bool dir) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    std::uint64_t n = (static_cast<std::uint64_t>(st.st_size) + cluster - 1) / cluster;
    return dir && n == 0 ? 1 : n;
  };
  const std::uint64_t used = clustersOf(tree.root(), true) + clustersOf(tree.Path("a"), false) +
                             clustersOf(tree.Path("empty"), false) +
                             clustersOf(tree.Path("sub"), true) +
                             clustersOf(tree.Path("sub/b"), false);
  DosBeginScan(1u << 2);
  // During a scan the question does not wait: it tells whether the count
  // has ended; a question that waits gives its end.
  DiskFree free = DosGetDiskFree(0);
  if (!free.complete) {
    EXPECT_LE(free.totalClusters - free.availableClusters, used);
  }
  free = DosGetDiskFree(0, -1);
  DosEndScan();
  EXPECT_TRUE(free.complete);
  EXPECT_EQ(free.sectorsPerCluster, spc);
  EXPECT_EQ(free.totalClusters - free.availableClusters, used);
  // The host's free space moves while other processes write (a parallel
  // build or test run), so it is compared loosely: 1 GiB either way.
  EXPECT_NEAR(static_cast<double>(free.availableClusters),
              static_cast<double>(vfs.f_bavail * vfs.f_frsize / cluster),
              static_cast<double>((std::uint64_t{1} << 30) / cluster));
  // Outside a scan the finished count stands, less what is deleted. Total and
  // free come from one query, so their difference does not depend on it.
  free = DosGetDiskFree(3);
  EXPECT_EQ(free.totalClusters - free.availableClusters, used);
  const std::uint64_t aClusters = clustersOf(tree.Path("a"), false);
  ASSERT_TRUE(DosDelete("C:\\A"));
  free = DosGetDiskFree(3);
  EXPECT_EQ(free.totalClusters - free.availableClusters, used - aClusters);
}

// The directory walk of the program: change into each subdirectory by its
// full path, list it, and change back to the parent by the parent's path
// with a trailing backslash.
void Walk(const std::string& parentPath, const std::string& name, std::set<std::string>& files,
          int& dirs) {
  std::string path = parentPath + name;
  ASSERT_TRUE(DosChDir(path)) << path;
  ++dirs;
  path += '\\';
  std::string cur = DosGetCurDir(0);
  EXPECT_EQ(cur.back() == '\\' ? cur : cur + "\\", path);
  FindRecord rec;
  for (bool ok = DosFindFirst("*.*", 0x16, rec); ok; ok = DosFindNext(rec)) {
    std::string entry = rec.name;
    if ((rec.attrib & kAttrDirectory) != 0) {
      if (entry == "." || entry == "..") continue;
      Walk(path, entry, files, dirs);
    } else {
      EXPECT_TRUE(files.insert(EntryHostPath(path + entry)).second) << path + entry;
    }
  }
  EXPECT_TRUE(DosChDir(parentPath.empty() ? path : parentPath)) << parentPath;
}

TEST_F(DrivesTest, WalkFindsEveryFileOnce) {
  std::set<std::string> expected;
  std::function<void(const std::string&, int)> make = [&](const std::string& rel, int depth) {
    for (int i = 0; i < 4; ++i) {
      std::string file = rel + "File number " + std::to_string(i) + ".data";
      tree.File(file);
      expected.insert(tree.Path(file));
    }
    tree.File(rel + ".hidden");
    expected.insert(tree.Path(rel + ".hidden"));
    if (depth == 0) return;
    for (int i = 0; i < 3; ++i) {
      std::string dir = rel + "Sub folder " + std::to_string(i);
      tree.Dir(dir);
      make(dir + "/", depth - 1);
    }
  };
  make("", 3);
  Map();
  std::set<std::string> files;
  int dirs = 0;
  Walk("", "C:", files, dirs);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(dirs, 1 + 3 + 9 + 27);
  EXPECT_EQ(DosGetCurDir(0), "C:\\");
}

TEST_F(DrivesTest, PathsLongerThanTheHostLimit) {
  // Deeper than PATH_MAX, and deeper than the levels whose descriptors are
  // kept open.
  std::string rel;
  std::string dosPath = "C:";
  const int kDepth = 220;
  char* saved = getcwd(nullptr, 0);
  for (int i = 0; i < kDepth; ++i) {
    std::string name = "directory level " + std::to_string(1000 + i);
    int parent = open(rel.empty() ? tree.root().c_str() : ".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parent, 0);
    ASSERT_EQ(mkdirat(parent, name.c_str(), 0755), 0);
    ASSERT_EQ(fchdir(parent), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    close(parent);
    rel += (rel.empty() ? "" : "/") + name;
  }
  int fd = open("bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(fd, "deep", 4), 4);
  close(fd);
  ASSERT_EQ(chdir(saved), 0);
  std::free(saved);
  ASSERT_GT(tree.Path(rel).size(), 4096u);
  Map();

  std::vector<std::string> names;
  for (int i = 0; i < kDepth; ++i) {
    std::vector<std::string> here = Names("*.*");
    ASSERT_EQ(here.size(), i == 0 ? 1u : 3u);
    std::string child = here.back();
    ASSERT_TRUE(DosChDir(dosPath + "\\" + child)) << i;
    dosPath += "\\" + child;
    names.push_back(child);
  }
  EXPECT_EQ(DosGetCurDir(0), dosPath);
  int handle = DosOpenRead("BOTTOM.TXT");
  ASSERT_GE(handle, 0);
  char buf[8];
  EXPECT_EQ(DosRead(handle, buf, sizeof buf), 4);
  DosClose(handle);
  EXPECT_EQ(EntryHostPath("BOTTOM.TXT"), tree.Path(rel + "/bottom.txt"));
  // Back up level by level, the way the walk returns.
  for (int i = kDepth - 1; i >= 0; --i) {
    std::string parent = dosPath.substr(0, dosPath.rfind('\\') + 1);
    ASSERT_TRUE(DosChDir(parent)) << i;
    dosPath.resize(parent.size() - 1);
    EXPECT_EQ(DosGetCurDir(0), i == 0 ? "C:\\" : dosPath);
    if (i % 50 == 0) {
      EXPECT_EQ(Names("*.*").size(), i == 0 ? 1u : 3u);
    }
  }
  // And straight to the bottom again in one step, then a file there by its
  // full path from the root.
  std::string full = "C:";
  for (const std::string& n : names) full += "\\" + n;
  ASSERT_TRUE(DosChDir(full));
  EXPECT_TRUE(DosChDir("\\"));
  EXPECT_TRUE(DosPathExists(full + "\\BOTTOM.TXT"));
}

}  // namespace
}  // namespace vdx
