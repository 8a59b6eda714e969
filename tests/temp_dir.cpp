#include "temp_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace bookcull {

namespace fs = std::filesystem;

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "bookcull-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // Make everything removable again, whatever a test left behind.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  make_folder(fs::path(path).parent_path().string());
  std::ofstream out(path, std::ios::binary);
  out << content;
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
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries[entry.path().string()] = entry.is_directory() ? "/" : read_file(entry.path().string());
  }
  return entries;
}

}  // namespace bookcull
