/*
 * Tests the content classifier against plain string equality on random files, and against fixed
 * cases of failing opens, failing reads, hard links and a stop flag. The fixture maps a DOS drive
 * onto a fresh temporary directory, and its helper writes real files there and returns the
 * locations that the tests pass to the classifier. Class numbers are compared with each other or
 * checked for being negative, so the tests do not depend on the order in which classes are
 * numbered.
 */
#include "detect/content_classes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;

// Runs the bodies on three threads of its own.
void OnThreeThreads(std::size_t count, const std::function<void(std::size_t)>& body) {
  // Each index is handed out once. A thread ends on its first index past the end, so five bodies
  // leave the counter at 8.
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) body(i);
    });
  }
  // The threads use next, count and body by reference, so they must end before this function
  // returns.
  for (std::thread& t : threads) t.join();
}

class ContentClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ = &TestBackend::Install();
    root_ = fs::temp_directory_path() / ("vdx-classes-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    std::string error;
    // Drive 2 is the C: of the paths that Make builds.
    ASSERT_TRUE(DosMapDrives({{2, root_.string()}}, error)) << error;
  }
  void TearDown() override {
    DosUnmapDrives();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  DosFileLocation Make(const std::string& name, const std::string& contents) {
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the file is located.
    std::ofstream(root_ / name, std::ios::binary) << contents;
    DosFileLocation location;
    EXPECT_TRUE(DosLocateFile("C:\\" + name, location)) << name;
    return location;
  }

  TestBackend* test_ = nullptr;
  fs::path root_;
};

// Two files share a class exactly when their contents are equal, whatever
// the limits on open files and block memory make the reading do (files
// opened again, parts too large for the buffer, blocks kept or not, first
// blocks read by several threads).
TEST_F(ContentClassesTest, ClassesAreExactlyTheSetsOfEqualContents) {
  std::mt19937 random(77);
  const std::atomic<bool> stop = false;
  for (int trial = 0; trial < 300; ++trial) {
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove(entry.path());
    const std::size_t length = random() % 3 == 0 ? 0 : 1 + random() % 3000;
    const int files = 1 + static_cast<int>(random() % 40);
    const int variants = 1 + static_cast<int>(random() % 6);
    std::vector<std::string> contents;
    std::vector<DosFileLocation> locations;
    for (int f = 0; f < files; ++f) {
      // The variant number is the seed, so files of one variant start with equal text; with one
      // variant, all do.
      std::mt19937 fill(static_cast<unsigned>(random() % variants));
      std::string text(length, 'a');
      for (char& c : text) c = static_cast<char>('a' + fill() % 2);
      // Some variants differ from the others only at one place, or end early.
      if (length > 0 && random() % 4 == 0) text[random() % length] = 'z';
      // The new length is at most length - 1 and may be 0.
      if (length > 0 && random() % 8 == 0) text.resize(random() % length);
      contents.push_back(text);
      locations.push_back(Make("f" + std::to_string(f), text));
    }
    ClassifyLimits limits;
    limits.openFiles = 1 + static_cast<int>(random() % 4);
    limits.bufferBytes = 16 + random() % 4096;
    // Built upwards so that smallestBlock <= firstBlock <= largestBlock holds. The buffer can be
    // as small as 16 bytes for 40 files, less than a byte each.
    limits.smallestBlock = 1 + random() % 16;
    limits.firstBlock = limits.smallestBlock + random() % 64;
    limits.largestBlock = limits.firstBlock + random() % 1024;
    if (random() % 2 == 0) limits.spread = OnThreeThreads;
    // From 2 to 31 against 1 to 40 files, so trials fall on both sides of the threshold.
    limits.spreadFrom = 2 + random() % 30;
    limits.spreadBytes = 16 + random() % 2048;

    std::vector<std::int32_t> classOf;
    ASSERT_TRUE(ClassifyContents(locations, limits, stop, classOf));
    ASSERT_EQ(classOf.size(), contents.size());
    for (int a = 0; a < files; ++a) {
      ASSERT_GE(classOf[a], 0);
      for (int b = 0; b < files; ++b) {
        ASSERT_EQ(classOf[a] == classOf[b], contents[a] == contents[b])
            << "trial " << trial << " files " << a << " and " << b;
      }
    }

    // The same files in ranges that together cover them: identical exactly
    // when of one class in every range.
    std::vector<std::uint64_t> cuts = {0};
    while (cuts.back() < length && random() % 4 != 0) cuts.push_back(cuts.back() + random() % 700);
    std::vector<std::vector<std::int32_t>> ranges(cuts.size());
    for (std::size_t r = 0; r < cuts.size(); ++r) {
      // Cuts 0, 500, 500, 900 give the ranges 0-500, 500-500, 500-900 and 900 to the end. A step
      // of 0 makes an empty range, in which all files must share a class.
      const std::uint64_t to = r + 1 < cuts.size() ? cuts[r + 1] : kToTheEnd;
      ASSERT_TRUE(ClassifyRange(locations, cuts[r], to, limits, stop, ranges[r]));
      ASSERT_EQ(ranges[r].size(), contents.size());
    }
    for (int a = 0; a < files; ++a) {
      for (int b = 0; b < files; ++b) {
        bool everywhere = true;
        // Without the sign check, two files that are both kNotOpenable would count as sharing a
        // class.
        for (const auto& range : ranges) everywhere &= range[a] >= 0 && range[a] == range[b];
        ASSERT_EQ(everywhere, contents[a] == contents[b])
            << "trial " << trial << " files " << a << " and " << b << " in " << cuts.size()
            << " ranges";
      }
    }
  }
}

