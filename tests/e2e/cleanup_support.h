// Helpers of the clean-up tests (tag by rule, links, trash): steps run one
// after the other in the program's process as it reads its keys, and small
// looks at the screen and the disk.
#ifndef VDX_TESTS_E2E_CLEANUP_SUPPORT_H_
#define VDX_TESTS_E2E_CLEANUP_SUPPORT_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {

// The message line, trimmed.
std::string MessageLine();
// True when some row of the screen holds `text`.
bool ScreenHolds(const std::string& text);

// How many list lines show the mark of a name of one file with another of
// its group (≡ between the name and the time).
int SharedMarks();

// A step runs when the program reads its next key: it may look at the
// screen and the disk and queue the keys that lead to the next step.
using Step = std::function<void(TestBackend&)>;
Step Keys(std::vector<std::uint16_t> keys);
Step Check(std::function<void()> check);
// A, then Down `row` times and Enter: rule row 0 first, 1 newest, 2 oldest,
// 3 shortest, 4 longest, 5 under the bar's directory.
Step PickRule(int row);
// Puts the bar on the first file whose directory is `dir` ("C:\MAIN\").
Step BarTo(std::string dir);

// Runs the program on drive C: = `tree` with --quiet and `args` (ALIAS mode
// by default): F5, the steps, Esc. `setUp` runs on the backend first.
RunResult RunSteps(const std::filesystem::path& tree, std::vector<Step> steps,
                   std::vector<std::string> args = {"/m=alias"},
                   std::function<void(TestBackend&)> setUp = {});

// Sets a file's modification time to noon of 1 June of `year`.
void SetYear(const std::filesystem::path& path, int year);

// Photos copied into three folders of `tree`: main/ (the reference), copy1/
// and old/copy2/deep/. IMG1 is in all three, IMG2 in main/ and copy1/, IMG3
// in copy1/ and the deep folder only. Times: IMG1 oldest in main/, newest in
// copy1/; IMG2 newest in copy1/; IMG3 newest in the deep folder.
void MakeThreeFolderPhotos(TempTree& tree);
// The regular files below `root`, relative to it, in name order, one blank
// between each.
std::string FilesBelow(const std::filesystem::path& root);

}  // namespace vdx::e2e

#endif  // VDX_TESTS_E2E_CLEANUP_SUPPORT_H_
