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
      {u"x.pdf", true},      {u"红楼梦 (脂评本).epub", true},
      {u"...", true},        {u". ", true},
      {u"x.pdf ", true},     {u".隐藏", true},
      {u"", false},          {u".", false},
      {u"..", false},        {u"a\\x.pdf", false},  // the file x.pdf in the folder a
      {u"..\\x.pdf", false}, {u"\\x.pdf", false},
      {u"a/x.pdf", false},   {u"x.pdf:hidden", false},  // a stream of x.pdf
      {u"C:", false},        {std::u16string(u"x.pdf\0.epub", 11), false},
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

TEST(WindowsRules, EveryNameSurrogateIsALink) {
  // A reparse point that stands for another name is a link, whatever made
  // it; one that is the file or folder it looks like is not.
  const struct {
    std::uint32_t tag;
    bool link;
    const char* what;
  } cases[] = {
      {0xA000000C, true, "a symbolic link"},
      {0xA0000003, true, "a junction"},
      {0xA000001D, true, "a WSL symbolic link"},
      {0xA0000019, true, "a global reparse point of a silo"},
      {0xA0000027, true, "a link of a container's file system"},
      {0x8000001B, true, "an app-execution alias"},
      {0x9000001A, false, "a cloud file placeholder"},
      {0x9000101A, false, "a cloud file placeholder of another kind"},
      {0x80000013, false, "a deduplicated file"},
      {0x80000023, false, "an AF_UNIX socket"},
      {0x80000014, false, "an NFS special file"},
      {0x8000001E, false, "a WSL FIFO"},
      {0x00000000, false, "no tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(is_link_reparse_tag(c.tag), c.link) << c.what;
}

TEST(WindowsRules, SystemFilesAndHiddenSystemFoldersTakeNoPart) {
  constexpr std::uint32_t readonly = 0x1, hidden = 0x2, system = 0x4, folder = 0x10, archive = 0x20, reparse = 0x400;
  const struct {
    std::uint32_t attributes;
    bool part;
    const char* what;
  } cases[] = {
      {0, true, "a file"},
      {archive | readonly, true, "a read-only file"},
      {archive | hidden, true, "a hidden file"},
      {archive | system, false, "a system file"},
      {archive | hidden | system, false, "desktop.ini"},
      {folder, true, "a folder"},
      {folder | hidden, true, "a hidden folder"},
      {folder | system, true, "a folder with an icon of its own"},
      {folder | readonly, true, "a read-only folder (customized)"},
      {folder | hidden | system, false, "$RECYCLE.BIN, System Volume Information"},
      {folder | hidden | system | reparse, false, "a profile's compatibility junction"},
      {folder | hidden | system | readonly | archive, false, "a hidden system folder with more"},
  };
  for (const auto& c : cases) EXPECT_EQ(takes_part(c.attributes), c.part) << c.what;
}

TEST(WindowsRules, OnlyASharingViolationIsTriedAgainAndOnlyAFewTimes) {
  constexpr std::uint32_t sharing = 0xC0000043;
  const struct {
    std::uint32_t status;
    int failures;
    bool again;
  } cases[] = {
      {sharing, 1, true},      // after the first try
      {sharing, 5, true},      // after the fifth
      {sharing, 6, false},     // about half a second in all
      {sharing, 100, false},   // never more
      {0xC0000022, 1, false},  // STATUS_ACCESS_DENIED
      {0xC0000034, 1, false},  // STATUS_OBJECT_NAME_NOT_FOUND
      {0xC0000056, 1, false},  // STATUS_DELETE_PENDING: going anyway
      {0xC0000121, 1, false},  // STATUS_CANNOT_DELETE
      {0xC00000BA, 1, false},  // STATUS_FILE_IS_A_DIRECTORY
  };
  for (const auto& c : cases) {
    EXPECT_EQ(try_open_again(c.status, c.failures), c.again) << std::hex << c.status << " after " << c.failures;
  }
}

TEST(WindowsRules, AReadOnlyFileThatTheNewerDeletionRefusesHasItsAttributeCleared) {
  const struct {
    std::uint32_t error;
    bool read_only;
    forced_delete_step step;
  } cases[] = {
      {87, true, forced_delete_step::older_way},       // the flag is unknown to this system
      {1, false, forced_delete_step::older_way},       // or to this file system
      {50, true, forced_delete_step::older_way},       // ERROR_NOT_SUPPORTED
      {120, true, forced_delete_step::older_way},      // ERROR_CALL_NOT_IMPLEMENTED
      {5, true, forced_delete_step::clear_read_only},  // taken, and the flag dropped
      {5, false, forced_delete_step::give_up},         // no right to delete it
      {32, true, forced_delete_step::give_up},         // held by another program
      {2, true, forced_delete_step::give_up},          // gone
      {145, false, forced_delete_step::give_up},       // a folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(after_forced_delete_failed(c.error, c.read_only), c.step) << c.error << (c.read_only ? " read-only" : "");
  }
}

TEST(WindowsRules, OnlyAFixedDriveWhoseBinAnswersTakesFilesToTheRecycleBin) {
  constexpr std::int32_t ok = 0, s_false = 1;
  constexpr auto fail = static_cast<std::int32_t>(0x80004005), not_implemented = static_cast<std::int32_t>(0x80004001),
                 no_path = static_cast<std::int32_t>(0x80070003);
  const struct {
    std::uint32_t drive_type;
    std::int32_t query;
    bool usable;
    const char* what;
  } cases[] = {
      {3, ok, true, "a fixed drive"},
      {3, s_false, true, "a fixed drive, the query with nothing to say"},
      {3, fail, false, "a fixed drive whose bin is turned off or broken"},
      {3, not_implemented, false, "a fixed drive without a bin"},
      {3, no_path, false, "a fixed drive that the query cannot find"},
      {2, ok, false, "a removable drive: an e-reader, an SD card, a USB stick"},
      {4, ok, false, "a network share"},
      {5, ok, false, "a CD or DVD"},
      {6, ok, false, "a RAM disk"},
      {0, ok, false, "a drive of unknown type"},
      {1, ok, false, "no such root"},
  };
  for (const auto& c : cases) EXPECT_EQ(recycle_bin_usable(c.drive_type, c.query), c.usable) << c.what;
}

TEST(WindowsRules, AFolderThatCannotBeUsedSaysWhy) {
  const struct {
    std::uint32_t error;
    failure_kind kind;
  } cases[] = {
      {2, failure_kind::missing},         // ERROR_FILE_NOT_FOUND
      {3, failure_kind::missing},         // ERROR_PATH_NOT_FOUND: a folder on the way is not there
      {15, failure_kind::missing},        // ERROR_INVALID_DRIVE: no such drive letter
      {53, failure_kind::missing},        // ERROR_BAD_NETPATH: no such server
      {67, failure_kind::missing},        // ERROR_BAD_NET_NAME: no such share
      {267, failure_kind::not_a_folder},  // ERROR_DIRECTORY: a file given as the folder
      {5, failure_kind::denied},          // ERROR_ACCESS_DENIED
      {1314, failure_kind::denied},       // ERROR_PRIVILEGE_NOT_HELD
      {21, failure_kind::other},          // ERROR_NOT_READY: a card reader without a card
      {32, failure_kind::other},          // ERROR_SHARING_VIOLATION
      {123, failure_kind::other},         // ERROR_INVALID_NAME
      {1920, failure_kind::other},        // ERROR_CANT_ACCESS_FILE
  };
  for (const auto& c : cases) EXPECT_EQ(failure_kind_of(c.error), c.kind) << c.error;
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
