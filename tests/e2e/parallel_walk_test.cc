// The walk's workers change nothing but the time: a scan whose directories
// were read ahead, and named ahead, gives the catalogue of a scan that read
// and named each one itself, file by file, name by name, also when few
// listings may be held at once, and a scan stopped early leaves the names
// of what it walked and no more.
// And a drive mapped below its file system's root counts what its own tree
// occupies.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/progress_meter.h"
#include "detect/late_looks.h"
#include "platform/dos/dos.h"
#include "platform/host/host_files.h"
#include "platform/scan/dir_workers.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

// Everything a scan decides, as text: the counters, every file of the chain
// with its path, short name and directory-search fields, and the list.
std::string CatalogueText() {
  std::ostringstream out;
  out << "dirs " << Catalogue.DirCount << " files " << Catalogue.FileCount << " dups "
      << Catalogue.DupCount << "\n";
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0; ref = FileAt(ref).prev) {
    const FileRecord& file = FileAt(ref);
    out << BuildFilePath(file) << ' ' << file.found.size << ' ' << file.found.date << ' '
        << file.found.time << ' ' << int{file.found.attrib} << ' ' << file.flags << "\n";
  }
  for (std::uint32_t k = 0; k < Catalogue.DupCount; ++k) {
    out << "list " << Catalogue.DupIndex[k] << ' ' << ListFile(k).group << "\n";
  }
  return out.str();
}

// A tree with a deep chain, a wide directory, and long names that collide
// as short names within a directory and across directories.
void BuildTree(TempTree& tree) {
  std::string deep = "deep";
  for (int i = 0; i < 150; ++i) deep += (i % 2 == 0) ? "/Level Directory" : "/d";
  tree.File(deep + "/bottom.txt", "b");
  tree.File(deep + "/Annual Report 2024.pdf", "r");
  for (int i = 0; i < 2500; ++i) tree.File("wide/f" + std::to_string(i) + ".dat", "");
  const char* names[] = {"Annual Report 2024.pdf",
                         "annual report 2025.pdf",
                         "ANNUAL REPORT 2024.PDF",
                         "ANNUAL~1.PDF",
                         "index.html",
                         "Index.HTML",
                         "tsconfig.json",
                         ".profile",
                         "read me.txt",
                         "README.TXT",
                         "readme.txt~",
                         "a.b.c.d"};
  for (int d = 0; d < 40; ++d) {
    const std::string dir = "tree/Folder " + std::to_string(d % 7) + "/sub" + std::to_string(d);
    for (int n = 0; n < 12; ++n) {
      if ((d + n) % 3 == 0) continue;
      tree.File(dir + "/" + names[n], std::string(static_cast<std::size_t>(d * n), 'x'));
    }
    tree.File(dir + "/document-" + std::to_string(d) + "-version 1.txt", "v");
  }
}

// Root, as the tests run, reads any directory: without that power a
// directory without permissions cannot be read, by the workers or the walk.
void GiveUpReadingEverything() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (syscall(SYS_capget, &header, data) != 0) return;
  for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  syscall(SYS_capset, &header, data);
}

struct Mode {
  const char* name;
  bool listings;
  std::size_t bound;  // 0: the default
  bool naming = true;
  bool leads = false;  // the walk waits until the naming has gone as far as it can
};

const Mode kWithout{"without workers", false, 0, false};

// Scans C: (and D: when `second` is given, both selected) in the mode;
// `stopAfter` presses Esc in the middle of the scan, and `between` runs
// after it, before a second scan of the same drives.
std::string ScanText(const fs::path& tree, const Mode& mode, const fs::path& out,
                     const fs::path& second = {}, int stopAfter = 0,
                     std::function<void()> between = {},
                     const std::vector<std::string>& filters = {}) {
  std::vector<std::string> args = filters;
  if (!second.empty()) {
    args.push_back("--drive=D:" + second.string());
    args.push_back("/d=cd");
  }
  RunOptions options = OnDriveC(tree, args, [mode, out, stopAfter, between](TestBackend& backend) {
    GiveUpReadingEverything();
    SetReadAheadListings(mode.listings);
    SetReadAheadBound(mode.bound);
    SetNamingAhead(mode.naming, mode.leads);
    backend.Key(kF5);
    if (stopAfter > 0) {
      backend.KeyAfterPolls(kEsc, stopAfter);
      backend.Then([out, between] {
        std::ofstream(out.string() + ".stopped") << CatalogueText();
        between();
      });
      backend.Key(kF5);
    }
    backend.Then([out] {
      std::ofstream(out) << CatalogueText();
      std::ofstream(out.string() + ".held") << ReadAheadTakenListings();
      std::ofstream(out.string() + ".named") << NamedAheadTaken();
    });
    backend.Key(kEsc);
  });
  EXPECT_EQ(RunProgram(options).status, 0) << mode.name;
  // The walk did take listings from the workers (or none, without them),
  // and named ones when they were named ahead.
  EXPECT_EQ(ReadFile(out.string() + ".held") != "0", mode.listings) << mode.name;
  EXPECT_EQ(ReadFile(out.string() + ".named") != "0", mode.listings && mode.naming) << mode.name;
  if (stopAfter > 0) return ReadFile(out.string() + ".stopped") + "--\n" + ReadFile(out);
  return ReadFile(out);
}

