// Tags and deletion through the whole program: T, U and both stages of F8 on
// a small tree, checked on the disk, in the list, the counters and the bar.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "catalog/record_pool.h"
#include "platform/platform.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kListTop = 8;    // screen row of the list window's first line
constexpr int kListLeft = 27;  // and its first column
constexpr const char* kBarAttrs = "1E";
constexpr const char* kLineAttrs = "57";

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The size field of list row `row`, trimmed.
std::string SizeAt(int row) { return Trim(Row(kListTop + row, kListLeft + 36, 8)); }

// The window row that shows the file of `size` bytes, or -1.
int RowOfSize(std::uint64_t size) {
  for (int row = 0; row < 16; ++row) {
    if (SizeAt(row) == std::to_string(size)) return row;
  }
  return -1;
}

// The list as "size/group" words, with « after a tagged one, in the order of
// the sizes (which tell the files apart; the order within a group is the
// sort's business).
std::string ListText() {
  std::map<std::uint64_t, std::string> words;
  for (int row = 0; row < 16; ++row) {
    const std::string size = SizeAt(row);
    if (size.empty()) continue;
    std::string word = size + "/" + Trim(Row(kListTop + row, kListLeft + 46, 5));
    if (Row(kListTop + row, kListLeft + 51, 1) == "\u00AB") word += "\u00AB";
    words[std::stoull(size)] = word;
  }
  std::string text;
  for (const auto& [size, word] : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

std::string Files() { return Trim(Row(3, 14, 6)); }
std::string Duplicates() { return Trim(Row(4, 14, 6)); }
std::string Message() { return Trim(Row(6, 1, 78)); }
// "Disk dups": the bytes of the listed files on the shown drive and on all.
std::string DiskDups() {
  const std::string row = Row(4);
  const auto colon = row.find(':', row.find("Disk dups"));
  return Trim(row.substr(colon + 1, row.find("Mode") - colon - 1));
}
bool ScreenShows(const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Steps run one after the other in the program's process, each when the
// program reads its next key: a step may look at the screen and the disk and
// queue the keys that lead to the next one.
using Step = std::function<void(TestBackend&)>;
std::vector<Step> g_steps;

void RunStep(TestBackend& backend, std::size_t i) {
  if (i >= g_steps.size()) return;
  g_steps[i](backend);
  backend.Then([&backend, i] { RunStep(backend, i + 1); });
}

std::function<void(TestBackend&)> Steps(std::vector<Step> steps) {
  return [steps = std::move(steps)](TestBackend& backend) {
    g_steps = steps;
    backend.Then([&backend] { RunStep(backend, 0); });
  };
}

Step Keys(std::vector<std::uint16_t> keys) {
  return [keys](TestBackend& backend) {
    for (std::uint16_t key : keys) backend.Key(key);
  };
}
Step Check(std::function<void()> check) {
  return [check](TestBackend&) { check(); };
}
// Moves the bar onto the file of `size` bytes and presses `key`.
Step OnFile(std::uint64_t size, std::uint16_t key) {
  return [size, key](TestBackend& backend) {
    const int row = RowOfSize(size);
    ASSERT_GE(row, 0) << size;
    backend.Key(kHome);
    for (int k = 0; k < row; ++k) backend.Key(kDown);
    backend.Key(key);
  };
}

// Runs the program on drive C: = `tree`: F5, the steps, Esc.
int RunOn(const fs::path& tree, std::vector<Step> steps,
          std::function<void(TestBackend&)> setUp = {}) {
  steps.insert(steps.begin(), Keys({kF5}));
  steps.push_back(Keys({kEsc}));
  auto script = Steps(std::move(steps));
  return RunProgram(OnDriveC(tree, {"--quiet"},
                             [setUp, script](TestBackend& backend) {
                               if (setUp) setUp(backend);
                               script(backend);
                             }))
      .status;
}

// Three groups by name, each file told apart by its size: DUP.TXT of 1 and
// 2 bytes (group 1), RO.TXT of 3 (read-only), 4 and 5 bytes (group 2),
// TRIO.TXT of 6, 7 and 8 bytes (group 3), and SOLO.TXT of 9 in no group.
class TagDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File("a/DUP.TXT", 1);
    File("b/DUP.TXT", 2);
    File("a/RO.TXT", 3);
    File("b/RO.TXT", 4);
    File("c/RO.TXT", 5);
    File("a/TRIO.TXT", 6);
    File("b/TRIO.TXT", 7);
    File("c/TRIO.TXT", 8);
    File("a/SOLO.TXT", 9);
    fs::permissions(Path("a/RO.TXT"), fs::perms::owner_write, fs::perm_options::remove);
  }

  void File(const std::string& name, std::size_t size) { tree_.File(name, std::string(size, 'x')); }
  fs::path Path(const std::string& name) const { return tree_.path() / name; }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
  // The files of the tree still on the disk, in name order.
  std::string OnDisk() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(tree_.path())) {
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), tree_.path()));
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }

  int Run(std::vector<Step> steps, std::function<void(TestBackend&)> setUp = {}) {
    return RunOn(tree_.path(), std::move(steps), std::move(setUp));
  }

  TempTree tree_;
};

