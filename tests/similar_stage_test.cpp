// --similar through the whole run on the in-memory platform, with rules of
// books of the test's own (a title before " - ", an author after it, and a
// book's "metadata" as "title=…;author=…;isbn=…" in its bytes), so that what
// is tried here is the stage: what takes part, what is listed where, what
// the person is asked and what goes by the answers, and what is remembered.
#include "similar_stage.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_platform.h"
#include "run_flow.h"

namespace bookcull {
namespace {

using lines = std::vector<std::string>;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// "體" is folded to "体" in a title key, and said so.
std::string folded_title_key(const std::string& title, std::vector<std::string>& folded) {
  std::string key = lower(title);
  for (std::size_t at = key.find("體"); at != std::string::npos; at = key.find("體")) {
    key.replace(at, std::string_view("體").size(), "体");
    if (folded.empty()) folded.push_back("體→体");
  }
  return key;
}

books::title_facts test_fold_name(std::string_view stem) {
  books::title_facts facts;
  const std::size_t dash = stem.find(" - ");
  facts.title = std::string(stem.substr(0, dash));
  facts.title_key = folded_title_key(facts.title, facts.folded);
  if (dash != std::string_view::npos) {
    facts.authors.emplace_back(stem.substr(dash + 3));
    facts.author_keys.push_back(lower(facts.authors.back()));
    facts.taken_out.push_back("- " + facts.authors.back());
  }
  return facts;
}

// "title=X;author=Y;isbn=Z" read whole; "broken" is a damaged book.
books::metadata_result test_read(books::byte_source& file, std::string_view extension) {
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 4096)), '\0');
  const auto got = file.read_at(0, std::as_writable_bytes(std::span(bytes)));
  if (!got) return {books::metadata_status::unreadable, {}};
  bytes.resize(*got);
  if (bytes == "broken") return {books::metadata_status::unreadable, {}};
  if (!bytes.starts_with("title=")) return {};
  books::metadata_result read{books::metadata_status::read, {}};
  read.metadata.source = extension == "pdf" ? books::fact_source::pdf : books::fact_source::epub;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.find(';', at), bytes.size());
    const std::string field = bytes.substr(at, end - at);
    const std::size_t equals = field.find('=');
    const std::string key = field.substr(0, equals), value = field.substr(equals + 1);
    if (key == "title") read.metadata.title = value;
    if (key == "author") read.metadata.authors.push_back(value);
    if (key == "isbn") read.metadata.identifier_texts.push_back(value);
    at = end + 1;
  }
  return read;
}

books::title_facts test_fold_metadata(const books::book_metadata& metadata) {
  books::title_facts facts;
  facts.source = metadata.source;
  facts.title = metadata.title;
  facts.title_key = folded_title_key(metadata.title, facts.folded);
  facts.authors = metadata.authors;
  for (const std::string& author : metadata.authors) facts.author_keys.push_back(lower(author));
  return facts;
}

books::book_identifiers test_identifiers(const books::book_metadata& metadata) {
  books::book_identifiers ids;
  ids.source = metadata.source;
  if (!metadata.identifier_texts.empty()) ids.isbn13 = metadata.identifier_texts.front();
  return ids;
}

// Books of one title key (the metadata's first) are one set, unless all of
// them are in one usual set; a usual set's other books come along.
std::vector<books::similar_set> test_sets(const books::book_keys& keys, std::span<const std::uint32_t> usual_set) {
  std::map<std::uint64_t, std::vector<std::size_t>> by_key;
  for (std::size_t b = 0; b < keys.size(); ++b) {
    by_key[keys[b].metadata_title != 0 ? keys[b].metadata_title : keys[b].name_title].push_back(b);
  }
  std::vector<books::similar_set> sets;
  for (auto& [key, members] : by_key) {
    for (std::size_t b = 0; b < keys.size(); ++b) {
      const bool shares_a_set =
          usual_set[b] != books::no_set &&
          std::any_of(members.begin(), members.end(), [&](std::size_t m) { return usual_set[m] == usual_set[b]; });
      if (shares_a_set && std::find(members.begin(), members.end(), b) == members.end()) members.push_back(b);
    }
    std::sort(members.begin(), members.end());
    if (members.size() < 2) continue;
    const bool one_usual_set = std::all_of(members.begin(), members.end(), [&](std::size_t m) {
      return usual_set[m] != books::no_set && usual_set[m] == usual_set[members.front()];
    });
    if (!one_usual_set) sets.push_back({books::similar_reason::same_title_and_author, members});
  }
  // In the order of their first members, as the program's own are.
  std::sort(sets.begin(), sets.end(),
            [](const books::similar_set& a, const books::similar_set& b) { return a.members < b.members; });
  return sets;
}

