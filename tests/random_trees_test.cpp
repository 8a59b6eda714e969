// Hundreds of small random libraries with duplicates, links and hard links.
// Whatever bookcull deletes, every book keeps a readable copy and nothing
// outside the duplicate sets changes.
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "temp_dir.h"

namespace bookcull {
namespace {

namespace fs = std::filesystem;

// One directory entry of the generated tree, as it was before the run.
struct original {
  std::string base;  // the book it belongs to; empty when it belongs to none
  fs::file_type type;
  std::string content;  // of the file, or of the link's target file
  std::string target;   // of a link
};

struct library {
  std::map<std::string, original> entries;  // by path
  std::vector<std::string> folders;
  std::vector<std::string> files;  // regular files and links to them
};

// Files get bytes of their own, or, with `contents`, bytes drawn from it,
// so that files of other names hold the same bytes.
void generate(const std::string& root, std::mt19937& random, library& lib,
              const std::vector<std::string>* contents = nullptr) {
  const auto pick = [&](const auto& items) { return items[random() % items.size()]; };
  static const std::vector<std::string> bases = {"a", "b", "c", "红楼梦", "d e", "f&g"};
  static const std::vector<std::string> book_formats = {"epub", "mobi", "pdf", "txt", "EPUB", "docx", "jpg", "Epub"};
  static const std::vector<std::string> other_formats = {"backup", "markdown", ""};

  lib.folders = {root};
  const int folders = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < folders; ++i) {
    const std::string folder = pick(lib.folders) + "/d" + std::to_string(i);
    make_folder(folder);
    lib.folders.push_back(folder);
  }
  const int files = 2 + static_cast<int>(random() % 10);
  for (int i = 0; i < files; ++i) {
    const bool book = random() % 6 != 0;
    const std::string base = book ? pick(bases) : "note" + std::to_string(i);
    const std::string format = book ? pick(book_formats) : pick(other_formats);
    std::string path = pick(lib.folders) + "/" + base + (format.empty() ? "" : "." + format);
    if (path_exists(path)) continue;
    const std::string content = contents != nullptr ? pick(*contents) : "content of " + path;
    const int kind = static_cast<int>(random() % 8);
    if (kind == 0 && !lib.files.empty()) {  // a link to a file
      const std::string target = pick(lib.files);
      make_symlink(target, path);
      lib.entries[path] = {book ? base : "", fs::file_type::symlink, lib.entries[target].content, target};
    } else if (kind == 1 && !lib.files.empty()) {  // a hard link
      const std::string existing = pick(lib.files);
      if (lib.entries[existing].type != fs::file_type::regular) continue;
      make_hard_link(existing, path);
      lib.entries[path] = {book ? base : "", fs::file_type::regular, lib.entries[existing].content, ""};
    } else {
      write_file(path, content);
      lib.entries[path] = {book ? base : "", fs::file_type::regular, content, ""};
    }
    lib.files.push_back(path);
  }
  // Links to folders: ancestors (cycles) and aliases.
  for (int i = static_cast<int>(random() % 3); i > 0; --i) {
    const std::string target = pick(lib.folders);
    const std::string path = pick(lib.folders) + "/link" + std::to_string(i);
    make_symlink(target, path);
    lib.entries[path] = {"", fs::file_type::symlink, "", target};
  }
}

std::string describe(const library& lib) {
  std::string out;
  for (const auto& [path, entry] : lib.entries) {
    out += path + (entry.type == fs::file_type::symlink ? " -> " + entry.target : "") + " [" + entry.content + "]\n";
  }
  return out;
}

// Whether a '.' is among the last six characters (all ASCII here).
bool qualifies(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && name.size() - dot - 1 <= 5;
}

TEST(RandomTrees, EveryBookKeepsACopyAndNothingElseChanges) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    temp_dir dir;
    library lib;
    const std::string root = dir / "lib";
    make_folder(root);
    generate(root, random, lib);

    std::map<std::string, std::vector<std::string>> sets;  // base name -> entries
    for (const auto& [path, entry] : lib.entries) {
      if (!entry.base.empty() && qualifies(path)) sets[entry.base].push_back(path);
    }

    const auto result = run_program(round % 2 ? mobi_first_exe : epub_first_exe, {.input = root + "\n"});
    ASSERT_EQ(result.status, 0) << result.out;

