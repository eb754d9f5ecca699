// Test support: the program-wide state put back as a fresh process has it,
// so that every test starts from the same state whatever ran before it in
// the same process.
#ifndef VDX_TESTS_SUPPORT_PROGRAM_STATE_SUPPORT_H_
#define VDX_TESTS_SUPPORT_PROGRAM_STATE_SUPPORT_H_

namespace vdx {

// Resets each module's program-wide state with the module's own reset: the
// drives unmapped (the read-ahead and its counts stopped, the directory
// cache emptied), no memory limit, the host's own files, then
// ResetProgramRecords. Runs before every test of the
// test binary; fixtures need not call it.
void ResetProgramState();

// The run's records, the key script, the tone, the progress meter, the drive
// table, the catalogue (its pool freed) and the list view, as at start; no
// thread is touched, so a forked child may call it.
void ResetProgramRecords();

}  // namespace vdx

#endif  // VDX_TESTS_SUPPORT_PROGRAM_STATE_SUPPORT_H_
