// A helper for the Wine tests, built with the Windows builds: it folds each
// line of standard input (UTF-8) as a file name's stem and writes one line
// per name: the title key, the volume, the edition and the author keys
// (joined by ","), separated by tabs, so that the tests can compare the
// Windows build's folding with the Linux build's.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "books/title_key.h"

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" as it is
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bookcull::books::title_facts facts = bookcull::books::fold_file_name(line);
    std::string authors;
    for (const std::string& key : facts.author_keys) authors += (authors.empty() ? "" : ",") + key;
    std::cout << facts.title_key << '\t' << facts.volume << '\t' << facts.edition << '\t' << authors << '\n';
  }
  return 0;
}
