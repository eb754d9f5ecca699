/*
 * Drives the program through a list of steps and gives the tests short readings of the screen and
 * the disk. RunSteps frames the list with F5 and Esc and stores it in one shared vector. Each step
 * then queues its keys, followed by a callback that starts the next step, so a step sees the
 * screen its predecessor's keys led to. The file helpers build trees with known contents and
 * times, and list what is left of them.
 */
#include "tests/e2e/cleanup_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "catalog/record_pool.h"

namespace vdx::e2e {

namespace {

namespace fs = std::filesystem;

// Shared by the callbacks, which carry only an index; each run replaces the whole list, so runs
// must not overlap.
std::vector<Step> g_steps;

// The follow-up is queued after the step has queued its own keys, which keeps it behind them. Past
// the last index nothing more is queued and the chain ends.
void RunStep(TestBackend& backend, std::size_t i) {
  if (i >= g_steps.size()) return;
  g_steps[i](backend);
  backend.Then([&backend, i] { RunStep(backend, i + 1); });
}

}  // namespace

std::string MessageLine() {
  const std::string row = Row(6, 1, 78);
  const auto first = row.find_first_not_of(' ');
  return first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1);
}

bool ScreenHolds(const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Column 41 is the cell just after the 14-column name field that starts at column 27.
int SharedMarks() {
  int marks = 0;
  for (int row = 8; row < 24; ++row) marks += Row(row, 27 + 14, 1) == "\u2261" ? 1 : 0;
  return marks;
}

Step Keys(std::vector<std::uint16_t> keys) {
  return [keys](TestBackend& backend) {
    for (std::uint16_t key : keys) backend.Key(key);
  };
}

Step Check(std::function<void()> check) {
  return [check](TestBackend&) { check(); };
}

Step PickRule(int row) {
  return [row](TestBackend& backend) {
    backend.Key(CharKey('A'));
    for (int k = 0; k < row; ++k) backend.Key(kDown);
    backend.Key(kEnter);
  };
}

// The search waits until the step runs, because the list is filled only by then. A first match at
// index 2 gives Home, Down, Down.
Step BarTo(std::string dir) {
  return [dir](TestBackend& backend) {
    std::uint32_t p = 0;
    while (p < Catalogue.DupCount && BuildDirPath(ListFile(p).dir) != dir) ++p;
    // A failure leaves only this step, without queuing keys; the steps after it still run.
    ASSERT_LT(p, Catalogue.DupCount) << dir;
    backend.Key(kHome);
    for (std::uint32_t k = 0; k < p; ++k) backend.Key(kDown);
  };
}

RunResult RunSteps(const fs::path& tree, std::vector<Step> steps, std::vector<std::string> args,
                   std::function<void(TestBackend&)> setUp) {
  steps.insert(steps.begin(), Keys({kF5}));
  steps.push_back(Keys({kEsc}));
  args.insert(args.begin(), "--quiet");
  return RunProgram(OnDriveC(tree, args, [steps, setUp](TestBackend& backend) {
    if (setUp) setUp(backend);
    g_steps = steps;
    backend.Then([&backend] { RunStep(backend, 0); });
  }));
}

void SetYear(const fs::path& path, int year) {
  using namespace std::chrono;
  // Noon UTC, so the year is the same in every local time zone.
  const sys_seconds when = sys_days{std::chrono::year{year} / 6 / 1} + hours{12};
  const timespec times[2] = {{when.time_since_epoch().count(), 0},
                             {when.time_since_epoch().count(), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string FilesBelow(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root));
  }
  // Directory iteration has no fixed order; sorting lets a test compare the text exactly.
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Contents differ in length between the groups (4, 5 and 6 bytes), and no two files share a year,
// so newest and oldest are never a tie.
void MakeThreeFolderPhotos(TempTree& tree) {
  const struct {
    const char* name;
    const char* contents;
    int year;
  } photos[] = {
      {"main/img1.jpg", "one!", 2018},
      {"copy1/img1.jpg", "one!", 2024},
      {"old/copy2/deep/img1.jpg", "one!", 2021},
      {"main/img2.jpg", "two!!", 2019},
      {"copy1/img2.jpg", "two!!", 2023},
      {"copy1/img3.jpg", "three!", 2017},
      {"old/copy2/deep/img3.jpg", "three!", 2022},
  };
  for (const auto& photo : photos) SetYear(tree.File(photo.name, photo.contents), photo.year);
}

}  // namespace vdx::e2e
