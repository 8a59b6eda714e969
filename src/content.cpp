#include "content.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "grouping.h"
#include "messages.h"
#include "util/text.h"

namespace bookcull {
namespace {

using messages::kUncomparedAfter;
using messages::kUncomparedBefore;
using messages::kUnreadable;

// The first bytes of a file, hashed to tell apart the files of a large
// size class before any is read whole.
constexpr std::size_t kFirstBlock = 4096;
// At most this many files are read side by side; larger sets are narrowed
// by hashes first.
constexpr std::size_t kSideBySide = 8;
// The bytes read of each file at once, side by side: small at first, since
// most files that differ differ early, then larger.
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

// Folders held open at once for the look-ups and reads of one round.
constexpr std::size_t kFoldersARound = 256;
// Entries looked at in one round.
constexpr std::size_t kEntriesARound = std::size_t{1} << 16;
// Bytes of the size classes compared in one round, at most (a larger class
// is a round of its own): the progress line moves on between rounds.
constexpr std::uint64_t kBytesARound = std::uint64_t{64} << 20;

// What the comparison of one size class found, said by the caller's thread
// once the round is over: the files found unreadable, in order, the runs of
// twins, and the bytes read.
struct class_outcome {
  std::vector<std::uint32_t> unreadable;
  std::vector<std::vector<std::uint32_t>> twins;
  std::uint64_t bytes_read = 0;
};

// The comparison of the files of one size class. Runs on any thread of the
// pool: it touches only its own files' records, and reaches their folders
// through `folder_of`.
class class_comparison {
 public:
  // `on_read`, when given, is told the bytes of each read as it is made.
  class_comparison(file_system& os, const library& files, std::vector<compared_file>& compared,
                   const std::function<folder_handle(std::uint32_t)>& folder_of, class_outcome& outcome,
                   std::function<void(std::uint64_t)> on_read = {})
      : os_(os),
        files_(files),
        compared_(compared),
        folder_of_(folder_of),
        outcome_(outcome),
        on_read_(std::move(on_read)) {}

  // Compares a set of files of one size however large, records each set of
  // identical ones as twins.
  void compare_set(const std::vector<std::uint32_t>& set, std::uint64_t size);

 private:
  // Opens file `f` for reading; nothing when it cannot be read as the file
  // looked at (then it is marked unreadable).
  std::optional<file_handle> open(std::uint32_t f);
  void unreadable(std::uint32_t f);
  // Reads `size` bytes at `offset` of the open file `f` into `buffer`;
  // false (and `f` unreadable) when fewer come.
  bool read(std::uint32_t f, file_handle handle, std::uint64_t offset, char* buffer, std::size_t size);

  // Compares the files `set` (all of one size, at most kSideBySide) side by
  // side from the start, and returns those that hold the same bytes, in
  // sets of two or more.
  std::vector<std::vector<std::uint32_t>> side_by_side(const std::vector<std::uint32_t>& set);
  // The XXH3-128 hash of the first `size` bytes of each file of `set`; the
  // files that cannot be read are left out.
  std::vector<std::pair<XXH128_hash_t, std::uint32_t>> hashes(const std::vector<std::uint32_t>& set,
                                                              std::uint64_t size);
  void compare_hashed(std::vector<std::pair<XXH128_hash_t, std::uint32_t>> hashed, std::uint64_t size,
                      bool whole_hashed);
  void record_twins(const std::vector<std::uint32_t>& twins) { outcome_.twins.push_back(twins); }

  file_system& os_;
  const library& files_;
  std::vector<compared_file>& compared_;
  const std::function<folder_handle(std::uint32_t)>& folder_of_;
  class_outcome& outcome_;
  std::function<void(std::uint64_t)> on_read_;
  std::vector<char> buffer_;
};

// One comparison run over the files of a library. The look-ups and the
// reads run on the pool in rounds: the folders of a round are opened on
// this thread first and kept open, the calls of the round made on every
// thread, and then what they found is said and recorded here, in input
// order, so that the lines and the records are the same however many
// threads there were.
class comparer {
 public:
  comparer(file_system& os, console& lines, folder_cache& folders, const library& files, work_pool& pool,
           content_result& result)
      : os_(os), lines_(lines), folders_(folders), files_(files), pool_(pool), result_(result) {}

