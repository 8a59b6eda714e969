/*
 * Fixture helpers for tests that touch the disk. temp_dir makes a fresh uniquely named folder
 * under the system temporary directory and removes it, with everything below it, when destroyed.
 * The other helpers build files, folders, links and random trees, and each reports failure through
 * a gtest assertion. snapshot() reads a tree back into a map so that two trees can be compared.
 */
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace bookcull {

namespace fs = std::filesystem;

temp_dir::temp_dir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern is passed as a writable buffer
  // and read back afterwards.
  std::string pattern = (fs::temp_directory_path() / "bookcull-test-XXXXXX").string();
  // ADD_FAILURE records the failure but lets construction finish.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

temp_dir::~temp_dir() {
  // Errors are ignored throughout so that the destructor never throws.
  std::error_code ignored;
  // Make everything removable again, whatever a test left behind.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // A folder without write or search permission cannot be emptied, so owner permissions are
    // added back before removal. Links are skipped so that a folder outside the tree is never
    // changed through them.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  // Parents are made first, so a test can name a deep path directly.
  make_folder(fs::path(path).parent_path().string());
  std::ofstream out(path, std::ios::binary);
  out << content;
  // An ASSERT in a void helper returns only from the helper; the calling test keeps running.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void make_folder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  ASSERT_FALSE(error) << "cannot make " << path << ": " << error.message();
}

void make_symlink(const std::string& target, const std::string& path) {
  make_folder(fs::path(path).parent_path().string());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void make_hard_link(const std::string& existing, const std::string& path) {
  make_folder(fs::path(path).parent_path().string());
  ASSERT_EQ(link(existing.c_str(), path.c_str()), 0) << path;
}

bool path_exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a broken link still counts as existing.
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  // The map keys are full paths, kept sorted, so two snapshots compare equal whatever order the
  // disk lists entries in.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries[entry.path().string()] = entry.is_directory() ? "/" : read_file(entry.path().string());
  }
  return entries;
}

void make_random_tree(std::mt19937& random, const std::string& root, int most_folders, int most_files) {
  // The root starts the list, so every new folder is placed below the root or below an earlier
  // folder.
  std::vector<std::string> folders = {root};
  make_folder(root);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  // most_folders and most_files must be positive, since each is used as a divisor.
  const int folder_count = 1 + static_cast<int>(random() % most_folders);
  for (int i = 0; i < folder_count; ++i) {
    folders.push_back(pick(folders) + "/d" + std::to_string(i));
    make_folder(folders.back());
  }
  const int file_count = static_cast<int>(random() % most_files);
  for (int i = 0; i < file_count; ++i) {
    const std::string folder = pick(folders);
    switch (random() % 12) {
      // The target may be an ancestor of the link, which is how loops arise.
      case 0: make_symlink(pick(folders), folder + "/folder link " + std::to_string(i)); break;
      case 1: make_symlink("nowhere", folder + "/broken " + std::to_string(i) + ".epub"); break;
      case 2: mkfifo((folder + "/pipe " + std::to_string(i)).c_str(), 0600); break;
      case 3:
        make_symlink(folder + "/b" + std::to_string(i / 2) + ".pdf", folder + "/current " + std::to_string(i));
        break;
      // Names repeat every 97 entries, so files in different folders can share a name.
      default: write_file(folder + "/b" + std::to_string(i % 97) + (i % 3 ? ".epub" : ".txt")); break;
    }
  }
}

}  // namespace bookcull