// Bind mounts made for a test, undone at its end.
class Mounts {
 public:
  ~Mounts() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }
  bool Bind(const fs::path& from, const fs::path& to) {
    if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    made_.push_back(to);
    return true;
  }

 private:
  std::vector<fs::path> made_;
};

const Mode kAllModes[] = {
    kWithout,
    {"with workers, naming itself", true, 0, false},
    {"with workers holding few listings, naming itself", true, 7, false},
    {"named ahead", true, 0},
    {"named ahead, holding few listings", true, 7},
    {"named ahead as far as it goes", true, 0, true, true},
};

TEST(ParallelWalkTest, WorkersGiveTheCatalogueOfAWalkWithout) {
  TempTree tree;
  BuildTree(tree);
  // Directories that cannot be read (and one that can be read but not
  // searched), among others: the walk leaves them out, and goes on with the
  // names of what follows.
  for (const char* dir :
       {"tree/Folder 3/locked", "wide/Locked Long Name", "tree/Folder 5/readonly"}) {
    tree.File(std::string(dir) + "/Annual Report 2024.pdf", "hidden");
    tree.File(std::string(dir) + "/below/Annual Report 2099.pdf", "hidden");
  }
  tree.File("zz after/Annual Report 2099.pdf", "after");
  chmod((tree.path() / "tree/Folder 3/locked").c_str(), 0);
  chmod((tree.path() / "wide/Locked Long Name").c_str(), 0);
  chmod((tree.path() / "tree/Folder 5/readonly").c_str(), 0400);
  // The same directories again through bind mounts, one of them a loop: a
  // directory is listed once.
  Mounts mounts;
  tree.Dir("bound");
  tree.Dir("tree/Folder 1/loop");
  const bool bound = mounts.Bind((tree.path() / "tree/Folder 2"), (tree.path() / "bound")) &&
                     mounts.Bind(tree.path(), (tree.path() / "tree/Folder 1/loop"));
  TempTree scratch;
  std::vector<std::string> texts;
  for (const Mode& mode : kAllModes)
    texts.push_back(ScanText(tree.path(), mode, scratch.path() / "out"));
  ASSERT_GT(texts[0].size(), 100000u);
  EXPECT_NE(texts[0].find("\\WIDE\\F2499.DAT "), std::string::npos);
  EXPECT_NE(texts[0].find("\\BOTTOM.TXT "), std::string::npos);
  EXPECT_NE(texts[0].find("C:\\ZZAFTE~1\\ANNUAL~5.PDF "), std::string::npos);
  EXPECT_EQ(texts[0].find("LOCKED"), std::string::npos);
  EXPECT_EQ(texts[0].find("READONLY\\"), std::string::npos);
  if (bound) {
    EXPECT_EQ(texts[0].find("\\BOUND\\"), std::string::npos);
    EXPECT_EQ(texts[0].find("\\LOOP\\"), std::string::npos);
  }
  for (std::size_t i = 1; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i] == texts[0]) << kAllModes[i].name;
  }
}

