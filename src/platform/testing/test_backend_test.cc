/*
 * Works the scripted backend from both sides: tests queue keys, actions and hooks on it directly,
 * then call the active backend as the program would and compare what comes back. The fixture
 * installs a fresh backend before each test, and some tests install another midway to see what
 * carries over. Keyboard calls have side effects that the tests rely on: a blocking read runs
 * queued actions and redraws after a change, and a read or a poll stops the free-running ticks.
 */
#include "platform/testing/test_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/host_files.h"
#include "platform/screen/video.h"
#include "platform/screen/window_kit.h"

namespace vdx {
namespace {

// Atomic because ticks arrive while a test spins in an empty loop; a plain int need not be read
// again there.
std::atomic<int> g_ticks{0};
void CountTick() { g_ticks.fetch_add(1); }

class TestBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing comes before the reset: it stops the ticks of the previous test's backend, which
    // could otherwise still raise the counter.
    backend_ = &TestBackend::Install();
    g_ticks = 0;
  }
  Backend& Platform() { return ActiveBackend(); }

  TestBackend* backend_ = nullptr;
};

using TestBackendDeathTest = TestBackendTest;

TEST_F(TestBackendTest, KeysComeOutInOrder) {
  backend_->Keys({0x3B00, 0x1C0D});
  backend_->Key(0x011B);
  EXPECT_EQ(backend_->KeysLeft(), 3u);
  std::vector<std::uint16_t> read;
  for (int i = 0; i < 3; ++i) read.push_back(Platform().ReadKey());
  EXPECT_EQ(read, (std::vector<std::uint16_t>{0x3B00, 0x1C0D, 0x011B}));
  EXPECT_EQ(backend_->KeysLeft(), 0u);
  EXPECT_FALSE(Platform().KeyWaiting());
}

TEST_F(TestBackendTest, PollsHoldAKeyBackOnlyFromKeyWaiting) {
  // The key is hidden from two polls, then stays visible, since a poll does not take it.
  backend_->KeyAfterPolls(0x011B, 2);
  std::vector<bool> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(Platform().KeyWaiting());
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(Platform().ReadKey(), 0x011B);

  // A blocking read takes the key at once, polls or not.
  backend_->KeyAfterPolls(0x1C0D, 5);
  EXPECT_EQ(Platform().ReadKey(), 0x1C0D);

  // Polls count only once the key is at the front.
  backend_->Key('a');
  // The poll that sees 'a' does not use up the one poll of 'b', so 'b' still answers false once
  // before it shows.
  backend_->KeyAfterPolls('b', 1);
  EXPECT_TRUE(Platform().KeyWaiting());
  EXPECT_EQ(Platform().ReadKey(), 'a');
  EXPECT_FALSE(Platform().KeyWaiting());
  EXPECT_TRUE(Platform().KeyWaiting());
  EXPECT_EQ(Platform().ReadKey(), 'b');
}

TEST_F(TestBackendTest, ActionsRunWhenTheProgramReachesThem) {
  std::string log;
  backend_->Key('1');
  backend_->Then([&] {
    log += "a";
    backend_->Key('9');  // queued behind what is already there
  });
  backend_->Then([&] { log += "b"; });
  backend_->Key('2');
  // Actions are not counted, only the keys '1' and '2'. The queue is 1, a, b, 2; the read of '2'
  // runs both actions on its way, and the 9 queued by the first lands after 2.
  EXPECT_EQ(backend_->KeysLeft(), 2u);

  EXPECT_EQ(Platform().ReadKey(), '1');
  EXPECT_EQ(log, "");
  EXPECT_EQ(Platform().ReadKey(), '2');
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(Platform().ReadKey(), '9');

  // A poll stops at an action without running it: the action waits for the
  // program's next blocking read, and the key behind it stays queued.
  VideoPutCell(0, 0, 'S', 0x07);
  backend_->Then([&] { log += VideoRowText(0, 0, 1); });
  backend_->Key('3');
  EXPECT_FALSE(Platform().KeyWaiting());
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(Platform().ReadKey(), '3');
  EXPECT_EQ(log, "abS");
}