  // Looks at every entry and makes `result.files`.
  void look_at_entries();
  // Compares the files that share a size.
  void compare_size_classes();

 private:
  // Folder `index` for a round, open and pinned when it can be: false when
  // the round must end with it (it could not be kept open).
  bool open_for_round(std::uint32_t index, folder_handle& handle);
  // Says the held lines up to `end`.
  void say_held(std::size_t end);
  void say_unreadable(std::uint32_t f);
  // Compares the classes [begin, end) of `classes` on the pool, or, when
  // `alone`, the one class `begin` on this thread, its folders opened as
  // they are needed.
  void compare_round(std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>>& classes, std::size_t begin,
                     std::size_t end, bool alone);

  file_system& os_;
  console& lines_;
  folder_cache& folders_;
  const library& files_;
  work_pool& pool_;
  content_result& result_;
  progress_report progress_{.comparing = true};
  std::vector<std::string> held_;  // the folder cache's lines, held for their place
  std::size_t said_ = 0;           // of held_
  std::uint32_t next_twins_ = 0;
};

bool comparer::open_for_round(std::uint32_t index, folder_handle& handle) {
  handle = folders_.get(index);
  return !handle || (os_.reads_in_parallel() && folders_.pin(index));
}

void comparer::say_held(std::size_t end) {
  for (; said_ < end && said_ < held_.size(); ++said_) lines_.print_error(held_[said_]);
}

void comparer::say_unreadable(std::uint32_t f) {
  lines_.print_error(kUnreadable + printable(path_of(files_, files_.entries[result_.files[f].first_entry])));
  result_.trouble = true;
}

void comparer::look_at_entries() {
  const std::vector<file_entry>& entries = files_.entries;
  result_.file_of.assign(entries.size(), kNoFile);
  // Folder by folder, so that each is opened once.
  const std::vector<std::uint32_t> order =
      in_folder_order(entries.size(), files_.folders.size(), [&entries](std::size_t e) { return entries[e].folder; });
  const auto folder_of = [&](std::size_t at) { return entries[order[at]].folder; };
  // The files found so far by identity: places in result_.files, in a table
  // with at least twice as many slots as entries, each found from its hash
  // or the next slots.
  std::size_t slots = 16;
  while (slots < 2 * entries.size()) slots *= 2;
  std::vector<std::uint32_t> file_by_id(slots, kNoFile);
  // Room for a file record an entry, made at once: only what is filled costs
  // memory, and no record is moved as more are added.
  result_.files.reserve(entries.size());
  const auto slot_of = [&file_by_id, mask = slots - 1, this](const file_id& id) -> std::uint32_t& {
    std::uint64_t hash = file_id_hash{}(id);
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 29;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (file_by_id[at] == kNoFile || result_.files[file_by_id[at]].id == id) return file_by_id[at];
    }
  };
  struct looked {
    folder_handle folder;
    std::size_t held_before;  // held lines said before this entry
    std::optional<entry_status> status;
  };
  std::vector<looked> round;
  std::vector<std::uint32_t> round_folders;
  for (std::size_t begin = 0, end; begin < order.size(); begin = end) {
    // The round's folders: the first opened here, so that the folders above
    // it are open and what it finds is said first; the others on the pool
    // at once where they can be, and then each taken here in order.
    end = round_end(begin, order.size(), kEntriesARound, kFoldersARound, folder_of, round_folders);
    round.clear();
    held_.clear();
    said_ = 0;
    folders_.hold_lines(&held_);
    folders_.get(round_folders.front());
    folders_.open_ahead(round_folders, pool_);
    bool last_folder = false;
    folder_handle folder;
    for (std::size_t at = begin; at < end; ++at) {
      if (at == begin || folder_of(at) != folder_of(at - 1)) {
        if (last_folder) {
          end = at;
          break;
        }
        last_folder = !open_for_round(folder_of(at), folder);
      }
      round.push_back({folder, held_.size(), std::nullopt});
    }
    folders_.hold_lines(nullptr);
    pool_.run_in_order(round.size(), [&](std::size_t i) {
      if (round[i].folder) round[i].status = os_.status(round[i].folder, std::string(entries[order[begin + i]].name()));
    });
    folders_.unpin_all();
    for (std::size_t i = 0; i < round.size(); ++i) {
      const std::uint32_t e = order[begin + i];
      const file_entry& entry = entries[e];
      say_held(round[i].held_before);
      if (!round[i].folder) {
        result_.trouble = true;  // said by the cache
        continue;
      }
      const std::optional<entry_status>& status = round[i].status;
      if (!status || !status->regular || !status->target) {
        lines_.print_error(kUnreadable + printable(path_of(files_, entry)));
        result_.trouble = true;
        continue;
      }
      std::uint32_t& found = slot_of(*status->target);
      if (found == kNoFile) {
        found = static_cast<std::uint32_t>(result_.files.size());
        compared_file& file = result_.files.emplace_back();
        file.first_entry = e;
        file.id = *status->target;
        file.size = status->size;
        file.modified = status->modified;
      }
      // Any way to it that says its data is elsewhere keeps it unread.
      result_.files[found].offline = result_.files[found].offline || entry.offline;
      result_.file_of[e] = found;
    }
    say_held(held_.size());
  }
}

void class_comparison::unreadable(std::uint32_t f) {
  compared_file& file = compared_[f];
  if (file.unreadable) return;
  file.unreadable = true;
  file.twins = kNoFile;
  outcome_.unreadable.push_back(f);
}

std::optional<file_handle> class_comparison::open(std::uint32_t f) {
  compared_file& file = compared_[f];
  if (file.unreadable) return std::nullopt;
  const file_entry& entry = files_.entries[file.first_entry];
  const folder_handle folder = folder_of_(f);
  if (!folder) {
    unreadable(f);
    return std::nullopt;
  }
  const auto opened = os_.open_file(folder, std::string(entry.name()), file_reading::whole);
  // It must be the file looked at, and, opened again, unchanged since it
  // was first read.
  const file_state now = opened ? file_state{opened->id, opened->size, opened->modified} : file_state{};
  if (!opened || now.id != file.id || now.size != file.size || (file.read && now.modified != file.modified)) {
    if (opened) os_.close_file(opened->handle);
    unreadable(f);
    return std::nullopt;
  }
  file.modified = now.modified;
  file.read = true;
  return opened->handle;
}

bool class_comparison::read(std::uint32_t f, file_handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
  const auto got = os_.read_file(handle, offset, buffer, size);
  if (!got || *got != size) {
    unreadable(f);
    return false;
  }
  outcome_.bytes_read += size;
  if (on_read_) on_read_(size);
  return true;
}

std::vector<std::vector<std::uint32_t>> class_comparison::side_by_side(const std::vector<std::uint32_t>& set) {
  const std::uint64_t size = compared_[set.front()].size;
  struct member {
    std::uint32_t file;
    file_handle handle;
  };
  // Sets of files whose bytes agree so far; one to start with.
  std::vector<std::vector<member>> agreeing(1);
  for (const std::uint32_t f : set) {
    if (const auto handle = open(f)) agreeing[0].push_back({f, *handle});
  }
  const auto close_all = [this](const std::vector<member>& members) {
    for (const member& m : members) os_.close_file(m.handle);
  };
  std::vector<std::vector<member>> next;
  std::vector<std::size_t> leaders;  // by set made in this step: the slot of its first member's bytes
  std::uint64_t offset = 0;
  std::size_t step = kFirstBlock;
  while (offset < size && !agreeing.empty()) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(step, size - offset));
    next.clear();
    for (std::vector<member>& same : agreeing) {
      if (same.size() < 2) {
        close_all(same);
        continue;
      }
      if (buffer_.size() < same.size() * chunk) buffer_.resize(same.size() * chunk);
      // Each member is read into its slot, then put with the first set made
      // in this step whose bytes are its bytes, or in a set of its own.
      const std::size_t first_new = next.size();
      leaders.clear();
      for (std::size_t slot = 0; slot < same.size(); ++slot) {
        const member& m = same[slot];
        char* bytes = buffer_.data() + slot * chunk;
        if (!read(m.file, m.handle, offset, bytes, chunk)) {
          os_.close_file(m.handle);
          continue;
        }
        std::size_t k = 0;
        while (k < leaders.size() && std::memcmp(buffer_.data() + leaders[k] * chunk, bytes, chunk) != 0) ++k;
        if (k == leaders.size()) {
          leaders.push_back(slot);
          next.emplace_back();
        }
        next[first_new + k].push_back(m);
      }
    }
    agreeing.swap(next);
    offset += chunk;
    step = std::min(step * 16, kLargestChunk);
  }
  std::vector<std::vector<std::uint32_t>> twins;
  for (std::vector<member>& same : agreeing) {
    if (same.size() >= 2) {
      std::vector<std::uint32_t>& found = twins.emplace_back();
      for (const member& m : same) found.push_back(m.file);
    }
    close_all(same);
  }
  return twins;
}

