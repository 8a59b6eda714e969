// -c on real trees: a table of trees (files with their bytes, the options,
// the lines expected and the files left), and random trees held against a
// model of their own.
#include <sys/stat.h>
#include <unistd.h>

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

const std::string kNoDuplicates = "竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！\n";

// One entry of a tree, below its root: a file with its bytes, or a link.
struct entry {
  std::string path;
  std::string content;
  enum kind { file, hard_link, symlink, unreadable } made = file;
  std::string to;  // hard_link: the existing file; symlink: the target as written
};

struct tree_row {
  const char* what;
  std::vector<entry> tree;
  std::vector<std::string> options;
  std::string out;  // with "@" for the root
  std::string err;
  std::set<std::string> gone;
  int status = 0;
};

std::string with_root(const std::string& text, const std::string& root) {
  std::string out;
  for (const char c : text) {
    if (c == '@') {
      out += root;
    } else {
      out += c;
    }
  }
  return out;
}

void make_tree(const std::string& root, const std::vector<entry>& tree) {
  make_folder(root);
  for (const entry& e : tree) {
    const std::string path = root + "/" + e.path;
    make_folder(fs::path(path).parent_path().string());
    switch (e.made) {
      case entry::file: write_file(path, e.content); break;
      case entry::hard_link: make_hard_link(root + "/" + e.to, path); break;
      case entry::symlink: make_symlink(e.to, path); break;
      case entry::unreadable:
        write_file(path, e.content);
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        break;
    }
  }
}

