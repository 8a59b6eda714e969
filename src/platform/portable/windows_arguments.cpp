/*
 * Classifies one command-line argument in Windows style, turning a slash switch made only of
 * option letters into its dash form.
 */
#include "platform/portable/windows_arguments.h"

namespace bookcull {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char other_case(char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c - 'A' + 'a'); }

}  // namespace

windows_argument read_windows_argument(std::string_view argument, std::string_view option_letters) {
  using kind = windows_argument::kind;
  // Checked first, so a quote anywhere outranks every other shape.
  if (argument.find('"') != std::string_view::npos) return {kind::quoted, {}};
  if (argument == "/?") return {kind::help_switch, {}};
  const std::string_view letters = argument.substr(argument.empty() ? 0 : 1);
  if (!argument.starts_with('/') || letters.empty() || letters.size() > 2) return {kind::plain, {}};
  for (const char c : letters) {
    if (!is_letter(c)) return {kind::plain, {}};
  }
  std::string meant = "-";
  // Exact case wins, else the other case: with letters "ntbcihVkxp", "/N" gives "-n" and "/v"
  // gives "-V".
  for (const char c : letters) {
    if (option_letters.find(c) != std::string_view::npos) {
      meant += c;
    } else if (option_letters.find(other_case(c)) != std::string_view::npos) {
      meant += other_case(c);
    } else {
      // One letter that is no option makes the whole switch unknown, so "/nq" is unknown.
      return {kind::unknown_switch, {}};
    }
  }
  return {kind::option_switch, std::move(meant)};
}

}  // namespace bookcull