std::vector<std::pair<XXH128_hash_t, std::uint32_t>> class_comparison::hashes(const std::vector<std::uint32_t>& set,
                                                                              std::uint64_t size) {
  std::vector<std::pair<XXH128_hash_t, std::uint32_t>> hashed;
  hashed.reserve(set.size());
  const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, kLargestChunk));
  if (buffer_.size() < chunk) buffer_.resize(chunk);
  XXH3_state_t* state = XXH3_createState();
  for (const std::uint32_t f : set) {
    const auto handle = open(f);
    if (!handle) continue;
    XXH3_128bits_reset(state);
    bool whole = true;
    for (std::uint64_t offset = 0; offset < size && whole; offset += chunk) {
      const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - offset));
      whole = read(f, *handle, offset, buffer_.data(), part);
      if (whole) XXH3_128bits_update(state, buffer_.data(), part);
    }
    os_.close_file(*handle);
    if (whole) hashed.emplace_back(XXH3_128bits_digest(state), f);
  }
  XXH3_freeState(state);
  return hashed;
}

void class_comparison::compare_set(const std::vector<std::uint32_t>& set, std::uint64_t size) {
  if (set.size() <= kSideBySide) {
    for (const auto& twins : side_by_side(set)) record_twins(twins);
    return;
  }
  compare_hashed(hashes(set, std::min<std::uint64_t>(size, kFirstBlock)), size, size <= kFirstBlock);
}