// A scan stopped with Esc leaves the names of what it walked, not those
// given ahead of it: a name made after the stop, in a directory walked
// before it, is numbered as if nothing had been named beyond.
TEST(ParallelWalkTest, AScanStoppedEarlyKeepsOnlyTheNamesItWalked) {
  TempTree tree;
  for (int d = 0; d < 30; ++d) {
    const std::string dir = "d" + std::to_string(100 + d);
    for (int f = 0; f < 20; ++f) tree.File(dir + "/f" + std::to_string(f));
    tree.File(dir + "/Annual Report " + std::to_string(2000 + d) + ".pdf", dir);
  }
  const fs::path made = tree.path() / "d101" / "Annual Report 1999.pdf";
  TempTree scratch;
  std::vector<std::string> texts;
  for (const Mode& mode : kAllModes) {
    fs::remove(made);
    texts.push_back(ScanText(tree.path(), mode, scratch.path() / "out", {}, 60, [made] {
      std::ofstream(made) << "new";
      // The same time in every mode.
      fs::last_write_time(made, fs::last_write_time(made.parent_path() / "f0"));
    }));
  }
  // The first scan stopped in the fourth directory, before its files; the
  // new file gets the number after the three walked.
  const std::string stopped = texts[0].substr(0, texts[0].find("--\n"));
  EXPECT_NE(stopped.find("C:\\D102\\ANNUAL~3.PDF "), std::string::npos);
  EXPECT_EQ(stopped.find("C:\\D103\\"), std::string::npos);
  EXPECT_NE(texts[0].find("C:\\D101\\ANNUAL~4.PDF 3 "), std::string::npos);
  for (std::size_t i = 1; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i] == texts[0]) << kAllModes[i].name;
  }
}

// The tree changes after everything was named ahead and before the walk
// takes a listing: a directory can no longer be entered, another is a new
// directory under the old name. The walk goes another way than the one
// named: what was named beyond it is forgotten, and the catalogue is the one
// of a walk of the changed tree without workers.
TEST(ParallelWalkTest, AWalkThatGoesAnotherWayThanNamedGivesTheNamesOfAWalkWithout) {
  TempTree tree;
  for (int d = 0; d < 12; ++d) {
    const std::string dir = "d" + std::to_string(10 + d);
    for (int f = 0; f < 5; ++f) tree.File(dir + "/Long File Name " + std::to_string(f) + ".txt");
    tree.File(dir + "/Annual Report " + std::to_string(2000 + d) + ".pdf", dir);
  }
  tree.File("d13/gone/Annual Report 1990.pdf", "gone");
  tree.File("d16/renewed/Annual Report 1991.pdf", "old");
  const fs::path gone = tree.path() / "d13" / "gone";
  const fs::path renewed = tree.path() / "d16" / "renewed";
  const fs::path stamp = tree.path() / "d10" / "Long File Name 0.txt";
  auto change = [gone, renewed, stamp] {
    chmod(gone.c_str(), 0);
    fs::remove_all(renewed);
    // A file made first takes the inode number the host may give out again
    // at once: the new directory is another one, by number too.
    std::ofstream(renewed / ".." / "renewed.tmp") << "";
    fs::create_directory(renewed);
    fs::remove(renewed / ".." / "renewed.tmp");
    for (const char* name : {"Annual Report 1992.pdf", "Annual Report 1991.pdf", "zz.txt"}) {
      std::ofstream(renewed / name) << "new";
      fs::last_write_time(renewed / name, fs::last_write_time(stamp));
    }
  };
  TempTree scratch;
  const fs::path out = scratch.path() / "out";
  RunOptions options = OnDriveC(tree.path(), {}, [out, change](TestBackend& backend) {
    GiveUpReadingEverything();
    SetNamingAhead(true, true, change);
    backend.Key(kF5);
    backend.Then([out] {
      std::ofstream(out) << CatalogueText();
      std::ofstream(out.string() + ".named") << NamedAheadTaken();
    });
    backend.Key(kEsc);
  });
  ASSERT_EQ(RunProgram(options).status, 0);
  // The walk took listings named ahead before it went another way.
  EXPECT_NE(ReadFile(out.string() + ".named"), "0");
  const std::string named = ReadFile(out);
  // The tree as changed, walked without workers.
  const std::string without = ScanText(tree.path(), kWithout, scratch.path() / "without");
  EXPECT_EQ(without.find("C:\\D13\\GONE\\"), std::string::npos);
  EXPECT_NE(without.find("C:\\D16\\RENEWED\\ZZ.TXT "), std::string::npos);
  EXPECT_TRUE(named == without);
}

// Two drives read ahead at once: the walk takes C:'s listings, then D:'s,
// and the names D: gets follow from those C: gave, as without workers.
TEST(ParallelWalkTest, TwoDrivesGiveTheCatalogueOfAWalkWithout) {
  TempTree first, second;
  BuildTree(first);
  BuildTree(second);
  second.File("only on d/Annual Report 2026.pdf", "d");
  TempTree scratch;
  std::vector<std::string> texts;
  for (const Mode& mode : kAllModes) {
    texts.push_back(ScanText(first.path(), mode, scratch.path() / "out", second.path()));
  }
  // D: was walked after C:, its new long name numbered after C:'s.
  EXPECT_NE(texts[0].find("D:\\ONLYON~1\\ANNUAL~5.PDF "), std::string::npos);
  for (std::size_t i = 1; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i] == texts[0]) << kAllModes[i].name;
  }
}