// An open screen hides a plain key from polls but not from reads; a key queued with a poll count,
// even 0, can still be polled.
TEST_F(TestBackendTest, WhileTheScreenIsOpenPlainKeysWaitForARead) {
  struct Case {
    bool screenOpen;
    bool afterPolls;
    bool waiting;
  };
  const Case cases[] = {
      {false, false, true},
      {false, true, true},
      {true, false, false},  // typed when the program waits for it
      {true, true, true},    // typed during the work
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenOpen) + std::to_string(c.afterPolls));
    TestBackend& backend = TestBackend::Install();
    if (c.screenOpen) Platform().OpenScreen();
    if (c.afterPolls) {
      backend.KeyAfterPolls('k', 0);
    } else {
      backend.Key('k');
    }
    EXPECT_EQ(Platform().KeyWaiting(), c.waiting);
    EXPECT_EQ(Platform().ReadKey(), 'k');
  }
}

TEST_F(TestBackendTest, DiscardingTypeAheadKeepsTheScriptedCommands) {
  // The command loop drops waiting keys before it reads a command; during the
  // command's pass the program polls for Esc.
  Platform().OpenScreen();
  // With the screen open this plain key is invisible to a poll, so the draining loop below ends
  // without taking it.
  backend_->Key(0x3F00);
  backend_->KeyAfterPolls(0x011B, 2);
  std::string log;
  backend_->Then([&] { log += "checked;"; });
  backend_->Key(0x3F00);

  while (Platform().KeyWaiting()) Platform().ReadKey();
  EXPECT_EQ(Platform().ReadKey(), 0x3F00);
  std::vector<bool> polls;
  for (int i = 0; i < 3; ++i) polls.push_back(Platform().KeyWaiting());
  EXPECT_EQ(polls, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Platform().ReadKey(), 0x011B);  // the pass takes the Esc
  // The action is now at the front, so the poll answers false and the log stays empty until the
  // next command is read.
  EXPECT_FALSE(Platform().KeyWaiting());
  EXPECT_EQ(log, "");

  while (Platform().KeyWaiting()) Platform().ReadKey();
  EXPECT_EQ(Platform().ReadKey(), 0x3F00);
  EXPECT_EQ(log, "checked;");
}

TEST_F(TestBackendTest, ExhaustedQueueAsksTheHandler) {
  int calls = 0;
  // Runs inside the blocking read when the queue is empty. It queues one key per call, so two
  // reads need two calls.
  backend_->onKeysExhausted = [&] {
    ++calls;
    backend_->Key(0x011B);
  };
  EXPECT_FALSE(Platform().KeyWaiting());  // a poll never exhausts the queue
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Platform().ReadKey(), 0x011B);
  EXPECT_EQ(Platform().ReadKey(), 0x011B);
  EXPECT_EQ(calls, 2);
}

// The threadsafe style re-executes the test binary for the child process, so the fixture is set up
// again there.
TEST_F(TestBackendDeathTest, ReadingPastTheQueueAborts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(Platform().ReadKey(), "key queue exhausted");
  backend_->onKeysExhausted = [] {};  // queues nothing: still a failure
  EXPECT_DEATH(Platform().ReadKey(), "key queue exhausted");
}

TEST_F(TestBackendTest, TicksRunByThemselvesUntilTheFirstKeyboardCall) {
  Platform().TickVectorChanged(&CountTick);
  while (g_ticks < 3) {
  }
  EXPECT_FALSE(Platform().KeyWaiting());  // stops the start-up ticks
  // The count can be compared exactly from here on, because only AdvanceTicks moves it until a
  // handler is installed again.
  int before = g_ticks;
  backend_->AdvanceTicks(5);
  EXPECT_EQ(g_ticks, before + 5);

  // A handler installed later starts them again, until the next read.
  Platform().TickVectorChanged(&CountTick);
  // Five ticks were asked for above, so reaching 8 needs three more that came by themselves.
  while (g_ticks < before + 8) {
  }
  backend_->Key('k');
  EXPECT_EQ(Platform().ReadKey(), 'k');
  // Taken again because the free-running ticks may have gone past 8 before the read stopped them.
  before = g_ticks;
  backend_->AdvanceTicks(2);
  EXPECT_EQ(g_ticks, before + 2);

  Platform().TickVectorChanged(nullptr);
  backend_->AdvanceTicks(4);
  EXPECT_EQ(g_ticks, before + 2);
}

