// --similar: the books that seem one book under other names (a title
// written another way, the book's own metadata, an ISBN), found after the
// usual sets and shown for the person to decide. Nothing in such a set goes
// but by the person's choice, and then through the removal plan as any
// other file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "books/book_facts.h"
#include "books/metadata.h"
#include "books/similar.h"
#include "folders.h"
#include "keeper.h"
#include "plan.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "records.h"
#include "report.h"
#include "util/work_pool.h"

namespace bookcull {

// The rules of books the stage follows: how a name and a book's own
// metadata are folded, how a book's bytes are read, and which books are
// one. The program hands in its own (book_rules.cpp); a test may hand in
// rules of its own to try the stage alone.
struct book_rules {
  books::title_facts (*fold_file_name)(std::string_view stem);
  books::metadata_result (*read_metadata)(books::byte_source& file, std::string_view extension);
  books::title_facts (*fold_metadata)(const books::book_metadata& metadata);
  books::book_identifiers (*identifiers_of)(const books::book_metadata& metadata);
  std::vector<books::similar_set> (*find_similar_sets)(const books::book_keys& books,
                                                       std::span<const std::uint32_t> usual_set);
};

// At most this many bytes of one book are read for its metadata (the
// readers ask for what they need within it).
inline constexpr std::uint64_t kMetadataBytesAtMost = std::uint64_t{8} << 20;

// The entries that are books (by index, in scan order): a format of the
// table, as -b takes them, or fb2 or djvu.
std::vector<std::uint32_t> books_taking_part(const library& files, const format_table& formats);

// What each book of `books` (indexes into files.entries) says of itself, in
// the order given: its name folded, and its metadata read through its
// folder (never by a path) and folded, with its identifiers. A book whose
// metadata cannot be read, or that is no longer the file the scan found, is
// marked so and known by its name alone. Each read is bounded. The books are
// read and folded on the pool's threads and this one, a round of folders at
// a time, and counted on the progress line of `lines` when `progress`.
std::vector<books::book_facts> read_book_facts(file_system& os, console& lines, folder_cache& folders, work_pool& pool,
                                               const library& files, std::span<const std::uint32_t> books,
                                               const book_rules& rules, bool progress = false);

// What the stage found. Of each book only its compact key is kept; the facts
// of the members of a set are read again when it is listed.
struct similar_found {
  std::vector<std::uint32_t> books;      // the entries that took part
  books::book_keys keys;                 // by book
  std::vector<books::similar_set> sets;  // members are indexes into `books`
  std::vector<std::uint32_t> unread;     // entries whose metadata could not be read, in scan order
};

// Finds the sets among the books of `files`; `usual` is the plan of the
// usual sets, whose members bring their set along. A member that goes by
// the usual rules is left out of the set it brought its set into: what is
// offered is what stays.
similar_found find_similar_books(file_system& os, console& lines, folder_cache& folders, work_pool& pool,
                                 const library& files, const format_table& formats, const removal_plan* usual,
                                 const book_rules& rules);

// One set as the person sees it, ready for the lines and for JSON.
// `facts` are those of the set's members, in the set's order.
similar_listing listing_of(const similar_found& found, std::size_t set, std::span<const books::book_facts> facts,
                           const library& files, const format_table& formats);

// The lines of one set, numbered `number`, for a person.
std::vector<std::string> similar_lines(const similar_listing& listing, std::size_t number);

// Whether "all stay" was said before of a set: the sets kept together are
// remembered in a small file of the user's settings by each file's size and
// the XXH3-128 of its bytes, so that a file renamed or moved is still known.
class remembered_sets {
 public:
  // One file's key: its size and the hash of its bytes.
  struct file_key {
    std::uint64_t size = 0;
    std::uint64_t high = 0, low = 0;
    friend bool operator==(const file_key&, const file_key&) = default;
    friend auto operator<=>(const file_key&, const file_key&) = default;
  };

  // Reads the file; says on `lines` when it is there but damaged or cannot
  // be read, and is then used for nothing, and never written over.
  void load(file_system& os, console& lines);
  // Whether any set was said before.
  bool empty() const { return sets_.empty(); }
  // Whether every key of `set` is in one set said before.
  bool knows(const std::vector<file_key>& set) const;
  // Adds `set` (said now) and writes the file; says on `lines` when it cannot.
  void remember(file_system& os, console& lines, std::vector<file_key> set);

  // The text of the file, and the sets read from one: nothing when it is damaged.
  static std::string text_of(const std::vector<std::vector<file_key>>& sets);
  static std::optional<std::vector<std::vector<file_key>>> parse(std::string_view text);

  static constexpr char kFileName[] = "similar-kept";
  static constexpr std::size_t kFileAtMost = std::size_t{4} << 20;

 private:
  std::vector<std::vector<file_key>> sets_;  // each sorted
  bool usable_ = true;                       // false: damaged or unreadable, never written
};

// The key of the file `entry` leads to, read whole through its folder;
// nothing when it cannot be read.
std::optional<remembered_sets::file_key> key_of(file_system& os, folder_cache& folders, const file_entry& entry);

// What the person chose in the review (-i): the plan's sets for the chosen
// files, one a set in which some file goes.
struct similar_choice {
  std::vector<set_plan> sets;
};

// Lists the sets after the usual lines (a plain run, a preview), or, with
// `ask`, asks about each in turn on the terminal: the numbers of the files to
// keep (the others go), Enter = all stay (remembered), "q" = no further
// questions, the end of input = all stay and no further questions. Sets
// said to stay before are left out, and a line says how many; the books
// whose metadata could not be read are counted on a line at the end (and
// named to `out`, which also gets a `similar` event per set listed, the
// sets numbered from 1).
similar_choice review_similar(file_system& os, console& lines, reporter& out, folder_cache& folders, work_pool& pool,
                              const library& files, const format_table& formats, const similar_found& found,
                              const book_rules& rules, bool ask);

}  // namespace bookcull