TEST(ContentEndToEnd, TheTableOfTrees) {
  const tree_row rows[] = {
      {"the copy marks: Book (1) found first still loses to Book",
       {{"a/Book (1).epub", "one book"},
        {"b/Book.epub", "one book"},
        {"c/Book - 副本.epub", "one book"},
        {"c/Book copy 2.pdf", "one book"}},
       {"-c"},
       "删除:@/a/Book (1).epub\n删除:@/c/Book - 副本.epub\n删除:@/c/Book copy 2.pdf\n",
       "已删除 3 个文件，共 24 B\n",
       {"a/Book (1).epub", "c/Book - 副本.epub", "c/Book copy 2.pdf"}},
      {"volumes that differ are no copies",
       {{"三体 (1).epub", "volume one"}, {"三体 (2).epub", "volume two"}},
       {"-c"},
       kNoDuplicates,
       "",
       {}},
      {"a renamed copy goes for its twin; its own name's other format, tied only through it, stays",
       {{"三体.epub", "the book"},
        {"三体.pdf", "the book as pdf"},
        {"下载/三体 (1).epub", "the book"},
        {"下载/三体 (1).mobi", "the book as mobi"},
        {"other.epub", "another book"}},
       {"-c"},
       "删除:@/三体.pdf\n删除:@/下载/三体 (1).epub\n",
       "已删除 2 个文件，共 23 B\n",
       {"三体.pdf", "下载/三体 (1).epub"}},
      {"a chain of other files never takes a book's only copy",
       {{"A.epub", "book A"}, {"A.txt", "placeholder"}, {"B.txt", "placeholder"}, {"B.mobi", "book B"}},
       {"-c"},
       "删除:@/A.txt\n删除:@/B.txt\n",
       "已删除 2 个文件，共 22 B\n",
       {"A.txt", "B.txt"}},
      {"doc and docx, epub and kepub are one format: other bytes stay",
       {{"a.doc", "one"}, {"a.docx", "two!"}, {"b.epub", "three"}, {"b.kepub", "four!!"}},
       {"-c"},
       "",
       "内容不同，保留:@/a.docx\n内容不同，保留:@/b.kepub\n已删除 0 个文件，共 0 B\n",
       {}},
      {"a link to a copy's twin keeps that file; the preview lists what the run deletes",
       {{"Book.epub", "epub edition"},
        {"Book.mobi", "same bytes"},
        {"Other.txt", "same bytes"},
        {"link.pdf", "", entry::symlink, "Book.mobi"}},
       {"-c", "-n"},
       "保留:@/Book.epub\n保留:@/link.pdf\n将删除:@/Other.txt\n",
       "预览：若真的整理，将删除 1 组重复，1 个文件，共 10 B。\n",
       {}},
      {"the same, deleted",
       {{"Book.epub", "epub edition"},
        {"Book.mobi", "same bytes"},
        {"Other.txt", "same bytes"},
        {"link.pdf", "", entry::symlink, "Book.mobi"}},
       {"-c"},
       "删除:@/Other.txt\n",
       "已删除 1 个文件，共 10 B\n",
       {"Other.txt"}},
      {"a link goes after the file it leads to, whose bytes were read",
       {{"A.epub", "a"}, {"A.pdf", "p"}, {"Z.epub", "q"}, {"A.txt", "", entry::symlink, "A.pdf"}},
       {"-c"},
       "删除:@/A.pdf\n删除:@/A.txt\n",
       "已删除 2 个文件，共 1 B\n",
       {"A.pdf", "A.txt"}},
      {"the same name and format with other bytes stays, said on standard error",
       {{"a/Dune.epub", "first edition"},
        {"b/Dune.epub", "other edition"},
        {"c/Dune.epub", "first edition"},
        {"c/Dune.pdf", "as pdf"}},
       {"-c"},
       "删除:@/c/Dune.epub\n删除:@/c/Dune.pdf\n",
       "内容不同，保留:@/b/Dune.epub\n已删除 2 个文件，共 19 B\n",
       {"c/Dune.epub", "c/Dune.pdf"}},
      {"the same, previewed",
       {{"a/Dune.epub", "first edition"},
        {"b/Dune.epub", "other edition"},
        {"c/Dune.epub", "first edition"},
        {"c/Dune.pdf", "as pdf"}},
       {"-c", "-n"},
       "保留:@/a/Dune.epub\n保留:@/b/Dune.epub\n将删除:@/c/Dune.epub\n将删除:@/c/Dune.pdf\n",
       "内容不同，保留:@/b/Dune.epub\n预览：若真的整理，将删除 1 组重复，2 个文件，共 19 B。\n",
       {}},
      {"empty files are no copies", {{"x.epub", ""}, {"y.epub", ""}, {"z.pdf", ""}}, {"-c"}, kNoDuplicates, "", {}},
      {"a hard link and a link to a file are that file, never a copy of it",
       {{"shelf/x.epub", "the book"},
        {"y.pdf", "", entry::hard_link, "shelf/x.epub"},
        {"z.mobi", "", entry::symlink, "shelf/x.epub"}},
       {"-c"},
       kNoDuplicates,
       "",
       {}},
      {"a link to a twin joins with it, and both go",
       {{"a/w.epub", "twin"}, {"b/w2.epub", "twin"}, {"w (1).pdf", "", entry::symlink, "b/w2.epub"}},
       {"-c"},
       "删除:@/w (1).pdf\n删除:@/b/w2.epub\n",
       "已删除 2 个文件，共 8 B\n",
       {"w (1).pdf", "b/w2.epub"}},
      {"with -b only books take part, in both relations",
       {{"n.epub", "N"}, {"n copy.jpg", "N"}, {"m.pdf", "M"}, {"m.jpg", "M"}},
       {"-c", "-b"},
       kNoDuplicates,
       "",
       {}},
  };
  for (const tree_row& row : rows) {
    SCOPED_TRACE(row.what);
    temp_dir dir;
    const std::string root = dir / "lib";
    make_tree(root, row.tree);
    auto args = row.options;
    args.push_back("--no-open");
    args.push_back(root);
    const auto result = run_program(epub_first_exe, {.args = args});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, with_root(row.out, root));
    EXPECT_EQ(result.err, with_root(row.err, root));
    for (const entry& e : row.tree) EXPECT_EQ(path_exists(root + "/" + e.path), !row.gone.contains(e.path)) << e.path;
  }
}

// A file that cannot be read is like no other file, and one of the
// keeper's name and format stays. Root reads every file: run as root, the
// program runs as nobody (nothing is deleted here, so it needs to write
// nothing).
TEST(ContentEndToEnd, AnUnreadableFileIsLikeNoOther) {
  temp_dir dir;
  const std::string root = dir / "lib";
  make_tree(root, {{"Book.epub", "one book"},
                   {"Book (1).epub", "one book", entry::unreadable},
                   {"a/Book.epub", "one book", entry::unreadable}});
  program_options options{.args = {"-c", "--no-open", root}};
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    options.launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const auto result = run_program(epub_first_exe, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "无法读取，本次当作与任何文件都不同:" + root + "/Book (1).epub\n" +
                            "无法读取，本次当作与任何文件都不同:" + root + "/a/Book.epub\n" +
                            "已删除 0 个文件，共 0 B\n");
  EXPECT_TRUE(path_exists(root + "/Book (1).epub") && path_exists(root + "/a/Book.epub"));
}

