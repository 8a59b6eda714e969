#include "removal.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "folders.h"
#include "messages.h"
#include "text.h"

namespace bookcull {
namespace {

using namespace messages;

// `label` ("...:") with the system's reason put before its colon, when
// there is one.
std::string with_reason(std::string_view label, const failure& why) {
  std::string words = why.message.empty() ? std::string(failure_words(why.kind)) : why.message;
  if (words.empty()) return std::string(label);
  label.remove_suffix(1);
  return std::string(label) + "（" + words + "）:";
}

using file_ids = std::unordered_set<file_id, file_id_hash>;

// The file a survivor leads to, as it is now; nothing when it cannot be
// told.
std::optional<file_state> survivor_file(platform& os, folder_cache& cache, std::uint32_t folder,
                                        const std::string& name) {
  const folder_handle handle = cache.get(folder);
  if (!handle) return std::nullopt;
  const auto status = os.status(handle, name);
  if (!status || !status->regular || !status->target) return std::nullopt;
  return file_state{*status->target, status->size, status->modified};
}

// What the survivors are, looked up before anything is deleted.
struct survivors {
  std::vector<std::optional<file_state>> keepers;  // by group: its keeper's file, when it could be told
  file_ids protected_files;                        // every file a keeper or a link that stays leads to
};

// Looks up every survivor's file: the keepers (folder by folder, so that
// each folder is opened once), and what every link that stays leads to.
// A keeper first looked at before (`looked`) must still be as it was then;
// one looked at now for the first time is recorded there.
survivors look_up_survivors(platform& os, folder_cache& cache, const library& files,
                            const std::vector<file_entry*>& keepers, const content_result* content,
                            looked_files* looked, removal_report& report) {
  survivors found;
  found.keepers.resize(keepers.size());
  std::vector<std::uint32_t> by_folder(keepers.size());
  for (std::uint32_t g = 0; g < by_folder.size(); ++g) by_folder[g] = g;
  std::stable_sort(by_folder.begin(), by_folder.end(),
                   [&keepers](std::uint32_t a, std::uint32_t b) { return keepers[a]->folder < keepers[b]->folder; });
  for (const std::uint32_t g : by_folder) {
    const file_entry* keeper = keepers[g];
    std::optional<file_state> now = survivor_file(os, cache, keeper->folder, std::string(keeper->name()));
    if (looked != nullptr) {
      if (const auto first = looked->find(keeper); first != looked->end()) {
        // What it was stays, whatever it is now; it is the keeper only if
        // it is still that.
        found.protected_files.insert(first->second.state.id);
        if (now && *now != first->second.state) now.reset();
      } else if (now) {
        looked->emplace(keeper, first_look{*now});
      }
    }
    found.keepers[g] = now;
    if (now) found.protected_files.insert(now->id);
  }
  // Members kept beside a keeper, for their bytes differ or are not known.
  if (content != nullptr) {
    for (const std::vector<kept_member>& kept : content->kept) {
      for (const kept_member& member : kept) {
        const auto file = survivor_file(os, cache, member.entry->folder, std::string(member.entry->name()));
        if (file) found.protected_files.insert(file->id);
      }
    }
  }
  // What a link that stays led to when it was scanned stays, whatever has
  // become of the link since; and so does what it leads to now.
  const auto protect_link = [&](std::uint32_t folder, std::string_view name, const file_id& scanned) {
    if (scanned != file_id{}) found.protected_files.insert(scanned);
    if (const auto file = survivor_file(os, cache, folder, std::string(name))) {
      found.protected_files.insert(file->id);
    } else {
      os.print_error(kLinkUnconfirmed + printable(folder_path(files.folders, folder) + std::string(name)));
      report.trouble = true;
    }
  };
  for (const linked_file& linked : files.linked_files) {
    const file_entry& link = files.entries[linked.entry];
    // A link stays when it is no duplicate, or lies in a kept library.
    if (!link.duplicate || !may_go(files, link)) protect_link(link.folder, link.name(), linked.target);
  }
  for (const file_link& link : files.other_links) protect_link(link.folder, link.name, link.target);
  return found;
}

// Whether the entry leads to the file `was`, unchanged: the same file, size
// and modification time.
bool still_as(const std::optional<entry_status>& status, const file_state& was) {
  return status && status->target == was.id && status->size == was.size && status->modified == was.modified;
}

// Whether the group's keeper is still there and still the file it was when
// the survivors were looked up: the book must stay, as it was, before any
// other copy goes. Sets `bytes` to its size.
bool keeper_confirmed(platform& os, folder_cache& cache, const file_entry& keeper,
                      const std::optional<file_state>& looked_up, std::uint64_t& bytes) {
  if (!looked_up) return false;
  const folder_handle handle = cache.get(keeper.folder);
  if (!handle) return false;
  const auto status = os.status(handle, std::string(keeper.name()));
  if (!status || !status->regular || !still_as(status, *looked_up)) return false;
  bytes = status->size;
  return true;
}

// What became of one file handed to act_on_file().
struct file_outcome {
  bool skipped = false;  // the same file as a survivor: left alone, no line
  bool gone = false;     // it went (or, in a preview, would go)
  bool written = true;   // its line was written
  std::uint64_t bytes = 0;
  std::optional<entry_status> status;  // as it was looked at, when it was not skipped
};

// Does `action` to the file `name` of the open folder `folder` (shown as
// `path`, of group `group`), unless it is the same file as a survivor, or it
// was looked at before (`first`) and is no longer as it was then (a link
// left broken by this removal has not: `taken` holds the files a name of,
// or a link to, went); tells what came of it. When that cannot be written,
// says on standard error which file it was for and what became of it.
file_outcome act_on_file(platform& os, reporter& out, std::size_t group, folder_handle folder, const std::string& name,
                         const std::string& path, const file_ids& protected_files, const first_look* first,
                         const file_ids& taken, removal_action action, removal_report& report) {
  file_outcome outcome;
  const auto status = os.status(folder, name);
  if (status &&
      (protected_files.contains(status->own) || (status->target && protected_files.contains(*status->target)))) {
    outcome.skipped = true;
    return outcome;
  }
  outcome.status = status;
  const std::uint64_t bytes = status ? status->size : 0;
  const auto tell = [&](event::kind what, const char* unrecorded, std::string_view reason = {}, bool forced = false) {
    outcome.written =
        out.tell({.what = what, .group = group, .path = path, .bytes = bytes, .forced = forced, .reason = reason});
    if (!outcome.written) os.print_error(unrecorded + printable(path));
  };
  const auto stays = [&](const std::string& line, std::string_view reason) {
    os.print_error(line + printable(path));
    report.trouble = true;
    ++report.not_removed;
    tell(event::kind::failed, kUnrecordedKept, reason);
  };
  const bool led_to_what_went =
      status && status->link && !status->target && first != nullptr && taken.contains(first->state.id);
  if (first != nullptr && !still_as(status, first->state) && !led_to_what_went) {
    os.print_error((first->read ? kChangedSinceRead : kChangedSinceSeen) + printable(path));
    report.trouble = true;
    ++report.changed_since_read;
    tell(event::kind::failed, kUnrecordedKept, first->read ? "changed_since_read" : "changed_since_seen");
    return outcome;
  }
  if (action == removal_action::preview) {
    // A file that cannot be looked at is one that a run leaves.
    if (!status) {
      stays(kNotLookedAt, "cannot_look_at");
      return outcome;
    }
    outcome.gone = true;
    tell(event::kind::would_remove, kUnrecordedPreview);
  } else if (action == removal_action::trash) {
    if (!status) {
      stays(kNotTrashed, "cannot_trash");
      return outcome;
    }
    if (os.move_to_trash(folder, name, path) != trash_result::moved) {
      stays(with_reason(kNotTrashed, os.last_failure()), "cannot_trash");
      return outcome;
    }
    outcome.gone = true;
    tell(event::kind::trashed, kUnrecordedTrashed);
  } else if (status && os.remove_file(folder, name)) {
    outcome.gone = true;
    tell(event::kind::removed, kUnrecordedDeleted);
  } else {
    // Gone since the scan, or not to be looked at: nothing is removed
    // that could not be checked, and the outcome is the same.
    const failure why = status ? os.last_failure() : failure{};
    tell(event::kind::fallback, kUnrecordedKept);
    if (!outcome.written) return outcome;
    if (!why.message.empty()) os.print_error(with_reason(kNotRemoved, why) + printable(path));
    if (!status || !os.force_remove(folder, name)) {
      stays(status ? with_reason(kStillThere, os.last_failure()) : std::string(kStillThere), "cannot_remove");
      return outcome;
    }
    outcome.gone = true;
    tell(event::kind::removed, kUnrecordedDeleted, {}, true);
  }
  if (outcome.gone) outcome.bytes = bytes;
  return outcome;
}

}  // namespace

looked_files looks_of(const library& files, const content_result& content) {
  looked_files looked;
  for (std::size_t e = 0; e < content.file_of.size(); ++e) {
    const std::uint32_t f = content.file_of[e];
    if (f == kNoFile) continue;
    const compared_file& file = content.files[f];
    first_look& first = looked[&files.entries[e]];
    first.read = file.read_as.has_value();
    first.state = file.read_as ? *file.read_as : file_state{file.id, file.size, file.modified};
  }
  return looked;
}

removal_report remove_duplicates(platform& os, const library& files, const std::vector<duplicate_group>& groups,
                                 const std::vector<file_entry*>& keepers, removal_action action,
                                 const content_result* content, folder_cache* folders,
                                 std::vector<const file_entry*>* gone, reporter* told, looked_files* looked) {
  removal_report report;
  line_reporter lines(os);
  reporter& out = told != nullptr ? *told : lines;
  std::optional<folder_cache> own_folders;
  if (folders == nullptr) own_folders.emplace(os, files.folders);
  folder_cache& cache = folders != nullptr ? *folders : *own_folders;
  const auto finish = [&report, &cache] {
    report.trouble = report.trouble || cache.trouble();
    return report;
  };
  progress_report progress{.removing = true, .preview = action == removal_action::preview};
  // Stopped early: what was not come to stays.
  const auto stopped = [&](bool& why) {
    why = true;
    report.left = progress.total - progress.done;
    return finish();
  };

  const survivors survivors = look_up_survivors(os, cache, files, keepers, content, looked, report);
  // The files a name of, or a link to, this removal took (or, in a preview,
  // would take).
  file_ids taken;

  for (const duplicate_group& group : groups) progress.total += group.size();
  std::string path, name, folder_text;
  std::uint32_t path_folder = kNoFolder;  // whose path folder_text is
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const duplicate_group& group = groups[g];
    static const std::vector<kept_member> none;
    const std::vector<kept_member>& kept = content != nullptr ? content->kept[g] : none;
    if (group.empty() && kept.empty()) continue;
    const file_entry& keeper = *keepers[g];
    for (const kept_member& member : kept) {
      if (member.differs) os.print_error(kKeptDiffers + printable(path_of(files, *member.entry)));
    }
    std::uint64_t keeper_bytes = survivors.keepers[g] ? survivors.keepers[g]->size : 0;
    if (!group.empty() && !keeper_confirmed(os, cache, keeper, survivors.keepers[g], keeper_bytes)) {
      os.print_error(kKeeperChanged + printable(path_of(files, keeper)));
      report.trouble = true;
      progress.done += group.size();
      report.group_kept += group.size();
      for (const file_entry* entry : group) {
        if (!out.shows(event::kind::failed, action)) break;
        path = path_of(files, *entry);
        if (!out.tell({.what = event::kind::failed, .group = g + 1, .path = path, .reason = "keeper_changed"})) {
          os.print_error(kUnrecordedKept + printable(path));
          return stopped(report.unrecorded);
        }
      }
      continue;
    }
    if (out.shows(event::kind::keep, action)) {
      const auto size_now = [&](const file_entry& entry) {
        const auto file = survivor_file(os, cache, entry.folder, std::string(entry.name()));
        return file ? file->size : std::uint64_t{0};
      };
      // The keeper, then the members that stay beside it.
      std::vector<const file_entry*> staying{&keeper};
      for (const kept_member& member : kept) {
        if (!member.keeps_a_group) staying.push_back(member.entry);
      }
      for (const file_entry* stays : staying) {
        const std::string stays_path = path_of(files, *stays);
        if (!out.tell({.what = event::kind::keep,
                       .group = g + 1,
                       .path = stays_path,
                       .bytes = stays == &keeper ? keeper_bytes : size_now(*stays),
                       .action = action})) {
          os.print_error(kUnrecordedPreview + printable(stays_path));
          return stopped(report.unrecorded);
        }
      }
    }
    bool went = false;
    for (const file_entry* entry : group) {
      os.show_progress(progress);
      if (os.interrupted()) return stopped(report.interrupted);
      ++progress.done;
      // Never in a kept library (the keeper choice took those out), nor
      // outside every chosen folder: such a member stays beside the keeper.
      if (!may_go(files, *entry)) continue;
      const folder_handle folder = cache.get(entry->folder);
      if (!folder) {
        ++report.folder_replaced;  // said by the cache
        if (!out.shows(event::kind::failed, action)) continue;
        path = path_of(files, *entry);
        if (!out.tell({.what = event::kind::failed, .group = g + 1, .path = path, .reason = "folder_replaced"})) {
          os.print_error(kUnrecordedKept + printable(path));
          return stopped(report.unrecorded);
        }
        continue;
      }
      // The files of a group often share a folder: its path is made once.
      if (entry->folder != path_folder) {
        folder_text = folder_path(files.folders, entry->folder);
        path_folder = entry->folder;
      }
      path.assign(folder_text).append(entry->name());
      name.assign(entry->name());
      const first_look* first = nullptr;
      if (looked != nullptr) {
        if (const auto at = looked->find(entry); at != looked->end()) first = &at->second;
      }
      const file_outcome outcome =
          act_on_file(os, out, g + 1, folder, name, path, survivors.protected_files, first, taken, action, report);
      if (outcome.skipped) continue;
      // Looked at now for the first time: what a second removal holds it to.
      if (looked != nullptr && first == nullptr && outcome.status && outcome.status->target) {
        looked->emplace(entry, first_look{{*outcome.status->target, outcome.status->size, outcome.status->modified}});
      }
      if (outcome.gone) {
        if (outcome.status && outcome.status->target) taken.insert(*outcome.status->target);
        if (gone != nullptr) gone->push_back(entry);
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
