#include "detect/content_groups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "detect/compare_files.h"
#include "detect/content_classes.h"
#include "platform/dos/drives.h"
#include "platform/host/host_files.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

std::uint64_t InodeOf(const fs::path& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

std::uint64_t SizeOf(std::uint32_t position) {
  const std::uint64_t size = TableFile(position).found.size;
  return size;
}

void NextLeader(std::uint32_t& i, std::uint32_t& j) {
  ++i;
  while (i < Catalogue.FileCount && TableFile(i).group != 0) ++i;
  j = i + 1;
}

// The leader loop as the program describes it, step by step, with `open`
// and `compare` standing for opening a file and CompareFiles. A leader that
// cannot be opened is passed over like any other finished leader: files
// already in a group never lead.
template <typename Open, typename Same, typename Close>
void LiteralLeaderLoop(Open open, Same same, Close close) {
  const std::uint32_t n = Catalogue.FileCount;
  for (std::uint32_t k = 0; k < n; ++k) {
    TableFile(k).group = 0;
    TableFile(k).flags &= static_cast<std::uint16_t>(~kTagBit);
  }
  Catalogue.TagCount = 0;
  Catalogue.GroupCount = 0;
  Catalogue.DupCount = 0;
  std::uint32_t i = 0;
  std::uint32_t j = 1;
  while (j < n) {
    if (SizeOf(i) != SizeOf(j)) {
      ++i;
      ++j;
      continue;
    }
    const int leader = open(i);
    if (leader < 0) {
      NextLeader(i, j);
      continue;
    }
    std::uint32_t m = i + 1;
    do {
      const int candidate = open(j);
      if (candidate >= 0) {
        if (same(leader, candidate)) {
          if (TableFile(i).group == 0) {
            Catalogue.DupIndex[Catalogue.DupCount++] = i;
            TableFile(i).group = ++Catalogue.GroupCount;
          }
          TableFile(j).group = Catalogue.GroupCount;
          if (j > m && TableFile(m).group == 0) {
            std::swap(Catalogue.FileTable[m], Catalogue.FileTable[j]);
            Catalogue.DupIndex[Catalogue.DupCount++] = m;
            ++m;
          } else {
            Catalogue.DupIndex[Catalogue.DupCount++] = j;
          }
        }
        close(candidate, false);
      }
      ++j;
      close(leader, true);
    } while (j < n && SizeOf(j) == SizeOf(i));
    close(leader, false);
    NextLeader(i, j);
  }
}

// Everything the pass decides: the table, the list and each file's group.
struct Outcome {
  std::vector<RecordRef> table;
  std::vector<std::uint32_t> list;
  std::vector<std::uint32_t> groups;
  std::uint32_t groupCount = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Capture() {
  Outcome out;
  for (std::uint32_t k = 0; k < Catalogue.FileCount; ++k) {
    out.table.push_back(Catalogue.FileTable[k]);
    const std::uint32_t group = TableFile(k).group;  // packed: copy, never bind
    out.groups.push_back(group);
  }
  out.list.assign(Catalogue.DupIndex, Catalogue.DupIndex + Catalogue.DupCount);
  out.groupCount = Catalogue.GroupCount;
  return out;
}

std::string Describe(const Outcome& o) {
  std::string text = "list:";
  for (std::uint32_t p : o.list)
    text += " " + std::to_string(o.table[p]) + "/" + std::to_string(o.groups[p]);
  return text;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    StartTestCatalogue();
  }
};

// Random size classes with random content classes (some not openable): the
// replay on the known classes and the literal loop, asking the classes at
// every comparison, decide the same.
TEST_F(ReplayTest, MatchesTheLiteralLoopOnRandomClasses) {
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 3000; ++trial) {
    StartTestCatalogue();
    const int files = 1 + static_cast<int>(random() % 24);
    const int sizes = 1 + static_cast<int>(random() % 4);
    const int kinds = 1 + static_cast<int>(random() % 5);
    std::map<RecordRef, int> kindOf;  // -1: cannot be opened
    for (int f = 0; f < files; ++f) {
      AddTestFile(0, "F", random() % sizes);
      const int kind = static_cast<int>(random() % (kinds + 1)) - 1;
      kindOf[RecordPool.LastFileRef] = random() % 3 == 0 ? kind : std::max(kind, 0);
    }
    BuildFileTable();
    std::stable_sort(Catalogue.FileTable, Catalogue.FileTable + Catalogue.FileCount,
                     [](RecordRef a, RecordRef b) {
                       const std::uint64_t sa = FileAt(a).found.size, sb = FileAt(b).found.size;
                       return sa < sb;
                     });
    const std::vector<RecordRef> sorted(Catalogue.FileTable, Catalogue.FileTable + files);

    LiteralLeaderLoop(
        [&](std::uint32_t p) {
          return kindOf[Catalogue.FileTable[p]] < 0 ? -1 : static_cast<int>(Catalogue.FileTable[p]);
        },
        [&](int a, int b) { return kindOf[a] == kindOf[b]; }, [](int, bool) {});
    const Outcome literal = Capture();

    std::copy(sorted.begin(), sorted.end(), Catalogue.FileTable);
    for (std::uint32_t k = 0; k < Catalogue.FileCount; ++k) TableFile(k).group = 0;
    Catalogue.GroupCount = 0;
    Catalogue.DupCount = 0;
    for (std::uint32_t start = 0; start < Catalogue.FileCount;) {
      std::uint32_t end = start + 1;
      while (end < Catalogue.FileCount && SizeOf(end) == SizeOf(start)) ++end;
      // Class numbers as the reading would give them: dense from 0.
      std::map<int, std::int32_t> dense;
      std::vector<std::int32_t> classOf;
      for (std::uint32_t p = start; p < end; ++p) {
        const int kind = kindOf[Catalogue.FileTable[p]];
        if (kind < 0) {
          classOf.push_back(kNotOpenable);
        } else {
          classOf.push_back(
              dense.try_emplace(kind, static_cast<std::int32_t>(dense.size())).first->second);
        }
      }
      ReplayLeaderLoop(start, classOf);
      start = end;
    }
    const Outcome fast = Capture();
    ASSERT_EQ(fast, literal) << "trial " << trial << "\nfast    " << Describe(fast) << "\nliteral "
                             << Describe(literal);
  }
}