// Names of the process's threads now.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name = ReadFile(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

// An unattended run's workers begin at start-up, and its walk begins once
// they have named the tree or as much as they may hold: the catalogue is that
// of a walk without workers, also when few listings may be held, and the
// walk took named listings.
TEST(ParallelWalkTest, AnUnattendedWalkBeginsBehindTheNamingAndGivesTheSameCatalogue) {
  TempTree tree;
  BuildTree(tree);
  TempTree scratch;
  const fs::path out = scratch.path() / "out";
  std::vector<std::string> texts;
  const Mode modes[] = {kWithout,
                        {"named ahead", true, 0},
                        {"named ahead, few held", true, 7},
                        {"named ahead, few held, on one core", true, 7}};
  for (const Mode& mode : modes) {
    const bool oneCore = std::string_view(mode.name).ends_with("one core");
    RunOptions options =
        OnDriveC(tree.path(), {"--drive=D:" + scratch.path().string(), "/l=D:\\LIST.TXT"},
                 [mode, out, oneCore](TestBackend& backend) {
                   // Two workers only, which fall behind the naming.
                   if (oneCore) {
                     cpu_set_t one;
                     CPU_ZERO(&one);
                     CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
                     sched_setaffinity(0, sizeof one, &one);
                   }
                   SetReadAheadListings(mode.listings);
                   SetReadAheadBound(mode.bound);
                   SetNamingAhead(mode.naming);
                   backend.onExit = [recordState = backend.onExit, out](int status) {
                     // On one core the run leaves the files whose names do
                     // not repeat unlooked: their facts are had here.
                     LookAtLateFiles(LateLooks::kAll);
                     std::ofstream(out) << CatalogueText();
                     std::ofstream(out.string() + ".named") << NamedAheadTaken();
                     recordState(status);
                   };
                 });
    EXPECT_EQ(RunProgram(options).status, 0) << mode.name;
    EXPECT_EQ(ReadFile(out.string() + ".named") != "0", mode.naming) << mode.name;
    texts.push_back(ReadFile(out));
    fs::remove(scratch.path() / "LIST.TXT");
  }
  ASSERT_GT(texts[0].size(), 100000u);
  EXPECT_TRUE(texts[1] == texts[0]);
  EXPECT_TRUE(texts[2] == texts[0]);
  EXPECT_TRUE(texts[3] == texts[0]);
}

// The workers belong to the scan: none is left once it ended, whether it ran
// to its end or the user stopped it.
TEST(ParallelWalkTest, NoWorkerOutlivesTheScan) {
  TempTree tree;
  for (int d = 0; d < 30; ++d) {
    for (int f = 0; f < 30; ++f) tree.File("d" + std::to_string(d) + "/f" + std::to_string(f));
  }
  for (int stopAfter : {0, 40}) {
    SCOPED_TRACE(stopAfter);
    RunOptions options = OnDriveC(tree.path(), {}, [stopAfter](TestBackend& backend) {
      backend.Key(kF5);
      if (stopAfter > 0) backend.KeyAfterPolls(kEsc, stopAfter);
      backend.Then([stopAfter] {
        EXPECT_EQ(Catalogue.FileCount<900, stopAfter> 0);
        for (const std::string& name : ThreadNames()) EXPECT_NE(name, "vdx-worker");
      });
      backend.Key(kEsc);
    });
    EXPECT_EQ(RunProgram(options).status, 0);
  }
}

// Clusters of a host tree as the drive counts them: the root and every
// directory at least one, every file rounded up.
std::uint64_t TreeClusters(const fs::path& root, std::uint64_t clusterBytes) {
  auto clusters = [clusterBytes](const fs::path& path, bool dir) {
    struct stat st;
    lstat(path.c_str(), &st);
    const std::uint64_t n =
        (static_cast<std::uint64_t>(st.st_size) + clusterBytes - 1) / clusterBytes;
    return dir && n == 0 ? 1 : n;
  };
  std::uint64_t total = clusters(root, true);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) continue;
    total += clusters(entry.path(), entry.is_directory());
  }
  return total;
}

