/*
 * Checks the BIOS services against a test backend: video answers with and without --mono, keys
 * read in order, and ticks driven by the test's own clock. The fixture installs the backend before
 * each test and starts the platform again without arguments afterwards.
 */
#include "platform/host/bios.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "platform/host/process.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

// The program's adapter detection, as it reads the three video services.
int DetectAdapterAsTheProgramDoes() {
  // Both bits must be set: 0x0030 gives 1 here, while colour's 0x0020 falls through to the next
  // check.
  if ((BiosEquipmentWord() & 0x30) == 0x30) return 1;
  if (BiosDisplayCombination() == 0x1A) return 4;
  return BiosEgaInformation() == 0x10 ? 2 : 3;
}

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_ = &TestBackend::Install(); }
  void TearDown() override {
    // The video test ends with --mono in effect; starting without arguments keeps it from later
    // tests.
    Init({});
    DosUnmapDrives();
  }
  void Init(std::vector<std::string> args) {
    std::string message;
    ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  }
  TestBackend* backend_ = nullptr;
};

TEST_F(BiosTest, VideoServicesMakeTheProgramFindVgaOrMonochrome) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t equipment;
    std::uint8_t displayCombination;
    int adapter;
  };
  const Case cases[] = {
      {{}, 0x0020, 0x1A, 4},
      {{"--mono"}, 0x0030, 0x00, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Init(c.args);
    EXPECT_EQ(BiosEquipmentWord() & 0x30, c.equipment);
    EXPECT_EQ(BiosDisplayCombination(), c.displayCombination);
    EXPECT_EQ(DetectAdapterAsTheProgramDoes(), c.adapter);
  }
}

TEST_F(BiosTest, KeyboardServicesComeFromTheBackend) {
  backend_->Keys({0x1E61, 0x3F00});
  EXPECT_TRUE(BiosKeyWaiting());
  EXPECT_TRUE(BiosKeyWaiting()) << "a waiting key is not taken by looking";
  EXPECT_EQ(BiosReadKey(), 0x1E61);
  EXPECT_EQ(BiosReadKey(), 0x3F00);
  EXPECT_FALSE(BiosKeyWaiting());
}

std::atomic<int> g_ticks{0};
void CountTick() { g_ticks.fetch_add(1); }

TEST_F(BiosTest, TickVectorIsKeptAndGivenToTheBackend) {
  const TickHandlerFn before = GetTickVector();
  SetTickVector(CountTick);
  EXPECT_EQ(GetTickVector(), &CountTick);
  BiosKeyWaiting();  // from here on only the test's clock moves
  // Zeroed only now, so that a tick counted before this point cannot spoil the exact 5 below.
  g_ticks = 0;
  backend_->AdvanceTicks(5);
  EXPECT_EQ(g_ticks.load(), 5);

  SetTickVector(nullptr);
  EXPECT_EQ(GetTickVector(), nullptr);
  backend_->AdvanceTicks(5);
  EXPECT_EQ(g_ticks.load(), 5);
  // The vector is shared by the whole process, so the handler found at the start goes back.
  SetTickVector(before);
}

}  // namespace
}  // namespace vdx