const char* const kAllFiles =
    "a/DUP.TXT a/RO.TXT a/SOLO.TXT a/TRIO.TXT b/DUP.TXT b/RO.TXT b/TRIO.TXT c/RO.TXT c/TRIO.TXT";
const char* const kFullList = "1/1 2/1 3/2 4/2 5/2 6/3 7/3 8/3";

TEST_F(TagDeleteTest, TagsShowOnTheirLinesAndUntagAllClearsThem) {
  EXPECT_EQ(Run({
                OnFile(4, 'T'),
                Check([] {
                  EXPECT_EQ(ListText(), "1/1 2/1 3/2 4/2\u00AB 5/2 6/3 7/3 8/3");
                  // The bar is drawn again with the mark.
                  EXPECT_EQ(Attrs(kListTop + RowOfSize(4), kListLeft + 51, 1), kBarAttrs);
                }),
                OnFile(7, 't'),
                OnFile(4, 't'),
                Check([] {
                  EXPECT_EQ(ListText(), "1/1 2/1 3/2 4/2 5/2 6/3 7/3\u00AB 8/3");
                  EXPECT_EQ(Catalogue.TagCount, 1u);
                }),
                OnFile(1, 'T'),
                Keys({CharKey('U')}),
                Check([] {
                  EXPECT_EQ(ListText(), kFullList);
                  EXPECT_EQ(Catalogue.TagCount, 0u);
                }),
                Keys({CharKey('u')}),
                Check([] {
                  EXPECT_TRUE(ScreenShows("No files have been tagged.  Function cancelled."));
                }),
                Keys({kEnter}),
            }),
            0);
  EXPECT_EQ(OnDisk(), kAllFiles);
}

