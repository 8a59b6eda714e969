/*
 * Program entry: picks the build's format preference table (mobi first when BOOKCULL_MOBI_FIRST is
 * set, epub first otherwise) and the platform's command-line rules, creates the system platform,
 * and passes the arguments to run_command_line(), whose result becomes the exit status. On
 * Windows, the wide arguments are first converted to UTF-8.
 */
#include <string>
#include <vector>

#include "book_rules.h"
#include "command_line.h"
#include "keeper.h"
#include "platform/system.h"

#ifdef _WIN32
#include "platform/portable/windows_paths.h"
#endif

namespace {

int bookcull_main(const std::vector<std::string>& arguments) {
#if BOOKCULL_MOBI_FIRST
  const auto& formats = bookcull::mobi_first_formats;
#else
  const auto& formats = bookcull::epub_first_formats;
#endif
  const auto os = bookcull::make_system_platform();
#ifdef _WIN32
  // A Windows user writes switches as "/n" and folders with '\'.
  constexpr auto rules = bookcull::command_line_rules::windows;
#else
  constexpr auto rules = bookcull::command_line_rules::posix;
#endif
  return bookcull::run_command_line(*os, arguments, formats, rules, &bookcull::program_book_rules());
}

}  // namespace

#ifdef _WIN32
// The wide command line, converted like every other name.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    // wchar_t is 16 bits on Windows, so each argument can be read as UTF-16 in place.
    arguments.push_back(bookcull::utf8_from_utf16(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return bookcull_main(arguments);
}
#else
// argv[0] is kept, so arguments[0] is the program name, as on Windows.
int main(int argc, char** argv) { return bookcull_main(std::vector<std::string>(argv, argv + argc)); }
#endif
