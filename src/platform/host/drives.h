// Inside the platform: the mapping of drive letters to host directories,
// made once by PlatformInit from the --drive options. The host parses the
// options and calls DosMapDrives; the DOS services, above the host, define
// it and DosUnmapDrives (dos/dos_drives.cc), so that the host includes
// nothing of them.
#ifndef VDX_PLATFORM_HOST_DRIVES_H_
#define VDX_PLATFORM_HOST_DRIVES_H_

#include <string>
#include <vector>

namespace vdx {

struct DriveMapping {
  int drive = 2;        // 2 = C ... 25 = Z
  std::string hostDir;  // as given on the command line
};

// Maps the drives. With no mappings, C: is the process's current directory.
// Refuses (false, with a message for standard error in `error`) a letter
// outside C-Z, a directory that does not exist or is not a directory, and two
// mappings of which one directory contains the other or both are the same.
// A later mapping of the same letter replaces an earlier one.
//
// Also sets the start drive and directory: where the process's current
// directory lies among the mapped drives (its DOS path in short names), or
// the lowest mapped drive at its root when it lies in none. The default drive
// becomes the start drive, and the start drive's current directory the start
// directory; every other drive stands at its root.
bool DosMapDrives(const std::vector<DriveMapping>& mappings, std::string& error);

// Forgets every mapping and all directory state (tests).
void DosUnmapDrives();

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_DRIVES_H_
