#include "viewer/file_pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/dos_test_tree.h"

namespace vdx {
namespace {

// A file held in memory; `content` may change while it is viewed.
class MemoryFile : public PagerFile {
 public:
  explicit MemoryFile(std::string text) : content(std::move(text)) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (offset >= content.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, content.size() - offset);
    std::copy_n(content.data() + offset, n, buffer);
    return n;
  }
  std::uint64_t Length() override { return content.size(); }
  std::string content;
};

struct Line {
  std::uint64_t offset;
  std::uint32_t length;
  bool operator==(const Line&) const = default;
};

// The display lines of a whole file, byte by byte as the rules say: CR, LF or
// CR LF end a line; 256 bytes without a line end are cut at the multiple of
// 256 not above the current offset; the text after the last line end is a
// line, even if empty.
std::vector<Line> ReferenceLines(const std::string& bytes) {
  std::vector<Line> lines;
  std::uint64_t pos = 0, start = 0;
  const std::uint64_t n = bytes.size();
  while (pos < n) {
    const char b = bytes[pos];
    if (b == '\r' || b == '\n') {
      lines.push_back({start, static_cast<std::uint32_t>(pos - start)});
      ++pos;
      if (b == '\r' && pos < n && bytes[pos] == '\n') ++pos;
      start = pos;
    } else if (++pos - start == 256) {
      const std::uint64_t cut = pos & ~std::uint64_t{255};
      lines.push_back({start, static_cast<std::uint32_t>(cut - start)});
      start = cut;
    }
  }
  lines.push_back({start, static_cast<std::uint32_t>(n - start)});
  return lines;
}

class PagerTest : public ::testing::Test {
 protected:
  void Open(const std::string& content) {
    file_ = std::make_unique<MemoryFile>(content);
    reference_ = ReferenceLines(content);
    ViewerState = ViewerStateRecord{};
    ViewerState.file = file_.get();
    ViewerState.block = block_.data();
    ViewerState.fileLength = content.size();
    PagerHome();
  }

  // The End key as the key loop runs it, without the screen.
  void End() {
    const ViewerStateRecord& s = ViewerState;
    if (s.EndMark.valid && s.blockPos != s.EndMark.blockPos) {
      RestoreEndMark();
      return;
    }
    while (StepDown() != Step::kNone) {
    }
    FinishEnd();
  }
  void PageDown() {
    for (int i = 0; i < kTextRows; ++i) StepDown();
  }
  void PageUp() {
    for (int i = 0; i < kTextRows; ++i) StepUp();
  }

  // The 23 rows show lines lineNo, lineNo + 1, ... of the file, each exactly,
  // and rows stay blank only after the last line.
  void ExpectPage(const std::string& where) {
    const ViewerStateRecord& s = ViewerState;
    ASSERT_GE(s.lineNo, 1u) << where;
    ASSERT_LE(s.lineNo, reference_.size()) << where;
    for (int r = 0; r < kTextRows; ++r) {
      const std::uint64_t number = s.lineNo - 1 + r;
      const int e = s.topLine + r;
      if (e >= s.lineCount) {
        ASSERT_TRUE(s.lastBlock) << where << ": row " << r << " blank before the end";
        ASSERT_GE(number, reference_.size()) << where << ": row " << r;
        continue;
      }
      ASSERT_LT(number, reference_.size()) << where << ": row " << r;
      const Line shown{s.blockPos + s.LineIndex[e].start, s.LineIndex[e].length};
      ASSERT_EQ(shown, reference_[number])
          << where << ": row " << r << ", line " << number + 1 << ", block at " << s.blockPos;
    }
  }

  std::uint64_t Lines() const { return reference_.size(); }

