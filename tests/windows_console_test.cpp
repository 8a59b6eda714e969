// The decision whether a Windows run ends by waiting for Enter, which needs
// no Windows to test.
#include <gtest/gtest.h>

#include "platform/portable/windows_console.h"

namespace bookcull {
namespace {

TEST(WindowsConsole, OnlyAWindowOfItsOwnWaitsForEnter) {
  // Each case gives the console's process count, whether the input and output handles are
  // consoles, and the expected answer. In this table only a count of 1 with both handles being
  // consoles waits.
  const struct {
    const char* how;
    unsigned long processes;
    bool input_console;
    bool output_console;
    bool waits;
  } cases[] = {
      {"double-clicked", 1, true, true, true},
      {"from cmd or PowerShell", 2, true, true, false},
      {"from a script in cmd", 3, true, true, false},
      {"no console at all", 0, false, false, false},
      {"console count unknown, handles look like a console", 0, true, true, false},
      {"own window, answer piped in", 1, false, true, false},
      {"own window, lines redirected to a file", 1, true, false, false},
      {"own window, both redirected", 1, false, false, false},
      {"from cmd, both redirected", 2, false, false, false},
  };
  // The description names the failing case in the test output.
  for (const auto& c : cases) {
    EXPECT_EQ(wait_for_enter_at_end(c.processes, c.input_console, c.output_console), c.waits) << c.how;
  }
}

}  // namespace
}  // namespace bookcull
