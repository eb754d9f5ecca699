// How a file leaves the disk when the user deletes it: deleted, or, with the
// platform option --trash=DIR, moved into the trash directory under its path
// relative to its drive, so that the user can put it back with mv.
#ifndef VDX_SHELL_FILE_REMOVAL_H_
#define VDX_SHELL_FILE_REMOVAL_H_

#include <string>

namespace vdx {

enum class Removal {
  kRemoved,
  kOtherFilesystem,  // the trash directory is on another filesystem: nothing done
  kFailed,           // read-only, or refused by the host: nothing done
};

// True when deletions move files into a trash directory.
bool TrashInUse();

// Deletes the file at the DOS path `path`, or moves it into the trash
// directory. The file is as it was unless the result is kRemoved.
Removal RemoveFile(const std::string& path);

}  // namespace vdx

#endif  // VDX_SHELL_FILE_REMOVAL_H_
