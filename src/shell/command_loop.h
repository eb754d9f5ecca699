// The interactive shell: shows the duplicate list and dispatches keys until
// the user begins processing (F5) or leaves (Esc).
#ifndef VDX_SHELL_COMMAND_LOOP_H_
#define VDX_SHELL_COMMAND_LOOP_H_

#include <cstdint>

namespace vdx {

// 0 after Esc (KeepRunning and RescanNeeded are then cleared); otherwise the
// number of the first selected drive: processing is to begin.
std::int16_t CommandLoop();

}  // namespace vdx

#endif  // VDX_SHELL_COMMAND_LOOP_H_
