// The program's top level: start-up, the loop between the command loop and
// the processing passes, and the exits.
#ifndef VDX_FRAME_RUN_SEQUENCE_H_
#define VDX_FRAME_RUN_SEQUENCE_H_

#include <cstdint>

namespace vdx {

// The program. Never returns: every run ends through ProgramExit with status
// 0 (normal end), 1 (bad option, refused list file, window set-up failure,
// failed list file of an unattended run) or 2 (start drive, directory or
// first memory block unavailable).
[[noreturn]] void VdxMain(int argc, char** argv);

// True when the window kit, the screen, the start drive and directory and the
// first pool block are ready; false (after a notice) when the program cannot
// go on.
bool InitProgram();

// 1 monochrome, 2 CGA, 3 EGA, 4 VGA.
std::int16_t DetectAdapter();

}  // namespace vdx

#endif  // VDX_FRAME_RUN_SEQUENCE_H_
