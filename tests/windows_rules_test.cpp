// The Windows platform's decisions that need no Windows to test.
#include <gtest/gtest.h>

#include "platform/portable/windows_paths.h"
#include "platform/portable/windows_rules.h"

namespace bookcull {
namespace {

TEST(WindowsRules, OnlyANameOfOneEntryIsOpenedRelativeToItsFolder) {
  const struct {
    std::u16string name;
    bool plain;
  } cases[] = {
      {u"x.pdf", true},
      {u"红楼梦 (脂评本).epub", true},
      {u"...", true},
      {u". ", true},
      {u"x.pdf ", true},
      {u".隐藏", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"a\\x.pdf", false},  // the file x.pdf in the folder a
      {u"..\\x.pdf", false},
      {u"\\x.pdf", false},
      {u"a/x.pdf", false},
      {u"x.pdf:hidden", false},  // a stream of x.pdf
      {u"C:", false},
      {std::u16string(u"x.pdf\0.epub", 11), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_name(c.name), c.plain) << utf8_from_utf16(c.name);
}

TEST(WindowsRules, ARelativeAnswerWithoutACurrentFolderIsNeverTakenAsAbsolute) {
  // With no current folder, the answer is tidied against nothing; what it
  // gives must not pass for a folder that can be opened.
  const auto no_drive_folder = [](char) { return std::string(); };
  const struct {
    std::string answer;
    bool absolute;
  } cases[] = {
      {"books", false},
      {".", false},
      {".\\books\\", false},
      {"..\\books", false},
      {"\\books", false},  // the current drive's root
      {"/books", false},
      {"D:\\books", true},
      {"d:/", true},
      {"\"D:\\books\"", true},
      {"\\\\server\\share\\books", true},
      {"\\\\?\\D:\\books", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_windows_absolute(tidy_windows_answer(c.answer, "", no_drive_folder)), c.absolute) << c.answer;
  }
  EXPECT_FALSE(is_windows_absolute(""));
  EXPECT_FALSE(is_windows_absolute("C:"));
  EXPECT_FALSE(is_windows_absolute("///x"));
  EXPECT_FALSE(is_windows_absolute("1:/x"));
}

TEST(WindowsRules, OnlySymbolicLinksAndJunctionsAreLinks) {
  EXPECT_TRUE(is_link_reparse_tag(0xA000000C));   // a symbolic link
  EXPECT_TRUE(is_link_reparse_tag(0xA0000003));   // a junction
  EXPECT_FALSE(is_link_reparse_tag(0x9000001A));  // a cloud file placeholder
  EXPECT_FALSE(is_link_reparse_tag(0x80000013));  // a deduplicated file
  EXPECT_FALSE(is_link_reparse_tag(0x80000023));  // an AF_UNIX socket
}

TEST(WindowsRules, OnlyAnUnknownCallOrFlagLetsAnOlderWayBeTried) {
  const struct {
    std::uint32_t error;
    bool unsupported;
  } cases[] = {
      {87, true},    // ERROR_INVALID_PARAMETER: an information class or flag this system lacks
      {1, true},     // ERROR_INVALID_FUNCTION: the file system lacks it
      {50, true},    // ERROR_NOT_SUPPORTED
      {120, true},   // ERROR_CALL_NOT_IMPLEMENTED
      {5, false},    // ERROR_ACCESS_DENIED: a read-only file, no right to delete
      {32, false},   // ERROR_SHARING_VIOLATION
      {2, false},    // ERROR_FILE_NOT_FOUND
      {145, false},  // ERROR_DIR_NOT_EMPTY
      {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_unsupported_call(c.error), c.unsupported) << c.error;
}

TEST(WindowsRules, CtrlCCtrlBreakAndAClosingConsoleAreHeld) {
  EXPECT_EQ(on_console_event(0), console_event_action::note);           // CTRL_C_EVENT
  EXPECT_EQ(on_console_event(1), console_event_action::note);           // CTRL_BREAK_EVENT
  EXPECT_EQ(on_console_event(2), console_event_action::note_and_wait);  // CTRL_CLOSE_EVENT
  EXPECT_EQ(on_console_event(5), console_event_action::pass_on);        // CTRL_LOGOFF_EVENT
  EXPECT_EQ(on_console_event(6), console_event_action::pass_on);        // CTRL_SHUTDOWN_EVENT
}

}  // namespace
}  // namespace bookcull
