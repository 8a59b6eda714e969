// How a Windows user's command line is read besides the program's own
// options: "/n" and "/?" are how switches are written there, and cmd and
// PowerShell hand over "C:\My Books\" with its closing quote escaped. Plain
// text work, tested on any system.
#pragma once

#include <string>
#include <string_view>

namespace bookcull {

struct windows_argument {
  enum class kind {
    plain,           // nothing of the kind: a folder, a value
    help_switch,     // "/?": the help
    option_switch,   // "/n", "/N", "/nt": a switch whose letters are all options; `meant` is "-n", "-nt"
    unknown_switch,  // "/q", "/nq": '/' and one or two letters, not all of them options
    quoted,          // holds a '"': what the C runtime leaves of "C:\My Books\" and what followed it
  } what = kind::plain;
  std::string meant;
};

// What `argument` is, where `option_letters` are the program's short
// options ("ntbcihVkxp"). A switch is '/' and one or two ASCII letters,
// taken in either case ("/N" is "-n") as Windows programs take them. Not
// for an argument after "--", which is a folder whatever its shape.
windows_argument read_windows_argument(std::string_view argument, std::string_view option_letters);

}  // namespace bookcull