TEST_F(TagDeleteTest, BatchDeletesTheTaggedFilesAndDropsLoneSurvivors) {
  EXPECT_EQ(Run({
                OnFile(1, 'T'),
                OnFile(3, 'T'),  // read-only
                OnFile(4, 'T'),
                OnFile(6, 'T'),
                Keys({kF8}),
                Check([] { EXPECT_EQ(Message(), "Delete all tagged files ?"); }),
                Keys({CharKey('y')}),
                Check([] {
                  // DUP.TXT of 2 bytes lost its partner and left the list.
                  EXPECT_EQ(ListText(), "3/2\u00AB 5/2 7/3 8/3");
                  EXPECT_EQ(Catalogue.TagCount, 1u);  // the read-only file's
                  EXPECT_EQ(Files(), "6");
                  EXPECT_EQ(Duplicates(), "4");
                  EXPECT_EQ(DiskDups(), "23 of 23");
                  EXPECT_EQ(Message(), "3 files deleted: 11 bytes freed");
                  // The bar on the first entry, its directory in the path field.
                  EXPECT_EQ(Attrs(kListTop, kListLeft, 52), Repeat(kBarAttrs, 52));
                  EXPECT_EQ(Trim(Row(1, 14, 64)), SizeAt(0) == "3" ? "C:\\A\\" : "C:\\C\\");
                  EXPECT_EQ(Attrs(kListTop + 1, kListLeft, 52), Repeat(kLineAttrs, 52));
                  EXPECT_EQ(Row(kListTop + 4, kListLeft, 52), std::string(52, ' '));
                }),
                // The read-only file kept its tag: F8 asks about the batch again.
                Keys({kF8}),
                Check([] { EXPECT_EQ(Message(), "Delete all tagged files ?"); }),
                Keys({CharKey('n')}),
                Check([] { EXPECT_EQ(Message(), "Delete this file ?"); }),
                Keys({CharKey('n')}),
                Check([] { EXPECT_EQ(Message(), "Delete request cancelled"); }),
            }),
            0);
  EXPECT_EQ(OnDisk(), "a/RO.TXT a/SOLO.TXT b/DUP.TXT b/TRIO.TXT c/RO.TXT c/TRIO.TXT");
}

TEST_F(TagDeleteTest, OnlyYOrYConfirms) {
  const std::uint16_t declines[] = {CharKey('n'), CharKey('N'), kEnter, kEsc, kF8, CharKey('j')};
  for (std::uint16_t key : declines) {
    EXPECT_EQ(Run({
                  OnFile(6, 'T'),
                  Keys({kF8, key}),
                  // Declining the batch leads straight to the file under the bar.
                  Check([] { EXPECT_EQ(Message(), "Delete this file ?"); }),
                  Keys({key}),
                  Check([] {
                    EXPECT_EQ(Message(), "Delete request cancelled");
                    EXPECT_EQ(ListText(), "1/1 2/1 3/2 4/2 5/2 6/3\u00AB 7/3 8/3");
                    EXPECT_EQ(Files(), "9");
                  }),
              }),
              0)
        << key;
    EXPECT_EQ(OnDisk(), kAllFiles) << key;
  }
}

TEST_F(TagDeleteTest, DeletingOneOfAPairRemovesBothLines) {
  auto barRow = std::make_shared<int>(-1);
  EXPECT_EQ(Run({
                Check([barRow] { *barRow = RowOfSize(2); }),
                OnFile(2, kF8),
                Check([] { EXPECT_EQ(Message(), "Delete this file ?"); }),
                Keys({CharKey('Y')}),
                Check([barRow] {
                  EXPECT_EQ(Message(), "File deleted");
                  EXPECT_EQ(ListText(), "3/2 4/2 5/2 6/3 7/3 8/3");
                  EXPECT_EQ(Files(), "8");
                  EXPECT_EQ(Duplicates(), "6");
                  EXPECT_EQ(DiskDups(), "33 of 33");
                  // The bar stays on its row, now the next group's first line.
                  EXPECT_EQ(Attrs(kListTop + *barRow, kListLeft, 52), Repeat(kBarAttrs, 52));
                  EXPECT_EQ(Row(kListTop + 6, kListLeft, 52), std::string(52, ' '));
                }),
            }),
            0);
  EXPECT_EQ(OnDisk(),
            "a/DUP.TXT a/RO.TXT a/SOLO.TXT a/TRIO.TXT b/RO.TXT b/TRIO.TXT c/RO.TXT c/TRIO.TXT");
}

