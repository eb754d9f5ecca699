/*
 * Checks the texts made for notices, the running count of freed bytes, and the parsing of keep
 * rules. The counter is fed facts filled in by hand, so its test needs no files on disk.
 */
#include "detect/freed_space.h"

#include <gtest/gtest.h>

#include "detect/keep_rules.h"

namespace vdx {
namespace {

TEST(FreedSpaceTest, FiguresForNotices) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},         {1, "1 byte"},
      {9999, "9,999 bytes"},  {10000, "10 KB"},
      {9999499, "9,999 KB"},  {248123456, "248 MB"},
      {12345678901, "12 GB"}, {1234567890123456, "1,235 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFreedBytes(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(FormatCount(0), "0");
  EXPECT_EQ(FormatCount(999), "999");
  EXPECT_EQ(FormatCount(134766), "134,766");
  EXPECT_EQ(FormatCount(1234567), "1,234,567");
}

TEST(FreedSpaceTest, ALastNameFreesTheFile) {
  ListedFile linked;
  linked.present = true;
  linked.facts.device = 1;
  linked.facts.inode = 7;
  linked.facts.links = 2;
  linked.facts.size = 100;
  // Same device and size as the first file; the different inode alone must keep the two counts
  // apart.
  ListedFile single = linked;
  single.facts.inode = 8;
  single.facts.links = 1;
  FreedCounter counter;
  counter.NameRemoved(linked);
  EXPECT_EQ(counter.bytes(), 0u);
  counter.NameRemoved(single);
  EXPECT_EQ(counter.bytes(), 100u);
  // The second of two links goes, after another file's removal in between, and now the 100 bytes
  // count.
  counter.NameRemoved(linked);
  EXPECT_EQ(counter.bytes(), 200u);
  EXPECT_EQ(counter.names(), 3u);
}

TEST(KeepRulesTest, ReadsRuleChainsAndRejectsMistakes) {
  KeepChain chain;
  std::string message;
  ASSERT_TRUE(ParseKeepRules("newest,shortest,first", chain, message)) << message;
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].rule, KeepRule::kNewest);
  EXPECT_EQ(chain[1].rule, KeepRule::kShortest);
  EXPECT_EQ(chain[2].rule, KeepRule::kFirst);
  // Covers empty rules at either end, an unknown word, wrong case, and a folder rule with a
  // missing or nonexistent path.
  for (const char* bad :
       {"", "newest,", ",oldest", "latest", "Newest", "under:", "under:/no/such/directory/here"}) {
    EXPECT_FALSE(ParseKeepRules(bad, chain, message)) << bad;
    EXPECT_NE(message.find("--keep"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace vdx
