// Comparing contents (-c): which files hold the same bytes, and in what
// state each file was found.
//
// Bytes count as the same only when this run compared them: hashes only
// narrow down which files are worth comparing. A file whose size no other
// file shares is never opened; a file whose data is not on this computer is
// never read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "folders.h"
#include "grouping.h"
#include "plan.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "records.h"
#include "util/work_pool.h"

namespace bookcull {

constexpr std::uint32_t kNoFile = UINT32_MAX;

// One file that entries lead to (a file with hard links, or links to it,
// is one file however many entries lead to it).
struct compared_file {
  file_id id;
  std::uint64_t size = 0;
  std::int64_t modified = 0;      // when it was last written: as it was looked at, or, once read, as it was read
  std::uint32_t first_entry = 0;  // index in library::entries of the first entry that leads to it
  std::uint32_t twins = kNoFile;  // files with the same number hold the same bytes, and there are two or more
  bool offline = false;           // its data is not on this computer: never read
  bool unreadable = false;        // it could not be read, or changed while it was: like no other file in this run
  bool read = false;              // its bytes were read (the same file, its size and `modified` unchanged since)
};

static_assert(sizeof(compared_file) <= 56, "a file compared costs 56 bytes of record");

struct content_result {
  std::vector<std::uint32_t> file_of;  // by entry: index in `files`, or kNoFile when it could not be looked at
  std::vector<compared_file> files;
  std::uint64_t bytes_read = 0;
  bool trouble = false;  // something could not be read or looked at (said on standard error)
};

// Looks at every entry (through the folders the scan listed), and compares
// the files that share a size: equal-size pairs side by side, larger sets
// first narrowed by a hash of their first block and, where many remain, of
// the whole file, then compared side by side. Says on standard error each
// file that cannot be read and how many were left uncompared because their
// data is elsewhere; shows the bytes compared as progress.
//
// The look-ups and the reads run on the threads of `pool` too when the file
// system reads in parallel; the folders are opened and every line said on
// the calling thread, so what it finds and says, and in what order, is the
// same with any number of threads.
content_result compare_contents(file_system& os, console& lines, folder_cache& folders, const library& files,
                                work_pool& pool);

// The entries that lead to files with the same bytes, a set for each run
// of twins (entries of one file and no twin are no set: the same file
// reached twice is no copy of itself). For join_groups().
std::vector<entry_set> same_bytes_sets(const content_result& found);

}  // namespace bookcull