TEST(ParallelWalkTest, SubdirectoryDriveUsesWhatItsTreeOccupies) {
  TempTree tree;
  tree.File("a.txt", std::string(10000, 'a'));
  tree.File("empty.txt");
  tree.File("sub/deeper/b.bin", std::string(70000, 'b'));
  tree.File("sub/.hidden", "h");
  TempTree scratch;
  const fs::path out = scratch.path() / "figures";
  RunOptions options = OnDriveC(tree.path(), {}, [out](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([out] {
      // The drive's figures as the scan took them: its used clusters, the
      // scan's progress total, and what the scan counted on the way.
      std::ofstream(out) << DiskStats.ClusterBytes << ' ' << UsedClusters() << ' '
                         << DiskStats.totalClusters - DiskStats.availableClusters << "\n";
    });
    backend.Key(kEsc);
  });
  ASSERT_EQ(RunProgram(options).status, 0);
  std::istringstream figures(ReadFile(out));
  std::uint64_t clusterBytes = 0, used = 0, totalLessFree = 0;
  figures >> clusterBytes >> used >> totalLessFree;
  ASSERT_GT(clusterBytes, 0u);
  EXPECT_EQ(used, TreeClusters(tree.path(), clusterBytes));
  EXPECT_EQ(totalLessFree, used);
}

// Counts the listings read for their directories alone, on any thread, once
// installed in the program's process (which has a copy of its own).
class DirectoriesOnlyCounter final : public HostFilesWrapper {
 public:
  DirectoriesOnlyCounter() : HostFilesWrapper(PosixHostFiles()) {}
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override {
    ++count;
    return HostFilesWrapper::ListDirectories(dirFd, visit, entries);
  }
  std::atomic<int> count{0};
};

// Past the bound of held listings, in a run whose screen nobody sees, the
// workers read directories at first for their directories alone and count
// their files when they read them again for the walk: the drive's count is
// still that of its whole tree, and the catalogue that of a walk without
// workers. On a terminal, whose progress meter wants the count early, they
// read every directory whole.
TEST(ParallelWalkTest, DirectoriesReadAtFirstForTheirDirectoriesAloneAreCountedWhole) {
  TempTree tree;
  for (int d = 0; d < 12; ++d) {
    const std::string dir = "d" + std::to_string(d) + "/sub" + std::to_string(d % 3);
    for (int f = 0; f < 6; ++f) {
      tree.File(dir + "/f" + std::to_string(f) + ".txt", std::string(1000 * (d + f), 'x'));
    }
    tree.File("d" + std::to_string(d) + "/top.bin", std::string(5000 * d, 'y'));
  }
  TempTree scratch;
  const std::string without = ScanText(tree.path(), kWithout, scratch.path() / "without");
  struct Case {
    Mode mode;
    bool onTerminal;
  };
  const Case cases[] = {
      {{"with workers holding few listings, naming itself", true, 7, false}, false},
      {{"named ahead, holding few listings", true, 7}, false},
      {{"named ahead, holding few listings, on a terminal", true, 7}, true}};
  for (const auto& [mode, onTerminal] : cases) {
    DirectoriesOnlyCounter counter;
    const fs::path out = scratch.path() / "figures";
    RunOptions options = OnDriveC(tree.path(), {}, [&](TestBackend& backend) {
      backend.screenOnTerminal = onTerminal;
      SetHostFiles(&counter);
      SetReadAheadBound(mode.bound);
      SetNamingAhead(mode.naming, mode.leads);
      backend.Key(kF5);
      backend.Then([out, &counter] {
        std::ofstream(out) << DiskStats.ClusterBytes << ' ' << UsedClusters() << ' '
                           << counter.count.load() << "\n";
        std::ofstream(out.string() + ".catalogue") << CatalogueText();
      });
      backend.Key(kEsc);
    });
    ASSERT_EQ(RunProgram(options).status, 0) << mode.name;
    std::istringstream figures(ReadFile(out));
    std::uint64_t clusterBytes = 0, used = 0, directoriesOnly = 0;
    figures >> clusterBytes >> used >> directoriesOnly;
    ASSERT_GT(clusterBytes, 0u);
    EXPECT_EQ(directoriesOnly > 0, !onTerminal) << mode.name;
    EXPECT_EQ(used, TreeClusters(tree.path(), clusterBytes)) << mode.name;
    EXPECT_EQ(ReadFile(out.string() + ".catalogue"), without) << mode.name;
    SetReadAheadBound(0);
    SetNamingAhead(true);
  }
}

