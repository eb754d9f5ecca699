// The host list and the JSON document written with the report: the same
// files, group by group, under their real paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace vdx::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One file as one of the three outputs names it. The host list carries no group numbers, so its
// entries keep 0 and are grouped by position alone.
struct Listed {
  std::string path;  // DOS path in the report and the JSON, host path in the host list
  int group = 0;
};
using Groups = std::vector<std::vector<Listed>>;

// The report's body lines: path first, group number last.
Groups ReportGroups(const std::string& report) {
  Groups groups;
  std::istringstream in(report);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    if (++lineNumber <= 9) continue;  // the header
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // A path in the report has no blanks, so splitting at white space gives five words, with the
    // path at 0 and the group number at 4. A line of another shape is a test failure but does not
    // stop the reading.
    if (words.size() != 5) {
      ADD_FAILURE() << "not a body line: " << line;
      continue;
    }
    const Listed file{words[0], std::stoi(words[4])};
    // A new group starts where the number changes: lines numbered 1, 1, 2 give a group of two and
    // a group of one. Looking at back().back() is sound because each group added here gets its
    // first file on the next line.
    if (groups.empty() || groups.back().back().group != file.group) groups.emplace_back();
    groups.back().push_back(file);
  }
  return groups;
}

// The host list: a path a line, an empty line after each group.
Groups HostListGroups(const std::string& text) {
  // Starts with one open group, and each empty line opens the next, so a well-formed list ends
  // with an empty group that is dropped below. "a", "b", "", "c", "" gives {a, b}, {c} and the
  // empty one; an empty text gives no groups at all.
  Groups groups(1);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.empty()) {
      groups.emplace_back();
    } else {
      groups.back().push_back({line, 0});
    }
  }
  // The loop leaves start just past the last line end, so it equals the size only if no unfinished
  // line follows.
  EXPECT_EQ(start, text.size()) << "the host list ends without a line end";
  EXPECT_TRUE(groups.back().empty()) << "the last group has no empty line after it";
  groups.pop_back();
  return groups;
}

// Collects six bits a digit and takes a byte off the top as soon as eight are there. For "QQ=="
// both digits are 16: the bits are 1040, count goes from 12 to 4, and 1040 >> 4 is 65, the byte
// 'A'. The text must hold nothing but the 64 digits and the padding. Old bits that are shifted out
// of the 32 have already been used.
std::string DecodeBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; the fewer than eight bits left over are filler and are dropped.
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// A host path field: the text, or the bytes of its Base64 twin.
std::string HostPathOf(const json& object, const std::string& key) {
  // The key itself must be present, even if null: nlohmann's operator[] on a const object does not
  // allow a missing key.
  if (object[key].is_string()) return object[key].get<std::string>();
  EXPECT_TRUE(object.contains(key + "_base64")) << object.dump();
  // The default keeps a missing twin from throwing: the failure above is reported and the path
  // comes back empty.
  return DecodeBase64(object.value(key + "_base64", std::string()));
}

// Two trees stand for drives C: and D:, and a third, out_, is mapped to no drive, so what a test
// puts there is not scanned under a path of its own.
class HostOutputsTest : public ::testing::Test {
 protected:
  // Each name is on both drives in differing case, which makes three groups of two. The contents
  // are 1 to 6 bytes long, so a size given for the wrong file shows. Tests pick files by index (0,
  // 4 and 5), so the order must stay. The byte E9 followed by a full stop is not valid UTF-8 and
  // forces the Base64 form in the JSON.
  void SetUp() override {
    // Long names, a name with spaces, a name that is not UTF-8, on two drives.
    expected_ = {
        c_.File("Music Albums/Long Album Name/01 - Opening Track.mp3", "1"),
        d_.File("backup/01 - opening track.MP3", "22"),
        c_.File("caf\xE9.txt", "333"),
        d_.File("Old Stuff/CAF\xE9.TXT", "4444"),
        c_.File("readme.txt", "55555"),
        d_.File("backup/README.TXT", "666666"),
    };
    // These two repeat no name. They must stay out of the groups of a full scan, and are all that
    // /f=unique*.* finds.
    c_.File("unique in c.txt");
    d_.File("unique in d.txt");
  }

  // The extra arguments follow the drives. The working directory is the tree of C:, where the
  // tests look for the report.
  RunOptions Options(std::vector<std::string> extra) {
    RunOptions options;
    options.args = {"--drive=C:" + c_.path().string(), "--drive=D:" + d_.path().string(), "/d=cd"};
    options.args.insert(options.args.end(), extra.begin(), extra.end());
    options.workingDir = c_.path();
    return options;
  }

