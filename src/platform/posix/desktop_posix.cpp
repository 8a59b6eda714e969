// The Linux platform's desktop side: the folder question (the desktop's
// folder dialog, or an answer typed or piped in), folders given on the
// command line, and the file manager.
#include "platform/posix/posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "messages.h"
#include "platform/gtk/desktop.h"
#include "platform/posix/posix_internal.h"

namespace bookcull {

namespace {

// The first line of standard input, without its line break; empty at end of
// input.
std::string read_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

// The current folder, or empty text when it cannot be told (it was removed,
// or a folder above it cannot be read).
std::string current_folder() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool stdin_is_pipe_or_file() {
  struct stat st;
  return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `word` as a shell reads it, when it is one word made of quoted parts and
// escaped characters; nothing when it is not (two words, an open quote).
std::optional<std::string> unquoted_word(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '\'') {
      const std::size_t end = word.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out += word.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == word.size()) return std::nullopt;
        if (word[i] == '"') break;
        // Inside double quotes a backslash escapes only these.
        const bool escape = word[i] == '\\' && i + 1 < word.size() &&
                            std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos;
        if (escape) ++i;
        out += word[i];
      }
    } else if (c == '\\') {
      if (++i == word.size()) return std::nullopt;
      out += word[i];
    } else if (is_blank(c)) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string tidy_answer(std::string_view answer, std::string_view cwd) {
  if (answer.ends_with('\r')) answer.remove_suffix(1);
  return tidy_argument(answer, cwd);
}

std::string tidy_argument(std::string_view answer, std::string_view cwd) {
  if (answer.empty()) return {};
  std::string joined;
  if (answer.front() != '/') {
    joined.assign(cwd);
    joined += '/';
  }
  joined += answer;

  std::string tidy;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + start, end - start);
    if (!part.empty() && part != ".") {
      tidy += '/';
      tidy += part;
    }
    start = end + 1;
  }
  return tidy.empty() ? "/" : tidy;
}

std::string typed_answer(std::string_view typed, std::string_view home) {
  std::string_view word = typed;
  while (!word.empty() && is_blank(word.back())) word.remove_suffix(1);
  if (word.starts_with('\'') || word.starts_with('"')) {
    if (auto unquoted = unquoted_word(word)) return *std::move(unquoted);
    return std::string(typed);
  }
  if (!home.empty() && (typed == "~" || typed.starts_with("~/"))) {
    std::string expanded(home);
    expanded += typed.substr(1);
    return expanded;
  }
  return std::string(typed);
}

folder_answer_result posix_platform::folder_answer() {
  // Scripts answer through a pipe or a file; people through the desktop's
  // dialog, or on the terminal when there is no desktop.
  std::string answer;
  if (stdin_is_pipe_or_file()) {
    answer = read_line();
  } else if (!desktop_pick_folder(answer)) {
    std::cerr << messages::kPrompt << std::flush;
    answer = typed_answer(read_line(), home_folder());
  }
  // The line end of a file written on Windows; a folder on the command
  // line keeps it.
  if (answer.ends_with('\r')) answer.pop_back();
  return tidy_folder(answer);
}

void posix_platform::open_folder_window(const std::string& path) {
  // What is started for the window must not inherit an ignored SIGPIPE.
  std::signal(SIGPIPE, SIG_DFL);
  desktop_open_folder(path);
}

folder_answer_result posix_platform::tidy_folder(const std::string& given) {
  // Relative to a current folder that cannot be told, an answer names no
  // folder: taking it as relative to anything else would tidy another one.
  if (given.empty() || given.front() == '/') return {tidy_argument(given, ""), false};
  const std::string cwd = current_folder();
  if (cwd.empty()) return {given, true};
  return {tidy_argument(given, cwd), false};
}

}  // namespace bookcull
