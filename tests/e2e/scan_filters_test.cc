// The scan filters on a small tree: sizes around the limits, excluded
// directories with duplicates inside, empty files. What is left out is not
// cataloged (the status panel's counts), not listed, and the JSON document
// names the filters.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

using json = nlohmann::json;

// A counter of the status panel, "% 6d".
std::string Counter(int n) {
  // The subtraction below is unsigned, so n may have at most six digits. 12 becomes four spaces
  // and "12".
  const std::string digits = std::to_string(n);
  return std::string(6 - digits.size(), ' ') + digits;
}

class ScanFiltersE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("a/SIZE.DAT", std::string(99, 'x'));
    tree_.File("b/SIZE.DAT", std::string(100, 'x'));
    tree_.File("c/SIZE.DAT", std::string(101, 'x'));
    tree_.File(".git/SIZE.DAT", std::string(100, 'x'));
    tree_.File("sub/.git/obj/SIZE.DAT", std::string(100, 'x'));
    tree_.File("a/EMPTY.TXT", "");
    tree_.File("b/EMPTY.TXT", "");
    tree_.File("a/NOTES.TMP", "notes");
    tree_.File("sub/NOTES.TMP", "notes");
    tree_.File("d/BIG.BIN", std::string(1023, 'y'));
    tree_.File("e/BIG.BIN", std::string(1024, 'y'));
    tree_.File("f/BIG.BIN", std::string(1025, 'y'));
  }
  // The tree that is scanned; out_ takes what the runs write, so that output never adds to the
  // counts.
  TempTree tree_;
  TempTree out_;
};

TEST_F(ScanFiltersE2eTest, EachFilterLeavesOutWhatItNames) {
  // Files of different sizes but the same name are expected together here, such as the three
  // SIZE.DAT of 99, 100 and 101 bytes.
  const std::set<std::string> all = {
      "a/SIZE.DAT",  "b/SIZE.DAT",  "c/SIZE.DAT",  ".git/SIZE.DAT", "sub/.git/obj/SIZE.DAT",
      "a/EMPTY.TXT", "b/EMPTY.TXT", "a/NOTES.TMP", "sub/NOTES.TMP", "d/BIG.BIN",
      "e/BIG.BIN",   "f/BIG.BIN"};
  // Both size limits include the limit itself: --min-size=100 drops the 99 byte file, the two
  // empty ones and the two notes of 5 bytes, 12 - 5 = 7, while --max-size=1K drops only the 1025
  // byte file.
  const struct Case {
    std::vector<std::string> filters;
    int files;        // cataloged
    int directories;  // of the 11 and the root, those walked
    std::set<std::string> listed;
  } cases[] = {
      {{}, 12, 12, all},
      {{"--min-size=100"},
       7,
       12,
       {"b/SIZE.DAT", "c/SIZE.DAT", ".git/SIZE.DAT", "sub/.git/obj/SIZE.DAT", "d/BIG.BIN",
        "e/BIG.BIN", "f/BIG.BIN"}},
      {{"--max-size=1K"},
       11,
       12,
       {"a/SIZE.DAT", "b/SIZE.DAT", "c/SIZE.DAT", ".git/SIZE.DAT", "sub/.git/obj/SIZE.DAT",
        "a/EMPTY.TXT", "b/EMPTY.TXT", "a/NOTES.TMP", "sub/NOTES.TMP", "d/BIG.BIN", "e/BIG.BIN"}},
      {{"--min-size=100", "--max-size=100"},
       3,
       12,
       {"b/SIZE.DAT", ".git/SIZE.DAT", "sub/.git/obj/SIZE.DAT"}},
      {{"--min-size=1k"}, 2, 12, {}},  // 1024 and 1025: no names alike
      {{"--no-empty"},
       10,
       12,
       {"a/SIZE.DAT", "b/SIZE.DAT", "c/SIZE.DAT", ".git/SIZE.DAT", "sub/.git/obj/SIZE.DAT",
        "a/NOTES.TMP", "sub/NOTES.TMP", "d/BIG.BIN", "e/BIG.BIN", "f/BIG.BIN"}},
      {{"--exclude=.git"},
       10,
       9,
       {"a/SIZE.DAT", "b/SIZE.DAT", "c/SIZE.DAT", "a/EMPTY.TXT", "b/EMPTY.TXT", "a/NOTES.TMP",
        "sub/NOTES.TMP", "d/BIG.BIN", "e/BIG.BIN", "f/BIG.BIN"}},
      {{"--exclude=*/.git"},
       11,
       10,
       {"a/SIZE.DAT", "b/SIZE.DAT", "c/SIZE.DAT", ".git/SIZE.DAT", "a/EMPTY.TXT", "b/EMPTY.TXT",
        "a/NOTES.TMP", "sub/NOTES.TMP", "d/BIG.BIN", "e/BIG.BIN", "f/BIG.BIN"}},
      {{"--exclude=sub", "--exclude=*.TMP"},
       9,
       9,
       {"a/SIZE.DAT", "b/SIZE.DAT", "c/SIZE.DAT", ".git/SIZE.DAT", "a/EMPTY.TXT", "b/EMPTY.TXT",
        "d/BIG.BIN", "e/BIG.BIN", "f/BIG.BIN"}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& f : c.filters) trace += f + " ";
    // Puts the filters of the current case into each failure message, since all cases share the
    // same checks.
    SCOPED_TRACE(trace);
    const std::string doc = (out_.path() / "dups.json").string();
    // The list file goes to D:, outside the tree scanned.
    std::vector<std::string> args = c.filters;
    args.push_back("--drive=D:" + out_.path().string());
    args.push_back("--json=" + doc);
    // Plain ints are captured by value, so the callbacks hold no reference to the loop's case.
    const int files = c.files, directories = c.directories;
    RunOptions options = OnDriveC(tree_.path(), args, [files, directories](TestBackend& backend) {
      backend.Key(kF5);
      backend.Then([files, directories] {
        // The 20 columns are a label of 13 characters, the counter of 6 and one space. The check
        // is queued between F5 and F9, so it reads the panel before the list is asked for.
        EXPECT_EQ(Row(2, 1, 20), "Directories: " + Counter(directories) + " ");
        EXPECT_EQ(Row(3, 1, 20), "Files      : " + Counter(files) + " ");
      });
      backend.Key(kF9);
      // The name is typed one key at a time; D: is mapped to out_ by the --drive option above.
      for (char ch : std::string("D:\\OUT.TXT")) backend.Key(CharKey(ch));
      backend.Key(kEnter);
      backend.Key(CharKey('W'));
      backend.Key(kEsc);
    });
    const RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 0) << result.errors;
    if (c.listed.empty()) continue;  // no list, and F9 asked for no name
    const json parsed = json::parse(ReadFile(doc));
    std::set<std::string> listed;
    for (const json& group : parsed["groups"]) {
      for (const json& file : group["files"]) {
        // Cuts off the tree's path and the slash after it, which leaves names such as "a/SIZE.DAT"
        // as in the table. Collecting them in a set makes the order of groups and files
        // irrelevant.
        listed.insert(
            file["host_path"].get<std::string>().substr(tree_.path().string().size() + 1));
      }
    }
    EXPECT_EQ(listed, c.listed);
    const json& filters = parsed["filters"];
    // Each --exclude= option must appear as one entry: two for the last case, none for the cases
    // with only size filters. rfind with position 0 is a test for the prefix.
    EXPECT_EQ(filters["exclude"].size(),
              std::count_if(c.filters.begin(), c.filters.end(),
                            [](const std::string& f) { return f.rfind("--exclude=", 0) == 0; }));
  }
}

