/*
 * Checks the removal of files from the catalogue's tables against a slow reference and against
 * hand-worked cases. The reference, PlainBatch, takes out one entry at a time and rescans from the
 * top; FastBatch makes the batch calls on a catalogue rebuilt from the same seed, and the two
 * Snapshots must be equal. The hand-worked cases come from BuildGroups and are read back as
 * letters through ListText. Both kinds work on the global Catalogue and RecordPool, so each
 * builder resets them first and a Snapshot has to be taken before the next build.
 */
#include "catalog/catalogue_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

// What a deletion may change, for comparing two catalogues.
struct Snapshot {
  std::vector<RecordRef> table;
  std::vector<std::uint32_t> list;
  std::vector<RecordRef> chain;
  // Gathered from FileTable and not from the list, so a tag left on a file that has already left
  // the list still shows.
  std::vector<RecordRef> tagged;  // FileTable records with the tag bit
  std::uint32_t fileCount, dupCount, tagCount, groupCount;

  bool operator==(const Snapshot&) const = default;
};

// With no files both table pointers are null and the counts 0, so the assigned ranges are empty.
// The chain is followed by its own links, not through the table, which lets a test notice a file
// that left one but not the other.
Snapshot Take() {
  Snapshot s;
  s.table.assign(Catalogue.FileTable, Catalogue.FileTable + Catalogue.FileCount);
  s.list.assign(Catalogue.DupIndex, Catalogue.DupIndex + Catalogue.DupCount);
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0; ref = FileAt(ref).prev) {
    s.chain.push_back(ref);
  }
  for (RecordRef ref : s.table) {
    if (FileAt(ref).flags & kTagBit) s.tagged.push_back(ref);
  }
  s.fileCount = Catalogue.FileCount;
  s.dupCount = Catalogue.DupCount;
  s.tagCount = Catalogue.TagCount;
  s.groupCount = Catalogue.GroupCount;
  return s;
}

// A catalogue of `files` files, some of them in groups listed in a shuffled
// order, some of the listed ones tagged; a file's deletion "succeeds" when
// its size is not a multiple of 3.
void BuildRandomCatalogue(std::uint32_t seed, std::uint32_t files) {
  std::mt19937 random(seed);
  StartTestCatalogue();
  Catalogue.GroupCount = 0;
  const RecordRef root = AddDirRecord(0, "C:");
  for (std::uint32_t k = 0; k < files; ++k) AddTestFile(root, "F.TXT", random() % 100);
  // Has to run after the files are added, since it sizes both tables by FileCount, and before the
  // list is filled, since it allocates DupIndex.
  BuildFileTable();

  std::vector<std::uint32_t> positions(files);
  for (std::uint32_t k = 0; k < files; ++k) positions[k] = k;
  std::shuffle(positions.begin(), positions.end(), random);
  std::uint32_t used = 0;
  while (files - used >= 2 && random() % 8 != 0) {
    // Groups get 2 to 5 files, cut to what is left: with 3 files left, a drawn 5 becomes 3. A
    // single leftover file ends the loop, so no group starts with one member.
    const std::uint32_t size = std::min<std::uint32_t>(2 + random() % 4, files - used);
    ++Catalogue.GroupCount;
    for (std::uint32_t k = 0; k < size; ++k) {
      const std::uint32_t f = positions[used++];
      TableFile(f).group = Catalogue.GroupCount;
      Catalogue.DupIndex[Catalogue.DupCount++] = f;
      if (random() % 2) {
        TableFile(f).flags |= kTagBit;
        ++Catalogue.TagCount;
      }
    }
  }
}

bool Deletable(const FileRecord& file) { return file.found.size % 3 != 0; }

// The batch as a plain loop: scan from the top, delete the first tagged
// deletable entry, start again; then remove lone entries one at a time.
void PlainDropDeletedEntry(std::uint32_t p) {
  const std::uint32_t f = Catalogue.DupIndex[p];
  const RecordRef r = Catalogue.FileTable[f];
  FileAt(r).flags &= static_cast<std::uint16_t>(~kTagBit);
  --Catalogue.TagCount;
  std::memmove(Catalogue.FileTable + f, Catalogue.FileTable + f + 1,
               (Catalogue.FileCount - f - 1) * sizeof(RecordRef));
  --Catalogue.FileCount;
  std::memmove(Catalogue.DupIndex + p, Catalogue.DupIndex + p + 1,
               (Catalogue.DupCount - p - 1) * sizeof(std::uint32_t));
  --Catalogue.DupCount;
  // The table has closed up over f, so list values beyond it move down by one: after f = 3 goes, 5
  // becomes 4 and 2 stays.
  for (std::uint32_t q = 0; q < Catalogue.DupCount; ++q) {
    if (Catalogue.DupIndex[q] > f) --Catalogue.DupIndex[q];
  }
  // The removed record keeps its own prev, which becomes the new link here or in the record that
  // pointed to it.
  if (RecordPool.LastFileRef == r) RecordPool.LastFileRef = FileAt(r).prev;
  for (RecordRef ref = RecordPool.LastFileRef; ref != 0; ref = FileAt(ref).prev) {
    if (FileAt(ref).prev == r) FileAt(ref).prev = FileAt(r).prev;
  }
}

