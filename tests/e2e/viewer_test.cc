// The file viewer from the list: F10 on the file under the bar, its frame and
// keys, the main screen put back after Esc, the refusals, and a file that
// changes while it is viewed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kCtrlRight = 0x7400, kCtrlPgDn = 0x7600, kCtrlHome = 0x7700;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The whole screen with the cursor, to compare before and after viewing.
struct Snapshot {
  std::vector<std::uint8_t> cells;
  std::uint16_t cursorShape = 0;
  int x = 0, y = 0;
  std::uint64_t memory = 0;
  static Snapshot Take() {
    Snapshot s;
    s.cells.assign(VideoMemory(), VideoMemory() + kVideoBytes);
    s.cursorShape = BiosGetCursorShape();
    s.x = ConWhereX();
    s.y = ConWhereY();
    s.memory = MemInUse();
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

bool ScreenShows(const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ViewerE2eTest, FrameKeysAndTheMainScreenPutBack) {
  TempTree c;
  const std::string text = Numbered(100) + "\tX" + std::string(300, 'w');
  const std::string viewed = c.File("one/NOTES.TXT", text).string();
  c.File("two/NOTES.TXT", text);
  RunOptions options = OnDriveC(c.path());
  options.script = [viewed](TestBackend& backend) {
    auto before = std::make_shared<Snapshot>();
    backend.Key(kF5);
    backend.Key(kDown);
    backend.Then([before] { *before = Snapshot::Take(); });
    backend.Key(kF10);
    backend.Then([] {
      EXPECT_EQ(Row(0),
                "  Line : 1        Col : 1      File : C:\\ONE\\NOTES.TXT" + std::string(26, ' '));
      EXPECT_EQ(Attrs(0, 0, 9), "707474747474747470");
      EXPECT_EQ(Row(1), "line 1" + std::string(74, ' '));
      EXPECT_EQ(Attrs(1, 0, 2), "1E1E");
      EXPECT_EQ(Row(23, 0, 8), "line 23 ");
      EXPECT_EQ(Row(24),
                "        Tab 8  F1·↑↓←→·PgUp·PgDn·Home·End·Esc·T·W │ Ctrl - PgUp·PgDn·←→·Home    ");
      EXPECT_EQ(Attrs(24, 14, 4), "70747470");
      EXPECT_EQ(BiosGetCursorShape(), 0x2020);
    });
    backend.Then([viewed] { EXPECT_EQ(HostPathShown(), viewed); });
    backend.Key(kDown);
    backend.Then([] {
      EXPECT_EQ(Row(0, 0, 17), "  Line : 2       ");
      EXPECT_EQ(Row(1, 0, 7), "line 2 ");
    });
    backend.Key(kPgDn);
    backend.Then([] { EXPECT_EQ(Row(1, 0, 8), "line 25 "); });
    backend.Key(kEnd);
    backend.Then([] {
      // 100 lines of 892 bytes, then a tab, X and 300 bytes, cut at offset
      // 1024: 102 lines, the last one on the last row.
      EXPECT_EQ(Row(0, 0, 17), "  Line : 80      ");
      EXPECT_EQ(Row(21, 0, 9), "line 100 ");
      EXPECT_EQ(Row(22), "        X" + std::string(71, 'w'));
      EXPECT_EQ(Row(23), std::string(80, 'w'));
    });
    backend.Key(kCtrlPgDn);  // animated: 22 steps, the last line reaches the top
    backend.Then([] {
      EXPECT_EQ(Row(0, 0, 18), "  Line : 102      ");
      EXPECT_EQ(Row(1), std::string(80, 'w'));
      EXPECT_EQ(Row(2), std::string(80, ' '));
    });
    backend.Key(kHome);
    backend.Key(kCtrlRight);
    backend.Then([] {
      EXPECT_EQ(Row(0, 18, 12), "Col : 41    ");
      EXPECT_EQ(Row(1, 0, 2), "  ");
    });
    for (int i = 0; i < 50; ++i) backend.Key(kCtrlRight);
    backend.Then([] { EXPECT_EQ(Row(0, 18, 12), "Col : 1968  "); });
    backend.Key(kRight);  // no further
    backend.Key(kCtrlHome);
    auto soundings = std::make_shared<int>();
    backend.Then([soundings] {
      EXPECT_EQ(Row(0, 18, 12), "Col : 1     ");
      *soundings = ReadSpeaker().soundings;
    });
    backend.Key(CharKey('z'));  // not a viewer key: the tone alone
    backend.Then([soundings] {
      EXPECT_EQ(ReadSpeaker().soundings, *soundings + 1);
      EXPECT_EQ(Row(1, 0, 7), "line 1 ");
    });
    backend.Key(CharKey('t'));
    backend.Key(CharKey('W'));
    backend.Then([] { EXPECT_EQ(Row(24, 0, 15), " NoHigh NoTabs "); });
    backend.Key(kF1);
    backend.Then([] { EXPECT_EQ(Row(3, 18, 43), "┌────────────────── Help ─────────────────┐"); });
    backend.Key(CharKey('q'));
    backend.Then([] { EXPECT_FALSE(ScreenShows("Help")); });
    backend.Key(kEsc);
    backend.Then([before] { EXPECT_TRUE(Snapshot::Take() == *before); });
    // The next view starts again at the top with the default options.
    backend.Key(kF10);
    backend.Then([] {
      EXPECT_EQ(Row(0, 0, 30), "  Line : 1        Col : 1     ");
      EXPECT_EQ(Row(24, 0, 15), "        Tab 8  ");
    });
    backend.Key(kEsc);
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST(ViewerE2eTest, RefusalsAsNotices) {
  TempTree c;
  c.File("one/EMPTY.TXT");
  c.File("two/EMPTY.TXT");
  const fs::path gone1 = c.File("one/GONE.TXT", "x");
  const fs::path gone2 = c.File("two/GONE.TXT", "x");
  RunOptions options = OnDriveC(c.path());
  options.script = [gone1, gone2](TestBackend& backend) {
    backend.Key(kF10);  // before any scan the list is empty
    backend.Then(
        [] { EXPECT_TRUE(ScreenShows("No duplicate files in list.  Function cancelled.")); });
    backend.Key(kEsc);
    backend.Key(kF5);
    backend.Key(kF10);  // EMPTY.TXT is listed first
    backend.Then([] { EXPECT_TRUE(ScreenShows("Why view a file of 0 length ?")); });
    backend.Key(kEsc);
    backend.Key(kDown);
    backend.Key(kDown);
    backend.Then([gone1, gone2] {
      EXPECT_TRUE(ScreenShows("GONE.TXT"));
      fs::remove(gone1);
      fs::remove(gone2);
    });
    backend.Key(kF10);
    backend.Then([] { EXPECT_TRUE(ScreenShows("           The viewer couldn't open that file")); });
    backend.Key(kEsc);
    backend.Key(kDown);
    // Room for the screen save but not the block, then for neither.
    for (std::uint64_t room : {12000u, 100u}) {
      backend.Then([room] { MemSetLimit(MemInUse() + room); });
      backend.Key(kF10);
      backend.Then([] {
        EXPECT_TRUE(ScreenShows("           The viewer needs about 16k more memory"));
        MemSetLimit(0);
      });
      backend.Key(kEsc);
    }
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST(ViewerE2eTest, AFileThatShrinksAndVanishesWhileViewed) {
  TempTree c;
  const fs::path first = c.File("one/LOG.TXT", Numbered(5000));
  const fs::path second = c.File("two/LOG.TXT", Numbered(5000));
  RunOptions options = OnDriveC(c.path());
  options.script = [first, second](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF10);
    backend.Key(kPgDn);
    backend.Key(kPgDn);
    backend.Then([first, second] {
      EXPECT_EQ(Row(1, 0, 8), "line 47 ");
      fs::resize_file(first, 20);
      fs::resize_file(second, 20);
    });
    backend.Key(kEnd);
    backend.Key(kUp);
    backend.Key(kHome);
    backend.Then([first, second] {
      EXPECT_EQ(Row(1, 0, 7), "line 1 ");
      EXPECT_EQ(Row(3), "line" + std::string(76, ' '));
      EXPECT_EQ(Row(4), std::string(80, ' '));
      fs::remove(first);
      fs::remove(second);
    });
    backend.Key(kEnd);
    backend.Key(kPgUp);
    backend.Key(kPgDn);
    backend.Key(kEsc);
    backend.Then([] { EXPECT_TRUE(ScreenShows("LOG.TXT")); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// A file written faster than the End search reads it: the search ends where
// the file ended when End was pressed instead of chasing the writer, and the
// next End goes on from there to where the file has got to by then.
TEST(ViewerE2eTest, EndOnAFileThatGrowsFasterThanItIsRead) {
  TempTree c;
  const fs::path first = c.File("one/LOG.TXT", Numbered(5000));
  c.File("two/LOG.TXT", Numbered(5000));
  RunOptions options = OnDriveC(c.path());
  auto appended = std::make_shared<std::uint64_t>(0);
  options.script = [appended](TestBackend& backend) {
    backend.Key(kF5);
    backend.Key(kF10);
    backend.Then([&backend, appended] {
      // Every read of the viewed file adds twice a block's worth of lines to
      // it, up to 16 MB.
      backend.failRead = [appended](std::string_view host) {
        if (!host.ends_with("LOG.TXT") || *appended >= (16u << 20)) return false;
        std::FILE* log = std::fopen(std::string(host).c_str(), "ab");
        if (log == nullptr) return false;
        const std::string more = Repeat("written later\n", 2 * 12288 / 14);
        std::fwrite(more.data(), 1, more.size(), log);
        std::fclose(log);
        *appended += more.size();
        return false;
      };
    });
    backend.Key(kEnd);
    backend.Then([appended] {
      // The last line the file had when End was pressed is on the last row.
      EXPECT_EQ(Row(23, 0, 10), "line 5000 ");
      EXPECT_EQ(Row(22, 0, 10), "line 4999 ");
      EXPECT_LT(*appended, 1u << 20);
    });
    backend.Key(kEnd);
    backend.Then([appended] {
      EXPECT_EQ(Row(23, 0, 14), "written later ");
      EXPECT_FALSE(ScreenShows("line 5000 "));
    });
    backend.Key(kEsc);
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// Keys typed while End reads through a large file are dropped once it is
// done; a key typed afterwards is handled. The reading takes as long as the
// test's clock says.
TEST(ViewerE2eTest, KeysTypedDuringALongEndAreDropped) {
  TempTree c;
  const std::string text = Numbered(5000) + "end of file";
  c.File("one/NOTES.TXT", text);
  c.File("two/NOTES.TXT", text);
  RunOptions options = OnDriveC(c.path());
  options.script = [](TestBackend& backend) {
    auto armed = std::make_shared<bool>(false);
    backend.failRead = [&backend, armed](std::string_view) {
      if (*armed) backend.AdvanceTicks(3);
      *armed = false;
      return false;
    };
    backend.Keys({kF5, kF10});
    backend.Then([armed] { *armed = true; });
    backend.Key(kEnd);
    backend.KeyAfterPolls(kUp, 0);
    backend.KeyAfterPolls(kUp, 0);
    backend.Then([] { EXPECT_EQ(Row(23, 0, 12), "end of file "); });
    backend.Key(kUp);
    backend.Then([] { EXPECT_EQ(Row(23, 0, 10), "line 5000 "); });
    backend.Keys({kEsc, kEsc});
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

}  // namespace
}  // namespace vdx::e2e
