// The group panel under the screen, through the test backend playing
// terminals of 80 x 40 and 120 x 30, and in a real terminal of 100 x 40.
#include "ui/group_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/record_pool.h"
#include "shell/list_window.h"
#include "tests/e2e/cleanup_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace vdx::e2e {
namespace {

// The rows under the screen now: each row's text, with "*" before it when
// it is highlighted.
std::vector<std::string> Panel() {
  std::vector<std::string> rows;
  for (const HostRowLine& line : TestBackend::Active()->RowsUnderScreen()) {
    rows.push_back((line.highlighted ? "*" : "") + line.text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

void ExpectPanel(const std::vector<std::string>& expected) { EXPECT_EQ(Panel(), expected); }

TEST(GroupPanelTest, RowsOfAMember) {
  struct Case {
    PanelMember member;
    HostRow row;
  };
  const Case cases[] = {
      {{"/d/a.txt", "C:\\A.TXT", false, false, false, false}, {"  ", "/d/a.txt", "", false}},
      {{"/d/a.txt", "C:\\A.TXT", true, false, false, false}, {"> ", "/d/a.txt", "", true}},
      {{"/d/a.txt", "C:\\A.TXT", false, true, false, false}, {"  ", "/d/a.txt", " «", false}},
      {{"/d/a.txt", "C:\\A.TXT", true, true, true, true},
       {"> ", "/d/a.txt", " [link] [kept] «", true}},
      {{"", "C:\\GONE.TXT", false, false, false, false},
       {"  ", "C:\\GONE.TXT", " [not found]", false}},
  };
  for (const Case& c : cases) {
    const HostRow row = PanelRow(c.member);
    EXPECT_EQ(row.lead, c.row.lead) << c.member.dosPath;
    EXPECT_EQ(row.hostPath, c.row.hostPath);
    EXPECT_EQ(row.tail, c.row.tail);
    EXPECT_EQ(row.highlighted, c.row.highlighted);
  }
  EXPECT_EQ(PanelMoreText(16), "and 16 more");
}

// A group of three, two of them names of one host file, and a group of two:
// the rows follow the bar from member to member and from group to group,
// show the tag, make way for the viewer's one row and come back after it.
TEST(GroupPanelE2eTest, FollowsTheBarOnATerminalOf80By40) {
  TempTree c;
  const std::string d = c.File("d/OTHER.TXT", "1").string();
  const std::string e = c.File("e/OTHER.TXT", "2").string();
  const std::string a = c.File("a/SAME.TXT", "x").string();
  const std::string b = (c.path() / "b/SAME.TXT").string();
  std::filesystem::create_directories(c.path() / "b");
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  const std::string cc = c.File("c/SAME.TXT", "x").string();
  RunOptions options = OnDriveC(c.path());
  options.script = [&](TestBackend& backend) {
    std::setlocale(LC_CTYPE, "C.UTF-8");  // for the widths of the marks, as a terminal has
    backend.terminalRows = 40;
    backend.Then([] { ExpectPanel({}); });
    backend.Key(kF5);
    // The list: the files of each group in the reverse of the walk's order.
    backend.Then([&] { ExpectPanel({"*> " + e, "  " + d}); });
    backend.Key(kDown);
    backend.Then([&] { ExpectPanel({"  " + e, "*> " + d}); });
    backend.Key(kDown);
    backend.Then([&] {
      ExpectPanel({"*> " + cc, "  " + b + " [link]", "  " + a + " [link]"});
      EXPECT_EQ(HostPathShown(), cc);
    });
    backend.Key(CharKey('t'));
    backend.Key(kDown);
    backend.Then([&] {
      ExpectPanel({"  " + cc + " «", "*> " + b + " [link]", "  " + a + " [link]"});
      EXPECT_EQ(HostPathShown(), b);
    });
    backend.Key(kF10);
    backend.Then([&] { ExpectPanel({b}); });  // the viewer names its file alone
    backend.Key(kEsc);
    backend.Then([&] {
      ExpectPanel({"  " + cc + " «", "*> " + b + " [link]", "  " + a + " [link]"});
    });
    backend.Key(kHome);
    backend.Then([&] { ExpectPanel({"*> " + e, "  " + d}); });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// At 25 rows there is nothing under the screen, whatever the group.
TEST(GroupPanelE2eTest, NothingOnATerminalOf25Rows) {
  TempTree c;
  c.File("a/SAME.TXT", "1");
  c.File("b/SAME.TXT", "2");
  RunOptions options = OnDriveC(c.path());
  options.script = [](TestBackend& backend) {
    backend.Key(kF5);
    backend.Then([] {
      EXPECT_TRUE(TestBackend::Active()->RowsUnderScreen().empty());
      EXPECT_EQ(Row(8, 28, 12), "SAME.TXT    ");
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// 120 columns show a path whole that 80 would cut; 20 files on a terminal
// of 30 rows: four paths and "and 16 more", and the bar's row stays in
// view at the group's end.
TEST(GroupPanelE2eTest, WideRowsAndAGroupLargerThanTheRows) {
  TempTree c;
  std::vector<std::string> paths;
  const std::string deep = "a folder name of some length/and another one below it/";
  for (int i = 0; i < 20; ++i) {
    const std::string dir =
        (i == 19 ? deep : "") + "d" + std::string(1, static_cast<char>('a' + i));
    paths.push_back(c.File(dir + "/MANY.TXT", std::to_string(i)).string());
  }
  // The list shows them in the reverse of the walk's order, which takes
  // "a folder ..." before "da" ... "ds".
  std::vector<std::string> listed;
  for (int i = 18; i >= 0; --i) listed.push_back(paths[i]);
  listed.push_back(paths[19]);
  ASSERT_GT(listed[19].size() + 2, 80u);
  ASSERT_LT(listed[19].size() + 2, 120u);
  RunOptions options = OnDriveC(c.path());
  options.script = [&](TestBackend& backend) {
    backend.terminalRows = 30;
    backend.terminalCols = 120;
    backend.Key(kF5);
    backend.Then([&] {
      ExpectPanel(
          {"*> " + listed[0], "  " + listed[1], "  " + listed[2], "  " + listed[3], "and 16 more"});
    });
    backend.Key(kEnd);
    backend.Then([&] {
      ExpectPanel({"  " + listed[16], "  " + listed[17], "  " + listed[18], "*> " + listed[19],
                   "and 16 more"});
      // At 80 columns the long path shows its end.
      TestBackend::Active()->terminalCols = 80;
      EXPECT_EQ(Panel()[3], "*> \u2026" + listed[19].substr(listed[19].size() - 77));
      TestBackend::Active()->terminalCols = 120;
    });
    backend.Key(kEsc);
  };
  EXPECT_EQ(RunProgram(options).status, 0);
}

// Clean-up runs at 80 x 40 with --quiet in ALIAS mode: F5, the steps, Esc.
RunResult RunTallSteps(const std::filesystem::path& tree, std::vector<Step> steps) {
  return RunSteps(tree, std::move(steps), {"/m=alias"}, [](TestBackend& backend) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    backend.terminalRows = 40;
  });
}

Step ExpectPanelStep(std::vector<std::string> expected) {
  return Check([expected] { ExpectPanel(expected); });
}

// Whether the list line of each member of the bar's group shows the mark of
// a name of one file (≡) exactly where the panel shows " [link]".
void ExpectLinkMarksAgree() {
  const auto current = static_cast<std::uint32_t>(ListView.current);
  std::uint32_t first = current;
  while (first > 0 && ListFile(first - 1).group == ListFile(current).group) --first;
  const std::vector<std::string> rows = Panel();
  ASSERT_EQ(ListView.top, 0);  // the group's lines are the first of the page
  for (std::uint32_t p = first; p < first + rows.size(); ++p) {
    const bool lineMark = Row(8 + static_cast<int>(p), 27 + 14, 1) == "\u2261";
    const bool panelMark = rows[p - first].find(" [link]") != std::string::npos;
    EXPECT_EQ(lineMark, panelMark) << rows[p - first];
  }
}

// Two groups: three copies of one file, the oldest in b/, and two of
// another, the oldest in e/. The rule "oldest" keeps b/ and e/: the panel
// says [kept] on them and « on the others, until a tag of the group changes
// by hand; U forgets every kept mark, and so does a new grouping.
TEST(GroupPanelE2eTest, MarksTheFilesARuleKept) {
  TempTree c;
  const std::string a = c.File("a/SAME.TXT", "x").string();
  const std::string b = c.File("b/SAME.TXT", "x").string();
  const std::string cc = c.File("c/SAME.TXT", "x").string();
  const std::string d = c.File("d/OTHER.TXT", "yy").string();
  const std::string e = c.File("e/OTHER.TXT", "yy").string();
  SetYear(a, 2020);
  SetYear(b, 2010);
  SetYear(cc, 2021);
  SetYear(d, 2022);
  SetYear(e, 2011);
  const RunResult result = RunTallSteps(
      c.path(),
      {PickRule(2), Check([] { EXPECT_EQ(Catalogue.TagCount, 3u); }),
       ExpectPanelStep({"*> " + cc + " «", "  " + b + " [kept]", "  " + a + " «"}),
       Keys({kDown, kDown, kDown}), ExpectPanelStep({"*> " + d + " «", "  " + e + " [kept]"}),
       // T on d/: its group's tags are the user's now; the other group keeps
       // its marks.
       Keys({CharKey('t')}), ExpectPanelStep({"*> " + d, "  " + e}), Keys({kHome}),
       ExpectPanelStep({"*> " + cc + " «", "  " + b + " [kept]", "  " + a + " «"}),
       // T on the kept file itself.
       Keys({kDown, CharKey('t')}),
       ExpectPanelStep({"  " + cc + " «", "*> " + b + " «", "  " + a + " «"}),
       // Tagged by the rule again, then all untagged.
       Keys({kHome}), PickRule(2),
       ExpectPanelStep({"*> " + cc + " «", "  " + b + " [kept]", "  " + a + " «"}),
       Keys({CharKey('u')}), ExpectPanelStep({"*> " + cc, "  " + b, "  " + a}),
       // Tagged by the rule again, then grouped again by F5.
       PickRule(2), Keys({kF5}), ExpectPanelStep({"*> " + cc, "  " + b, "  " + a})});
  EXPECT_EQ(result.status, 0);
}

// F8 after A: the group it deleted from is gone (one file left), and the
// group whose tagged copy changed since the scan keeps the rule's tags and
// its kept mark.
TEST(GroupPanelE2eTest, ABatchForgetsOnlyTheKeptMarksOfGroupsItChanged) {
  TempTree c;
  const std::string a = c.File("a/SAME.TXT", "x").string();
  const std::string b = c.File("b/SAME.TXT", "x").string();
  const std::string cc = c.File("c/SAME.TXT", "x").string();
  const std::string d = c.File("d/OTHER.TXT", "yy").string();
  const std::string e = c.File("e/OTHER.TXT", "yy").string();
  SetYear(b, 2010);
  SetYear(e, 2011);
  const RunResult result =
      RunTallSteps(c.path(), {PickRule(2), Check([d] { std::ofstream(d) << "zz"; }),
                              Keys({kF8, CharKey('y')}), Check([] {
                                EXPECT_EQ(MessageLine(), "2 files deleted: 2 bytes freed");
                                EXPECT_EQ(Catalogue.DupCount, 2u);
                              }),
                              ExpectPanelStep({"*> " + d + " «", "  " + e + " [kept]"})});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(std::filesystem::exists(a) + std::filesystem::exists(cc), 0);
  EXPECT_TRUE(std::filesystem::exists(b));
}

// L turns the two tagged copies into names of the kept file: every row says
// [link] where the list line shows ≡, and the kept marks are gone with the
// tags. The second link moved the status-change time of the first linked
// name too, which still counts as unchanged: F8 deletes it, and the other
// two names still agree.
TEST(GroupPanelE2eTest, LinkedCopiesAreMarkedAlikeInThePanelAndTheList) {
  TempTree c;
  const std::string a = c.File("a/SAME.TXT", "x").string();
  const std::string b = c.File("b/SAME.TXT", "x").string();
  const std::string cc = c.File("c/SAME.TXT", "x").string();
  const RunResult result = RunTallSteps(
      c.path(),
      {PickRule(0), ExpectPanelStep({"*> " + cc + " [kept]", "  " + b + " «", "  " + a + " «"}),
       Check(ExpectLinkMarksAgree), Keys({CharKey('l'), CharKey('y')}), Check([] {
         EXPECT_EQ(MessageLine(), "2 files linked: 2 bytes freed");
         EXPECT_EQ(SharedMarks(), 3);
       }),
       ExpectPanelStep({"*> " + cc + " [link]", "  " + b + " [link]", "  " + a + " [link]"}),
       Check(ExpectLinkMarksAgree), Keys({kDown, kF8}),
       Check([] { EXPECT_EQ(MessageLine(), "Delete this file ?"); }), Keys({CharKey('y')}),
       Check([] { EXPECT_EQ(MessageLine(), "File deleted"); }),
       ExpectPanelStep({"  " + cc + " [link]", "*> " + a + " [link]"}),
       Check([] { EXPECT_EQ(SharedMarks(), 2); }), Check(ExpectLinkMarksAgree)});
  EXPECT_EQ(result.status, 0);
}

// A pair of names of one file beside a copy: A marks the pair; once one of
// its names is deleted, the other is a file of its own again, in the list
// line as in the panel.
TEST(GroupPanelE2eTest, NoLinkMarkOutlivesTheOtherName) {
  TempTree c;
  const std::string a = c.File("a/PAIR.DAT", "linked").string();
  const std::string b = (c.path() / "b/PAIR.DAT").string();
  std::filesystem::create_directories(c.path() / "b");
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  const std::string cc = c.File("c/PAIR.DAT", "linked").string();
  const RunResult result = RunTallSteps(
      c.path(), {PickRule(0), Check([] { EXPECT_EQ(SharedMarks(), 2); }),
                 Check(ExpectLinkMarksAgree), Keys({CharKey('u')}), BarTo("C:\\B\\"),
                 Keys({kF8, CharKey('y')}), Check([] { EXPECT_EQ(MessageLine(), "File deleted"); }),
                 Check([] { EXPECT_EQ(SharedMarks(), 0); }), Keys({kHome}),
                 ExpectPanelStep({"*> " + cc, "  " + a}), Check(ExpectLinkMarksAgree)});
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(std::filesystem::exists(b));
}

// In a real terminal of 100 x 40: every path of the group under the screen,
// the tag shown at the end of its row.
TEST(GroupPanelTmuxTest, ShowsTheGroupInATerminalOf100By40) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  TempTree c;
  const std::string a = c.File("alpha/COPY.TXT", "1").string();
  const std::string b = c.File("beta/COPY.TXT", "2").string();
  const std::string g = c.File("gamma/COPY.TXT", "3").string();
  Tmux tmux(c.path(), "--quiet", "", 40, 100);
  std::string pane = tmux.WaitFor("Select mode and drives to begin");
  pane = tmux.Press("F5", "> " + g);
  EXPECT_EQ(Line(pane, 25), "> " + g);
  EXPECT_EQ(Line(pane, 26), "  " + b);
  EXPECT_EQ(Line(pane, 27), "  " + a);
  EXPECT_EQ(Line(pane, 28), "");
  // The screen itself stays 80 columns wide.
  EXPECT_EQ(Cells(Line(pane, 0)).size(), 80u);
  pane = tmux.Press("t", g + " «");
  pane = tmux.Press("Down", "> " + b);
  EXPECT_EQ(Line(pane, 25), "  " + g + " «");
  EXPECT_EQ(Line(pane, 27), "  " + a);
  tmux.Press("Escape", "EXIT=0");
}

}  // namespace
}  // namespace vdx::e2e
