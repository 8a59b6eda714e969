#include "removal.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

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

// Each action's name in what is told: by removal_action.
constexpr std::string_view kActionNames[] = {"delete", "trash", "preview"};

// The folders of the scan, opened again through their parents as they are
// needed and checked to be the folders that were listed. A few stay open,
// the ones used last, since the files of one group are often neighbours.
class folder_cache {
 public:
  folder_cache(platform& os, const std::vector<folder_record>& folders)
      : os_(os),
        folders_(folders),
        stay_open_(std::max<std::size_t>(1, os.folders_open_at_most())),
        slot_of_(folders.size(), kNone),
        failed_(folders.size(), false) {}
  ~folder_cache() {
    for (const slot& open : open_) os_.close_folder(open.handle);
  }
  folder_cache(const folder_cache&) = delete;
  folder_cache& operator=(const folder_cache&) = delete;

  // Folder `index`, open; no handle when it, or a folder above it, is no
  // longer the one the scan listed (said once, for the highest such folder).
  folder_handle get(std::uint32_t index) {
    if (failed_[index]) return {};
    if (slot_of_[index] != kNone) {
      slot& open = open_[slot_of_[index]];
      open.used = true;
      return open.handle;
    }
    const folder_record& folder = folders_[index];
    folder_handle parent;
    if (folder.parent != kNoFolder) {
      parent = get(folder.parent);
      if (!parent) {
        failed_[index] = true;
        return {};
      }
    }
    file_id id;
    const folder_handle handle = os_.open_folder(parent, std::string(folder.name), id);
    if (!handle || id != folder.id) {
      if (handle) os_.close_folder(handle);
      failed_[index] = true;
      os_.print_error(kFolderReplaced + printable(folder_path(folders_, index)));
      trouble_ = true;
      return {};
    }
    std::uint32_t place = static_cast<std::uint32_t>(open_.size());
    if (open_.size() == stay_open_) {
      // One not used since the hand last passed it makes room (a clock: the
      // folders in use stay, at a constant cost per folder opened). A
      // folder whose child is being opened was just used, so it stays.
      while (open_[hand_].used) {
        open_[hand_].used = false;
        hand_ = (hand_ + 1) % open_.size();
      }
      place = static_cast<std::uint32_t>(hand_);
      hand_ = (hand_ + 1) % open_.size();
      os_.close_folder(open_[place].handle);
      slot_of_[open_[place].index] = kNone;
      open_[place] = {index, handle, true};
    } else {
      open_.push_back({index, handle, true});
    }
    slot_of_[index] = place;
    return handle;
  }

