#include "command_line.h"

#include <algorithm>

#include "folders.h"

#include "messages.h"
#include "options.h"
#include "run_flow.h"
#include "util/text.h"

namespace bookcull {
namespace {

// A folder given on the command line, as the system finds it.
struct placed_folder {
  bool opened = false;
  failure why;                 // when it could not be opened or listed
  bool too_large = false;      // the whole system, a home folder, a made-up file system
  std::vector<file_id> lying;  // its identity, then those of the folders that really hold it
};

// Opens `given` as the run would, and looks at where it lies; with
// `listed`, also lists it, as the walk will.
placed_folder place(platform& os, const std::string& given, const std::vector<file_id>& guarded, bool listed) {
  placed_folder placed;
  const folder_answer_result tidy = os.tidy_folder(given);
  if (tidy.unusable || tidy.folder.empty()) return placed;
  file_id id;
  const result<folder_handle> opened = os.open_folder({}, tidy.folder + '/', id);
  if (!opened) {
    placed.why = opened.error();
    return placed;
  }
  const folder_handle handle = *opened;
  folder_listing listing;
  if (const result<void> read = listed ? os.list_folder(handle, listing) : result<void>{}; !read) {
    placed.why = read.error();
  } else {
    placed.opened = true;
    placed.too_large = holds(guarded, id) || os.virtual_file_system(handle);
    placed.lying.push_back(id);
    if (!os.folders_above(handle, placed.lying)) placed.lying.resize(1);
  }
  os.close_folder(handle);
  return placed;
}

// What the command line asks that this system cannot give, or that
// contradicts itself once the folders are looked at: a problem for a usage
// error, or nothing. A kept library must be there to be walked, and be no
// folder to tidy, nor hold one, nor lie in one, whatever way each was
// named (compared by identity, links and aliases resolved).
std::string problem_with(platform& os, const run_options& chosen) {
  if (!chosen.keep.empty()) {
    const std::vector<file_id> guarded = os.guarded_folders();
    std::vector<placed_folder> kept;
    for (const std::string& given : chosen.keep) {
      placed_folder& placed = kept.emplace_back(place(os, given, guarded, true));
      if (!placed.opened) {
        const std::string_view words = failure_words(placed.why.kind);
        return messages::kept_unusable(printable(given), words.empty() ? placed.why.message : words);
      }
      if (placed.too_large) return messages::kept_too_large(printable(given));
    }
    for (const std::string& folder : chosen.folders) {
      const placed_folder tidied = place(os, folder, {}, false);
      if (!tidied.opened) continue;  // the run says why it cannot be walked
      for (std::size_t k = 0; k < kept.size(); ++k) {
        const file_id& kept_id = kept[k].lying.front();
        if (holds(tidied.lying, kept_id) || holds(kept[k].lying, tidied.lying.front())) {
          return messages::kept_overlaps(printable(chosen.keep[k]), printable(folder));
        }
      }
    }
  }
  if (chosen.interactive && !os.can_ask()) return messages::kNoTerminal;
  return {};
}

}  // namespace

int run_command_line(platform& os, const std::vector<std::string>& arguments, const format_table& table,
                     command_line_rules rules, const book_rules* books) {
  const std::string program = program_name(arguments.empty() ? std::string_view() : arguments.front());
  parsed_command_line parsed = parse_options(
      arguments.empty() ? arguments : std::vector<std::string>(arguments.begin() + 1, arguments.end()), table, rules);
  if (parsed.kind == command_kind::run) {
    if (std::string problem = problem_with(os, parsed.chosen); !problem.empty()) {
      parsed.kind = command_kind::usage_error;
      parsed.problem = std::move(problem);
    }
  }
  switch (parsed.kind) {
    case command_kind::help:
      for (const std::string& line : help_lines(program, table)) os.print_line(line);
      return 0;
    case command_kind::version: os.print_line(version_line(table)); return 0;
    case command_kind::usage_error: os.print_error(usage_error_line(program, parsed.problem)); return 2;
    case command_kind::run: break;
  }
  // The table asked for rules this run; help and version name the build's.
  return run(os, parsed.chosen.prefer ? *parsed.chosen.prefer : table, parsed.chosen, books);
}

}  // namespace bookcull