void class_comparison::compare_hashed(std::vector<std::pair<XXH128_hash_t, std::uint32_t>> hashed, std::uint64_t size,
                                      bool whole_hashed) {
  const auto key = [](const XXH128_hash_t& h) { return std::pair(h.high64, h.low64); };
  std::sort(hashed.begin(), hashed.end(), [&key](const auto& a, const auto& b) {
    return key(a.first) != key(b.first) ? key(a.first) < key(b.first) : a.second < b.second;
  });
  std::vector<std::uint32_t> run;
  for (std::size_t begin = 0, end; begin < hashed.size(); begin = end) {
    end = begin + 1;
    while (end < hashed.size() && key(hashed[end].first) == key(hashed[begin].first)) ++end;
    if (end - begin < 2) continue;
    run.clear();
    for (std::size_t k = begin; k < end; ++k) run.push_back(hashed[k].second);
    if (run.size() <= kSideBySide) {
      for (const auto& twins : side_by_side(run)) record_twins(twins);
    } else if (!whole_hashed) {
      compare_hashed(hashes(run, size), size, true);
    } else {
      // Many files with one hash, most likely all the same: each is
      // compared side by side with the first, a few at a time.
      std::vector<std::uint32_t> pool = run;
      while (pool.size() >= 2) {
        const std::uint32_t leader = pool.front();
        std::vector<std::uint32_t> same{leader}, rest, batch;
        for (std::size_t i = 1; i < pool.size(); i += kSideBySide - 1) {
          batch.assign({leader});
          batch.insert(batch.end(), pool.begin() + static_cast<std::ptrdiff_t>(i),
                       pool.begin() + static_cast<std::ptrdiff_t>(std::min(pool.size(), i + kSideBySide - 1)));
          const auto parts = side_by_side(batch);
          const auto with_leader = std::find_if(parts.begin(), parts.end(), [leader](const auto& part) {
            return std::find(part.begin(), part.end(), leader) != part.end();
          });
          for (std::size_t k = 1; k < batch.size(); ++k) {
            const std::uint32_t f = batch[k];
            const bool twin = with_leader != parts.end() &&
                              std::find(with_leader->begin(), with_leader->end(), f) != with_leader->end();
            if (twin) {
              same.push_back(f);
            } else if (!compared_[f].unreadable) {
              rest.push_back(f);
            }
          }
        }
        if (same.size() >= 2) record_twins(same);
        pool.swap(rest);
      }
    }
  }
}

