// The reporters on their own: what each writes on standard output and on
// standard error for one event, the fixed lines and JSON alike. A failure
// is one event; the reporter says it on standard error the same way for
// either output, and JSON also gives its object.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_platform.h"
#include "messages.h"
#include "report.h"

namespace bookcull {
namespace {

using namespace messages;
using json = nlohmann::json;
using lines = std::vector<std::string>;

TEST(Report, AFailureIsSaidOnStandardErrorByEitherReporter) {
  const std::string path = "/lib/b/x.pdf";
  const struct {
    const char* what;
    event told;
    lines fixed_lines;  // standard output of the fixed lines
    json object;        // the JSON object, or null for none
    lines errors;       // standard error, the same for both
  } cases[] = {
      {"cannot remove, the system's words",
       {.what = event::kind::failed,
        .group = 1,
        .path = path,
        .stays = stay_reason::cannot_remove,
        .why = "Operation not permitted"},
       {},
       {{"event", "failed"}, {"group", 1}, {"path", path}, {"reason", "cannot_remove"}},
       {"仍然删除不了（Operation not permitted）:" + path}},
      {"cannot remove, no words",
       {.what = event::kind::failed, .group = 2, .path = path, .stays = stay_reason::cannot_remove},
       {},
       {{"event", "failed"}, {"group", 2}, {"path", path}, {"reason", "cannot_remove"}},
       {kStillThere + path}},
      {"cannot trash",
       {.what = event::kind::failed, .group = 1, .path = path, .stays = stay_reason::cannot_trash, .why = "full"},
       {},
       {{"event", "failed"}, {"group", 1}, {"path", path}, {"reason", "cannot_trash"}},
       {"无法移到回收站（full）:" + path}},
      {"cannot look at",
       {.what = event::kind::failed, .group = 1, .path = path, .stays = stay_reason::cannot_look_at},
       {},
       {{"event", "failed"}, {"group", 1}, {"path", path}, {"reason", "cannot_look_at"}},
       {kNotLookedAt + path}},
      {"changed since read",
       {.what = event::kind::failed, .group = 3, .path = path, .stays = stay_reason::changed_since_read},
       {},
       {{"event", "failed"}, {"group", 3}, {"path", path}, {"reason", "changed_since_read"}},
       {kChangedSinceRead + path}},
      {"changed since seen",
       {.what = event::kind::failed, .group = 3, .path = path, .stays = stay_reason::changed_since_seen},
       {},
       {{"event", "failed"}, {"group", 3}, {"path", path}, {"reason", "changed_since_seen"}},
       {kChangedSinceSeen + path}},
      // Said once for the whole set or folder elsewhere: no line per file.
      {"keeper changed",
       {.what = event::kind::failed, .group = 1, .path = path, .stays = stay_reason::keeper_changed},
       {},
       {{"event", "failed"}, {"group", 1}, {"path", path}, {"reason", "keeper_changed"}},
       {}},
      {"folder replaced",
       {.what = event::kind::failed, .group = 1, .path = path, .stays = stay_reason::folder_replaced},
       {},
       {{"event", "failed"}, {"group", 1}, {"path", path}, {"reason", "folder_replaced"}},
       {}},
      {"fallback with the system's words",
       {.what = event::kind::fallback, .group = 1, .path = path, .why = "Device busy"},
       {kFallback + path},
       nullptr,
       {"删除不了（Device busy）:" + path}},
      {"fallback, no words",
       {.what = event::kind::fallback, .group = 1, .path = path},
       {kFallback + path},
       nullptr,
       {}},
      {"a folder below",
       {.what = event::kind::unlistable, .path = "/lib/b"},
       {kSubfolderFailure},
       {{"event", "unlistable"}, {"path", "/lib/b"}},
       {kSubfolderNamed + std::string("/lib/b")}},
      {"a chosen folder, unreadable",
       {.what = event::kind::root_unlistable, .path = "/lib", .root = root_problem::unreadable, .why = "没有权限"},
       {kRootUnreadable + std::string("/lib")},
       {{"event", "unlistable"}, {"path", "/lib"}, {"root", true}},
       {kWhy + std::string("没有权限")}},
      {"a chosen folder, no words",
       {.what = event::kind::root_unlistable, .path = "/lib", .root = root_problem::unreadable},
       {kRootUnreadable + std::string("/lib")},
       {{"event", "unlistable"}, {"path", "/lib"}, {"root", true}},
       {}},
      {"a chosen folder, guarded",
       {.what = event::kind::root_unlistable, .path = "/", .root = root_problem::guarded},
       {kRootUnreadable + std::string("/")},
       {{"event", "unlistable"}, {"path", "/"}, {"root", true}},
       {kGuarded}},
      {"a chosen folder, no working folder",
       {.what = event::kind::root_unlistable, .path = "lib", .root = root_problem::no_working_folder},
       {kRootUnreadable + std::string("lib")},
       {{"event", "unlistable"}, {"path", "lib"}, {"root", true}},
       {kNoWorkingFolder}},
  };
  for (const auto& c : cases) {
    fake_platform fixed;
    line_reporter fixed_out(fixed);
    EXPECT_TRUE(fixed_out.tell(c.told)) << c.what;
    EXPECT_EQ(fixed.printed, c.fixed_lines) << c.what;
    EXPECT_EQ(fixed.errors, c.errors) << c.what;

    fake_platform as_json;
    json_reporter json_out(as_json);
    EXPECT_TRUE(json_out.tell(c.told)) << c.what;
    lines expected_json;
    if (!c.object.is_null()) expected_json.push_back(c.object.dump());
    ASSERT_EQ(as_json.printed.size(), expected_json.size()) << c.what;
    if (!expected_json.empty()) {
      EXPECT_EQ(json::parse(as_json.printed[0]), c.object) << c.what;
    }
    EXPECT_EQ(as_json.errors, c.errors) << c.what;
  }
}

// When standard output cannot be written, the reporter says so, and what
// standard error says of the failure is said all the same, once.
TEST(Report, AnUnwritableLineStillSaysTheFailureOnce) {
  for (const bool as_json : {false, true}) {
    fake_platform os;
    os.lines_that_can_be_written = 0;
    line_reporter fixed_out(os);
    json_reporter json_out(os);
    reporter& out = as_json ? static_cast<reporter&>(json_out) : fixed_out;
    EXPECT_FALSE(out.tell({.what = event::kind::unlistable, .path = "/lib/b"})) << as_json;
    EXPECT_EQ(os.errors, lines{kSubfolderNamed + std::string("/lib/b")}) << as_json;
  }
}

}  // namespace
}  // namespace bookcull