// Random trees of books with contents drawn from a small pool, so that
// copies under other names, same names with other bytes and hard links all
// come up. Held against a model that knows only the rule: a file may go
// only when a file that stays holds its very bytes (more than none), or
// has its base name and is in another format or holds its bytes; never
// through a chain of other files. Of a set of identical files one stays,
// unless each went for a sibling in another format. The preview (as JSON
// Lines) lists exactly what the run then deletes.
struct model_file {
  std::string base, extension, content;
  std::uint64_t inode = 0;
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether `file` may go with `stays` staying, by the rule of -c. The
// extensions drawn are one format exactly when equal but for case.
bool may_go_for(const model_file& file, const model_file& stays) {
  const bool same_bytes = file.content == stays.content;
  if (same_bytes && !file.content.empty()) return true;
  return file.base == stays.base && (same_bytes || lower(file.extension) != lower(stays.extension));
}

TEST(ContentEndToEnd, RandomTreesKeepEveryBookAgainstAModel) {
  std::mt19937 random(14);
  const std::vector<std::string> bases = {"三体",        "三体 (1)", "三体 (2)",   "Dune",
                                          "Dune - Copy", "Book",     "Book的副本", "a b"};
  const std::vector<std::string> extensions = {"epub", "EPUB", "mobi", "pdf", "txt", "jpg"};
  const std::vector<std::string> contents = {
      "", "one", "two", "owt", std::string(9000, 'k'), std::string(8999, 'k') + "!"};
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    temp_dir dir;
    const std::string root = dir / "lib";
    make_folder(root);
    std::vector<std::string> paths;
    const int files = 2 + static_cast<int>(random() % 9);
    for (int i = 0; i < files; ++i) {
      const std::string folder = root + (random() % 2 ? "/d" + std::to_string(random() % 3) : "");
      make_folder(folder);
      const std::string path =
          folder + "/" + bases[random() % bases.size()] + "." + extensions[random() % extensions.size()];
      if (path_exists(path)) continue;
      if (!paths.empty() && random() % 7 == 0) {
        make_hard_link(paths[random() % paths.size()], path);
      } else {
        write_file(path, contents[random() % contents.size()]);
      }
      paths.push_back(path);
    }
    std::map<std::string, model_file> before;
    for (const std::string& path : paths) {
      const fs::path p(path);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      before[path] = {p.stem().string(), p.extension().string().substr(1), read_file(path),
                      static_cast<std::uint64_t>(st.st_ino)};
    }
    const std::string exe = round % 2 ? mobi_first_exe : epub_first_exe;

    // The preview, as JSON Lines: what would go, and what is kept.
    const auto preview = run_program(exe, {.args = {"-c", "-n", "--json", root}});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::vector<std::string> listed;
    std::istringstream events(preview.out);
    for (std::string line; std::getline(events, line);) {
      const auto event = nlohmann::json::parse(line);
      if (event["event"] == "would_delete") listed.push_back(event["path"]);
      if (event["event"] == "keep") {
        EXPECT_TRUE(before.contains(event["path"])) << line;
      }
    }
    const std::set<std::string> would_go(listed.begin(), listed.end());

    const auto result = run_program(exe, {.args = {"-c", "--no-open", root}});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> deleted;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("删除:")) deleted.push_back(line.substr(std::string("删除:").size()));
    }
    EXPECT_EQ(deleted, listed) << "the run deletes exactly what the preview listed, in its order";
    const std::set<std::string> gone(deleted.begin(), deleted.end());

    // Every file that went, in the preview as in the run, had a file that
    // stays that holds its bytes or is its sibling by name.
    for (const std::set<std::string>* went : {&would_go, &gone}) {
      for (const auto& [path, file] : before) {
        if (!went->contains(path)) continue;
        bool justified = false;
        for (const auto& [other_path, other] : before) {
          justified = justified || (!went->contains(other_path) && may_go_for(file, other));
        }
        EXPECT_TRUE(justified) << path << " went with no twin and no sibling that stays\n" << result.out;
      }
    }
    for (const auto& [path, file] : before) {
      EXPECT_EQ(path_exists(path), !gone.contains(path)) << path;
      if (path_exists(path)) {
        EXPECT_EQ(read_file(path), file.content) << path;
      }
    }
    // Each set of identical files: one stays, or each went for a sibling
    // that stays in another format.
    std::map<std::string, std::vector<std::string>> identical;
    for (const auto& [path, file] : before) {
      if (!file.content.empty()) identical[file.content].push_back(path);
    }
    for (const auto& [content, members] : identical) {
      bool kept = false, all_for_other_formats = true;
      for (const std::string& path : members) {
        kept = kept || path_exists(path);
        bool other_format = false;
        for (const auto& [other_path, other] : before) {
          other_format = other_format || (path_exists(other_path) && other.base == before[path].base &&
                                          lower(other.extension) != lower(before[path].extension));
        }
        all_for_other_formats = all_for_other_formats && other_format;
      }
      EXPECT_TRUE(kept || all_for_other_formats) << "no copy of " << content.substr(0, 10) << " left\n" << result.out;
    }
  }
}

}  // namespace
}  // namespace bookcull