TEST_F(TagDeleteTest, DeletingTheLastLineMovesTheBarUp) {
  EXPECT_EQ(Run({
                Keys({kEnd}),
                Check([] { EXPECT_EQ(Attrs(kListTop + 7, kListLeft, 2), "1E1E"); }),
                Keys({kF8, CharKey('y')}),
                Check([] {
                  // One of three: the group keeps its number and two lines.
                  EXPECT_EQ(Row(kListTop + 7, kListLeft, 52), std::string(52, ' '));
                  EXPECT_EQ(Attrs(kListTop + 6, kListLeft, 52), Repeat(kBarAttrs, 52));
                  EXPECT_EQ(Trim(Row(kListTop + 6, kListLeft + 46, 5)), "3");
                  EXPECT_EQ(Duplicates(), "7");
                  EXPECT_EQ(Files(), "8");
                }),
            }),
            0);
}

TEST(TagDeleteEndTest, TheLastGroupGone) {
  TempTree tree;
  tree.File("a/PAIR.TXT", "1");
  tree.File("b/PAIR.TXT", "22");
  EXPECT_EQ(
      RunOn(tree.path(),
            {
                Keys({kF8, CharKey('y')}),
                Check([] {
                  EXPECT_EQ(Trim(Row(kListTop, kListLeft, 52)), "NO DUPLICATE FILES FOUND");
                  EXPECT_EQ(Duplicates(), "0");
                  EXPECT_EQ(Files(), "1");
                  EXPECT_EQ(DiskDups(), "0 of 0");
                }),
                // Nothing left to tag, untag or delete.
                Keys({CharKey('t')}),
                Check([] {
                  EXPECT_TRUE(ScreenShows("No duplicate files in list.  Function cancelled."));
                }),
                Keys({kEnter, CharKey('U')}),
                Check([] {
                  EXPECT_TRUE(ScreenShows("No duplicate files in list.  Function cancelled."));
                }),
                Keys({kEnter, kF8}),
                Check([] {
                  EXPECT_TRUE(ScreenShows("No duplicate files in list.  Function cancelled."));
                }),
                Keys({kEnter}),
            }),
      0);
  EXPECT_NE(fs::exists(tree.path() / "a/PAIR.TXT"), fs::exists(tree.path() / "b/PAIR.TXT"));
}

// What happens to a file on the host between the scan and F8.
struct Meddling {
  const char* name;
  std::uint64_t size;
  std::function<void(const fs::path&)> change;
  const char* message;
  bool staysOnDisk;
};

std::vector<Meddling> Meddlings() {
  return {
      {"b/DUP.TXT", 2, [](const fs::path&) {}, "File deleted", false},
      {"a/RO.TXT", 3, [](const fs::path&) {}, "File is write protected", true},
      {"b/DUP.TXT", 2, [](const fs::path& p) { fs::remove(p); }, "File does not exist", false},
      {"b/DUP.TXT", 2, [](const fs::path& p) { std::ofstream(p) << "grown"; },
       "File has changed since the scan", true},
      {"b/DUP.TXT", 2,
       [](const fs::path& p) {
         fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(50));
       },
       "File has changed since the scan", true},
      // Another file of the same name, size and time moved in its place.
      {"b/DUP.TXT", 2,
       [](const fs::path& p) {
         const fs::path other = p.parent_path() / "other";
         std::ofstream(other) << "yy";
         fs::last_write_time(other, fs::last_write_time(p));
         fs::rename(other, p);
       },
       "File has changed since the scan", true},
      {"b/DUP.TXT", 2,
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink("../a/DUP.TXT", p);
       },
       "File has changed since the scan", true},
      {"b/DUP.TXT", 2,
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
       },
       "File has changed since the scan", true},
  };
}