  bool trouble() const { return trouble_; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct slot {
    std::uint32_t index;
    folder_handle handle;
    bool used;  // since the hand last passed
  };
  platform& os_;
  const std::vector<folder_record>& folders_;
  const std::size_t stay_open_;  // folders kept open at most
  std::vector<slot> open_;
  std::vector<std::uint32_t> slot_of_;  // by folder: its place in open_, or kNone
  std::vector<bool> failed_;
  std::size_t hand_ = 0;  // the next slot the clock looks at
  bool trouble_ = false;
};

// What the file a survivor leads to is, now; nothing when it cannot be told.
std::optional<file_id> survivor_file(platform& os, folder_cache& cache, std::uint32_t folder, const std::string& name) {
  const folder_handle handle = cache.get(folder);
  if (!handle) return std::nullopt;
  const auto status = os.status(handle, name);
  if (!status || !status->regular || !status->target) return std::nullopt;
  return status->target;
}

// What the survivors are, looked up before anything is deleted.
struct survivors {
  std::vector<std::optional<file_id>> keepers;  // by group: its keeper's file, when it could be told
  file_ids protected_files;                     // every file a keeper or a link that stays leads to
};

// Looks up every survivor's file: the keepers (folder by folder, so that
// each folder is opened once), and what every link that stays leads to.
survivors look_up_survivors(platform& os, folder_cache& cache, const library& files,
                            const std::vector<file_entry*>& keepers, removal_report& report) {
  survivors found;
  found.keepers.resize(keepers.size());
  std::vector<std::uint32_t> by_folder(keepers.size());
  for (std::uint32_t g = 0; g < by_folder.size(); ++g) by_folder[g] = g;
  std::stable_sort(by_folder.begin(), by_folder.end(),
                   [&keepers](std::uint32_t a, std::uint32_t b) { return keepers[a]->folder < keepers[b]->folder; });
  for (const std::uint32_t g : by_folder) {
    found.keepers[g] = survivor_file(os, cache, keepers[g]->folder, std::string(keepers[g]->name()));
    if (found.keepers[g]) found.protected_files.insert(*found.keepers[g]);
  }
  // What a link that stays led to when it was scanned stays, whatever has
  // become of the link since; and so does what it leads to now.
  const auto protect_link = [&](std::uint32_t folder, std::string_view name, const file_id& scanned) {
    if (scanned != file_id{}) found.protected_files.insert(scanned);
    if (const auto file = survivor_file(os, cache, folder, std::string(name))) {
      found.protected_files.insert(*file);
    } else {
      os.print_error(kLinkUnconfirmed + printable(folder_path(files.folders, folder) + std::string(name)));
      report.trouble = true;
    }
  };
  for (const linked_file& linked : files.linked_files) {
    const file_entry& link = files.entries[linked.entry];
    // A link stays when it is no duplicate, or lies in a kept library.
    if (!link.duplicate || link.folder < files.kept_folders) protect_link(link.folder, link.name(), linked.target);
  }
  for (const file_link& link : files.other_links) protect_link(link.folder, link.name, link.target);
  return found;
}

// Whether the group's keeper is still there and still the file it was when
// the survivors were looked up: the book must stay, as it was, before any
// other copy goes. Sets `bytes` to its size.
bool keeper_confirmed(platform& os, folder_cache& cache, const file_entry& keeper,
                      const std::optional<file_id>& looked_up, std::uint64_t& bytes) {
  if (!looked_up) return false;
  const folder_handle handle = cache.get(keeper.folder);
  if (!handle) return false;
  const auto status = os.status(handle, std::string(keeper.name()));
  if (!status || !status->regular || status->target != looked_up) return false;
  bytes = status->size;
  return true;
}

// What became of one file handed to act_on_file().
struct file_outcome {
  bool skipped = false;  // the same file as a survivor: left alone, no line
  bool gone = false;     // it went (or, in a preview, would go)
  bool written = true;   // its line was written
  std::uint64_t bytes = 0;
};

// Does `action` to the file `name` of the open folder `folder` (shown as
// `path`, of group `group`), unless it is the same file as a survivor, and
// tells what came of it. When that cannot be written, says on standard
// error which file it was for and what became of it.
file_outcome act_on_file(platform& os, reporter& out, std::size_t group, folder_handle folder, const std::string& name,
                         const std::string& path, const file_ids& protected_files, removal_action action,
                         removal_report& report) {
  file_outcome outcome;
  const auto status = os.status(folder, name);
  if (status &&
      (protected_files.contains(status->own) || (status->target && protected_files.contains(*status->target)))) {
    outcome.skipped = true;
    return outcome;
  }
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

removal_report remove_duplicates(platform& os, const library& files, const std::vector<duplicate_group>& groups,
                                 const std::vector<file_entry*>& keepers, removal_action action,
                                 std::vector<const file_entry*>* gone, reporter* told) {
  removal_report report;
  line_reporter lines(os);
  reporter& out = told != nullptr ? *told : lines;
  const std::string_view action_name = kActionNames[static_cast<int>(action)];
  folder_cache cache(os, files.folders);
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

  const survivors survivors = look_up_survivors(os, cache, files, keepers, report);

  for (const duplicate_group& group : groups) progress.total += group.size();
  std::string path, name, folder_text;
  std::uint32_t path_folder = kNoFolder;  // whose path folder_text is
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const duplicate_group& group = groups[g];
    if (group.empty()) continue;
    const file_entry& keeper = *keepers[g];
    std::uint64_t keeper_bytes = 0;
    if (!keeper_confirmed(os, cache, keeper, survivors.keepers[g], keeper_bytes)) {
      os.print_error(kKeeperChanged + printable(path_of(files, keeper)));
      report.trouble = true;
      progress.done += group.size();
      report.group_kept += group.size();
      for (const file_entry* entry : group) {
        if (!out.shows(event::kind::failed, action_name)) break;
        path = path_of(files, *entry);
        if (!out.tell({.what = event::kind::failed, .group = g + 1, .path = path, .reason = "keeper_changed"})) {
          os.print_error(kUnrecordedKept + printable(path));
          return stopped(report.unrecorded);
        }
      }
      continue;
    }
    const std::string keeper_path = out.shows(event::kind::keep, action_name) ? path_of(files, keeper) : std::string();
    if (!keeper_path.empty() && !out.tell({.what = event::kind::keep,
                                           .group = g + 1,
                                           .path = keeper_path,
                                           .bytes = keeper_bytes,
                                           .action = action_name})) {
      os.print_error(kUnrecordedPreview + printable(keeper_path));
      return stopped(report.unrecorded);
    }
    bool went = false;
    for (const file_entry* entry : group) {
      os.show_progress(progress);
      if (os.interrupted()) return stopped(report.interrupted);
      ++progress.done;
      if (entry->folder < files.kept_folders) continue;  // never: the keeper choice took them all out
      const folder_handle folder = cache.get(entry->folder);
      if (!folder) {
        ++report.folder_replaced;  // said by the cache
        if (!out.shows(event::kind::failed, action_name)) continue;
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
      const file_outcome outcome =
          act_on_file(os, out, g + 1, folder, name, path, survivors.protected_files, action, report);
      if (outcome.skipped) continue;
      if (outcome.gone) {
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
                 .action = action_name,
                 .groups = report.sets,
                 .files = report.files})) {
    return stopped(report.unrecorded);
  }
  return finish();
}

}  // namespace bookcull
