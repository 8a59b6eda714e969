// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <map>
#include <random>
#include <string>

namespace bookcull {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Small file-system helpers for building fixtures; each fails the test on error.
void write_file(const std::string& path, const std::string& content = "book");
void make_folder(const std::string& path);  // parents included
void make_symlink(const std::string& target, const std::string& path);
void make_hard_link(const std::string& existing, const std::string& path);
bool path_exists(const std::string& path);  // the entry itself, links not followed
std::string read_file(const std::string& path);
// Every entry below `root` with its content ("/" for a folder).
std::map<std::string, std::string> snapshot(const std::string& root);
// A random tree below `root`: up to `most_folders` folders and `most_files`
// entries: files sharing names, links to folders (loops among them), broken
// links, pipes, links to files. The same `random` state makes the same tree.
void make_random_tree(std::mt19937& random, const std::string& root, int most_folders, int most_files);

}  // namespace bookcull
