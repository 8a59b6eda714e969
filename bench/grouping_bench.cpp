// The grouping and the keeper choice on a million synthetic entries, beside
// a plain sort of the same entries by base name and extension, to see what
// share of the work the ordering takes.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "grouping.h"
#include "keeper.h"
#include "names.h"

namespace {

using bookcull::file_entry;

constexpr std::size_t kEntries = 1'000'000;

// Entries as a scan of a library made by make_library would record them:
// every book alone, or (with `dups`) in threes of one book alone and one
// book in two formats. Their text lives in `texts`.
std::vector<file_entry> library(bool dups, bookcull::text_store& texts) {
  static const char* const formats[] = {"epub", "mobi", "pdf", "azw3", "txt", "docx", "jpg", "cbz"};
  std::vector<file_entry> entries;
  entries.reserve(kEntries);
  for (std::size_t file = 0; file < kEntries; ++file) {
    const std::size_t book = dups ? 2 * (file / 3) + (file % 3 == 0 ? 0 : 1) : file;
    const std::string name = bench::book_name(book);
    const std::string folder = "/home/reader/书库/" + std::to_string(file / 2000) + " 书架/" +
                               std::to_string(file / 50) + " 系列/";
    const std::string_view path = texts.keep(folder + name + "." + formats[(file + file / 3) % 8]);
    entries.push_back({path, path.substr(folder.size(), name.size()), path.substr(folder.size() + name.size() + 1)});
  }
  return entries;
}

void GroupAndKeep(benchmark::State& state) {
  bookcull::text_store texts;
  const std::vector<file_entry> scanned = library(state.range(0) != 0, texts);
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<file_entry> entries = scanned;
    state.ResumeTiming();
    std::vector<bookcull::duplicate_group> groups = bookcull::group_duplicates(entries);
    if (!groups.front().empty()) {
      for (auto& group : groups) kept += bookcull::take_keeper(group, bookcull::epub_first_formats) != nullptr;
    }
    benchmark::DoNotOptimize(groups.data());
    state.PauseTiming();
    groups = {};
    entries = {};
    state.ResumeTiming();
  }
  state.counters["keepers"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(GroupAndKeep)->ArgName("dups")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole sort that a comparison-sorting grouping has to make.
void StableSortByName(benchmark::State& state) {
  bookcull::text_store texts;
  std::vector<file_entry> entries = library(state.range(0) != 0, texts);
  for (auto _ : state) {
    std::vector<const file_entry*> sorted;
    sorted.reserve(entries.size());
    for (const file_entry& entry : entries) sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const file_entry* a, const file_entry* b) {
      if (const int by_name = a->base_name.compare(b->base_name); by_name != 0) return by_name < 0;
      return a->extension < b->extension;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(StableSortByName)->ArgName("dups")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
