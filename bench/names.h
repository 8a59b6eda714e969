// Names of synthetic books, shared by the library maker and the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline constexpr const char* kAuthors[] = {
    "刘慈欣",         "金庸",   "Isaac Asimov",    "鲁迅",   "Ursula K. Le Guin", "村上春树",
    "J.R.R. Tolkien", "张爱玲", "Terry Pratchett", "王小波", "Agatha Christie",   "余华",
};
inline constexpr const char* kTitles[] = {
    "三体",
    "射雕英雄传",
    "Foundation and Empire",
    "呐喊",
    "The Left Hand of Darkness",
    "挪威的森林",
    "The Two Towers",
    "倾城之恋",
    "Small Gods",
    "黄金时代",
    "Murder on the Orient Express",
    "活着",
};
inline constexpr std::size_t kAuthorCount = sizeof kAuthors / sizeof *kAuthors;
inline constexpr std::size_t kTitleCount = sizeof kTitles / sizeof *kTitles;

// The base name of book `book`: unique per number, in one of four styles.
inline std::string book_name(std::size_t book) {
  const std::string author = kAuthors[book % kAuthorCount];
  const std::string title = kTitles[(book / kAuthorCount) % kTitleCount];
  const std::string number = std::to_string(book);
  switch (book % 4) {
    case 0: return author + " - " + title + "（第" + number + "卷）";
    case 1: return title + " Vol. " + number + " - " + author;
    case 2: return title + "." + number + ".第" + std::to_string(book % 7 + 1) + "版";
    default: return author + "_" + title + " " + number + " [v1." + std::to_string(book % 10) + "]";
  }
}

}  // namespace bench
