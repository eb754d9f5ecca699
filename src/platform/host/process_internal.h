// Inside the platform: what the process services share with the other
// platform files. Nothing outside src/platform/ includes this.
#ifndef VDX_PLATFORM_HOST_PROCESS_INTERNAL_H_
#define VDX_PLATFORM_HOST_PROCESS_INTERNAL_H_

namespace vdx {

// True when --quiet was given to the last PlatformInit.
bool PlatformQuiet();

// The routine that SIGTERM and SIGHUP run before the process ends with
// status 1; null for none. It must be async-signal-safe (tcsetattr, write).
// The terminal backend sets it while it has the screen.
void SetSignalRestore(void (*restore)());

// Puts the emulated speaker back to its power-on state (speaker.cc); called
// by PlatformInit.
void ResetSpeaker();

}  // namespace vdx

#endif  // VDX_PLATFORM_HOST_PROCESS_INTERNAL_H_
