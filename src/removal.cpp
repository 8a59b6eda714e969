#include "removal.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <unordered_set>

#include "folders.h"
#include "messages.h"
#include "util/text.h"

namespace bookcull {
namespace {

using namespace messages;

// The system's words for a failure: its own message, or what its kind says;
// empty when it said nothing.
std::string words_of(const failure& why) {
  return why.message.empty() ? std::string(failure_words(why.kind)) : why.message;
}

using file_ids = std::unordered_set<file_id, file_id_hash>;

// Whether the entry leads to the file `was`, unchanged: the same file, size
// and modification time.
bool still_as(const std::optional<entry_status>& status, const file_state& was) {
  return status && status->target == was.id && status->size == was.size && status->modified == was.modified;
}

// What became of one file handed to file_remover::act_on_file().
struct file_outcome {
  bool skipped = false;  // the same file as a survivor: left alone, no line
  bool gone = false;     // it went (or, in a preview, would go)
  bool written = true;   // its line was written
  std::uint64_t bytes = 0;
  std::optional<entry_status> status;  // as it was looked at, when it was not skipped
};

// The work of one removal on single files, with what it works with taken
// once: first the survivors looked up, then for each set its keeper
// confirmed and each file to go acted on.
class file_remover {
 public:
  file_remover(file_system& os, console& lines, reporter& out, folder_cache& folders, const library& files,
               removal_action action, removal_report& report)
      : os_(os), lines_(lines), out_(out), folders_(folders), files_(files), action_(action), report_(report) {}

  // Looks up every survivor's file: the keepers (folder by folder, so that
  // each folder is opened once), the members kept beside them, and what
  // every link that stays leads to. A keeper first looked at before must
  // still be as it was then; one looked at now for the first time is
  // recorded in the plan.
  void look_up_survivors(removal_plan& plan);

  // The file of set `set`'s keeper when the survivors were looked up, when
  // it could be told.
  const std::optional<file_state>& keeper_file(std::size_t set) const { return keepers_[set]; }

  // Whether set `set`'s keeper is still there and still the file it was
  // when the survivors were looked up: the book must stay, as it was,
  // before any other copy goes. Sets `bytes` to its size.
  bool keeper_confirmed(std::size_t set, const file_entry& keeper, std::uint64_t& bytes);

  // Does the removal's action to the file `name` of the open folder
  // `folder` (shown as `path`, of set `set`, numbered from 1), unless it is
  // the same file as a survivor, or it was looked at before (`first`) and
  // is no longer as it was then (a link left broken by this removal has
  // not); tells what came of it. When that cannot be written, says on
  // standard error which file it was for and what became of it.
  file_outcome act_on_file(std::size_t set, folder_handle folder, const std::string& name, const std::string& path,
                           const first_look* first);

  // The file a survivor leads to, as it is now; nothing when it cannot be
  // told.
  std::optional<file_state> survivor_file(std::uint32_t folder, const std::string& name);

