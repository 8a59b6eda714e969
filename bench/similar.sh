#!/bin/sh
# The -s row of `make bench`: bookcull -s -n on a library of books with
# their real structures (bench/make_books.cpp), against the floor of reading
# their metadata (bench/metadata_floor: the project's own metadata readers
# over plain reads, each book opened on the root's handle, one thread, no
# walk, no grouping), warm and on the slow share; and the peak memory of
# bookcull -n with -s and without. Prints a markdown table, also written to
# BUILD_DIR/bench-similar.md.
#
#   bench/similar.sh BUILD_DIR      (bench/run.sh runs it after the content row)
#
# Environment:
#   BENCH_SIMILAR_BOOKS  books in the library (default 20000)
#   BENCH_SIMILAR_RUNS   warm runs of each (default 10)
#   BENCH_SHARE_MS       the slow share's delay per request (default 1; 0
#                        leaves the share out)
#   BENCH_SIMILAR_SHARE_BOOKS  books of the share's library (default: as
#                        many as BENCH_SIMILAR_BOOKS; at 20,000 and 1 ms
#                        one run took 171 s for bookcull and 137 s for the
#                        floor under load, and each is run 3 times after a
#                        first run of bookcull that checks its sets: about
#                        18 minutes)
#   BENCH_TMP            where the libraries are made (default: TMPDIR or /tmp)
#
# Making 20,000 books took about 3 minutes under load (1.5 GB written).
set -eu

build=$(cd "${1:-build/bench}" && pwd)
bookcull=$build/epub-first/bookcull
maker=$build/bench/make_books
floor=$build/bench/metadata_floor
slow_fs=$build/bench/slow_fs
books=${BENCH_SIMILAR_BOOKS:-20000}
share_books=${BENCH_SIMILAR_SHARE_BOOKS:-$books}
share_ms=${BENCH_SHARE_MS:-1}
table_file=$build/bench-similar.md
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
for program in "$bookcull" "$maker" "$floor"; do
  [ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bookcull-similar.XXXXXX")
trap 'fusermount3 -u "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
unset DISPLAY WAYLAND_DISPLAY
lib=$work/lib

# make_books_in BOOKS ROOT LIST
make_books_in() {
  echo "== similar: making $1 books" >&2
  "$maker" "$1" "$2" "$3"
  sync
}
# Checks that bookcull -s found exactly the other names the maker made in
# ROOT: a tenth of BOOKS, each in a set of two.
check_sets() {
  "$bookcull" -s -n --no-open "$1" >/dev/null 2>"$work/sets.err"
  sets=$(grep -c '^可能是同一本书' "$work/sets.err" || true)
  members=$(grep -c '^  \[' "$work/sets.err" || true)
  pairs=$(($2 / 10))
  if [ "$sets" != "$pairs" ] || [ "$members" != $((pairs * 2)) ]; then
    echo "bench: bookcull -s found $sets sets of $members books in $1, not $(($2 / 10)) pairs" >&2
    exit 1
  fi
}
peak_kib() { /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1; cat "$work/peak"; }

make_books_in "$books" "$lib" "$work/list"
check_sets "$lib" "$books"
with_s=$(peak_kib "$bookcull" -s -n --no-open "$lib")
without_s=$(peak_kib "$bookcull" -n --no-open "$lib")

echo "== similar: $books books, warm" >&2
hyperfine --style basic --warmup 2 --runs "${BENCH_SIMILAR_RUNS:-10}" --export-csv "$work/warm.csv" \
  -n 'bookcull -s -n' "'$bookcull' -s -n --no-open '$lib'" \
  -n 'floor' "'$floor' '$lib' '$work/list'" \
  -n 'bookcull -n (without -s)' "'$bookcull' -n --no-open '$lib'" >&2

share_note=
if [ "$share_ms" = 0 ]; then
  share_note='not measured (BENCH_SHARE_MS=0)'
elif ! command -v fusermount3 >/dev/null; then
  share_note='not measured: fusermount3 is missing (Debian fuse3)'
elif [ ! -x "$slow_fs" ]; then
  share_note="not measured: $slow_fs is not built"
else
  if [ "$share_books" != "$books" ]; then
    rm -rf "$lib"
    make_books_in "$share_books" "$lib" "$work/list"
  fi
  mkdir "$work/mnt"
  mount_share="'$slow_fs' --delay-ms=$share_ms '$lib' '$work/mnt'"
  if ! err=$(sh -c "$mount_share" 2>&1); then
    share_note="not measured: mounting the slow share failed: $(echo "$err" | head -n 1)"
  else
    check_sets "$work/mnt" "$share_books"
    echo "== similar: $share_books books on the share, $share_ms ms a request" >&2
    hyperfine --style basic --runs 3 --prepare "fusermount3 -u '$work/mnt'; $mount_share" \
      --export-csv "$work/share.csv" \
      -n 'bookcull -s -n' "'$bookcull' -s -n --no-open '$work/mnt'" \
      -n 'floor' "'$floor' '$work/mnt' '$work/list'" >&2
    fusermount3 -u "$work/mnt"
  fi
fi

median() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }
{
  echo "-s row, $(date -u '+%Y-%m-%d %H:%M UTC'): $books books ($share_books on the share); $(nproc) cores," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) after."
  echo
  echo "| where | books | bookcull -s -n (ms) | floor (ms) | ratio | bookcull -n without -s (ms) |"
  echo "|:------|------:|--------------------:|-----------:|------:|----------------------------:|"
  awk -v ours="$(median "$work/warm.csv" 'bookcull -s -n')" -v floor="$(median "$work/warm.csv" floor)" \
    -v plain="$(median "$work/warm.csv" 'bookcull -n (without -s)')" -v books="$books" \
    'BEGIN { printf "| warm | %d | %.0f | %.0f | %.2f | %.0f |\n", books, ours * 1000, floor * 1000, ours / floor, plain * 1000 }'
  if [ -n "$share_note" ]; then
    echo "| share | | $share_note | | | |"
  else
    awk -v ours="$(median "$work/share.csv" 'bookcull -s -n')" -v floor="$(median "$work/share.csv" floor)" \
      -v books="$share_books" -v ms="$share_ms" \
      'BEGIN { printf "| share, %s ms | %d | %.0f | %.0f | %.2f | – |\n", ms, books, ours * 1000, floor * 1000, ours / floor }'
  fi
  echo
  awk -v with_s="$with_s" -v without_s="$without_s" -v books="$books" \
    'BEGIN { printf "Peak memory, bookcull -n: %d KiB with -s, %d KiB without: %.0f bytes more a book.\n",
             with_s, without_s, (with_s - without_s) * 1024 / books }'
  echo "Medians (warm: 10 runs after 2 warm-ups; share: 3 runs, each on a fresh mount). Floor: bench/metadata_floor,"
  echo "the metadata readers alone over the same books, one thread, each opened on the root's handle."
} >"$work/table.md"
echo
cat "$work/table.md"
cp "$work/table.md" "$table_file"
echo "(written to $table_file)" >&2
