// Text and binary streams: reading ("rb"), writing ("wt", "wb") and appending
// ("at", "ab"). Writes are buffered; the first failure is remembered so that
// closing reports it, and text mode writes every '\n' as CR LF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_state.h"
#include "platform/host/display.h"
#include "platform/host/host_files.h"

namespace vdx {

class DosStream {
 public:
  int fd = -1;
  bool text = false;
  bool reading = false;
  bool failed = false;
  std::string hostPath;
  std::string pending;  // written, not yet handed to the host

  static constexpr std::size_t kFlushAt = 64 * 1024;

  bool Flush() {
    const bool written = Hand(pending.data(), pending.size());
    pending.clear();
    return written;
  }

  // Hands `size` bytes to the host, all of them or until a failure.
  bool Hand(const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const std::int64_t n = ActiveHostFiles().Write(fd, bytes + done, size - done, hostPath);
      if (n < 0) {
        if (errno == EINTR) continue;
        Failed(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return !failed;
  }

  void Failed(int err) {
    failed = true;
    FailErrno(err);
  }
};

namespace {

struct Mode {
  char kind = 0;  // 'r', 'w' or 'a'
  bool text = true;
};

bool ParseMode(const char* text, Mode& mode) {
  if (text == nullptr || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) return false;
  mode.kind = text[0];
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p == 'b') {
      mode.text = false;
    } else if (*p != 't') {
      return false;
    }
  }
  if (mode.kind == 'r') mode.text = false;  // reading never translates
  return true;
}

int OpenForWriting(Target& target, const std::string& hostPath, const Mode& mode) {
  int err = 0;
  if (!target.found) {
    // A new file takes the DOS name of the last component (resolution has
    // refused anything that is not one); a wildcard never names a file.
    if (target.host.find_first_of("*?") != std::string::npos) {
      FailWith(DosError::kNotFound);
      return -1;
    }
    int dirFd = NodeFd(target.dir);
    if (dirFd < 0) {
      FailErrno(errno);
      return -1;
    }
    int fd = ActiveHostFiles().OpenAt(dirFd, target.host.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666,
                                      hostPath);
    // EEXIST: something has that host name although no entry has it as its
    // short name (a long name, a link, a FIFO): never written over unseen.
    if (fd < 0) FailErrno(errno);
    return fd;
  }
  struct stat st;
  if (!StatTarget(target, st)) return -1;
  if (S_ISDIR(st.st_mode)) {
    FailWith(DosError::kAccessDenied);
    return -1;
  }
  if ((st.st_mode & S_IWUSR) == 0) {  // the read-only attribute
    FailWith(DosError::kAccessDenied);
    return -1;
  }
  int fd = OpenRegularAt(target, hostPath, O_WRONLY | (mode.kind == 'a' ? O_APPEND : 0), err);
  if (fd < 0) {
    FailErrno(err);
    return -1;
  }
  if (mode.kind == 'w' && ftruncate(fd, 0) != 0) {
    FailErrno(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DosStream* DosOpenStream(std::string_view path, const char* modeText) {
  Mode mode;
  if (!ParseMode(modeText, mode)) {
    FailWith(DosError::kOther);
    return nullptr;
  }
  Target target;
  if (!ResolveTarget(path, target)) return nullptr;
  if (target.isRoot) {
    FailWith(DosError::kAccessDenied);
    return nullptr;
  }
  std::string hostPath = TargetHostPath(target);

  int fd = -1;
  if (mode.kind == 'r') {
    if (!target.found) {
      FailWith(DosError::kNotFound);
      return nullptr;
    }
    int err = 0;
    fd = OpenRegularAt(target, hostPath, O_RDONLY, err);
    if (fd < 0) FailErrno(err);
  } else {
    fd = OpenForWriting(target, hostPath, mode);
  }
  if (fd < 0) return nullptr;

  DosStream* stream = new DosStream();
  stream->fd = fd;
  stream->text = mode.text;
  stream->reading = mode.kind == 'r';
  stream->hostPath = std::move(hostPath);
  return stream;
}

namespace {

// Appends `text` to `out` with every '\n' written as CR LF: the line ends are
// counted first, so that the text is copied once, piece by piece, into room
// made for it in one step.
void AppendWithCrLf(std::string& out, std::string_view text) {
  if (text.empty()) return;
  const char* from = text.data();
  const char* const end = from + text.size();
  std::size_t lineEnds = 0;
  for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
    ++lineEnds;
  const std::size_t start = out.size();
  out.resize(start + text.size() + lineEnds);
  char* to = out.data() + start;
  while (lineEnds > 0) {
    const char* nl = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const std::size_t piece = static_cast<std::size_t>(nl - from);
    std::memcpy(to, from, piece);
    to += piece;
    *to++ = '\r';
    *to++ = '\n';
    from = nl + 1;
    --lineEnds;
  }
  std::memcpy(to, from, static_cast<std::size_t>(end - from));
}

}  // namespace

bool DosStreamWrite(DosStream* stream, std::string_view text) {
  if (stream == nullptr || stream->reading) return FailWith(DosError::kAccessDenied);
  if (stream->failed) return false;
  PresentIfDue();
  if (!stream->text) {
    stream->pending.append(text);
  } else {
    AppendWithCrLf(stream->pending, text);
  }
  if (stream->pending.size() >= DosStream::kFlushAt) return stream->Flush();
  return true;
}

bool DosStreamWriteBytes(DosStream* stream, std::string_view bytes) {
  if (stream == nullptr || stream->reading) return FailWith(DosError::kAccessDenied);
  if (stream->failed) return false;
  PresentIfDue();
  if (stream->pending.size() + bytes.size() < DosStream::kFlushAt) {
    stream->pending.append(bytes);
    return true;
  }
  // A block that fills the buffer goes to the host as it stands, after what
  // is buffered, without being copied.
  return stream->Flush() && stream->Hand(bytes.data(), bytes.size());
}

std::int64_t DosStreamRead(DosStream* stream, void* buffer, std::size_t count) {
  if (stream == nullptr || !stream->reading) {
    FailWith(DosError::kAccessDenied);
    return -1;
  }
  return ReadBytes(stream->fd, stream->hostPath, buffer, count);
}

bool DosStreamRewind(DosStream* stream) {
  if (stream == nullptr) return FailWith(DosError::kOther);
  if (!stream->reading && !stream->Flush()) return false;
  if (lseek(stream->fd, 0, SEEK_SET) < 0) return FailErrno(errno);
  return true;
}

bool DosCloseStream(DosStream* stream) {
  if (stream == nullptr) return FailWith(DosError::kOther);
  bool ok = stream->reading || stream->Flush();
  // Data the host has accepted may still fail to reach the disk; fsync is
  // not asked for, but close reports what the file system already knows.
  if (close(stream->fd) != 0) {
    stream->Failed(errno);
    ok = false;
  }
  ok = ok && !stream->failed;
  delete stream;
  return ok;
}

}  // namespace vdx