// A directory read again by the names its first read found is cut into
// parts that several workers look at, whatever the part size: the merged
// listing keeps the order that numbers colliding short names, and the count
// is still that of the whole tree.
TEST(ParallelWalkTest, ADirectoryReadAgainInPartsGivesTheCatalogueOfAWalkWithout) {
  TempTree tree;
  for (int d = 0; d < 10; ++d) {
    const std::string dir = "d" + std::to_string(d) + "/sub";
    // Made in an order of their own, so that the directory returns them in
    // neither name nor creation order.
    // Short names, so that the names of several directories are kept for
    // their reads again.
    for (int f = 0; f < 24; ++f) {
      const int n = (f * 7 + d) % 24;
      const std::string name = (n % 2 == 0 ? "Doc " : "doc ") + std::to_string(n / 2) + ".txt";
      tree.File(dir + "/" + name, std::string(700 * (n % 9), 'x'));
    }
    tree.File("d" + std::to_string(d) + "/top.bin", std::string(3000 * d, 'y'));
  }
  tree.File("d3/sub/only.one", "a name no other file has");
  TempTree scratch;
  const std::string without = ScanText(tree.path(), kWithout, scratch.path() / "without");
  ASSERT_NE(without.find("\\SUB\\DOC11~2.TXT "), std::string::npos);
  const Mode modes[] = {{"named ahead, holding few listings", true, 7},
                        {"with workers holding few listings, naming itself", true, 7, false}};
  // Also with the files left unlooked by the scan (their names marked as
  // such among the names kept), and looked at after it.
  for (const Mode& mode : modes) {
    for (const auto [part, leave] : {std::pair{std::size_t{1}, false},
                                     {std::size_t{7}, false},
                                     {std::size_t{1}, true},
                                     {std::size_t{7}, true}}) {
      const std::string name = std::string(mode.name) + ", parts of " + std::to_string(part) +
                               (leave ? ", files left" : "");
      const fs::path out = scratch.path() / "figures";
      RunOptions options = OnDriveC(tree.path(), {}, [&](TestBackend& backend) {
        backend.screenOnTerminal = false;
        SetReadAheadBound(mode.bound);
        SetNamingAhead(mode.naming, mode.leads);
        SetLookPart(part);
        backend.Then([leave] { DosScanLeavesFiles(leave); });
        backend.Key(kF5);
        backend.Then([out, leave] {
          const std::uint32_t left = FilesWithFactsLater();
          LookAtLateFiles(LateLooks::kAll);
          std::ofstream(out) << DiskStats.ClusterBytes << ' ' << UsedClusters() << ' '
                             << SharedLooks() << ' ' << left << "\n";
          std::ofstream(out.string() + ".catalogue") << CatalogueText();
        });
        backend.Key(kEsc);
      });
      ASSERT_EQ(RunProgram(options).status, 0) << name;
      SetLookPart(0);
      SetReadAheadBound(0);
      SetNamingAhead(true);
      std::istringstream figures(ReadFile(out));
      std::uint64_t clusterBytes = 0, used = 0, shared = 0, left = 0;
      figures >> clusterBytes >> used >> shared >> left;
      ASSERT_GT(clusterBytes, 0u);
      EXPECT_GT(shared, 0u) << name;
      // Files left unlooked count no clusters; the run's name grouping
      // looked at those whose names repeat, not at the one that does not.
      if (leave) {
        EXPECT_EQ(left, 1u) << name;
      } else {
        EXPECT_EQ(left, 0u) << name;
        EXPECT_EQ(used, TreeClusters(tree.path(), clusterBytes)) << name;
      }
      EXPECT_TRUE(ReadFile(out.string() + ".catalogue") == without) << name;
    }
  }
}

// Changes the first directory named "sub" that is read for its directories
// alone (a file more, one less) right after that read, before it is read
// again, and says which one it was.
class ChangedAfterFirstRead final : public HostFilesWrapper {
 public:
  ChangedAfterFirstRead() : HostFilesWrapper(PosixHostFiles()) {}
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override {
    const bool ok = HostFilesWrapper::ListDirectories(dirFd, visit, entries);
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0) {
      const fs::path directory(std::string(path, static_cast<std::size_t>(n)));
      if (directory.filename() == "sub" && !changed.exchange(true)) {
        std::ofstream(directory / "added later.txt") << "new";
        fs::remove(directory / "f0.txt");
        std::ofstream(record) << directory.parent_path().filename().string();
      }
    }
    return ok;
  }
  std::atomic<bool> changed{false};
  fs::path record;  // receives the name of the changed directory's parent
};

