/*
 * Removes a file either by deleting it outright or, when a trash directory is configured, by
 * moving it there, and folds the outcomes of both ways into one Removal result.
 */
#include "shell/file_removal.h"

#include "platform/platform.h"

namespace vdx {

bool TrashInUse() { return !PlatformCleanUp().trashDir.empty(); }

Removal RemoveFile(const std::string& path) {
  if (!TrashInUse()) return DosDelete(path) ? Removal::kRemoved : Removal::kFailed;
  std::string movedTo;
  switch (DosMoveToTrash(path, PlatformCleanUp().trashDir, movedTo)) {
    case TrashOutcome::kMoved:
      return Removal::kRemoved;
    case TrashOutcome::kOtherFilesystem:
      return Removal::kOtherFilesystem;
    case TrashOutcome::kReadOnly:
    case TrashOutcome::kFailed:
      break;
  }
  return Removal::kFailed;
}

}  // namespace vdx
