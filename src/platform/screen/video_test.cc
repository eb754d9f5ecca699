/*
 * Checks the cell calls against a fresh test screen: what is written reads back as text and
 * attributes, positions off the screen do nothing, and each change marks the screen dirty until
 * the mark is taken.
 */
#include "platform/screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { TestBackend::Install(); }
};

TEST_F(VideoTest, CellsReadBackAsTextAndAttributes) {
  VideoClear(0x1E);
  VideoPutCell(3, 10, 0xC9, 0x5F);
  VideoPutCell(3, 11, 'A', 0x70);
  VideoPutCell(3, 12, 0x18, 0x4F);
  EXPECT_EQ(VideoRowText(3, 9, 5), " ╔A↑ ");
  EXPECT_EQ(VideoRowAttrs(3, 9, 5), "1E5F704F1E");
  EXPECT_EQ(VideoCharAt(3, 10), 0xC9);
  EXPECT_EQ(VideoAttrAt(3, 10), 0x5F);
  // Layout as the PC's text memory: row by row, character then attribute.
  EXPECT_EQ(VideoMemory()[(3 * 80 + 11) * 2], 'A');
  EXPECT_EQ(VideoMemory()[(3 * 80 + 11) * 2 + 1], 0x70);
}

TEST_F(VideoTest, PositionsOffTheScreenAreIgnoredAndSpansClipped) {
  VideoClear(0x07);
  for (auto [row, col] : {std::pair{-1, 0}, {25, 0}, {0, -1}, {0, 80}}) {
    VideoPutCell(row, col, 'X', 0x4F);
    EXPECT_EQ(VideoCharAt(row, col), 0);
  }
  EXPECT_EQ(VideoRowText(0), std::string(80, ' '));
  // Ten cells from column 78 run past the edge, so two remain.
  EXPECT_EQ(VideoRowText(24, 78, 10), "  ");
  EXPECT_EQ(VideoRowAttrs(0, -2, 4), "0707");
  EXPECT_EQ(VideoRowText(25), "");
}

TEST_F(VideoTest, ChangesMarkTheScreenForTheBackend) {
  // Taking the mark also clears it; this drops what the setup left behind.
  TakeVideoDirty();
  EXPECT_FALSE(VideoDirty());
  VideoPutCell(0, 0, 'a', 0x07);
  EXPECT_TRUE(TakeVideoDirty());
  EXPECT_FALSE(TakeVideoDirty());
  // A direct write to the memory needs its own VideoChanged call to be noticed.
  VideoMemory()[0] = 'b';
  VideoChanged();
  EXPECT_TRUE(TakeVideoDirty());
  VideoClear(0x07);
  EXPECT_TRUE(TakeVideoDirty());
}

}  // namespace
}  // namespace vdx
