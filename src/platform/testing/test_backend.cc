// The test backend. TestBackend is the face a test sees; the Backend the
// platform calls is a private class that holds it together with the state
// (key queue, standard output, counters). Only one is installed at a time, so
// the face finds its state through the installed instance.
#include "platform/testing/test_backend.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/host/backend.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"

namespace vdx {
namespace {

// Calls a tick handler every half millisecond from its own thread, so that a
// loop that waits for ticks at start-up (the speaker calibration) ends
// quickly whatever the test does.
class StartupTicker {
 public:
  explicit StartupTicker(TickHandlerFn handler) : thread_([this, handler] { Run(handler); }) {}
  ~StartupTicker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Run(TickHandlerFn handler) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      lock.unlock();
      handler();
      lock.lock();
      wake_.wait_for(lock, std::chrono::microseconds(500), [this] { return stop_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // the ticking thread sleeps on it between ticks
  bool stop_ = false;             // guarded by mutex_
  std::thread thread_;            // last: starts once the members above exist
};

// The queue stands for what the test types, in order. While the screen is
// open, a plain key is typed when the program waits for one: a poll does not
// see it, so that the command loop's discarding of type-ahead cannot swallow
// the test's next command. A key given with polls is typed during the work,
// once the program has looked that many times; it is seen by polls whether
// the screen is open or not. An action is a point the test reaches when the
// program next reads a key: a poll neither runs it nor sees past it, so a
// check placed after a command runs once that command's work is done.
struct QueueEntry {
  std::function<void()> action;  // set: an action, else a key
  std::uint16_t word = 0;
  bool duringWork = false;  // given with KeyAfterPolls
  int polls = 0;
};

class TestBackendImpl;
TestBackendImpl* g_impl = nullptr;
TestBackend* g_active = nullptr;

class TestBackendImpl final : public Backend {
 public:
  TestBackend face;
  FaultyHostFiles files{face};
  std::deque<QueueEntry> queue;
  std::string stdoutText;
  std::string stderrText;
  int bells = 0;
  int redraws = 0;
  std::string presented[kScreenRows];
  bool screenOpen = false;
  bool cursorVisible = true;
  int cursorRow = 0;
  int cursorCol = 0;
  TickHandlerFn tickHandler = nullptr;
  std::uint64_t clockTicks = 0;  // advanced by AdvanceTicks only
  std::unique_ptr<StartupTicker> ticker;

  ~TestBackendImpl() override {
    ticker.reset();
    if (g_active == &face) {
      g_active = nullptr;
      SetHostFiles(nullptr);
    }
    if (g_impl == this) g_impl = nullptr;
  }

  bool OpenScreen() override {
    screenOpen = true;
    return true;
  }
  void CloseScreen() override {
    screenOpen = false;
    cursorVisible = true;
  }
  void Present(bool force) override {
    if (!screenOpen) return;
    VideoFlush();
    if (!TakeVideoDirty() && !force) return;
    ++redraws;
    for (int row = 0; row < kScreenRows; ++row) presented[row] = VideoRowText(row);
  }
  // The manual clock never stands still long enough: due whenever changed.
  void PresentIfDue() override { Present(false); }
  void SetCursor(bool visible, int row, int col) override {
    cursorVisible = visible;
    cursorRow = row;
    cursorCol = col;
  }

  std::uint16_t ReadKey() override {
    ticker.reset();
    Present(false);  // as the terminal draws before it waits
    for (;;) {
      RunActions();
      if (!queue.empty()) {
        std::uint16_t word = queue.front().word;
        queue.pop_front();
        return word;
      }
      if (face.onKeysExhausted) face.onKeysExhausted();
      RunActions();
      if (queue.empty()) {
        std::fputs("test backend: key queue exhausted\n", stderr);
        std::abort();
      }
    }
  }

  bool KeyWaiting() override {
    ticker.reset();
    if (queue.empty()) return false;
    QueueEntry& front = queue.front();
    if (front.action) return false;
    if (front.polls > 0) {
      --front.polls;
      return false;
    }
    return front.duringWork || !screenOpen;
  }

  std::uint64_t ClockMilliseconds() override { return clockTicks * 10000 / 182; }

  void WriteStdout(std::string_view text) override { stdoutText.append(text); }
  void WriteStderr(std::string_view text) override { stderrText.append(text); }
  bool StdoutIsTerminal() override { return false; }
  bool ShowsScreen() override { return face.screenOnTerminal; }
  void Bell() override { ++bells; }

  void TickVectorChanged(TickHandlerFn handler) override {
    ticker.reset();
    tickHandler = handler;
    if (handler && face.startupTicks) ticker = std::make_unique<StartupTicker>(handler);
  }

  [[noreturn]] void Exit(int status) override {
    ticker.reset();
    screenOpen = false;
    if (face.onExit) face.onExit(status);
    std::fflush(nullptr);
    // A test running the program in-process may leave through an exception
    // here; if the replacement returns, the process still ends.
    if (face.exitProcess) face.exitProcess(status);
    _exit(status);
  }

  // Actions at the front of the queue run in order; each is taken off first,
  // so that it may queue more entries.
  void RunActions() {
    while (!queue.empty() && queue.front().action) {
      std::function<void()> action = std::move(queue.front().action);
      queue.pop_front();
      action();
    }
  }
};

TestBackendImpl& Impl() {
  if (!g_impl) {
    std::fputs("test backend: used before TestBackend::Install\n", stderr);
    std::abort();
  }
  return *g_impl;
}

}  // namespace

TestBackend& TestBackend::Install() {
  auto backend = std::make_unique<TestBackendImpl>();
  TestBackendImpl* impl = backend.get();
  // The previous backend (and with it the previous test backend) goes now.
  SetActiveBackend(std::move(backend));
  g_impl = impl;
  g_active = &impl->face;
  SetHostFiles(&impl->files);
  ResetScreenState();
  return impl->face;
}

TestBackend* TestBackend::Active() { return g_active; }

void TestBackend::Uninstall() { SetActiveBackend(nullptr); }

void TestBackend::Key(std::uint16_t word) { Impl().queue.push_back({nullptr, word, false, 0}); }

void TestBackend::Keys(std::initializer_list<std::uint16_t> words) {
  for (std::uint16_t word : words) Key(word);
}

void TestBackend::KeyAfterPolls(std::uint16_t word, int polls) {
  Impl().queue.push_back({nullptr, word, true, polls});
}

void TestBackend::Then(std::function<void()> action) {
  if (action) Impl().queue.push_back({std::move(action), 0, false, 0});
}

std::size_t TestBackend::KeysLeft() const {
  std::size_t keys = 0;
  for (const QueueEntry& entry : Impl().queue) keys += entry.action ? 0 : 1;
  return keys;
}

void TestBackend::AdvanceTicks(int n) {
  Impl().clockTicks += static_cast<std::uint64_t>(n);
  TickHandlerFn handler = Impl().tickHandler;
  if (!handler) return;
  for (int i = 0; i < n; ++i) handler();
}

const std::string& TestBackend::Stdout() const { return Impl().stdoutText; }

std::vector<HostRowLine> TestBackend::RowsUnderScreen() const {
  return LayOutHostRows(terminalRows - kScreenRows, terminalCols);
}
const std::string& TestBackend::Stderr() const { return Impl().stderrText; }
int TestBackend::BellCount() const { return Impl().bells; }
int TestBackend::Redraws() const { return Impl().redraws; }
const std::string& TestBackend::PresentedRow(int row) const { return Impl().presented[row]; }
bool TestBackend::ScreenOpen() const { return Impl().screenOpen; }

}  // namespace vdx
