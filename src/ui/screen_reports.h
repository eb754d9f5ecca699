// The screen's side of the reports that the layers below it declare: the
// message line and notice box, the progress window, the status panel's
// counts, path and drive figures.
#ifndef VDX_UI_SCREEN_REPORTS_H_
#define VDX_UI_SCREEN_REPORTS_H_

namespace vdx {

// Installs the screen's implementation of every report (messages, progress
// meter, catalogue counts, walk path, drive statistics). They draw into the
// windows BuildMainScreen creates, which calls this first. The counts, the
// path and the remaining time, which change for every file or directory of
// a scan, are written through the video flush hook: when the screen is
// drawn or read, when a key is read and when a pass hides its progress
// window.
void InstallScreenReports();

}  // namespace vdx

#endif  // VDX_UI_SCREEN_REPORTS_H_