void comparer::compare_round(std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>>& classes,
                             std::size_t begin, std::size_t end, bool alone) {
  const std::size_t count = end - begin;
  std::vector<class_outcome> outcomes(count);
  std::unordered_map<std::uint32_t, folder_handle> folder_by_file;
  std::unordered_map<std::uint32_t, std::size_t> held_by_file;  // held lines said before the file's own
  std::function<folder_handle(std::uint32_t)> folder_of;
  held_.clear();
  said_ = 0;
  folders_.hold_lines(&held_);
  if (alone) {
    // One class on this thread: its folders opened as they are needed.
    folder_of = [this, &held_by_file](std::uint32_t f) {
      const folder_handle handle = folders_.get(files_.entries[result_.files[f].first_entry].folder);
      held_by_file.insert_or_assign(f, held_.size());
      return handle;
    };
  } else {
    for (std::size_t k = begin; k < end; ++k) {
      for (const std::uint32_t f : classes[k].first) {
        folder_handle handle;
        open_for_round(files_.entries[result_.files[f].first_entry].folder, handle);
        folder_by_file.emplace(f, handle);
        held_by_file.emplace(f, held_.size());
      }
    }
    folder_of = [&folder_by_file](std::uint32_t f) { return folder_by_file.at(f); };
  }
  const std::uint64_t done_before = progress_.bytes_done;
  if (alone) {
    // The progress line moves with each read.
    const auto on_read = [this](std::uint64_t bytes) {
      progress_.bytes_done = std::min(progress_.bytes_total, progress_.bytes_done + bytes);
      lines_.show_progress(progress_);
    };
    class_comparison(os_, files_, result_.files, folder_of, outcomes[0], on_read)
        .compare_set(classes[begin].first, classes[begin].second);
  } else {
    pool_.run_in_order(
        count,
        [&](std::size_t i) {
          class_comparison(os_, files_, result_.files, folder_of, outcomes[i])
              .compare_set(classes[begin + i].first, classes[begin + i].second);
        },
        1);
  }
  folders_.hold_lines(nullptr);
  folders_.unpin_all();
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const class_outcome& outcome = outcomes[i];
    for (const std::uint32_t f : outcome.unreadable) {
      if (const auto held = held_by_file.find(f); held != held_by_file.end()) say_held(held->second);
      say_unreadable(f);
    }
    for (const std::vector<std::uint32_t>& twins : outcome.twins) {
      for (const std::uint32_t f : twins) result_.files[f].twins = next_twins_;
      ++next_twins_;
    }
    result_.bytes_read += outcome.bytes_read;
    const auto& [set, size] = classes[begin + i];
    // What was not read of them (they differed early) counts as compared.
    done += size * set.size();
    progress_.bytes_done = std::max(progress_.bytes_done, std::min(progress_.bytes_total, done_before + done));
  }
  say_held(held_.size());
  lines_.show_progress(progress_);
}

