/*
 * Renders each event a run tells, either as fixed text lines or as one JSON object a line, and
 * says its failures on standard error. Both reporters write the standard-output part first, then
 * pass whether it was written to say_failure, which they share, so a failure reads the same on
 * standard error with either reporter. The fixed-line path picks a message for each event kind and
 * counts a kind with no line as written. The JSON path builds one object for each kind and names
 * paths through put_name, so a name that is not valid UTF-8 keeps its bytes in hex. Fallback and
 * keeper-changed events get no JSON object of their own, only their standard-error words.
 */
#include "report.h"

#include <nlohmann/json.hpp>

#include "messages.h"
#include "util/text.h"

namespace bookcull {
namespace {

using namespace messages;

// `label` ("...:") with the system's words put before its colon, when
// there are any.
std::string with_reason(std::string_view label, std::string_view why) {
  if (why.empty()) return std::string(label);
  // Drops the label's last byte, its colon, so the words go in full-width parentheses before a new
  // colon: "X:" with "busy" gives "X（busy）:".
  label.remove_suffix(1);
  return std::string(label) + "（" + std::string(why) + "）:";
}

// What standard error says of a file that stays, before its path; nothing
// for a failure said once for its folder or its set.
std::string stays_label(const event& told) {
  switch (told.stays) {
    case stay_reason::cannot_remove: return with_reason(kStillThere, told.why);
    case stay_reason::cannot_trash: return with_reason(kNotTrashed, told.why);
    case stay_reason::cannot_look_at: return kNotLookedAt;
    case stay_reason::changed_since_read: return kChangedSinceRead;
    case stay_reason::changed_since_seen: return kChangedSinceSeen;
    // These two are said once, for the folder or the keeper, so the empty label makes say_failure
    // print nothing for each member that stays.
    case stay_reason::folder_replaced:
    case stay_reason::keeper_changed: return {};
  }
  return {};
}

// What standard error says of a failure event, the same for every
// reporter; `written`: whether its own line on standard output was.
void say_failure(console& os, const event& told, bool written) {
  switch (told.what) {
    case event::kind::failed:
      if (const std::string label = stays_label(told); !label.empty()) os.print_error(label + printable(told.path));
      break;
    case event::kind::fallback:
      // Only once the fallback line is out, and only with the system's
      // words: the removal's next line says the rest.
      if (written && !told.why.empty()) os.print_error(with_reason(kNotRemoved, told.why) + printable(told.path));
      break;
    case event::kind::keeper_changed: os.print_error(kKeeperChanged + printable(told.path)); break;
    case event::kind::unlistable: os.print_error(kSubfolderNamed + printable(told.path)); break;
    case event::kind::root_unlistable:
      switch (told.root) {
        case root_problem::no_working_folder: os.print_error(kNoWorkingFolder); break;
        case root_problem::guarded: os.print_error(kGuarded); break;
        case root_problem::unreadable:
          // An unreadable root without the system's words adds nothing here; its standard-output
          // line or object already names the path.
          if (!told.why.empty()) os.print_error(kWhy + std::string(told.why));
          break;
      }
      break;
    default: break;
  }
}

// The reason's name in JSON.
std::string_view reason_name(stay_reason reason) {
  switch (reason) {
    case stay_reason::cannot_remove: return "cannot_remove";
    case stay_reason::cannot_trash: return "cannot_trash";
    case stay_reason::cannot_look_at: return "cannot_look_at";
    case stay_reason::folder_replaced: return "folder_replaced";
    case stay_reason::keeper_changed: return "keeper_changed";
    case stay_reason::changed_since_read: return "changed_since_read";
    case stay_reason::changed_since_seen: return "changed_since_seen";
  }
  return "cannot_remove";
}

// The fixed line of `told` on standard output; true when it has none.
bool write_fixed_line(console& os, const event& told, bool trash) {
  // Writes `start` with the printable path, unless with_path is false, and returns what print_line
  // returned.
  const auto line = [&](std::string_view start, bool with_path = true) {
    std::string text(start);
    if (with_path) text += printable(told.path);
    return os.print_line(text);
  };
  switch (told.what) {
    // A keeper is named only in a preview; otherwise it has no line, which counts as written.
    case event::kind::keep: return told.action != removal_action::preview || line(kKeeperLine);
    // A forced removal writes no line of its own, because the fallback line already stood before
    // it.
    case event::kind::removed: return told.forced || line(kDeleted);
    case event::kind::trashed: return line(kTrashed);
    // trash_ picks the wording of a preview whose run would move files to the trash.
    case event::kind::would_remove: return line(trash ? kWouldTrash : kWouldGo);
    case event::kind::fallback: return line(kFallback);
    // The subfolder's path is left out here; say_failure names it on standard error.
    case event::kind::unlistable: return line(kSubfolderFailure, false);
    case event::kind::root_unlistable: return line(kRootUnreadable);
    case event::kind::no_duplicates: return line(kNoDuplicates, false);
    case event::kind::failed:
    case event::kind::keeper_changed:
    case event::kind::summary:
    case event::kind::similar:
    // Kinds with no fixed line report success, so say_failure treats them as written.
    case event::kind::unread_metadata: return true;
  }
  return true;
}

}  // namespace

bool line_reporter::tell(const event& told) {
  // Standard output comes first, so a fallback's words on standard error follow its line, and they
  // come only when that line was written.
  const bool written = write_fixed_line(os_, told, trash_);
  say_failure(os_, told, written);
  return written;
}

namespace {

// The action's name in JSON.
std::string_view action_name(removal_action action) {
  switch (action) {
    case removal_action::remove: return "delete";
    case removal_action::trash: return "trash";
    case removal_action::preview: return "preview";
  }
  return "delete";
}

// `text` as a JSON string, and its bytes in hex beside it when it is not
// valid UTF-8, so that every name can be had back exactly.
void put_name(nlohmann::json& object, const std::string& key, std::string_view text) {
  // The name is held as a JSON string first; dumping it with the default strict handler throws
  // type_error when its bytes are not valid UTF-8.
  const nlohmann::json name = std::string(text);
  try {
    (void)name.dump();  // refuses what is not UTF-8
    object[key] = name;
  } catch (const nlohmann::json::type_error&) {
    // The name is dumped again with each bad sequence replaced by U+FFFD, then parsed back, so the
    // key holds a string that dumps without throwing.
    object[key] = nlohmann::json::parse(name.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
      // Each byte becomes two lowercase digits, high half first: byte 0xC3 gives "c3".
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 15];
    }
    // The hex sits beside the key as key + "_hex", for example "path_hex", and only for names that
    // failed the check.
    object[key + "_hex"] = hex;
  }
}

}  // namespace

