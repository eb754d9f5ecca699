/*
 * Checks DOS directory searches against real host files. A test builds a host tree, calls Map() to
 * put it on drive C, then compares the short names, attributes, stamps or sizes that the search
 * returns, in order. Most tests finish the tree before Map(). Those that change it afterwards
 * check that the next listing or search sees the host as it is now. The mount tests add file
 * systems inside the tree and must take them off again before the trees are removed.
 */
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

#include <ctime>
#include <map>

#include "platform/testing/dos_test_tree.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

using Strings = std::vector<std::string>;

class FindTest : public DosTreeTest {};

TEST_F(FindTest, DotsFirstThenHostNamesInByteOrder) {
  tree.Dir("sub");
  // Created out of order on purpose. Sorting goes by host name, not short name: "_x" (0x5F)
  // precedes "a" (0x61), although "A" (0x41) would precede "_X". Each of the two bytes of
  // "\xC3\xA9" turns into an underscore, hence "__~1".
  for (const char* name : {"b", "B", "a", "\xC3\xA9", "_x", "Zed.txt", "0"})
    tree.File(std::string("sub/") + name);
  Map();
  // Byte order: "0" "B" "Zed.txt" "_x" "a" "b" "\xC3\xA9"; "b" finds B taken.
  EXPECT_EQ(Names("C:\\SUB\\*.*"),
            (Strings{".", "..", "0", "B", "ZED.TXT", "_X", "A", "B~1", "__~1"}));
}

TEST_F(FindTest, RootHasNoDotEntriesAndEmptyDirectoriesOnlyDots) {
  tree.Dir("empty");
  Map();
  EXPECT_EQ(Names("C:\\*.*"), (Strings{"EMPTY"}));
  EXPECT_EQ(Names("C:\\EMPTY\\*.*"), (Strings{".", ".."}));
  // Mask 0x06 lacks the directory bit 0x10, so even the dot entries drop out and the search ends
  // with nothing found.
  EXPECT_EQ(Names("C:\\EMPTY\\*.*", 0x06), Strings{});
  EXPECT_EQ(DosLastError(), DosError::kNotFound);
}