const book_rules kTestRules{test_fold_name, test_read, test_fold_metadata, test_identifiers, test_sets};

enum class act { remove, trash, preview, ask };

run_options options_for(act how) {
  run_options chosen;
  chosen.similar = true;
  chosen.no_open = true;
  chosen.trash = how == act::trash;
  chosen.dry_run = how == act::preview;
  chosen.interactive = how == act::ask;
  return chosen;
}

std::vector<std::string> gone(const fake_platform& os) {
  std::vector<std::string> all = os.removed;
  all.insert(all.end(), os.trashed.begin(), os.trashed.end());
  return all;
}

bool said(const fake_platform& os, std::string_view text) {
  return std::any_of(os.errors.begin(), os.errors.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// 三体: the book under three names, one of them a usual pair's member.
void add_three_body(fake_platform& os) {
  os.add_file_with("/lib/三体.epub", "title=三体;author=刘慈欣;isbn=9787536692930");
  os.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "not a book's metadata");
  os.add_file_with("/lib/dl/三体 - 刘慈欣.pdf", "title=三体;author=刘慈欣");
  os.add_file_with("/lib/notes.jpg", "title=三体");  // no book: takes no part
}

const char* name_of(act how) {
  return how == act::remove ? "delete" : how == act::trash ? "trash" : how == act::preview ? "preview" : "-i";
}

TEST(SimilarStage, WithoutAChoiceNothingOfASetGoesAndEachSetIsListedAfterTheUsualLines) {
  for (const act how : {act::remove, act::trash, act::preview, act::ask}) {
    fake_platform os;
    add_three_body(os);
    os.replies = {std::nullopt};  // -i: the end of input at the first question
    run_options chosen = options_for(how);
    chosen.folders = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0) << name_of(how);
    // The usual pair goes by the run's action; the set beyond it is only shown.
    const lines usual_gone = how == act::preview || how == act::ask ? lines{} : lines{"/lib/dl/三体 - 刘慈欣.pdf"};
    EXPECT_EQ(gone(os), usual_gone) << name_of(how);
    const lines printed = how == act::preview || how == act::ask
                              ? lines{"保留:/lib/dl/三体 - 刘慈欣.mobi", "将删除:/lib/dl/三体 - 刘慈欣.pdf"}
                          : how == act::trash ? lines{"移到回收站:/lib/dl/三体 - 刘慈欣.pdf"}
                                              : lines{"删除:/lib/dl/三体 - 刘慈欣.pdf"};
    EXPECT_EQ(os.printed, printed) << name_of(how) << ": standard output holds the fixed lines only";
    if (how == act::ask) {
      // The end of input at the set's question: all stay, and the usual set's
      // question is asked still (and unanswered: nothing goes).
      ASSERT_EQ(os.questions.size(), 2u);
      EXPECT_NE(os.questions[1].find("[y/N]"), std::string::npos);
      EXPECT_NE(os.questions[0].find("[2] /lib/三体.epub（按格式表会保留）"), std::string::npos) << os.questions[0];
      EXPECT_EQ(os.questions[0].find("三体 - 刘慈欣.pdf"), std::string::npos) << os.questions[0];
      continue;
    }
    // Listed on standard error after the usual lines: the heading, each
    // member numbered with where its facts came from, the format keeper
    // marked; the usual pair's member that goes by the usual rules (or
    // would, in a preview) is not offered again.
    const auto heading = std::find_if(os.errors.begin(), os.errors.end(), [](const std::string& line) {
      return line.starts_with("可能是同一本书 第 1 组");
    });
    ASSERT_NE(heading, os.errors.end()) << name_of(how);
    const lines listed(heading, std::min(heading + 7, os.errors.end()));
    EXPECT_EQ(listed, (lines{
                          "可能是同一本书 第 1 组（书名相同，作者相同）：",
                          "  [1] /lib/dl/三体 - 刘慈欣.mobi",
                          "      书名：三体（来自 文件名）；作者：刘慈欣（来自 文件名）",
                          "      从书名中拿掉：- 刘慈欣",
                          "  [2] /lib/三体.epub（按格式表会保留）",
                          "      书名：三体（来自 EPUB）；作者：刘慈欣（来自 EPUB）；ISBN：9787536692930（来自 EPUB）",
                      }))
        << name_of(how);
    EXPECT_FALSE(said(os, "  [3] ")) << name_of(how);
    EXPECT_TRUE(os.exists("/lib/三体.epub") && os.exists("/lib/dl/三体 - 刘慈欣.mobi")) << name_of(how);
    EXPECT_TRUE(os.questions.empty());
  }
}

