#!/bin/sh
# The content row of `make bench`: bookcull -c -n against the common
# duplicate finders, each in its mode that finds and confirms duplicates and
# deletes nothing, in one hyperfine run, warm, on a library of books with
# contents (bench/make_content_library.cpp), and against the floor: reading
# once, with cat, every file whose size another file (not a hard link of it)
# shares, which is all that a finder must read at most. Prints a markdown
# table, also written to BUILD_DIR/bench-content.md.
#
#   bench/content.sh BUILD_DIR      (bench/run.sh runs it last)
#
# Environment:
#   BENCH_CONTENT_FILES  files in the library (default 20000)
#   BENCH_CONTENT_MB     its size in megabytes (default 2000)
#   BENCH_TMP            where it is made (default: TMPDIR or /tmp)
set -eu

build=$(cd "${1:-build/bench}" && pwd)
bookcull=$build/epub-first/bookcull
maker=$build/bench/make_content_library
files=${BENCH_CONTENT_FILES:-20000}
megabytes=${BENCH_CONTENT_MB:-2000}
table_file=$build/bench-content.md
for tool in hyperfine jdupes fdupes rdfind rmlint; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
for program in "$bookcull" "$maker"; do
  [ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bookcull-content.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
unset DISPLAY WAYLAND_DISPLAY
lib=$work/lib

echo "== content: making $files files, $megabytes MB" >&2
"$maker" "$files" "$megabytes" "$lib"
sync

# The floor's list: files whose size another file shares, one name per
# file (hard links are one file), found without bookcull.
find "$lib" -type f -printf '%s %i %p\n' |
  awk '{ size = $1; inode = $2; path = substr($0, length($1) + length($2) + 3); key = size " " inode
         if (size == 0 || key in seen) next
         seen[key] = 1; count[size]++; n++; sizes[n] = size; paths[n] = path }
       END { for (i = 1; i <= n; ++i) if (count[sizes[i]] > 1) print paths[i] }' |
  tr '\n' '\0' >"$work/floor.list"
floor_bytes=$(xargs -0 stat -c %s <"$work/floor.list" | awk '{ total += $1 } END { printf "%.0f", total }')

# bookcull and jdupes must agree on how many files are copies.
"$bookcull" -c -n --no-open "$lib" >"$work/preview.out" 2>"$work/preview.err"
ours=$(grep -c '^将删除:' "$work/preview.out" || true)
theirs=$(jdupes -r -q "$lib" | awk 'NF == 0 { in_set = 0; next } { files++; if (!in_set) sets++; in_set = 1 }
                                   END { print files - sets }')
if [ "$ours" != "$theirs" ]; then
  echo "bench: bookcull -c would delete $ours files, jdupes finds $theirs copies" >&2
  exit 1
fi

# rmlint's output goes to standard output (hyperfine throws it away): given
# a file, rmlint first renames the file there to keep it, and given
# /dev/null, as root, it would rename the device and leave a plain file in
# its place.
hyperfine --style basic --warmup 1 --runs "${BENCH_CONTENT_RUNS:-5}" --export-csv "$work/times.csv" \
  -n 'bookcull -c -n' "'$bookcull' -c -n --no-open '$lib'" \
  -n 'jdupes -r -q' "jdupes -r -q '$lib'" \
  -n 'fdupes -r -q' "fdupes -r -q '$lib'" \
  -n 'rdfind -dryrun true' "rdfind -dryrun true -makeresultsfile false '$lib'" \
  -n 'rmlint -p' "rmlint -p -o fdupes:stdout '$lib'" \
  -n 'floor: cat' "xargs -0 cat <'$work/floor.list'" \
  -n 'bookcull -n (names only)' "'$bookcull' -n --no-open '$lib'" >&2

{
  echo "Content row, $(date -u '+%Y-%m-%d %H:%M UTC'): $files files, $(du -sh "$lib" | cut -f1) ($ours copies under" \
    "other names), warm; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) after."
  echo
  awk -F, -v floor_bytes="$floor_bytes" '
    NR > 1 { name[NR] = $1; median[NR] = $4; n = NR
             if ($1 ~ /^(jdupes|fdupes|rdfind|rmlint)/ && (fastest == "" || $4 < fastest)) fastest = $4
             if ($1 ~ /^floor/) floor = $4 }
    END {
      print "| command | median (ms) | vs fastest peer | vs floor |"
      print "|:--------|------------:|----------------:|---------:|"
      for (i = 2; i <= n; ++i)
        printf "| %s | %.0f | %.2f | %.2f |\n", name[i], median[i] * 1000, median[i] / fastest, median[i] / floor
      printf "\nFloor: `xargs -0 cat` over the %d MB of files whose size another file shares.\n", floor_bytes / 1e6
    }' "$work/times.csv"
  echo "Peers in their find-and-confirm modes, deleting nothing: jdupes and fdupes compare bytes, rmlint -p"
  echo "too (paranoid), rdfind compares checksums. bookcull -n without -c: the same tree by names only."
} >"$work/table.md"
echo
cat "$work/table.md"
cp "$work/table.md" "$table_file"
echo "(written to $table_file)" >&2