  TempTree c_, d_, out_;
  std::vector<fs::path> expected_;
};

TEST_F(HostOutputsTest, HostListAndJsonNameTheReportsFilesGroupByGroup) {
  // The blank in the name checks that an option's value is taken whole.
  const fs::path list = out_.path() / "host list.txt";
  const fs::path doc = out_.path() / "dups.json";
  const RunResult result = RunProgram(
      Options({"--host-list=" + list.string(), "--json=" + doc.string(), "/l=dups.txt"}));
  ASSERT_EQ(result.status, 0) << result.output;

  const Groups report = ReportGroups(ReadFile(c_.path() / "DUPS.TXT"));
  const Groups hostList = HostListGroups(ReadFile(list));
  const json parsed = json::parse(ReadFile(doc));
  // Asserted, not expected, as are the sizes below: the loops index all three outputs by the
  // report's groups and files, and a shorter one would be read past its end.
  ASSERT_EQ(report.size(), 3u);

  EXPECT_EQ(parsed["mode"], "NAME");
  ASSERT_EQ(parsed["drives"].size(), 2u);
  EXPECT_EQ(parsed["drives"][0]["drive"], "C:");
  // The program gives resolved paths, so the tree's path is resolved too; the temporary directory
  // may itself lie behind a link.
  EXPECT_EQ(parsed["drives"][0]["host_dir"], fs::canonical(c_.path()).string());
  EXPECT_EQ(parsed["drives"][1]["drive"], "D:");
  EXPECT_EQ(parsed["drives"][1]["host_dir"], fs::canonical(d_.path()).string());

  ASSERT_EQ(hostList.size(), report.size());
  ASSERT_EQ(parsed["groups"].size(), report.size());
  std::set<std::string> seen;
  for (std::size_t g = 0; g < report.size(); ++g) {
    SCOPED_TRACE("group " + std::to_string(g + 1));
    const json& group = parsed["groups"][g];
    EXPECT_EQ(group["group"], report[g][0].group);
    ASSERT_EQ(group["files"].size(), report[g].size());
    ASSERT_EQ(hostList[g].size(), report[g].size());
    for (std::size_t f = 0; f < report[g].size(); ++f) {
      const json& file = group["files"][f];
      const std::string host = HostPathOf(file, "host_path");
      EXPECT_EQ(file["group"], report[g][f].group);
      EXPECT_EQ(file["dos_path"], report[g][f].path);
      // The comparison is by position, so the host list must keep the report's order within a
      // group, not just name the same files.
      EXPECT_EQ(hostList[g][f].path, host);
      // lstat does not follow a link, so a path that named a link instead of the file itself would
      // fail the regular file check.
      struct stat st;
      ASSERT_EQ(lstat(host.c_str(), &st), 0) << host;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << host;
      EXPECT_EQ(file["size"], static_cast<std::uint64_t>(st.st_size));
      EXPECT_EQ(file["device"], static_cast<std::uint64_t>(st.st_dev));
      EXPECT_EQ(file["inode"], static_cast<std::uint64_t>(st.st_ino));
      // Only the length of the time's text is checked, not its value.
      EXPECT_EQ(file["mtime"].get<std::string>().size(), 20u);
      seen.insert(host);
    }
  }
  std::set<std::string> wanted;
  for (const fs::path& path : expected_) wanted.insert(fs::canonical(path).string());
  // Comparing whole sets catches a file left out as well as one that should not be listed, such as
  // the two unique names.
  EXPECT_EQ(seen, wanted);
}

TEST_F(HostOutputsTest, WrittenAfreshWithEveryReportEvenWhenTheReportIsAppended) {
  const fs::path list = out_.path() / "list.txt";
  const fs::path doc = out_.path() / "dups.json";
  std::ofstream(list) << "old content that must go\n";
  RunOptions options = Options({"--host-list=" + list.string(), "--json=" + doc.string()});
  // The first list's text is kept here between the two checks, which run after the script function
  // has returned.
  auto listed = std::make_shared<std::string>();
  options.script = [list, listed](TestBackend& backend) {
    backend.Key(kF5);
    // Writes the report R.T twice. The second time the file exists, so the program asks, and 'a'
    // appends. The list must read the same after both: appended like the report, it would hold its
    // groups twice.
    for (int i = 0; i < 2; ++i) {
      backend.Keys({kF9, CharKey('r'), CharKey('.'), CharKey('t'), kEnter});
      if (i == 1) backend.Key(CharKey('a'));  // append to the report
      backend.Then([list, listed, i] {
        if (i == 0) *listed = ReadFile(list);
        EXPECT_EQ(ReadFile(list), *listed);
      });
    }
    backend.Key(kEsc);
  };
  ASSERT_EQ(RunProgram(options).status, 0);
  const std::string text = ReadFile(list);
  EXPECT_EQ(text.find("old content"), std::string::npos);
  // Three groups, not six, although the report now holds the list twice.
  EXPECT_EQ(HostListGroups(text).size(), 3u);
  EXPECT_EQ(json::parse(ReadFile(doc))["groups"].size(), 3u);
  const std::string report = ReadFile(c_.path() / "R.T");
  EXPECT_NE(report.find('\x0C'), std::string::npos);  // appended once
}

