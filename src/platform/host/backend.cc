/*
 * Holds the one backend the process uses and gives backends a default clock and a write loop that
 * finishes short writes.
 */
#include "platform/host/backend.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

std::uint64_t Backend::ClockMilliseconds() {
  using Clock = std::chrono::steady_clock;
  // Taken at the first call, so the times returned count from that call.
  static const Clock::time_point start = Clock::now();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool HaveBackend() { return g_backend != nullptr; }

void SetActiveBackend(std::unique_ptr<Backend> backend) { g_backend = std::move(backend); }

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // If 3 of 10 bytes went out, the next pass writes the other 7.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vdx