  std::unique_ptr<MemoryFile> file_;
  std::vector<Line> reference_;
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(kBlockBytes);
};

TEST(IndexLinesTest, LineEndsAndCuts) {
  struct Case {
    std::string bytes;
    std::uint64_t filePos;
    std::vector<std::pair<int, int>> entries;  // start, length
  };
  const std::string x600(600, 'x');
  const Case cases[] = {
      {"ab\r\ncd", 0, {{0, 2}, {4, 2}}},
      {"ab\rcd\ne", 0, {{0, 2}, {3, 2}, {6, 1}}},
      {"a\n\rb", 0, {{0, 1}, {2, 0}, {3, 1}}},  // LF then CR: an empty line between
      {"a\n", 0, {{0, 1}, {2, 0}}},             // an empty line after the last line end
      {"\r\n\r\n", 0, {{0, 0}, {2, 0}, {4, 0}}},
      // 600 bytes from offset 100: cut at 256 and 512.
      {std::string(99, 'a') + "\n" + x600 + "\n",
       0,
       {{0, 99}, {100, 156}, {256, 256}, {512, 188}, {701, 0}}},
      // The same line in a block whose file offset is not a multiple of 256:
      // cut at the same file offsets.
      {x600, 6144 + 100, {{0, 156}, {156, 256}, {412, 188}}},
      {std::string(256, 'y'), 0, {{0, 256}, {256, 0}}},
      {std::string(255, 'y') + "\r\n", 0, {{0, 255}, {257, 0}}},
  };
  for (const Case& c : cases) {
    LineEntry index[kMaxLines];
    int covered = -1;
    bool full = true;
    const int n = IndexLines(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                             static_cast<int>(c.bytes.size()), c.filePos, index, covered, full);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; ++i) got.emplace_back(index[i].start, index[i].length);
    EXPECT_EQ(got, c.entries) << c.bytes.substr(0, 20);
    EXPECT_EQ(covered, static_cast<int>(c.bytes.size()));
    EXPECT_FALSE(full);
  }
}

TEST(IndexLinesTest, AWholeBlockLeavesItsUnterminatedTailAndAFullIndexStops) {
  LineEntry index[kMaxLines];
  int covered = 0;
  bool full = false;
  std::string bytes(kBlockBytes, 'z');
  bytes[100] = '\n';
  bytes[kBlockBytes - 100] = '\n';
  int n = IndexLines(reinterpret_cast<const std::uint8_t*>(bytes.data()), kBlockBytes, 0, index,
                     covered, full);
  EXPECT_FALSE(full);
  EXPECT_EQ(covered, kBlockBytes);
  EXPECT_EQ(index[n - 1].start + index[n - 1].length, kBlockBytes - 100);

  std::string dense(kBlockBytes, '\n');
  n = IndexLines(reinterpret_cast<const std::uint8_t*>(dense.data()), 5000, 0, index, covered,
                 full);
  EXPECT_EQ(n, kMaxLines);
  EXPECT_TRUE(full);
  EXPECT_EQ(covered, kMaxLines);
}

TEST_F(PagerTest, HundredShortLines) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i < 100 ? "\r\n" : "");
  Open(text);
  int downs = 0;
  while (StepDown() != Step::kNone) ++downs;
  EXPECT_EQ(downs, 99);
  EXPECT_EQ(ViewerState.lineNo, 100u);
  FinishEnd();
  EXPECT_EQ(ViewerState.lineNo, 78u);
  const LineEntry last = ViewerState.LineIndex[ViewerState.topLine + 22];
  EXPECT_EQ(text.substr(last.start, last.length), "line 100");
  ExpectPage("end");
}

