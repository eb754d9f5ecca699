/*
 * Forwards messages and notices to the installed display, and echoes a recorded notice as stage or
 * screen text by a flag set around ShowOutcomeNotice's call.
 */
#include "core/messages.h"

#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

MessageDisplay* g_display = nullptr;
bool g_outcome = false;  // the notice being shown is ShowOutcomeNotice's

}  // namespace

void SetMessageDisplay(MessageDisplay* display) { g_display = display; }

void ShowMessage(std::string_view text) {
  if (g_display != nullptr) g_display->Message(text);
}

void ShowNotice(std::string_view text) {
  if (g_display != nullptr) g_display->Notice(text);
}

void ShowOutcomeNotice(std::string_view text) {
  g_outcome = true;
  ShowNotice(text);
  // RecordNotice may not have run, as with no display; a flag left set would mark the next notice.
  g_outcome = false;
}

void RecordNotice(std::string_view text) {
  if (g_outcome) {
    g_outcome = false;
    EchoStageText(text);
  } else {
    EchoScreenText(text);
  }
  if (RunState.FirstNotice.empty()) RunState.FirstNotice = text;
}

}  // namespace vdx