TEST_F(ContentClassesTest, FailuresAndLinks) {
  const struct {
    const char* name;
    const char* contents;
    const char* linkTo;  // a second name of that file instead
  } files[] = {
      {"a", "same", nullptr},      {"b", "same", nullptr},  {"locked", "same", nullptr},
      {"broken", "same", nullptr}, {"alias", nullptr, "a"}, {"lonely", "diff", nullptr},
  };
  std::vector<DosFileLocation> locations;
  for (const auto& f : files) {
    if (f.linkTo != nullptr) {
      // The target must exist already, so "a" stands before "alias" in the table.
      fs::create_hard_link(root_ / f.linkTo, root_ / f.name);
      DosFileLocation location;
      ASSERT_TRUE(DosLocateFile(std::string("C:\\") + f.name, location));
      locations.push_back(location);
    } else {
      locations.push_back(Make(f.name, f.contents));
    }
  }
  locations.push_back(DosFileLocation());  // could not be located
  test_->failOpen = [](std::string_view host) { return host.ends_with("/locked"); };
  // Reads through "alias" fail too, so it can share the class of "a" only if it is recognised as
  // the same host file.
  test_->failRead = [](std::string_view host) {
    return host.ends_with("/broken") || host.ends_with("/alias");
  };
  ClassifyLimits spread;
  spread.spread = OnThreeThreads;
  spread.spreadFrom = 2;
  // The default limits have no spread function; the second set lowers the threshold to 2, so these
  // seven files reach it.
  for (const ClassifyLimits& limits : {ClassifyLimits(), spread}) {
    const std::atomic<bool> stop = false;
    std::vector<std::int32_t> classOf;
    ASSERT_TRUE(ClassifyContents(locations, limits, stop, classOf));
    EXPECT_EQ(classOf[0], classOf[1]);    // equal contents
    EXPECT_EQ(classOf[2], kNotOpenable);  // cannot be opened
    EXPECT_NE(classOf[3], classOf[0]);    // a read error: alone
    EXPECT_GE(classOf[3], 0);
    EXPECT_EQ(classOf[4], classOf[0]);  // the same host file, never read
    EXPECT_NE(classOf[5], classOf[0]);  // different contents
    EXPECT_EQ(classOf[6], kNotOpenable);
  }
}

TEST_F(ContentClassesTest, StopsWhenAsked) {
  std::vector<DosFileLocation> locations = {Make("a", "x"), Make("b", "x")};
  // Set before the call, so the result does not depend on timing.
  const std::atomic<bool> stop = true;
  std::vector<std::int32_t> classOf;
  EXPECT_FALSE(ClassifyContents(locations, ClassifyLimits(), stop, classOf));
}

}  // namespace
}  // namespace vdx
