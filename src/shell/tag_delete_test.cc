#include "shell/tag_delete.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalogue_edit.h"
#include "catalog/catalogue_test_support.h"
#include "catalog/record_pool.h"
#include "core/run_state.h"
#include "platform/dos/drives.h"
#include "platform/platform.h"
#include "platform/testing/test_backend.h"
#include "shell/list_window.h"
#include "ui/main_screen.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing file fails a comparison with
// its expected contents.
std::string ReadFile(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// A list built directly over files in the root of C:, so that deletion can
// be tried on groups of either mode and on any view of the list.
class DeletionOnListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    // These records are global and would carry the mode, mark and view of one test into the next.
    RunState = RunStateRecord{};
    ScanSettings = ScanSettingsRecord{};
    ListView = ListViewRecord{};
    // The test's name in the path keeps tests that run at the same time in separate processes out
    // of each other's files.
    dir_ = fs::temp_directory_path() /
           ("vdx-batch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::string error;
    // Drive 2 is C:. A fatal failure in SetUp makes the framework skip the test body, so nothing
    // is deleted without the mapping.
    ASSERT_TRUE(DosMapDrives({{2, dir_.string()}}, error)) << error;
    DosSetDrive(2);
    RunState.CurrentDrive = 2;
    ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
    BuildMainScreen();
    StartTestCatalogue();
  }
  void TearDown() override {
    KitShutdown();
    DosUnmapDrives();
    fs::remove_all(dir_);
  }

  struct Entry {
    const char* name;  // of a file in the root, holding its name as contents
    std::uint32_t group;
    bool tagged;
  };
  // The list, in this order. A file made beforehand is taken as it is.
  void Build(const std::vector<Entry>& entries) {
    const RecordRef root = AddDirRecord(0, "C:");
    for (const Entry& e : entries) {
      if (!fs::exists(dir_ / e.name)) std::ofstream(dir_ / e.name) << "same contents";
      FindRecord found;
      ASSERT_TRUE(DosFindFirst(std::string("C:\\") + e.name, 0, found)) << e.name;
      FoundEntry record{found.attrib, found.time, found.date, found.size, {}, found.inode};
      std::strcpy(record.name, found.name);
      AddFileRecord(root, record, found.stamp);
    }
    BuildFileTable();
    for (const Entry& e : entries) {
      std::uint32_t f = 0;
      while (std::strcmp(TableFile(f).found.name, e.name) != 0) ++f;
      TableFile(f).group = e.group;
      if (e.tagged) {
        TableFile(f).flags |= kTagBit;
        ++Catalogue.TagCount;
      }
      Catalogue.DupIndex[Catalogue.DupCount++] = f;
    }
  }

  // The list's names, each followed by '*' when tagged.
  static std::string List() {
    std::string text;
    for (std::uint32_t p = 0; p < Catalogue.DupCount; ++p) {
      if (!text.empty()) text += ' ';
      text += ListFile(p).found.name;
      if (ListFile(p).flags & kTagBit) text += '*';
    }
    return text;
  }
  std::string OnDisk() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // A directory iterator promises no order, so the names are sorted to give one fixed string.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }
  // Runs the batch, answering its question with y; the screen as a notice
  // showed it (answered with Enter), or empty when there was none.
  std::string RunBatch() {
    std::string screen;
    backend_->Key('y');
    // The question uses up the only queued key, so the next wait for a key is the notice's. The
    // screen is copied at that point because ShowNotice hides its box once the key arrives.
    backend_->onKeysExhausted = [this, &screen] {
      for (int row = 0; row < 25; ++row) screen += VideoRowText(row, 0, 80) + "\n";
      backend_->Key(0x1C0D);
    };
    EXPECT_TRUE(DeleteTagged());
    // The callback refers to the local `screen` and must not outlive this call.
    backend_->onKeysExhausted = nullptr;
    return screen;
  }
  static bool Shows(const std::string& screen, const std::string& notice) {
    // An empty `notice` demands that none appeared, which leaves `screen` empty; searching for an
    // empty string would succeed on any screen.
    return notice.empty() ? screen.empty() : screen.find(notice) != std::string::npos;
  }

  // Empties the directory and the catalogue for the next case.
  void StartOver() {
    StartTestCatalogue();
    for (const auto& entry : fs::directory_iterator(dir_)) {
      // fs::permissions follows a link to its target and throws when the target is gone. With B
      // linked to A, A may already have been removed by this loop.
      if (!entry.is_symlink()) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
      }
      fs::remove(entry.path());
    }
    ListView = ListViewRecord{};
    ListView.marked = -1;
  }
  // F8's second stage on the first entry; `answer` is the key pressed at the
  // question, after `whileAsked` ran (no key when no question is asked).
  bool DeleteFirst(std::function<void()> whileAsked = {}) {
    // No key is queued beforehand, so the callback runs between DeleteCurrent's first and second
    // look at the file. When the file is refused at once, no unused y is left for the next case.
    backend_->onKeysExhausted = [this, whileAsked] {
      if (whileAsked) whileAsked();
      backend_->Key('y');
    };
    const bool deleted = DeleteCurrent();
    backend_->onKeysExhausted = nullptr;
    return deleted;
  }
  static std::string Message() {
    // The message is centred in its line, so the blanks on both sides are trimmed; a blank line
    // gives an empty string.
    const std::string row = VideoRowText(6, 1, 78);
    const auto first = row.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : row.substr(first, row.find_last_not_of(' ') - first + 1);
  }

  TestBackend* backend_ = nullptr;
  fs::path dir_;
};

