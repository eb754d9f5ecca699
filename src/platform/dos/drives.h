// Inside the platform: the mapping of drive letters to host directories. The
// DOS services define it (dos_drives.cc); it is declared with the host's
// --drive option, which PlatformInit maps through it.
#ifndef VDX_PLATFORM_DOS_DRIVES_H_
#define VDX_PLATFORM_DOS_DRIVES_H_

#include "platform/host/drives.h"

#endif  // VDX_PLATFORM_DOS_DRIVES_H_
