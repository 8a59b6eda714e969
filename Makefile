# The front door: `make run` tidies a folder, `make test` runs every test.
# As root, missing Debian packages are installed first.

PRESET ?= linux
BUILD  := build/$(PRESET)

# Debian packages that building and running the program need: the compiler,
# CMake and the desktop layer (GTK 3).
RUN_PACKAGES := cmake ninja-build g++ make pkg-config libgtk-3-dev
# ...and those the tests need besides: GoogleTest; for the Windows builds
# the cross compiler, and Wine to test them, with a locale for a Chinese
# Windows; for the window tests a virtual X server, a keyboard driver,
# screenshots, the launcher checker, a terminal for the launchers to run in,
# and a private session bus with a stand-in file manager.
TEST_PACKAGES := libgtest-dev g++-mingw-w64-x86-64-posix wine64 locales \
                 xvfb xdotool imagemagick desktop-file-utils xterm libglib2.0-bin dbus-daemon python3-gi
# And those `make bench` needs besides.
BENCH_PACKAGES := hyperfine libbenchmark-dev time

.PHONY: all run program test build configure deps run-deps clean windows bench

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

run: program
	build/run/epub-first/bookcull

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# Both Windows builds and the zip, cross-built; the Wine tests of `make test`
# run them.
windows: deps
	cmake --preset windows
	cmake --build --preset windows
	cmake --build --preset windows --target package

test: build windows
	ctest --preset $(PRESET)

# Several minutes: makes libraries of up to a million files under /tmp and
# times bookcull against find and rm on them (see bench/run.sh).
bench: EXTRA_PACKAGES := $(BENCH_PACKAGES)
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench/grouping_bench --benchmark_min_time=2
	sh bench/run.sh build/bench

clean:
	rm -rf build
