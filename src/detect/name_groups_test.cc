#include "detect/name_groups.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "detect/gap_sort.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class NameGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestBackend::Install();
    StartTestCatalogue();
  }

  // Records the names in scan order, sorts and groups them, and returns the
  // listed names with their group numbers.
  std::vector<std::string> Group(std::initializer_list<const char*> names) {
    for (const char* name : names) AddTestFile(0, name, 1);
    BuildFileTable();
    SortByName();
    FindNameGroups();
    std::vector<std::string> listed;
    for (std::uint32_t i = 0; i < Catalogue.DupCount; ++i) {
      listed.push_back(std::string(ListFile(i).found.name) + "/" +
                       std::to_string(ListFile(i).group));
    }
    return listed;
  }
};

TEST_F(NameGroupsTest, OneGroupOfThree) {
  EXPECT_EQ(Group({"A.TXT", "B.TXT", "A.TXT", "A.TXT"}),
            (std::vector<std::string>{"A.TXT/1", "A.TXT/1", "A.TXT/1"}));
  EXPECT_EQ(Catalogue.GroupCount, 1u);
}

TEST_F(NameGroupsTest, GroupsNumberedInNameOrder) {
  EXPECT_EQ(Group({"Y", "X", "Y", "X"}), (std::vector<std::string>{"X/1", "X/1", "Y/2", "Y/2"}));
}

TEST_F(NameGroupsTest, NoGroupWithoutEqualNames) {
  EXPECT_TRUE(Group({"READ.ME", "READ.1ST", "A"}).empty());
  EXPECT_EQ(Catalogue.DupCount, 0u);
}

TEST_F(NameGroupsTest, NothingWithoutAFileTable) {
  Catalogue.DupCount = 5;
  FindNameGroups();
  EXPECT_EQ(Catalogue.DupCount, 0u);
}

TEST_F(NameGroupsTest, RegroupingClearsTagsAndOldGroups) {
  Group({"A", "A", "B"});
  TableFile(0).flags |= kTagBit;
  Catalogue.TagCount = 1;
  TableFile(2).group = 9;
  FindNameGroups();
  EXPECT_EQ(Catalogue.TagCount, 0u);
  for (std::uint32_t i = 0; i < Catalogue.FileCount; ++i) {
    EXPECT_EQ(TableFile(i).flags & kTagBit, 0);
  }
  EXPECT_EQ(std::uint32_t{TableFile(2).group}, 0u);
}

// The grouping wipes old groups and tags on its way through the table; the
// result, with or without an Esc at any point, must be that of wiping the
// whole table first and then grouping as far as the Esc allows.
TEST_F(NameGroupsTest, SameResultAsWipingFirstWhereverEscStopsIt) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    StartTestCatalogue();
    const int n = 1 + static_cast<int>(random() % 30);
    std::vector<std::string> names;
    for (int k = 0; k < n; ++k) {
      names.push_back(std::string(1, static_cast<char>('A' + random() % 4)));
      AddTestFile(0, names.back().c_str(), 1);
    }
    BuildFileTable();  // newest first: position p holds names[n - 1 - p]
    std::vector<std::string> table(names.rbegin(), names.rend());
    for (int p = 0; p < n; ++p) {
      TableFile(p).flags |= kTagBit;
      TableFile(p).group = 99;
    }
    Catalogue.TagCount = static_cast<std::uint32_t>(n);
    const int polls = static_cast<int>(random() % (n + 2));
    TestBackend::Active()->KeyAfterPolls(0x011B, polls);

    FindNameGroups();

    // The plain pass: wipe all, then group, with one look at the keyboard
    // per step, stopping at the look that finds the Esc.
    std::vector<std::uint32_t> group(n, 0);
    std::vector<std::uint32_t> listed;
    std::uint32_t groups = 0;
    int looks = 0;
    for (int i = 0, j = 1; j < n;) {
      if (looks++ == polls) break;
      if (table[i] != table[j]) {
        ++i;
        ++j;
        continue;
      }
      group[i] = ++groups;
      listed.push_back(i);
      do {
        listed.push_back(j);
        group[j] = groups;
        ++j;
      } while (j < n && table[j] == table[i]);
      i = j;
      j = i + 1;
    }
    EXPECT_EQ(RunState.AbortRequested, looks > polls ? 1 : 0) << round;
    EXPECT_EQ(Catalogue.GroupCount, groups) << round;
    EXPECT_EQ(
        std::vector<std::uint32_t>(Catalogue.DupIndex, Catalogue.DupIndex + Catalogue.DupCount),
        listed)
        << round;
    EXPECT_EQ(Catalogue.TagCount, 0u);
    for (int p = 0; p < n; ++p) {
      EXPECT_EQ(TableFile(p).flags & kTagBit, 0) << round << " " << p;
      EXPECT_EQ(std::uint32_t{TableFile(p).group}, group[p]) << round << " " << p;
    }
    if (TestBackend::Active()->KeysLeft() > 0) {
      // The Esc came after the last look: take it off for the next round.
      RunState = RunStateRecord{};
      TestBackend::Install();
    }
    RunState.AbortRequested = 0;
  }
}

