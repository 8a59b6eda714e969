# The front door: `make run` tidies a folder, `make test` runs every test.
# As root, missing Debian packages are installed first.

PRESET ?= linux
BUILD  := build/$(PRESET)

# Debian packages that building and running the program need: the compiler,
# CMake, the desktop layer (GTK 3), xxHash (for comparing contents), the
# JSON library (header-only), utf8proc (folding titles) and the Unicode
# data with bzip2 to read it (the Traditional to Simplified table is made
# from Unihan at build time), and zlib and expat (for reading what books say
# of themselves) with glibc's charmaps (locales), of which the GBK table is made.
RUN_PACKAGES := cmake ninja-build g++ make pkg-config libgtk-3-dev libxxhash-dev nlohmann-json3-dev \
                libutf8proc-dev unicode-data bzip2 zlib1g-dev libexpat1-dev locales
# Those `make package` needs besides the run's: dpkg-shlibdeps.
PACKAGE_PACKAGES := dpkg-dev
# And those the tests need besides the run's: GoogleTest; for the Windows builds
# the cross compiler, zlib built for it, apt and dpkg-dev (dpkg-source) to fetch
# the Debian sources of libraries that have no MinGW build (utf8proc, expat),
# NSIS for their installer, and Wine to test them, with a
# locale for a Chinese Windows; for the window tests a virtual X server, a keyboard driver,
# screenshots, the launcher checker, a terminal for the launchers to run in,
# and a private session bus with a stand-in file manager; for the package
# tests man, bash-completion, the Debian tools and lintian; and the formatter
# that `make format-check` runs.
TEST_PACKAGES := libgtest-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev apt nsis wine64 locales \
                 xvfb xdotool imagemagick desktop-file-utils xterm libglib2.0-bin dbus-daemon python3-gi \
                 man-db bash-completion $(PACKAGE_PACKAGES) lintian clang-format
# And those `make bench` needs besides.
# (the content row times jdupes, fdupes, rdfind and rmlint beside bookcull;
# the slow share is a FUSE file system, strace counts system calls, and perf
# profiles the scan).
BENCH_PACKAGES := hyperfine libbenchmark-dev time jdupes fdupes rdfind rmlint libfuse3-dev fuse3 strace linux-perf
# And those `make fuzz` needs: clang with libFuzzer and the sanitizers' runtimes.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev

.PHONY: all run program package test build configure deps run-deps clean windows bench fuzz tsan format format-check

all: build

# Installs (as root) or names the missing packages of $(1).
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages (install them as root):" $$missing; exit 1; \
	  fi; \
	fi
endef

run-deps:
	$(call install_missing,$(RUN_PACKAGES))

deps:
	$(call install_missing,$(RUN_PACKAGES) $(TEST_PACKAGES) $(EXTRA_PACKAGES))

# Only the two programs and the desktop module, without the tests, in a
# build folder of their own (build/run).
program: run-deps
	cmake --preset run
	cmake --build --preset run

# On a terminal, the preview first and one question before anything goes
# (-i); with a folder piped in, as it always ran.
run: program
	@if [ -t 0 ]; then set -x; build/run/epub-first/bookcull -i; else set -x; build/run/epub-first/bookcull; fi

# The Debian package: both programs, their modules, launchers, icon, manual
# pages and completion (build/run/bookcull_<version>_<architecture>.deb).
package: program
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake --build --preset run --target package

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# Both Windows builds, the zip and the installer, cross-built; the Wine tests
# of `make test` run them.
windows: deps
	cmake --preset windows
	cmake --build --preset windows
	cmake --build --preset windows --target package
	cmake --build --preset windows --target installer

test: build windows
	ctest --preset $(PRESET)

# The tests of the threaded walk, the pool, the scan and -c's comparison built with
# ThreadSanitizer (build/tsan): a build of its own, so not part of `make test`.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --target bookcull_tests
	ctest --preset tsan

# Half an hour or more on 2 cores with the default sizes (5 minutes with
# BENCH_SIZES="10000 20000"): the grouping benchmark, then libraries of three
# shapes at each size made under /tmp and bookcull timed against find and
# rm on them, warm and, as root, cold. One table at the end, also in
# build/bench/bench-table.md (see bench/run.sh); the grouping benchmark's
# medians in build/bench/grouping-bench.json.
BENCH_SIZES ?= 10000 200000 1000000
bench: EXTRA_PACKAGES := $(BENCH_PACKAGES)
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	BENCH_SIZES="$(BENCH_SIZES)" build/bench/bench/grouping_bench --benchmark_min_time=0.5 \
	  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_out=build/bench/grouping-bench.json --benchmark_out_format=json
	BENCH_SIZES="$(BENCH_SIZES)" sh bench/run.sh build/bench

# The metadata parsers' fuzzers (build/fuzz, clang with libFuzzer, ASan and
# UBSan), each run for FUZZ_SECONDS over its seed corpus in
# tests/fuzz_corpus/<parser> and what it found before, kept in
# build/fuzz/corpus/<parser>; an input that fails is left in
# build/fuzz/crashes/ and ends the target (docs/fuzzing.md).
FUZZ_SECONDS ?= 600
FUZZ_PARSERS := zip_directory package_document mobi pdf fb2
fuzz: EXTRA_PACKAGES := $(FUZZ_PACKAGES)
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	mkdir -p build/fuzz/crashes
	for parser in $(FUZZ_PARSERS); do \
	  mkdir -p build/fuzz/corpus/$$parser; \
	  build/fuzz/tests/fuzz/fuzz_$$parser -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/crashes/$$parser- build/fuzz/corpus/$$parser tests/fuzz_corpus/$$parser || exit 1; \
	done

# Every C++ source the project tracks, laid out as .clang-format says:
# `make format` applies it, `make format-check` (run by CI) fails on any file
# that differs.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
format: deps
	clang-format -i $(SOURCES)
format-check: deps
	clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build
