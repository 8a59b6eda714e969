#!/bin/sh
# Installs the build into a staging folder and checks what a desktop menu
# would use: each launcher is valid, starts its program in a terminal, and
# that program is the right build.
# Usage: install_check.sh BUILD_DIR STAGING_DIR
set -eu
build=$1
stage=$2
rm -rf "$stage"
mkdir -p "$stage"
# A prefix other than the configured one: the launchers must follow it.
DESTDIR="$stage" cmake --install "$build" --prefix /opt/bookcull-check > "$stage/install.log"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for first in epub mobi; do
  launcher=$(find "$stage" -path "*/share/applications/bookcull-$first-first.desktop")
  [ -n "$launcher" ] || fail "no launcher for the $first-first build"
  # The checker prints nothing for a file without errors, warnings or hints.
  report=$(desktop-file-validate "$launcher" 2>&1) || fail "$report"
  [ -z "$report" ] || fail "$report"
  grep -qx 'Terminal=true' "$launcher" || fail "$launcher does not run in a terminal"
  # Quoted, so that a prefix with blanks stays one word.
  program=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$launcher")
  case $program in
    /opt/bookcull-check/bin/bookcull-$first-first) ;;
    *) fail "$launcher starts '$program'" ;;
  esac
  [ -x "$stage$program" ] || fail "$program is not installed"

  # The installed program keeps its own build's first format.
  books=$stage/books-$first
  mkdir -p "$books"
  : > "$books/x.epub"
  : > "$books/x.mobi"
  out=$(printf '%s\n' "$books" | env -u DISPLAY -u WAYLAND_DISPLAY "$stage$program")
  [ -e "$books/x.$first" ] || fail "$program deleted x.$first"
  [ "$(ls "$books")" = "x.$first" ] || fail "$program left $(ls "$books")"
  other=$([ "$first" = epub ] && echo mobi || echo epub)
  [ "$out" = "删除:$books/x.$other" ] || fail "$program printed '$out'"

  # Its help names it as it was installed.
  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage$program" --help | head -n 1)
  [ "$usage" = "用法: bookcull-$first-first [选项]... [目录]" ] || fail "$program --help begins '$usage'"

  # The trash module lies beside the desktop one, where the installed
  # program finds it: the duplicate goes to a trash of this check's own.
  : > "$books/y.epub"
  : > "$books/y.txt"
  mkdir -p "$stage/home-$first"
  out=$(printf '' | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$stage/home-$first" XDG_DATA_HOME="$stage/home-$first/data" \
        "$stage$program" --trash --no-open "$books")
  [ "$out" = "移到回收站:$books/y.txt" ] || fail "$program --trash printed '$out'"
  [ -e "$stage/home-$first/data/Trash/files/y.txt" ] || fail "$program --trash did not put y.txt in the trash"
done
[ -f "$stage/opt/bookcull-check/lib/bookcull/bookcull-trash.so" ] || fail "the trash module is not installed"
