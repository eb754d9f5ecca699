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

// Calibration happens once in a run, so one test walks the whole life of the
// tone on a terminal: a silent call below 50 Hz, the calibrating call, which
// returns only once its ticks have come, a later call.
TEST(ToneTest, CalibratesOnceAndProgramsTheSpeaker) {
  TestBackend& backend = TestBackend::Install();
  backend.screenOnTerminal = true;
  ResetTone();
  const int before = ReadSpeaker().soundings;
  Tone(49);
  EXPECT_EQ(ToneState.CalibrationPending, 1);
  EXPECT_EQ(ReadSpeaker().soundings, before);

  Tone(3000);
  EXPECT_EQ(ToneState.CalibrationPending, 0);
  EXPECT_GE(ToneState.CalibrationTicks.load(), 18);
  EXPECT_GE(ToneState.DelayUnit.load(), 1u);
  SpeakerState speaker = ReadSpeaker();
  EXPECT_EQ(speaker.mode, 0xB6);
  EXPECT_EQ(speaker.divisor, 397);
  EXPECT_EQ(speaker.gate, 0);
  EXPECT_EQ(speaker.soundings, before + 1);

  const std::uint32_t unit = ToneState.DelayUnit.load();
  Tone(2000);
  EXPECT_EQ(ToneState.DelayUnit.load(), unit);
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

// Without a terminal nobody hears the tone: the first one sounds at once,
// nothing is counted (the delay unit stays 1 however many ticks come), and
// the tick count the progress meter reads runs from the start until the
// handler goes at the exit.
TEST(ToneTest, WithoutATerminalNothingIsCalibrated) {
  TestBackend& backend = TestBackend::Install();
  backend.startupTicks = false;
  ResetToneState();
  const int before = ReadSpeaker().soundings;

  Tone(3000);
  EXPECT_EQ(ToneState.CalibrationPending, 0);
  EXPECT_EQ(ReadSpeaker().soundings, before + 1);
  EXPECT_EQ(ReadSpeaker().divisor, 397);
  Tone(2000);
  EXPECT_EQ(ReadSpeaker().soundings, before + 2);

  backend.AdvanceTicks(40);
  EXPECT_EQ(ToneState.TickCount.load(), 40u);
  EXPECT_EQ(ToneState.DelayUnit.load(), 1u);
  RestoreTickVector();
  backend.AdvanceTicks(30);
  EXPECT_EQ(ToneState.TickCount.load(), 40u);
}

}  // namespace
}  // namespace vdx
