// The one header through which the program reaches the platform: the video
// memory, the window kit, the console, the BIOS and hardware services, the
// disk operating system, the allocator and the process services.
#ifndef VDX_PLATFORM_PLATFORM_H_
#define VDX_PLATFORM_PLATFORM_H_

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/video.h"
#include "platform/window_kit.h"

#endif  // VDX_PLATFORM_PLATFORM_H_
