// The grouping and the keeper choice on synthetic entries, beside a plain
// sort of the same entries by base name and extension, to see what share of
// the work the ordering takes. As many entries as the files of each library
// size `make bench` makes: BENCH_SIZES, by default 10000 200000 1000000.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "grouping.h"
#include "keeper.h"
#include "names.h"

namespace {

using bookcull::file_entry;

// `count` entries as a scan of a library made by make_library would record
// them: every book alone, or (with `dups`) in threes of one book alone and
// one book in two formats. Their text lives in `texts`.
std::vector<file_entry> library(std::size_t count, bool dups, bookcull::text_store& texts) {
  static const char* const formats[] = {"epub", "mobi", "pdf", "azw3", "txt", "docx", "jpg", "cbz"};
  std::vector<file_entry> entries;
  entries.reserve(count);
  for (std::size_t file = 0; file < count; ++file) {
    const std::size_t book = dups ? 2 * (file / 3) + (file % 3 == 0 ? 0 : 1) : file;
    const std::string name = bench::book_name(book);
    const std::string_view own = texts.keep(name + "." + formats[(file + file / 3) % 8]);
    entries.push_back(bookcull::file_entry::named(own));
  }
  return entries;
}

// One benchmark per size in BENCH_SIZES, each without and with duplicates.
void library_sizes(benchmark::internal::Benchmark* bench) {
  const char* sizes = std::getenv("BENCH_SIZES");
  std::istringstream in(sizes != nullptr && *sizes != '\0' ? sizes : "10000 200000 1000000");
  for (std::int64_t entries = 0; in >> entries;) {
    for (const std::int64_t dups : {0, 1}) bench->Args({entries, dups});
  }
}

void GroupAndKeep(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  bookcull::text_store texts;
  const std::vector<file_entry> scanned = library(count, state.range(1) != 0, texts);
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<file_entry> entries = scanned;
    state.ResumeTiming();
    std::vector<bookcull::duplicate_group> groups = bookcull::group_duplicates(entries);
    for (auto& group : groups) kept += bookcull::take_keeper(group, bookcull::epub_first_formats) != nullptr;
    benchmark::DoNotOptimize(groups.data());
    state.PauseTiming();
    groups = {};
    entries = {};
    state.ResumeTiming();
  }
  state.counters["keepers"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(GroupAndKeep)->ArgNames({"entries", "dups"})->Apply(library_sizes)->Unit(benchmark::kMillisecond);

// The whole sort that a comparison-sorting grouping has to make.
void StableSortByName(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  bookcull::text_store texts;
  std::vector<file_entry> entries = library(count, state.range(1) != 0, texts);
  for (auto _ : state) {
    std::vector<const file_entry*> sorted;
    sorted.reserve(entries.size());
    for (const file_entry& entry : entries) sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const file_entry* a, const file_entry* b) {
      if (const int by_name = a->base_name().compare(b->base_name()); by_name != 0) return by_name < 0;
      return a->extension() < b->extension();
    });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(StableSortByName)->ArgNames({"entries", "dups"})->Apply(library_sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
