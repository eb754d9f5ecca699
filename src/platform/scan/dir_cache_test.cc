#include "platform/scan/dir_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/scan/attributes.h"

namespace vdx {
namespace {

// A listing as the workers would read it: (host name, directory inode or 0
// for a file), in listing order.
HostListing Listing(const std::vector<std::pair<std::string, ino_t>>& entries) {
  HostListing listing;
  for (const auto& [name, dirInode] : entries) {
    HostEntry e{};
    e.nameOffset = static_cast<std::uint32_t>(listing.names.size());
    e.nameLength = static_cast<std::uint16_t>(name.size());
    e.ino = dirInode != 0 ? dirInode : 1000 + listing.entries.size();
    e.attrib = dirInode != 0 ? kAttrDirectory : kAttrArchive;
    listing.names += name;
    listing.entries.push_back(e);
  }
  return listing;
}

std::vector<std::string> Names(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> out;
  for (const ListedEntry& e : entries) {
    char text[13];
    DecodeShortName(e.code, text);
    out.push_back(text);
  }
  return out;
}

std::vector<ListedEntry> Unpacked(const NamedListing& named) {
  std::vector<ListedEntry> out;
  UnpackNamed(named, out);
  return out;
}

class DirCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetDirCache(); }
};

// What was named ahead and then rolled back leaves no trace: neither its
// names nor the directories it recorded as listed in the scan.
TEST_F(DirCacheTest, NamingRolledBackIsAsIfNeverDone) {
  const DriveMount mount{1, 0};
  const HostListing first = Listing({{"Annual Report 2024.pdf", 0}, {"shared", 77}});
  const HostListing ahead = Listing({{"Annual Report 2025.pdf", 0}, {"again", 77}});
  const HostListing later = Listing({{"Annual Report 2026.pdf", 0}, {"there", 78}});

  for (bool rolledBack : {false, true}) {
    SCOPED_TRACE(rolledBack ? "named ahead, rolled back" : "never named ahead");
    ResetDirCache();
    BeginScanListing();
    const std::uint32_t root = NewRootNode(2);
    std::vector<ListedEntry> out;
    NameListing(root, mount, first, &out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"ANNUAL~1.PDF", "SHARED"}));
    if (rolledBack) {
      const NamingMark mark = MarkNaming();
      NamedListing named;
      std::vector<std::uint32_t> keptDirs;
      NameAhead(mount, ahead, named, keptDirs);
      // The directory already listed as "shared" is left out.
      EXPECT_EQ(Names(Unpacked(named)), (std::vector<std::string>{"ANNUAL~2.PDF"}));
      EXPECT_TRUE(keptDirs.empty());
      const NamedListing other = [&] {
        NamedListing more;
        NameAhead(mount, later, more, keptDirs);
        return more;
      }();
      EXPECT_EQ(Names(Unpacked(other)), (std::vector<std::string>{"ANNUAL~3.PDF", "THERE"}));
      RollBackNaming(mark);
    }
    // Listed now, the directory the forgotten listing recorded is listed
    // here, and the names go on from where the walk stood.
    const std::uint32_t sub = ChildNode(root, out[1].code);
    NameListing(sub, mount, later, &out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"ANNUAL~2.PDF", "THERE"}));
    EndScanListing();
  }
}

// A scan lists each directory once, by device and inode, however many it
// has seen: one seen again in another listing is left out there, one entered
// twice in a listing is kept once, and the same inode on another file system
// is another directory.
TEST_F(DirCacheTest, EachDirectoryIsListedOnceByDeviceAndInode) {
  constexpr int kDirs = 3000;  // enough to make the set of seen directories grow
  std::vector<std::pair<std::string, ino_t>> many;
  for (int i = 0; i < kDirs; ++i) many.push_back({"dir" + std::to_string(i), 100 + i});
  std::sort(many.begin(), many.end());  // listing order
  BeginScanListing();
  const std::uint32_t root = NewRootNode(2);
  std::vector<ListedEntry> out;
  NameListing(root, DriveMount{1, 0}, Listing(many), &out);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(kDirs));

  const std::uint32_t sub = ChildNode(root, out[0].code);
  const HostListing again = Listing(
      {{"again 1", 100 + kDirs - 1}, {"fresh", 50}, {"fresh twice", 50}, {"seen first", 100}});
  NameListing(sub, DriveMount{1, 0}, again, &out);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"FRESH"}));

  const std::uint32_t other = NewRootNode(3);
  NameListing(other, DriveMount{2, 0}, again, &out);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"AGAIN1~1", "FRESH", "SEENFI~1"}));
  EndScanListing();
}

