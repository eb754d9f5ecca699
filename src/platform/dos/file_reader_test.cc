#include "platform/dos/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/testing/dos_test_tree.h"

namespace vdx {
namespace {

class FileReaderTest : public DosTreeTest {
 protected:
  DosFileLocation Locate(std::string_view path) {
    DosFileLocation location;
    EXPECT_TRUE(DosLocateFile(path, location)) << path;
    return location;
  }
  DosDirLocation LocateDir(std::string_view path) {
    DosDirLocation location;
    EXPECT_TRUE(DosLocateDirectory(path, location)) << path;
    return location;
  }
};

TEST_F(FileReaderTest, ReadsSeeksAndKnowsTheHostFile) {
  tree.Dir("sub");
  tree.File("sub/data.bin", "0123456789");
  ASSERT_EQ(link(tree.Path("sub/data.bin").c_str(), tree.Path("other.bin").c_str()), 0);
  tree.File("copy.bin", "0123456789");
  Map();
  const DosFileLocation data = Locate("C:\\SUB\\DATA.BIN");
  const DosFileLocation other = Locate("c:\\other.bin");
  const DosFileLocation copy = Locate("C:\\COPY.BIN");
  DosReader a, b, c;
  ASSERT_TRUE(a.Open(data));
  ASSERT_TRUE(b.Open(other));
  ASSERT_TRUE(c.Open(copy));
  EXPECT_EQ(a.Id(), b.Id());
  EXPECT_FALSE(a.Id() == c.Id());
  char buf[16] = {};
  EXPECT_EQ(a.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_TRUE(a.Seek(8));
  EXPECT_EQ(a.Read(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(a.Read(buf, sizeof buf), 0);
  a.Close();
  EXPECT_EQ(a.Read(buf, 1), -1);
}

// A reading thread with a descriptor table of its own opens through the
// drive root and its directories as any thread does; the descriptors it
// opens are not in the process's table, and the main thread's are not
// disturbed by them.
TEST_F(FileReaderTest, AThreadWithItsOwnDescriptorTableReadsTheSameFiles) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer builds keep the process's one descriptor table";
#endif
  tree.Dir("sub");
  tree.File("sub/data.bin", "0123456789");
  tree.File("top.txt", "top");
  Map();
  const DosFileLocation top = Locate("C:\\TOP.TXT");
  const DosDirLocation sub = LocateDir("C:\\SUB\\");
  DosReader mainReader;
  ASSERT_TRUE(mainReader.Open(top));

  std::string fromTop, fromSub;
  int ownFd = -1;
  struct stat ownSt = {};
  std::thread reader([&] {
    DosUseOwnDescriptorTable();
    char buf[16] = {};
    DosReader a;
    if (a.Open(top)) fromTop.assign(buf, static_cast<std::size_t>(a.Read(buf, sizeof buf)));
    DosDirReader dir;
    DosReader b;
    if (dir.Open(sub) && b.OpenIn(dir, "DATA.BIN") == DosOpenIn::kOpen) {
      fromSub.assign(buf, static_cast<std::size_t>(b.Read(buf, sizeof buf)));
    }
    // A descriptor of this thread's alone, left open until the thread ends.
    ownFd = openat(AT_FDCWD, tree.Path("sub/data.bin").c_str(), O_RDONLY | O_CLOEXEC);
    fstat(ownFd, &ownSt);
  });
  reader.join();
  EXPECT_EQ(fromTop, "top");
  EXPECT_EQ(fromSub, "0123456789");
  ASSERT_GE(ownFd, 0);
  struct stat st = {};
  EXPECT_TRUE(fstat(ownFd, &st) != 0 || st.st_ino != ownSt.st_ino);
  char buf[8] = {};
  EXPECT_EQ(mainReader.Read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "top");
}

// A read from the cache takes all it asks for or nothing, and leaves the
// position where it was; wrapped host files, which must see every read, get
// none.
TEST_F(FileReaderTest, ReadsFromTheCacheAllOrNothing) {
  tree.File("data.bin", "0123456789");
  Map();
  const DosFileLocation data = Locate("C:\\DATA.BIN");
  HostFiles& installed = ActiveHostFiles();
  SetHostFiles(nullptr);
  DosReader reader;
  ASSERT_TRUE(reader.Open(data));
  char buf[16] = {};
  ASSERT_EQ(reader.Read(buf, sizeof buf), 10);  // now surely in the cache
  ASSERT_TRUE(reader.Seek(0));
  EXPECT_EQ(reader.ReadCached(buf, 16), DosReader::kNotCached);
  EXPECT_EQ(reader.ReadCached(buf, 10), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(reader.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");

  HostFilesWrapper wrapper(PosixHostFiles());
  SetHostFiles(&wrapper);
  EXPECT_EQ(reader.ReadCached(buf, 10), DosReader::kNotCached);
  reader.Close();
  EXPECT_EQ(reader.ReadCached(buf, 10), DosReader::kNotCached);
  SetHostFiles(&installed == &PosixHostFiles() ? nullptr : &installed);
}

TEST_F(FileReaderTest, NotLocatedWithoutTheFile) {
  tree.Dir("sub");
  Map();
  DosFileLocation location;
  EXPECT_FALSE(DosLocateFile("C:\\SUB\\MISSING", location));
  EXPECT_FALSE(DosLocateFile("C:\\NODIR\\FILE", location));
  EXPECT_FALSE(DosReader().Open(location));
}

// What lies at the located place when it is opened decides: a link (also
// one put in place of a directory on the way), a FIFO or a directory is
// refused, and nothing blocks.
TEST_F(FileReaderTest, OpensOnlyARegularFileReachedWithoutLinks) {
  tree.Dir("sub");
  tree.Dir("elsewhere");
  tree.File("sub/file", "inside");
  tree.File("elsewhere/file", "outside");
  tree.File("fifo", "x");
  tree.File("link", "x");
  tree.File("dir", "x");
  Map();
  const DosFileLocation inSub = Locate("C:\\SUB\\FILE");
  const DosFileLocation fifo = Locate("C:\\FIFO");
  const DosFileLocation link = Locate("C:\\LINK");
  const DosFileLocation dir = Locate("C:\\DIR");
  ASSERT_EQ(rename(tree.Path("sub").c_str(), tree.Path("moved").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", tree.Path("sub").c_str()), 0);
  unlink(tree.Path("fifo").c_str());
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  unlink(tree.Path("link").c_str());
  ASSERT_EQ(symlink("elsewhere/file", tree.Path("link").c_str()), 0);
  unlink(tree.Path("dir").c_str());
  tree.Dir("dir");
  for (const DosFileLocation* location : {&inSub, &fifo, &link, &dir}) {
    DosReader reader;
    EXPECT_FALSE(reader.Open(*location)) << location->relative;
  }
}

// A FIFO put in place of a listed file is not even opened: opening it would
// let a writer waiting on it go on, its data lost.
TEST_F(FileReaderTest, NeverOpensAFifoPutInPlaceOfTheFile) {
  tree.File("fifo", "x");
  tree.Dir("sub");
  tree.File("sub/fifo", "x");
  Map();
  const DosFileLocation locations[] = {Locate("C:\\FIFO"), Locate("C:\\SUB\\FIFO")};
  for (const char* name : {"fifo", "sub/fifo"}) {
    ASSERT_EQ(unlink(tree.Path(name).c_str()), 0);
    ASSERT_EQ(mkfifo(tree.Path(name).c_str(), 0600), 0);
  }
  struct Recorder final : HostFilesWrapper {
    Recorder() : HostFilesWrapper(PosixHostFiles()) { SetHostFiles(this); }
    ~Recorder() override { SetHostFiles(nullptr); }
    int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view host) override {
      if ((flags & O_DIRECTORY) == 0) opened.emplace_back(name);
      return HostFilesWrapper::OpenAt(dirFd, name, flags, mode, host);
    }
    int OpenBeneath(int dirFd, const char* relative, int flags, std::string_view host) override {
      opened.emplace_back(relative);
      return HostFilesWrapper::OpenBeneath(dirFd, relative, flags, host);
    }
    std::vector<std::string> opened;
  } recorder;
  for (const DosFileLocation& location : locations) {
    DosReader reader;
    EXPECT_FALSE(reader.Open(location)) << location.relative;
  }
  EXPECT_EQ(recorder.opened, std::vector<std::string>{});
}

// Files opened through their open directory: found from the directory's
// table alone, read as through their full location, and refused like them
// when something else was put in place of the file or of the directory.
TEST_F(FileReaderTest, OpensFilesThroughTheirOpenDirectory) {
  tree.Dir("sub");
  tree.Dir("elsewhere");
  tree.File("sub/Data.bin", "0123456789");
  tree.File("sub/A Long Name.txt", "long");
  tree.File("sub/fifo", "x");
  tree.File("sub/link", "x");
  tree.File("sub/dir", "x");
  tree.File("elsewhere/data.bin", "outside");
  tree.File("top", "at the root");
  Map();
  const DosDirLocation root = LocateDir("C:\\");
  const DosDirLocation sub = LocateDir("C:\\SUB\\");
  unlink(tree.Path("sub/fifo").c_str());
  ASSERT_EQ(mkfifo(tree.Path("sub/fifo").c_str(), 0600), 0);
  unlink(tree.Path("sub/link").c_str());
  ASSERT_EQ(symlink("Data.bin", tree.Path("sub/link").c_str()), 0);
  unlink(tree.Path("sub/dir").c_str());
  tree.Dir("sub/dir");
  tree.File("sub/made later", "new");

  DosDirReader subDir;
  ASSERT_TRUE(subDir.Open(sub));
  char buf[16] = {};
  DosReader reader;
  ASSERT_EQ(reader.OpenIn(subDir, "data.bin"), DosOpenIn::kOpen);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  DosReader same;
  ASSERT_TRUE(same.Open(Locate("C:\\SUB\\DATA.BIN")));
  EXPECT_EQ(reader.Id(), same.Id());
  ASSERT_EQ(reader.OpenIn(subDir, "ALONGN~1.TXT"), DosOpenIn::kOpen);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 4);
  for (const char* name : {"FIFO", "LINK", "DIR"}) {
    EXPECT_EQ(reader.OpenIn(subDir, name), DosOpenIn::kNotOpenable) << name;
  }
  EXPECT_EQ(reader.OpenIn(subDir, "MADELA~1"), DosOpenIn::kNotInTable);
  EXPECT_EQ(reader.OpenIn(subDir, "NOSUCH"), DosOpenIn::kNotInTable);

  DosDirReader rootDir;
  ASSERT_TRUE(rootDir.Open(root));
  ASSERT_EQ(reader.OpenIn(rootDir, "TOP"), DosOpenIn::kOpen);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 11);

  DosFileLocation found;
  EXPECT_TRUE(DosFindInDirectory(sub, "DATA.BIN", found));
  EXPECT_EQ(found.relative, "sub/Data.bin");
  EXPECT_FALSE(DosFindInDirectory(sub, "MADELA~1", found));

  // The directory itself replaced by a link: neither it nor its files open.
  subDir.Close();
  ASSERT_EQ(rename(tree.Path("sub").c_str(), tree.Path("moved").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", tree.Path("sub").c_str()), 0);
  EXPECT_FALSE(subDir.Open(sub));
  EXPECT_EQ(reader.OpenIn(subDir, "DATA.BIN"), DosOpenIn::kNotOpenable);
}

// A subdirectory located below its parent's location is the one its whole
// path names; one that is not there is not located.
TEST_F(FileReaderTest, LocatesASubdirectoryBelowItsParent) {
  tree.Dir("Long Directory");
  tree.Dir("Long Directory/inner");
  tree.File("Long Directory/inner/file", "x");
  Map();
  const DosDirLocation root = LocateDir("C:\\");
  DosDirLocation outer, inner;
  ASSERT_TRUE(DosLocateSubdirectory(root, "LONGDI~1", outer));
  ASSERT_TRUE(DosLocateSubdirectory(outer, "INNER", inner));
  const DosDirLocation whole = LocateDir("C:\\LONGDI~1\\INNER\\");
  EXPECT_EQ(inner.relative, "Long Directory/inner/");
  EXPECT_EQ(inner.relative, whole.relative);
  EXPECT_EQ(inner.node, whole.node);
  EXPECT_EQ(inner.rootFd, whole.rootFd);
  DosDirReader dir;
  ASSERT_TRUE(dir.Open(inner));
  DosReader reader;
  EXPECT_EQ(reader.OpenIn(dir, "FILE"), DosOpenIn::kOpen);
  DosDirLocation missing;
  EXPECT_FALSE(DosLocateSubdirectory(outer, "NOSUCH", missing));
  EXPECT_FALSE(DosLocateSubdirectory(missing, "INNER", missing));
}

// A directory kept by its node alone: located below its parent's node as
// below its parent's location, and located again from the tables the same
// as its whole path locates it, until the tables no longer lead to it.
TEST_F(FileReaderTest, ADirectoryKeptByItsNodeIsLocatedAgainFromTheTables) {
  tree.Dir("Long Directory");
  tree.Dir("Long Directory/inner");
  tree.File("Long Directory/inner/file", "x");
  Map();
  const DosDirLocation root = LocateDir("C:\\");
  std::uint32_t outer = kNoDirNode;
  std::uint32_t inner = kNoDirNode;
  ASSERT_TRUE(DosLocateSubdirectoryNode(root.node, "LONGDI~1", outer));
  ASSERT_TRUE(DosLocateSubdirectoryNode(outer, "inner", inner));
  const struct {
    std::uint32_t node;
    const char* path;
  } cases[] = {{root.node, "C:\\"}, {outer, "C:\\LONGDI~1\\"}, {inner, "C:\\LONGDI~1\\INNER\\"}};
  for (const auto& c : cases) {
    const DosDirLocation whole = LocateDir(c.path);
    DosDirLocation again;
    ASSERT_TRUE(DosRelocateDirectory(c.node, again)) << c.path;
    EXPECT_EQ(again.node, whole.node) << c.path;
    EXPECT_EQ(again.relative, whole.relative) << c.path;
    EXPECT_EQ(again.drive, whole.drive) << c.path;
    EXPECT_EQ(again.rootFd, whole.rootFd) << c.path;
  }
  DosDirLocation again;
  ASSERT_TRUE(DosRelocateDirectory(inner, again));
  DosDirReader dir;
  ASSERT_TRUE(dir.Open(again));
  DosReader reader;
  EXPECT_EQ(reader.OpenIn(dir, "FILE"), DosOpenIn::kOpen);

  std::uint32_t missing = 0;
  EXPECT_FALSE(DosLocateSubdirectoryNode(outer, "NOSUCH", missing));
  EXPECT_EQ(missing, kNoDirNode);
  EXPECT_FALSE(DosLocateSubdirectoryNode(kNoDirNode, "INNER", missing));
  EXPECT_EQ(missing, kNoDirNode);
  EXPECT_FALSE(DosRelocateDirectory(kNoDirNode, again));
  EXPECT_EQ(again.rootFd, -1);

  // A directory made since its parent was listed is found by listing the
  // parent again; one renamed since is then no longer reached.
  ASSERT_EQ(
      rename(tree.Path("Long Directory/inner").c_str(), tree.Path("Long Directory/moved").c_str()),
      0);
  tree.Dir("Long Directory/later");
  std::uint32_t later = kNoDirNode;
  ASSERT_TRUE(DosLocateSubdirectoryNode(outer, "LATER", later));
  ASSERT_TRUE(DosRelocateDirectory(later, again));
  EXPECT_EQ(again.relative, "Long Directory/later/");
  EXPECT_FALSE(DosRelocateDirectory(inner, again));
  EXPECT_EQ(again.rootFd, -1);
}

// Wrapped host files see the full host path of a file opened through its
// directory, and a FIFO put in place of it is never opened.
TEST_F(FileReaderTest, OpeningThroughTheDirectoryNamesTheHostFile) {
  tree.Dir("sub");
  tree.File("sub/file", "bytes");
  tree.File("sub/fifo", "x");
  Map();
  const DosDirLocation sub = LocateDir("C:\\SUB\\");
  ASSERT_EQ(unlink(tree.Path("sub/fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("sub/fifo").c_str(), 0600), 0);
  struct Recorder final : HostFilesWrapper {
    Recorder() : HostFilesWrapper(PosixHostFiles()) { SetHostFiles(this); }
    ~Recorder() override { SetHostFiles(nullptr); }
    int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view host) override {
      if ((flags & O_DIRECTORY) == 0) opened.emplace_back(host);
      return HostFilesWrapper::OpenAt(dirFd, name, flags, mode, host);
    }
    std::int64_t Read(int fd, void* buffer, std::size_t count, std::string_view host) override {
      read.emplace_back(host);
      return HostFilesWrapper::Read(fd, buffer, count, host);
    }
    std::vector<std::string> opened;
    std::vector<std::string> read;
  } recorder;
  DosDirReader dir;
  ASSERT_TRUE(dir.Open(sub));
  DosReader reader;
  EXPECT_EQ(reader.OpenIn(dir, "FIFO"), DosOpenIn::kNotOpenable);
  ASSERT_EQ(reader.OpenIn(dir, "FILE"), DosOpenIn::kOpen);
  char buf[8];
  EXPECT_EQ(reader.Read(buf, sizeof buf), 5);
  const std::string path = tree.Path("sub/file");
  EXPECT_EQ(recorder.opened, std::vector<std::string>{path});
  ASSERT_FALSE(recorder.read.empty());
  EXPECT_EQ(recorder.read.front(), path);
}

// Directories far below the drive root, whose host paths are longer than the
// host takes in one call (PATH_MAX): they are located, located again from
// their node, listed and opened, and so are their files.
TEST_F(FileReaderTest, OpensFilesBelowPathsLongerThanTheHostTakesAtOnce) {
  constexpr int kLevels = 30;
  const std::string name(200, 'n');
  int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kLevels && fd >= 0; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  const int file = openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, "bottom", 6), 6);
  close(file);
  close(fd);
  Map();

  DosDirLocation dir = LocateDir("C:\\");
  for (int i = 0; i < kLevels; ++i) {
    DosDirLocation sub;
    ASSERT_TRUE(DosLocateSubdirectory(dir, "NNNNNN~1", sub)) << i;
    dir = sub;
  }
  EXPECT_EQ(dir.relative.size(), kLevels * (name.size() + 1));
  EXPECT_GT(dir.relative.size(), static_cast<std::size_t>(PATH_MAX));
  DosDirLocation again;
  ASSERT_TRUE(DosRelocateDirectory(dir.node, again));
  EXPECT_EQ(again.relative, dir.relative);

  char buf[8] = {};
  DosFileLocation location;
  ASSERT_TRUE(DosLocateInDirectory(dir, "DEEP.TXT", location));
  DosReader reader;
  ASSERT_TRUE(reader.Open(location));
  EXPECT_EQ(reader.Read(buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "bottom");
  DosDirReader open;
  ASSERT_TRUE(open.Open(again));
  DosReader throughDir;
  EXPECT_EQ(throughDir.OpenIn(open, "DEEP.TXT"), DosOpenIn::kOpen);
}

}  // namespace
}  // namespace vdx
