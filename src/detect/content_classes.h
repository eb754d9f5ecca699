// Which files of one size class have identical contents: each file is read
// at most once, block by block, and the set is split wherever blocks differ.
// Blocks are bucketed by a hash and every verdict of "identical" is confirmed
// byte for byte; a hash alone only ever tells files apart. Names of one host
// file (same device and inode) are identical without reading.
//
// Runs on any thread (it touches nothing but the files and its arguments).
#ifndef VDX_DETECT_CONTENT_CLASSES_H_
#define VDX_DETECT_CONTENT_CLASSES_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace vdx {

inline constexpr std::int32_t kNotOpenable = -1;

// Runs body(0) ... body(count - 1), possibly on several threads at once, and
// returns when all have run.
using ParallelFor =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

struct ClassifyLimits {
  int openFiles = 16;                    // files this call may hold open at once
  std::size_t bufferBytes = 64 * 1024;   // block memory, for all members of a part
  std::size_t firstBlock = 4096;         // block sizes grow from this ...
  std::size_t largestBlock = 64 * 1024;  // ... to this
  std::size_t smallestBlock = 64;        // a part too large for the buffer reads this
  // A set of at least `spreadFrom` files has its first blocks read through
  // `spread` (each thread it uses holding one file open at a time), kept in
  // a buffer of about `spreadBytes` (at least 16 bytes a file).
  ParallelFor spread;
  std::size_t spreadFrom = 1024;
  std::size_t spreadBytes = 1024 * 1024;
};

// For each file: kNotOpenable when it could not be opened, otherwise a class
// number (0, 1, ...) shared exactly by the files with identical contents. A
// file that failed while being read is alone in its class. Returns false,
// with `classOf` unfinished, when `stop` was set on the way.
bool ClassifyContents(const std::vector<DosFileLocation>& files, const ClassifyLimits& limits,
                      const std::atomic<bool>& stop, std::vector<std::int32_t>& classOf);

// As ClassifyContents, looking only at the bytes from offset `from` up to
// offset `to`: files share a class when those bytes are the same and, for
// files that end before `to`, they end at the same offset. The classes of
// ranges that together cover the files (the last one up to kToTheEnd) are
// the classes of the whole contents: files are identical exactly when they
// share a class in every range. A file opened for an earlier range that
// cannot be opened for this one is kNotOpenable here. `limits.spread` is not
// used.
inline constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
bool ClassifyRange(const std::vector<DosFileLocation>& files, std::uint64_t from, std::uint64_t to,
                   const ClassifyLimits& limits, const std::atomic<bool>& stop,
                   std::vector<std::int32_t>& classOf);

}  // namespace vdx

#endif  // VDX_DETECT_CONTENT_CLASSES_H_
