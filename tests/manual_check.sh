#!/bin/sh
# Checks the manual pages made from the programs' --help: each renders
# without a warning, under the name it is installed as, with an entry for
# every option the help lists, and man's index reads its NAME line.
# Usage: manual_check.sh MANUAL_DIR SCRATCH NAME=PROGRAM...
set -eu
dir=$1
scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for pair in "$@"; do
  name=${pair%%=*}
  program=${pair#*=}
  page=$dir/$name.1.gz
  [ -s "$page" ] || fail "no manual page $page"
  shown=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2> "$scratch/$name.warnings") ||
    fail "man could not show $page"
  [ ! -s "$scratch/$name.warnings" ] || fail "man warned about $page: $(cat "$scratch/$name.warnings")"
  title=$(printf '%s\n' "$name" | tr a-z A-Z)
  printf '%s\n' "$shown" | head -n 1 | grep -q "^$title(1) " || fail "$page is not titled $title(1)"
  printf '%s\n' "$shown" | grep -qx "       $name \[选项\]\.\.\. \[目录\]\.\.\." || fail "$page has no synopsis for $name"
  index=$(lexgrog "$page") || fail "the index cannot read the NAME line of $page"
  case $index in
    *"\"$name - "*) ;;
    *) fail "the index reads $page as $index" ;;
  esac

  # Every option line of the help (its names up to the first two blanks)
  # has an entry of its own. The help is read under the installed name, as
  # the page was made.
  ln -s "$program" "$scratch/$name"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/$name" --help)
  options=$(printf '%s\n' "$help" | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//')
  [ -n "$options" ] || fail "no options in the help of $program"
  printf '%s\n' "$options" | while IFS= read -r option; do
    printf '%s\n' "$shown" | grep -qxF "       $option" || fail "$page has no entry for '$option'"
  done
  # The help's examples are shown line for line.
  printf '%s\n' "$help" | sed -n '/^例子/,$p' | grep '^  ' | sed 's/^ *//' | while IFS= read -r example; do
    printf '%s\n' "$shown" | grep -qxF "              $example" || fail "$page does not show the example '$example'"
  done
done
