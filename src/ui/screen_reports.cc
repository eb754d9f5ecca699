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
    EchoScreenText(text);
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
// remaining - ".
class ProgressWindowDisplay : public ProgressDisplay {
 public:
  void Begin() override {
    WinPuts(ProgressWindow, 0, 0, kColourNotice, std::string(kProgressBarCells, '\xFA'));
    shownTime_.clear();
    ShowTime("--:--:--");
    WinPuts(ProgressWindow, 1, 12, kColourNotice, std::string(25, ' '));
    WinShow(ProgressWindow, 1, 0);
  }

  // Called for every file of a scan: only a changed time is written.
  void ShowTime(const char* text) override {
    if (shownTime_ == text) return;
    shownTime_ = text;
    WinPuts(ProgressWindow, 2, kTimeColumn, kColourTimeRemaining, text);
  }

  void ShowBar(int cells) override {
    std::string bar(static_cast<std::size_t>(cells - 1), '\xC4');
    bar += '\xB4';
    WinPuts(ProgressWindow, 0, 0, kColourProgressBar, bar);
  }

  void Hide() override { WinShow(ProgressWindow, 0, 0); }

 private:
  std::string shownTime_;
};

class StatusCounts : public CatalogueReport {
 public:
  void DirCountChanged() override { ShowDirCount(); }
  void FileCountChanged() override { ShowFileCount(); }
  void DupCountChanged() override { ShowDupCount(); }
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

}  // namespace

void InstallScreenReports() {
  SetMessageDisplay(&g_messages);
  SetProgressDisplay(&g_progress);
  SetCatalogueReport(&g_counts);
  SetWalkReport(&g_path);
  SetDriveReport(&g_driveFigures);
  SetContentReport(&g_comparePath);
}

}  // namespace vdx