bool json_reporter::tell(const event& told) {
  nlohmann::json object;
  // Sets the fields every file event shares: its event name, its group number and its path.
  const auto with_file = [&](const char* name) {
    object["event"] = name;
    object["group"] = told.group;
    put_name(object, "path", told.path);
  };
  switch (told.what) {
    case event::kind::keep:
      with_file("keep");
      object["bytes"] = told.bytes;
      break;
    case event::kind::removed:
      with_file("delete");
      object["bytes"] = told.bytes;
      // forced appears only when true, so an ordinary delete object has no such key.
      if (told.forced) object["forced"] = true;
      break;
    case event::kind::trashed:
      with_file("trash");
      object["bytes"] = told.bytes;
      break;
    case event::kind::would_remove:
      with_file("would_delete");
      object["bytes"] = told.bytes;
      break;
    case event::kind::fallback:        // what comes of it is told next
    case event::kind::keeper_changed:  // each member's event tells it
      // These two kinds write no object: the next event tells what came of a fallback, and each
      // member's failed event tells a keeper change. Only their standard-error words go out,
      // passed as written.
      say_failure(os_, told, true);
      return true;
    case event::kind::failed:
      with_file("failed");
      object["reason"] = reason_name(told.stays);
      break;
    case event::kind::unlistable:
    case event::kind::root_unlistable:
      object["event"] = "unlistable";
      put_name(object, "path", told.path);
      // Both kinds share the event name "unlistable"; root marks a chosen folder.
      if (told.what == event::kind::root_unlistable) object["root"] = true;
      break;
    case event::kind::no_duplicates: return true;  // the summary says it
    case event::kind::summary:
      object["event"] = "summary";
      object["action"] = action_name(told.action);
      object["groups"] = told.groups;
      object["files"] = told.files;
      object["bytes"] = told.bytes;
      break;
    case event::kind::similar: {
      // A similar event without its set writes nothing and counts as written.
      if (told.similar == nullptr) return true;
      object["event"] = "similar";
      object["group"] = told.group;
      object["reason"] = told.similar->reason;
      const auto field_of = [](const similar_listing::field& found) {
        nlohmann::json value = nlohmann::json::object();
        put_name(value, "text", found.text);
        value["source"] = found.source;
        return value;
      };
      nlohmann::json members = nlohmann::json::array();
      for (std::size_t number = 0; number < told.similar->members.size(); ++number) {
        const similar_listing::member& found = told.similar->members[number];
        nlohmann::json member;
        // Members are numbered from 1, in the listing's order.
        member["number"] = number + 1;
        put_name(member, "path", found.path);
        member["bytes"] = found.bytes;
        member["format_keeper"] = found.format_keeper;
        if (found.in_kept_library) member["kept_library"] = true;
        member["title"] = field_of(found.title);
        nlohmann::json authors = nlohmann::json::array();
        for (const similar_listing::field& author : found.authors) authors.push_back(field_of(author));
        member["authors"] = authors;
        // ISBN and ASIN appear only when some text was found for them.
        if (!found.isbn.text.empty()) member["isbn"] = field_of(found.isbn);
        if (!found.asin.text.empty()) member["asin"] = field_of(found.asin);
        nlohmann::json folded = nlohmann::json::array();
        for (const std::string& step : found.folded) {
          nlohmann::json text;
          put_name(text, "text", step);
          // Only the string is taken from the temporary object, so the step's "_hex" sibling is
          // not carried into the array.
          folded.push_back(text["text"]);
        }
        member["folded"] = folded;
        nlohmann::json taken_out = nlohmann::json::array();
        for (const std::string& piece : found.taken_out) {
          nlohmann::json text;
          put_name(text, "text", piece);
          taken_out.push_back(text["text"]);
        }
        member["taken_out"] = taken_out;
        if (found.metadata_unreadable) member["metadata_unreadable"] = true;
        members.push_back(member);
      }
      object["members"] = members;
      break;
    }
    case event::kind::unread_metadata:
      object["event"] = "unread_metadata";
      put_name(object, "path", told.path);
      break;
  }
  // The whole object is dumped on one line, so each event is one JSON Lines record.
  const bool written = os_.print_line(object.dump());
  // Once the object is out, its failure is said on standard error just as the fixed lines would
  // say it.
  say_failure(os_, told, written);
  return written;
}

}  // namespace bookcull
