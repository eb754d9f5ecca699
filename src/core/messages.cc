#include "core/messages.h"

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

}  // namespace vdx
