// The fixed screen images of the shell's dialogs, each at its screen place.
#ifndef VDX_SHELL_DIALOG_IMAGES_H_
#define VDX_SHELL_DIALOG_IMAGES_H_

#include "ui/screen_image.h"

namespace vdx {

// The drive selection window: 35 x 16 cells at screen row 4, column 22; a
// cyan panel holding a double-lined box with four blank drive rows.
const ScreenImage& DriveWindowImage();

// The window of the rules that tag copies (A): 44 x 17 cells at screen row
// 4, column 18; a cyan panel like the drive window's, with six blank rule
// rows.
const ScreenImage& RuleWindowImage();

// The scan mask dialog: 30 x 10 cells at screen row 6, column 24; a blue box
// with its input field, key list and shadow.
const ScreenImage& MaskDialogImage();

// The mask help box: 61 x 12 cells at screen row 5, column 8, on black.
const ScreenImage& MaskHelpImage();

}  // namespace vdx

#endif  // VDX_SHELL_DIALOG_IMAGES_H_
