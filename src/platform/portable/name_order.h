// The order in which folders keep names, for the scan to take listings in:
// the same tree gives the same run whatever order a file system hands the
// names out in (FAT and exFAT keep the order files were copied in).
#pragma once

#include <string_view>

namespace bookcull {

// `unit` upper-cased as Windows upper-cases one UTF-16 code unit when it
// compares names without regard to case: the Latin letters of ASCII,
// Latin-1 and Latin Extended-A, Greek, Cyrillic and the full-width Latin
// letters; every other unit is its own upper case.
char16_t upper_case_unit(char16_t unit);

// Whether the UTF-8 name `a` comes before `b` in the order NTFS keeps a
// folder's names in (CompareStringOrdinal with its ignore-case flag): their
// UTF-16 code units compared one by one, each upper-cased. Names equal that
// way (x.epub and X.EPUB, in a case-sensitive folder) are ordered by their
// code units as they are, so that the order is total.
bool ordinal_ignore_case_less(std::string_view a, std::string_view b);

}  // namespace bookcull