 private:
  file_system& os_;
  console& lines_;
  reporter& out_;
  folder_cache& folders_;
  const library& files_;
  const removal_action action_;
  removal_report& report_;
  std::vector<std::optional<file_state>> keepers_;  // by set: its keeper's file, when it could be told
  file_ids protected_files_;                        // every file a keeper or a link that stays leads to
  file_ids taken_;  // the files a name of, or a link to, this removal took (or, in a preview, would take)
};

std::optional<file_state> file_remover::survivor_file(std::uint32_t folder, const std::string& name) {
  const folder_handle handle = folders_.get(folder);
  if (!handle) return std::nullopt;
  const auto status = os_.status(handle, name);
  if (!status || !status->regular || !status->target) return std::nullopt;
  return file_state{*status->target, status->size, status->modified};
}

void file_remover::look_up_survivors(removal_plan& plan) {
  std::vector<set_plan>& sets = plan.sets;
  keepers_.resize(sets.size());
  std::vector<std::uint32_t> by_folder(sets.size());
  for (std::uint32_t s = 0; s < by_folder.size(); ++s) by_folder[s] = s;
  std::stable_sort(by_folder.begin(), by_folder.end(), [&sets](std::uint32_t a, std::uint32_t b) {
    return sets[a].keeper.entry->folder < sets[b].keeper.entry->folder;
  });
  for (const std::uint32_t s : by_folder) {
    planned_file& keeper = sets[s].keeper;
    std::optional<file_state> now = survivor_file(keeper.entry->folder, std::string(keeper.entry->name()));
    if (keeper.first) {
      // What it was stays, whatever it is now; it is the keeper only if it
      // is still that.
      protected_files_.insert(keeper.first->state.id);
      if (now && *now != keeper.first->state) now.reset();
    } else if (now) {
      keeper.first = first_look{*now};
    }
    keepers_[s] = now;
    if (now) protected_files_.insert(now->id);
  }
  // Members kept beside a keeper, for their bytes differ or are not known.
  for (const set_plan& set : sets) {
    for (const kept_member& member : set.beside) {
      const auto file = survivor_file(member.entry->folder, std::string(member.entry->name()));
      if (file) protected_files_.insert(file->id);
    }
  }
  // What a link that stays led to when it was scanned stays, whatever has
  // become of the link since; and so does what it leads to now.
  const auto protect_link = [&](std::uint32_t folder, std::string_view name, const file_id& scanned) {
    if (scanned != file_id{}) protected_files_.insert(scanned);
    if (const auto file = survivor_file(folder, std::string(name))) {
      protected_files_.insert(file->id);
    } else {
      lines_.print_error(kLinkUnconfirmed + printable(folder_path(files_.folders, folder) + std::string(name)));
      report_.trouble = true;
    }
  };
  for (const linked_file& linked : files_.linked_files) {
    const file_entry& link = files_.entries[linked.entry];
    // A link stays when it is no duplicate, or lies in a kept library.
    if (!link.duplicate || !may_go(files_, link)) protect_link(link.folder, link.name(), linked.target);
  }
  for (const file_link& link : files_.other_links) protect_link(link.folder, link.name, link.target);
}

bool file_remover::keeper_confirmed(std::size_t set, const file_entry& keeper, std::uint64_t& bytes) {
  const std::optional<file_state>& looked_up = keepers_[set];
  if (!looked_up) return false;
  const folder_handle handle = folders_.get(keeper.folder);
  if (!handle) return false;
  const auto status = os_.status(handle, std::string(keeper.name()));
  if (!status || !status->regular || !still_as(status, *looked_up)) return false;
  bytes = status->size;
  return true;
}

file_outcome file_remover::act_on_file(std::size_t set, folder_handle folder, const std::string& name,
                                       const std::string& path, const first_look* first) {
  file_outcome outcome;
  const auto status = os_.status(folder, name);
  if (status &&
      (protected_files_.contains(status->own) || (status->target && protected_files_.contains(*status->target)))) {
    outcome.skipped = true;
    return outcome;
  }
  outcome.status = status;
  const std::uint64_t bytes = status ? status->size : 0;
  const auto tell = [&](const event& told, const char* unrecorded) {
    outcome.written = out_.tell(told);
    if (!outcome.written) lines_.print_error(unrecorded + printable(path));
  };
  const auto told = [&](event::kind what, bool forced = false) {
    return event{.what = what, .group = set, .path = path, .bytes = bytes, .forced = forced};
  };
  // The file stays, for `reason`: one event, which the reporter also says
  // on standard error.
  const auto stays = [&](stay_reason reason, std::string_view why = {}) {
    report_.trouble = true;
    if (reason == stay_reason::changed_since_read || reason == stay_reason::changed_since_seen) {
      ++report_.changed_since_read;
    } else {
      ++report_.not_removed;
    }
    event failed = told(event::kind::failed);
    failed.stays = reason;
    failed.why = why;
    tell(failed, kUnrecordedKept);
  };
  const bool led_to_what_went =
      status && status->link && !status->target && first != nullptr && taken_.contains(first->state.id);
  if (first != nullptr && !still_as(status, first->state) && !led_to_what_went) {
    stays(first->read ? stay_reason::changed_since_read : stay_reason::changed_since_seen);
    return outcome;
  }
  if (action_ == removal_action::preview) {
    // A file that cannot be looked at is one that a run leaves.
    if (!status) {
      stays(stay_reason::cannot_look_at);
      return outcome;
    }
    outcome.gone = true;
    tell(told(event::kind::would_remove), kUnrecordedPreview);
  } else if (action_ == removal_action::trash) {
    if (!status) {
      stays(stay_reason::cannot_trash);
      return outcome;
    }
    if (const result<void> trashed = os_.move_to_trash(folder, name, path); !trashed) {
      stays(stay_reason::cannot_trash, words_of(trashed.error()));
      return outcome;
    }
    outcome.gone = true;
    tell(told(event::kind::trashed), kUnrecordedTrashed);
  } else if (const result<void> removed = status ? os_.remove_file(folder, name) : failure{}; removed) {
    outcome.gone = true;
    tell(told(event::kind::removed), kUnrecordedDeleted);
  } else {
    // Gone since the scan, or not to be looked at: nothing is removed
    // that could not be checked, and the outcome is the same. The
    // fallback names the system's own words, when it gave any.
    event fallback = told(event::kind::fallback);
    fallback.why = removed.error().message;
    tell(fallback, kUnrecordedKept);
    if (!outcome.written) return outcome;
    const result<void> forced = status ? os_.force_remove(folder, name) : failure{};
    if (!forced) {
      stays(stay_reason::cannot_remove, words_of(forced.error()));
      return outcome;
    }
    outcome.gone = true;
    tell(told(event::kind::removed, true), kUnrecordedDeleted);
  }
  if (outcome.gone) {
    outcome.bytes = bytes;
    if (status->target) taken_.insert(*status->target);
  }
  return outcome;
}

}  // namespace

removal_report remove(removal_roles system, removal_plan& plan, removal_action action, reporter& out) {
  file_system& os = system.files;
  console& lines = system.lines;
  interrupts& stop = system.stop;
  const library& files = *plan.files;
  removal_report report;
  std::optional<folder_cache> own_folders;
  if (plan.folders == nullptr) own_folders.emplace(os, lines, files.folders);
  folder_cache& cache = plan.folders != nullptr ? *plan.folders : *own_folders;
  const auto finish = [&report, &cache] {
    report.trouble = report.trouble || cache.trouble();
    return std::move(report);
  };
  progress_report progress{.removing = true, .preview = action == removal_action::preview};
  // Stopped early: what was not come to stays.
  const auto stopped = [&](bool& why) {
    why = true;
    report.left = progress.total - progress.done;
    return finish();
  };

  file_remover remover(os, lines, out, cache, files, action, report);
  remover.look_up_survivors(plan);

  for (const set_plan& set : plan.sets) progress.total += set.goes.size();
  std::string path, name, folder_text;
  std::uint32_t path_folder = kNoFolder;  // whose path folder_text is
  for (std::size_t s = 0; s < plan.sets.size(); ++s) {
    set_plan& set = plan.sets[s];
    const std::size_t number = s + 1;
    if (set.goes.empty() && set.beside.empty()) continue;
    const file_entry& keeper = *set.keeper.entry;
    for (const kept_member& member : set.beside) {
      if (member.differs) lines.print_error(kKeptDiffers + printable(path_of(files, *member.entry)));
    }
    std::uint64_t keeper_bytes = remover.keeper_file(s) ? remover.keeper_file(s)->size : 0;
    if (!set.goes.empty() && !remover.keeper_confirmed(s, keeper, keeper_bytes)) {
      path = path_of(files, keeper);
      out.tell({.what = event::kind::keeper_changed, .group = number, .path = path});
      report.trouble = true;
      progress.done += set.goes.size();
      report.group_kept += set.goes.size();
      for (const planned_file& member : set.goes) {
        if (!out.shows(event::kind::failed, action)) break;
        path = path_of(files, *member.entry);
        if (!out.tell(
                {.what = event::kind::failed, .group = number, .path = path, .stays = stay_reason::keeper_changed})) {
          lines.print_error(kUnrecordedKept + printable(path));
          return stopped(report.unrecorded);
        }
      }
      continue;
    }
    if (out.shows(event::kind::keep, action)) {
      const auto size_now = [&](const file_entry& entry) {
        const auto file = remover.survivor_file(entry.folder, std::string(entry.name()));
        return file ? file->size : std::uint64_t{0};
      };
      // The keeper, then the members that stay beside it.
      std::vector<const file_entry*> staying{&keeper};
      for (const kept_member& member : set.beside) {
        if (!member.keeps_a_group) staying.push_back(member.entry);
      }
      for (const file_entry* stays : staying) {
        const std::string stays_path = path_of(files, *stays);
        if (!out.tell({.what = event::kind::keep,
                       .group = number,
                       .path = stays_path,
                       .bytes = stays == &keeper ? keeper_bytes : size_now(*stays),
                       .action = action})) {
          lines.print_error(kUnrecordedPreview + printable(stays_path));
          return stopped(report.unrecorded);
        }
      }
    }
    bool went = false;
    for (planned_file& member : set.goes) {
      const file_entry* entry = member.entry;
      lines.show_progress(progress);
      if (stop.interrupted()) return stopped(report.interrupted);
      ++progress.done;
      // Never in a kept library (the keeper choice took those out), nor
      // outside every chosen folder: such a member stays beside the keeper.
      if (!may_go(files, *entry)) continue;
      const folder_handle folder = cache.get(entry->folder);
      if (!folder) {
        ++report.folder_replaced;  // said by the cache
        if (!out.shows(event::kind::failed, action)) continue;
        path = path_of(files, *entry);
        if (!out.tell(
                {.what = event::kind::failed, .group = number, .path = path, .stays = stay_reason::folder_replaced})) {
          lines.print_error(kUnrecordedKept + printable(path));
          return stopped(report.unrecorded);
        }
        continue;
      }
      // The files of a set often share a folder: its path is made once.
      if (entry->folder != path_folder) {
        folder_text = folder_path(files.folders, entry->folder);
        path_folder = entry->folder;
      }
      path.assign(folder_text).append(entry->name());
      name.assign(entry->name());
      const file_outcome outcome =
          remover.act_on_file(number, folder, name, path, member.first ? &*member.first : nullptr);
      if (outcome.skipped) continue;
      // Looked at now for the first time: what a second removal holds it to.
      if (!member.first && outcome.status && outcome.status->target) {
        member.first = first_look{{*outcome.status->target, outcome.status->size, outcome.status->modified}};
      }
      if (outcome.gone) {
        report.gone.push_back(entry);
        went = true;
        ++report.files;
        report.bytes += outcome.bytes;
      }
      if (!outcome.written) return stopped(report.unrecorded);
    }
    report.sets += went;
  }
  if (!out.tell({.what = event::kind::summary,
                 .bytes = report.bytes,
                 .action = action,
                 .groups = report.sets,
                 .files = report.files})) {
    return stopped(report.unrecorded);
  }
  return finish();
}

}  // namespace bookcull
