// Error recording, the handlers the program installs, and the clock.
#include <time.h>

#include <cerrno>

#include "platform/dos/dos_state.h"

namespace vdx {
namespace {
DosError g_lastError = DosError::kNone;
DosHandlerFn g_criticalHandler = nullptr;
}  // namespace

DosError DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return DosError::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
      return DosError::kAccessDenied;
    case ELOOP:  // a symbolic link met with O_NOFOLLOW
      return DosError::kNotRegular;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpen;
    // Hard errors of the medium or device: DOS reports these through the
    // critical-error handler. EROFS only arises on writing.
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
    case EREMOTEIO:
    case ESTALE:
    case EUCLEAN:
    case EROFS:
      return DosError::kCritical;
    default:  // ENOSPC, EDQUOT, EFBIG and the rest: ordinary failures
      return DosError::kOther;
  }
}

bool FailWith(DosError error) {
  g_lastError = error;
  if (error == DosError::kCritical && g_criticalHandler != nullptr) g_criticalHandler();
  return false;
}

bool FailErrno(int err) { return FailWith(DosErrorFromErrno(err)); }

DosError DosLastError() { return g_lastError; }

void DosSetCriticalErrorHandler(DosHandlerFn handler) { g_criticalHandler = handler; }
// Ctrl-C and Ctrl-Break arrive as keys, never as a break: nothing to keep.
void DosSetBreakHandler(DosHandlerFn) {}
void DosSetBreakChecking(bool) {}

DosDateTime DosGetDateTime() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  DosDateTime dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  dt.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return dt;
}

}  // namespace vdx
