/*
 * Passes messages and notices to the installed display and drops them when there is none;
 * RecordNotice is a separate step that ShowNotice does not make itself.
 */
#include "core/messages.h"

#include "core/run_state.h"
#include "platform/platform.h"

namespace vdx {

namespace {

MessageDisplay* g_display = nullptr;

}  // namespace

void SetMessageDisplay(MessageDisplay* display) { g_display = display; }

void ShowMessage(std::string_view text) {
  if (g_display != nullptr) g_display->Message(text);
}

void ShowNotice(std::string_view text) {
  if (g_display != nullptr) g_display->Notice(text);
}

void RecordNotice(std::string_view text) {
  EchoScreenText(text);
  if (RunState.FirstNotice.empty()) RunState.FirstNotice = text;
}

}  // namespace vdx
