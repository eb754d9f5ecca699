#include "ui/screen_reports.h"

#include <string>

#include "catalog/directory_walk.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/tone.h"
#include "detect/content_groups.h"
#include "platform/platform.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

constexpr int kMessageCols = 78;
constexpr int kNoticeCols = 60;
constexpr int kTimeColumn = 29;

class ScreenMessages : public MessageDisplay {
 public:
  void Message(std::string_view text) override {
    WinClear(MessageWindow);
    const int col = (kMessageCols - static_cast<int>(text.size())) / 2;
    WinPuts(MessageWindow, 0, col < 0 ? 0 : col, kColourMessage, text);
    WinShow(MessageWindow, 1, 0);
    EchoStageText(text);
  }

  void Notice(std::string_view text) override {
    Tone(kWarningTone);
    WinClear(NoticeWindow);
    const int col = (kNoticeCols - static_cast<int>(text.size())) / 2;
    WinPuts(NoticeWindow, 2, col < 0 ? 0 : col, kDefaultColour, text);
    WinShow(NoticeWindow, 1, 0);
    RecordNotice(text);
    ReadKey();
    WinShow(NoticeWindow, 0, 0);
  }
};

// The progress window: the bar on row 0, the time on row 2 after "Time
// remaining - ". The estimate changes for every file of a scan; its text is
// made and written only when the screen is drawn or read, a key is read or
// the pass ends.
class ProgressWindowDisplay : public ProgressDisplay {
 public:
  void Begin() override {
    WinPuts(ProgressWindow, 0, 0, kColourNotice, std::string(kProgressBarCells, '\xFA'));
    timePending_ = false;
    shownTime_.clear();
    ShowTime("--:--:--");
    WinPuts(ProgressWindow, 1, 12, kColourNotice, std::string(25, ' '));
    WinShow(ProgressWindow, 1, 0);
  }

  void TimeChanged() override {
    if (timePending_) return;
    timePending_ = true;
    VideoChanged();
  }

  void ShowBar(int cells) override {
    std::string bar(static_cast<std::size_t>(cells - 1), '\xC4');
    bar += '\xB4';
    WinPuts(ProgressWindow, 0, 0, kColourProgressBar, bar);
  }

  // The end of a pass: whatever it held back is written.
  void Hide() override {
    VideoFlush();
    WinShow(ProgressWindow, 0, 0);
  }

  void Flush() {
    if (!timePending_) return;
    timePending_ = false;
    ShowTime(ProgressShownTime());
  }

  void Forget() { timePending_ = false; }

 private:
  // Only a changed time is written.
  void ShowTime(const char* text) {
    if (shownTime_ == text) return;
    shownTime_ = text;
    WinPuts(ProgressWindow, 2, kTimeColumn, kColourTimeRemaining, text);
  }

  bool timePending_ = false;
  std::string shownTime_;
};

// The status panel's counts change for every file of a scan and every
// member of a group; each is written when the screen is drawn or read, a key
// is read or a pass ends, with the value it has then.
class StatusCounts : public CatalogueReport {
 public:
  void DirCountChanged() override { Defer(kDirs); }
  void FileCountChanged() override { Defer(kFiles); }
  void DupCountChanged() override { Defer(kDups); }

  void Flush() {
    const unsigned pending = pending_;
    pending_ = 0;
    if (pending & kDirs) ShowDirCount();
    if (pending & kFiles) ShowFileCount();
    if (pending & kDups) ShowDupCount();
  }

  void Forget() { pending_ = 0; }

 private:
  static constexpr unsigned kDirs = 1, kFiles = 2, kDups = 4;

  void Defer(unsigned count) {
    // Before the main window exists a count has nowhere to go.
    if (MainWindow < 0) return;
    if (pending_ == 0) VideoChanged();
    pending_ |= count;
  }

  unsigned pending_ = 0;
};

class StatusPath : public WalkReport {
 public:
  void Entered(const std::string& path) override { ShowWalkPath(path); }
  void Left(const std::string& parentPath) override { ShowPath(parentPath); }
};

class StatusComparePath : public ContentReport {
 public:
  void Comparing(const std::string& dirPath) override { ShowPath(dirPath); }
};

class StatusDriveFigures : public DriveReport {
 public:
  void DiskStatsChanged() override { ShowDiskFigures(); }
  void DupBytesChanged(std::uint64_t driveBytes, std::uint64_t allBytes) override {
    ShowDupFigures(driveBytes, allBytes);
  }
};

ScreenMessages g_messages;
ProgressWindowDisplay g_progress;
StatusCounts g_counts;
StatusPath g_path;
StatusDriveFigures g_driveFigures;
StatusComparePath g_comparePath;

void FlushScreenReports() {
  g_counts.Flush();
  ShowHeldPath();
  g_progress.Flush();
}

}  // namespace

void InstallScreenReports() {
  g_counts.Forget();
  g_progress.Forget();
  SetVideoFlushHook(&FlushScreenReports);
  SetMessageDisplay(&g_messages);
  SetProgressDisplay(&g_progress);
  SetCatalogueReport(&g_counts);
  SetWalkReport(&g_path);
  SetDriveReport(&g_driveFigures);
  SetContentReport(&g_comparePath);
}

}  // namespace vdx
