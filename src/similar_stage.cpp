#include "similar_stage.h"

#include <xxhash.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

#include "messages.h"
#include "util/text.h"

namespace bookcull {
namespace {

// Formats that are books though no preference table names them.
constexpr std::string_view kOtherBookFormats[] = {"fb2", "djvu"};

// A book's bytes through its open file, within kMetadataBytesAtMost.
class opened_book final : public books::byte_source {
 public:
  opened_book(file_system& os, const opened_file& file) : os_(os), file_(file) {}
  std::uint64_t size() const override { return file_.size; }
  std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::byte> out) override {
    if (offset >= file_.size || out.empty()) return std::size_t{0};
    if (read_ >= kMetadataBytesAtMost) return std::nullopt;
    const std::uint64_t wanted =
        std::min<std::uint64_t>({out.size(), file_.size - offset, kMetadataBytesAtMost - read_});
    const auto got =
        os_.read_file(file_.handle, offset, reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(wanted));
    if (got) read_ += *got;
    return got;
  }

 private:
  file_system& os_;
  const opened_file& file_;
  std::uint64_t read_ = 0;
};

std::string_view source_name(books::fact_source source) {
  switch (source) {
    case books::fact_source::file_name: return "file_name";
    case books::fact_source::epub: return "epub";
    case books::fact_source::mobi: return "mobi";
    case books::fact_source::azw3: return "azw3";
    case books::fact_source::pdf: return "pdf";
    case books::fact_source::fb2: return "fb2";
  }
  return "file_name";
}

std::string_view reason_name(books::similar_reason reason) {
  switch (reason) {
    case books::similar_reason::same_identifier: return "same_identifier";
    case books::similar_reason::same_title_and_author: return "same_title_and_author";
    case books::similar_reason::same_title_one_unknown: return "same_title_one_unknown";
    case books::similar_reason::identifier_conflict: return "identifier_conflict";
  }
  return "same_title_and_author";
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// The numbers of the members to keep in `answer` ("1 3", "1，3"), each
// from 1 to `members`; nothing when it holds anything else or no number.
std::optional<std::vector<std::size_t>> numbers_in(std::string_view answer, std::size_t members) {
  std::vector<std::size_t> numbers;
  std::size_t at = 0;
  while (at < answer.size()) {
    const char c = answer[at];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++at;
      continue;
    }
    if (answer.substr(at).starts_with("，") || answer.substr(at).starts_with("、") ||
        answer.substr(at).starts_with("\u3000")) {
      at += 3;
      continue;
    }
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(answer.data() + at, answer.data() + answer.size(), number);
    if (error != std::errc() || number == 0 || number > members) return std::nullopt;
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
    at = static_cast<std::size_t>(end - answer.data());
  }
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::vector<std::uint32_t> books_taking_part(const library& files, const format_table& formats) {
  std::vector<std::uint32_t> books;
  for (std::uint32_t e = 0; e < files.entries.size(); ++e) {
    const file_entry& entry = files.entries[e];
    if (files.folders[entry.folder].role == folder_role::kept_only) continue;
    const std::string_view extension = entry.extension();
    const bool other =
        std::any_of(std::begin(kOtherBookFormats), std::end(kOtherBookFormats),
                    [&](std::string_view format) { return same_ignoring_ascii_case(extension, format); });
    if (other || format_rank(extension, formats) < formats.size()) books.push_back(e);
  }
  return books;
}

namespace {

// Books read in one round at most for each thread (the caller's too; 64 at
// least), and folders held open for one round: the progress line moves on
// between rounds, and on a share, where the pool has grown, a round's few
// waits that cannot overlap (its first folder, a level of folders at a
// time) are shared by more books.
constexpr std::size_t kBooksAThread = 32;
constexpr std::size_t kBooksARoundAtLeast = 64;
constexpr std::size_t kFoldersARound = 1024;

std::size_t books_in_a_round(const work_pool& pool) {
  return std::max(kBooksARoundAtLeast, kBooksAThread * (pool.threads() + 1));
}

// A book's folder opened and the book read in more than this, on one
// thread, is waited for rather than worked on (a few tens of microseconds
// on a local disk): the pool grows.
constexpr std::chrono::microseconds kSlowBook{1000};

// What one book says of itself, read through its folder (no handle: the
// folder is not the one the scan listed).
books::book_facts facts_of(file_system& os, folder_handle folder, const file_entry& entry, const book_rules& rules) {
  books::book_facts fact;
  fact.from_name = rules.fold_file_name(entry.base_name());
  if (entry.offline) return fact;  // never fetched to be read
  const std::optional<opened_file> opened =
      folder ? os.open_file(folder, std::string(entry.name()), file_reading::in_places) : std::nullopt;
  if (!opened) {
    fact.metadata_unreadable = true;
    return fact;
  }
  opened_book source(os, *opened);
  const books::metadata_result read = rules.read_metadata(source, lower_ascii(entry.extension()));
  os.close_file(opened->handle);
  if (read.status == books::metadata_status::unreadable) {
    fact.metadata_unreadable = true;
    return fact;
  }
  if (read.status != books::metadata_status::read) return fact;
  books::title_facts from_metadata = rules.fold_metadata(read.metadata);
  if (!from_metadata.title_key.empty()) fact.from_metadata = std::move(from_metadata);
  fact.identifiers = rules.identifiers_of(read.metadata);
  return fact;
}

// Reads the facts of `books` in rounds: each round's folders are opened
// (the first on this thread, the others ahead on the pool) and taken here in
// order, where the folder cache says what it finds, and kept open; the
// round's books are read and folded on every thread, and then handed to
// `take(b, facts)` here, folder by folder, so that each folder is opened once.
template <typename Take>
void read_in_rounds(file_system& os, console& lines, folder_cache& folders, work_pool& pool, const library& files,
                    std::span<const std::uint32_t> books, const book_rules& rules, bool show_progress, Take take) {
  const std::vector<std::uint32_t> order = in_folder_order(
      books.size(), files.folders.size(), [&](std::size_t b) { return files.entries[books[b]].folder; });
  progress_report progress{.total = books.size(), .reading_books = true};
  if (show_progress) lines.show_progress(progress);
  const auto folder_of = [&](std::size_t at) { return files.entries[books[order[at]]].folder; };
  std::vector<folder_handle> handles;
  std::vector<std::uint32_t> round_folders;
  std::vector<books::book_facts> round;
  for (std::size_t begin = 0, end; begin < order.size(); begin = end) {
    // The round's folders, opened on the pool at once where they can be
    // (on a share each open waits), then taken here in order.
    // More books a round while more threads wait on a share.
    const std::size_t books_a_round = books_in_a_round(pool);
    if (round.size() < books_a_round) round.resize(books_a_round);
    end = round_end(begin, order.size(), books_a_round, kFoldersARound, folder_of, round_folders);
    const auto started = std::chrono::steady_clock::now();
    // The first through this thread, so that the folders above it are open
    // and what it finds is said first, as ever; the others ahead.
    folders.get(round_folders.front());
    folders.open_ahead(round_folders, pool);
    handles.clear();
    bool last_folder = false;
    folder_handle folder;
    for (std::size_t at = begin; at < end; ++at) {
      if (at == begin || folder_of(at) != folder_of(at - 1)) {
        if (last_folder) {
          end = at;
          break;
        }
        folder = folders.get(folder_of(at));
        // A folder that cannot be kept open for the others is the round's last.
        last_folder = folder && !(os.reads_in_parallel() && folders.pin(folder_of(at)));
      }
      handles.push_back(folder);
    }
    pool.run_in_order(end - begin, [&](std::size_t i) {
      round[i] = facts_of(os, handles[i], files.entries[books[order[begin + i]]], rules);
    });
    folders.unpin_all();
    // Books that keep a thread waiting (a share): more threads wait at once.
    pool.grow_if_slow(end - begin, std::chrono::steady_clock::now() - started, kSlowBook);
    for (std::size_t i = 0; i < end - begin; ++i) take(order[begin + i], round[i]);
    progress.done = end;
    if (show_progress) lines.show_progress(progress);
  }
}

}  // namespace

std::vector<books::book_facts> read_book_facts(file_system& os, console& lines, folder_cache& folders, work_pool& pool,
                                               const library& files, std::span<const std::uint32_t> books,
                                               const book_rules& rules, bool progress) {
  std::vector<books::book_facts> facts(books.size());
  read_in_rounds(os, lines, folders, pool, files, books, rules, progress,
                 [&facts](std::size_t b, books::book_facts& read) { facts[b] = std::move(read); });
  return facts;
}

similar_found find_similar_books(file_system& os, console& lines, folder_cache& folders, work_pool& pool,
                                 const library& files, const format_table& formats, const removal_plan* usual,
                                 const book_rules& rules) {
  similar_found found;
  found.books = books_taking_part(files, formats);
  found.keys.resize(found.books.size());
  read_in_rounds(os, lines, folders, pool, files, found.books, rules, true,
                 [&](std::size_t b, const books::book_facts& read) {
                   found.keys.set(b, read);
                   if (read.metadata_unreadable) found.unread.push_back(found.books[b]);
                 });
  std::sort(found.unread.begin(), found.unread.end());
  // The usual set each book is in, and whether it goes by the usual rules:
  // the usual sets' members, by entry, looked up for each book.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> in_usual;  // (entry, set), sorted
  std::vector<std::uint32_t> going;                               // entries, sorted
  if (usual != nullptr) {
    const auto index = [&files](const file_entry* entry) {
      return static_cast<std::uint32_t>(entry - files.entries.data());
    };
    for (std::uint32_t s = 0; s < usual->sets.size(); ++s) {
      const set_plan& set = usual->sets[s];
      in_usual.emplace_back(index(set.keeper.entry), s);
      for (const planned_file& member : set.goes) {
        in_usual.emplace_back(index(member.entry), s);
        going.push_back(index(member.entry));
      }
      for (const kept_member& member : set.beside) in_usual.emplace_back(index(member.entry), s);
    }
  }
  std::sort(in_usual.begin(), in_usual.end());
  std::sort(going.begin(), going.end());
  std::vector<std::uint32_t> usual_set(found.books.size(), books::no_set);
  for (std::size_t b = 0; b < found.books.size(); ++b) {
    const auto at = std::lower_bound(in_usual.begin(), in_usual.end(), std::make_pair(found.books[b], 0u));
    if (at != in_usual.end() && at->first == found.books[b]) usual_set[b] = at->second;
  }
  in_usual = {};
  found.sets = rules.find_similar_sets(found.keys, usual_set);
  // A usual set's members are judged with it, but one that goes by the
  // usual rules is not offered again.
  std::erase_if(found.sets, [&](books::similar_set& set) {
    std::erase_if(set.members,
                  [&](std::size_t b) { return std::binary_search(going.begin(), going.end(), found.books[b]); });
    return set.members.size() < 2;
  });
  return found;
}

similar_listing listing_of(const similar_found& found, std::size_t set, std::span<const books::book_facts> facts,
                           const library& files, const format_table& formats) {
  const books::similar_set& chosen = found.sets[set];
  similar_listing listing;
  listing.reason = reason_name(chosen.reason);
  std::vector<const file_entry*> entries;
  for (const std::size_t b : chosen.members) entries.push_back(&files.entries[found.books[b]]);
  const file_entry* keeper = entries.empty() ? nullptr : format_keeper(entries, formats, files);
  for (std::size_t m = 0; m < chosen.members.size(); ++m) {
    const books::book_facts& fact = facts[m];
    similar_listing::member& member = listing.members.emplace_back();
    member.path = path_of(files, *entries[m]);
    member.format_keeper = entries[m] == keeper;
    member.in_kept_library = in_kept_library(files, *entries[m]);
    member.metadata_unreadable = fact.metadata_unreadable;
    // The metadata's title and authors where it has them, the name's otherwise.
    const books::title_facts& name = fact.from_name;
    const books::title_facts* metadata = fact.from_metadata ? &*fact.from_metadata : nullptr;
    const books::title_facts& titled = metadata != nullptr && !metadata->title.empty() ? *metadata : name;
    member.title = {titled.title, std::string(source_name(titled.source))};
    const books::title_facts& authored = metadata != nullptr && !metadata->authors.empty() ? *metadata : name;
    for (const std::string& author : authored.authors) {
      member.authors.push_back({author, std::string(source_name(authored.source))});
    }
    if (!fact.identifiers.isbn13.empty()) {
      member.isbn = {fact.identifiers.isbn13, std::string(source_name(fact.identifiers.source))};
    }
    if (!fact.identifiers.asin.empty()) {
      member.asin = {fact.identifiers.asin, std::string(source_name(fact.identifiers.source))};
    }
    // The name and the metadata are often folded alike: each change is said once.
    const auto add_once = [](std::vector<std::string>& said, const std::vector<std::string>& more) {
      for (const std::string& text : more) {
        if (std::find(said.begin(), said.end(), text) == said.end()) said.push_back(text);
      }
    };
    add_once(member.folded, name.folded);
    add_once(member.taken_out, name.taken_out);
    if (metadata != nullptr) {
      add_once(member.folded, metadata->folded);
      add_once(member.taken_out, metadata->taken_out);
    }
  }
  return listing;
}

std::vector<std::string> similar_lines(const similar_listing& listing, std::size_t number) {
  using namespace messages;
  std::vector<std::string> lines{similar_heading(number, listing.reason)};
  for (std::size_t m = 0; m < listing.members.size(); ++m) {
    const similar_listing::member& member = listing.members[m];
    lines.push_back(similar_member(m + 1, printable(member.path), member.format_keeper, member.in_kept_library));
    std::string facts = kSimilarTitle + printable(member.title.text) + similar_from(member.title.source);
    facts += kSimilarAuthors;
    if (member.authors.empty()) {
      facts += kSimilarNoAuthor;
    } else {
      for (std::size_t a = 0; a < member.authors.size(); ++a)
        facts += (a == 0 ? "" : "、") + printable(member.authors[a].text);
      facts += similar_from(member.authors.front().source);
    }
    if (!member.isbn.text.empty()) facts += kSimilarIsbn + member.isbn.text + similar_from(member.isbn.source);
    if (!member.asin.text.empty()) facts += kSimilarAsin + member.asin.text + similar_from(member.asin.source);
    lines.push_back(facts);
    if (!member.folded.empty()) {
      std::string folded = kSimilarFolded;
      for (std::size_t f = 0; f < member.folded.size(); ++f)
        folded += (f == 0 ? "" : "；") + printable(member.folded[f]);
      lines.push_back(folded);
    }
    if (!member.taken_out.empty()) {
      std::string taken_out = kSimilarTakenOut;
      for (std::size_t t = 0; t < member.taken_out.size(); ++t)
        taken_out += (t == 0 ? "" : "；") + printable(member.taken_out[t]);
      lines.push_back(taken_out);
    }
    if (member.metadata_unreadable) lines.push_back(kSimilarUnreadable);
  }
  return lines;
}

void remembered_sets::load(file_system& os, console& lines) {
  sets_.clear();
  usable_ = true;
  const result<std::string> read = os.read_setting(kFileName, kFileAtMost);
  if (!read) {
    if (read.error().kind == failure_kind::missing) return;
    usable_ = false;
    const std::string_view words = failure_words(read.error().kind);
    lines.print_error(messages::remembered_unreadable(words.empty() ? read.error().message : words));
    return;
  }
  std::optional<std::vector<std::vector<file_key>>> sets = parse(*read);
  if (!sets) {
    usable_ = false;
    lines.print_error(messages::kRememberedDamaged);
    return;
  }
  sets_ = std::move(*sets);
}

bool remembered_sets::knows(const std::vector<file_key>& set) const {
  if (set.empty()) return false;
  return std::any_of(sets_.begin(), sets_.end(), [&set](const std::vector<file_key>& said) {
    return std::all_of(set.begin(), set.end(),
                       [&said](const file_key& key) { return std::binary_search(said.begin(), said.end(), key); });
  });
}

void remembered_sets::remember(file_system& os, console& lines, std::vector<file_key> set) {
  if (!usable_ || set.empty()) return;
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  // What is in the file now (another run may have added to it): never
  // written over when it cannot be read whole.
  std::vector<std::vector<file_key>> now;
  if (const result<std::string> read = os.read_setting(kFileName, kFileAtMost)) {
    std::optional<std::vector<std::vector<file_key>>> sets = parse(*read);
    if (!sets) {
      usable_ = false;
      lines.print_error(messages::kRememberedDamaged);
      return;
    }
    now = std::move(*sets);
  } else if (read.error().kind != failure_kind::missing) {
    usable_ = false;
    const std::string_view words = failure_words(read.error().kind);
    lines.print_error(messages::remembered_unreadable(words.empty() ? read.error().message : words));
    return;
  }
  if (std::find(now.begin(), now.end(), set) == now.end()) now.push_back(set);
  if (const result<void> written = os.write_setting(kFileName, text_of(now)); !written) {
    const std::string_view words = failure_words(written.error().kind);
    lines.print_error(messages::remembered_unwritten(words.empty() ? written.error().message : words));
    return;
  }
  sets_ = std::move(now);
}

namespace {
constexpr std::string_view kHeader = "bookcull similar-kept 1\n";
}  // namespace

std::string remembered_sets::text_of(const std::vector<std::vector<file_key>>& sets) {
  std::string text(kHeader);
  char buffer[80];
  for (const std::vector<file_key>& set : sets) {
    for (std::size_t k = 0; k < set.size(); ++k) {
      std::snprintf(buffer, sizeof buffer, "%s%llu:%016llx%016llx", k == 0 ? "" : " ",
                    static_cast<unsigned long long>(set[k].size), static_cast<unsigned long long>(set[k].high),
                    static_cast<unsigned long long>(set[k].low));
      text += buffer;
    }
    text += '\n';
  }
  return text;
}

std::optional<std::vector<std::vector<remembered_sets::file_key>>> remembered_sets::parse(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  std::vector<std::vector<file_key>> sets;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::vector<file_key> set;
    while (!line.empty()) {
      const std::size_t blank = line.find(' ');
      const std::string_view word = line.substr(0, blank);
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
      const std::size_t colon = word.find(':');
      if (colon == std::string_view::npos || word.size() - colon - 1 != 32) return std::nullopt;
      file_key key;
      const auto whole = [](std::string_view digits, std::uint64_t& value, int base) {
        const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        return error == std::errc() && at == digits.data() + digits.size() && !digits.empty();
      };
      if (!whole(word.substr(0, colon), key.size, 10) || !whole(word.substr(colon + 1, 16), key.high, 16) ||
          !whole(word.substr(colon + 17, 16), key.low, 16)) {
        return std::nullopt;
      }
      set.push_back(key);
    }
    if (set.empty()) return std::nullopt;
    std::sort(set.begin(), set.end());
    sets.push_back(std::move(set));
  }
  return sets;
}

std::optional<remembered_sets::file_key> key_of(file_system& os, folder_cache& folders, const file_entry& entry) {
  if (entry.offline) return std::nullopt;
  const folder_handle folder = folders.get(entry.folder);
  if (!folder) return std::nullopt;
  const std::optional<opened_file> opened = os.open_file(folder, std::string(entry.name()), file_reading::whole);
  if (!opened) return std::nullopt;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t offset = 0;
  bool whole = true;
  while (offset < opened->size) {
    const auto got =
        os.read_file(opened->handle, offset, buffer.data(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), opened->size - offset)));
    if (!got || *got == 0) {
      whole = false;
      break;
    }
    XXH3_128bits_update(state, buffer.data(), *got);
    offset += *got;
  }
  os.close_file(opened->handle);
  const XXH128_hash_t hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  if (!whole) return std::nullopt;
  return remembered_sets::file_key{opened->size, hash.high64, hash.low64};
}

