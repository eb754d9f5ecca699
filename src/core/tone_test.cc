#include "core/tone.h"

#include <gtest/gtest.h>

#include "platform/host/bios.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

TEST(ToneTest, DivisorsOfTheFrequenciesInUse) {
  EXPECT_EQ(ToneDivisor(50), 23863);
  EXPECT_EQ(ToneDivisor(3000), 397);
  EXPECT_EQ(ToneDivisor(2000), 596);
}

// Calibration happens once per run, so one test walks the whole life of the
// tone from a fresh start: a silent call below 50 Hz, the calibrating call, a
// later call.
TEST(ToneTest, CalibratesOnceAndProgramsTheSpeaker) {
  TestBackend::Install();
  ResetTone();
  const int before = ReadSpeaker().soundings;
  Tone(49);
  EXPECT_EQ(ToneState.CalibrationPending, 1);
  EXPECT_EQ(ReadSpeaker().soundings, before);

  Tone(3000);
  EXPECT_EQ(ToneState.CalibrationPending, 0);
  EXPECT_GE(ToneState.CalibrationTicks.load(), 18);
  EXPECT_GE(ToneState.DelayUnit, 1u);
  SpeakerState speaker = ReadSpeaker();
  EXPECT_EQ(speaker.mode, 0xB6);
  EXPECT_EQ(speaker.divisor, 397);
  EXPECT_EQ(speaker.gate, 0);
  EXPECT_EQ(speaker.soundings, before + 1);

  const std::uint32_t unit = ToneState.DelayUnit;
  Tone(2000);
  EXPECT_EQ(ToneState.DelayUnit, unit);
  speaker = ReadSpeaker();
  EXPECT_EQ(speaker.divisor, 596);
  EXPECT_EQ(speaker.soundings, before + 2);

  // The tick handler counts both counters once per tick. The first look at
  // the keyboard stops the free-running start-up ticks.
  BiosKeyWaiting();
  const std::uint32_t ticks = ToneState.TickCount.load();
  TestBackend::Active()->AdvanceTicks(5);
  EXPECT_EQ(ToneState.TickCount.load(), ticks + 5);

  RestoreTickVector();
  TestBackend::Active()->AdvanceTicks(5);
  EXPECT_EQ(ToneState.TickCount.load(), ticks + 5);
}

}  // namespace
}  // namespace vdx
