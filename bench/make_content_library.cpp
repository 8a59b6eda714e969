// Makes a library of books with contents, for timing -c against the common
// duplicate finders.
//
//   make_content_library COUNT MEGABYTES ROOT
//
// COUNT files of about MEGABYTES in all, a hundred to a folder: two thirds
// books of their own, sizes spread from 2 kB to about six times the mean
// (most of them small, as books are), bytes that do not compress; one in
// twenty of them has the size of another book and its bytes but for the
// last one (another edition, or a damaged download). The last third are
// copies of books, byte for byte, under another name: "Name (1).epub",
// "Name - 副本.epub", "Name copy.pdf", or another book's name, in the same
// folder or another one. ROOT must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_content_library: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A small fast generator (xorshift64*), seeded per book, so that a copy's
// bytes are made again from its book's seed.
struct generator {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
};

struct book {
  std::string folder, name;
  std::uint64_t seed, size;
  bool last_byte_changed = false;
};

void write_book(const std::string& path, const book& b, std::vector<char>& buffer) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail(path);
  generator random{b.seed * 0x9E3779B97F4A7C15ull + 1};
  for (std::uint64_t done = 0; done < b.size;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), b.size - done));
    for (std::size_t i = 0; i < chunk; i += 8) {
      const std::uint64_t word = random.next();
      std::memcpy(buffer.data() + i, &word, std::min<std::size_t>(8, chunk - i));
    }
    if (done + chunk == b.size && b.last_byte_changed) buffer[chunk - 1] = static_cast<char>(~buffer[chunk - 1]);
    if (write(fd, buffer.data(), chunk) != static_cast<ssize_t>(chunk)) fail(path);
    done += chunk;
  }
  if (close(fd) != 0) fail(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_content_library COUNT MEGABYTES ROOT\n");
    return 2;
  }
  const std::size_t count = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1'000'000;
  const std::string root = argv[3];
  if (mkdir(root.c_str(), 0755) != 0) fail(root);

  const char* formats[] = {"epub", "mobi", "pdf", "azw3", "txt"};
  const char* copy_marks[] = {" (1)", " - 副本", " copy", " (2)"};
  const std::size_t originals = count - count / 3;
  const std::size_t folders = (count + 99) / 100;
  for (std::size_t f = 0; f < folders; ++f) {
    const std::string path = root + "/书架 " + std::to_string(f);
    if (mkdir(path.c_str(), 0755) != 0) fail(path);
  }
  generator random{20261216};
  // Sizes: exponential in a range, so that most are small; then scaled to
  // the total asked for (the copies repeat their books' sizes, a third of
  // the files on average).
  std::vector<book> books;
  books.reserve(count);
  double weights = 0;
  std::vector<double> weight(originals);
  for (std::size_t i = 0; i < originals; ++i) {
    weight[i] = std::exp(static_cast<double>(random.next() >> 11) / 9007199254740992.0 * 6.0);  // 1 .. e^6
    weights += weight[i];
  }
  const double per_weight = static_cast<double>(total) / (weights * (1.0 + 0.5));  // the copies: half as much again
  for (std::size_t i = 0; i < originals; ++i) {
    book b;
    b.folder = root + "/书架 " + std::to_string(i % folders);
    b.name =
        "书 " + std::to_string(i) + " 第" + std::to_string(random.next() % 9 + 1) + "版." + formats[random.next() % 5];
    b.seed = i + 1;
    b.size = 2000 + static_cast<std::uint64_t>(weight[i] * per_weight);
    if (i > 0 && i % 20 == 0) {
      // Another edition: the size and bytes of the book before, but for the last byte.
      b.size = books[i - 1].size;
      b.seed = books[i - 1].seed;
      b.last_byte_changed = true;
    }
    books.push_back(b);
  }
  std::vector<char> buffer(1 << 20);
  for (const book& b : books) write_book(b.folder + "/" + b.name, b, buffer);
  for (std::size_t i = originals; i < count; ++i) {
    const book& of = books[random.next() % originals];
    book copy = of;
    const std::size_t dot = of.name.rfind('.');
    const std::uint64_t kind = random.next() % 5;
    if (kind < 4) {
      copy.name = of.name.substr(0, dot) + copy_marks[kind] + of.name.substr(dot);
    } else {
      copy.name = "另存 " + std::to_string(i) + of.name.substr(dot);
    }
    if (random.next() % 2 == 0) copy.folder = root + "/书架 " + std::to_string(random.next() % folders);
    // A name taken already in that folder: another name.
    if (access((copy.folder + "/" + copy.name).c_str(), F_OK) == 0) {
      copy.name = "重名 " + std::to_string(i) + "." + formats[0];
    }
    write_book(copy.folder + "/" + copy.name, copy, buffer);
  }
  return 0;
}