void PlainBatch() {
  for (bool again = true; again;) {
    again = false;
    for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
      if ((ListFile(p).flags & kTagBit) && Deletable(ListFile(p))) {
        PlainDropDeletedEntry(p);
        again = true;
        break;
      }
    }
  }
  // Starts only once the deletions are done, because whether an entry is alone depends on what
  // they left of its group.
  for (bool again = true; again;) {
    again = false;
    for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
      const std::uint32_t g = ListFile(p).group;
      // Two neighbours are enough to look at because a group's entries lie next to each other in
      // the list.
      const bool alone = (p == 0 || ListFile(p - 1).group != g) &&
                         (p + 1 == Catalogue.DupCount || ListFile(p + 1).group != g);
      if (!alone) continue;
      if (ListFile(p).flags & kTagBit) --Catalogue.TagCount;
      ListFile(p).flags &= static_cast<std::uint16_t>(~kTagBit);
      std::memmove(Catalogue.DupIndex + p, Catalogue.DupIndex + p + 1,
                   (Catalogue.DupCount - p - 1) * sizeof(std::uint32_t));
      --Catalogue.DupCount;
      again = true;
      break;
    }
  }
}

std::uint32_t FastBatch() {
  std::vector<std::uint32_t> deleted;
  // Positions are collected before anything is removed: DropDeletedEntries wants them ascending
  // and as they stand in the unchanged list.
  for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
    if ((ListFile(p).flags & kTagBit) && Deletable(ListFile(p))) deleted.push_back(p);
  }
  DropDeletedEntries(deleted);
  return DropSoleSurvivors();
}

class CatalogueEditTest : public ::testing::Test {
 protected:
  void SetUp() override { TestBackend::Install(); }
};

TEST_F(CatalogueEditTest, BatchGivesTheResultOfTheRestartingScans) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    // Runs through 0 to 39 files, so the empty catalogue and the single file without a group are
    // covered too.
    const std::uint32_t files = seed % 40;
    BuildRandomCatalogue(seed, files);
    PlainBatch();
    const Snapshot expected = Take();
    BuildRandomCatalogue(seed, files);
    const std::uint32_t before = Catalogue.DupCount;
    FastBatch();
    const Snapshot got = Take();
    ASSERT_TRUE(got == expected) << "seed " << seed;
    ASSERT_LE(got.dupCount, before);
    // Equality with the reference would miss an error common to both, so the counts are also
    // checked against the chain and the tags found.
    ASSERT_EQ(got.chain.size(), got.fileCount) << "seed " << seed;
    ASSERT_EQ(got.tagged.size(), got.tagCount) << "seed " << seed;
  }
}

// A list of groups of the given sizes over table positions 0, 1, ... (plus
// one file in no group), tagged where `tags` has a 't'.
void BuildGroups(const std::vector<int>& sizes, const std::string& tags) {
  StartTestCatalogue();
  Catalogue.GroupCount = 0;
  const RecordRef root = AddDirRecord(0, "C:");
  std::uint32_t files = 1;
  for (int size : sizes) files += static_cast<std::uint32_t>(size);
  // Sizes count down, so that a record's size is its first table position.
  for (std::uint32_t k = 0; k < files; ++k) AddTestFile(root, "F.TXT", files - 1 - k);
  // Puts the newest file first, so table position equals size: for groups {2, 2}, five files of 4
  // down to 0 bytes are added, and the last one, of 0 bytes, stands at position 0. The file in no
  // group ends up at position 4.
  BuildFileTable();
  std::uint32_t f = 0;
  for (int size : sizes) {
    ++Catalogue.GroupCount;
    for (int k = 0; k < size; ++k, ++f) {
      TableFile(f).group = Catalogue.GroupCount;
      if (tags[f] == 't') {
        TableFile(f).flags |= kTagBit;
        ++Catalogue.TagCount;
      }
      Catalogue.DupIndex[Catalogue.DupCount++] = f;
    }
  }
}

