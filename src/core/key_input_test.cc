/*
 * Checks the conversion of BIOS words, the script queue's limits and its order against the
 * keyboard, and the dropping of stale keys. The test backend supplies the keystrokes and moves the
 * clock by ticks, so no test waits in real time.
 */
#include "core/key_input.h"

#include <gtest/gtest.h>

#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class KeyInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &TestBackend::Install();
    // The script and the timing are globals that outlive a test, so both are reset here.
    ClearKeyScript();
    KeyTiming = KeyTimingRecord{};
  }
  TestBackend* backend_ = nullptr;
};

TEST_F(KeyInputTest, ConvertsBiosWords) {
  struct Case {
    std::uint16_t word;
    KeyCode key;
    RawKey raw;
  };
  const Case cases[] = {
      {0x3F00, kKeyF5, 0xFF3F}, {0x1E61, 'a', 'a'},       {0x011B, kKeyEsc, 0x001B},
      {0x0000, 0, 0xFF00},      {0x4800, kKeyUp, 0xFF48}, {0x2E03, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromBios(c.word), c.key) << std::hex << c.word;
    EXPECT_EQ(RawKeyFromBios(c.word), c.raw) << std::hex << c.word;
  }
}

TEST_F(KeyInputTest, QueueEmptiesOnlyAfterTheLastPushedKey) {
  PushKey('A');
  PushKey('B');
  EXPECT_EQ(ReadKey(), 'A');
  PushKey('C');
  EXPECT_EQ(ReadKey(), 'B');
  // Two keys are taken, yet the count stays 3; the third read brings the index to 3 and resets
  // both.
  EXPECT_EQ(KeyScript.ScriptCount, 3);
  EXPECT_EQ(ReadKey(), 'C');
  EXPECT_EQ(KeyScript.ScriptCount, 0);
  EXPECT_EQ(KeyScript.ScriptReadIndex, 0);
  PushKey('D');
  EXPECT_EQ(KeyScript.ScriptKeys[0], 'D');
}

TEST_F(KeyInputTest, DropsThe513thPush) {
  for (int i = 0; i < kScriptCapacity + 1; ++i) PushKey(static_cast<KeyCode>(i + 1));
  EXPECT_EQ(KeyScript.ScriptCount, kScriptCapacity);
  // Key i + 1 goes to slot i, so the last slot holds 512 and the refused 513 overwrote nothing.
  EXPECT_EQ(KeyScript.ScriptKeys[kScriptCapacity - 1], kScriptCapacity);
}

TEST_F(KeyInputTest, ScriptComesBeforeTheKeyboardButNotForRawReads) {
  backend_->Keys({0x3F00, 0x1E61});
  PushKey(kKeyF9);
  EXPECT_EQ(KeyWaiting(), 1);
  // The raw read passes over the queued F9, which ReadKey then takes before the typed 'a'.
  EXPECT_EQ(ReadRawKey(), 0xFF3F);
  EXPECT_EQ(ReadKey(), kKeyF9);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(KeyWaiting(), 0);
}

TEST_F(KeyInputTest, TypeAheadIsDroppedOnlyAfterLongWork) {
  // The screen is not open here: every queued key is typed already.
  backend_->Keys({'a', 'b', 'c', 'd', 'e'});
  EXPECT_EQ(ReadKey(), 'a');
  backend_->AdvanceTicks(1);  // 55 ms of work
  DropTypeAheadAfterLongWork();
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(ReadRawKey(), 'c');
  backend_->AdvanceTicks(2);  // 110 ms
  PushKey(kKeyF9);
  DropTypeAheadAfterLongWork();
  EXPECT_FALSE(KeyWaiting());  // both dropped at once
  EXPECT_EQ(KeyScript.ScriptCount, 1);
  EXPECT_EQ(ReadKey(), kKeyF9);
  backend_->Key('f');
  // Taking the scripted F9 restarted the time, so only 55 ms have passed and 'f' is kept.
  backend_->AdvanceTicks(1);
  DropTypeAheadAfterLongWork();
  EXPECT_EQ(ReadKey(), 'f');
}

}  // namespace
}  // namespace vdx