// One file of the pair A, B deleted with the second stage of F8: in ALIAS
// mode only while B still holds the same contents.
TEST_F(DeletionOnListTest, ASingleDeletionInAliasModeKeepsTheLastCopy) {
  struct Case {
    const char* what;
    std::int16_t mode;
    std::function<void(const fs::path&)> before;  // done to the directory before the scan
    std::function<void(const fs::path&)> after;   // and after it
    const char* message;
    const char* disk;
  };
  auto none = [](const fs::path&) {};
  const Case cases[] = {
      {"partner as scanned", kModeAlias, none, none, "File deleted", "B"},
      {"partner gone", kModeAlias, none, [](const fs::path& d) { fs::remove(d / "B"); },
       "File is the last copy of its contents", "A"},
      {"partner changed", kModeAlias, none,
       [](const fs::path& d) { std::ofstream(d / "B") << "other contents"; },
       "File is the last copy of its contents", "A B"},
      {"partner now a link to the file", kModeAlias, none,
       [](const fs::path& d) {
         // Reading B would still give the same contents, but only through A. Deleting A would
         // leave a link to nothing, so the link does not count as a copy.
         fs::remove(d / "B");
         fs::create_symlink("A", d / "B");
       },
       "File is the last copy of its contents", "A B"},
      // Two names of one file: the other name keeps the contents.
      {"partner a hard link of the file", kModeAlias,
       [](const fs::path& d) {
         // Both names must exist before Build, which then records them as they are, with one inode
         // between them.
         std::ofstream(d / "A") << "same contents";
         fs::create_hard_link(d / "A", d / "B");
       },
       none, "File deleted", "B"},
      // Names say nothing about contents.
      {"partner gone, NAME mode", kModeName, none, [](const fs::path& d) { fs::remove(d / "B"); },
       "File deleted", ""},
  };
  for (const Case& c : cases) {
    StartOver();
    ScanSettings.ListMode = c.mode;
    c.before(dir_);
    Build({{"A", 1, false}, {"B", 1, false}});
    c.after(dir_);
    EXPECT_EQ(DeleteFirst(), std::string(c.message) == "File deleted") << c.what;
    EXPECT_EQ(Message(), c.message) << c.what;
    EXPECT_EQ(OnDisk(), c.disk) << c.what;
    // The surviving name must still hold the data, which matters most for the hard link, where A
    // and B were one file.
    if (std::string(c.disk) == "B") {
      EXPECT_EQ(ReadFile(dir_ / "B"), "same contents") << c.what;
    }
  }
}