// The document records the filters as given; without any it says so.
TEST_F(ScanFiltersE2eTest, TheJsonDocumentNamesTheFilters) {
  const std::string doc = (out_.path() / "f.json").string();
  // Both runs write their document to the same path, while the list file differs: the bool is
  // printed as 0 or 1, giving OUT0.TXT and OUT1.TXT.
  for (bool given : {false, true}) {
    SCOPED_TRACE(given);
    std::vector<std::string> args = {"--json=" + doc};
    if (given) {
      args.insert(args.end(), {"--min-size=1K", "--max-size=2k", "--exclude=*/.git",
                               "--exclude=*.tmp", "--no-empty"});
    }
    args.push_back("--drive=D:" + out_.path().string());
    args.push_back("/l=D:\\OUT" + std::to_string(given) + ".TXT");
    const RunResult result = RunProgram(OnDriveC(tree_.path(), args));
    // Fatal, so that a failed run ends the test before its document is parsed.
    ASSERT_EQ(result.status, 0) << result.errors;
    // Copied out by value, because the parsed document is a temporary that is gone after this
    // statement.
    const json filters = json::parse(ReadFile(doc))["filters"];
    // Sizes are recorded in bytes, with K and k both meaning 1024, so 2k gives 2048. Without
    // filters the lower limit is 0 but the upper one is null. Comparing parsed values ignores the
    // order of the keys, yet the exclude patterns must keep the order and the letter case in which
    // they were given.
    const json expected =
        given ? json::parse(R"({"min_size": 1024, "max_size": 2048, "no_empty": true,
                                "exclude": ["*/.git", "*.tmp"]})")
              : json::parse(R"({"min_size": 0, "max_size": null, "no_empty": false,
                                "exclude": []})");
    EXPECT_EQ(filters, expected);
  }
}

}  // namespace
}  // namespace vdx::e2e