// A scratch tree mapped as drive C:, with records made for its files as a
// scan would make them.
class ContentTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ = &TestBackend::Install();
    StartTestCatalogue();
    root_ = fs::temp_directory_path() /
            ("vdx-content-" + std::to_string(std::random_device{}()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
    std::string error;
    ASSERT_TRUE(DosMapDrives({{2, root_.string()}}, error)) << error;
    drive_ = AddDirRecord(0, "C:");
  }
  void TearDown() override {
    DosUnmapDrives();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A directory below the root; its host name is the lower-case short name.
  RecordRef Dir(const std::string& name) {
    fs::create_directories(root_ / Lower(name));
    const RecordRef ref = AddDirRecord(drive_, name.c_str());
    dirNames_[ref] = Lower(name);
    return ref;
  }
  fs::path HostPath(RecordRef dir, const std::string& name) {
    return dir == drive_ ? root_ / Lower(name) : root_ / dirNames_[dir] / Lower(name);
  }
  void File(RecordRef dir, const std::string& name, const std::string& contents) {
    std::ofstream(HostPath(dir, name), std::ios::binary) << contents;
    AddTestFile(dir, name.c_str(), contents.size());
  }
  void Link(RecordRef dir, const std::string& name, RecordRef toDir, const std::string& to) {
    fs::create_hard_link(HostPath(toDir, to), HostPath(dir, name));
    AddTestFile(dir, name.c_str(), fs::file_size(HostPath(dir, name)));
  }
  // Files whose host name ends in one of these cannot be opened, or read.
  void Unopenable(std::set<std::string> names) {
    test_->failOpen = [names](std::string_view host) {
      return names.count(fs::path(host).filename().string()) > 0;
    };
  }
  void Unreadable(std::set<std::string> names) {
    test_->failRead = [names](std::string_view host) {
      return names.count(fs::path(host).filename().string()) > 0;
    };
  }

  // Lays the files out in this table order (the table must be sorted by size).
  void Table(std::vector<std::string> names) {
    BuildFileTable();
    std::vector<RecordRef> order;
    for (const std::string& name : names) {
      for (std::uint32_t k = 0; k < Catalogue.FileCount; ++k) {
        if (TableFile(k).found.name == name) order.push_back(Catalogue.FileTable[k]);
      }
    }
    ASSERT_EQ(order.size(), Catalogue.FileCount);
    std::copy(order.begin(), order.end(), Catalogue.FileTable);
  }

  static void RunLiteral() {
    LiteralLeaderLoop([](std::uint32_t p) { return DosOpenRead(BuildFilePath(TableFile(p))); },
                      [](int a, int b) { return CompareFiles(a, b) == 1; },
                      [](int handle, bool rewind) {
                        if (rewind) {
                          DosSeek(handle, 0);
                        } else {
                          DosClose(handle);
                        }
                      });
  }

  // The list as "NAME/group" in list order.
  static std::vector<std::string> Listed() {
    std::vector<std::string> listed;
    for (std::uint32_t i = 0; i < Catalogue.DupCount; ++i) {
      listed.push_back(std::string(ListFile(i).found.name) + "/" +
                       std::to_string(ListFile(i).group));
    }
    return listed;
  }
  static std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (std::uint32_t k = 0; k < Catalogue.FileCount; ++k)
      names.push_back(TableFile(k).found.name);
    return names;
  }

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  TestBackend* test_ = nullptr;
  fs::path root_;
  RecordRef drive_ = 0;
  std::map<RecordRef, std::string> dirNames_;
};

