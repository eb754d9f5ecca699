#include "viewer/file_pager.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/platform.h"

namespace vdx {

ViewerStateRecord ViewerState;

namespace {

ViewerStateRecord& S = ViewerState;

// The file's first bytes, which tell a file cut short or appended to from
// one rewritten.
constexpr std::uint16_t kHeadBytes = 4096;

// The first carriage return or line feed in bytes[pos, limit), or limit.
// Searching for each with memchr is much faster than a byte loop on the long
// runs without line ends that binary files and holes are made of.
int NextLineEnd(const std::uint8_t* bytes, int pos, int limit) {
  const auto* lf = static_cast<const std::uint8_t*>(std::memchr(bytes + pos, '\n', limit - pos));
  const int end = lf == nullptr ? limit : static_cast<int>(lf - bytes);
  const auto* cr = static_cast<const std::uint8_t*>(std::memchr(bytes + pos, '\r', end - pos));
  return cr == nullptr ? end : static_cast<int>(cr - bytes);
}

// The smallest entry the view may put on the first text row.
int MinTop() { return S.anchored ? 0 : 1; }

// Keeps the view inside the index when the file changed under the viewer.
void Settle() {
  S.topLine = static_cast<std::int16_t>(std::clamp<int>(S.topLine, 0, S.lineCount - 1));
  if (S.lineNo == 0) S.lineNo = 1;
}

// After a block was read around the display line that starts at file offset
// `top`, puts the view `delta` lines from it. False when the new block cannot
// show that (its index does not reach the line with a whole page, or the line
// would be an entry 0 that may be the tail of an earlier line); the view is
// then unchanged apart from the block.
bool Relocate(std::uint64_t top, int delta) {
  if (top < S.blockPos || top - S.blockPos > S.blockLen) return false;
  const std::uint64_t offset = top - S.blockPos;
  const int k = FindLine(static_cast<std::int64_t>(offset));
  if (S.LineIndex[k].start != offset) return false;
  const int target = k + delta;
  if (target < MinTop() || target >= S.lineCount) return false;
  if (!S.lastBlock && target + kTextRows > S.lineCount) return false;
  S.topLine = static_cast<std::int16_t>(target);
  return true;
}

// The number of bytes at the start of the block that the file still holds
// unchanged, up to `count`.
std::size_t UnchangedBytes(std::size_t count) {
  std::uint8_t now[512];
  std::size_t same = 0;
  while (same < count) {
    const std::size_t n =
        S.file->ReadAt(S.blockPos + same, now, std::min(sizeof now, count - same));
    const auto equal =
        static_cast<std::size_t>(std::mismatch(now, now + n, S.block + same).first - now);
    same += equal;
    if (n == 0 || equal < n) break;
  }
  return same;
}

std::uint64_t HashOf(const std::uint8_t* bytes, std::size_t count) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes), count));
}

// Whether the file still begins with the bytes the block at 0 last held.
bool HeadUnchanged() {
  std::uint8_t head[kHeadBytes];
  return S.file->ReadAt(0, head, S.headLen) == S.headLen && HashOf(head, S.headLen) == S.headHash;
}

// After the file's length changed to `length`: the last entry up to the top
// line (file offset `top`) that still begins a display line with the number
// the view gave it, or -1. While the file's first bytes are unchanged, the
// bytes between them and the block are taken to be so too (a file cut short
// or appended to; a rewrite changes its beginning). Whether an entry begins a
// line depends on the bytes before it and, for a cut, on the next 256 (a line
// end among them means no cut): an entry counts when the block's bytes that
// far are unchanged; one that follows a line end also when they are up to and
// including its first byte, or up to the file's new end where it begins.
int KnownLineStart(std::uint64_t length, std::uint64_t top) {
  if (S.blockPos > length || (S.blockPos > 0 && !HeadUnchanged())) return -1;
  const std::uint64_t wanted = std::min<std::uint64_t>(top - S.blockPos + kPieceBytes, S.readLen);
  const std::size_t same = UnchangedBytes(static_cast<std::size_t>(wanted));
  for (int k = S.topLine; k >= MinTop(); --k) {
    const std::size_t start = S.LineIndex[k].start;
    const bool afterLineEnd =
        k == 0 ? S.blockPos == 0 : S.LineIndex[k - 1].start + S.LineIndex[k - 1].length < start;
    if (start + kPieceBytes <= same) return k;
    if (afterLineEnd && (start < same || (start == same && S.blockPos + start == length))) return k;
  }
  return -1;
}

}  // namespace

std::size_t HandleFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (!DosSeek(handle_, static_cast<std::int64_t>(offset))) return 0;
  const std::int64_t n = DosRead(handle_, buffer, count);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::uint64_t HandleFile::Length() {
  const std::int64_t length = DosFileLength(handle_);
  return length < 0 ? UINT64_MAX : static_cast<std::uint64_t>(length);
}

int IndexLines(const std::uint8_t* bytes, int count, std::uint64_t filePos, LineEntry* index,
               int& covered, bool& full) {
  int pos = 0;
  int start = 0;
  int i = 0;
  while (pos < count && i < kMaxLines) {
    const int limit = std::min(count, start + kPieceBytes);
    pos = NextLineEnd(bytes, pos, limit);
    if (pos < limit) {
      index[i++] = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(pos - start)};
      const bool crlf = bytes[pos] == '\r' && pos + 1 < count && bytes[pos + 1] == '\n';
      pos += crlf ? 2 : 1;
      start = pos;
    } else if (pos == start + kPieceBytes) {
      // 256 bytes without a line end: cut at the file offset that is the
      // multiple of 256 above the start, so that every block cuts a long line
      // at the same places.
      const std::uint64_t cutAt =
          (filePos + static_cast<std::uint64_t>(pos)) & ~std::uint64_t{kPieceBytes - 1};
      const int cut = static_cast<int>(cutAt - filePos);
      index[i++] = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(cut - start)};
      start = cut;
    } else {
      break;  // the rest of a whole block holds no line end
    }
  }
  full = i == kMaxLines;
  if (full) {
    covered = start;
    return i;
  }
  covered = count;
  if (count < kBlockBytes) {
    index[i++] = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(count - start)};
  }
  return i;
}

