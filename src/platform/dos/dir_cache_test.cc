#include "platform/dos/dir_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace vdx {
namespace {

// A listing as the workers would read it: (host name, directory inode or 0
// for a file), in listing order.
HostListing Listing(const std::vector<std::pair<std::string, ino_t>>& entries) {
  HostListing listing;
  for (const auto& [name, dirInode] : entries) {
    HostEntry e{};
    e.nameOffset = static_cast<std::uint32_t>(listing.names.size());
    e.nameLength = static_cast<std::uint32_t>(name.size());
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
      EXPECT_EQ(Names(named.entries), (std::vector<std::string>{"ANNUAL~2.PDF"}));
      EXPECT_TRUE(keptDirs.empty());
      const NamedListing other = [&] {
        NamedListing more;
        NameAhead(mount, later, more, keptDirs);
        return more;
      }();
      EXPECT_EQ(Names(other.entries), (std::vector<std::string>{"ANNUAL~3.PDF", "THERE"}));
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

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

// Tables share blocks: each must keep its own entries while others around it
// are freed and cut again, small and block-sized ones alike.
TEST(TableStoreTest, TablesKeepTheirEntriesWhileOthersComeAndGo) {
  struct Held {
    TablePtr table;
    std::size_t count;
    std::uint32_t mark;
  };
  std::vector<Held> held;
  std::uint32_t next = 1;
  std::uint64_t state = 12345;
  const auto random = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  const auto make = [&](std::size_t count) {
    Held h{NewTable(count), count, next++};
    for (std::size_t i = 0; i < count; ++i) h.table[i] = TableEntry{h.mark, 0, h.mark};
    held.push_back(std::move(h));
  };
  for (int round = 0; round < 4000; ++round) {
    const std::uint64_t pick = random(100);
    if (pick < 55 || held.empty()) {
      make(pick < 2 ? 9000 + random(30000) : random(60));  // now and then one of its own
    } else {
      const std::size_t at = random(held.size());
      std::swap(held[at], held.back());
      held.pop_back();
    }
  }
  for (const Held& h : held) {
    for (std::size_t i = 0; i < h.count; ++i) {
      ASSERT_EQ(h.table[i].codeLow, h.mark);
      ASSERT_EQ(h.table[i].name, h.mark);
    }
  }
}

}  // namespace
}  // namespace vdx