TEST_F(TagDeleteTest, SingleDeletionRefusals) {
  for (const Meddling& m : Meddlings()) {
    const fs::path path = Path(m.name);
    const std::uint64_t size = m.size;
    EXPECT_EQ(Run({
                  Check([&] { m.change(path); }),
                  OnFile(size, kF8),
                  // Only a file that may be deleted gets the question.
                  [](TestBackend& backend) {
                    if (Message() == "Delete this file ?") backend.Key(CharKey('y'));
                  },
                  Check([&] {
                    EXPECT_EQ(Message(), m.message) << m.name;
                    if (m.staysOnDisk || std::string(m.message) != "File deleted") {
                      EXPECT_EQ(ListText(), kFullList) << m.message;
                      EXPECT_EQ(Files(), "9") << m.message;
                    }
                  }),
              }),
              0)
        << m.message;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), m.staysOnDisk) << m.message;
    // Put the tree back for the next case.
    fs::remove(path);
    File(m.name, size);
    if (size == 3) {
      fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    }
  }
}

TEST_F(TagDeleteTest, ARefusedDeletion) {
  const std::string refused = Path("b/DUP.TXT").string();
  EXPECT_EQ(Run({OnFile(2, kF8), Keys({CharKey('y')}), Check([] {
                   EXPECT_EQ(Message(), "File delete request failed");
                   EXPECT_EQ(ListText(), kFullList);
                 })},
                [refused](TestBackend& backend) {
                  backend.failDelete = [refused](std::string_view host) { return host == refused; };
                }),
            0);
  EXPECT_EQ(OnDisk(), kAllFiles);
}

TEST_F(TagDeleteTest, ABatchLeavesChangedFilesListedAndTagged) {
  EXPECT_EQ(Run({
                OnFile(1, 'T'),
                OnFile(6, 'T'),
                OnFile(7, 'T'),
                Check([this] {
                  std::ofstream(Path("a/TRIO.TXT")) << "changed";
                  fs::remove(Path("b/TRIO.TXT"));
                  fs::create_symlink("../c/TRIO.TXT", Path("b/TRIO.TXT"));
                }),
                Keys({kF8, CharKey('y')}),
                Check([] {
                  EXPECT_EQ(ListText(), "3/2 4/2 5/2 6/3\u00AB 7/3\u00AB 8/3");
                  EXPECT_EQ(Catalogue.TagCount, 2u);
                  EXPECT_EQ(Files(), "8");
                }),
            }),
            0);
  EXPECT_TRUE(Exists("a/TRIO.TXT"));
  EXPECT_TRUE(fs::is_symlink(Path("b/TRIO.TXT")));
  EXPECT_FALSE(Exists("a/DUP.TXT"));
}

TEST(TagDeleteAliasTest, ABatchKeepsTheLastCopyOfEachContents) {
  TempTree tree;
  tree.File("a/ONE.TXT", "same");
  tree.File("b/TWO.TXT", "same");
  tree.File("c/THREE.TXT", "other");
  tree.File("d/FOUR.TXT", "other");
  tree.File("e/FIVE.TXT", "other");
  std::vector<Step> steps = {Keys({kF5})};
  for (int row = 0; row < 5; ++row) steps.push_back(Keys({CharKey('t'), kDown}));
  steps.push_back(Check([] { EXPECT_EQ(Duplicates(), "5"); }));
  steps.push_back(Keys({kF8, CharKey('y')}));
  steps.push_back(Check(
      [] { EXPECT_TRUE(ScreenShows("2 files were kept as the last copies of their contents.")); }));
  steps.push_back(Keys({kEnter}));
  steps.push_back(Check([] {
    EXPECT_EQ(Trim(Row(kListTop, kListLeft, 52)), "NO DUPLICATE FILES FOUND");
    EXPECT_EQ(Files(), "2");
    EXPECT_EQ(Duplicates(), "0");
    EXPECT_EQ(Catalogue.TagCount, 0u);  // the kept files left the list as sole survivors
  }));
  steps.push_back(Keys({kEsc}));
  EXPECT_EQ(RunProgram(OnDriveC(tree.path(), {"--quiet", "/m=alias"}, Steps(steps))).status, 0);
  int same = 0, other = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
    if (!entry.is_regular_file()) continue;
    (ReadFile(entry.path()) == "same" ? same : other) += 1;
  }
  EXPECT_EQ(same, 1);
  EXPECT_EQ(other, 1);
}

