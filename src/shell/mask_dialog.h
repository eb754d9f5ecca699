// The scan mask dialog (F3): the user types a new filename mask, which
// SetScanMask checks and stores; F1 in it shows a help box about masks. Keys
// come through ReadKey, so queued keys are typed into it like real ones.
#ifndef VDX_SHELL_MASK_DIALOG_H_
#define VDX_SHELL_MASK_DIALOG_H_

#include <cstdint>
#include <string>

namespace vdx {

// Opens the dialog until a valid mask is entered or Esc is pressed, and puts
// the screen back. An invalid mask sounds the tone and the field starts again
// from the mask in force.
void EditMask();

// Reads one entry into `buffer` (at most 12 characters), starting from the
// mask in force: 1 after Enter, 0 after Esc.
std::int16_t InputMask(std::string& buffer);

// Shows the mask help box until a key is pressed.
void ShowMaskHelp();

}  // namespace vdx

#endif  // VDX_SHELL_MASK_DIALOG_H_