// What happens while "Delete this file ?" waits for its answer is seen
// before anything is deleted.
TEST_F(DeletionOnListTest, ASingleDeletionLooksAgainAfterTheAnswer) {
  struct Case {
    const char* what;
    std::int16_t mode;
    std::function<void(const fs::path&)> whileAsked;
    const char* message;
    const char* disk;
  };
  const Case cases[] = {
      {"written to", kModeName, [](const fs::path& d) { std::ofstream(d / "A") << "new data"; },
       "File has changed since the scan", "A B C"},
      {"another file put in its place", kModeName,
       [](const fs::path& d) {
         // The new file gets A's size and modification time before it takes A's name, so only the
         // inode tells the two apart.
         std::ofstream(d / "new") << "same contents";
         fs::last_write_time(d / "new", fs::last_write_time(d / "A"));
         fs::rename(d / "new", d / "A");
       },
       "File has changed since the scan", "A B C"},
      {"removed", kModeName, [](const fs::path& d) { fs::remove(d / "A"); }, "File does not exist",
       "B C"},
      {"made read-only", kModeName,
       [](const fs::path& d) {
         // Size, time and inode stay as recorded, so the refusal comes from the separate check for
         // write permission.
         fs::permissions(d / "A", fs::perms::owner_write, fs::perm_options::remove);
       },
       "File is write protected", "A B C"},
      {"partners removed", kModeAlias,
       [](const fs::path& d) {
         // Both partners have to go: with either one left as scanned, A would still have another
         // copy and would be deleted.
         fs::remove(d / "B");
         fs::remove(d / "C");
       },
       "File is the last copy of its contents", "A"},
  };
  for (const Case& c : cases) {
    StartOver();
    ScanSettings.ListMode = c.mode;
    Build({{"A", 1, false}, {"B", 1, false}, {"C", 1, false}});
    EXPECT_FALSE(DeleteFirst([&] { c.whileAsked(dir_); })) << c.what;
    EXPECT_EQ(Message(), c.message) << c.what;
    EXPECT_EQ(OnDisk(), c.disk) << c.what;
    // A refusal leaves the catalogue alone, even for a file that has vanished: A stays listed
    // after its removal from the disk.
    EXPECT_EQ(List(), "A B C") << c.what;
    EXPECT_EQ(Catalogue.FileCount, 3u) << c.what;
  }
}

TEST_F(DeletionOnListTest, AliasGroupsKeepTheirLastCopy) {
  struct Case {
    std::vector<Entry> list;
    std::string disk;
    std::string listAfter;
    std::string notice;
  };
  // In the first case two copies are counted. Deleting A leaves one, so B is kept and counted for
  // the notice; now alone in its group, B also leaves the list, and its tag goes with it.
  const Case cases[] = {
      {{{"A", 1, true}, {"B", 1, true}},
       "B",
       "",
       "1 file was kept as the last copy of its contents."},
      {{{"A", 1, true}, {"B", 1, true}, {"C", 1, true}},
       "C",
       "",
       "1 file was kept as the last copy of its contents."},
      {{{"A", 1, true}, {"B", 1, false}}, "B", "", ""},
      {{{"A", 1, true},
        {"B", 1, true},
        {"C", 2, true},
        {"D", 2, true},
        {"E", 3, false},
        {"F", 3, false}},
       "B D E F",
       "E F",
       "2 files were kept as the last copies of their contents."},
      {{{"A", 1, false}, {"B", 1, true}, {"C", 1, true}}, "A", "", ""},
  };
  for (const Case& c : cases) {
    StartTestCatalogue();
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    ScanSettings.ListMode = kModeAlias;
    Build(c.list);
    EXPECT_TRUE(Shows(RunBatch(), c.notice)) << c.disk;
    EXPECT_EQ(OnDisk(), c.disk);
    EXPECT_EQ(List(), c.listAfter) << c.disk;
    EXPECT_EQ(Catalogue.TagCount, 0u) << c.disk;
  }
}

TEST_F(DeletionOnListTest, AChangedMemberIsNoCopy) {
  ScanSettings.ListMode = kModeAlias;
  Build({{"A", 1, true}, {"B", 1, false}, {"C", 2, true}, {"D", 2, true}});
  // The new text has 14 bytes against 13, so the size shows the change even if the time stamp does
  // not move.
  std::ofstream(dir_ / "B") << "other contents";
  fs::remove(dir_ / "D");
  // Each group is down to one copy as scanned, A and C, and both are kept. D is missing, so it is
  // passed over and not counted as kept, but it stays listed and tagged like the other two.
  EXPECT_TRUE(Shows(RunBatch(), "2 files were kept as the last copies of their contents."));
  EXPECT_EQ(OnDisk(), "A B C");
  EXPECT_EQ(List(), "A* B C* D*");
  EXPECT_EQ(Catalogue.TagCount, 3u);
}