// The mode named is the one that found the groups: F4 alone only chooses the
// mode of the next scan.
TEST_F(HostOutputsTest, TheJsonNamesTheModeOfTheListWritten) {
  const fs::path doc = out_.path() / "dups.json";
  RunOptions options = Options({"--json=" + doc.string()});
  options.script = [doc](TestBackend& backend) {
    // Writes the report and checks the mode in the JSON. The caller must pass true for again from
    // the second write on, when R.T exists and the question has to be answered; otherwise the run
    // waits there and the keys that follow go to the question.
    const auto write = [&backend, doc](bool again, std::string mode) {
      backend.Keys({kF9, CharKey('r'), CharKey('.'), CharKey('t'), kEnter});
      if (again) backend.Key(CharKey('w'));  // write over the report
      backend.Then([doc, mode] { EXPECT_EQ(json::parse(ReadFile(doc))["mode"], mode); });
    };
    backend.Key(kF5);
    write(false, "NAME");
    backend.Key(kF4);  // ALIAS next time; the list is still the NAME list
    write(true, "NAME");
    // Only this second scan uses the mode chosen by F4, so the next document must say ALIAS.
    backend.Key(kF5);
    write(true, "ALIAS");
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

TEST_F(HostOutputsTest, AFileGoneSinceTheScanKeepsItsPlaceInTheJsonOnly) {
  const fs::path list = out_.path() / "list.txt";
  const fs::path doc = out_.path() / "dups.json";
  const fs::path gone = expected_[0];
  RunOptions options = Options({"--host-list=" + list.string(), "--json=" + doc.string()});
  options.script = [gone](TestBackend& backend) {
    backend.Key(kF5);
    // The file is removed after the scan has catalogued it and before the outputs are written.
    backend.Then([gone] { ASSERT_TRUE(fs::remove(gone)); });
    backend.Keys({kF9, CharKey('r'), kEnter, kEsc});
  };
  ASSERT_EQ(RunProgram(options).status, 0);
  const Groups report = ReportGroups(ReadFile(c_.path() / "R"));
  const Groups hostList = HostListGroups(ReadFile(list));
  const json parsed = json::parse(ReadFile(doc));
  ASSERT_EQ(report.size(), 3u);
  // The group of the missing file still has its other member, so the host list keeps three groups.
  ASSERT_EQ(hostList.size(), 3u);
  int missing = 0;
  for (std::size_t g = 0; g < report.size(); ++g) {
    const json& files = parsed["groups"][g]["files"];
    ASSERT_EQ(files.size(), report[g].size());
    // A position of its own for the host list, which skips the missing file while the JSON keeps
    // it. If the first of two files is gone, the JSON's file 1 is matched with the list's entry 0.
    std::size_t listed = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
      EXPECT_EQ(files[f]["dos_path"], report[g][f].path);
      // A null path alone does not mean a missing file: the names that are not UTF-8 also have
      // null here, but with a Base64 twin beside it.
      if (files[f]["host_path"].is_null() && !files[f].contains("host_path_base64")) {
        ++missing;
        EXPECT_TRUE(files[f]["inode"].is_null());
        EXPECT_TRUE(files[f]["mtime"].is_null());
        continue;
      }
      ASSERT_LT(listed, hostList[g].size());
      EXPECT_EQ(hostList[g][listed++].path, HostPathOf(files[f], "host_path"));
    }
    // Nothing may be left over in the list's group, which would be a file that the JSON does not
    // give a path for.
    EXPECT_EQ(listed, hostList[g].size());
  }
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(ReadFile(list).find(gone.filename().string()), std::string::npos);
}

// A run that finds no duplicates writes no report, but it must not leave an
// earlier run's host list or JSON file naming files as duplicates.
TEST_F(HostOutputsTest, NoDuplicatesLeavesNoStaleHostOutputs) {
  const fs::path list = out_.path() / "list.txt";
  const fs::path doc = out_.path() / "dups.json";
  // Content of an earlier run in both files, so that a run that simply wrote nothing would be
  // found out.
  std::ofstream(list) << "/stale/path\n\n";
  std::ofstream(doc) << "{}";
  const RunResult result = RunProgram(Options(
      {"/f=unique*.*", "--host-list=" + list.string(), "--json=" + doc.string(), "/l=dups.txt"}));
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_FALSE(fs::exists(c_.path() / "DUPS.TXT"));
  // With no groups the host list is emptied, not removed, and the JSON is still a full document
  // with its drives.
  EXPECT_EQ(ReadFile(list), "");
  const json parsed = json::parse(ReadFile(doc));
  EXPECT_EQ(parsed["groups"].size(), 0u);
  EXPECT_EQ(parsed["drives"].size(), 2u);

  // And when they cannot be written, the run says so.
  const RunResult failed = RunProgram(Options(
      {"/f=unique*.*", "--host-list=" + (out_.path() / "none" / "l").string(), "/l=dups.txt"}));
  // The directory "none" does not exist, so the list cannot be written; finding no duplicates does
  // not turn that into a success.
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.errors.find("vdx: no duplicates were found, but: Unable to write the host list"),
            std::string::npos)
      << failed.errors;
}

