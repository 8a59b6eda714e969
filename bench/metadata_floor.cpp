// The floor of reading books' metadata: for each book of a list, opened on
// the handle of the library's root, what bookcull's metadata readers read
// of it (books::read_metadata over plain reads at offsets), and closed; on
// one thread, with no walk, no title keys and no grouping.
//
//   metadata_floor ROOT LIST
//
// LIST holds the books' paths relative to ROOT, a line each (as
// bench/make_books writes it). Prints how many books' metadata was read,
// absent and unreadable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "books/metadata.h"

namespace {

class plain_file final : public bookcull::books::byte_source {
 public:
  plain_file(int file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> out) override {
    const ssize_t got = ::pread(file_, out.data(), out.size(), static_cast<off_t>(offset));
    if (got < 0) return std::nullopt;
    return static_cast<std::size_t>(got);
  }

 private:
  int file_;
  std::uint64_t size_;
};

std::string lower_extension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: metadata_floor ROOT LIST\n");
    return 2;
  }
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::ifstream list(argv[2]);
  if (root < 0 || !list) {
    std::fprintf(stderr, "metadata_floor: cannot open %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::size_t counts[3] = {};
  std::string path;
  while (std::getline(list, path)) {
    const int file = ::openat(root, path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0) {
      std::fprintf(stderr, "metadata_floor: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    plain_file book(file, static_cast<std::uint64_t>(status.st_size));
    const auto result = bookcull::books::read_metadata(book, lower_extension(path));
    ++counts[static_cast<int>(result.status)];
    ::close(file);
  }
  std::printf("read %zu, absent %zu, unreadable %zu\n", counts[0], counts[1], counts[2]);
  return 0;
}
