// The one header through which the program reaches the platform: the video
// memory, the window kit, the console, the BIOS and hardware services, the
// disk operating system, the allocator and the process services.
#ifndef VDX_PLATFORM_PLATFORM_H_
#define VDX_PLATFORM_PLATFORM_H_

#include "platform/dos/dos.h"
#include "platform/dos/dos_links.h"
#include "platform/dos/file_reader.h"
#include "platform/host/bios.h"
#include "platform/host/memory.h"
#include "platform/host/output_files.h"
#include "platform/host/process.h"
#include "platform/host/scan_filters.h"
#include "platform/host/work_crew.h"
#include "platform/screen/console.h"
#include "platform/screen/host_path_row.h"
#include "platform/screen/video.h"
#include "platform/screen/window_kit.h"

#endif  // VDX_PLATFORM_PLATFORM_H_
