/*
 * Drives the headless backend through real descriptors: Input swaps descriptor 0 for a pipe, the
 * test calls ReadKey or KeyWaiting, and TearDown puts standard input back. backend_ is made before
 * the swap, so the tests rely on it using descriptor 0 at call time. The last test does the same
 * with descriptor 1 and a temporary file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/backend.h"

namespace vdx {
namespace {

// Puts `input` (then its end) behind standard input for one test, through a
// pipe, and the real standard input back afterwards.
class HeadlessBackendTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (savedStdin_ >= 0) {
      dup2(savedStdin_, STDIN_FILENO);
      close(savedStdin_);
    }
  }
  void Input(const std::string& bytes, bool end) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Nothing reads the pipe yet, so the bytes must fit in its buffer or this write would block.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (end) {
      close(fds[1]);
    } else {
      // While this end stays open, a reader sees an empty pipe rather than the end of input.
      writeEnd_ = fds[1];
    }
    savedStdin_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  ~HeadlessBackendTest() override {
    if (writeEnd_ >= 0) close(writeEnd_);
  }

  std::unique_ptr<Backend> backend_ = MakeHeadlessBackend();
  int savedStdin_ = -1;
  int writeEnd_ = -1;
};

TEST_F(HeadlessBackendTest, BytesAreKeysAndTheEndIsEscForever) {
  // The literal is split because \x1ba would be read as one hexadecimal escape.
  Input(
      "W\n\x1b"
      "a",
      true);
  const std::uint16_t expected[] = {0x1157, 0x1C0D, 0x011B, 0x1E61, 0x011B, 0x011B, 0x011B};
  for (std::uint16_t word : expected) EXPECT_EQ(backend_->ReadKey(), word);
}

// Bytes of the input are answers for the reads that wait: a pass's look for
// a key, or a discarding of type-ahead, never sees or takes them.
TEST_F(HeadlessBackendTest, WaitingBytesAreLeftForTheReads) {
  Input("yn", true);
  EXPECT_FALSE(backend_->KeyWaiting());
  EXPECT_FALSE(backend_->KeyWaiting());
  EXPECT_EQ(backend_->ReadKey(), 0x1579);
  EXPECT_EQ(backend_->ReadKey(), 0x316E);
}

TEST_F(HeadlessBackendTest, NothingWaitsAtTheEndOfInput) {
  Input("", true);
  EXPECT_FALSE(backend_->KeyWaiting());
  EXPECT_FALSE(backend_->KeyWaiting());
  EXPECT_EQ(backend_->ReadKey(), 0x011B);
  EXPECT_FALSE(backend_->KeyWaiting()) << "a scan must not see an abort";
}

TEST_F(HeadlessBackendTest, AnOpenEmptyInputHasNothingWaiting) {
  Input("", false);
  EXPECT_FALSE(backend_->KeyWaiting());
}

TEST_F(HeadlessBackendTest, TheScreenNeedsNoTerminal) {
  Input("", true);
  EXPECT_TRUE(backend_->OpenScreen());
  backend_->Present(true);
  backend_->SetCursor(true, 3, 4);
  backend_->Bell();
  backend_->CloseScreen();
  EXPECT_FALSE(backend_->FewColours());
}

TEST_F(HeadlessBackendTest, StandardOutputIsWrittenAsIs) {
  // Text still buffered in stdout could otherwise be flushed into the temporary file.
  std::fflush(stdout);
  char path[] = "/tmp/vdx-headless-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const int savedStdout = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  backend_->WriteStdout(std::string("line one\r\n\x1b[0m", 14));
  const bool terminal = backend_->StdoutIsTerminal();
  // Restored before the expectations, so that a failure message reaches the real standard output.
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);

  char text[64] = {};
  // The write moved the offset that both descriptors share, so the read names offset 0.
  const ssize_t n = pread(file, text, sizeof text, 0);
  close(file);
  unlink(path);
  EXPECT_EQ(std::string(text, n > 0 ? n : 0), std::string("line one\r\n\x1b[0m", 14));
  EXPECT_FALSE(terminal);
}

}  // namespace
}  // namespace vdx