TEST_F(PagerTest, ThirtyThousandBytesPageDownAndBackUp) {
  std::string text;
  for (int i = 0; text.size() < 30000; ++i)
    text += "a line of text number " + std::to_string(i) + "\n";
  text.resize(30000);
  Open(text);
  bool sawSecondBlock = false;
  std::uint64_t previous = 1;
  while (ViewerState.blockPos + ViewerState.LineIndex[ViewerState.topLine].start < 13000) {
    PageDown();
    ASSERT_EQ(ViewerState.lineNo, previous + kTextRows);
    previous = ViewerState.lineNo;
    ASSERT_EQ(ViewerState.blockPos % kBlockStep, 0u);
    if (ViewerState.blockPos == 6144) sawSecondBlock = true;
    ExpectPage("page down");
  }
  EXPECT_TRUE(sawSecondBlock);
  while (ViewerState.lineNo > 1) {
    PageUp();
    ExpectPage("page up");
  }
  EXPECT_EQ(ViewerState.blockPos, 0u);
  EXPECT_EQ(ViewerState.topLine, 0);
}

TEST_F(PagerTest, SecondEndJumpsToTheRememberedPage) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + " some words\n";
  Open(text);
  End();
  ASSERT_TRUE(ViewerState.EndMark.valid);
  const EndMarkRecord mark = ViewerState.EndMark;
  EXPECT_EQ(mark.lineNo, Lines() - 22);
  PagerHome();
  End();
  EXPECT_EQ(ViewerState.blockPos, mark.blockPos);
  EXPECT_EQ(ViewerState.lineNo, mark.lineNo);
  EXPECT_EQ(ViewerState.topLine, mark.topLine);
  ExpectPage("second end");
}