std::int16_t ReadBlock(std::uint64_t pos, bool anchored) {
  S.blockPos = pos;
  S.anchored = anchored || pos == 0;
  const std::size_t n = S.file->ReadAt(pos, S.block, kBlockBytes);
  S.readLen = static_cast<std::uint16_t>(std::min<std::size_t>(n, kBlockBytes));
  int covered = 0;
  bool full = false;
  S.lineCount =
      static_cast<std::int16_t>(IndexLines(S.block, S.readLen, pos, S.LineIndex, covered, full));
  S.blockLen = static_cast<std::uint16_t>(covered);
  S.lastBlock = !full && S.readLen < kBlockBytes;
  if (pos == 0) {
    S.headLen = std::min<std::uint16_t>(S.readLen, kHeadBytes);
    S.headHash = HashOf(S.block, S.headLen);
  }
  return S.lineCount;
}

std::int16_t FindLine(std::int64_t offset) {
  int i = 0;
  while (i < S.lineCount && S.LineIndex[i].start < offset) ++i;
  if (i == S.lineCount || S.LineIndex[i].start > offset) --i;
  return static_cast<std::int16_t>(std::max(i, 0));
}

Step StepDown() {
  if (S.lastBlock) {
    if (S.topLine >= S.lineCount - 1) return Step::kNone;
    ++S.topLine;
    ++S.lineNo;
    return Step::kMoved;
  }
  if (S.topLine + kTextRows < S.lineCount) {
    ++S.topLine;
    ++S.lineNo;
    return Step::kMoved;
  }
  ++S.lineNo;
  const std::uint64_t top = S.blockPos + S.LineIndex[S.topLine].start;
  const std::uint64_t next = (S.blockPos / kBlockStep + 1) * kBlockStep;
  if (top >= next) {
    ReadBlock(next, false);
    if (Relocate(top, 1)) return Step::kBlockMoved;
  }
  // The index of this block ended before the next block begins: read on from
  // the top line itself.
  ReadBlock(top, true);
  if (!Relocate(top, 1)) {
    // The file shrank: show its end as far as it can be read, from the top
    // line (entry 0 now) on.
    --S.lineNo;
    S.topLine = static_cast<std::int16_t>(S.lineCount - 1);
    S.lineNo += static_cast<std::uint64_t>(S.topLine);
    Settle();
  }
  return Step::kBlockMoved;
}

Step StepUp() {
  if (S.topLine > MinTop()) {
    --S.topLine;
    --S.lineNo;
    return Step::kMoved;
  }
  if (S.blockPos == 0) return Step::kNone;
  if (S.lineNo > 1) --S.lineNo;
  const std::uint64_t top = S.blockPos + S.LineIndex[S.topLine].start;
  const std::uint64_t previous = (S.blockPos - 1) / kBlockStep * kBlockStep;
  ReadBlock(previous, false);
  if (Relocate(top, -1)) return Step::kBlockMoved;
  // Too many lines between that block's start and the top line: read from
  // shortly before it, far enough that entry 0 cannot be the line wanted.
  const std::uint64_t near =
      top >= 2 * kPieceBytes ? (top - 2 * kPieceBytes) & ~std::uint64_t{kPieceBytes - 1} : 0;
  if (near != previous) {
    ReadBlock(near, false);
    if (Relocate(top, -1)) return Step::kBlockMoved;
  }
  // The file changed under the viewer: no line of that block has a known
  // number, so the view starts again at the first line.
  PagerHome();
  return Step::kBlockMoved;
}

void PagerHome() {
  ReadBlock(0, true);
  S.lineNo = 1;
  S.topLine = 0;
}

void FinishEnd() {
  for (int i = 0; i < kTextRows - 1; ++i) {
    if (StepUp() == Step::kNone) break;
  }
  if (!S.EndMark.valid) {
    S.EndMark = {true, S.blockPos, S.lineNo, S.topLine, S.anchored};
  }
}

bool FollowFileLength() {
  const std::uint64_t length = S.file->Length();
  if (length == UINT64_MAX || length == S.fileLength) return false;
  S.fileLength = length;
  S.EndMark.valid = false;
  const std::uint64_t top = S.blockPos + S.LineIndex[S.topLine].start;
  const int good = KnownLineStart(length, top);
  const std::uint64_t shift = static_cast<std::uint64_t>(S.topLine - good);
  if (good < 0 || S.lineNo <= shift) {
    PagerHome();
    return true;
  }
  const std::uint64_t number = S.lineNo - shift;
  ReadBlock(S.blockPos + S.LineIndex[good].start, true);
  S.topLine = 0;
  S.lineNo = number;
  // On to the line shown before (the first line from its offset on), or to
  // the new end of the file when the file no longer reaches it; both lie
  // within a block of here.
  Step step = Step::kMoved;
  while (S.blockPos + S.LineIndex[S.topLine].start < top && step != Step::kNone) {
    step = StepDown();
  }
  if (step == Step::kNone) FinishEnd();
  return true;
}

void RestoreEndMark() {
  ReadBlock(S.EndMark.blockPos, S.EndMark.anchored);
  S.lineNo = S.EndMark.lineNo;
  S.topLine = S.EndMark.topLine;
  Settle();
}

}  // namespace vdx
