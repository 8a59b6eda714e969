// Prints what bookcull reads of a book's own metadata: the status, then the
// title, each author and each identifier on a line of its own, in UTF-8.
// Used by the Wine tests to run the Windows build of the readers.
#include <cstdio>
#include <string>

#include "books/byte_reading.h"
#include "books/metadata.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: metadata_check FILE EXTENSION\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 1;
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < (std::size_t{64} << 20)) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  bookcull::books::memory_source source(bytes);
  const auto result = bookcull::books::read_metadata(source, argv[2]);
  const char* status[] = {"read", "absent", "unreadable"};
  std::printf("%s\n", status[static_cast<int>(result.status)]);
  std::printf("title: %s\n", result.metadata.title.c_str());
  for (const auto& author : result.metadata.authors) std::printf("author: %s\n", author.c_str());
  for (const auto& identifier : result.metadata.identifier_texts) std::printf("identifier: %s\n", identifier.c_str());
  return 0;
}
