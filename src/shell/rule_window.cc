/*
 * Turns one picked row into tags on the whole list. The row number links the steps: it selects the
 * text drawn, the place of the bar and the chain of keep rules handed to TagByRules. An empty list
 * is refused before the window opens, because the last row looks up the file under the bar.
 */
#include "shell/rule_window.h"

#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "detect/freed_space.h"
#include "detect/keep_rules.h"
#include "platform/platform.h"
#include "shell/dialog_images.h"
#include "shell/list_window.h"
#include "ui/fit_text.h"
#include "ui/screen_image.h"

namespace vdx {

namespace {

constexpr int kRuleRows = 6;
// Also the end of the loop over kRowRules, so a further rule row has to move this and kRuleRows
// together.
constexpr int kUnderRow = 5;
constexpr int kFirstRow = 10;  // screen row of the first rule row, from 0
constexpr int kRowColumn = 22;
constexpr int kRowWidth = 36;

// The rules of rows 0 to 4, in order; each row's rule is broken by the ones
// below it.
constexpr KeepRule kRowRules[] = {KeepRule::kFirst, KeepRule::kNewest, KeepRule::kOldest,
                                  KeepRule::kShortest, KeepRule::kLongest};

constexpr const char* kRowTexts[] = {"the first file in list order", "the newest file",
                                     "the oldest file", "the shortest path", "the longest path"};

constexpr std::uint8_t kBarColour = 0x1E, kRowColour = 0x3F;
constexpr std::uint8_t kMonoBarColour = 0x70, kMonoRowColour = 0x07;

RecordRef BarDirectory() { return ListFile(static_cast<std::uint32_t>(ListView.current)).dir; }

// Draws every row on each move, so the row the bar has left gets its normal colour back.
void DrawRuleRows(int bar) {
  const bool monochrome = RunState.DisplayAdapter == kAdapterMonochrome;
  for (int row = 0; row < kRuleRows; ++row) {
    ConTextAttr(row == bar ? (monochrome ? kMonoBarColour : kBarColour)
                           : (monochrome ? kMonoRowColour : kRowColour));
    ConGotoXY(kRowColumn + 1, kFirstRow + row + 1);
    ConPuts(RuleRowText(row));
  }
}

// Row 3 gives kShortest, then kLongest; row 4 gives kLongest alone. The directory row is a chain
// of one step.
KeepChain ChainOfRow(int row) {
  KeepChain chain;
  if (row == kUnderRow) {
    KeepStep step;
    step.rule = KeepRule::kUnder;
    step.dir = BarDirectory();
    chain.push_back(step);
    return chain;
  }
  for (int rule = row; rule < kUnderRow; ++rule) chain.push_back({kRowRules[rule], 0, {}});
  return chain;
}

// The row picked with Enter, or -1 after Esc.
int PickRow() {
  int bar = 0;
  DrawRuleRows(bar);
  for (;;) {
    const KeyCode key = ReadKey();
    if (key == kKeyEnter) return bar;
    if (key == kKeyEsc) return -1;
    // At either end the bar stays put without a tone, since the last branch leaves out both arrow
    // keys.
    if (key == kKeyDown && bar < kRuleRows - 1) {
      DrawRuleRows(++bar);
    } else if (key == kKeyUp && bar > 0) {
      DrawRuleRows(--bar);
    } else if (key != kKeyDown && key != kKeyUp) {
      Tone(kWarningTone);
    }
  }
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return FormatCount(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string RuleRowText(int row) {
  std::string text = "  ";
  if (row == kUnderRow) {
    text += "the files under ";
    // The words before the path take 18 of the 36 columns, so the path gets 17 and one stays
    // blank.
    text += FitPathText(BuildDirPath(BarDirectory()),
                        static_cast<std::size_t>(kRowWidth) - text.size() - 1);
  } else {
    text += kRowTexts[row];
  }
  text.resize(kRowWidth, ' ');
  return text;
}

bool TagByRule() {
  if (Catalogue.DupCount == 0) {
    ShowNotice("No duplicate files in list.  Function cancelled.");
    return false;
  }
  // Files of equal name may differ in contents, so the one kept would not stand in for the others.
  if (ScanSettings.ListMode != kModeAlias) {
    ShowNotice("Tagging by rule needs a list of identical contents.");
    return false;
  }
  SavedArea saved(RuleWindowImage());
  const int row = PickRow();
  // Comes before the test for Esc, so the list shows again either way.
  saved.Restore();
  if (row < 0) return false;

  ShowMessage("Tagging files.  Please wait...");
  const std::vector<ListedFile> files = LookAtListedFiles();
  const FreedFigures figures = TagByRules(ChainOfRow(row), files);
  MarkNamesOfOneFile(files);
  DrawListPage();
  ShowMessage(Plural(figures.files, "file", "files") + " in " +
              Plural(figures.groups, "group", "groups") + " tagged: deleting frees " +
              FormatFreedBytes(figures.bytes));
  return true;
}

}  // namespace vdx