// Two files of the same name and contents, both written in one 2-second
// slot of the DOS time; after the scan one of them is written again with
// other contents of the same size, so that size, inode and DOS date and time
// stay as the scan saw them. Deleting either is then refused: the one
// rewritten has changed, and in ALIAS mode the other is the last copy of the
// contents the scan found.
constexpr std::int64_t kSlotStart = 1'720'000'054;  // even: a 2-second slot begins

void SetModified(const fs::path& path, const timespec& when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The ways of writing a file again that leave its DOS time as it was.
struct Rewrite {
  const char* what;
  std::function<void(const fs::path&)> rewrite;
};
const Rewrite kRewrites[] = {
    {"rewritten 0.9 s later",
     [](const fs::path& p) {
       std::ofstream(p) << "4321";
       SetModified(p, {kSlotStart, 900'000'000});
     }},
    {"rewritten, its modification time put back",
     [](const fs::path& p) {
       struct stat st;
       ASSERT_EQ(stat(p.c_str(), &st), 0);
       std::ofstream(p) << "4321";
       SetModified(p, st.st_mtim);
     }},
};

struct SameSlotCase {
  const char* mode;
  bool rewriteTarget;  // the file to be deleted, else its partner
  const char* refusal;
  const char* keptNotice;  // shown by the batch
};
const SameSlotCase kSameSlotCases[] = {
    {"/m=name", true, "File has changed since the scan", ""},
    {"/m=alias", true, "File has changed since the scan", ""},
    {"/m=alias", false, "File is the last copy of its contents",
     "1 file was kept as the last copy of its contents."},
};

class SameSlotTest : public ::testing::Test {
 protected:
  // The host files of the list's two entries: the one under the bar (the
  // first) and its partner.
  static fs::path HostOf(std::uint32_t position) {
    std::string host;
    EXPECT_TRUE(DosEntryHostPath(BuildFilePath(ListFile(position)), host));
    return host;
  }
  // Writes the two files, then runs F5, the rewrite and `steps` on the list.
  void Run(const SameSlotCase& c, const Rewrite& r, std::vector<Step> steps) {
    for (const char* name : {"a/SAME.TXT", "b/SAME.TXT"}) {
      SetModified(tree_.File(name, "1234"), {kSlotStart, 0});
    }
    std::vector<Step> all = {
        Keys({kF5}),
        Check([&] {
          ASSERT_EQ(Duplicates(), "2");
          r.rewrite(HostOf(c.rewriteTarget ? 0 : 1));
        }),
        Keys({kHome}),
    };
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back(Keys({kEsc}));
    ASSERT_EQ(RunProgram(OnDriveC(tree_.path(), {"--quiet", c.mode}, Steps(all))).status, 0);
    // Nothing was deleted.
    EXPECT_EQ(ReadFile(tree_.path() / "a/SAME.TXT").size(), 4u);
    EXPECT_EQ(ReadFile(tree_.path() / "b/SAME.TXT").size(), 4u);
  }

  TempTree tree_;
};

TEST_F(SameSlotTest, ASingleDeletionIsRefused) {
  for (const SameSlotCase& c : kSameSlotCases) {
    for (const Rewrite& r : kRewrites) {
      SCOPED_TRACE(std::string(c.mode) + ", " + (c.rewriteTarget ? "the file " : "its partner ") +
                   r.what);
      Run(c, r,
          {
              Keys({kF8}),
              [](TestBackend& backend) {
                if (Message() == "Delete this file ?") backend.Key(CharKey('y'));
              },
              Check([&c] {
                EXPECT_EQ(Message(), c.refusal);
                EXPECT_EQ(Duplicates(), "2");
                EXPECT_EQ(Files(), "2");
              }),
          });
    }
  }
}

TEST_F(SameSlotTest, ABatchLeavesTheFileTagged) {
  for (const SameSlotCase& c : kSameSlotCases) {
    for (const Rewrite& r : kRewrites) {
      SCOPED_TRACE(std::string(c.mode) + ", " + (c.rewriteTarget ? "the file " : "its partner ") +
                   r.what);
      Run(c, r,
          {
              Keys({CharKey('t'), kF8, CharKey('y')}),
              [&c](TestBackend& backend) {
                if (*c.keptNotice == '\0') {
                  EXPECT_FALSE(ScreenShows("kept as the last cop"));
                } else {
                  EXPECT_TRUE(ScreenShows(c.keptNotice));
                  backend.Key(kEnter);
                }
              },
              Check([] {
                EXPECT_EQ(Catalogue.TagCount, 1u);
                EXPECT_TRUE(ListFile(0).flags & kTagBit);
                EXPECT_EQ(Duplicates(), "2");
                EXPECT_EQ(Files(), "2");
              }),
          });
    }
  }
}

TEST_F(TagDeleteTest, BothDeletionsForgetTheMark) {
  EXPECT_EQ(Run({
                // Marked: the line keeps the marked colour when the bar leaves it.
                OnFile(7, 0x4000),
                OnFile(1, 'T'),
                Check([] { EXPECT_EQ(Attrs(kListTop + RowOfSize(7), kListLeft, 2), "DEDE"); }),
                Keys({kF8, CharKey('y')}),
                Check([] {
                  EXPECT_EQ(Attrs(kListTop + RowOfSize(7), kListLeft, 52), Repeat(kLineAttrs, 52));
                }),
                OnFile(8, 0x4000),
                OnFile(3, kF8),  // read-only: refused
                Check([] {
                  EXPECT_EQ(Message(), "File is write protected");
                  EXPECT_EQ(Attrs(kListTop + RowOfSize(8), kListLeft, 52), Repeat(kLineAttrs, 52));
                }),
                // F7 now has no marked file to compare with.
                Keys({0x4100}),
                Check([] { EXPECT_EQ(Message(), "No file has been marked for comparison"); }),
            }),
            0);
}

TEST(TagDeleteScrolledTest, TheLastPageStaysFullAfterADeletion) {
  TempTree tree;
  char name[16];
  for (int group = 0; group < 20; ++group) {
    std::snprintf(name, sizeof name, "G%02d.TXT", group);
    tree.File(std::string("a/") + name, "a");
    tree.File(std::string("b/") + name, "bb");
  }
  EXPECT_EQ(RunOn(tree.path(),
                  {
                      Keys({kEnd}),
                      Check([] {
                        EXPECT_EQ(Row(kListTop, kListLeft + 1, 7), "G12.TXT");
                        EXPECT_EQ(Row(kListTop + 15, kListLeft + 1, 7), "G19.TXT");
                      }),
                      Keys({kF8, CharKey('y')}),
                      Check([] {
                        // Group 19 is gone: the page moves up by its two lines
                        // and the bar stands on the new last entry.
                        EXPECT_EQ(Duplicates(), "38");
                        EXPECT_EQ(Row(kListTop, kListLeft + 1, 7), "G11.TXT");
                        EXPECT_EQ(Row(kListTop + 15, kListLeft + 1, 7), "G18.TXT");
                        EXPECT_EQ(Attrs(kListTop + 15, kListLeft, 52), Repeat(kBarAttrs, 52));
                        EXPECT_EQ(Attrs(kListTop + 14, kListLeft, 52), Repeat(kLineAttrs, 52));
                      }),
                      Keys({kDown}),
                      Check([] { EXPECT_EQ(Row(kListTop + 15, kListLeft + 1, 7), "G18.TXT"); }),
                  }),
            0);
}

}  // namespace
}  // namespace vdx::e2e