// A directory read at first for its directories alone is read again from
// the names that first read found, without reading the directory again,
// unless it changed in between: then it is read afresh, and the catalogue is
// that of a walk without workers of the tree as changed.
TEST(ParallelWalkTest, ADirectoryChangedSinceItsFirstReadIsReadAfresh) {
  TempTree tree;
  for (int d = 0; d < 30; ++d) {
    const std::string dir = "d" + std::to_string(10 + d) + "/sub";
    for (int f = 0; f < 6; ++f) tree.File(dir + "/f" + std::to_string(f) + ".txt", "x");
  }
  TempTree scratch;
  const fs::path out = scratch.path() / "changed";
  ChangedAfterFirstRead files;
  files.record = scratch.path() / "which";
  RunOptions options = OnDriveC(tree.path(), {}, [&](TestBackend& backend) {
    backend.screenOnTerminal = false;
    SetHostFiles(&files);
    SetReadAheadBound(7);
    backend.Key(kF5);
    backend.Then([out] { std::ofstream(out) << CatalogueText(); });
    backend.Key(kEsc);
  });
  ASSERT_EQ(RunProgram(options).status, 0);
  SetReadAheadBound(0);
  std::string which = ReadFile(scratch.path() / "which");
  ASSERT_FALSE(which.empty());
  for (char& c : which) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string without = ScanText(tree.path(), kWithout, scratch.path() / "without");
  const std::string changed = "C:\\" + which + "\\SUB\\";
  EXPECT_NE(without.find(changed + "ADDEDL~1.TXT "), std::string::npos) << without;
  EXPECT_EQ(without.find(changed + "F0.TXT "), std::string::npos);
  EXPECT_EQ(ReadFile(out), without);
}

// Holds the first listing of one directory back until released, or for a
// second at most: long enough, on any machine, for a small scan beside it to
// end first.
class FirstListingHeld final : public HostFilesWrapper {
 public:
  explicit FirstListingHeld(const fs::path& directory) : HostFilesWrapper(PosixHostFiles()) {
    struct stat st;
    if (stat(directory.c_str(), &st) == 0) inode_ = st.st_ino;
  }
  bool ListDirectory(int dirFd, const HostDirVisit& visit) override {
    Hold(dirFd);
    return HostFilesWrapper::ListDirectory(dirFd, visit);
  }
  bool ListDirectories(int dirFd, const HostDirVisit& visit, std::size_t& entries) override {
    Hold(dirFd);
    return HostFilesWrapper::ListDirectories(dirFd, visit, entries);
  }
  std::atomic<bool> released{false};

 private:
  void Hold(int dirFd) {
    struct stat st;
    if (fstat(dirFd, &st) != 0 || st.st_ino != inode_ || held_.exchange(true)) return;
    for (int waited = 0; waited < 1000 && !released.load(); ++waited) usleep(1000);
  }
  ino_t inode_ = 0;
  std::atomic<bool> held_{false};
};

// A drive only counted beside the scan's read-ahead (mapped, not selected)
// is never walked: its directories are read whole, and its count completes
// with the clusters of its whole tree, also when the scan ends before it
// (the count goes on after the scan).
TEST(ParallelWalkTest, ADriveOnlyCountedBesideTheScanIsCountedWhole) {
  TempTree tree;
  TempTree other;
  for (int d = 0; d < 10; ++d) {
    for (int f = 0; f < 5; ++f) {
      const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
      tree.File(name, std::string(700 * (d + f), 'x'));
      other.File("deeper/" + name, std::string(900 * (d + f), 'z'));
    }
  }
  TempTree scratch;
  const fs::path out = scratch.path() / "figures";
  FirstListingHeld held(other.path());
  RunOptions options = OnDriveC(
      tree.path(), {"--drive=D:" + other.path().string()}, [out, &held](TestBackend& backend) {
        SetHostFiles(&held);
        SetReadAheadBound(7);
        // As in an unattended run: C: is read ahead from the start, and
        // D:'s count starts beside it.
        ResetReadAhead();
        DosReadAhead(1u << 2);
        DosGetDiskFree(4, 0);
        backend.Key(kF5);
        backend.Then([out, &held] {
          held.released = true;
          const DiskFree d = DosGetDiskFree(4, -1);
          const DiskFree c = DosGetDiskFree(3, -1);
          std::ofstream(out) << d.complete << ' ' << d.sectorsPerCluster * 512 << ' '
                             << d.totalClusters - d.availableClusters << ' ' << c.complete << ' '
                             << c.totalClusters - c.availableClusters << "\n";
        });
        backend.Key(kEsc);
      });
  ASSERT_EQ(RunProgram(options).status, 0);
  std::istringstream figures(ReadFile(out));
  bool dComplete = false, cComplete = false;
  std::uint64_t clusterBytes = 0, dUsed = 0, cUsed = 0;
  figures >> dComplete >> clusterBytes >> dUsed >> cComplete >> cUsed;
  ASSERT_GT(clusterBytes, 0u);
  EXPECT_TRUE(dComplete);
  EXPECT_EQ(dUsed, TreeClusters(other.path(), clusterBytes));
  EXPECT_TRUE(cComplete);
  EXPECT_EQ(cUsed, TreeClusters(tree.path(), clusterBytes));
}