    // Every line is a deletion of something that is gone now.
    std::size_t deletions = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("竟然没有重名的书籍", 0) == 0) continue;
      ASSERT_EQ(line.rfind("删除:", 0), 0u) << line;
      EXPECT_FALSE(path_exists(line.substr(std::string("删除:").size()))) << line;
      ++deletions;
    }

    std::size_t gone = 0;
    for (const auto& [path, entry] : lib.entries) {
      if (!path_exists(path)) {
        ++gone;
        const auto set = sets.find(entry.base);
        EXPECT_TRUE(set != sets.end() && set->second.size() > 1) << path << " was no duplicate";
        continue;
      }
      const auto status = fs::symlink_status(path);
      EXPECT_EQ(status.type(), entry.type) << path;
      if (entry.type == fs::file_type::symlink) {
        EXPECT_EQ(fs::read_symlink(path).string(), entry.target);
        // A link to a file that stays still leads to that file.
        if (!entry.content.empty()) {
          EXPECT_EQ(fs::is_regular_file(path) ? read_file(path) : "(leads nowhere)", entry.content) << path;
        }
      } else {
        EXPECT_EQ(read_file(path), entry.content) << path;
      }
    }
    EXPECT_EQ(gone, deletions);

    for (const auto& [base, members] : sets) {
      bool readable = false;
      for (const std::string& path : members) {
        readable = readable || (fs::is_regular_file(path) && read_file(path) == lib.entries[path].content);
      }
      EXPECT_TRUE(readable) << "no copy of " << base << " left\n" << describe(lib) << "printed:\n" << result.out;
    }
  }
}

// Whether the file at `path` may go while `stays` stays, by the rule of
// -c: `stays` holds its very bytes (more than none), or has its base name
// and is in another format or holds its bytes. A format is a row of the
// table whose lower- or upper-case token the extension contains ("docx" is
// a doc; "Epub" is none); extensions of no row are one format when equal
// but for case.
bool may_go_for(const std::string& path, const original& file, const std::string& stays_path, const original& stays) {
  const auto format = [](const std::string& p) {
    const std::string extension = fs::path(p).extension().string();
    for (const std::string token : {"epub", "mobi", "azw3", "pdf", "doc", "chm", "html", "txt"}) {
      std::string upper = token;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (extension.find(token) != std::string::npos || extension.find(upper) != std::string::npos) return token;
    }
    std::string other = "other " + extension;
    for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return other;
  };
  const bool same_bytes = file.content == stays.content;
  if (same_bytes && !file.content.empty()) return true;
  return fs::path(path).stem() == fs::path(stays_path).stem() && (same_bytes || format(path) != format(stays_path));
}

// With -c, on trees whose files share bytes across names: the preview (as
// JSON Lines) lists exactly what the run then deletes or moves to the
// trash, in its order, with status 0; every file that went had a twin by
// bytes or a sibling by name that stays; nothing else changes.
TEST(RandomTrees, WithContentsWhatGoesHasATwinOrASiblingThatStays) {
  std::mt19937 random(20260112);
  const std::vector<std::string> contents = {"", "one", "two", "a longer text"};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    temp_dir dir;
    library lib;
    const std::string root = dir / "lib";
    make_folder(root);
    generate(root, random, lib, &contents);
    const std::string exe = round % 2 ? mobi_first_exe : epub_first_exe;
    const bool trash = round % 3 == 0;
    const std::vector<std::string> env = {"HOME=" + dir / "home", "XDG_DATA_HOME=" + dir / "home/data"};

    const auto preview = run_program(exe, {.env = env, .args = {"-c", "-n", "--json", root}});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::vector<std::string> listed;
    std::istringstream events(preview.out);
    for (std::string line; std::getline(events, line);) {
      const auto event = nlohmann::json::parse(line);
      if (event["event"] == "would_delete") listed.push_back(event["path"]);
    }
    std::vector<std::string> args = {"-c", "--no-open", root};
    if (trash) args.insert(args.begin(), "-t");
    const auto result = run_program(exe, {.env = env, .args = args});
    ASSERT_EQ(result.status, 0) << result.err << describe(lib);
    const std::string head = trash ? "移到回收站:" : "删除:";
    std::vector<std::string> went;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(head)) went.push_back(line.substr(head.size()));
    }
    EXPECT_EQ(went, listed) << describe(lib);

    // A path printed may pass through a link to a folder: each is taken to
    // the entry it names.
    const auto entry_of = [](const std::string& path) {
      const fs::path p(path);
      return (fs::canonical(p.parent_path()) / p.filename()).string();
    };
    std::set<std::string> gone;
    for (const std::string& path : went) gone.insert(entry_of(path));
    std::map<std::string, original> entries;
    for (const auto& [path, entry] : lib.entries) entries[entry_of(path)] = entry;
    for (const auto& [path, entry] : entries) {
      EXPECT_EQ(fs::symlink_status(path).type() != fs::file_type::not_found, !gone.contains(path))
          << path << "\n"
          << describe(lib) << result.out << result.err;
      if (entry.type == fs::file_type::regular && !gone.contains(path)) {
        EXPECT_EQ(read_file(path), entry.content) << path;
      }
      if (!gone.contains(path)) continue;
      bool justified = false;
      for (const auto& [other_path, other] : entries) {
        justified = justified || (!gone.contains(other_path) && fs::is_regular_file(other_path) &&
                                  may_go_for(path, entry, other_path, other));
      }
      EXPECT_TRUE(justified) << path << " went with no twin and no sibling that stays\n" << describe(lib) << result.out;
    }
  }
}

}  // namespace
}  // namespace bookcull