// The person's answers, set by set, and what goes by them through the
// run's action, after the one final question.
TEST(SimilarStage, EachSetIsAskedAboutInTurnAndOnlyTheChosenFilesGoAfterTheFinalYes) {
  const struct {
    const char* what;
    bool trash;
    std::vector<std::optional<std::string>> replies;  // to each question in turn, the final one last
    lines gone;
    std::size_t questions;
    bool remembered;  // "all stay" written down
  } cases[] = {
      // The sets' members in scan order: [1] dl/三体 - 刘慈欣.mobi, [2] 三体.epub;
      // then [1] dl/活着.txt, [2] 活着 - 余华.epub.
      {"keep 1 of the first set; the second all stay", false, {"1", "", "y"}, {"/lib/三体.epub"}, 3, true},
      {"the same to the trash", true, {"1", "", "y"}, {"/lib/三体.epub"}, 3, true},
      {"one kept of each set", false, {"1", "2", "y"}, {"/lib/三体.epub", "/lib/dl/活着.txt"}, 3, false},
      {"keep every member: nothing to go, no final question", false, {" 2，1 ", "1 、2"}, {}, 2, false},
      {"keep 1, then q: no more questions", false, {"1", "q", "y"}, {"/lib/三体.epub"}, 3, false},
      {"q at once: nothing more asked, nothing goes", false, {"q"}, {}, 1, false},
      {"the end of input at once", false, {std::nullopt}, {}, 1, false},
      {"an answer that names no member is asked again", false, {"7", "x", "1", "", "y"}, {"/lib/三体.epub"}, 5, true},
      {"chosen, then no to the final question", false, {"1", "1", "n"}, {}, 3, false},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.add_file_with("/lib/三体.epub", "title=三体");
    os.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes");
    os.add_file_with("/lib/活着 - 余华.epub", "title=活着");
    os.add_file_with("/lib/dl/活着.txt", "a text");
    os.replies = c.replies;
    run_options chosen = options_for(act::ask);
    chosen.trash = c.trash;
    chosen.folders = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0) << c.what;
    lines went = gone(os);
    std::sort(went.begin(), went.end());
    lines wanted = c.gone;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(went, wanted) << c.what;
    EXPECT_EQ(c.trash ? os.removed.empty() : os.trashed.empty(), true) << c.what;
    EXPECT_EQ(os.questions.size(), c.questions) << c.what;
    EXPECT_EQ(os.settings.contains("similar-kept"), c.remembered) << c.what;
    // The final question stands right after a preview that lists every file it covers.
    if (!c.gone.empty() || c.replies.back() == "n") {
      ASSERT_FALSE(os.questions.empty());
      EXPECT_NE(os.questions.back().find("[y/N]"), std::string::npos) << c.what;
      for (const std::string& path : c.gone) {
        EXPECT_NE(std::find(os.printed.begin(), os.printed.end(), (c.trash ? "将移到回收站:" : "将删除:") + path),
                  os.printed.end())
            << c.what << ": " << path << " listed before the question";
      }
    }
  }
}

