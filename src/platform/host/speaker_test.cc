/*
 * Drives the emulated speaker through its ports, as a program would, and compares what ReadSpeaker
 * recorded with the bells the test backend counted. The two counts differ on purpose under
 * --quiet. Tones are counted from zero in each test, so the fixture starts the platform again
 * every time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/bios.h"
#include "platform/host/drives.h"
#include "platform/host/process.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class SpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    Init({});
  }
  void TearDown() override {
    // Starts again without arguments, so that --quiet from one test does not reach the next.
    Init({});
    DosUnmapDrives();
  }
  // Returns void because ASSERT_EQ leaves the function with a plain return.
  void Init(std::vector<std::string> args) {
    std::string message;
    ASSERT_EQ(PlatformInit(args, message), PlatformStart::kRun) << message;
  }

  // A tone, written to the ports the way the program writes it.
  static void Beep(std::uint16_t divisor) {
    // 0xB6 is binary 10110110: channel 2 in bits 7-6, low-then-high access in bits 5-4. The low
    // byte must therefore go first: 23863 (0x5D37) is sent as 0x37, then 0x5D.
    PortOut(0x43, 0xB6);
    PortOut(0x42, divisor & 0xFF);
    PortOut(0x42, divisor >> 8);
    PortOut(0x61, PortIn(0x61) | 0x03);
    // The gate must drop again, or the next tone would find it already on and not ring.
    PortOut(0x61, PortIn(0x61) & 0xFC);
  }

  TestBackend* backend_ = nullptr;
};

TEST_F(SpeakerTest, ToneDivisorsAreProgrammedAndEachToneRingsOnce) {
  // The last two have one zero byte each, which must replace what the tone before left there.
  const std::uint16_t divisors[] = {23863, 397, 596, 0x00FF, 0xFF00};
  int tones = 0;
  for (std::uint16_t divisor : divisors) {
    SCOPED_TRACE(divisor);
    Beep(divisor);
    ++tones;
    const SpeakerState speaker = ReadSpeaker();
    EXPECT_EQ(speaker.mode, 0xB6);
    EXPECT_EQ(speaker.divisor, divisor);
    EXPECT_EQ(speaker.gate, 0);
    EXPECT_EQ(speaker.soundings, tones);
    EXPECT_EQ(backend_->BellCount(), tones);
  }
}

TEST_F(SpeakerTest, GateBitsAndTheOtherBitsOfPort61) {
  PortOut(0x61, 0x30);
  EXPECT_EQ(PortIn(0x61), 0x30);
  PortOut(0x61, 0x31);  // one gate bit alone is silent
  EXPECT_EQ(ReadSpeaker().gate, 0x01);
  EXPECT_EQ(ReadSpeaker().soundings, 0);

  PortOut(0x61, 0x33);
  PortOut(0x61, 0x33);  // already on: no second sound
  EXPECT_EQ(PortIn(0x61), 0x33);
  EXPECT_EQ(ReadSpeaker().gate, 0x03);
  EXPECT_EQ(ReadSpeaker().soundings, 1);
  EXPECT_EQ(backend_->BellCount(), 1);

  PortOut(0x61, PortIn(0x61) & 0xFC);
  EXPECT_EQ(PortIn(0x61), 0x30);
  PortOut(0x61, 0x03);
  EXPECT_EQ(ReadSpeaker().soundings, 2);
}

TEST_F(SpeakerTest, QuietCountsTheToneWithoutRinging) {
  Init({"--quiet"});
  Beep(596);
  EXPECT_EQ(ReadSpeaker().divisor, 596);
  EXPECT_EQ(ReadSpeaker().soundings, 1);
  EXPECT_EQ(backend_->BellCount(), 0);
}

TEST_F(SpeakerTest, TheCounterReadsBackLowThenHigh) {
  PortOut(0x43, 0xB6);
  PortOut(0x42, 0x34);
  PortOut(0x42, 0x12);
  // Reads and writes share one flip-flop; two writes bring it back to the low byte.
  EXPECT_EQ(PortIn(0x42), 0x34);
  EXPECT_EQ(PortIn(0x42), 0x12);
  // A mode byte restarts the low-then-high order, even after a lone byte.
  PortOut(0x42, 0x99);
  PortOut(0x43, 0xB6);
  // Without the restart, 0x78 would become the high byte and the result would be 0x7856.
  PortOut(0x42, 0x78);
  PortOut(0x42, 0x56);
  EXPECT_EQ(ReadSpeaker().divisor, 0x5678);
}

}  // namespace
}  // namespace vdx