// The sort leaves ranks for the grouping to compare; a grouping without them
// compares the names themselves. Both must give the same list, and the
// ranks must be gone after the grouping and after any change of the table.
TEST_F(NameGroupsTest, RanksFromTheSortGroupAsTheNamesDo) {
  std::mt19937 random(11);
  const char* const pieces[] = {"A", "B", "AB", "A.B", "AB.C", "ABCDEFGH.TXT", "ABCDEFGH.TX"};
  for (int round = 0; round < 30; ++round) {
    StartTestCatalogue();
    const int n = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < n; ++k) AddTestFile(0, pieces[random() % std::size(pieces)], 1);
    BuildFileTable();
    SortByName();
    ASSERT_NE(Catalogue.NameRanks, nullptr);
    FindNameGroups();
    EXPECT_EQ(Catalogue.NameRanks, nullptr);
    const std::vector<std::uint32_t> withRanks(Catalogue.DupIndex,
                                               Catalogue.DupIndex + Catalogue.DupCount);
    const std::uint32_t groups = Catalogue.GroupCount;
    FindNameGroups();  // the same sorted table, by the names
    EXPECT_EQ(
        std::vector<std::uint32_t>(Catalogue.DupIndex, Catalogue.DupIndex + Catalogue.DupCount),
        withRanks);
    EXPECT_EQ(Catalogue.GroupCount, groups);
  }
  // A deletion or another sort drops ranks the grouping has not used.
  StartTestCatalogue();
  for (const char* name : {"X", "X", "Y"}) AddTestFile(0, name, 1);
  BuildFileTable();
  SortByName();
  ASSERT_NE(Catalogue.NameRanks, nullptr);
  SortBySize();
  EXPECT_EQ(Catalogue.NameRanks, nullptr);
  SortByName();
  Catalogue.DupIndex[0] = 0;
  Catalogue.DupCount = 1;
  const std::uint32_t first = 0;
  DropDeletedEntries(std::span<const std::uint32_t>(&first, 1));
  EXPECT_EQ(Catalogue.NameRanks, nullptr);
  BuildFileTable();
  SortByName();
  ResetCatalogue();
  EXPECT_EQ(Catalogue.NameRanks, nullptr);
}

// Records what the drive statistics tell the screen of the listed bytes.
class DupBytesSeen : public DriveReport {
 public:
  void DiskStatsChanged() override {}
  void DupBytesChanged(std::uint64_t driveBytes, std::uint64_t allBytes) override {
    seen.push_back({driveBytes, allBytes});
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
};

TEST_F(NameGroupsTest, ListedBytesFollowTheListThroughGroupingAndDeletion) {
  DupBytesSeen report;
  SetDriveReport(&report);
  AddTestFile(0, "A.TXT", 10, 2);
  AddTestFile(0, "A.TXT", 200, 3);
  AddTestFile(0, "B.TXT", 3000, 2);
  AddTestFile(0, "B.TXT", 40000, 2);
  AddTestFile(0, "C.TXT", 500000, 2);
  BuildFileTable();
  SortByName();
  FindNameGroups();
  ASSERT_EQ(Catalogue.DupCount, 4u);
  const auto show = [&](int drive) {
    RunState.CurrentDrive = drive;
    ShowDupBytes();
    return report.seen.back();
  };
  using Bytes = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(show(2), (Bytes{43010, 43210}));
  EXPECT_EQ(show(3), (Bytes{200, 43210}));
  EXPECT_EQ(show(4), (Bytes{0, 43210}));
  // The first listed file, one of the A.TXT, leaves the list and the disk.
  const std::uint64_t gone = ListFile(0).found.size;
  const int goneDrive = FileDrive(ListFile(0));
  const std::uint32_t first = 0;
  DropDeletedEntries(std::span<const std::uint32_t>(&first, 1));
  EXPECT_EQ(show(2), (Bytes{43010 - (goneDrive == 2 ? gone : 0), 43210 - gone}));
  EXPECT_EQ(show(3), (Bytes{200 - (goneDrive == 3 ? gone : 0), 43210 - gone}));
  // Grouped again, the A.TXT left has no partner.
  BuildFileTable();
  SortByName();
  FindNameGroups();
  EXPECT_EQ(show(2), (Bytes{43000, 43000}));
  EXPECT_EQ(show(3), (Bytes{0, 43000}));
  ResetCatalogue();
  EXPECT_EQ(show(2), (Bytes{0, 0}));
  SetDriveReport(nullptr);
}

}  // namespace
}  // namespace vdx