TEST_F(ContentTreeTest, MatchesGatherBehindTheLeader) {
  // A, C and D identical, B different: C and D move up behind A.
  File(drive_, "A", "same");
  File(drive_, "B", "diff");
  File(drive_, "C", "same");
  File(drive_, "D", "same");
  Table({"A", "B", "C", "D"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "C/1", "D/1"}));
  EXPECT_EQ(TableNames(), (std::vector<std::string>{"A", "C", "D", "B"}));
}

TEST_F(ContentTreeTest, AFirstMatchRightBehindTheLeaderStaysAndNothingMoves) {
  File(drive_, "A", "same");
  File(drive_, "B", "same");
  File(drive_, "C", "diff");
  File(drive_, "D", "same");
  Table({"A", "B", "C", "D"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1", "D/1"}));
  EXPECT_EQ(TableNames(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// After a leader that cannot be opened, the next file may already be in a
// group (here D, listed at its own place behind B): it must not lead, or its
// partner E would be listed twice.
TEST_F(ContentTreeTest, AGroupedFileNeverLeadsAfterAnUnopenableLeader) {
  for (const char* name : {"A", "B", "D", "E"}) File(drive_, name, "same");
  File(drive_, "C", "lock");
  Unopenable({"c"});
  Table({"A", "B", "C", "D", "E"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1", "D/1", "E/1"}));
  Table({"A", "B", "C", "D", "E"});
  RunLiteral();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1", "D/1", "E/1"}));
}

TEST_F(ContentTreeTest, EdgeCasesOfSizesAndContents) {
  const std::string block(512, 'x');
  const std::string big(70000, 'q');
  File(drive_, "E1", "");
  File(drive_, "E2", "");
  File(drive_, "E3", "");
  File(drive_, "F1", block);
  File(drive_, "F2", block);
  File(drive_, "L1", big);
  File(drive_, "L2", big.substr(0, big.size() - 1) + "r");  // differs only in the last byte
  File(drive_, "S1", "ab");
  File(drive_, "S2", "cd");
  File(drive_, "S3", "ab");
  File(drive_, "S4", "cd");
  File(drive_, "X1", "unreadable");
  File(drive_, "X2", "unreadable");
  File(drive_, "X3", "unreadable");
  Unreadable({"x2"});
  Table({"E1", "E2", "E3", "S1", "S2", "S3", "S4", "X1", "X2", "X3", "F1", "F2", "L1", "L2"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"E1/1", "E2/1", "E3/1", "S1/2", "S3/2", "S2/3",
                                                "S4/3", "X1/4", "X3/4", "F1/5", "F2/5"}));
}

// What was put in place of listed files since the scan: a FIFO is never
// opened (nothing blocks, no writer is let go), a directory or a file gone
// is not openable, and a file made with the same name is read for what it
// holds now; the pass and the literal loop agree.
TEST_F(ContentTreeTest, WhatReplacedAListedFileSinceTheScan) {
  const RecordRef sub = Dir("SUB");
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) File(sub, name, "same");
  File(drive_, "G", "same");
  Table({"A", "B", "C", "D", "E", "F", "G"});
  ASSERT_EQ(unlink(HostPath(sub, "B").c_str()), 0);
  ASSERT_EQ(mkfifo(HostPath(sub, "B").c_str(), 0600), 0);
  ASSERT_EQ(unlink(HostPath(sub, "C").c_str()), 0);
  fs::create_directory(HostPath(sub, "C"));
  ASSERT_EQ(unlink(HostPath(sub, "D").c_str()), 0);
  std::ofstream(HostPath(sub, "E"), std::ios::binary) << "diff";
  RunLiteral();
  const std::vector<std::string> literal = Listed();
  EXPECT_EQ(literal, (std::vector<std::string>{"A/1", "F/1", "G/1"}));
  Table({"A", "B", "C", "D", "E", "F", "G"});
  FindContentGroups();
  EXPECT_EQ(Listed(), literal);
}

// Directories changed since the scan: one removed and one renamed hold no
// file that can be opened, one nested below a renamed directory neither,
// and the files of the others, also two levels down, are read; the pass
// and the literal loop agree.
TEST_F(ContentTreeTest, WhatBecameOfListedDirectoriesSinceTheScan) {
  const RecordRef kept = Dir("KEPT");
  const RecordRef gone = Dir("GONE");
  const RecordRef moved = Dir("MOVED");
  const RecordRef outer = Dir("OUTER");
  const auto nested = [&](RecordRef parent, const std::string& name) {
    fs::create_directories(root_ / dirNames_[parent] / Lower(name));
    const RecordRef ref = AddDirRecord(parent, name.c_str());
    dirNames_[ref] = dirNames_[parent] + "/" + Lower(name);
    return ref;
  };
  const RecordRef deep = nested(kept, "DEEP");
  const RecordRef below = nested(moved, "BELOW");
  File(drive_, "A", "same");
  File(kept, "B", "same");
  File(gone, "C", "same");
  File(moved, "D", "same");
  File(deep, "E", "same");
  File(below, "F", "same");
  File(outer, "G", "same");
  Table({"A", "B", "C", "D", "E", "F", "G"});
  fs::remove_all(root_ / "gone");
  fs::rename(root_ / "moved", root_ / "renamed");
  RunLiteral();
  const std::vector<std::string> literal = Listed();
  EXPECT_EQ(literal, (std::vector<std::string>{"A/1", "B/1", "E/1", "G/1"}));
  Table({"A", "B", "C", "D", "E", "F", "G"});
  FindContentGroups();
  EXPECT_EQ(Listed(), literal);
}

// A file made after its directory was listed is not in the directory's
// table: the pass lists the directory again for it, as opening it by its
// path does.
TEST_F(ContentTreeTest, AFileMadeAfterItsDirectoryWasListedIsFound) {
  const RecordRef sub = Dir("SUB");
  File(sub, "A", "same");
  DosFileLocation listed;
  ASSERT_TRUE(DosLocateFile("C:\\SUB\\A", listed));  // lists SUB
  File(sub, "B", "same");
  File(sub, "C", "diff");
  Table({"A", "B", "C"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1"}));
}

TEST_F(ContentTreeTest, NamesOfOneHostFileAreIdenticalWithoutReading) {
  const RecordRef sub = Dir("SUB");
  File(drive_, "A", "contents");
  Link(sub, "B", drive_, "A");
  // Reading the second name would fail: it is never read.
  Unreadable({"b"});
  Table({"A", "B"});
  FindContentGroups();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1"}));
}

// The files of a directory are opened in the order of their inodes (with a
// cold cache, mostly the order their data lies on the disk), whatever their
// order in the table; the list is the table's all the same.
TEST_F(ContentTreeTest, FilesOfADirectoryAreOpenedInTheOrderOfTheirInodes) {
  const RecordRef sub = Dir("SUB");
  // Made in the reverse of the table order.
  for (const char* name : {"F", "E", "D", "C", "B", "A"}) {
    const std::size_t size = static_cast<std::size_t>((name[0] - 'A') / 2 + 1);
    File(sub, name, std::string(size, 'x'));
  }
  Table({"A", "B", "C", "D", "E", "F"});
  std::mutex mutex;
  std::vector<std::string> opened;
  test_->failOpen = [&](std::string_view host) {
    const std::string name = fs::path(host).filename().string();
    std::lock_guard<std::mutex> lock(mutex);
    if (!name.empty() && std::find(opened.begin(), opened.end(), name) == opened.end())
      opened.push_back(name);
    return false;
  };
  FindContentGroups();
  test_->failOpen = nullptr;

  std::vector<std::string> byInode = {"a", "b", "c", "d", "e", "f"};
  std::sort(byInode.begin(), byInode.end(), [&](const std::string& x, const std::string& y) {
    return InodeOf(root_ / "sub" / x) < InodeOf(root_ / "sub" / y);
  });
  EXPECT_EQ(opened, byInode);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A/1", "B/1", "C/2", "D/2", "E/3", "F/3"}));
}

// Sizes past 4 GiB are never cut to 32 bits: a record of 4 GiB + 4 bytes and
// one of 4 bytes are of different sizes, even with the same bytes on disk.
TEST_F(ContentTreeTest, SizesPastFourGigabytesStayApart) {
  File(drive_, "A", "four");
  File(drive_, "B", "four");
  const std::uint64_t wide = (std::uint64_t{1} << 32) + 4;
  BuildFileTable();
  TableFile(1).found.size = wide;
  std::sort(Catalogue.FileTable, Catalogue.FileTable + 2, [](RecordRef a, RecordRef b) {
    const std::uint64_t sa = FileAt(a).found.size, sb = FileAt(b).found.size;
    return sa < sb;
  });
  FindContentGroups();
  EXPECT_EQ(Catalogue.DupCount, 0u);
}

// Esc during the pass keeps the groups found so far, each of them whole.
TEST_F(ContentTreeTest, EscLeavesOnlyCompleteGroups) {
  for (int size = 1; size <= 12; ++size) {
    for (const char* set : {"A", "B", "C"}) {
      File(drive_, std::string(set) + std::to_string(size), std::string(size, *set) + "x");
      File(drive_, std::string(set) + std::to_string(size) + "D", std::string(size, *set) + "x");
    }
  }
  BuildFileTable();
  std::stable_sort(Catalogue.FileTable, Catalogue.FileTable + Catalogue.FileCount,
                   [](RecordRef a, RecordRef b) {
                     const std::uint64_t sa = FileAt(a).found.size, sb = FileAt(b).found.size;
                     return sa < sb;
                   });
  const std::vector<RecordRef> sorted(Catalogue.FileTable,
                                      Catalogue.FileTable + Catalogue.FileCount);
  for (int polls = 1; polls <= 6; ++polls) {
    std::copy(sorted.begin(), sorted.end(), Catalogue.FileTable);
    RunState.AbortRequested = 0;
    test_->KeyAfterPolls(0x011B, polls);
    FindContentGroups();
    EXPECT_EQ(RunState.AbortRequested, 1) << polls;
    ASSERT_EQ(Catalogue.DupCount % 2, 0u) << polls;
    for (std::uint32_t i = 0; i < Catalogue.DupCount; i += 2) {
      std::string a = ListFile(i).found.name, b = ListFile(i + 1).found.name;
      if (a.size() > b.size()) std::swap(a, b);
      EXPECT_EQ(a + "D", b);  // a whole group: a file and its copy
      const std::uint32_t first = ListFile(i).group, second = ListFile(i + 1).group;
      EXPECT_EQ(first, i / 2 + 1);
      EXPECT_EQ(second, i / 2 + 1);
    }
    // One look at the keyboard follows each size class (more while waiting
    // for one): the pass stopped before the twelfth.
    EXPECT_LT(Catalogue.DupCount, 72u) << polls;
    while (test_->KeysLeft() > 0) BiosReadKey();
  }
}

// Large files are read through in ranges on several threads: files that
// differ only in the last byte, only in one range, or only at a range's
// edge are told apart, identical ones and names of one host file are not,
// and a file that cannot be read is in no group, as in the literal loop.
TEST_F(ContentTreeTest, LargeFilesReadInRangesMatchTheLiteralLoop) {
  const std::size_t size = (9 << 20) + 123;
  std::string same(size, '\0');
  std::mt19937 random(9);
  for (char& c : same) c = static_cast<char>(random());
  const auto changed = [&same](std::size_t at) {
    std::string text = same;
    text[at] = static_cast<char>(text[at] ^ 1);
    return text;
  };
  File(drive_, "A", same);
  File(drive_, "B", changed(size - 1));
  File(drive_, "C", same);
  File(drive_, "D", changed(5 << 20));
  File(drive_, "E", changed((4 << 20) - 1));
  File(drive_, "F", changed(4 << 20));
  File(drive_, "G", changed(5 << 20));
  File(drive_, "H", same);
  Link(drive_, "I", drive_, "A");
  Unreadable({"h"});
  Table({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
  RunLiteral();
  const std::vector<std::string> literal = Listed();
  EXPECT_EQ(literal, (std::vector<std::string>{"A/1", "C/1", "I/1", "D/2", "G/2"}));
  Table({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
  FindContentGroups();
  EXPECT_EQ(Listed(), literal);
}

// Random trees: equal sizes, identical files, files that differ in their
// first or only in their last byte, hard links, files that cannot be opened
// or read. The pass and the literal loop with CompareFiles give the same
// table, list and group numbers.
TEST_F(ContentTreeTest, MatchesTheLiteralLoopOnRandomTrees) {
  std::mt19937 random(4242);
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 511, 512, 513, 4096, 4097, 16000, 16512, 20000};
  for (int trial = 0; trial < 200; ++trial) {
    StartTestCatalogue();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), ignored);
    dirNames_.clear();
    drive_ = AddDirRecord(0, "C:");
    const RecordRef dirs[] = {drive_, Dir("D1"), Dir("D2")};
    test_->failOpen = nullptr;
    test_->failRead = nullptr;

    // A read error belongs to the host file, so it strikes all its names; a
    // name that cannot be opened is a matter of that name alone.
    std::set<std::string> locked, broken;
    std::vector<std::pair<RecordRef, std::string>> made;
    std::map<std::string, std::string> hostFileOf;
    const int files = 2 + static_cast<int>(random() % 30);
    for (int f = 0; f < files; ++f) {
      const std::string name = "F" + std::to_string(f);
      const RecordRef dir = dirs[random() % 3];
      if (!made.empty() && random() % 8 == 0) {
        const auto& [toDir, to] = made[random() % made.size()];
        Link(dir, name, toDir, to);
        hostFileOf[Lower(name)] = hostFileOf[Lower(to)];
      } else {
        const std::size_t length = lengths[random() % 4 + (trial % 3) * 3];
        std::string contents(length, static_cast<char>('a' + random() % 2));
        if (length > 0 && random() % 3 == 0) contents.back() = 'z';
        if (length > 0 && random() % 5 == 0) contents.front() = 'y';
        File(dir, name, contents);
        hostFileOf[Lower(name)] = Lower(name);
        if (random() % 13 == 0) broken.insert(Lower(name));
      }
      made.emplace_back(dir, name);
      if (random() % 9 == 0) locked.insert(Lower(name));
    }
    for (const auto& [name, host] : hostFileOf) {
      if (broken.count(host) > 0) broken.insert(name);
    }
    Unopenable(locked);
    Unreadable(broken);
    BuildFileTable();
    std::shuffle(Catalogue.FileTable, Catalogue.FileTable + Catalogue.FileCount, random);
    std::stable_sort(Catalogue.FileTable, Catalogue.FileTable + Catalogue.FileCount,
                     [](RecordRef a, RecordRef b) {
                       const std::uint64_t sa = FileAt(a).found.size, sb = FileAt(b).found.size;
                       return sa < sb;
                     });
    const std::vector<RecordRef> sorted(Catalogue.FileTable, Catalogue.FileTable + files);

    RunLiteral();
    const Outcome literal = Capture();
    std::copy(sorted.begin(), sorted.end(), Catalogue.FileTable);
    FindContentGroups();
    const Outcome fast = Capture();
    ASSERT_EQ(fast, literal) << "trial " << trial << "\nfast    " << Describe(fast) << "\nliteral "
                             << Describe(literal);
    // Without faults, also with the host's own calls, which read what the
    // cache holds without waiting.
    if (locked.empty() && broken.empty()) {
      HostFiles& installed = ActiveHostFiles();
      SetHostFiles(nullptr);
      std::copy(sorted.begin(), sorted.end(), Catalogue.FileTable);
      FindContentGroups();
      SetHostFiles(&installed);
      ASSERT_EQ(Capture(), literal) << "trial " << trial << " without wrapped host files";
    }
  }
}

}  // namespace
}  // namespace vdx
