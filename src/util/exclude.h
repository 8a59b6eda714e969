// Names left out of a run (-x): shell patterns matched against a file's or
// a folder's own name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookcull {

// Whether the whole of `name` matches `pattern`, as the shell matches a
// name: '*' any run of characters (none too), '?' any one character,
// "[...]" one of the characters listed, with ranges ("[0-9]") and '!' or
// '^' first for any character not listed (a ']' first is one of them; a
// '[' without its ']' is itself). A '\' makes the character after it stand
// for itself ("\*.epub" matches the name "*.epub"; a '\' at the end is
// itself), as in the shell; everything else stands for itself. A '*', '?'
// or '[' itself may also be written "[*]", "[?]", "[[]", the one way on
// Windows, where the command line refuses a pattern with a '\' (a
// separator there). Characters are
// code points; a byte that is no UTF-8 counts as one character of its own.
// With `ignore_case`, letters match whatever their case, as Windows
// compares names (each character taken to its upper case, one for one:
// platform/portable/name_order.h).
bool name_matches(std::string_view pattern, std::string_view name, bool ignore_case);

// The patterns of one run.
struct name_filter {
  std::vector<std::string> patterns;
  bool ignore_case = false;

  // Whether `name` matches one of them.
  bool matches(std::string_view name) const;
};

}  // namespace bookcull