// "All stay", said once, is not asked again, even of files renamed or moved
// since; a set with a new member is.
TEST(SimilarStage, AllStayIsRememberedByTheFilesBytesNotTheirNames) {
  fake_platform os;
  os.add_file_with("/lib/三体.epub", "title=三体");
  os.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes");
  os.replies = {""};
  run_options chosen = options_for(act::ask);
  chosen.folders = {"/lib"};
  EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0);
  ASSERT_EQ(os.questions.size(), 1u);
  ASSERT_TRUE(os.settings.contains("similar-kept"));

  // Renamed and moved: still known, so neither asked nor listed.
  for (const act how : {act::ask, act::preview, act::remove}) {
    fake_platform again;
    again.settings = os.settings;
    again.add_file_with("/lib/新/三体（精校）.epub", "title=三体");
    again.add_file_with("/lib/三体 - 大刘.mobi", "other bytes");
    run_options next = options_for(how);
    next.folders = {"/lib"};
    EXPECT_EQ(run(again, epub_first_formats, next, &kTestRules), 0) << name_of(how);
    EXPECT_TRUE(again.questions.empty()) << name_of(how);
    EXPECT_FALSE(said(again, "可能是同一本书")) << name_of(how);
    EXPECT_TRUE(said(again, "有 1 组以前选过都保留，这次不再列出。")) << name_of(how);
    EXPECT_EQ(again.settings, os.settings) << name_of(how) << ": nothing new to write";
  }

  // A third file of the book: the set is new, and asked about. (Under a
  // name of its own: a "三体.pdf" would be a usual pair's member that goes,
  // and the set offered would be the one said before.)
  fake_platform grown;
  grown.settings = os.settings;
  grown.add_file_with("/lib/三体.epub", "title=三体");
  grown.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes");
  grown.add_file_with("/lib/dl/三体（精校）.pdf", "title=三体;author=刘慈欣");
  grown.replies = {std::nullopt};
  EXPECT_EQ(run(grown, epub_first_formats, chosen, &kTestRules), 0);
  ASSERT_FALSE(grown.questions.empty());
  EXPECT_NE(grown.questions[0].find("可能是同一本书"), std::string::npos);
  // Changed bytes are another file.
  fake_platform changed;
  changed.settings = os.settings;
  changed.add_file_with("/lib/三体.epub", "title=三体");
  changed.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes, changed");
  changed.replies = {std::nullopt};
  EXPECT_EQ(run(changed, epub_first_formats, chosen, &kTestRules), 0);
  ASSERT_EQ(changed.questions.size(), 1u);
  EXPECT_NE(changed.questions[0].find("可能是同一本书"), std::string::npos);
}

// The file of remembered sets that is damaged or cannot be read is said,
// used for nothing, and never written over, not even when "all stay" is said.
TEST(SimilarStage, ADamagedOrUnreadableFileOfRememberedSetsIsSaidAndLeftAsItIs) {
  const std::string good = remembered_sets::text_of({{{11, 1, 2}, {20, 3, 4}}});
  const struct {
    const char* what;
    std::string contents;
    bool unreadable;
    const char* line;
  } cases[] = {
      {"not ours", "hello\n", false, "已损坏"},
      {"cut short", good.substr(0, good.size() - 5), false, "已损坏"},
      {"a bad hash", "bookcull similar-kept 1\n11:zz\n", false, "已损坏"},
      {"an empty line", "bookcull similar-kept 1\n\n", false, "已损坏"},
      {"too large", "bookcull similar-kept 1\n" + std::string(remembered_sets::kFileAtMost, '1'), false, "无法读取"},
      {"unreadable", good, true, "无法读取"},
  };
  for (const auto& c : cases) {
    fake_platform os;
    os.settings["similar-kept"] = c.contents;
    if (c.unreadable) os.unreadable_settings.insert("similar-kept");
    os.add_file_with("/lib/三体.epub", "title=三体");
    os.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes");
    os.replies = {""};
    run_options chosen = options_for(act::ask);
    chosen.folders = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0) << c.what;
    EXPECT_EQ(os.questions.size(), 1u) << c.what << ": the set is asked about as if nothing were remembered";
    EXPECT_TRUE(said(os, c.line)) << c.what;
    EXPECT_EQ(os.settings["similar-kept"], c.contents) << c.what << ": never written over";
    EXPECT_EQ(std::count_if(os.events.begin(), os.events.end(),
                            [](const std::string& e) { return e.starts_with("write setting"); }),
              0)
        << c.what;
  }
}

TEST(SimilarStage, TheFileOfRememberedSetsReadsBackWhatWasWritten) {
  const std::vector<std::vector<remembered_sets::file_key>> sets = {
      {{0, 0, 0}, {UINT64_MAX, UINT64_MAX, 1}}, {{5, 0x0123456789abcdef, 0xfedcba9876543210}, {6, 7, 8}, {9, 10, 11}}};
  const auto read = remembered_sets::parse(remembered_sets::text_of(sets));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, sets);
  EXPECT_TRUE(remembered_sets::parse(remembered_sets::text_of({})));
}

