#!/bin/sh
# Makes what follows a built program's --help, run under the name it is
# installed as: its manual page (gzipped, as installed) or the bash
# completion of both programs (packaging/linux/bookcull.bash.in with the
# options filled in). packaging/linux/help.awk reads the help.
#
# Usage: from_help.sh man PROGRAM NAME VERSION SUMMARY SEE_ALSO_NAME OUT.1.gz
#        from_help.sh completion PROGRAM TEMPLATE OUT NAME...
set -eu
here=$(dirname "$0")
what=$1
program=$2
shift 2
case $program in
  /*) ;;
  *) program=$PWD/$program ;;
esac

# The help as it reads under NAME (the program names itself by how it was
# started).
help() {
  place=$(mktemp -d)
  ln -s "$program" "$place/$1"
  env -u DISPLAY -u WAYLAND_DISPLAY "$place/$1" --help > "$place/help" || {
    rm -rf "$place"
    echo "$program --help failed" >&2
    return 1
  }
  cat "$place/help"
  rm -rf "$place"
}

case $what in
  man)
    name=$1 version=$2 summary=$3 other=$4 out=$5
    # The day of the build, or of SOURCE_DATE_EPOCH for a reproducible one.
    day=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)
    see_also=".BR $(printf '%s' "$other" | sed 's/-/\\-/g') (1)"
    help "$name" > "$out.help"
    LC_ALL=C awk -v mode=man -v name="$name" -v version="$version" -v date="$day" \
      -v summary="$summary" -v see_also="$see_also" -f "$here/help.awk" "$out.help" > "${out%.gz}"
    rm -f "$out.help"
    gzip -9nc "${out%.gz}" > "$out"
    ;;
  completion)
    template=$1 out=$2
    shift 2
    help "$1" | LC_ALL=C awk -v mode=options -f "$here/help.awk" > "$out.options"
    options=$(awk '{ print $1 }' "$out.options" | tr '\n' ' ' | sed 's/ $//')
    with_argument=$(awk '$2 == "argument" { print $1 }' "$out.options" | tr '\n' ' ' | sed 's/ $//')
    rm -f "$out.options"
    [ -n "$options" ] || { echo "no options found in the help of $program" >&2; exit 1; }
    sed -e "s|@OPTIONS@|$options|" -e "s|@ARGUMENT_OPTIONS@|$with_argument|" -e "s|@NAMES@|$*|" \
      "$template" > "$out"
    ;;
  *)
    echo "usage: $0 man|completion PROGRAM ..." >&2
    exit 2
    ;;
esac
