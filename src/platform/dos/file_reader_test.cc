#include "platform/dos/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

}  // namespace
}  // namespace vdx