similar_choice review_similar(file_system& os, console& lines, reporter& out, folder_cache& folders, work_pool& pool,
                              const library& files, const format_table& formats, const similar_found& found,
                              const book_rules& rules, bool ask) {
  similar_choice choice;
  remembered_sets remembered;
  if (!found.sets.empty()) remembered.load(os, lines);
  std::size_t left_out = 0;
  std::size_t number = 0;
  bool asking = ask;
  // The members' facts, read again a batch of sets at a time.
  std::vector<books::book_facts> batch_facts;
  std::vector<std::size_t> first_of_set;  // into batch_facts, per set of the batch, and one past the end
  std::size_t batch_begin = 0, batch_end = 0;
  for (std::size_t s = 0; s < found.sets.size(); ++s) {
    const books::similar_set& set = found.sets[s];
    if (s == batch_end) {
      std::vector<std::uint32_t> entries;
      first_of_set.assign(1, 0);
      for (batch_begin = batch_end = s;
           batch_end < found.sets.size() && (batch_end == s || entries.size() < books_in_a_round(pool)); ++batch_end) {
        for (const std::size_t b : found.sets[batch_end].members) entries.push_back(found.books[b]);
        first_of_set.push_back(entries.size());
      }
      batch_facts = read_book_facts(os, lines, folders, pool, files, entries, rules);
    }
    const std::span<const books::book_facts> facts =
        std::span<const books::book_facts>(batch_facts)
            .subspan(first_of_set[s - batch_begin], first_of_set[s - batch_begin + 1] - first_of_set[s - batch_begin]);
    std::vector<const file_entry*> members;
    for (const std::size_t b : set.members) members.push_back(&files.entries[found.books[b]]);
    // Each file's bytes are hashed only when a set said before may be it, or
    // the person may say it now.
    std::vector<remembered_sets::file_key> keys;
    bool all_keyed = !remembered.empty() || asking;
    for (std::size_t m = 0; m < members.size() && all_keyed; ++m) {
      const auto key = key_of(os, folders, *members[m]);
      if (key) keys.push_back(*key);
      all_keyed = key.has_value();
    }
    if (all_keyed && remembered.knows(keys)) {
      ++left_out;
      continue;
    }
    similar_listing listing = listing_of(found, s, facts, files, formats);
    for (std::size_t m = 0; m < members.size(); ++m) {
      const folder_handle folder = folders.get(members[m]->folder);
      if (!folder) continue;
      if (const auto status = os.status(folder, std::string(members[m]->name())))
        listing.members[m].bytes = status->size;
    }
    ++number;
    out.tell({.what = event::kind::similar, .group = number, .similar = &listing});
    const std::vector<std::string> shown = similar_lines(listing, number);
    if (!asking) {
      for (const std::string& line : shown) lines.print_error(line);
      continue;
    }
    std::string question;
    for (const std::string& line : shown) question += line + "\n";
    question += messages::kSimilarQuestion;
    for (;;) {
      const std::optional<std::string> answer = lines.ask(question);
      if (!answer) {  // the end of input: all stay, and no more questions
        asking = false;
        break;
      }
      const std::string said = trimmed(*answer);
      if (said.empty()) {
        if (all_keyed) remembered.remember(os, lines, keys);
        break;
      }
      if (said == "q" || said == "Q") {
        asking = false;
        break;
      }
      const std::optional<std::vector<std::size_t>> numbers = numbers_in(said, members.size());
      if (!numbers) {
        question = std::string(messages::kSimilarAnswerAgain) + "\n" + messages::kSimilarQuestion;
        continue;
      }
      std::vector<const file_entry*> kept, going;
      for (std::size_t m = 0; m < members.size(); ++m) {
        const bool keep = std::find(numbers->begin(), numbers->end(), m + 1) != numbers->end();
        (keep ? kept : going).push_back(members[m]);
      }
      if (!going.empty()) choice.sets.push_back(plan_chosen(kept, going, formats, files));
      break;
    }
  }
  if (left_out > 0) lines.print_error(messages::similar_left_out(left_out));
  for (const std::uint32_t e : found.unread) {
    const std::string path = path_of(files, files.entries[e]);
    out.tell({.what = event::kind::unread_metadata, .path = path});
  }
  if (!found.unread.empty()) lines.print_error(messages::similar_unread(found.unread.size()));
  return choice;
}

}  // namespace bookcull
