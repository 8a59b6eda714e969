// The reporters on their own: what each writes on standard output and on
// standard error for one event, the fixed lines and JSON alike. A failure
// is one event; the reporter says it on standard error the same way for
// either output, and JSON also gives its object.
#include "report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_platform.h"
#include "messages.h"
#include "run_flow.h"

namespace bookcull {
namespace {

using namespace messages;
using json = nlohmann::json;
using lines = std::vector<std::string>;

// Each row is one event told to both reporters, each reporter on its own fresh fake_platform so
// neither sees the other's output. A row gives what line_reporter prints on standard output, the
// single JSON object json_reporter must print (null when it prints none), and the standard-error
// lines, which both reporters must match.
TEST(Report, AFailureIsSaidOnStandardErrorByEitherReporter) {
  // Most rows report on this one file. The folder rows carry their own path in the event.
  const std::string path = "/lib/b/x.pdf";
  const struct {
    const char* what;
    // Built with designated initializers, so members a row leaves out keep their defaults. With
    // why set, the system's words appear in full-width brackets before the colon. The "no words"
    // rows expect only the message constant followed by the path.
    event told;
    lines fixed_lines;  // standard output of the fixed lines
    json object;        // the JSON object, or null for none
    // Empty for the keeper_changed and folder_replaced failures. There the JSON object is the only
    // trace of the file, since those are said once for the whole set or folder.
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
      // The keeper of a set changed before the removal: said once, for the
      // keeper; each member's own event then tells that it stays.
      {"a set's keeper changed",
       {.what = event::kind::keeper_changed, .group = 4, .path = "/lib/a/x.epub"},
       {},
       nullptr,
       {kKeeperChanged + std::string("/lib/a/x.epub")}},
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
  // Every row gets two new platforms, so lines printed for one row or one reporter never carry
  // into the next comparison.
  for (const auto& c : cases) {
    fake_platform fixed;
    line_reporter fixed_out(fixed);
    // tell returns true when all it had to write was written. Rows that print nothing anywhere,
    // such as a keeper_changed failure, must still report success.
    EXPECT_TRUE(fixed_out.tell(c.told)) << c.what;
    // In these rows line_reporter writes no standard-output line for any failed event. Only
    // fallback and folder events give it one.
    EXPECT_EQ(fixed.printed, c.fixed_lines) << c.what;
    EXPECT_EQ(fixed.errors, c.errors) << c.what;

    fake_platform as_json;
    json_reporter json_out(as_json);
    EXPECT_TRUE(json_out.tell(c.told)) << c.what;
    // Holds zero or one lines, so its size alone says whether json_reporter had to print anything.
    lines expected_json;
    if (!c.object.is_null()) expected_json.push_back(c.object.dump());
    // ASSERT rather than EXPECT, because the next step reads printed[0] and would go out of range
    // if nothing was printed.
    ASSERT_EQ(as_json.printed.size(), expected_json.size()) << c.what;
    if (!expected_json.empty()) {
      // Compared after parsing, so key order and spacing in the printed text do not matter here.
      // Only the members and their values count.
      EXPECT_EQ(json::parse(as_json.printed[0]), c.object) << c.what;
    }
    // The same expected lines as for line_reporter: choosing JSON adds a line on standard output
    // but changes nothing on standard error.
    EXPECT_EQ(as_json.errors, c.errors) << c.what;
  }
}

// When standard output cannot be written, the reporter says so, and what
// standard error says of the failure is said all the same, once.
TEST(Report, AnUnwritableLineStillSaysTheFailureOnce) {
  // Runs once for each reporter type. Each pass builds its own platform, so error lines never add
  // up across passes.
  for (const bool as_json : {false, true}) {
    fake_platform os;
    // With zero writable lines, the very first standard-output line is refused.
    os.lines_that_can_be_written = 0;
    line_reporter fixed_out(os);
    json_reporter json_out(os);
    // The cast gives both arms of the conditional the common type reporter&. Without it, the two
    // different reporter types have no common type.
    reporter& out = as_json ? static_cast<reporter&>(json_out) : fixed_out;
    // An unlistable sub-folder is used because both reporters write a standard-output line and a
    // standard-error line for it. tell must return false because the output line was refused.
    EXPECT_FALSE(out.tell({.what = event::kind::unlistable, .path = "/lib/b"})) << as_json;
    // Exactly one error line, the one naming the folder. A refused output line neither drops nor
    // repeats what standard error says.
    EXPECT_EQ(os.errors, lines{kSubfolderNamed + std::string("/lib/b")}) << as_json;
  }
}

// --json through the in-memory platform: every line one JSON object, the
// same decisions as the fixed lines, in the same order.
using json = nlohmann::json;
using lines = std::vector<std::string>;

// Turns each printed line into its own JSON value, in order, so the tests can compare whole event
// sequences with ==.
std::vector<json> parsed(const lines& printed) {
  std::vector<json> objects;
  for (const std::string& line : printed) {
    // A newline inside a line would spread one object over two lines, which the
    // one-object-per-line form forbids.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    objects.push_back(json::parse(line));  // throws, and fails the test, on anything but one object
    // A number, string or array would parse too; this check rejects them.
    EXPECT_TRUE(objects.back().is_object()) << line;
  }
  return objects;
}

// Same tree and the same decisions for each action. Only the event name given to each file that
// goes and the summary's action word change.
TEST(Json, EachActionTellsTheSameFilesAsItsLines) {
  const struct {
    const char* what;
    run_options chosen;
    const char* gone;  // the event of each file that goes
    // The summary's action word; a dry run reports "preview".
    const char* action;
  } cases[] = {
      {"delete", {.json = true, .folders = {"/lib"}}, "delete", "delete"},
      {"trash", {.trash = true, .json = true, .folders = {"/lib"}}, "trash", "trash"},
      {"preview", {.dry_run = true, .json = true, .folders = {"/lib"}}, "would_delete", "preview"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    // Every size differs, so each bytes value identifies its file. z.epub has no other format and
    // gets no event at all.
    os.add_file("/lib/a/x.epub", 10);
    os.add_file("/lib/b/x.pdf", 20);
    os.add_file("/lib/b/x.txt", 30);
    os.add_file("/lib/y.mobi", 40);
    os.add_file("/lib/y.azw3", 50);
    os.add_file("/lib/z.epub", 60);
    EXPECT_EQ(run(os, epub_first_formats, c.chosen), 0) << c.what;
    // Worked summary: the files that go are x.pdf (20), x.txt (30) and y.azw3 (50), so files is 3
    // and bytes is 100. groups is 2, counting x and y. Under this table y.mobi is y's keeper.
    const std::vector<json> expected = {
        {{"event", "keep"}, {"group", 1}, {"path", "/lib/a/x.epub"}, {"bytes", 10}},
        {{"event", c.gone}, {"group", 1}, {"path", "/lib/b/x.pdf"}, {"bytes", 20}},
        {{"event", c.gone}, {"group", 1}, {"path", "/lib/b/x.txt"}, {"bytes", 30}},
        {{"event", "keep"}, {"group", 2}, {"path", "/lib/y.mobi"}, {"bytes", 40}},
        {{"event", c.gone}, {"group", 2}, {"path", "/lib/y.azw3"}, {"bytes", 50}},
        {{"event", "summary"}, {"action", c.action}, {"groups", 2}, {"files", 3}, {"bytes", 100}},
    };
    // Compared as whole parsed vectors, so order matters. Each group's keep comes before its
    // removals, and group 1 comes before group 2.
    EXPECT_EQ(parsed(os.printed), expected) << c.what;
  }
}

// One run that mixes every kind of trouble: a file that cannot be removed even by force, an
// unlistable sub-folder, a chosen folder that does not exist, and a keeper replaced mid-run.
TEST(Json, WhatStaysAndWhatCannotBeListedIsTold) {
  fake_platform os;
  os.add_file("/lib/a/x.epub");
  os.add_file("/lib/b/x.pdf");
  os.add_file("/lib/c/x.txt");
  os.add_file("/lib/y.epub");
  os.add_file("/lib/d/y.pdf");
  os.add_file("/lib/e/f.epub");
  // Both sets are filled, so the forced removal fails too. The file stays and is reported with the
  // reason cannot_remove.
  os.undeletable = os.force_undeletable = {"/lib/b/x.pdf"};
  os.unlistable = {"/lib/e"};
  // The keeper of y is replaced before the removal reaches it.
  os.on_event = [&os](const std::string& event) {
    // Fires at group 1's last removal, before group 2 is reached. Taking y.epub away and adding it
    // again puts a different file at the keeper's path.
    if (event == "remove /lib/c/x.txt") {
      os.take_away("/lib/y.epub");
      os.add_file("/lib/y.epub");
    }
  };
  // Status 1, because a file stayed and folders could not be listed.
  EXPECT_EQ(run(os, epub_first_formats, {.json = true, .folders = {"/lib", "/missing"}}), 1);
  // The unlistable events come first, from the walk, before any group is decided. Group 2 removes
  // nothing, so the summary counts one group and one file. Its bytes are 0 because files added
  // without a size are empty here.
  const std::vector<json> expected = {
      {{"event", "unlistable"}, {"path", "/lib/e"}},
      {{"event", "unlistable"}, {"path", "/missing"}, {"root", true}},
      {{"event", "keep"}, {"group", 1}, {"path", "/lib/a/x.epub"}, {"bytes", 0}},
      {{"event", "failed"}, {"group", 1}, {"path", "/lib/b/x.pdf"}, {"reason", "cannot_remove"}},
      {{"event", "delete"}, {"group", 1}, {"path", "/lib/c/x.txt"}, {"bytes", 0}},
      {{"event", "failed"}, {"group", 2}, {"path", "/lib/d/y.pdf"}, {"reason", "keeper_changed"}},
      {{"event", "summary"}, {"action", "delete"}, {"groups", 1}, {"files", 1}, {"bytes", 0}},
  };
  EXPECT_EQ(parsed(os.printed), expected);
  // JSON output does not silence the standard-error lines meant for people.
  EXPECT_FALSE(os.errors.empty()) << "standard error says it for people, as without --json";
}

// A lone file forms no group. The preview still ends with a summary object whose counts are all
// zero.
TEST(Json, NothingToDoIsASummaryOfNothing) {
  fake_platform os;
  os.add_file("/lib/x.epub");
  EXPECT_EQ(run(os, epub_first_formats, {.dry_run = true, .json = true, .folders = {"/lib"}}), 0);
  EXPECT_EQ(
      parsed(os.printed),
      (std::vector<json>{{{"event", "summary"}, {"action", "preview"}, {"groups", 0}, {"files", 0}, {"bytes", 0}}}));
}

// Every path must come back byte for byte from the JSON object: from path when it is valid UTF-8,
// otherwise from path_hex.
TEST(Json, ANameThatIsNoUtf8CarriesItsBytes) {
  const struct {
    std::string name;
    // True for the names that are not valid UTF-8: a lone Latin-1 byte, a multi-byte sequence cut
    // short, and an encoded surrogate.
    bool hex;
  } cases[] = {
      {"plain.pdf", false},
      {"红楼梦\n第二行.pdf", false},
      {"tab\there \"quoted\" back\\slash.pdf", false},
      {std::string("latin1 \xe9t\xe9.pdf"), true},
      {std::string("cut \xe7\xba.pdf"), true},
      {std::string("surrogate \xed\xa0\x80.pdf"), true},  // an unpaired one, as Windows names may hold
  };
  for (const auto& c : cases) {
    fake_platform os;
    json_reporter out(os);
    const std::string path = "/lib/" + c.name;
    // A removed event written by json_reporter alone. ASSERT is used because the lines after it
    // read that output.
    ASSERT_TRUE(out.tell({.what = event::kind::removed, .group = 1, .path = path, .bytes = 5}));
    ASSERT_EQ(os.printed.size(), 1u);
    const json object = json::parse(os.printed[0]);
    std::string bytes;
    // path_hex holds two hex digits for each byte of the path. For example, the pair "e9" decodes
    // through stoi in base 16 to the byte 0xE9 of the Latin-1 name.
    if (c.hex) {
      ASSERT_TRUE(object.contains("path_hex")) << os.printed[0];
      const std::string hex = object["path_hex"];
      // The loop stops before a lone trailing digit, so an odd-length string is never read past
      // its end.
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
      }
      // The readable path is still given. In place of the bad bytes it holds U+FFFD, the
      // replacement character, whose UTF-8 form is these three bytes.
      EXPECT_NE(object["path"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
    } else {
      // Valid UTF-8 needs only JSON escaping, including a newline, a tab, quotes and a backslash.
      // So path_hex must be absent and path alone must round-trip.
      EXPECT_FALSE(object.contains("path_hex")) << os.printed[0];
      bytes = object["path"];
    }
    EXPECT_EQ(bytes, path);
  }
}

// A keep event tells the keeper's bytes, also in a set where nothing goes
// (with -c, a member of the keeper's format whose bytes differ stays).
TEST(Json, AKeeperTellsItsBytesWhenNothingOfItsSetGoes) {
  // Runs once as a preview and once as a real run, both with -c.
  for (const bool preview : {false, true}) {
    fake_platform os;
    // Same base name and format, but the contents differ: "one book" is 8 bytes and "another
    // edition" is 15. With -c, each file ends up as a keeper.
    os.add_file_with("/lib/a/x.epub", "one book");
    os.add_file_with("/lib/b/x.epub", "another edition");
    run_options chosen{.json = true, .content = true, .folders = {"/lib"}};
    chosen.dry_run = preview;
    // The exit status is not checked; only the keep events matter.
    run(os, epub_first_formats, chosen);
    std::size_t keeps = 0;
    for (const json& told : parsed(os.printed)) {
      if (told["event"] != "keep") continue;
      ++keeps;
      const std::string path = told["path"];
      // Each keeper reports its own size, 8 or 15, even though nothing of its set goes.
      EXPECT_EQ(told["bytes"], path == "/lib/a/x.epub" ? 8 : 15) << path;
    }
    // Exactly two keep events, in the preview and in the real run alike.
    EXPECT_EQ(keeps, 2u) << preview;
  }
}

}  // namespace
}  // namespace bookcull
