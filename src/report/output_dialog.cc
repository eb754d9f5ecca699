#include "report/output_dialog.h"

#include <string>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "report/host_outputs.h"
#include "report/report_format.h"
#include "ui/main_screen.h"

namespace vdx {

namespace {

constexpr std::size_t kNameMax = 44;
constexpr int kFieldColumn = 16;
constexpr std::uint8_t kSearchAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory;

enum class Choice { kAppend, kWrite, kReenter };

KeyCode Upper(KeyCode key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

void AskForName() {
  WinClear(PromptWindow);
  WinPuts(PromptWindow, 0, 1, kDefaultColour, "Enter drive, path and list file name.");
  WinPuts(PromptWindow, 1, 1, kDefaultColour, "<VDXLIST.LOG>:");
  WinPuts(PromptWindow, 2, 1, kDefaultColour,
          "ESC to abort function, or ENTER to use default file.");
  ScanSettings.OutputName.clear();
}

// Reads the name into OutputName; false on Esc.
bool ReadName() {
  std::string& name = ScanSettings.OutputName;
  for (;;) {
    const int n = static_cast<int>(name.size());
    WinPutc(PromptWindow, 1, kFieldColumn + n, kDefaultColour, '_');
    const KeyCode key = ReadKey();
    if (key == kKeyEsc) return false;
    if (key == kKeyEnter) return true;
    if (key == kKeyBackspace) {
      if (n > 0) {
        name.pop_back();
        WinPuts(PromptWindow, 1, kFieldColumn + n - 1, kDefaultColour, "_ ");
      }
    } else if (key >= 128 || name.size() == kNameMax) {
      Tone(kWarningTone);
      while (KeyWaiting()) ReadKey();
    } else if (key != 0) {
      const auto ch = static_cast<char>(Upper(key));
      WinPutc(PromptWindow, 1, kFieldColumn + n, kDefaultColour, static_cast<std::uint8_t>(ch));
      name += ch;
    }
  }
}

void ShowRefusal(std::uint8_t attrib) {
  WinClear(NoticeWindow);
  WinPuts(NoticeWindow, 1, 2, kDefaultColour, "Permission to use given file denied.");
  WinPuts(NoticeWindow, 2, 2, kDefaultColour, ScanSettings.OutputName);
  const char* reason = (attrib & kAttrDirectory)  ? "Above file is a directory."
                       : (attrib & kAttrReadOnly) ? "Above file is marked READ ONLY."
                                                  : "Above file is a HIDDEN or SYSTEM file.";
  WinPuts(NoticeWindow, 3, 2, kDefaultColour, reason);
  WinShow(NoticeWindow, 1, 0);
  RecordNotice("Permission to use given file denied. " + ScanSettings.OutputName + " " + reason);
  ReadKey();
  WinShow(NoticeWindow, 0, 0);
}

bool AnswersTheQuestion(KeyCode key) {
  key = Upper(key);
  return key == 'A' || key == 'W' || key == 'R';
}

// The key for the existing-file question. An unattended run's script holds
// the answer only when the command line found the file; otherwise what is
// left of it are the Escs that leave the program once the list is written.
// They stay for that, and the answer is typed.
KeyCode ReadAnswer() {
  if (KeyScript.ScriptCount != 0 &&
      !AnswersTheQuestion(KeyScript.ScriptKeys[KeyScript.ScriptReadIndex])) {
    return ReadRawKey();
  }
  return ReadKey();
}

Choice AskAppendOrWrite() {
  WinClear(PromptWindow);
  WinPuts(PromptWindow, 0, 1, kDefaultColour,
          "Given file already exists.  Enter A, W, or R to Append to");
  WinPuts(PromptWindow, 1, 1, kDefaultColour,
          "the file, Write over the file, or Re-enter the file name.");
  WinPuts(PromptWindow, 2, 1, kDefaultColour, ScanSettings.OutputName);
  for (;;) {
    const KeyCode key = Upper(ReadAnswer());
    if (key == 'A') return Choice::kAppend;
    if (key == 'W') return Choice::kWrite;
    if (key == 'R') return Choice::kReenter;
    // An unattended run that nobody sees: input that does not answer (`yes`)
    // would be read for ever. Esc, the end of input, is left to the backend.
    if (RunState.UnattendedRun && !ScreenOnTerminal() && key != kKeyEsc) {
      ErrorLine("the input does not answer the question about the existing list file (A, W or R)");
      ProgramExit(1);
    }
    if (key >= 128) Tone(kWarningTone);
  }
}

void ShowOpenFailure() {
  WinClear(NoticeWindow);
  WinPuts(NoticeWindow, 1, 0, kDefaultColour, "  Unable to open the given file:");
  WinPuts(NoticeWindow, 2, 2, kDefaultColour, ScanSettings.OutputName);
  WinShow(NoticeWindow, 1, 0);
  RecordNotice("Unable to open the given file: " + ScanSettings.OutputName);
  ReadKey();
  WinShow(NoticeWindow, 0, 0);
}

// Asks until a file is open; null after Esc.
DosStream* OpenListFile(bool& append) {
  for (;;) {
    AskForName();
    append = false;
    if (!ReadName()) return nullptr;
    std::string& name = ScanSettings.OutputName;
    if (name.empty()) name = kDefaultListFile;
    RunState.CriticalError = 0;

    DosStream* stream = nullptr;
    FindRecord entry;
    if (!DosFindFirst(name, kSearchAttributes, entry)) {
      stream = DosOpenStream(name, "wt");
    } else if (entry.attrib & (kAttrDirectory | kAttrReadOnly | kAttrHidden | kAttrSystem)) {
      ShowRefusal(entry.attrib);
      continue;
    } else {
      const Choice choice = AskAppendOrWrite();
      if (choice == Choice::kReenter) continue;
      append = choice == Choice::kAppend;
      stream = DosOpenStream(name, append ? "at" : "wt");
    }
    if (stream != nullptr && !RunState.CriticalError) return stream;
    if (stream != nullptr) DosCloseStream(stream);
    ShowOpenFailure();
  }
}

}  // namespace

void OutputList() {
  if (Catalogue.DupCount == 0) {
    // Empty after a whole scan and grouping, not after a shortage or an abort.
    RunState.NoDuplicatesFound = !RunState.RescanNeeded && !RunState.MemoryExhausted;
    // A host list or JSON file left from an earlier run would still name
    // duplicates, and a script acting on it could remove files that are no
    // longer duplicates of anything: after a whole scan that found none, both
    // are written afresh, with no groups.
    if (RunState.NoDuplicatesFound) {
      RunState.HostOutputsFailed = WriteHostOutputs(ScanSettings.OutputName) ? 0 : 1;
    }
    // For an unattended run that scanned everything, an empty list is its
    // result, not a warning.
    if (RunState.UnattendedRun && RunState.NoDuplicatesFound) {
      ShowOutcomeNotice("No duplicate files in list.  Function cancelled.");
    } else {
      ShowNotice("No duplicate files in list.  Function cancelled.");
    }
    return;
  }
  WinShow(PromptWindow, 1, 0);
  RunState.CurrentDrive = RunState.StartDrive;
  if (!LogToDrive()) {
    ShowNotice("Use caution in selecting an output path");
  } else {
    DosChDir(RunState.StartDirectory);
  }

  bool append = false;
  DosStream* stream = OpenListFile(append);
  WinShow(PromptWindow, 0, 0);
  if (stream == nullptr) return;

  ShowMessage("List of duplicate files being written.");
  bool written = !append || DosStreamWrite(stream, "\x0C");
  written = written && WriteListHeader(stream) && WriteListBody(stream);
  written = DosCloseStream(stream) && written;
  if (!written) ShowNotice("Error writing list file.  The list is incomplete.");
  RunState.ListWritten = written ? 1 : 0;
  RunState.ListLeftPartial = written ? 0 : append ? 2 : 1;
  RunState.HostOutputsFailed = WriteHostOutputs(ScanSettings.OutputName) ? 0 : 1;
  ShowMessage("");
}

}  // namespace vdx