TEST_F(HostOutputsTest, AFileThatCannotBeWrittenFailsTheRunLikeTheReport) {
  // A directory under the name of an output file cannot be replaced by a file, which gives a
  // failure other than a missing parent.
  out_.Dir("a directory");
  const std::string report = (c_.path() / "DUPS.TXT").string();
  const std::string good = (out_.path() / "good.json").string();
  struct Case {
    std::string hostList;
    std::string json;
  };
  // In each pair at least one file cannot be written. The last pair names one file in two
  // spellings, with and without a "." step, so comparing the option texts alone would not notice
  // the clash.
  const Case cases[] = {
      {(out_.path() / "no such dir" / "list.txt").string(), good},
      {(out_.path() / "a directory").string(), good},
      {(out_.path() / "list.txt").string(), (out_.path() / "no such dir" / "x.json").string()},
      // Never over the report itself, nor over the host list.
      {report, good},
      {(out_.path() / "list.txt").string(), report},
      {(out_.path() / "list.txt").string(), (out_.path() / "." / "list.txt").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostList + " and " + c.json);
    // Without this the next run would stop to ask about the existing report, and the groups read
    // below could be those of the case before.
    fs::remove(c_.path() / "DUPS.TXT");
    const RunResult result =
        RunProgram(Options({"--host-list=" + c.hostList, "--json=" + c.json, "/l=dups.txt"}));
    EXPECT_EQ(result.status, 1);
    const std::string written = ReadFile(report);
    // The report must be complete in each case; where an option names the report's own file, JSON
    // or bare paths in it would fail as body lines.
    EXPECT_EQ(ReportGroups(written).size(), 3u);
    // The reason given says what was written and what was not.
    EXPECT_EQ(result.errors.find("no list file was written"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("vdx: the list file was written, but: Unable to write the "),
              std::string::npos)
        << result.errors;
  }
}

// The names of a directory's entries.
std::set<std::string> Entries(const fs::path& dir) {
  // Names only, without going into subdirectories; enough to notice a file that was added or is
  // gone.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Searches row by row, so a text that the screen breaks over two rows is not found.
bool ScreenShows(const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A file the scan catalogued is someone's file, and the list may name it as
// a copy: writing the host list or the JSON over it (or over another name
// of it) would destroy it and leave a list that still trusts it.
TEST_F(HostOutputsTest, AFileOfTheScanIsNeverWrittenOver) {
  const fs::path notes = c_.File("notes.txt", "my own notes");  // scanned, in no group
  const fs::path listed = expected_[4];                         // readme.txt, in a group
  const fs::path linked = out_.path() / "linked.txt";           // another name of a listed file
  // The link lies outside both drives, so its path gives no hint that it is a scanned file; only
  // the identity of the file does. Hard links need both trees on one file system.
  fs::create_hard_link(expected_[5], linked);
  const std::string good = (out_.path() / "good.out").string();
  struct Case {
    std::string hostList;
    std::string json;
    std::string notice;
  };
  const Case cases[] = {
      {listed.string(), good, "The host list file is one of the scanned files: not written."},
      {good, notes.string(), "The JSON file is one of the scanned files: not written."},
      {linked.string(), good, "The host list file is one of the scanned files: not written."},
      {listed.string(), linked.string(),
       "The host list and JSON files are scanned files: not written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostList + " and " + c.json);
    // Each case starts without a report, so that no question about an existing file comes up.
    fs::remove(c_.path() / "DUPS.TXT");
    const RunResult result =
        RunProgram(Options({"--host-list=" + c.hostList, "--json=" + c.json, "/l=dups.txt"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("vdx: the list file was written, but: " + c.notice + "\n"),
              std::string::npos)
        << result.errors;
    // All three are checked in each case, including those the case does not name. The linked file
    // is expected_[5] under its second name, so this covers the original too.
    EXPECT_EQ(ReadFile(listed), "55555");
    EXPECT_EQ(ReadFile(notes), "my own notes");
    EXPECT_EQ(ReadFile(linked), "666666");
    // The other file is written all the same.
    if (c.hostList == good || c.json == good) {
      EXPECT_FALSE(ReadFile(good).empty());
    }
    // Removed so that the next case cannot pass on this one's file. In the last case it was never
    // written, and removing a missing file is no error.
    fs::remove(good);
  }

  // At the keyboard it is a notice, and the program goes on.
  RunOptions options = Options({"--host-list=" + listed.string()});
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Keys({kF9, CharKey('r'), kEnter});
    backend.Then([] {
      EXPECT_TRUE(ScreenShows("The host list file is one of the scanned files: not written."));
    });
    // Enter takes the notice away; the check after it makes sure that the Esc below reaches the
    // program and not the notice.
    backend.Key(kEnter);
    backend.Then([] { EXPECT_FALSE(ScreenShows("scanned files")); });
    backend.Key(kEsc);
  };
  // Unlike the unattended runs above, which end with 1, an interactive run that showed the notice
  // ends with 0.
  EXPECT_EQ(RunProgram(options).status, 0);
  EXPECT_EQ(ReadFile(listed), "55555");
}

// On a full disk each file is left as it was before the run (or missing),
// never cut short, and no temporary file stays behind.
TEST_F(HostOutputsTest, AFailedWriteLeavesTheEarlierFileWhole) {
  const fs::path list = out_.path() / "list.txt";
  const fs::path doc = out_.path() / "dups.json";
  struct Case {
    bool earlier;  // files of an earlier run are there
    bool failList;
    bool failJson;
  };
  // Each case fails at least one file, so status 1 is right for all of them. The middle two show
  // that one failure neither stops nor damages the other file.
  const Case cases[] = {
      {true, true, true}, {true, true, false}, {true, false, true}, {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + std::to_string(c.failList) +
                 std::to_string(c.failJson));
    fs::remove(list);
    fs::remove(doc);
    fs::remove(c_.path() / "DUPS.TXT");
    if (c.earlier) {
      std::ofstream(list) << "/earlier/run\n\n";
      std::ofstream(doc) << "{\"earlier\": true}";
    }
    // Taken after the earlier files are in place, so that the comparison below sees only what the
    // run itself changed.
    const std::set<std::string> before = Entries(out_.path());
    RunOptions options =
        Options({"--host-list=" + list.string(), "--json=" + doc.string(), "/l=dups.txt"});
    options.script = [c, list, doc](TestBackend& backend) {
      // Makes the write of the chosen file fail, comparing with the same path text that the
      // options carry. No keys are queued: /l= makes the run go through unattended. The values are
      // copied into the function because it is called later, during the run.
      backend.failWrite = [c, list, doc](std::string_view host) {
        return (c.failList && host == list.string()) || (c.failJson && host == doc.string());
      };
    };
    const RunResult result = RunProgram(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("vdx: the list file was written, but: Unable to write the "),
              std::string::npos)
        << result.errors;
    std::set<std::string> after = Entries(out_.path());
    // Without earlier files, an output that was written is a new entry and is taken out before
    // comparing; one that failed must not appear. With earlier files the names are the same before
    // and after. Either way a temporary file left behind would be an extra name.
    if (!c.earlier) {
      if (!c.failList) after.erase("list.txt");
      if (!c.failJson) after.erase("dups.json");
    }
    EXPECT_EQ(after, before);
    if (c.earlier) {
      if (c.failList) {
        EXPECT_EQ(ReadFile(list), "/earlier/run\n\n");
      } else {
        // A file whose write did not fail must hold the new run's three groups, not the earlier
        // content.
        EXPECT_EQ(HostListGroups(ReadFile(list)).size(), 3u);
      }
      if (c.failJson) {
        EXPECT_EQ(ReadFile(doc), "{\"earlier\": true}");
      } else {
        EXPECT_EQ(json::parse(ReadFile(doc))["groups"].size(), 3u);
      }
    }
  }
}

}  // namespace
}  // namespace vdx::e2e
