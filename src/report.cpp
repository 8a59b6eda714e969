#include "report.h"

#include <nlohmann/json.hpp>

#include "messages.h"
#include "text.h"

namespace bookcull {

bool line_reporter::tell(const event& told) {
  const auto line = [&](std::string_view start, bool with_path = true) {
    std::string text(start);
    if (with_path) text += printable(told.path);
    return os_.print_line(text);
  };
  switch (told.what) {
    case event::kind::keep: return told.action != removal_action::preview || line(messages::kKeeperLine);
    case event::kind::removed: return told.forced || line(messages::kDeleted);
    case event::kind::trashed: return line(messages::kTrashed);
    case event::kind::would_remove: return line(trash_ ? messages::kWouldTrash : messages::kWouldGo);
    case event::kind::fallback: return line(messages::kFallback);
    case event::kind::unlistable: return line(messages::kSubfolderFailure, false);
    case event::kind::root_unlistable: return line(messages::kRootUnreadable);
    case event::kind::no_duplicates: return line(messages::kNoDuplicates, false);
    case event::kind::failed:
    case event::kind::summary:
    case event::kind::similar:
    case event::kind::unread_metadata: return true;  // said on standard error by the stages
  }
  return true;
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
  const nlohmann::json name = std::string(text);
  try {
    (void)name.dump();  // refuses what is not UTF-8
    object[key] = name;
  } catch (const nlohmann::json::type_error&) {
    object[key] = nlohmann::json::parse(name.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : text) {
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 15];
    }
    object[key + "_hex"] = hex;
  }
}

}  // namespace

bool json_reporter::tell(const event& told) {
  nlohmann::json object;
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
    case event::kind::fallback: return true;  // what comes of it is told next
    case event::kind::failed:
      with_file("failed");
      object["reason"] = told.reason;
      break;
    case event::kind::unlistable:
    case event::kind::root_unlistable:
      object["event"] = "unlistable";
      put_name(object, "path", told.path);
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
        member["number"] = number + 1;
        put_name(member, "path", found.path);
        member["bytes"] = found.bytes;
        member["format_keeper"] = found.format_keeper;
        if (found.in_kept_library) member["kept_library"] = true;
        member["title"] = field_of(found.title);
        nlohmann::json authors = nlohmann::json::array();
        for (const similar_listing::field& author : found.authors) authors.push_back(field_of(author));
        member["authors"] = authors;
        if (!found.isbn.text.empty()) member["isbn"] = field_of(found.isbn);
        if (!found.asin.text.empty()) member["asin"] = field_of(found.asin);
        nlohmann::json folded = nlohmann::json::array();
        for (const std::string& step : found.folded) {
          nlohmann::json text;
          put_name(text, "text", step);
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
  return os_.print_line(object.dump());
}

}  // namespace bookcull