// Removing one name of a file with others (hard links) sets the file's
// status-change time; its other names still count as unchanged afterwards,
// since nothing but this program's own removal moved it.
TEST_F(DeletionOnListTest, OtherNamesOfADeletedFileStayUnchanged) {
  struct Case {
    std::vector<Entry> list;  // B is another name of A, C a copy
    std::string disk;
    std::string notice;
  };
  const Case cases[] = {
      {{{"A", 1, true}, {"B", 1, true}, {"C", 1, false}}, "C", ""},
      {{{"A", 1, true}, {"B", 1, true}, {"C", 1, true}},
       "C",
       "1 file was kept as the last copy of its contents."},
      {{{"C", 1, true}, {"A", 1, true}, {"B", 1, false}}, "B", ""},
  };
  for (const Case& c : cases) {
    StartOver();
    ScanSettings.ListMode = kModeAlias;
    std::ofstream(dir_ / "A") << "same contents";
    fs::create_hard_link(dir_ / "A", dir_ / "B");
    Build(c.list);
    EXPECT_TRUE(Shows(RunBatch(), c.notice)) << c.disk;
    EXPECT_EQ(OnDisk(), c.disk);
    EXPECT_EQ(Catalogue.TagCount, 0u) << c.disk;
  }
  // One after the other, with the second stage.
  StartOver();
  ScanSettings.ListMode = kModeAlias;
  std::ofstream(dir_ / "A") << "same contents";
  fs::create_hard_link(dir_ / "A", dir_ / "B");
  Build({{"A", 1, false}, {"B", 1, false}, {"C", 1, false}});
  EXPECT_TRUE(DeleteFirst());
  EXPECT_EQ(List(), "B C");
  EXPECT_TRUE(DeleteFirst());
  EXPECT_EQ(Message(), "File deleted");
  EXPECT_EQ(OnDisk(), "C");
  EXPECT_EQ(ReadFile(dir_ / "C"), "same contents");
}

TEST_F(DeletionOnListTest, NameGroupsHaveNoLastCopy) {
  ScanSettings.ListMode = kModeName;
  Build({{"A", 1, true}, {"B", 1, true}, {"C", 2, true}, {"D", 2, false}});
  EXPECT_EQ(RunBatch(), "");
  EXPECT_EQ(OnDisk(), "D");
  EXPECT_EQ(List(), "");
  // D is left alone in its group and drops out of the list, but the file still exists and remains
  // in the catalogue.
  EXPECT_EQ(Catalogue.FileCount, 1u);
  EXPECT_EQ(Catalogue.TagCount, 0u);
}

TEST_F(DeletionOnListTest, ARefusedOrCancelledDeletionStillForgetsTheMark) {
  struct Case {
    std::int32_t marked;
    std::uint16_t answer;  // 0: no question (the file is read-only)
    const char* message;
    const char* markedAttrs;  // of the marked line afterwards
  };
  const Case cases[] = {
      {2, 'n', "Delete request cancelled", "57"},  // back to a normal line
      {0, 'n', "Delete request cancelled", "1E"},  // the bar stays on its line
      {2, 0, "File is write protected", "57"},
  };
  for (const Case& c : cases) {
    StartTestCatalogue();
    for (const auto& entry : fs::directory_iterator(dir_)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
      fs::remove(entry.path());
    }
    Build({{"A", 1, false}, {"B", 1, false}, {"C", 1, false}});
    if (c.answer == 0) {
      fs::permissions(dir_ / "A", fs::perms::owner_write, fs::perm_options::remove);
    }
    ListView = ListViewRecord{};
    ListView.marked = c.marked;
    // The page drawing knows only the marked and the normal colour, so the bar is put on row 0
    // separately, as it would look when DeleteCurrent is called.
    DrawListPage();
    WinPuts(ListWindow, 0, 0, c.marked == 0 ? kColourBarOnMarked : kColourCursorBar,
            FormatListLine(0));
    // The read-only file is refused before any question, so a key queued for it would remain
    // unread.
    if (c.answer != 0) backend_->Key(c.answer);
    EXPECT_FALSE(DeleteCurrent()) << c.message;
    EXPECT_EQ(ListView.marked, -1) << c.message;
    EXPECT_NE(VideoRowText(6, 1, 78).find(c.message), std::string::npos) << c.message;
    std::string attrs;
    // The expected string repeats one two-digit attribute for each of the 52 columns, so a line
    // recoloured only in part fails.
    for (int k = 0; k < 52; ++k) attrs += c.markedAttrs;
    EXPECT_EQ(VideoRowAttrs(8 + c.marked, 27, 52), attrs) << c.message;
    EXPECT_EQ(OnDisk(), "A B C");
  }
  // The last case leaves A read-only; the permission is given back before TearDown removes the
  // directory.
  fs::permissions(dir_ / "A", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace vdx
