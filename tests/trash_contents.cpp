/*
 * Test helpers for a freedesktop.org trash folder. trash_contents pairs each info file with its
 * stored item, checking the info header and that every entry has both halves. It reports each
 * pair's Path= line both as written and decoded with url_unescaped. restore undoes one entry, and
 * escaped_for_the_trash checks how a Path= value was encoded.
 */
#include "trash_contents.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace bookcull {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string url_unescaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Both digits must be hex, or the '%' is kept as it is: "%41" becomes "A" (4*16+1 = 65), while
    // a trailing "%4" or "%zz" passes through unchanged.
    if (text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[at + 1]) * 16 + hex_value(text[at + 2]));
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

bool escaped_for_the_trash(std::string_view path_line) {
  for (std::size_t at = 0; at < path_line.size(); ++at) {
    const char c = path_line[at];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) continue;
    // A '%' counts only with two hex digits after it; any other character, such as a space, means
    // the line was not escaped.
    if (c != '%' || at + 2 >= path_line.size() || hex_value(path_line[at + 1]) < 0 ||
        hex_value(path_line[at + 2]) < 0) {
      return false;
    }
    at += 2;
  }
  return true;
}

std::vector<trashed_file> trash_contents(const std::string& trash, const std::string& top) {
  std::vector<trashed_file> items;
  std::error_code missing;
  for (const auto& info : fs::directory_iterator(trash + "/info", missing)) {
    const std::string name = info.path().filename().string();
    const std::string suffix = ".trashinfo";
    if (!name.ends_with(suffix)) {
      ADD_FAILURE() << "not an info file: " << info.path();
      continue;
    }
    const std::string text = read_file(info.path().string());
    // The search includes the newline before the key, so only a Path= at the start of a line
    // matches, and never the header's first line.
    const std::size_t start = text.find("\nPath=");
    EXPECT_TRUE(text.starts_with("[Trash Info]\n")) << text;
    EXPECT_NE(text.find("\nDeletionDate="), std::string::npos) << text;
    if (start == std::string::npos) {
      ADD_FAILURE() << "no Path= in " << info.path();
      continue;
    }
    const std::size_t end = text.find('\n', start + 1);
    trashed_file item;
    // Skipping the 6 characters of "\nPath=" gives the value; if it is the last line with no
    // newline, end is npos and substr takes the rest of the text.
    item.path_line = text.substr(start + 6, end - start - 6);
    item.original = url_unescaped(item.path_line);
    if (!item.original.starts_with('/')) {
      EXPECT_NE(top, "") << "a relative Path= in a home trash: " << item.path_line;
      item.original = top + "/" + item.original;
    }
    // The stored item has the info file's name without ".trashinfo".
    item.stored = trash + "/files/" + name.substr(0, name.size() - suffix.size());
    item.info = info.path().string();
    EXPECT_TRUE(path_exists(item.stored)) << item.stored << " has an info file but is not in the trash";
    items.push_back(item);
  }
  // The reverse check: every stored item must have an info file.
  for (const auto& file : fs::directory_iterator(trash + "/files", missing)) {
    EXPECT_TRUE(path_exists(trash + "/info/" + file.path().filename().string() + ".trashinfo"))
        << file.path() << " is in the trash without an info file";
  }
  return items;
}

void restore(const trashed_file& item) {
  std::error_code failed;
  // The item is moved back before its info file is removed, so a failed move leaves the entry
  // whole.
  fs::rename(item.stored, item.original, failed);
  ASSERT_FALSE(failed) << item.stored << ": " << failed.message();
  fs::remove(item.info, failed);
  ASSERT_FALSE(failed) << item.info << ": " << failed.message();
}

}  // namespace bookcull
