// The terminal backend needs a terminal for most of what it does; those parts
// are checked through tmux. What it tells before it takes the screen is
// checked here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/backend.h"
#include "platform/host/bios.h"
#include "platform/host/process.h"
#include "platform/testing/test_backend.h"

namespace vdx {
namespace {

class TerminalTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* term = std::getenv("TERM")) savedTerm_ = term;
  }
  void TearDown() override {
    if (savedTerm_) {
      setenv("TERM", savedTerm_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    TestBackend::Install();
  }
  std::optional<std::string> savedTerm_;
};

TEST_F(TerminalTypeTest, FewerThanEightColoursMakeAMonochromeDisplay) {
  struct Case {
    const char* term;
    bool monochrome;
  };
  const Case cases[] = {
      {"xterm-256color", false},       {"xterm", false}, {"vt100", true}, {"dumb", true},
      {"no-such-terminal-type", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    SetActiveBackend(MakeTerminalBackend());
    EXPECT_EQ(ActiveBackend().FewColours(), c.monochrome);
    EXPECT_EQ(PlatformMonochrome(), c.monochrome);
    EXPECT_EQ((BiosEquipmentWord() & 0x30) == 0x30, c.monochrome);
  }
}

}  // namespace
}  // namespace vdx
