#include "platform/host/display.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace vdx {
namespace {

// Character widths come from the locale, as in the terminal backend.
class HostPathRowTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    saved_ = before != nullptr ? before : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(HostPathRowTextTest, ShowsTextOnlyAndKeepsTheEndOfALongPath) {
  struct Case {
    std::string path;
    int width;
    std::string row;
  };
  const Case cases[] = {
      {"/home/me/a.txt", 80, "/home/me/a.txt"},
      {"/home/me/a.txt", 14, "/home/me/a.txt"},
      {"/home/me/a.txt", 13, "…ome/me/a.txt"},
      {"/home/me/a.txt", 10, "…/me/a.txt"},
      {"/home/me/a.txt", 1, "…"},
      {"/home/me/a.txt", 0, ""},
      {"", 80, ""},
      {"/m/caf\xC3\xA9 au lait.mp3", 80, "/m/café au lait.mp3"},
      // Bytes that are no UTF-8: a stray byte, an overlong slash, a surrogate,
      // a cut-off character at the end.
      {"/m/\xFF\xFEx", 80, "/m/\uFFFD\uFFFDx"},
      {"/m/\xC0\xAF", 80, "/m/\uFFFD\uFFFD"},
      {"/m/\xED\xA0\x80", 80, "/m/\uFFFD\uFFFD\uFFFD"},
      {"/m/a\xE2\x82", 80, "/m/a\uFFFD\uFFFD"},
      // A name cannot send control sequences to the terminal.
      {"/m/a\x1B[2Jb\tc\x7F\xC2\x9B", 80, "/m/a\uFFFD[2Jb\uFFFDc\uFFFD\uFFFD"},
      // Wide characters take two columns; a combining mark none.
      {"/\xE6\x97\xA5\xE6\x9C\xAC", 5, "/日本"},
      {"/\xE6\x97\xA5\xE6\x9C\xAC", 4, "…本"},
      {"/\xE6\x97\xA5\xE6\x9C\xAC", 3, "…本"},
      {"/ae\xCC\x81", 4, "/ae\xCC\x81"},
      {"/ae\xCC\x81", 2, "…e\xCC\x81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPathRowText(c.path, c.width), c.row) << c.path << " at " << c.width;
  }
}

// The rows laid out for terminals of a few sizes: all when they fit, else
// the first ones (or those ending with the highlighted one) and a row that
// says how many are not shown; marks stay whole when a path is cut.
TEST_F(HostPathRowTextTest, RowsFitTheTerminal) {
  HostRowSet set;
  for (const char* path : {"/a", "/b", "/c", "/d"}) set.rows.push_back({"  ", path, "", false});
  set.rows[2].highlighted = true;
  set.rows[2].lead = "> ";
  set.rows[1].tail = " \u00AB";
  set.notGiven = 1;
  set.moreText = [](std::uint64_t n) { return "and " + std::to_string(n) + " more"; };
  ShowHostRows(set);
  EXPECT_EQ(HostPathShown(), "/c");
  const struct {
    int count;
    int width;
    std::vector<std::string> texts;
  } cases[] = {
      {0, 80, {}},
      {1, 80, {"> /c"}},
      {2, 80, {"> /c", "and 4 more"}},
      {3, 80, {"  /b \u00AB", "> /c", "and 3 more"}},
      {5, 80, {"  /a", "  /b \u00AB", "> /c", "  /d", "and 1 more"}},
      {7, 80, {"  /a", "  /b \u00AB", "> /c", "  /d", "and 1 more", "", ""}},
      {5, 5, {"  /a", "  \u2026 \u00AB", "> /c", "  /d", "and 1"}},
      {3, 4, {"  /b", "> /c", "and "}},  // no room for the path: the row's start
  };
  for (const auto& c : cases) {
    const std::vector<HostRowLine> lines = LayOutHostRows(c.count, c.width);
    std::vector<std::string> texts;
    for (const HostRowLine& line : lines) texts.push_back(line.text);
    EXPECT_EQ(texts, c.texts) << c.count << " rows of " << c.width;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].highlighted, lines[i].text.rfind("> ", 0) == 0) << i;
    }
  }
  // An empty set replaces it.
  ShowHostRows(HostRowSet());
  EXPECT_EQ(HostPathShown(), "");
  EXPECT_EQ(LayOutHostRows(3, 80).front().text, "");
}

}  // namespace
}  // namespace vdx