// Every line is reached by Down and by PgDn from the top and by Up from the
// end, and every page shows the file's own lines in order, for files of every
// shape: dense line ends (more than fit in one index), no line ends, CR only,
// binary, empty, lines just under a cut, lines just under the step size.
TEST_F(PagerTest, EveryLineReachableOnRandomFiles) {
  std::mt19937 random(20261222);
  using Maker = std::function<std::string(std::size_t)>;
  auto fromAlphabet = [&random](const std::string& alphabet) {
    return [&random, alphabet](std::size_t size) {
      std::string s(size, ' ');
      for (char& c : s) c = alphabet[random() % alphabet.size()];
      return s;
    };
  };
  auto linesOf = [&random](int shortest, int longest, const char* end) {
    return [&random, shortest, longest, end](std::size_t size) {
      std::string s;
      while (s.size() < size) {
        s += std::string(shortest + random() % (longest - shortest + 1), 'q');
        s += end;
      }
      s.resize(size);
      return s;
    };
  };
  const std::vector<std::pair<const char*, Maker>> kinds = {
      {"dense line ends", fromAlphabet("\n\n\n\r\na")},
      {"only line feeds", fromAlphabet("\n")},
      {"no line ends", fromAlphabet("abc\t")},
      {"carriage returns only", fromAlphabet("\r\rxy")},
      {"binary",
       [&random](std::size_t size) {
         std::string s(size, '\0');
         for (char& c : s) c = static_cast<char>(random());
         return s;
       }},
      {"empty", [](std::size_t) { return std::string(); }},
      {"lines of 255 and CR LF", linesOf(250, 255, "\r\n")},
      {"lines of 0 to 12 bytes", linesOf(0, 12, "\n")},
      {"lines of 5 or 6 bytes", linesOf(5, 6, "\r\n")},
      {"mixed", linesOf(0, 700, "\r")},
  };
  const std::size_t sizes[] = {1, 255, 257, 6143, 6145, 12287, 12288, 12289, 20000, 40001};
  for (const auto& [kind, make] : kinds) {
    for (std::size_t size : sizes) {
      const std::string where = std::string(kind) + ", " + std::to_string(size) + " bytes";
      Open(make(size));
      ExpectPage(where + ", top");
      // Down from the top.
      for (std::uint64_t n = 1; n < Lines(); ++n) {
        ASSERT_NE(StepDown(), Step::kNone) << where << " at line " << n;
        ASSERT_EQ(ViewerState.lineNo, n + 1) << where;
        ExpectPage(where + ", down");
        if (HasFatalFailure()) return;
      }
      ASSERT_EQ(StepDown(), Step::kNone) << where;
      // PgDn from the top.
      PagerHome();
      for (std::uint64_t top = 1; top < Lines();) {
        PageDown();
        top = std::min<std::uint64_t>(top + kTextRows, Lines());
        ASSERT_EQ(ViewerState.lineNo, top) << where;
        ExpectPage(where + ", page down");
        if (HasFatalFailure()) return;
      }
      // Up from the end.
      PagerHome();
      End();
      const std::uint64_t endTop = Lines() > 22 ? Lines() - 22 : 1;
      ASSERT_EQ(ViewerState.lineNo, endTop) << where;
      ExpectPage(where + ", end");
      for (std::uint64_t n = endTop; n > 1; --n) {
        ASSERT_NE(StepUp(), Step::kNone) << where << " at line " << n;
        ASSERT_EQ(ViewerState.lineNo, n - 1) << where;
        ExpectPage(where + ", up");
        if (HasFatalFailure()) return;
      }
      ASSERT_EQ(StepUp(), Step::kNone) << where;
      // Keys in any order.
      for (int i = 0; i < 300; ++i) {
        switch (random() % 8) {
          case 0:
            PagerHome();
            break;
          case 1:
            End();
            break;
          case 2:
            PageDown();
            break;
          case 3:
            PageUp();
            break;
          case 4:
          case 5:
            StepDown();
            break;
          default:
            StepUp();
            break;
        }
        ExpectPage(where + ", random keys");
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A full index is never the last block, even when the read was short: the
// empty line after the 1000th line end of a file of 1000 line ends is reached.
TEST_F(PagerTest, AFullIndexAtTheEndOfTheFile) {
  for (int ends : {999, 1000, 1001, 2000}) {
    Open(std::string(static_cast<std::size_t>(ends), '\n'));
    ASSERT_EQ(Lines(), static_cast<std::uint64_t>(ends) + 1);
    while (StepDown() != Step::kNone) {
    }
    EXPECT_EQ(ViewerState.lineNo, Lines()) << ends;
    ExpectPage("end of " + std::to_string(ends));
  }
}

TEST_F(PagerTest, ALineEndSplitAcrossTheStartOfABlock) {
  std::string text(6143, 'a');
  for (std::size_t i = 200; i < text.size(); i += 200) text[i] = '\n';
  text += "\r\nafter the split\n";
  text += std::string(20000, 'b');
  Open(text);
  for (std::uint64_t n = 1; n < Lines(); ++n) {
    StepDown();
    ExpectPage("down");
    if (HasFatalFailure()) return;
  }
  End();
  while (StepUp() != Step::kNone) {
    ExpectPage("up");
    if (HasFatalFailure()) return;
  }
}

// The paging rules taken literally: blocks at multiples of 6144 only, the top
// line relocated by FindLine and one step. They hold wherever a block's index
// reaches past its middle (fewer than about 1000 line ends in a block).
struct LiteralPager {
  const std::string& content;
  std::uint64_t blockPos = 0;
  bool lastBlock = false;
  LineEntry index[kMaxLines];
  int lineCount = 0;
  int topLine = 0;
  std::uint64_t lineNo = 1;

  void Read() {
    const std::size_t n = blockPos >= content.size()
                              ? 0
                              : std::min<std::size_t>(kBlockBytes, content.size() - blockPos);
    int covered = 0;
    bool full = false;
    lineCount = IndexLines(reinterpret_cast<const std::uint8_t*>(content.data()) + blockPos,
                           static_cast<int>(n), blockPos, index, covered, full);
    lastBlock = n < kBlockBytes && covered == static_cast<int>(n);
  }
  int Find(std::int64_t offset) const {
    int i = 0;
    while (i < lineCount && index[i].start < offset) ++i;
    if (i == lineCount || index[i].start > offset) --i;
    return i;
  }
  bool Down() {
    if (lastBlock) {
      if (topLine >= lineCount - 1) return false;
      ++topLine;
    } else if (topLine + 23 < lineCount) {
      ++topLine;
    } else {
      blockPos += 6144;
      const std::int64_t off = index[topLine].start - 6144;
      Read();
      topLine = Find(off) + 1;
    }
    ++lineNo;
    return true;
  }
  bool Up() {
    if (blockPos == 0) {
      if (topLine == 0) return false;
      --topLine;
    } else if (topLine > 1) {
      --topLine;
    } else {
      const std::uint64_t back = blockPos >= 12288 ? 6144 : blockPos;
      blockPos -= back;
      const std::int64_t off = static_cast<std::int64_t>(back) + index[topLine].start;
      Read();
      topLine = Find(off) - 1;
    }
    --lineNo;
    return true;
  }
  void FinishEnd() {
    if (lineCount >= 23) {
      topLine -= 22;
      lineNo -= 22;
    } else {
      lineNo -= static_cast<std::uint64_t>(topLine);
      topLine = 0;
    }
  }
};

TEST_F(PagerTest, OrdinaryFilesPageExactlyByTheBlockRules) {
  std::mt19937 random(4096);
  const char* const ends[] = {"\n", "\r\n", "\r"};
  for (int file = 0; file < 40; ++file) {
    std::string text;
    const int longest = file % 4 == 0 ? 700 : 120;
    const std::size_t size = 1000 + random() % 60000;
    while (text.size() < size) {
      text += std::string(12 + random() % longest, static_cast<char>('a' + random() % 26));
      text += ends[random() % 3];
    }
    Open(text);
    LiteralPager literal{.content = file_->content, .index = {}};
    literal.Read();
    auto same = [&](const char* where) {
      const ViewerStateRecord& s = ViewerState;
      ASSERT_EQ(s.blockPos, literal.blockPos) << where << ", file " << file;
      ASSERT_EQ(s.topLine, literal.topLine) << where << ", file " << file;
      ASSERT_EQ(s.lineNo, literal.lineNo) << where << ", file " << file;
    };
    for (int i = 0; i < 3000; ++i) {
      switch (random() % 5) {
        case 0:
        case 1:
          for (int n = 1 + random() % 30; n > 0; --n) {
            StepDown();
            literal.Down();
            same("down");
          }
          break;
        case 2:
        case 3:
          for (int n = 1 + random() % 30; n > 0; --n) {
            StepUp();
            literal.Up();
            same("up");
          }
          break;
        default:
          if (random() % 8 == 0) {
            while (StepDown() != Step::kNone) literal.Down();
            FinishEnd();
            literal.FinishEnd();
            same("end");
          }
      }
      if (HasFatalFailure()) return;
    }
  }
}

// A file that shrinks or vanishes while it is viewed: every step shows what
// can still be read, from the block it read, and never leaves the index.
TEST_F(PagerTest, AFileThatShrinksOrVanishes) {
  for (std::size_t remaining :
       {std::size_t{0}, std::size_t{10}, std::size_t{7000}, std::size_t{30000}}) {
    std::string text;
    for (int i = 0; text.size() < 60000; ++i) text += "row " + std::to_string(i) + "\n";
    Open(text);
    PageDown();
    End();
    PageUp();
    PageUp();
    file_->content.resize(remaining);
    std::mt19937 random(static_cast<unsigned>(remaining));
    for (int i = 0; i < 200; ++i) {
      switch (random() % 6) {
        case 0:
          PagerHome();
          break;
        case 1:
          End();
          break;
        case 2:
          PageDown();
          break;
        case 3:
          PageUp();
          break;
        case 4:
          StepDown();
          break;
        default:
          StepUp();
          break;
      }
      const ViewerStateRecord& s = ViewerState;
      ASSERT_GE(s.lineCount, 1);
      ASSERT_GE(s.topLine, 0);
      ASSERT_LT(s.topLine, s.lineCount);
      ASSERT_GE(s.lineNo, 1u);
      for (int e = 0; e < s.lineCount; ++e) {
        ASSERT_LE(s.LineIndex[e].start + s.LineIndex[e].length, s.readLen);
      }
    }
    // Home shows what is left of the file, line by line.
    PagerHome();
    reference_ = ReferenceLines(file_->content);
    ExpectPage("home after shrinking");
  }
}

// The file is cut short, appended to, or rewritten from some offset on (from
// the view's block on, or from its first bytes) while it is viewed: the view
// made again shows the file's own lines with their numbers, keeps its top
// line when the file still holds it and everything before it, and pages on
// correctly; without a change of length nothing is done.
TEST_F(PagerTest, TheViewFollowsAFileThatChangesLength) {
  std::mt19937 random(20270102);
  // Text with a line end or other byte now and then: every few bytes (more
  // lines than an index holds), every 50 or so, or hardly ever (long lines
  // cut into pieces).
  unsigned density = 50;
  const auto text = [&random, &density](std::size_t size) {
    static const std::string kAlphabet = "ab\n\r\nq \r";
    std::string s(size, ' ');
    for (char& c : s) c = random() % density == 0 ? kAlphabet[random() % kAlphabet.size()] : 'x';
    return s;
  };
  const auto randomKeys = [&](int count, const std::string& where) {
    for (int i = 0; i < count; ++i) {
      switch (random() % 6) {
        case 0:
          End();
          break;
        case 1:
          PageDown();
          break;
        case 2:
          PageUp();
          break;
        case 3:
          StepUp();
          break;
        default:
          StepDown();
          break;
      }
      ExpectPage(where);
      if (HasFatalFailure()) return;
    }
  };
  for (int round = 0; round < 1000; ++round) {
    const std::string where = "round " + std::to_string(round);
    density = std::vector<unsigned>{3, 50, 1000}[random() % 3];
    Open(text(random() % 50000));
    randomKeys(static_cast<int>(random() % 12), where + ", before the change");
    EXPECT_FALSE(FollowFileLength()) << where;
    const ViewerStateRecord& s = ViewerState;
    const std::uint64_t top = s.blockPos + s.LineIndex[s.topLine].start;
    const std::uint64_t lineNo = s.lineNo;
    std::string& content = file_->content;
    const std::size_t size = content.size();
    std::size_t kept = 0;
    switch (random() % 3) {
      case 0:  // cut short
        kept = random() % (size + 1);
        content.resize(kept);
        break;
      case 1:  // appended to
        kept = size;
        content += text(1 + random() % 20000);
        break;
      default:  // rewritten from the block on, or from its first bytes
        kept = random() % 2 == 0
                   ? static_cast<std::size_t>(s.blockPos) + random() % (size - s.blockPos + 1)
                   : random() % 64;
        kept = std::min(kept, size);
        content = content.substr(0, kept) + text(random() % 50000);
        break;
    }
    if (content.size() == size) content += 'x';
    reference_ = ReferenceLines(content);
    ASSERT_TRUE(FollowFileLength()) << where;
    ExpectPage(where + ", after the change");
    if (HasFatalFailure()) return;
    if (kept >= top + kPieceBytes) {  // the file's bytes that make the top line one
      EXPECT_EQ(s.blockPos + s.LineIndex[s.topLine].start, top) << where;
      EXPECT_EQ(s.lineNo, lineNo) << where;
    }
    EXPECT_FALSE(FollowFileLength()) << where;
    randomKeys(20, where + ", after the change");
    PagerHome();
    ExpectPage(where + ", home");
  }
}

// A file larger than 4 GiB, made up as it is read: lines whose length
// follows from their offset.
class LargeFile : public PagerFile {
 public:
  static constexpr std::uint64_t kLength = (std::uint64_t{1} << 32) + 40000;
  static char ByteAt(std::uint64_t offset) {
    return offset % 97 == 0 || offset % 1031 == 7 ? '\n' : static_cast<char>('a' + offset % 26);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override {
    if (offset >= kLength) return 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kLength - offset));
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(ByteAt(offset + i));
    return n;
  }
};

// Pages from the block at `from` (a multiple of 256, so that its entries from
// 1 on are lines of the file) to the end of the file and back, checking every
// top line against `region`, the file's bytes from `from` to its end.
void PageToTheEndAndBack(PagerFile& file, std::uint64_t from, const std::string& region) {
  std::vector<Line> lines = ReferenceLines(region);
  lines.erase(lines.begin());
  for (Line& line : lines) line.offset += from;
  constexpr std::uint64_t kFirstNumber = 5000000000ull;
  std::vector<std::uint8_t> block(kBlockBytes);
  ViewerState = ViewerStateRecord{};
  ViewerState.file = &file;
  ViewerState.block = block.data();
  ViewerState.fileLength = from + region.size();
  ReadBlock(from, false);
  ViewerState.topLine = 1;
  ViewerState.lineNo = kFirstNumber;
  auto expectTop = [&](const char* where) {
    const ViewerStateRecord& s = ViewerState;
    const std::uint64_t index = s.lineNo - kFirstNumber;
    ASSERT_LT(index, lines.size()) << where;
    const Line shown{s.blockPos + s.LineIndex[s.topLine].start, s.LineIndex[s.topLine].length};
    ASSERT_EQ(shown, lines[index]) << where;
  };
  const std::uint64_t fourGiB = std::uint64_t{1} << 32;
  bool crossed = false;
  while (StepDown() != Step::kNone) {
    expectTop("down");
    if (::testing::Test::HasFatalFailure()) return;
    crossed = crossed || ViewerState.blockPos > fourGiB;
  }
  EXPECT_TRUE(crossed);
  FinishEnd();
  EXPECT_EQ(ViewerState.lineNo - kFirstNumber, lines.size() - 23);
  expectTop("end");
  EXPECT_TRUE(ViewerState.lastBlock);
  EXPECT_GT(ViewerState.blockPos, fourGiB);
  while (ViewerState.lineNo > kFirstNumber) {
    ASSERT_NE(StepUp(), Step::kNone);
    expectTop("up");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(LargeFileTest, OffsetsBeyondFourGigabytesPageAndEnd) {
  LargeFile large;
  const std::uint64_t from = (std::uint64_t{1} << 32) - 3 * kBlockStep;
  std::string region(LargeFile::kLength - from, ' ');
  for (std::uint64_t i = 0; i < region.size(); ++i) region[i] = LargeFile::ByteAt(from + i);
  PageToTheEndAndBack(large, from, region);
}

// The same through the DOS handles, on a sparse file of more than 4 GiB whose
// text begins shortly before 4 GiB (the bytes before it are a hole of zeros).
class SparseFileTest : public DosTreeTest {};

TEST_F(SparseFileTest, AFileOverFourGigabytesThroughDosHandles) {
  const std::uint64_t fourGiB = std::uint64_t{1} << 32;
  const std::uint64_t textAt = fourGiB - 20000;
  std::string text;
  for (int i = 0; text.size() < 50000; ++i)
    text += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
  tree.File("BIG.DAT");
  const int fd = open(tree.Path("BIG.DAT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), static_cast<off_t>(textAt)),
            static_cast<ssize_t>(text.size()));
  close(fd);
  Map();
  const int handle = DosOpenRead("C:\\BIG.DAT");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(static_cast<std::uint64_t>(DosFileLength(handle)), textAt + text.size());
  HandleFile file(handle);
  const std::uint64_t from = textAt / kBlockStep * kBlockStep - kBlockStep;
  PageToTheEndAndBack(file, from, std::string(textAt - from, '\0') + text);
  DosClose(handle);
}

}  // namespace
}  // namespace vdx