// A listing named ahead gives back exactly the entries a listing named now
// gives, whatever their sizes, times and inodes (large, negative, far apart,
// out of order).
TEST_F(DirCacheTest, EntriesNamedAheadComeBackAsListed) {
  const DriveMount mount{1, 0};
  HostListing listing;
  const std::uint64_t kHuge = ~std::uint64_t{0};
  struct Facts {
    std::string name;
    std::uint64_t size;
    std::int64_t mtimeNs;
    std::int64_t ctimeNs;
    std::uint64_t inode;
    std::uint8_t attrib;
  };
  constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kFirst = std::numeric_limits<std::int64_t>::min();
  const std::vector<Facts> facts = {
      {"a.txt", 0, 0, 0, 1, kAttrArchive},
      {"b very long name.data", 5'000'000'000ull, 1'700'000'000'123'456'789,
       1'700'000'000'900'000'000, 900, kAttrArchive | kAttrReadOnly},
      {"c", 0, -2'000'000'000'000, -1, kHuge, kAttrDirectory},
      {"d.bin", kHuge, kLast, kFirst, 2, kAttrArchive | kAttrHidden},
      {"e.bin", 127, kFirst, kLast, kHuge - 1, kAttrArchive},
      {"f.bin", 128, 1'700'000'001'000'000'000, 1'700'000'001'000'000'001, 0, kAttrArchive},
      {"g.bin", 129, -999'999'999, 999'999'999, 3, kAttrArchive},
      {"h.bin", 130, 1'700'000'002'000'000'007, 1'700'000'002'000'000'007, 4, kAttrArchive},
      {"i.bin", 131, 1'700'000'002'000'000'007, 1'700'000'003'000'000'000, 5, kAttrArchive},
  };
  for (const Facts& f : facts) {
    HostEntry e{};
    e.nameOffset = static_cast<std::uint32_t>(listing.names.size());
    e.nameLength = static_cast<std::uint16_t>(f.name.size());
    e.size = f.size;
    e.mtimeNs = f.mtimeNs;
    e.ctimeNs = f.ctimeNs;
    e.ino = static_cast<ino_t>(f.inode);
    e.attrib = f.attrib;
    listing.names += f.name;
    listing.entries.push_back(e);
  }
  std::vector<ListedEntry> now;
  {
    const std::uint32_t root = NewRootNode(2);
    NameListing(root, mount, listing, &now);
  }
  ResetDirCache();
  NamedListing named;
  std::vector<std::uint32_t> keptDirs;
  NameAhead(mount, listing, named, keptDirs);
  const std::vector<ListedEntry> ahead = Unpacked(named);
  ASSERT_EQ(ahead.size(), now.size());
  ASSERT_EQ(ahead.size(), facts.size());
  for (std::size_t i = 0; i < now.size(); ++i) {
    SCOPED_TRACE(facts[i].name);
    EXPECT_EQ(ahead[i].code, now[i].code);
    EXPECT_EQ(ahead[i].size, facts[i].size);
    EXPECT_EQ(ahead[i].mtimeNs, facts[i].mtimeNs);
    EXPECT_EQ(ahead[i].ctimeNs, facts[i].ctimeNs);
    EXPECT_EQ(now[i].mtimeNs, facts[i].mtimeNs);
    EXPECT_EQ(now[i].ctimeNs, facts[i].ctimeNs);
    EXPECT_EQ(ahead[i].inode, facts[i].inode);
    EXPECT_EQ(ahead[i].attrib, facts[i].attrib);
  }
}

// A directory of thousands of entries is read in another way than a small
// one (it is put in order where it was read): its listing holds every entry
// once, in byte order of the names, each with its own facts.
TEST_F(DirCacheTest, ALargeDirectoryIsListedInOrderWithEachEntrysOwnFacts) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vdx-dir-cache-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  constexpr int kFiles = 3000;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) names.push_back("file " + std::to_string(i * 7919 % 10007));
  std::shuffle(names.begin(), names.end(), std::mt19937(5));
  // Each file's size tells which name it was given.
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::ofstream(root / names[i]) << std::string(std::stoul(names[i].substr(5)) % 97, 'x');
    wanted.push_back(names[i]);
  }
  fs::create_directory(root / "sub");
  wanted.push_back("sub");
  std::sort(wanted.begin(), wanted.end());
  std::string all;
  for (const std::string& name : wanted) all += name + '\0';

  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  const DriveMount mount{st.st_dev, 0};
  for (bool byNames : {false, true}) {
    SCOPED_TRACE(byNames ? "read by its names" : "read whole");
    HostListing listing;
    ASSERT_TRUE(byNames ? ReadHostEntries(fd, mount, all, listing)
                        : ReadHostListing(fd, mount, listing));
    ASSERT_EQ(listing.entries.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const HostEntry& e = listing.entries[i];
      ASSERT_EQ(listing.Name(e), wanted[i]);
      if (wanted[i] == "sub") {
        EXPECT_NE(e.attrib & kAttrDirectory, 0);
      } else {
        EXPECT_EQ(e.size, std::stoul(wanted[i].substr(5)) % 97) << wanted[i];
        struct stat fileStat;
        ASSERT_EQ(fstatat(fd, wanted[i].c_str(), &fileStat, AT_SYMLINK_NOFOLLOW), 0);
        EXPECT_EQ(e.ino, fileStat.st_ino) << wanted[i];
      }
    }
  }
  close(fd);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// While another thread owns the naming state, naming on this one is a fault
// of the program: it ends at once rather than give names on two threads.
TEST_F(DirCacheTest, NamingOnAThreadThatDoesNotOwnTheStateEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::uint32_t root = NewRootNode(2);
  std::thread other([] {});
  const std::thread::id owner = other.get_id();
  other.join();
  const auto nameWhileOwned = [&] {
    HandNamingTo(owner);
    NameListing(root, DriveMount{}, Listing({{"a.txt", 0}}), nullptr);
  };
  EXPECT_DEATH(nameWhileOwned(), "does not own them");
  const auto markWhileOwned = [&] {
    HandNamingTo(owner);
    MarkNaming();
  };
  EXPECT_DEATH(markWhileOwned(), "does not own them");
  // Handed back, the state is this thread's again.
  HandNamingTo();
  NameListing(root, DriveMount{}, Listing({{"a.txt", 0}}), nullptr);
  EXPECT_TRUE(NodeListed(root));
}

}  // namespace
}  // namespace vdx
