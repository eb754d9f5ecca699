/*
 * Runs mask entry as two nested loops: the outer one hands each finished entry to SetScanMask and
 * starts a fresh one when it is refused, the inner one edits the field key by key. Field and
 * buffer change together, and the count of typed characters gives the cursor column.
 */
#include "shell/mask_dialog.h"

#include "catalog/scan_mask.h"
#include "core/key_input.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "platform/platform.h"
#include "shell/dialog_images.h"
#include "ui/screen_image.h"

namespace vdx {

namespace {

// The input field, in the console's 1-based columns and rows: screen row 9,
// columns 33 to 44.
constexpr int kFieldX = 34;
constexpr int kFieldY = 10;
constexpr std::size_t kFieldWidth = kMaskTextMax;

bool HasCharacter(KeyCode key) { return key != 0 && key < 0x100; }

// The characters the field takes, besides the mask characters: the dot and
// the star.
bool Accepted(char ch) { return IsMaskCharacter(ch) || ch == '.' || ch == '*'; }

void BlankField() {
  ConGotoXY(kFieldX, kFieldY);
  ConPrintf("%-12s", "");
  ConGotoXY(kFieldX, kFieldY);
}

}  // namespace

std::int16_t InputMask(std::string& buffer) {
  buffer = ScanSettings.MaskText.substr(0, kFieldWidth);
  // Counts the characters typed, not those shown: while it is 0 and nothing has been typed yet,
  // Enter hands back the mask in force.
  std::size_t i = 0;
  ConTextAttr(0x0F);
  ConGotoXY(kFieldX, kFieldY);
  ConPrintf("%-12s", buffer.c_str());
  ConGotoXY(kFieldX, kFieldY);
  for (;;) {
    KeyCode key = ReadKey();
    if (HasCharacter(key) && key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (key == kKeyEnter) return 1;
    if (key == kKeyEsc) return 0;
    if (key == kKeyBackspace) {
      if (i == 0) {
        Tone(kWarningTone);
        continue;
      }
      --i;
      // With three characters typed, i drops to 2 and column 36 is blanked.
      const int x = kFieldX + static_cast<int>(i);
      ConGotoXY(x, kFieldY);
      ConPutch(' ');
      ConGotoXY(x, kFieldY);
      buffer.resize(i);
    } else if (key == kKeyF1) {
      CursorOff();
      ShowMaskHelp();
      CursorOn();
    } else if (HasCharacter(key) && i < kFieldWidth && Accepted(static_cast<char>(key))) {
      // The first character replaces the whole mask shown; the resize below drops it from the
      // buffer too.
      if (i == 0) BlankField();
      ConPutch(static_cast<std::uint8_t>(key));
      buffer.resize(i);
      buffer += static_cast<char>(key);
      ++i;
    } else {
      Tone(kWarningTone);
    }
  }
}

void ShowMaskHelp() {
  SavedArea saved(MaskHelpImage());
  ReadKey();
  saved.Restore();
}

void EditMask() {
  CursorOn();
  SavedArea saved(MaskDialogImage());
  std::string buffer;
  // Esc ends the loop before SetScanMask is called, so the mask in force stays.
  while (InputMask(buffer)) {
    if (SetScanMask(buffer)) break;
    Tone(kWarningTone);
  }
  saved.Restore();
  CursorOff();
}

}  // namespace vdx
