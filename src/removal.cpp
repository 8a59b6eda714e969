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
                            const std::vector<file_entry*>& keepers, const content_result* content,
                            removal_report& report) {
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
  // Members kept beside a keeper, for their bytes differ or are not known.
  if (content != nullptr) {
    for (const std::vector<kept_member>& kept : content->kept) {
      for (const kept_member& member : kept) {
        const auto file = survivor_file(os, cache, member.entry->folder, std::string(member.entry->name()));
        if (file) found.protected_files.insert(*file);
      }
    }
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
    if (!link.duplicate) protect_link(link.folder, link.name(), linked.target);
  }
  for (const file_link& link : files.other_links) protect_link(link.folder, link.name, link.target);
  return found;
}

// Whether the group's keeper is still there and still the file it was when
// the survivors were looked up: the book must stay, as it was, before any
// other copy goes.
bool keeper_confirmed(platform& os, folder_cache& cache, const file_entry& keeper,
                      const std::optional<file_id>& looked_up) {
  return looked_up && survivor_file(os, cache, keeper.folder, std::string(keeper.name())) == looked_up;
}

// What became of one file handed to act_on_file().
struct file_outcome {
  bool skipped = false;  // the same file as a survivor: left alone, no line
  bool gone = false;     // it went (or, in a preview, would go)
  bool written = true;   // its line was written
  std::uint64_t bytes = 0;
};

// Whether the entry leads to the file read as `read_as`, unchanged.
bool still_as_read(const std::optional<entry_status>& status, const file_state& read_as) {
  return status && status->target == read_as.id && status->size == read_as.size &&
         status->modified == read_as.modified;
}

// Does `action` to the file `name` of the open folder `folder` (shown as
// `path`), unless it is the same file as a survivor, or its bytes were read
// (`read_as`) and it has changed since; writes its line. When a line cannot
// be written, says on standard error which file it was for and what became
// of it.
file_outcome act_on_file(platform& os, folder_handle folder, const std::string& name, const std::string& path,
                         const file_ids& protected_files, const file_state* read_as, removal_action action,
                         removal_report& report) {
  file_outcome outcome;
  const auto status = os.status(folder, name);
  if (status &&
      (protected_files.contains(status->own) || (status->target && protected_files.contains(*status->target)))) {
    outcome.skipped = true;
    return outcome;
  }
  const auto stays = [&](const std::string& line) {
    os.print_error(line + printable(path));
    report.trouble = true;
    ++report.not_removed;
  };
  const auto line = [&](const char* text, const char* unrecorded) {
    outcome.written = os.print_line(text + printable(path));
    if (!outcome.written) os.print_error(unrecorded + printable(path));
  };
  if (read_as != nullptr && !still_as_read(status, *read_as)) {
    os.print_error(kChangedSinceRead + printable(path));
    report.trouble = true;
    ++report.changed_since_read;
    return outcome;
  }
  if (action == removal_action::preview) {
    // A file that cannot be looked at is one that a run leaves.
    if (!status) {
      stays(kNotLookedAt);
      return outcome;
    }
    outcome.gone = true;
    line(kWouldGo, kUnrecordedPreview);
  } else if (action == removal_action::trash) {
    if (!status) {
      stays(kNotTrashed);
      return outcome;
    }
    if (os.move_to_trash(folder, name, path) != trash_result::moved) {
      stays(with_reason(kNotTrashed, os.last_failure()));
      return outcome;
    }
    outcome.gone = true;
    line(kTrashed, kUnrecordedTrashed);
  } else if (status && os.remove_file(folder, name)) {
    outcome.gone = true;
    line(kDeleted, kUnrecordedDeleted);
  } else {
    // Gone since the scan, or not to be looked at: nothing is removed
    // that could not be checked, and the outcome is the same.
    const failure why = status ? os.last_failure() : failure{};
    line(kFallback, kUnrecordedKept);
    if (!outcome.written) return outcome;
    if (!why.message.empty()) os.print_error(with_reason(kNotRemoved, why) + printable(path));
    if (!status || !os.force_remove(folder, name)) {
      stays(status ? with_reason(kStillThere, os.last_failure()) : std::string(kStillThere));
      return outcome;
    }
    outcome.gone = true;
  }
  if (outcome.gone && status) outcome.bytes = status->size;
  return outcome;
}

}  // namespace

removal_report remove_duplicates(platform& os, const library& files, const std::vector<duplicate_group>& groups,
                                 const std::vector<file_entry*>& keepers, removal_action action,
                                 const content_result* content, folder_cache* folders) {
  removal_report report;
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

  const survivors survivors = look_up_survivors(os, cache, files, keepers, content, report);
  // What a file whose bytes were read was then.
  const auto read_as = [&](const file_entry& entry) -> const file_state* {
    if (content == nullptr) return nullptr;
    const std::uint32_t f = content->file_of[static_cast<std::size_t>(&entry - files.entries.data())];
    return f != kNoFile && content->files[f].read_as ? &*content->files[f].read_as : nullptr;
  };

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
    if (!group.empty() && !keeper_confirmed(os, cache, keeper, survivors.keepers[g])) {
      os.print_error(kKeeperChanged + printable(path_of(files, keeper)));
      report.trouble = true;
      progress.done += group.size();
      report.group_kept += group.size();
      continue;
    }
    if (action == removal_action::preview) {
      // The keeper, then the members that stay beside it.
      std::vector<const file_entry*> staying{&keeper};
      for (const kept_member& member : kept) staying.push_back(member.entry);
      for (const file_entry* stays : staying) {
        const std::string stays_path = path_of(files, *stays);
        if (!os.print_line(kKeeperLine + printable(stays_path))) {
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
      const folder_handle folder = cache.get(entry->folder);
      if (!folder) {
        ++report.folder_replaced;  // said by the cache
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
          act_on_file(os, folder, name, path, survivors.protected_files, read_as(*entry), action, report);
      if (outcome.skipped) continue;
      if (outcome.gone) {
        went = true;
        ++report.files;
        report.bytes += outcome.bytes;
      }
      if (!outcome.written) return stopped(report.unrecorded);
    }
    report.sets += went;
  }
  return finish();
}

}  // namespace bookcull