// A book in a kept library is marked, and stays whatever the answer.
TEST(SimilarStage, AKeptLibrarysBookIsMarkedAndNeverGoes) {
  for (const act how : {act::remove, act::trash, act::preview, act::ask}) {
    fake_platform os;
    os.add_file_with("/kept/三体.epub", "title=三体");
    os.add_file_with("/lib/三体 - 刘慈欣.mobi", "other bytes");
    os.replies = {"2", "y"};  // keep the one outside only
    run_options chosen = options_for(how);
    chosen.keep = {"/kept"};
    chosen.folders = {"/lib"};
    EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0) << name_of(how);
    EXPECT_TRUE(os.exists("/kept/三体.epub")) << name_of(how);
    EXPECT_TRUE(os.exists("/lib/三体 - 刘慈欣.mobi")) << name_of(how);
    EXPECT_TRUE(gone(os).empty()) << name_of(how);
    const std::string marked = "[1] /kept/三体.epub（按格式表会保留）（在保留的书库里，不会删除）";
    if (how == act::ask) {
      ASSERT_FALSE(os.questions.empty());
      EXPECT_NE(os.questions[0].find(marked), std::string::npos) << os.questions[0];
    } else {
      EXPECT_TRUE(said(os, marked)) << name_of(how);
    }
  }
}

// A kept library's book the person lets go still stays; the file outside goes for it.
TEST(SimilarStage, AChosenFileGoesThroughTheRemovalsChecks) {
  fake_platform os;
  os.add_file_with("/kept/三体.epub", "title=三体");
  os.add_file_with("/lib/三体 - 刘慈欣.mobi", "other bytes");
  os.add_file_with("/lib/三体.pdf", "title=三体");
  os.replies = {"2", "y"};  // keep the mobi: the kept library's epub and the pdf would go
  os.on_event = [&os](const std::string& event) {
    // While the question waits, the pdf is written over: not what was listed.
    if (event.starts_with("ask 确认")) os.rewrite("/lib/三体.pdf", "rewritten");
  };
  run_options chosen = options_for(act::ask);
  chosen.keep = {"/kept"};
  chosen.folders = {"/lib"};
  EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 1);
  EXPECT_TRUE(os.exists("/kept/三体.epub"));
  EXPECT_TRUE(os.exists("/lib/三体.pdf")) << "held to what the preview saw";
  EXPECT_TRUE(os.removed.empty());
}

// Books whose own metadata cannot be read are counted at the end, and named in JSON.
TEST(SimilarStage, BooksWhoseMetadataCannotBeReadAreCountedAndMatchedByName) {
  fake_platform os;
  os.add_file_with("/lib/三体.epub", "broken");
  os.add_file_with("/lib/三体 - 刘慈欣.mobi", "other bytes");
  os.add_file_with("/lib/活着.pdf", "title=活着");
  os.unopenable.insert("/lib/活着.pdf");
  run_options chosen = options_for(act::preview);
  chosen.folders = {"/lib"};
  chosen.json = true;
  EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0);
  EXPECT_TRUE(said(os, "有 2 本书的书内信息无法读取，只按文件名比较。"));
  lines unread;
  nlohmann::json set;
  for (const std::string& line : os.printed) {
    const nlohmann::json object = nlohmann::json::parse(line);
    if (object["event"] == "unread_metadata") unread.push_back(object["path"]);
    if (object["event"] == "similar") set = object;
  }
  EXPECT_EQ(unread, (lines{"/lib/三体.epub", "/lib/活着.pdf"}));
  ASSERT_TRUE(set.is_object());
  EXPECT_EQ(set["reason"], "same_title_and_author");
  EXPECT_EQ(set["group"], 1);
  ASSERT_EQ(set["members"].size(), 2u);
  EXPECT_EQ(set["members"][0]["path"], "/lib/三体 - 刘慈欣.mobi");
  EXPECT_EQ(set["members"][0]["title"]["text"], "三体");
  EXPECT_EQ(set["members"][0]["title"]["source"], "file_name");
  EXPECT_EQ(set["members"][0]["authors"][0]["text"], "刘慈欣");
  EXPECT_EQ(set["members"][0]["bytes"], 11);
  EXPECT_EQ(set["members"][1]["path"], "/lib/三体.epub");
  EXPECT_EQ(set["members"][1]["format_keeper"], true);
  EXPECT_EQ(set["members"][1]["metadata_unreadable"], true);
}