TEST_F(FindTest, OnlyRegularFilesAndDirectoriesAreListed) {
  tree.File("file");
  tree.Dir("dir");
  // Links stay out even when they lead to a file or directory that is itself listed.
  ASSERT_EQ(symlink("file", tree.Path("link-to-file").c_str()), 0);
  ASSERT_EQ(symlink("dir", tree.Path("link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sockPath = tree.Path("sock");
  // The path must fit in sun_path with its terminating zero. Under a longer temporary directory no
  // socket is made, and the expected listing is the same.
  if (sockPath.size() < sizeof addr.sun_path) {
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
    bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  }
  // Closing the descriptor leaves the bound name in the directory, so the listing still has to
  // pass over it.
  close(sock);
  Map();
  EXPECT_EQ(Names("*.*"), (Strings{"DIR", "FILE"}));
}

TEST_F(FindTest, AttributesFromHostModeAndName) {
  struct Case {
    const char* name;
    bool dir;
    mode_t mode;
    // Sum of 0x01 read-only, 0x02 hidden, 0x10 directory and 0x20 archive, the last for files
    // only. Read-only follows the owner's write bit alone: "grp" (0464) is writable by its group
    // yet gives 0x21, while "wo" (0200) gives 0x20. A leading dot means hidden, so ".hidro" is
    // 0x20 + 0x02 + 0x01 = 0x23.
    std::uint8_t attrib;
  } cases[] = {
      {"plain", false, 0644, 0x20},  {"ro", false, 0444, 0x21}, {".hid", false, 0644, 0x22},
      {".hidro", false, 0400, 0x23}, {"d", true, 0755, 0x10},   {"dro", true, 0555, 0x11},
      {".hdir", true, 0755, 0x12},   {"wo", false, 0200, 0x20}, {"grp", false, 0464, 0x21},
  };
  for (const Case& c : cases) {
    if (c.dir) {
      tree.Dir(c.name, c.mode);
    } else {
      tree.File(c.name, "", c.mode);
    }
  }
  Map();
  std::map<std::string, std::uint8_t> got;
  FindRecord rec;
  // Without 0x02 and 0x10 in the mask, the dot names and directories would never reach the map.
  for (bool ok = DosFindFirst("*.*", 0x16, rec); ok; ok = DosFindNext(rec))
    got[rec.name] = rec.attrib;
  for (const Case& c : cases) {
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Dropping the leading dot alters the name, so it takes a numeric tail: ".hidro" becomes
    // "HIDRO~1". Six characters plus "~1" fill the eight allowed.
    if (upper[0] == '.') upper = upper.substr(1).substr(0, 6) + "~1";
    // Needed before the lookup below, where operator[] would insert a missing name with attribute
    // 0 and hide that it was not listed.
    ASSERT_TRUE(got.count(upper)) << upper;
    EXPECT_EQ(got[upper], c.attrib) << c.name;
  }
}

TEST_F(FindTest, AttributeMaskAddsHiddenAndDirectoryEntries) {
  tree.File("file");
  tree.File("ro", "", 0444);
  tree.File(".hid");
  tree.Dir("dir");
  tree.Dir(".hdir");
  Map();
  // The mask adds entries and never filters out plain files; "RO" shows even with 0x00. A hidden
  // directory needs both bits: ".hdir" is absent with 0x02 and with 0x10, and appears with 0x12.
  struct Case {
    std::uint8_t mask;
    Strings names;
  } cases[] = {
      {0x00, {"FILE", "RO"}},
      {0x02, {"HID~1", "FILE", "RO"}},
      {0x10, {"DIR", "FILE", "RO"}},
      {0x12, {"HDIR~1", "HID~1", "DIR", "FILE", "RO"}},
      {0x16, {"HDIR~1", "HID~1", "DIR", "FILE", "RO"}},
      {0x08, {"FILE", "RO"}},  // there are no volume labels
  };
  for (const Case& c : cases) EXPECT_EQ(Names("C:\\*.*", c.mask), c.names) << int{c.mask};
}

TEST_F(FindTest, WildcardsMatchShortNames) {
  for (const char* name :
       {"README.TXT", "README", "READ.ME", "A.C", "AB.C", "ABC.C", "X.TX", "ABCDEFGH.XYZ"}) {
    tree.File(name);
  }
  Map();
  // Name and extension match separately, ignoring case. "?" also matches the padding after a short
  // name, so "A?.C" finds A.C. Whatever follows "*" within a part is ignored, so "*X.*" finds
  // everything. A pattern without an extension matches only names without one, and a base longer
  // than eight characters is cut: "ABCDEFGHIJ" acts as "ABCDEFGH".
  struct Case {
    const char* pattern;
    Strings names;
  } cases[] = {
      {"*.*", {"A.C", "AB.C", "ABC.C", "ABCDEFGH.XYZ", "READ.ME", "README", "README.TXT", "X.TX"}},
      {"????????.???",
       {"A.C", "AB.C", "ABC.C", "ABCDEFGH.XYZ", "READ.ME", "README", "README.TXT", "X.TX"}},
      {"*", {"README"}},
      {"*.", {"README"}},
      {"*.TXT", {"README.TXT"}},
      {"*.tx?", {"README.TXT", "X.TX"}},
      {"A?.C", {"A.C", "AB.C"}},
      {"a*.c", {"A.C", "AB.C", "ABC.C"}},
      {"readme.txt", {"README.TXT"}},
      {"README", {"README"}},
      {"R*", {"README"}},
      {"R*.*", {"READ.ME", "README", "README.TXT"}},
      {"*X.*", {"A.C", "AB.C", "ABC.C", "ABCDEFGH.XYZ", "READ.ME", "README", "README.TXT", "X.TX"}},
      {"ABCDEFGHIJ.XYZ", {"ABCDEFGH.XYZ"}},
      {"?.*", {"A.C", "X.TX"}},
      {"NONE.*", {}},
      {"A.B.C", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern, 0), c.names) << c.pattern;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets the library decide whether summer time applies; 0 would shift summer dates by an hour in
  // zones that have it.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST_F(FindTest, DateAndTimePackedInLocalTimeAndClamped) {
  struct Case {
    std::time_t when;
    // Date is (year - 1980) << 9 | month << 5 | day, so 2024 gives 44. Time is hour << 11 | minute
    // << 5 | second / 2, so second 31 is stored as 15. Earlier moments clamp to 1980-01-01
    // 00:00:00, later ones to 2107-12-31 23:59:58.
    std::uint16_t date, time;
  } cases[] = {
      {LocalTime(2024, 3, 15, 13, 45, 31), (44 << 9) | (3 << 5) | 15, (13 << 11) | (45 << 5) | 15},
      {LocalTime(1980, 1, 1, 0, 0, 0), (1 << 5) | 1, 0},
      {LocalTime(1979, 12, 31, 23, 59, 59), (1 << 5) | 1, 0},
      {0, (1 << 5) | 1, 0},
      {LocalTime(2107, 12, 31, 23, 59, 59), (127 << 9) | (12 << 5) | 31,
       (23 << 11) | (59 << 5) | 29},
      {LocalTime(2200, 6, 1, 12, 0, 0), (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "F" + std::to_string(i++);
    tree.File(name);
    struct timespec times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(name).c_str(), times, 0), 0);
  }
  Map();
  // Restarts the numbering so that F0, F1 and so on meet the same cases again.
  i = 0;
  for (const Case& c : cases) {
    FindRecord rec = Find("C:\\F" + std::to_string(i++));
    EXPECT_EQ(rec.date, c.date) << rec.name;
    EXPECT_EQ(rec.time, c.time) << rec.name;
  }
}

TEST_F(FindTest, SizesAreSixtyFourBit) {
  tree.File("big");
  // 5 GiB is 5368709120, beyond 32 bits; a size cut to 32 bits would read 1073741824. Extending by
  // truncate writes no data.
  ASSERT_EQ(truncate(tree.Path("big").c_str(), 5ll << 30), 0);
  tree.File("small", "hello");
  Map();
  EXPECT_EQ(Find("BIG").size, 5ull << 30);
  EXPECT_EQ(Find("SMALL").size, 5u);
}

TEST_F(FindTest, NamesAreStableAcrossRelisting) {
  tree.Dir("a");
  tree.Dir("b");
  tree.File("a/Annual Report 2024.pdf");
  tree.File("b/annual report 2025.pdf");
  tree.File("b/ANNUAL REPORT 2024.PDF");
  Map();
  // Tails are numbered per directory, so A and B can each have an ANNUAL~1.PDF.
  EXPECT_EQ(Names("C:\\A\\*.*", 0), (Strings{"ANNUAL~1.PDF"}));
  EXPECT_EQ(Names("C:\\B\\*.*", 0), (Strings{"ANNUAL~1.PDF", "ANNUAL~2.PDF"}));
  // A new file that sorts first does not take the others' names.
  tree.File("b/A new one.pdf");
  // Spaces go before the cut to six characters: "A new one" yields ANEWON.
  EXPECT_EQ(Names("C:\\B\\*.*", 0), (Strings{"ANEWON~1.PDF", "ANNUAL~1.PDF", "ANNUAL~2.PDF"}));
  EXPECT_EQ(Names("C:\\A\\*.*", 0), (Strings{"ANNUAL~1.PDF"}));
}

TEST_F(FindTest, EntriesMadeOrRemovedOnTheHostShowAtTheNextListing) {
  tree.File("old");
  Map();
  EXPECT_EQ(Names("*.*"), (Strings{"OLD"}));
  ASSERT_EQ(unlink(tree.Path("old").c_str()), 0);
  tree.File("new");
  EXPECT_EQ(Names("*.*"), (Strings{"NEW"}));
  EXPECT_TRUE(DosPathExists("C:\\NEW"));
  EXPECT_FALSE(DosPathExists("C:\\OLD"));
}

TEST_F(FindTest, VanishedDirectoryCannotBeSearched) {
  tree.Dir("gone");
  Map();
  // Listing the root first makes GONE a known entry, so the failure below shows that the search
  // does not rely on that earlier knowledge.
  EXPECT_EQ(Names("*.*"), (Strings{"GONE"}));
  ASSERT_EQ(rmdir(tree.Path("gone").c_str()), 0);
  FindRecord rec;
  EXPECT_FALSE(DosFindFirst("C:\\GONE\\*.*", 0x16, rec));
  EXPECT_EQ(DosLastError(), DosError::kNotFound);
}

// A directory the host refuses to list cannot be searched, whether the search
// reads it itself or a scan's workers read it ahead; the directories around
// it list as before.
TEST_F(FindTest, DirectoryThatCannotBeListedCannotBeSearched) {
  tree.Dir("bad");
  tree.File("bad/inside");
  tree.Dir("good");
  tree.File("good/file");
  TestBackend& backend = TestBackend::Install();
  const std::string refused = tree.Path("bad");
  // Matches one exact host path, so listing the root and "good" still succeeds.
  backend.failList = [refused](std::string_view dir) { return dir == refused; };
  Map();
  for (const bool scanning : {false, true}) {
    SCOPED_TRACE(scanning ? "read ahead by a scan" : "read by the search");
    // Drives count from 0 = A, so bit 2 selects C.
    if (scanning) DosBeginScan(1u << 2);
    // BAD still appears, since its entry comes from reading the parent.
    EXPECT_EQ(Names("C:\\*.*"), (Strings{"BAD", "GOOD"}));
    FindRecord rec;
    EXPECT_FALSE(DosFindFirst("C:\\BAD\\*.*", 0x16, rec));
    EXPECT_EQ(DosLastError(), DosError::kAccessDenied);
    EXPECT_EQ(Names("C:\\GOOD\\*.*", 0x06), (Strings{"FILE"}));
    if (scanning) DosEndScan();
  }
  backend.failList = nullptr;
  // A refusal is not remembered: once the host allows it, the same directory lists normally.
  EXPECT_EQ(Names("C:\\BAD\\*.*", 0x06), (Strings{"INSIDE"}));
}

// Mounting needs privileges the test may not have; those cases are skipped.
class MountTest : public DosTreeTest {
 protected:
  void TearDown() override {
    DosUnmapDrives();
    // Newest first, because a later mount may lie inside an earlier one. MNT_DETACH takes a mount
    // off even while something still holds it open.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }
  bool Mount(const char* source, const std::string& target, const char* type, unsigned long flags) {
    if (mount(source, target.c_str(), type, flags, nullptr) != 0) return false;
    // Only mounts that succeeded are recorded, so TearDown() undoes exactly those.
    mounts_.push_back(target);
    return true;
  }
  std::vector<std::string> mounts_;
  TempTree outside;  // removed only after the mounts are gone
};

TEST_F(MountTest, OtherFileSystemsAreNotListed) {
  tree.Dir("mnt");
  tree.File("file");
  // A tmpfs has its own device number. The mount point itself disappears from the listing, not
  // just its contents.
  if (!Mount("none", tree.Path("mnt"), "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
  Map();
  EXPECT_EQ(Names("*.*"), (Strings{"FILE"}));
}

TEST_F(MountTest, BindMountsOfTheSameFileSystemAreNeverListed) {
  tree.Dir("a");
  tree.File("a/inside");
  tree.Dir("b");
  tree.Dir("a/loop");
  if (!Mount(tree.Path("a").c_str(), tree.Path("b"), nullptr, MS_BIND))
    GTEST_SKIP() << "cannot bind here";
  // Binds the root inside its own subdirectory. With the same device number on both sides, a walk
  // that entered LOOP or B would meet INSIDE again. The first mount having worked, a failure here
  // is an error, not a reason to skip.
  ASSERT_TRUE(Mount(tree.root().c_str(), tree.Path("a/loop"), nullptr, MS_BIND));
  Map();
  for (bool scanning : {true, false}) {
    SCOPED_TRACE(scanning ? "during a scan" : "outside a scan");
    if (scanning) DosBeginScan(1u << 2);
    EXPECT_EQ(Names("C:\\*.*"), (Strings{"A"}));
    EXPECT_EQ(Names("C:\\A\\*.*"), (Strings{".", "..", "INSIDE"}));
    if (scanning) DosEndScan();
  }
}

// A directory of another tree bound into the drive: same device number, but
// not part of the drive. Nothing resolves through it, not even a new file.
TEST_F(MountTest, DirectoryBoundInFromOutsideIsNotEntered) {
  outside.File("secret.txt", "keep");
  tree.Dir("mnt");
  tree.File("mine.txt");
  if (!Mount(outside.root().c_str(), tree.Path("mnt"), nullptr, MS_BIND))
    GTEST_SKIP() << "cannot bind here";
  Map();
  EXPECT_EQ(Names("C:\\*.*"), (Strings{"MINE.TXT"}));
  EXPECT_FALSE(DosChDir("C:\\MNT"));
  // This call counts from 1 = A, so 3 is C. The refused change leaves the current directory at the
  // root.
  EXPECT_EQ(DosGetCurDir(3), "C:\\");
  EXPECT_EQ(EntryHostPath("C:\\MNT\\SECRET.TXT"), "");
  EXPECT_EQ(DosGetAttrib("C:\\MNT\\SECRET.TXT"), -1);
  EXPECT_LT(DosOpenRead("C:\\MNT\\SECRET.TXT"), 0);
  // Opening for writing would create the file, so the check on the outside tree must also find
  // nothing.
  EXPECT_EQ(DosOpenStream("C:\\MNT\\VIA.TXT", "wt"), nullptr);
  EXPECT_FALSE(outside.Exists("VIA.TXT"));
  EXPECT_FALSE(DosDelete("C:\\MNT\\SECRET.TXT"));
  EXPECT_EQ(outside.Read("secret.txt"), "keep");
}

}  // namespace
}  // namespace vdx
