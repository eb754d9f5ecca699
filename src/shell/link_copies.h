// Replacing tagged copies by links to the copy that stays (L/l, and the
// unattended --act=link and --act=reflink): each tagged file of a list of
// identical contents becomes a hard link to, or a copy-on-write (reflink) copy of,
// an untagged file of its group. A file is replaced only when it and the
// kept copy are unchanged since the scan and still hold the same bytes, and
// only by one rename over it, so that a failure leaves it as it was.
#ifndef VDX_SHELL_LINK_COPIES_H_
#define VDX_SHELL_LINK_COPIES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace vdx {

// Why a tagged file was not replaced (it stays tagged).
enum class LinkSkip {
  kOtherFilesystem,
  kOtherOwnerOrMode,
  kChanged,     // it or the kept copy changed since the scan, or is gone
  kDiffers,     // its bytes are no longer the kept copy's
  kNoKeptCopy,  // its group has no untagged file unchanged on the disk
  kCannotClone,
  kFailed,  // the host refused
};
inline constexpr int kLinkSkipKinds = 7;

struct LinkSummary {
  std::uint32_t linked = 0;
  std::uint64_t freedBytes = 0;
  std::array<std::uint32_t, kLinkSkipKinds> skipped = {};
  std::uint32_t SkippedCount() const;
};

// What a skip reason is called in notices and summaries ("of another owner,
// group or mode").
const char* LinkSkipText(LinkSkip skip);

// Called for each tagged file that would be replaced, before it is: its DOS
// path and the kept copy's. With `dryRun` nothing is replaced, and the
// summary counts what would have been.
using LinkPlanned = std::function<void(const std::string& path, const std::string& keptPath)>;

// Replaces every tagged file of the list that passes the checks. A replaced
// file is untagged and stays listed; the state of it and of its kept copy
// is recorded anew, so that neither counts as changed since the scan.
LinkSummary LinkTaggedFiles(LinkKind kind, bool dryRun = false, const LinkPlanned& planned = {});

// L/l: asks "Link all tagged files to their kept copy ? " and on Y or y
// replaces them (by clones with --link=reflink), then redraws the page, says
// on the message line what was linked and freed, and in a notice how many
// files were skipped and why. Refused with a notice on an empty list, a list
// of equal names and a list without tags. True when the page was redrawn.
bool LinkTagged();

}  // namespace vdx

#endif  // VDX_SHELL_LINK_COPIES_H_