// While books are read the progress line counts them (a round of folders
// at a time), and it is gone before the sets are listed.
TEST(SimilarStage, TheProgressCountsTheBooksReadAndIsTakenAwayBeforeTheSets) {
  fake_platform os;
  add_three_body(os);
  run_options chosen = options_for(act::preview);
  chosen.folders = {"/lib"};
  EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0);
  std::vector<std::size_t> done;
  for (const progress_report& report : os.progress) {
    if (!report.reading_books) continue;
    EXPECT_EQ(report.total, 3u) << "the three books, not the picture";
    done.push_back(report.done);
  }
  // Here one folder a round: 三体.epub, then the two of dl/.
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 3}));
  const auto heading = std::find_if(os.events.begin(), os.events.end(), [](const std::string& event) {
    return event.find("可能是同一本书 第 1 组") != std::string::npos;
  });
  ASSERT_NE(heading, os.events.end());
  EXPECT_NE(std::find(os.events.begin(), heading, "end progress"), heading);
}

// What folding changed is said once for a member, though its name and its
// metadata were both folded so; what was taken out of its name is said
// apart. Both are in JSON too.
TEST(SimilarStage, WhatWasFoldedAndWhatWasTakenOutAreSaidApartAndOnce) {
  for (const bool json : {false, true}) {
    fake_platform os;
    os.add_file_with("/lib/三體.epub", "title=三體;author=刘慈欣");
    os.add_file_with("/lib/三体 - 刘慈欣.pdf", "no metadata");
    run_options chosen = options_for(act::preview);
    chosen.folders = {"/lib"};
    chosen.json = json;
    EXPECT_EQ(run(os, epub_first_formats, chosen, &kTestRules), 0);
    if (json) {
      nlohmann::json set;
      for (const std::string& line : os.printed) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object["event"] == "similar") set = object;
      }
      ASSERT_EQ(set["members"].size(), 2u) << set.dump();
      EXPECT_EQ(set["members"][0]["folded"], nlohmann::json::array()) << set.dump();
      EXPECT_EQ(set["members"][0]["taken_out"], nlohmann::json({"- 刘慈欣"})) << set.dump();
      EXPECT_EQ(set["members"][1]["folded"], nlohmann::json({"體→体"})) << set.dump();
      EXPECT_EQ(set["members"][1]["taken_out"], nlohmann::json::array()) << set.dump();
      continue;
    }
    EXPECT_EQ(os.errors, (lines{
                             "可能是同一本书 第 1 组（书名相同，作者相同）：",
                             "  [1] /lib/三体 - 刘慈欣.pdf",
                             "      书名：三体（来自 文件名）；作者：刘慈欣（来自 文件名）",
                             "      从书名中拿掉：- 刘慈欣",
                             "  [2] /lib/三體.epub（按格式表会保留）",
                             "      书名：三體（来自 EPUB）；作者：刘慈欣（来自 EPUB）",
                             "      折叠：體→体",
                         }));
  }
}

}  // namespace
}  // namespace bookcull

namespace bookcull {
namespace {

// A member's folder replaced after its book was read: the set is still
// listed, the member named as scanned, and nothing of it goes.
TEST(SimilarStage, AMembersFolderReplacedBeforeTheListingIsPassedOver) {
  for (const act how : {act::remove, act::preview, act::ask}) {
    fake_platform os;
    os.open_at_most = 1;  // the folder is opened again, and found replaced
    os.add_file_with("/lib/三体.epub", "title=三体");
    os.add_file_with("/lib/dl/三体 - 刘慈欣.mobi", "other bytes");
    os.on_event = [&os](const std::string& event) {
      if (event == "read setting similar-kept") os.move("/lib/dl", "/moved");
    };
    os.replies = {"2", "y"};
    run_options chosen = options_for(how);
    chosen.folders = {"/lib"};
    const int status = run(os, epub_first_formats, chosen, &kTestRules);
    EXPECT_TRUE(status == 0 || status == 1) << name_of(how);
    EXPECT_TRUE(gone(os).empty()) << name_of(how);
    EXPECT_TRUE(os.exists("/moved/三体 - 刘慈欣.mobi")) << name_of(how);
  }
}

}  // namespace
}  // namespace bookcull
