// What a run tells, event by event. The stages decide what happened and say
// it here; a reporter renders it on standard output, as the fixed lines or,
// with --json, as JSON Lines (one object a line, written at once). What a
// failure event says on standard error is the same either way, and said by
// the reporter; the summaries and other notes on standard error are the
// stages' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace bookcull {

// What becomes of the files to delete.
enum class removal_action {
  remove,   // deleted for good: "删除:" lines
  trash,    // moved to the desktop's trash: "移到回收站:" lines
  preview,  // nothing happens: "保留:" and "将删除:" lines
};

// A set of books that seem one book under other names, as it is listed
// for the person (--similar): why, and each member with what was found of it.
struct similar_listing {
  struct field {
    std::string text;    // as found; empty when nothing was
    std::string source;  // where: "file_name", "epub", "mobi", "azw3", "pdf", "fb2"
  };
  struct member {
    std::string path;
    std::uint64_t bytes = 0;
    bool format_keeper = false;    // the one the format table would keep
    bool in_kept_library = false;  // lies in a kept library (-k): never goes
    field title;
    std::vector<field> authors;
    field isbn;
    field asin;
    std::vector<std::string> folded;     // what folding changed, each once: "體→体"
    std::vector<std::string> taken_out;  // what was taken out of a title: "作者:刘慈欣", "校对版"
    bool metadata_unreadable = false;
  };
  std::string reason;  // "same_identifier", "same_title_and_author", "same_title_one_unknown", "identifier_conflict"
  std::vector<member> members;
};

// Why a file that should have gone stays.
enum class stay_reason {
  cannot_remove,       // neither removal took it
  cannot_trash,        // the trash did not take it
  cannot_look_at,      // a preview could not look at it
  folder_replaced,     // its folder is no longer the one listed (said once, for the folder)
  keeper_changed,      // its set's keeper changed (said once, for the keeper)
  changed_since_read,  // its bytes were compared, and it has changed since
  changed_since_seen,  // it was looked at before (the preview before -i's question), and has changed since
};

// Why a chosen folder could not be walked.
enum class root_problem {
  unreadable,         // it could not be opened or listed (`why`: the system's words, when it gave any)
  guarded,            // the file system's root, a home or a system folder
  no_working_folder,  // a relative path, and no current folder to take it from
};

// One thing that happened. A failure is one event: the reporter says it on
// standard error as well as in its own output.
struct event {
  enum class kind {
    keep,             // a group's keeper; a line only in a preview
    removed,          // deleted (`forced`: by the harder removal, after the fallback line)
    trashed,          // moved to the trash
    would_remove,     // listed by a preview
    fallback,         // the ordinary removal failed; the harder one comes next
    failed,           // should have gone and stays, for `stays`
    keeper_changed,   // a set's keeper (`path`) is not as it was: nothing of its set goes
    unlistable,       // a folder below a chosen one could not be listed
    root_unlistable,  // a chosen folder could not be walked
    no_duplicates,    // nothing to do
    summary,          // the end of a removal: `groups`, `files`, `bytes`
    similar,          // a set of books that seem one (`similar`), listed for the person to decide
    unread_metadata,  // a book whose own metadata could not be read (--similar); matched by its name
  } what;
  std::size_t group = 0;  // 1 for the first group, in the order of the lines
  std::string_view path;
  std::uint64_t bytes = 0;
  bool forced = false;
  stay_reason stays = stay_reason::cannot_remove;  // failed: why
  root_problem root = root_problem::unreadable;    // root_unlistable: why
  std::string_view why;  // failed, fallback, root_unlistable: the system's words, when it gave any
  removal_action action = removal_action::remove;  // keep, summary: the removal's action
  std::size_t groups = 0, files = 0;
  const similar_listing* similar = nullptr;  // similar: the set
};

class reporter {
 public:
  virtual ~reporter() = default;
  // Writes what `told` calls for, if anything; false when it could not be
  // written.
  virtual bool tell(const event& told) = 0;
  // Whether events of kind `what` (in a removal with `action`, for a keep)
  // show at all, so that what they name need not be made for nothing.
  virtual bool shows(event::kind what, removal_action action) const {
    (void)what;
    (void)action;
    return true;
  }
};

// The fixed lines: "删除:" + path and the others, names shown printable.
// Keepers are named only in a preview; failures only on standard error. `trash`: the run moves to the
// trash, so its preview lists "将移到回收站:" + path.
class line_reporter final : public reporter {
 public:
  explicit line_reporter(console& os, bool trash = false) : os_(os), trash_(trash) {}
  bool tell(const event& told) override;
  bool shows(event::kind what, removal_action action) const override {
    return what == event::kind::keep ? action == removal_action::preview
                                     : what != event::kind::failed && what != event::kind::summary &&
                                           what != event::kind::similar && what != event::kind::unread_metadata;
  }

 private:
  console& os_;
  bool trash_;
};

// JSON Lines: {"event":"delete","group":3,"path":"...","bytes":123}, one per
// event, every event; a name that is not valid UTF-8 also as its bytes in
// hex ("path_hex"), its "path" then with U+FFFD in their place. The action
// is named here, and only here: "delete", "trash" or "preview".
class json_reporter final : public reporter {
 public:
  explicit json_reporter(console& os) : os_(os) {}
  bool tell(const event& told) override;

 private:
  console& os_;
};

}  // namespace bookcull
