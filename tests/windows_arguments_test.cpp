// How a Windows user's arguments are read: switches and quotes.
#include <gtest/gtest.h>

#include "platform/portable/windows_arguments.h"

namespace bookcull {
namespace {

TEST(WindowsArguments, SwitchesNameTheOptionMeantAndQuotesAreTold) {
  using kind = windows_argument::kind;
  constexpr char letters[] = "ntbcihVkxp";
  const struct {
    const char* argument;
    kind what;
    const char* meant;
  } cases[] = {
      {"/n", kind::option_switch, "-n"},
      {"/t", kind::option_switch, "-t"},
      {"/N", kind::option_switch, "-n"},
      {"/v", kind::option_switch, "-V"},
      {"/V", kind::option_switch, "-V"},
      {"/H", kind::option_switch, "-h"},
      {"/nt", kind::option_switch, "-nt"},
      {"/Nb", kind::option_switch, "-nb"},
      {"/k", kind::option_switch, "-k"},
      {"/?", kind::help_switch, ""},
      {"/q", kind::unknown_switch, ""},
      {"/s", kind::unknown_switch, ""},
      {"/nq", kind::unknown_switch, ""},
      {"/yes", kind::plain, ""},  // longer: a folder at the drive's root
      {"/books", kind::plain, ""},
      {"/", kind::plain, ""},
      {"/1", kind::plain, ""},
      {"/n/", kind::plain, ""},
      {"/红", kind::plain, ""},
      {"/??", kind::plain, ""},
      {"-n", kind::plain, ""},
      {"n", kind::plain, ""},
      {"\\n", kind::plain, ""},
      {"", kind::plain, ""},
      {"D:\\books", kind::plain, ""},
      // What cmd hands over of "D:\My Books\" and of -k "C:\My Books\" "C:\My DL\".
      {"D:\\My Books\"", kind::quoted, ""},
      {"C:\\My Books\" C:\\My DL\"", kind::quoted, ""},
      {"\"", kind::quoted, ""},
      {"/\"", kind::quoted, ""},
  };
  for (const auto& c : cases) {
    const windows_argument read = read_windows_argument(c.argument, letters);
    EXPECT_EQ(read.what, c.what) << c.argument;
    EXPECT_EQ(read.meant, c.meant) << c.argument;
  }
}

}  // namespace
}  // namespace bookcull
