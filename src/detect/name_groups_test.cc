#include "detect/name_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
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

}  // namespace
}  // namespace vdx
