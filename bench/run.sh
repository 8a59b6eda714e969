#!/bin/sh
# Measures bookcull against the cost of walking the tree (`find ROOT -type f`)
# and against the cost of the unlink calls (`xargs -0 rm -f` over the same
# files), on synthetic libraries of several sizes, and prints one table.
#
#   bench/run.sh BUILD_DIR        (make bench runs it with build/bench)
#
# BENCH_SIZES overrides the sizes ("10000 100000 200000 1000000");
# BENCH_TMP the folder the libraries are made in (default: TMPDIR or /tmp).
set -eu

build=$(cd "${1:-build/bench}" && pwd)
bookcull=$build/epub-first/bookcull
make_library=$build/bench/make_library
sizes=${BENCH_SIZES:-"10000 100000 200000 1000000"}
for tool in hyperfine find xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bookcull-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# No file manager is opened at the end of a run.
unset DISPLAY WAYLAND_DISPLAY

congratulations='竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！'
table=$work/table
: >"$table"

# The median of the command named $2 in hyperfine's CSV export $1, in seconds.
median() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }
# Runs "$@" and leaves its peak resident memory, in KiB, in $work/peak.
peak() { /usr/bin/time -f %M -o "$work/peak" "$@"; }

for n in $sizes; do
  # Each removal run needs the library made anew, which takes longer than
  # the run itself: fewer of them.
  if [ "$n" -ge 1000000 ]; then
    runs=5; warmup=1; removal_runs=3; removal_warmup=0
  else
    runs=10; warmup=2; removal_runs=5; removal_warmup=1
  fi
  unique=$work/unique-$n
  copy=$work/dups-$n
  echo "== $n files: making the libraries" >&2
  "$make_library" unique "$n" "$unique"
  echo "$unique" >"$work/unique.answer"
  echo "$copy" >"$work/copy.answer"
  make_copy="rm -rf '$copy' && '$make_library' dups $n '$copy' '$work/made.list' '$copy' && sync"

  # The tree without duplicates: only the congratulating line comes out.
  out=$("$bookcull" <"$work/unique.answer")
  [ "$out" = "$congratulations" ] || { echo "bench: unexpected output on $unique" >&2; exit 1; }
  peak "$bookcull" <"$work/unique.answer" >/dev/null
  scan_kib=$(cat "$work/peak")

  # A first run on the tree with duplicates gives the files bookcull
  # deletes, in its order; they must be the ones the maker put there twice.
  sh -c "$make_copy"
  peak "$bookcull" <"$work/copy.answer" >"$work/deleted.out"
  removal_kib=$(cat "$work/peak")
  sed -n 's/^删除://p' "$work/deleted.out" | tr '\n' '\0' >"$work/deleted.list"
  sed -n 's/^删除://p' "$work/deleted.out" | LC_ALL=C sort >"$work/deleted.sorted"
  tr '\0' '\n' <"$work/made.list" | LC_ALL=C sort >"$work/made.sorted"
  if ! cmp -s "$work/made.sorted" "$work/deleted.sorted"; then
    echo "bench: bookcull did not delete exactly the duplicates in $copy" >&2
    exit 1
  fi

  echo "== $n files: scan and grouping" >&2
  hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-csv "$work/scan.csv" \
    -n bookcull "'$bookcull' <'$work/unique.answer' >/dev/null" \
    -n floor "find '$unique' -type f >/dev/null" >&2
  echo "== $n files: removal" >&2
  hyperfine --style basic --warmup "$removal_warmup" --runs "$removal_runs" --export-csv "$work/removal.csv" \
    --prepare "$make_copy" \
    -n bookcull "'$bookcull' <'$work/copy.answer' >/dev/null" \
    -n floor "xargs -0 rm -f <'$work/deleted.list'" >&2

  for kind in scan removal; do
    if [ "$kind" = scan ]; then kib=$scan_kib; else kib=$removal_kib; fi
    echo "$n $kind $(median "$work/$kind.csv" bookcull) $(median "$work/$kind.csv" floor) $kib" >>"$table"
  done
  rm -rf "$unique" "$copy"
done

echo
awk '
  BEGIN {
    printf "| %9s | %-18s | %14s | %12s | %6s | %14s |\n", "files", "what", "bookcull (ms)", "floor (ms)", "ratio", "bytes per file"
    printf "|%s|%s|%s|%s|%s|%s|\n", "----------:", ":-------------------", "---------------:", "-------------:", "-------:", "---------------:"
  }
  {
    what = $2 == "scan" ? "scan + grouping" : "removal"
    printf "| %9d | %-18s | %14.1f | %12.1f | %6.2f | %14.0f |\n", $1, what, $3 * 1000, $4 * 1000, $3 / $4, $5 * 1024 / $1
    if ($2 == "scan") { per_file[$1] = $3 / $1; if (smallest == "" || $1 < smallest) smallest = $1; if ($1 > largest) largest = $1 }
  }
  END {
    if (smallest != "" && largest != smallest)
      printf "\nscan time per file at %d files / at %d files: %.2f\n", largest, smallest, per_file[largest] / per_file[smallest]
  }' "$table"
echo "floors: find ROOT -type f (scan), xargs -0 rm -f over the files bookcull deletes, in its order (removal)"
