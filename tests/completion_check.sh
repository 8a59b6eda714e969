#!/bin/bash
# Checks the bash completion made from the programs' --help: it is set up
# for both installed names, offers exactly the options the help lists, and
# folders (not files) for the folder argument, also after "--".
# Usage: completion_check.sh COMPLETION PROGRAM SCRATCH
set -eu
completion=$1
program=$2
scratch=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=/dev/null
source "$completion"
for name in bookcull-epub-first bookcull-mobi-first; do
  complete -p "$name" 2> /dev/null | grep -q -- '-F _bookcull' || fail "no completion for $name"
done

# What the completion offers for the words typed so far (the last one being
# completed), one per line, sorted.
offers() {
  COMP_WORDS=(bookcull-epub-first "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _bookcull
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# Every name on the help's option lines (up to the first two blanks).
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' |
          grep -oE -- '--?[A-Za-z0-9][A-Za-z0-9-]*' | sort)
[ -n "$options" ] || fail "no options in the help of $program"
[ "$(offers -)" = "$options" ] || fail "offered '$(offers - | tr '\n' ' ')' for '-', the help lists '$(echo $options)'"
[ "$(offers --dry)" = "--dry-run" ] || fail "offered '$(offers --dry)' for '--dry'"

rm -rf "$scratch"
mkdir -p "$scratch/my books" "$scratch/-书库" "$scratch/my music"
: > "$scratch/my book.epub"
cd "$scratch"
expected=$(printf '%s\n' "-书库" "my books" "my music" | sort)
[ "$(offers '')" = "$expected" ] || fail "offered '$(offers '')' for the folder"
[ "$(offers -n 'my b')" = "my books" ] || fail "offered '$(offers -n 'my b')' for 'my b' after an option"
[ "$(offers -- -)" = "-书库" ] || fail "offered '$(offers -- -)' for '-' after '--'"
