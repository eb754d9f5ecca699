/*
 * Exercises the DOS-style file calls against a real directory tree on the host, and checks results
 * both through those calls and by looking at the host files directly. A typical test fills `tree`,
 * calls `Map()`, and then works with DOS paths. Several tests first take a listing and then alter
 * the tree behind the mapping's back, so the calls have to notice what is on the disk now. The
 * fixture for injected failures instead puts hooks into a test backend, which refuse opens, reads,
 * writes or deletes by host path. Process-wide state such as resource limits, signal actions and
 * handlers has to be put back before a test ends.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/dos_test_tree.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class FilesTest : public DosTreeTest {};

TEST_F(FilesTest, ReadSeekTellLength) {
  tree.File("data.bin", "0123456789");
  Map();
  int h = DosOpenRead("C:\\DATA.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(DosFileLength(h), 10);
  char buf[16] = {};
  EXPECT_EQ(DosRead(h, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(DosTell(h), 4);
  // Seeking to 8 in a file of 10 bytes leaves two, so a request for 16 returns 2, and the next
  // returns 0 for the end of the file.
  EXPECT_TRUE(DosSeek(h, 8));
  EXPECT_EQ(DosRead(h, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(DosRead(h, buf, sizeof buf), 0);
  DosClose(h);
  // A closed handle gives -1, which keeps a bad handle distinct from the 0 that means end of file.
  EXPECT_EQ(DosRead(h, buf, 1), -1);
  EXPECT_EQ(DosOpenRead("C:\\MISSING"), -1);
  EXPECT_EQ(DosLastError(), DosError::kNotFound);
  EXPECT_EQ(DosOpenRead("C:\\"), -1);
}

TEST_F(FilesTest, OpensNothingButRegularFilesAndNeverBlocks) {
  // These two begin as regular files so that the listing gives them short names; they change type
  // only afterwards.
  tree.File("fifo");
  tree.File("link");
  tree.File("target", "secret");
  tree.Dir("dir");
  Map();
  // Four entries: two files to be swapped, the target and the directory. The root reports no "."
  // or "..", so none are counted.
  EXPECT_EQ(Names("*.*").size(), 4u);
  // Replaced on the host after the listing.
  ASSERT_EQ(unlink(tree.Path("fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(unlink(tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("target", tree.Path("link").c_str()), 0);
  // Opening a FIFO that has no peer would normally block, so a wrong open here shows up as a
  // hanging test and not just as a failed check.
  for (const char* path : {"FIFO", "LINK"}) {
    EXPECT_EQ(DosOpenRead(path), -1) << path;
    EXPECT_EQ(DosLastError(), DosError::kNotRegular) << path;
    EXPECT_EQ(DosOpenStream(path, "rb"), nullptr) << path;
    EXPECT_EQ(DosOpenStream(path, "wt"), nullptr) << path;
    EXPECT_EQ(DosOpenStream(path, "at"), nullptr) << path;
  }
  EXPECT_EQ(DosOpenRead("DIR"), -1);
  // "wt" through the link would have emptied the target, so its unchanged content shows that no
  // write open followed the link.
  EXPECT_EQ(tree.Read("target"), "secret");
}

// Records the host names every open is asked for.
class OpenRecorder final : public HostFilesWrapper {
 public:
  // Recording lasts as long as the object lives, so it is created only after the tree is prepared
  // and listed.
  OpenRecorder() : HostFilesWrapper(PosixHostFiles()) { SetHostFiles(this); }
  ~OpenRecorder() override { SetHostFiles(nullptr); }
  // The name is noted before the call is passed on, so an open that the host refuses is recorded
  // too.
  int OpenAt(int dirFd, const char* name, int flags, int mode, std::string_view hostPath) override {
    opened.emplace_back(name);
    return HostFilesWrapper::OpenAt(dirFd, name, flags, mode, hostPath);
  }
  std::vector<std::string> opened;
};

TEST_F(FilesTest, NeverOpensWhatIsNotARegularFile) {
  // A FIFO is not even opened: that alone would let a writer waiting on it
  // go on, its data lost. The same holds for a socket and a directory.
  tree.File("fifo");
  // A regular placeholder, listed under this name before a socket takes its place.
  tree.File("sock");
  tree.File("link");
  tree.File("target", "secret");
  tree.Dir("dir");
  Map();
  ASSERT_EQ(Names("*.*").size(), 5u);
  ASSERT_EQ(unlink(tree.Path("fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(unlink(tree.Path("sock").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = tree.Path("sock");
  // Strictly less, because `copy` writes no terminating zero: the byte after the path must be one
  // that the initialiser already cleared.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  // Binding creates the socket's entry in the file system and fails if the name is taken, which is
  // why the placeholder is unlinked first.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(unlink(tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("target", tree.Path("link").c_str()), 0);
  OpenRecorder recorder;
  for (const char* path : {"FIFO", "SOCK", "LINK", "DIR"}) {
    EXPECT_EQ(DosOpenRead(path), -1) << path;
    EXPECT_EQ(DosOpenStream(path, "rb"), nullptr) << path;
    EXPECT_EQ(DosOpenStream(path, "wt"), nullptr) << path;
    EXPECT_EQ(DosOpenStream(path, "at"), nullptr) << path;
  }
  close(sock);
  // An empty record means the refusals came without a single `OpenAt`, not from an open that was
  // then checked and closed.
  EXPECT_EQ(recorder.opened, std::vector<std::string>{});
  EXPECT_EQ(tree.Read("target"), "secret");
  // The counter-check: a regular file gives exactly one recorded open, so the empty record above
  // cannot come from a recorder that was never called.
  const int h = DosOpenRead("TARGET");
  EXPECT_GE(h, 0);
  DosClose(h);
  EXPECT_EQ(recorder.opened, std::vector<std::string>{"target"});
}

TEST_F(FilesTest, HundredsOfHandlesAtOnce) {
  const int kFiles = 400;
  // Each file holds its own number, F399 the text "399", so a handle that led to the wrong file
  // would be noticed.
  for (int i = 0; i < kFiles; ++i) tree.File("f" + std::to_string(i), std::to_string(i));
  Map();
  std::vector<int> handles;
  for (int i = 0; i < kFiles; ++i) {
    handles.push_back(DosOpenRead("F" + std::to_string(i)));
    ASSERT_GE(handles.back(), 0) << i;
  }
  // Read and closed in reverse order of opening, while the lower-numbered handles are still open,
  // so closing one must not disturb the others.
  for (int i = kFiles - 1; i >= 0; --i) {
    char buf[8];
    std::int64_t n = DosRead(handles[i], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), std::to_string(i));
    DosClose(handles[i]);
  }
}

TEST_F(FilesTest, AttributesExistenceAndWriteAccess) {
  tree.File("plain");
  tree.File("ro", "", 0444);
  tree.File(".hidden");
  tree.Dir("dir");
  // Made before the mapping, so unlike a link swapped in later it never gets an entry, and the
  // table expects -1 for it.
  ASSERT_EQ(symlink("plain", tree.Path("link").c_str()), 0);
  Map();
  // The attribute is a sum of DOS bits: 0x21 is archive 0x20 plus read-only 0x01, 0x22 is archive
  // plus hidden 0x02, and 0x10 is a directory. -1 stands for a path that leads nowhere.
  struct Case {
    const char* path;
    int attrib;
    bool canWrite;
  } cases[] = {
      {"C:\\PLAIN", 0x20, true},    {"plain", 0x20, true},      {"C:/RO", 0x21, false},
      {"C:\\HIDDEN~1", 0x22, true}, {"C:\\DIR", 0x10, true},    {"C:\\DIR\\", 0x10, true},
      {"C:\\DIR\\..", 0x10, true},  {"C:\\", 0x10, true},       {"C:\\LINK", -1, false},
      {"C:\\NONE", -1, false},      {"C:\\NONE\\X", -1, false}, {"Q:\\PLAIN", -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosGetAttrib(c.path), c.attrib) << c.path;
    EXPECT_EQ(DosPathExists(c.path), c.attrib >= 0) << c.path;
    EXPECT_EQ(DosCanWrite(c.path), c.canWrite) << c.path;
  }
}

TEST_F(FilesTest, FileInfoIsReadFromTheDiskNow) {
  // Everything starts as a regular file of three bytes, including the names that later become a
  // link, a FIFO or a directory, so the listing knows them all as files.
  for (const char* name : {"same", "longer", "touched", "link", "fifo", "gone", "dir"}) {
    tree.File(name, "abc");
  }
  Map();
  FindRecord listed;
  // The search lists the whole directory before it filters by pattern, so one search for SAME is
  // enough to record the other names as well. Its packed time is the reference for the table
  // below.
  ASSERT_TRUE(DosFindFirst("SAME", 0, listed));
  // Changed on the host after the listing.
  tree.File("longer", "abcd");
  // The access time is left alone. The modification time becomes 630,720,000 s after 1970, late
  // December 1989: past 1980, where DOS dates begin, so it packs to a real date that differs from
  // SAME's.
  const timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365 * 20, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("touched").c_str(), times, 0), 0);
  for (const char* name : {"link", "fifo", "gone", "dir"}) {
    ASSERT_EQ(unlink(tree.Path(name).c_str()), 0);
  }
  ASSERT_EQ(symlink("same", tree.Path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(tree.Path("dir").c_str(), 0755), 0);

  // `error` is compared only for rows that are not found, and `sameTime` only for files that are;
  // it says whether the packed date and time equal those listed for SAME.
  struct Case {
    const char* path;
    bool found;
    DosError error;
    std::uint64_t size;
    bool sameTime;
    std::uint8_t attrib;
  } cases[] = {
      {"SAME", true, DosError::kNone, 3, true, kAttrArchive},
      {"LONGER", true, DosError::kNone, 4, true, kAttrArchive},
      {"TOUCHED", true, DosError::kNone, 3, false, kAttrArchive},
      {"DIR", true, DosError::kNone, 0, true, kAttrDirectory},
      {"LINK", false, DosError::kNotRegular, 0, false, 0},
      {"FIFO", false, DosError::kNotRegular, 0, false, 0},
      {"GONE", false, DosError::kNotFound, 0, false, 0},
      {"NONE", false, DosError::kNotFound, 0, false, 0},
  };
  for (const Case& c : cases) {
    DosFileInfo info;
    ASSERT_EQ(DosGetFileInfo(c.path, info), c.found) << c.path;
    if (!c.found) {
      EXPECT_EQ(DosLastError(), c.error) << c.path;
      continue;
    }
    EXPECT_EQ(info.size, c.size) << c.path;
    EXPECT_EQ(info.attrib, c.attrib) << c.path;
    // A directory's time is not compared, so `sameTime` in the DIR row has no effect.
    if (c.attrib == kAttrDirectory) continue;
    EXPECT_EQ(info.time == listed.time && info.date == listed.date, c.sameTime) << c.path;
  }
}

// The listing, the path and an open handle give a file's times to the
// nanosecond, as the host has them; a rewrite within one 2-second step of
// the DOS time, or one that puts the old modification time back, shows in
// them though not in the packed time.
TEST_F(FilesTest, ExactTimesThroughListingPathAndHandle) {
  tree.File("file", "1234");
  tree.File("target", "1234");
  tree.File("link");
  // This is second 34 of its minute, which DOS time stores as 34 / 2 = 17. Anything up to just
  // under second 36 packs to the same value, which leaves room for the later rewrite at 34.9.
  const timespec scanned = {1'720'000'054, 0};
  const timespec scannedTimes[2] = {scanned, scanned};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("file").c_str(), scannedTimes, 0), 0);
  Map();

  // Uses `lstat`, so a link would give its own times. The seconds are widened before the
  // multiplication, since the nanosecond count needs 64 bits.
  auto hostStamp = [this](const char* name) {
    struct stat st;
    EXPECT_EQ(lstat(tree.Path(name).c_str(), &st), 0);
    return FileStamp{
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  };
  FindRecord listed;
  ASSERT_TRUE(DosFindFirst("FILE", 0, listed));
  EXPECT_EQ(listed.stamp, hostStamp("file"));
  EXPECT_EQ(listed.stamp.mtime, 1'720'000'054'000'000'000);
  // Made a link after the listing.
  ASSERT_EQ(unlink(tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("target", tree.Path("link").c_str()), 0);
  DosFileInfo now;
  ASSERT_TRUE(DosGetFileInfo("FILE", now));
  // Nothing has touched the file since the listing, so both routes must agree on the modification
  // time and the status-change time alike.
  EXPECT_EQ(now.stamp, listed.stamp);
  EXPECT_TRUE(now.onDrive);
  const int handle = DosOpenRead("FILE");
  ASSERT_GE(handle, 0);

  // Written again 0.9 s later: the same size, inode and packed time.
  std::ofstream(tree.Path("file")) << "4321";
  const timespec later = {1'720'000'054, 900'000'000};
  const timespec laterTimes[2] = {later, later};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("file").c_str(), laterTimes, 0), 0);
  ASSERT_TRUE(DosGetFileInfo("FILE", now));
  // The rewrite truncates the file in place, so the inode stays; a caller comparing only inode,
  // size and packed time would take the file for unchanged.
  EXPECT_EQ(now.inode, listed.inode);
  EXPECT_EQ(now.size, listed.size);
  EXPECT_EQ(now.time, listed.time);
  EXPECT_EQ(now.date, listed.date);
  EXPECT_EQ(now.stamp.mtime, 1'720'000'054'900'000'000);
  EXPECT_EQ(now.stamp, hostStamp("file"));
  DosFileInfo viaHandle;
  // The handle was opened before the rewrite, yet it reports the new stamp: the facts are those of
  // the file now, not those at the time of opening.
  ASSERT_TRUE(DosGetHandleInfo(handle, viaHandle));
  EXPECT_EQ(viaHandle.stamp, now.stamp);
  EXPECT_EQ(viaHandle.inode, now.inode);
  EXPECT_EQ(viaHandle.size, 4u);
  EXPECT_TRUE(viaHandle.onDrive);

  // The old modification time put back: the status-change time tells.
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("file").c_str(), scannedTimes, 0), 0);
  ASSERT_TRUE(DosGetFileInfo("FILE", now));
  EXPECT_EQ(now.stamp.mtime, listed.stamp.mtime);
  // Setting the modification time updates the status-change time to the present, and `utimensat`
  // has no way to set that one back.
  EXPECT_NE(now.stamp.ctime, listed.stamp.ctime);
  DosClose(handle);
  EXPECT_FALSE(DosGetHandleInfo(handle, viaHandle));

  // A link is looked at itself, never its target.
  EXPECT_FALSE(DosGetFileInfo("LINK", now));
  EXPECT_EQ(DosLastError(), DosError::kNotRegular);
}

TEST_F(FilesTest, DeleteRefusesReadOnlyFilesAndDirectories) {
  // On the host, deleting needs write permission on the directory, not on the file, so the refusal
  // has to come from the DOS read-only attribute.
  tree.File("ro", "", 0444);
  tree.Dir("dir");
  tree.File("Long Name.txt", "x");
  Map();
  EXPECT_FALSE(DosDelete("RO"));
  EXPECT_EQ(DosLastError(), DosError::kAccessDenied);
  EXPECT_FALSE(DosDelete("DIR"));
  EXPECT_FALSE(DosDelete("C:\\"));
  EXPECT_FALSE(DosDelete("NONE"));
  EXPECT_TRUE(tree.Exists("ro"));
  EXPECT_TRUE(tree.Exists("dir"));

  // The short name drops the blank, keeps six letters and adds "~1": "Long Name.txt" becomes
  // LONGNA~1.TXT.
  EXPECT_TRUE(DosDelete("C:\\LONGNA~1.TXT"));
  EXPECT_FALSE(tree.Exists("Long Name.txt"));
  EXPECT_FALSE(DosPathExists("C:\\LONGNA~1.TXT"));
  EXPECT_FALSE(DosDelete("C:\\LONGNA~1.TXT"));
  // Made again on the host, it is found again under the same name.
  tree.File("Long Name.txt", "y");
  EXPECT_TRUE(DosPathExists("C:\\LONGNA~1.TXT"));
}

// Reads a whole file through a stream, three bytes at a time, so that content and line ends are
// split across calls. A failed open returns a marker text, which makes the caller's comparison
// fail with a readable message.
std::string ReadStream(const std::string& path) {
  DosStream* s = DosOpenStream(path, "rb");
  if (s == nullptr) return "<cannot open>";
  std::string out;
  char buf[3];
  std::int64_t n;
  while ((n = DosStreamRead(s, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  EXPECT_TRUE(DosCloseStream(s));
  return out;
}

// Names are cut to 8 + 3 characters as DOS cuts them, when a file is made
// and when it is looked for; what is still no 8.3 name is neither found nor
// made.
TEST_F(FilesTest, NamesAreCutToEightAndThreeInLookUpsAndCreation) {
  tree.Dir("sub");
  Map();
  struct Case {
    const char* given;
    const char* made;  // host name; null: nothing is made
  };
  // The name keeps its first eight characters and the extension its first three, with their case:
  // "VeryLongFileName.Text" gives "VeryLong.Tex". A trailing dot adds no extension. A second dot,
  // an empty name part, a blank or a wildcard is not cured by cutting.
  const Case cases[] = {
      {"VeryLongFileName.Text", "VeryLong.Tex"},
      {"ABCDEFGHIJ", "ABCDEFGH"},
      {"ABCDEFGHIJ.", "ABCDEFGH"},
      {"AB.CDEF", "AB.CDE"},
      {"A.B.C", nullptr},
      {".PROFILE", nullptr},
      {"A B.TXT", nullptr},
      {"*.LST", nullptr},
      {"A?.TXT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string path = std::string("C:\\SUB\\") + c.given;
    DosStream* s = DosOpenStream(path, "wt");
    if (c.made == nullptr) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(DosLastError(), DosError::kNotFound);
      EXPECT_FALSE(DosPathExists(path));
      // The mask 0x17 asks for hidden, system and directory entries too, so seeing only "." and
      // ".." proves that nothing at all was made in the subdirectory.
      EXPECT_TRUE(Names("C:\\SUB\\*.*", 0x17) == std::vector<std::string>({".", ".."}));
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(DosStreamWrite(s, "one\n"));
    EXPECT_TRUE(DosCloseStream(s));
    EXPECT_EQ(tree.Read(std::string("sub/") + c.made), "one\r\n");
    // The same long name finds it again: found, appended to, deleted.
    EXPECT_TRUE(DosPathExists(path));
    // Appending by the long name must reach the file already made under the cut name; a second
    // file would leave the first at "one\r\n".
    s = DosOpenStream(path, "at");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(DosStreamWrite(s, "two\n"));
    EXPECT_TRUE(DosCloseStream(s));
    EXPECT_EQ(tree.Read(std::string("sub/") + c.made), "one\r\ntwo\r\n");
    // Also clears the directory for the next case: two of the names are cut to the same ABCDEFGH,
    // and the rejected ones expect an empty directory.
    EXPECT_TRUE(DosDelete(path));
    EXPECT_FALSE(tree.Exists(std::string("sub/") + c.made));
  }
}

TEST_F(FilesTest, TextStreamsWriteCrLfAndAppend) {
  tree.Dir("Out Dir");
  Map();
  DosStream* s = DosOpenStream("C:\\OUTDIR~1\\Dups.Txt", "wt");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "one\ntwo\n"));
  EXPECT_TRUE(DosStreamWrite(s, "three=3\n"));
  EXPECT_TRUE(DosCloseStream(s));
  // Created with the last component as given.
  EXPECT_EQ(tree.Read("Out Dir/Dups.Txt"), "one\r\ntwo\r\nthree=3\r\n");

  // The lookup ignores case, so DUPS.TXT reaches the file created as "Dups.Txt".
  s = DosOpenStream("C:\\OUTDIR~1\\DUPS.TXT", "at");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "four\n"));
  EXPECT_TRUE(DosCloseStream(s));
  EXPECT_EQ(tree.Read("Out Dir/Dups.Txt"), "one\r\ntwo\r\nthree=3\r\nfour\r\n");
  EXPECT_EQ(ReadStream("C:\\OUTDIR~1\\DUPS.TXT"), "one\r\ntwo\r\nthree=3\r\nfour\r\n");

  s = DosOpenStream("C:\\OUTDIR~1\\dups.txt", "wt");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "new\n"));
  // Rewinding goes back to the first byte without shortening the file: "N" replaces the "n" of
  // "new\r\n" and the rest stays.
  EXPECT_TRUE(DosStreamRewind(s));
  EXPECT_TRUE(DosStreamWrite(s, "N"));
  EXPECT_TRUE(DosCloseStream(s));
  EXPECT_EQ(tree.Read("Out Dir/Dups.Txt"), "New\r\n");
  // Opening with another spelling emptied the existing file and kept its host name; on a
  // case-sensitive host a second file could have appeared.
  EXPECT_FALSE(tree.Exists("Out Dir/dups.txt"));

  // Append mode creates the file when there is none.
  s = DosOpenStream("C:\\OUTDIR~1\\NEW.LOG", "at");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "a\n"));
  EXPECT_TRUE(DosCloseStream(s));
  EXPECT_EQ(tree.Read("Out Dir/NEW.LOG"), "a\r\n");

  s = DosOpenStream("C:\\OUTDIR~1\\BIN", "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "a\nb"));
  EXPECT_TRUE(DosCloseStream(s));
  EXPECT_EQ(tree.Read("Out Dir/BIN"), "a\nb");
}

TEST_F(FilesTest, TextStreamsTranslateEveryLineEndInEveryPiece) {
  // Each case is a sequence of writes and what the file holds after them.
  const std::string longLines = [] {
    // Comes to 208,890 bytes in a single write, well beyond the 70 KiB that the next test calls
    // more than the stream buffers, so line ends must be translated across several buffer loads.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }();
  std::string longExpected;
  for (int i = 0; i < 20000; ++i) longExpected += "line " + std::to_string(i) + "\r\n";
  // The pieces are joined with nothing between them, so "\nlead" and "mid\n" make one line
  // "leadmid". A lone "\r" is kept, and only "\n" gains a "\r" before it.
  const struct {
    std::vector<std::string> writes;
    std::string file;
  } cases[] = {
      {{""}, ""},
      {{"plain"}, "plain"},
      {{"\n"}, "\r\n"},
      {{"\n\n", "", "\n"}, "\r\n\r\n\r\n"},
      {{"\nlead", "mid\n", "tail"}, "\r\nleadmid\r\ntail"},
      {{"a\rb\n"}, "a\rb\r\n"},
      {{"x", longLines, "end"}, "x" + longExpected + "end"},
  };
  tree.Dir("out");
  Map();
  for (const auto& c : cases) {
    // The same file serves every case, so "wt" must empty it: otherwise the two bytes of "\r\n"
    // would be followed by what is left of "plain".
    DosStream* s = DosOpenStream("C:\\OUT\\T.TXT", "wt");
    ASSERT_NE(s, nullptr);
    for (const std::string& piece : c.writes) EXPECT_TRUE(DosStreamWrite(s, piece));
    EXPECT_TRUE(DosCloseStream(s));
    EXPECT_EQ(tree.Read("out/T.TXT"), c.file) << c.writes.front().substr(0, 20);
  }
}

TEST_F(FilesTest, BytesGoUntranslatedAndInOrderWithBufferedText) {
  tree.Dir("out");
  Map();
  const std::string block(70 * 1024, 'b');  // more than the stream buffers
  DosStream* s = DosOpenStream("C:\\OUT\\T.TXT", "wt");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWrite(s, "one\n"));
  // Neither line end is touched: the "\r\n" is not doubled and the bare "\n" gains no "\r",
  // although the stream is open in text mode.
  EXPECT_TRUE(DosStreamWriteBytes(s, "two\r\nthree\n"));
  // Too large for the buffer, which still holds the short pieces before it; those have to reach
  // the file first or the order would be lost.
  EXPECT_TRUE(DosStreamWriteBytes(s, block));
  EXPECT_TRUE(DosStreamWrite(s, "four\n"));
  EXPECT_TRUE(DosStreamWriteBytes(s, ""));
  EXPECT_TRUE(DosStreamWriteBytes(s, block + "\r\n"));
  EXPECT_TRUE(DosCloseStream(s));
  EXPECT_EQ(tree.Read("out/T.TXT"), "one\r\ntwo\r\nthree\n" + block + "four\r\n" + block + "\r\n");

  s = DosOpenStream("C:\\OUT\\T.TXT", "rb");
  ASSERT_NE(s, nullptr);
  // A stream opened for reading refuses bytes with an error of its own, and closing it still
  // succeeds.
  EXPECT_FALSE(DosStreamWriteBytes(s, "x"));
  EXPECT_EQ(DosLastError(), DosError::kAccessDenied);
  EXPECT_TRUE(DosCloseStream(s));
}

TEST_F(FilesTest, StreamsRefuseWhatCannotBeWritten) {
  tree.File("ro", "keep", 0444);
  tree.Dir("dir");
  tree.File("target", "keep");
  tree.File("my report.txt", "keep");
  ASSERT_EQ(symlink("target", tree.Path("OUT.TXT").c_str()), 0);
  // Opening this for writing with no reader would block, so the refusal has to come before any
  // such open.
  ASSERT_EQ(mkfifo(tree.Path("PIPE.TXT").c_str(), 0644), 0);
  Map();
  // The rows cover read-only files, directories, missing files and directories, an unmapped drive,
  // mode strings that are not accepted, and host entries that exist under a name DOS cannot use
  // for them.
  struct Case {
    const char* path;
    const char* mode;
  } cases[] = {
      {"RO", "wt"},
      {"RO", "at"},
      {"DIR", "wt"},
      {"C:\\", "wt"},
      {"NODIR\\X.TXT", "wt"},
      {"MISSING", "rb"},
      {"Q:\\X", "wt"},
      {"X", "r+"},
      {"X", "z"},
      // Host entries that no short name leads to are never written over.
      {"OUT.TXT", "wt"},
      {"OUT.TXT", "at"},
      {"PIPE.TXT", "wt"},
      {"my report.txt", "wt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosOpenStream(c.path, c.mode), nullptr) << c.path << " " << c.mode;
  // A refusal that came after a truncating open would still return null, so the contents are
  // checked as well.
  EXPECT_EQ(tree.Read("ro"), "keep");
  EXPECT_EQ(tree.Read("target"), "keep");
  EXPECT_EQ(tree.Read("my report.txt"), "keep");
}

TEST_F(FilesTest, FailedWritesAreReportedAtWriteOrClose) {
  Map();
  // A file size limit makes the host refuse writes past it (EFBIG).
  struct sigaction ignore = {}, old;
  // Going past the limit raises SIGXFSZ, which ends the process by default; with the signal
  // ignored the write fails with an error instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);

  // No fatal assertion may stand between here and the restoring calls: leaving the test early
  // would keep the limit and the ignored signal for the tests after it. Results are therefore kept
  // in variables and checked later.
  DosStream* s = DosOpenStream("C:\\FULL.TXT", "wt");
  bool opened = s != nullptr;
  int failedWrites = 0;
  // Up to 200,000 bytes in all, enough to overflow the stream's buffer and force writes to the
  // host while the stream is still open.
  for (int i = 0; opened && i < 200; ++i)
    failedWrites += DosStreamWrite(s, std::string(1000, 'x')) ? 0 : 1;
  bool closed = opened && DosCloseStream(s);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  ASSERT_TRUE(opened);
  EXPECT_FALSE(closed);
  // Writes are buffered: some succeed before the host refuses, and once one
  // has failed every later one fails too.
  EXPECT_GT(failedWrites, 0);
  EXPECT_LT(failedWrites, 200);
  EXPECT_EQ(DosLastError(), DosError::kOther);
}

TEST_F(FilesTest, NamesWithAnyBytes) {
  std::string odd[] = {"line\nbreak", "\xff\xfe", "tab\there", "back\\slash", "  spaces  "};
  // Each file contains its own host name, so reading through the short name tells which host file
  // was really opened.
  for (const std::string& name : odd) tree.File(name, name);
  Map();
  FindRecord rec;
  int seen = 0;
  // The mask 0x16 lets hidden, system and directory entries through, so the search drops nothing;
  // in the root no "." or ".." is added to the five.
  for (bool ok = DosFindFirst("*.*", 0x16, rec); ok; ok = DosFindNext(rec)) {
    std::string host = EntryHostPath(rec.name);
    std::string content = ReadStream(rec.name);
    EXPECT_EQ(host, tree.Path(content)) << rec.name;
    ++seen;
  }
  EXPECT_EQ(seen, 5);
}

TEST_F(FilesTest, HostPathOfExistingAndNewFiles) {
  tree.Dir("Some Dir");
  tree.File("Some Dir/file.txt");
  Map();
  EXPECT_EQ(EntryHostPath("C:\\SOMEDI~1\\FILE.TXT"), tree.Path("Some Dir/file.txt"));
  EXPECT_EQ(EntryHostPath("C:\\SOMEDI~1"), tree.Path("Some Dir"));
  EXPECT_EQ(EntryHostPath("C:\\"), tree.root());
  // A new file is made under its name as given, in the directory the path
  // leads to; none is made where a directory on the way is missing.
  DosStream* made = DosOpenStream("C:\\SOMEDI~1\\NEW.TXT", "wt");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(DosCloseStream(made));
  EXPECT_TRUE(tree.Exists("Some Dir/NEW.TXT"));
  EXPECT_EQ(EntryHostPath("C:\\SOMEDI~1\\NEW.TXT"), tree.Path("Some Dir/NEW.TXT"));
  EXPECT_EQ(DosOpenStream("C:\\NODIR\\NEW.TXT", "wt"), nullptr);
  EXPECT_FALSE(tree.Exists("NODIR"));
}

TEST_F(FilesTest, EntryHostPathOnlyForExistingEntries) {
  tree.Dir("Some Dir");
  tree.File("Some Dir/Long Name.txt");
  tree.File("Some Dir/gone.txt");
  Map();
  // Listing the directory gives gone.txt its short name before it is deleted, so the later lookup
  // starts from a name that was once valid.
  ASSERT_EQ(Names("C:\\SOMEDI~1\\*.*").size(), 4u);  // ".", "..", and the two files
  ASSERT_EQ(unlink(tree.Path("Some Dir/gone.txt").c_str()), 0);
  const struct {
    const char* dosPath;
    const char* host;  // null: no host path
  } cases[] = {
      {"C:\\SOMEDI~1\\LONGNA~1.TXT", "Some Dir/Long Name.txt"},
      {"c:/somedi~1/longna~1.txt", "Some Dir/Long Name.txt"},
      {"C:\\SOMEDI~1", "Some Dir"},
      {"C:\\SOMEDI~1\\NEW.TXT", nullptr},   // not on the host: never the name as given
      {"C:\\SOMEDI~1\\GONE.TXT", nullptr},  // listed once, deleted on the host since
      {"C:\\NODIR\\X.TXT", nullptr},
      {"D:\\X.TXT", nullptr},
  };
  for (const auto& c : cases) {
    // The starting text shows that a failed lookup leaves the caller's string as it was.
    std::string host = "unchanged";
    const bool found = DosEntryHostPath(c.dosPath, host);
    EXPECT_EQ(found, c.host != nullptr) << c.dosPath;
    EXPECT_EQ(host, c.host ? tree.Path(c.host) : std::string("unchanged")) << c.dosPath;
  }
}

// Failure injection through the test backend.
class InjectedFailureTest : public DosTreeTest {
 protected:
  void SetUp() override {
    test = &TestBackend::Install();
    // The counter is static and outlives each test object, so it starts again from zero here.
    criticalCalls = 0;
    // The handler captures nothing and so can reach only static data, which is why the counter is
    // not an ordinary member.
    DosSetCriticalErrorHandler([] { ++criticalCalls; });
  }
  void TearDown() override {
    // The handler and the backend are removed before the base fixture clears up, so neither takes
    // part in that.
    DosSetCriticalErrorHandler(nullptr);
    TestBackend::Uninstall();
    DosTreeTest::TearDown();
  }
  TestBackend* test = nullptr;
  static int criticalCalls;
};
int InjectedFailureTest::criticalCalls = 0;

TEST_F(InjectedFailureTest, ReadErrorIsCritical) {
  tree.File("bad", "data");
  tree.File("good", "data");
  Map();
  // The hook chooses by host path, so the same call succeeds for one file and fails for the other.
  // It acts on reads only: opening BAD still works.
  test->failRead = [this](std::string_view host) { return host == tree.Path("bad"); };
  char buf[8];
  int good = DosOpenRead("GOOD");
  int bad = DosOpenRead("BAD");
  ASSERT_GE(good, 0);
  ASSERT_GE(bad, 0);
  EXPECT_EQ(DosRead(good, buf, sizeof buf), 4);
  EXPECT_EQ(criticalCalls, 0);
  EXPECT_EQ(DosRead(bad, buf, sizeof buf), -1);
  EXPECT_EQ(DosLastError(), DosError::kCritical);
  // One failed read calls the handler exactly once.
  EXPECT_EQ(criticalCalls, 1);
  DosClose(good);
  DosClose(bad);
}

TEST_F(InjectedFailureTest, RefusedOpenAndDeleteAreOrdinaryFailures) {
  tree.File("a");
  tree.File("b");
  Map();
  test->failOpen = [this](std::string_view host) { return host == tree.Path("a"); };
  test->failDelete = [this](std::string_view host) { return host == tree.Path("a"); };
  EXPECT_EQ(DosOpenRead("A"), -1);
  EXPECT_EQ(DosLastError(), DosError::kAccessDenied);
  EXPECT_EQ(DosOpenStream("A", "rb"), nullptr);
  EXPECT_FALSE(DosDelete("A"));
  EXPECT_EQ(DosLastError(), DosError::kAccessDenied);
  EXPECT_TRUE(tree.Exists("a"));
  EXPECT_TRUE(DosDelete("B"));
  // Only the delete that went through is recorded, and the refused one is missing.
  EXPECT_EQ(test->deleted, (std::vector<std::string>{tree.Path("b")}));
  // Unlike a read error, a refused open or delete is reported through the last error alone.
  EXPECT_EQ(criticalCalls, 0);
}

TEST_F(InjectedFailureTest, FullDiskFailsTheWriteAndTheClose) {
  Map();
  test->failWrite = [](std::string_view) { return true; };
  DosStream* s = DosOpenStream("C:\\REPORT.TXT", "wt");
  ASSERT_NE(s, nullptr);
  // A short write waits in the stream's buffer; one that fills the buffer
  // goes to the host at once and fails there.
  EXPECT_TRUE(DosStreamWrite(s, "line\n"));
  EXPECT_FALSE(DosStreamWrite(s, std::string(64 * 1024, 'x')));
  // Closing reports the lost data again, so a caller that checks only the close still learns of
  // it.
  EXPECT_FALSE(DosCloseStream(s));
  EXPECT_EQ(DosLastError(), DosError::kOther);
  EXPECT_EQ(criticalCalls, 0);
}

TEST_F(InjectedFailureTest, FullDiskFailsABlockOfBytesAndEveryWriteAfterIt) {
  Map();
  test->failWrite = [](std::string_view) { return true; };
  DosStream* s = DosOpenStream("C:\\REPORT.TXT", "wt");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(DosStreamWriteBytes(s, "line\r\n"));
  EXPECT_FALSE(DosStreamWriteBytes(s, std::string(64 * 1024, 'x')));
  // Four bytes would easily fit into a buffer, so this failure comes from the earlier one: the
  // stream stays failed, for raw bytes and for text alike.
  EXPECT_FALSE(DosStreamWriteBytes(s, "more"));
  EXPECT_FALSE(DosStreamWrite(s, "more\n"));
  EXPECT_FALSE(DosCloseStream(s));
  EXPECT_EQ(DosLastError(), DosError::kOther);
  EXPECT_EQ(criticalCalls, 0);
}

}  // namespace
}  // namespace vdx
