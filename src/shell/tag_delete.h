// Tags in the duplicate list and deletion from the disk: T/t, U/u and the two
// stages of F8. After a deletion the catalogue, the list window, "Files",
// "Duplicates" and the disk statistics are brought up to date.
#ifndef VDX_SHELL_TAG_DELETE_H_
#define VDX_SHELL_TAG_DELETE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "catalog/record_pool.h"

namespace vdx {

// Flips the tag of the entry under the bar. True: the bar's line must be
// drawn again (with or without its tag mark); false after the notice of an
// empty list.
bool ToggleTag();

// Clears every tag and redraws the page. False after a notice (empty list,
// or no tag to clear).
bool UntagAll();

// First stage of F8, when files are tagged: asks "Delete all tagged files ? "
// and, on Y or y, deletes every tagged file that can be deleted. A file that
// is read-only, refused by the system or not unchanged since the scan (see
// catalog/since_scan.h) stays listed and tagged. In ALIAS mode a file goes
// only while another member of its group that stays is unchanged too, so the
// last copy of a group's contents is never deleted, and a notice says how
// many files were kept that way. The list
// loses the deleted files and every entry left alone in its group; the list
// window is left cleared. False when the user declined (nothing changed).
bool DeleteTagged();

// What a batch of deletions did.
struct DeletionSummary {
  std::uint32_t deleted = 0;  // files deleted, or moved into the trash
  std::uint64_t freedBytes = 0;
  std::uint32_t keptLastCopies = 0;   // kept as the last copy of their contents
  std::uint32_t otherFilesystem = 0;  // not moved: the trash is on another filesystem
  std::uint32_t notDeleted = 0;       // tagged files left, for any reason
};

// Hears of each file a batch would delete, by its DOS path.
using DeletePlanned = std::function<void(const std::string& path)>;

// The batch of F8 without its question: deletes every tagged file that may
// go, as DeleteTagged says, and takes the deleted files and the entries left
// alone out of the list; the screen is not redrawn. With `dryRun` nothing is
// deleted and nothing changes: `planned` hears of each file that would be.
DeletionSummary DeleteTaggedFiles(bool dryRun = false, const DeletePlanned& planned = {});

// Second stage of F8: deletes the file under the bar after asking "Delete
// this file ?". A file that is missing, read-only or not unchanged since the
// scan is refused, and in ALIAS mode so is one whose group has no other
// unchanged copy of the contents;
// all of it is looked at again after the answer. True when it was deleted,
// the counters and the page are rewritten and the bar's row is valid again;
// false with a message otherwise.
bool DeleteCurrent();

}  // namespace vdx

#endif  // VDX_SHELL_TAG_DELETE_H_