void comparer::compare_size_classes() {
  std::vector<std::uint32_t> by_size;
  for (std::uint32_t f = 0; f < result_.files.size(); ++f) {
    if (result_.files[f].size > 0) by_size.push_back(f);
  }
  std::stable_sort(by_size.begin(), by_size.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return result_.files[a].size < result_.files[b].size; });
  // The sets of files of one size that can be read, and what is left out.
  std::vector<std::pair<std::vector<std::uint32_t>, std::uint64_t>> sets;
  std::size_t uncompared = 0;
  for (std::size_t begin = 0, end; begin < by_size.size(); begin = end) {
    const std::uint64_t size = result_.files[by_size[begin]].size;
    end = begin + 1;
    while (end < by_size.size() && result_.files[by_size[end]].size == size) ++end;
    if (end - begin < 2) continue;
    std::vector<std::uint32_t> readable;
    for (std::size_t k = begin; k < end; ++k) {
      if (result_.files[by_size[k]].offline) {
        ++uncompared;
      } else {
        readable.push_back(by_size[k]);
      }
    }
    if (readable.size() < 2) continue;
    progress_.bytes_total += size * readable.size();
    sets.emplace_back(std::move(readable), size);
  }
  if (uncompared > 0) lines_.print_error(kUncomparedBefore + std::to_string(uncompared) + kUncomparedAfter);
  // Rounds of classes whose folders can all be kept open at once; a class
  // with more folders than that, or more bytes than a round, is compared
  // alone, on this thread.
  const std::size_t folders_at_most = os_.reads_in_parallel() ? std::min(kFoldersARound, folders_.pins_at_most()) : 0;
  std::vector<std::uint32_t> round_of_folder(files_.folders.size(), UINT32_MAX);
  std::uint32_t round = 0;
  std::size_t folders = 0;
  std::uint64_t bytes = 0;
  std::size_t begin = 0;
  const auto new_folders = [&](const std::vector<std::uint32_t>& set) {
    std::size_t added = 0;
    for (const std::uint32_t f : set) {
      const std::uint32_t folder = files_.entries[result_.files[f].first_entry].folder;
      if (round_of_folder[folder] != round) {
        round_of_folder[folder] = round;
        ++added;
      }
    }
    return added;
  };
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::uint64_t class_bytes = sets[k].second * sets[k].first.size();
    std::size_t added = new_folders(sets[k].first);
    if (k > begin && (folders + added > folders_at_most || bytes + class_bytes > kBytesARound)) {
      compare_round(sets, begin, k, false);
      begin = k;
      ++round;
      folders = 0;
      bytes = 0;
      added = new_folders(sets[k].first);
    }
    folders += added;
    bytes += class_bytes;
    if (folders > folders_at_most || class_bytes > kBytesARound) {
      // Too many folders for one round, or so many bytes that the progress
      // line should move while they are read: alone.
      compare_round(sets, k, k + 1, true);
      begin = k + 1;
      ++round;
      folders = 0;
      bytes = 0;
    }
  }
  if (begin < sets.size()) compare_round(sets, begin, sets.size(), false);
  lines_.show_progress(progress_);
}
}  // namespace

content_result compare_contents(file_system& os, console& lines, folder_cache& folders, const library& files,
                                work_pool& pool) {
  content_result result;
  comparer compare(os, lines, folders, files, pool, result);
  compare.look_at_entries();
  compare.compare_size_classes();
  return result;
}

std::vector<entry_set> same_bytes_sets(const content_result& found) {
  std::vector<entry_set> sets;
  std::unordered_map<std::uint32_t, std::size_t> set_of_twins;
  for (std::uint32_t e = 0; e < found.file_of.size(); ++e) {
    const std::uint32_t f = found.file_of[e];
    if (f == kNoFile || found.files[f].twins == kNoFile) continue;
    const auto [at, added] = set_of_twins.try_emplace(found.files[f].twins, sets.size());
    if (added) sets.emplace_back();
    sets[at->second].push_back(e);
  }
  return sets;
}

}  // namespace bookcull
