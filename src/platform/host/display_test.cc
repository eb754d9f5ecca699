#include "platform/host/display.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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

}  // namespace
}  // namespace vdx