// With directories left out by --exclude, among them the deep chain and
// directories of long names that collide, the workers and the naming ahead
// still give the catalogue of a walk without them: what the walk does not
// enter is not named for it either.
TEST(ParallelWalkTest, ExcludedDirectoriesGiveTheCatalogueOfAWalkWithout) {
  TempTree tree;
  BuildTree(tree);
  tree.File("aaa first/Unique Long Name A.txt", "a");
  tree.File("zzz last/Unique Long Name B.txt", "b");
  const std::vector<std::string> filters = {"--exclude=deep", "--exclude=Folder 3",
                                            "--exclude=aaa first", "--exclude=*.[hH][tT][mM][lL]"};
  TempTree scratch;
  std::vector<std::string> texts;
  for (const Mode& mode : kAllModes) {
    texts.push_back(ScanText(tree.path(), mode, scratch.path() / "out", {}, 0, {}, filters));
  }
  EXPECT_EQ(texts[0].find("\\BOTTOM.TXT "), std::string::npos);
  EXPECT_EQ(texts[0].find("\\FOLDER~4\\"), std::string::npos) << "Folder 3";
  EXPECT_EQ(texts[0].find("INDEX~"), std::string::npos);
  // The name in the excluded directory was never given.
  EXPECT_NE(texts[0].find("C:\\ZZZLAS~1\\UNIQUE~1.TXT "), std::string::npos);
  for (std::size_t i = 1; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i] == texts[0]) << kAllModes[i].name;
  }
}

// An excluded directory is still part of the drive: its clusters are in the
// used ones, counted once however many patterns match inside it, and left
// out of the scan's progress total; nothing in it is cataloged.
TEST(ParallelWalkTest, ExcludedDirectoriesAreCountedButNotWalked) {
  TempTree tree;
  tree.File("a.txt", std::string(10000, 'a'));
  tree.File("sub/deeper/b.bin", std::string(70000, 'b'));
  tree.File("sub/c.txt", std::string(5000, 'c'));
  tree.File("keep/d.txt", "d");
  TempTree scratch;
  const fs::path out = scratch.path() / "figures";
  RunOptions options =
      OnDriveC(tree.path(), {"--exclude=sub", "--exclude=deeper"}, [out](TestBackend& backend) {
        backend.Key(kF5);
        backend.Then([out] {
          std::ofstream(out) << DiskStats.ClusterBytes << ' ' << UsedClusters() << ' '
                             << ScanWorkClusters() << ' ' << Catalogue.FileCount << ' '
                             << Catalogue.DirCount << "\n";
        });
        backend.Key(kEsc);
      });
  ASSERT_EQ(RunProgram(options).status, 0);
  std::istringstream figures(ReadFile(out));
  std::uint64_t clusterBytes = 0, used = 0, work = 0, files = 0, dirs = 0;
  figures >> clusterBytes >> used >> work >> files >> dirs;
  ASSERT_GT(clusterBytes, 0u);
  EXPECT_EQ(used, TreeClusters(tree.path(), clusterBytes));
  // What "sub" holds, without "sub" itself, which its parent's listing has.
  struct stat st;
  ASSERT_EQ(lstat((tree.path() / "sub").c_str(), &st), 0);
  const std::uint64_t subItself = std::max<std::uint64_t>(
      1, (static_cast<std::uint64_t>(st.st_size) + clusterBytes - 1) / clusterBytes);
  EXPECT_EQ(work, used - (TreeClusters(tree.path() / "sub", clusterBytes) - subItself));
  EXPECT_EQ(files, 2u);  // a.txt and keep/d.txt
  EXPECT_EQ(dirs, 3u);   // 1 before any scan, then the root and keep
}

}  // namespace
}  // namespace vdx::e2e
