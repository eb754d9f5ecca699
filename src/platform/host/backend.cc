#include "platform/host/backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen/video_internal.h"

namespace vdx {
namespace {
std::unique_ptr<Backend> g_backend;
}  // namespace

Backend& ActiveBackend() {
  if (!g_backend) {
    std::fputs("vdx: platform used before PlatformInit\n", stderr);
    std::abort();
  }
  return *g_backend;
}

bool HaveBackend() { return g_backend != nullptr; }

void PresentIfDue() {
  if (g_backend != nullptr && VideoDirty()) g_backend->PresentIfDue();
}

void SetActiveBackend(std::unique_ptr<Backend> backend) { g_backend = std::move(backend); }

}  // namespace vdx
