#!/bin/sh
# Makes the Debian package of a build and checks it as dpkg and a user see
# it: its fields and dependencies, its files, and, installed with dpkg into
# a scratch root, the programs (found by name, finding their modules), their
# launchers (naming /usr/bin), manual pages and completion; then that it
# removes cleanly. With LINT=1 it runs lintian on it instead.
# Usage: package_check.sh BUILD_DIR SCRATCH [LINT]
set -eu
build=$1
scratch=$2
lint=${3:-0}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
set -- "$scratch"/bookcull_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "no single package in $scratch: $*"
deb=$1

if [ "$lint" = 1 ]; then
  command -v lintian > /dev/null || {
    echo "lintian is not installed: not run"
    exit 77
  }
  # The maintainer's address is a placeholder until a release names one
  # (-DBOOKCULL_PACKAGE_MAINTAINER=...).
  suppress=
  dpkg-deb -f "$deb" Maintainer | grep -q '@invalid>$' &&
    suppress=--suppress-tags=bogus-mail-host,bogus-mail-host-in-debian-changelog
  lintian --fail-on error,warning $suppress "$deb" || fail "lintian found the faults above in $deb"
  exit 0
fi

field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = bookcull ] || fail "the package is called '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the package is for '$(field Architecture)'"
# The programs need only the C and C++ runtimes and xxHash (for -c); the
# toolkit is recommended, for the folder dialog and the file manager.
for library in libc6 libstdc++6 libxxhash0; do
  field Depends | grep -q "$library " || fail "Depends lacks $library: $(field Depends)"
done
field Depends | grep -q 'gtk\|glib' && fail "Depends asks for the toolkit: $(field Depends)"
for library in libgtk-3-0 libglib2.0-0; do
  field Recommends | grep -q "$library " || fail "Recommends lacks $library: $(field Recommends)"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$scratch/contents"
for file in /usr/bin/bookcull-epub-first /usr/bin/bookcull-mobi-first \
            /usr/lib/bookcull/bookcull-gtk.so \
            /usr/share/applications/bookcull-epub-first.desktop /usr/share/applications/bookcull-mobi-first.desktop \
            /usr/share/applications/bookcull-folder.desktop \
            /usr/share/icons/hicolor/scalable/apps/bookcull.svg \
            /usr/share/man/man1/bookcull-epub-first.1.gz /usr/share/man/man1/bookcull-mobi-first.1.gz \
            /usr/share/bash-completion/completions/bookcull-epub-first \
            /usr/share/bash-completion/completions/bookcull-mobi-first \
            /usr/share/doc/bookcull/copyright /usr/share/doc/bookcull/changelog.gz; do
  grep -qx "$file" "$scratch/contents" || fail "$deb has no $file"
done

# Installed by dpkg into a root of its own (the libraries are the system's).
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" > "$scratch/dpkg.log" 2>&1 ||
  fail "dpkg could not install $deb: $(cat "$scratch/dpkg.log")"
cmp -s "$root/usr/share/doc/bookcull/copyright" "$(dirname "$0")/../LICENSE" || fail "the copyright file is not the licence"

grep -q '^Exec=.* "/usr/bin/bookcull-epub-first" %f$' "$root/usr/share/applications/bookcull-folder.desktop" ||
  fail "the folder launcher runs $(grep ^Exec= "$root/usr/share/applications/bookcull-folder.desktop")"

for first in epub mobi; do
  name=bookcull-$first-first
  launcher=$root/usr/share/applications/$name.desktop
  grep -q "^Exec=.* \"/usr/bin/$name\"\$" "$launcher" || fail "$launcher runs $(grep ^Exec= "$launcher")"
  # The package's version is the one the program says.
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$name" --version)
  [ "$said" = "bookcull $(field Version) ($(echo $first | tr a-z A-Z) 优先)" ] ||
    fail "the package is version $(field Version), $name says '$said'"

  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$root/usr/bin:$PATH" "$name" --help | head -n 1)
  [ "$usage" = "用法：$name [选项]... [目录]..." ] || fail "$name --help begins '$usage'"
  # The installed program moves a file to the trash of its (scratch) home.
  books=$scratch/books-$first
  mkdir -p "$books" "$scratch/home-$first"
  : > "$books/y.$first"
  : > "$books/y.txt"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home-$first" XDG_DATA_HOME="$scratch/home-$first/data" \
        "$root/usr/bin/$name" --trash --no-open "$books" < /dev/null)
  [ "$out" = "移到回收站:$books/y.txt" ] || fail "$name --trash printed '$out'"
  [ -e "$scratch/home-$first/data/Trash/files/y.txt" ] || fail "$name --trash did not use the trash"

  # man finds the page by name; bash-completion finds the completion.
  page=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -M "$root/usr/share/man" "$name" 2>&1) || fail "man $name: $page"
  printf '%s\n' "$page" | grep -q "^       $name - " || fail "man $name shows no NAME line: $page"
  offered=$(XDG_DATA_DIRS="$root/usr/share" bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion "$1" || exit 1
    COMP_WORDS=("$1" --dry) COMP_CWORD=1
    _bookcull
    echo "${COMPREPLY[*]}"' sh "$name") || fail "bash-completion found no completion for $name"
  [ "$offered" = --dry-run ] || fail "the completion of $name offered '$offered' for --dry"
done

dpkg --root="$root" --force-not-root --log=/dev/null -r bookcull > "$scratch/dpkg.log" 2>&1 ||
  fail "dpkg could not remove bookcull: $(cat "$scratch/dpkg.log")"
left=$(find "$root" ! -type d ! -path "$root/var/*")
[ -z "$left" ] || fail "removing bookcull left $left"
