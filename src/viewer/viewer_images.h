// The viewer's fixed screen images: the frame of the whole screen, the help
// box and the box of the End search. Each is rows of character/attribute
// cells, two bytes a cell, put on the screen whole.
#ifndef VDX_VIEWER_VIEWER_IMAGES_H_
#define VDX_VIEWER_VIEWER_IMAGES_H_

#include "ui/screen_image.h"

namespace vdx {

// 80 x 25: the status row, 23 text rows, the key legend.
const ScreenImage& ViewerFrame();
// 43 x 18, put at columns 18-60, rows 3-20.
const ScreenImage& ViewerHelpBox();
// 32 x 3, put at columns 24-55, rows 11-13.
const ScreenImage& EndProgressBox();

// Copies an image onto the screen with its top-left corner at `row`, `col`
// (from 0).
void PutImage(const ScreenImage& image, int row, int col);

}  // namespace vdx

#endif  // VDX_VIEWER_VIEWER_IMAGES_H_
