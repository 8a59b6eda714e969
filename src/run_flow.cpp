#include "run_flow.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "content.h"
#include "folders.h"
#include "grouping.h"
#include "keeper.h"
#include "messages.h"
#include "plan.h"
#include "records.h"
#include "removal.h"
#include "scan.h"
#include "similar_stage.h"
#include "util/text.h"
#include "util/work_pool.h"

namespace bookcull {
namespace {

using namespace messages;

// Folders shown in the file manager at the end, at most.
constexpr std::size_t kWindowsAtMost = 5;
// Threads that may be added to read books while each read waits on a share.
constexpr std::size_t kReadersOnAShare = 32;

// "1.4 GB": `bytes` for a person, in steps of 1000.
std::string readable_size(std::uint64_t bytes) {
  static constexpr const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// What the removal did, on standard error: for a preview what a run would
// delete; for a run what went, what stayed and why, and what stopped it.
// `trash`: a preview's run would move to the trash.
void report_summary(platform& os, removal_action action, const removal_report& report, bool trash = false) {
  const stop why = report.unrecorded ? stop::output : report.interrupted ? stop::interrupt : stop::none;
  const std::string size = readable_size(report.bytes);
  if (action == removal_action::preview) {
    os.print_error(preview_summary(why, report.sets, report.files, size, trash));
    return;
  }
  trash = action == removal_action::trash;
  os.print_error(removed_summary(trash, report.files, size));
  if (report.not_removed + report.folder_replaced + report.group_kept + report.changed_since_read > 0) {
    os.print_error(stayed_summary(trash, report.not_removed, report.folder_replaced, report.group_kept,
                                  report.changed_since_read));
  }
  if (why != stop::none) os.print_error(stopped_summary(why, report.left));
}

// Tidies and walks one chosen folder into the library; tells the reporter
// why it cannot. Returns whether it was walked (or had been already).
bool walk_root(scan_state& scan, const folder_answer_result& answer) {
  if (answer.unusable) {
    scan.out->tell(
        {.what = event::kind::root_unlistable, .path = answer.folder, .root = root_problem::no_working_folder});
    return false;
  }
  const std::string root = answer.folder + '/';
  const scan_result scanned = scan_tree(scan, root);
  if (scanned == scan_result::done || scanned == scan_result::walked) return true;
  // Named as it was tidied: a root keeps its own separator ("/", "C:/").
  if (scanned == scan_result::guarded) {
    scan.out->tell({.what = event::kind::root_unlistable, .path = answer.folder, .root = root_problem::guarded});
    return false;
  }
  const std::string_view words = failure_words(scan.why.kind);
  scan.out->tell({.what = event::kind::root_unlistable,
                  .path = answer.folder,
                  .root = root_problem::unreadable,
                  .why = words.empty() ? std::string_view(scan.why.message) : words});
  return false;
}

// The identities of the folders `roots` that can be opened.
std::vector<file_id> root_ids(platform& os, const std::vector<folder_answer_result>& roots) {
  std::vector<file_id> ids;
  for (const folder_answer_result& root : roots) {
    if (root.unusable || root.folder.empty()) continue;
    file_id id;
    if (const result<folder_handle> opened = os.open_folder({}, root.folder + '/', id)) {
      ids.push_back(id);
      os.close_folder(*opened);
    }
  }
  return ids;
}

// Shows the folders in the file manager: the first few, and says how many
// more there were.
void open_windows(platform& os, const std::vector<std::string>& folders) {
  for (std::size_t k = 0; k < folders.size() && k < kWindowsAtMost; ++k) os.open_folder_window(folders[k]);
  if (folders.size() > kWindowsAtMost) {
    os.print_error(more_not_opened(folders.size() - kWindowsAtMost));
  }
}

// Whether `answer` says yes: "y", "yes" or "是", in any case, blanks
// around it left out.
bool says_yes(std::string_view answer) {
  const auto blank_at = [&answer](bool front) {
    const std::string_view end = front ? answer.substr(0, 3) : answer.substr(answer.size() < 3 ? 0 : answer.size() - 3);
    if (end == "\u3000") return std::size_t{3};  // a full-width blank
    const char c = front ? answer.front() : answer.back();
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' ? std::size_t{1} : std::size_t{0};
  };
  while (!answer.empty() && blank_at(true) != 0) answer.remove_prefix(blank_at(true));
  while (!answer.empty() && blank_at(false) != 0) answer.remove_suffix(blank_at(false));
  return same_ignoring_ascii_case(answer, "y") || same_ignoring_ascii_case(answer, "yes") || answer == kYes;
}

// Asks on the terminal whether the files the preview listed are to go.
bool confirmed(platform& os, bool trash, const removal_report& listed) {
  const std::string question = confirm_question(trash, listed.files, readable_size(listed.bytes));
  const std::optional<std::string> answer = os.ask(question);
  return answer && says_yes(*answer);
}

// Leaves in each set of `plan` only the members to go that are in
// `listed`, in their order.
void keep_only(removal_plan& plan, const std::vector<const file_entry*>& listed) {
  const std::unordered_set<const file_entry*> wanted(listed.begin(), listed.end());
  for (set_plan& set : plan.sets) {
    std::erase_if(set.goes, [&wanted](const planned_file& member) { return !wanted.contains(member.entry); });
  }
}

// What a run's exit status is made of, gathered as it goes.
struct run_outcome {
  bool unwalked = false;         // a folder could not be walked, or something in one was passed over or not listed
  bool content_trouble = false;  // something could not be read or looked at to compare contents
  removal_report removal;        // what the (last) removal did; none at all when nothing was to go
  bool declined = false;         // the question of -i was answered no: nothing was done, as asked
};

// 0 when all went well, or nothing was done because the person said no;
// 1 when something could not be walked, read, checked or done, or the
// removal was stopped.
int exit_status(const run_outcome& run) {
  if (run.declined) return 0;
  const removal_report& removal = run.removal;
  return run.unwalked || run.content_trouble || removal.trouble || removal.interrupted || removal.unrecorded ? 1 : 0;
}

// One run up to its last line and the opened folders.
run_outcome run_stages(platform& os, const format_table& formats, const run_options& chosen, const book_rules* books) {
  library files;
  // What happens is told as the fixed lines, or as JSON Lines.
  line_reporter lines(os, chosen.trash);
  json_reporter json(os);
  reporter& out = chosen.json ? static_cast<reporter&>(json) : lines;
  // With -i the preview comes first, and then, once confirmed, exactly
  // the files it listed go, each checked again.
  const removal_action action = chosen.dry_run || chosen.interactive ? removal_action::preview
                                : chosen.trash                       ? removal_action::trash
                                                                     : removal_action::remove;
  // With nothing to delete, the congratulating line (and the summary).
  const auto nothing_to_do = [&] {
    out.tell({.what = event::kind::no_duplicates});
    out.tell({.what = event::kind::summary, .action = action});
  };
  scan_state scan(os, files);
  scan.out = &out;
  if (chosen.books_only) scan.formats_only = &formats;
  const name_filter excluded{chosen.exclude, os.names_ignore_case()};
  if (!excluded.patterns.empty()) scan.excluded = &excluded;
  // The folders to tidy: those on the command line, which are the answer
  // (nothing is asked or read), or the one asked for.
  std::vector<folder_answer_result> answers;
  if (chosen.folders.empty()) {
    answers.push_back(os.folder_answer());
    if (answers.back().folder.empty() && !answers.back().unusable) answers.clear();  // cancelled
  } else {
    for (const std::string& given : chosen.folders) answers.push_back(os.tidy_folder(given));
  }
  // Walked in the order given, each once: the first found of equal names
  // is the first of its group, so the folder given first wins ties. The
  // kept libraries come first, so that every folder in one is known as
  // kept, however else it is reached.
  run_outcome outcome;
  std::vector<folder_answer_result> kept;
  for (const std::string& given : chosen.keep) kept.push_back(os.tidy_folder(given));
  if (!answers.empty()) {
    scan.guarded = os.guarded_folders();
    scan.trash = os.trash_folders();
    scan.kept_roots = root_ids(os, kept);
    scan.tidied_roots = root_ids(os, answers);
    scan.root_role = folder_role::kept;
    for (const folder_answer_result& library : kept) outcome.unwalked |= !walk_root(scan, library);
    scan.root_role = folder_role::tidied;
  }
  std::vector<std::string> walked;
  for (const folder_answer_result& answer : answers) {
    if (walk_root(scan, answer)) {
      const std::string root = answer.folder + '/';
      if (std::find(walked.begin(), walked.end(), root) == walked.end()) walked.push_back(root);
    } else {
      outcome.unwalked = true;
    }
  }
  // Not one folder to tidy could be walked: nothing to do.
  if (!answers.empty() && walked.empty()) return outcome;
  files.root = walked.empty() ? std::string() : walked.front();
  // The folders are shown at the end unless told otherwise; a preview
  // changes nothing, so there is nothing to look at.
  if (chosen.no_open || chosen.dry_run) walked.clear();
  // Something was passed over or could not be listed: the run goes on, but
  // does not say all is well.
  if (scan.passed_over || scan.unlisted) outcome.unwalked = true;

  // The walk is over: the folders it has been to are known no more.
  scan.seen_folders.clear();
  // Grouped by names, then joined through what each matcher that ran found.
  std::vector<duplicate_group> groups = group_duplicates(files.entries);
  match_facts facts;
  // With contents compared, or books' own bytes read, the folders are
  // opened once for that and the removal.
  std::optional<folder_cache> folders;
  // The threads that read files with -c and -s: the processors but the
  // caller's own, which works too; more (-s) while reads wait on a share.
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const bool reading = os.reads_in_parallel() && (chosen.content || chosen.similar);
  work_pool readers(reading ? processors - 1 + kReadersOnAShare : 0);
  for (std::size_t started = 0; reading && started < processors - 1 && readers.grow(); ++started) {
  }
  content_result content;
  if (chosen.content) {
    folders.emplace(os, os, files.folders);
    content = compare_contents(os, os, *folders, files, readers);
    facts.contents = &content;
    outcome.content_trouble = content.trouble;
  }
  if (facts.contents) groups = join_groups(files.entries, groups, same_bytes_sets(*facts.contents));

  // Every keeper is chosen before anything is deleted, by the rule of the
  // matchers that ran.
  removal_plan plan =
      groups.empty() ? removal_plan{.files = &files} : plan_keepers(std::move(groups), files, formats, facts);
  // The books that seem one under other names, found after the usual sets:
  // listed after the usual lines, or asked about with -i.
  similar_found similar;
  const bool similar_wanted = chosen.similar && books != nullptr;
  if (similar_wanted) {
    if (!folders) folders.emplace(os, os, files.folders);
    similar = find_similar_books(os, os, *folders, readers, files, formats, &plan, *books);
  }
  if (folders) plan.folders = &*folders;
  os.end_progress();
  const auto review = [&](bool ask) {
    if (!similar_wanted) return similar_choice{};
    similar_choice choice = review_similar(os, os, out, *folders, readers, files, formats, similar, *books, ask);
    outcome.content_trouble = outcome.content_trouble || (folders && folders->trouble());
    return choice;
  };
  // A set that lies wholly in kept libraries has nothing left to do.
  const auto nothing_left = [&plan] {
    return std::all_of(plan.sets.begin(), plan.sets.end(),
                       [](const set_plan& set) { return set.goes.empty() && set.beside.empty(); });
  };
  removal_report& report = outcome.removal;
  if (nothing_left()) {
    nothing_to_do();
  } else {
    os.hold_interrupts();
    // Every file is held to what was first seen of it: by the comparison of
    // contents, or, for the run a question confirms, by its preview.
    report = remove(os, plan, action, out);
    os.end_progress();
    report_summary(os, action, report, chosen.trash);
    if (report.interrupted || report.unrecorded) return outcome;  // stopped: the folders are not shown
  }
  // What the person chose of the books that seem one joins the plan, and
  // the preview lists it all again right before the one question.
  const similar_choice choice = review(chosen.interactive);
  if (chosen.interactive && !choice.sets.empty()) {
    plan.sets.insert(plan.sets.end(), choice.sets.begin(), choice.sets.end());
    os.hold_interrupts();
    const bool seen_wrong = report.trouble;
    report = remove(os, plan, action, out);
    os.end_progress();
    report_summary(os, action, report, chosen.trash);
    report.trouble = report.trouble || seen_wrong;
    if (report.interrupted || report.unrecorded) return outcome;
  }
  if (chosen.interactive && !report.gone.empty()) {
    if (!confirmed(os, chosen.trash, report)) {
      outcome.declined = true;
      return outcome;
    }
    keep_only(plan, report.gone);
    // What the preview found wrong stays wrong: those files are not listed.
    const bool seen_wrong = report.trouble;
    const removal_action confirmed_action = chosen.trash ? removal_action::trash : removal_action::remove;
    report = remove(os, plan, confirmed_action, out);
    os.end_progress();
    report_summary(os, confirmed_action, report);
    report.trouble = report.trouble || seen_wrong;
  }
  // Stopped: the folders are not shown.
  if (!report.interrupted && !report.unrecorded) open_windows(os, walked);
  return outcome;
}

}  // namespace

int run(platform& os, const format_table& formats, const run_options& chosen, const book_rules* books) {
  const run_outcome outcome = run_stages(os, formats, chosen, books);
  // Ended as the interrupt would have ended it, once its file is done.
  if (outcome.removal.interrupted) os.end_for_interrupt();
  os.finish();
  return exit_status(outcome);
}

}  // namespace bookcull