TEST_F(TestBackendTest, TickerStopsWhenTheBackendGoes) {
  Platform().TickVectorChanged(&CountTick);
  while (g_ticks < 1) {
  }
  TestBackend& fresh = TestBackend::Install();
  EXPECT_EQ(TestBackend::Active(), &fresh);
  int before = g_ticks;
  fresh.AdvanceTicks(3);  // no handler in the new backend
  EXPECT_EQ(g_ticks, before);
}

TEST_F(TestBackendTest, RecordsOutputBellAndRedraws) {
  Platform().WriteStdout("a");
  Platform().WriteStdout("bc");
  EXPECT_EQ(backend_->Stdout(), "abc");
  EXPECT_FALSE(Platform().StdoutIsTerminal());
  Platform().Bell();
  Platform().Bell();
  EXPECT_EQ(backend_->BellCount(), 2);

  VideoChanged();
  Platform().Present(true);  // the screen is not open yet
  EXPECT_EQ(backend_->Redraws(), 0);
  EXPECT_TRUE(Platform().OpenScreen());
  EXPECT_TRUE(backend_->ScreenOpen());
  Platform().Present(false);
  EXPECT_EQ(backend_->Redraws(), 1);
  Platform().Present(false);  // nothing changed since
  EXPECT_EQ(backend_->Redraws(), 1);
  Platform().Present(true);
  EXPECT_EQ(backend_->Redraws(), 2);
  VideoPutCell(1, 1, 'x', 0x07);
  Platform().Present(false);
  EXPECT_EQ(backend_->Redraws(), 3);
  // A blocking read draws first, when something changed.
  backend_->Keys({'a', 'b'});
  VideoChanged();
  // The first read draws the pending change; the second finds none, so the count rises only from 3
  // to 4.
  Platform().ReadKey();
  Platform().ReadKey();
  EXPECT_EQ(backend_->Redraws(), 4);
  Platform().CloseScreen();
  EXPECT_FALSE(backend_->ScreenOpen());
}

struct ExitCalled {
  int status;
};

TEST_F(TestBackendTest, ExitCallsTheTestsHooksInOrder) {
  std::string log;
  backend_->onExit = [&](int status) { log += "exit " + std::to_string(status) + ";"; };
  backend_->exitProcess = [&](int status) {
    log += "process;";
    // Throwing keeps the test alive: when this hook returns, Exit still ends the process.
    throw ExitCalled{status};
  };
  try {
    Platform().Exit(2);
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_EQ(log, "exit 2;process;");
}

TEST_F(TestBackendDeathTest, ExitEndsTheProcessWithItsStatus) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(Platform().Exit(3), ::testing::ExitedWithCode(3), "");
  backend_->exitProcess = [](int) {};  // returns: the process still ends
  EXPECT_EXIT(Platform().Exit(4), ::testing::ExitedWithCode(4), "");
}

TEST_F(TestBackendTest, InstallStartsAfresh) {
  // Leaves traces in the fault hook, the deleted list, the keys, the output, the window kit and
  // the screen, so that the checks below would show anything carried over.
  backend_->failOpen = [](std::string_view) { return true; };
  backend_->deleted.push_back("/tmp/x");
  backend_->Key('a');
  Platform().WriteStdout("old");
  ASSERT_EQ(KitSetup(-1, 3, 10, 1), 0);
  WinShow(WinCreate(1, 3, 1, 0), 1, 0);
  VideoPutCell(0, 0, 'x', 0x4E);

  TestBackend& fresh = TestBackend::Install();
  EXPECT_EQ(TestBackend::Active(), &fresh);
  EXPECT_NE(&ActiveHostFiles(), &PosixHostFiles());  // the fresh backend's faults apply
  EXPECT_FALSE(fresh.failOpen);
  EXPECT_TRUE(fresh.deleted.empty());
  EXPECT_EQ(fresh.KeysLeft(), 0u);
  EXPECT_EQ(fresh.Stdout(), "");
  EXPECT_FALSE(fresh.ScreenOpen());
  EXPECT_FALSE(KitIsUp());
  EXPECT_EQ(VideoRowText(0, 0, 3), "   ");
  EXPECT_EQ(VideoRowAttrs(0, 0, 1), "07");
}

TEST_F(TestBackendTest, RemovedBackendLeavesThePosixFiles) {
  SetActiveBackend(nullptr);
  EXPECT_EQ(TestBackend::Active(), nullptr);
  EXPECT_EQ(&ActiveHostFiles(), &PosixHostFiles());
}

}  // namespace
}  // namespace vdx