// The list as the first table positions of its files, 'a' for 0, upper case
// when tagged.
std::string ListText() {
  std::string text;
  for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
    const FileRecord& file = ListFile(p);
    // The size stays with the record while list values are renumbered, so after b is deleted from
    // abcd the rest still reads acd.
    const char letter = static_cast<char>('a' + file.found.size);
    text += (file.flags & kTagBit) ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
  return text;
}

TEST_F(CatalogueEditTest, SingleDeletionTakesALonePartnerAlong) {
  struct Case {
    std::vector<int> sizes;
    std::string tags;
    std::uint32_t position;
    std::uint32_t removed;
    std::string list;
    std::uint32_t tagCount;
  };
  // In the fifth case the list reads abCdEfg and position 3 is d; its group still has C and E, so
  // one entry goes and both tags stay counted. In the last, b is deleted and its partner a
  // follows, which empties the list.
  const Case cases[] = {
      {{2, 2}, "....", 0, 2, "cd", 0},     // the first of a pair
      {{2, 2}, "...t", 2, 2, "ab", 0},     // the partner's tag is counted off
      {{2, 2}, "tt..", 1, 2, "cd", 0},     // both tagged
      {{3, 2}, ".t...", 1, 1, "acde", 0},  // a three-file group keeps two
      {{2, 3, 2}, "..t.t..", 3, 1, "abCEfg", 2},
      {{3}, "t.t", 0, 1, "bC", 1},
      {{2}, "t.", 1, 2, "", 0},  // the last group goes
  };
  for (const Case& c : cases) {
    BuildGroups(c.sizes, c.tags);
    const std::uint32_t files = Catalogue.FileCount;
    const RecordRef gone = Catalogue.FileTable[Catalogue.DupIndex[c.position]];
    EXPECT_EQ(DropEntryAndSurvivor(c.position), c.removed) << c.tags;
    EXPECT_EQ(ListText(), c.list) << c.tags;
    EXPECT_EQ(Catalogue.DupCount, c.list.size()) << c.tags;
    EXPECT_EQ(Catalogue.TagCount, c.tagCount) << c.tags;
    // Only the deleted file leaves the table and the chain.
    const Snapshot s = Take();
    // Holds also where two list entries went, since the partner leaves only the list.
    EXPECT_EQ(s.fileCount, files - 1) << c.tags;
    EXPECT_EQ(std::count(s.table.begin(), s.table.end(), gone), 0) << c.tags;
    EXPECT_EQ(s.chain.size(), files - 1) << c.tags;
    EXPECT_EQ(std::count(s.chain.begin(), s.chain.end(), gone), 0) << c.tags;
  }
}

TEST_F(CatalogueEditTest, TheNewestFileLeavesTheChainToo) {
  BuildGroups({2}, "..");
  const RecordRef newest = RecordPool.LastFileRef;
  ASSERT_EQ(Catalogue.FileTable[0], newest);
  // List position 0 holds table position 0, so this deletes the newest file and LastFileRef itself
  // has to move on.
  DropEntryAndSurvivor(0);
  EXPECT_EQ(RecordPool.LastFileRef, RecordRef{FileAt(newest).prev});  // packed: copied
  EXPECT_EQ(Take().chain.size(), 2u);
}

TEST_F(CatalogueEditTest, SoleSurvivorsLeaveTheListButNotTheTable) {
  struct Case {
    std::vector<int> sizes;
    std::string tags;
    std::vector<std::uint32_t> deleted;
    std::string list;
    std::uint32_t dropped;
  };
  // In the first case b, c and e are left, each alone, so three entries go and b loses its tag. In
  // the second, b and C stay together while d is dropped.
  const Case cases[] = {
      {{2, 2, 2}, "tt.t.t", {0, 3, 5}, "", 3},  // every group left alone
      {{3, 2}, "t.t.t", {0, 4}, "bC", 1},
      {{2, 3}, "..t..", {2}, "abde", 0},
      {{2}, "..", {}, "ab", 0},
  };
  for (const Case& c : cases) {
    BuildGroups(c.sizes, c.tags);
    const std::uint32_t files = Catalogue.FileCount;
    DropDeletedEntries(c.deleted);
    EXPECT_EQ(DropSoleSurvivors(), c.dropped) << c.tags;
    EXPECT_EQ(ListText(), c.list) << c.tags;
    EXPECT_EQ(Catalogue.FileCount, files - c.deleted.size()) << c.tags;
    const std::string upper = c.list;
    EXPECT_EQ(Catalogue.TagCount,
              std::count_if(upper.begin(), upper.end(), [](char ch) { return ch < 'a'; }))
        << c.tags;
    // Searches the whole table, so a sole survivor whose tag was not cleared would be found here.
    EXPECT_EQ(Take().tagged.size(), Catalogue.TagCount) << c.tags;
  }
}

}  // namespace
}  // namespace vdx
