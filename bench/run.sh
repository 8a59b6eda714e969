#!/bin/sh
# Times bookcull against the cost of walking the tree (`find ROOT -type f`)
# and against the cost of the unlink calls (`xargs -0 rm -f` over the same
# files, in the same order), on synthetic libraries of several sizes and
# shapes, warm and cold, and prints one table (markdown), also written to
# BUILD_DIR/bench-table.md.
#
#   bench/run.sh BUILD_DIR        (make bench runs it with build/bench)
#
# Environment:
#   BENCH_SIZES   library sizes in files (default "10000 200000 1000000")
#   BENCH_SHAPES  tree shapes for the scan (default "flat deep library";
#                 see bench/make_library.cpp)
#   BENCH_COLD    0: warm runs only. Otherwise, as root, every cold run
#                 starts with `sync; echo 3 > /proc/sys/vm/drop_caches` (the
#                 whole machine's page cache, dentries and inodes); where
#                 that is not permitted the table says so and cold runs are
#                 left out.
#   BENCH_REMOVAL_PER_FOLDER  files a folder of the removal's tree (default
#                 50; its folders come to about twice the files over this).
#                 Where the hard open-file limit is below the tree's folders
#                 (at 1M and 50 a folder, 40,500), bookcull and the floor
#                 cannot keep them all open: bookcull opens folders again,
#                 the floor fails. 100 makes 20,250 at 1M, 150 13,500.
#   BENCH_SHARE_MS     the slow share's delay per request in milliseconds
#                 (default 1; 0 leaves the share out); see below
#   BENCH_SHARE_FILES  files of the share's trees (default 20000)
#   BENCH_SIMILAR 0: leaves out the -s row (bench/similar.sh; 20,000 books
#                 whatever BENCH_SIZES says)
#   BENCH_TMP     where the libraries are made (default: TMPDIR or /tmp),
#                 on a disk for the cold runs (they are left out on tmpfs);
#                 one at a time, up to a million inodes and 1.6 GB of
#                 folders (the library shape at 1M: 400k folders)
#
# Per size and shape one library is made and used for every scan run, warm
# and cold. The removal runs on a tree in which a third of the files are a
# second format of a book, made anew before every run (and the warm-up
# run's tree would be made anew too, so there is none).
#
# The slow share: the deep tree of BENCH_SHARE_FILES files (10 a folder: at
# 20000, 2000 folders) and the removal's tree of as many files, each made in
# a folder of this machine and seen through bench/slow_fs, which adds
# BENCH_SHARE_MS to every request, as a library on a network share. Every
# run, bookcull's and the floor's, starts on a fresh mount, so that none
# finds names or attributes the kernel kept from the run before. Needs
# /dev/fuse and the right to mount; where that fails the table says why.
#
# Duration on 2 cores: BENCH_SIZES="10000 20000" took 4 minutes (make bench
# 5, with the grouping benchmark) while other builds kept the load average
# at 8. The default sizes have not been timed yet. Taken up linearly from
# the growth between those two sizes, under that load they come to about
# 1.5 to 2 hours, a quarter of it at 200k; on an idle machine perhaps half
# an hour. Most of it is the removal's trees (at 1M 13 made, a million files
# each, each after removing what the run before left) and the cold scans of
# the library shape, which read its 400k folders from disk. BENCH_COLD=0
# takes about half as long.
set -eu

build=$(cd "${1:-build/bench}" && pwd)
bookcull=$build/epub-first/bookcull
make_library=$build/bench/make_library
removal_floor=$build/bench/removal_floor
walk_floor=$build/bench/walk_floor
sizes=${BENCH_SIZES:-"10000 200000 1000000"}
shapes=${BENCH_SHAPES:-"flat deep library"}
table_file=$build/bench-table.md
per_folder=${BENCH_REMOVAL_PER_FOLDER:-50}
slow_fs=$build/bench/slow_fs
for tool in hyperfine find xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
for program in "$bookcull" "$make_library" "$removal_floor" "$walk_floor"; do
  [ -x "$program" ] || { echo "bench: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bookcull-bench.XXXXXX")
# A slow share still mounted is let go first: removing through it would
# take its delay a file.
trap 'fusermount3 -u "$work/share/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# No file manager is opened at the end of a run.
unset DISPLAY WAYLAND_DISPLAY

congratulations='竟然没有重名的书籍！恭喜！恭喜！恭喜！恭喜！恭喜！恭喜！'
rows=$work/rows
: >"$rows"

drop_caches='sync; echo 3 > /proc/sys/vm/drop_caches'
cold_note=
if [ "${BENCH_COLD:-1}" = 0 ]; then
  cold_note='not measured (BENCH_COLD=0)'
elif [ "$(stat -f -c %T "$work")" = tmpfs ]; then
  cold_note='not measured: the libraries are on tmpfs, which has no disk to read from (set BENCH_TMP)'
elif ! (sh -c "$drop_caches") 2>/dev/null; then
  cold_note='not measured: dropping the page cache is not permitted here (needs root and a writable /proc/sys)'
fi
if [ -n "$cold_note" ]; then caches=warm; else caches="warm cold"; fi

# The removal keeps every folder open, as many as the process may have
# open: its soft limit, which bookcull raises to the hard one. A desktop
# session on systemd has 1024 and 524288; where this shell may, it gets
# those too (this machine's own hard limit may be lower).
if ulimit -Hn 524288 2>/dev/null; then ulimit -Sn 1024; fi
fd_limits="$(ulimit -Sn) soft, $(ulimit -Hn) hard"

now() { date +%s.%N; }
since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.1f s", end - start }'; }
# The median, in seconds, of the command named $1 in hyperfine's CSV export.
median() { awk -F, -v name="$1" '$1 == name { print $4 }' "$work/times.csv"; }
# Runs "$@" and leaves its peak resident memory, in KiB, in $work/peak.
peak() { /usr/bin/time -f %M -o "$work/peak" "$@"; }

# Checks that the run whose lines are in deleted.out deleted exactly the
# files the maker listed in made.list (WHERE says which tree), and keeps
# them as deleted.list, NUL-separated, in the order they went.
check_deleted() {
  sed -n 's/^删除://p' "$work/deleted.out" | tr '\n' '\0' >"$work/deleted.list"
  sed -n 's/^删除://p' "$work/deleted.out" | LC_ALL=C sort >"$work/deleted.sorted"
  tr '\0' '\n' <"$work/made.list" | LC_ALL=C sort >"$work/made.sorted"
  if ! cmp -s "$work/made.sorted" "$work/deleted.sorted"; then
    echo "bench: bookcull did not delete exactly the duplicates $1" >&2
    exit 1
  fi
}


# compare SHAPE FILES WHAT CACHE KIB RUNS WARMUP PREPARE OURS FLOOR [SECOND]
# Times the command OURS against FLOOR, and against SECOND when given
# (PREPARE, when not empty, before every run), and adds a row for the table.
compare() {
  row="$1 $2 $3 $4 $5 $6"
  prepare=$8 ours=$9 floor=${10} second=${11:-}
  set -- --style basic --runs "$6" --warmup "$7" --export-csv "$work/times.csv"
  if [ -n "$prepare" ]; then set -- "$@" --prepare "$prepare"; fi
  if [ -n "$second" ]; then set -- "$@" -n second "$second"; fi
  timed=$(now)
  hyperfine "$@" -n bookcull "$ours" -n floor "$floor" >&2
  echo "   took $(since "$timed")" >&2
  if [ -n "$second" ]; then second_median=$(median second); else second_median=0; fi
  echo "$row $(median bookcull) $(median floor) $second_median" >>"$rows"
}

# Runs per size: (warm runs, warm-ups, cold runs) for the scan, and for the
# removal. Cold runs have no warm-up: each starts from dropped caches.
runs_for() {
  if [ "$1" -ge 1000000 ]; then
    scan_runs="7 1 3"; removal_runs="3 0 3"
  else
    scan_runs="10 2 7"; removal_runs="5 0 3"
  fi
}

started=$(now)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for n in $sizes; do
  runs_for "$n"
  for shape in $shapes; do
    library=$work/$shape-$n
    echo "== $shape, $n files: making the library" >&2
    made=$(now)
    "$make_library" "$shape" "$n" "$library"
    sync
    echo "   made in $(since "$made")" >&2
    echo "$library" >"$work/answer"
    # No duplicate: only the congratulating line comes out.
    out=$("$bookcull" <"$work/answer")
    [ "$out" = "$congratulations" ] || { echo "bench: unexpected output on $library: $out" >&2; exit 1; }
    peak "$bookcull" <"$work/answer" >/dev/null
    kib=$(cat "$work/peak")
    for cache in $caches; do
      echo "== $shape, $n files: scan and grouping, $cache" >&2
      # shellcheck disable=SC2086 # three numbers
      set -- $scan_runs
      if [ "$cache" = warm ]; then
        compare "$shape" "$n" scan warm "$kib" "$1" "$2" "" \
          "'$bookcull' <'$work/answer' >/dev/null" "'$walk_floor' '$library' >/dev/null" \
          "find '$library' -type f >/dev/null"
      else
        compare "$shape" "$n" scan cold "$kib" "$3" 0 "$drop_caches" \
          "'$bookcull' <'$work/answer' >/dev/null" "'$walk_floor' '$library' >/dev/null" \
          "find '$library' -type f >/dev/null"
      fi
    done
    rm -rf "$library"
  done

  # The removal. A first run on the tree with duplicates gives the files
  # bookcull deletes, in its order; they must be the ones the maker put
  # there twice.
  copy=$work/dups-$n
  echo "$copy" >"$work/answer"
  make_copy="rm -rf '$copy' && '$make_library' dups $n '$copy' '$work/made.list' '$copy' $per_folder && sync"
  echo "== dups, $n files: making the tree" >&2
  made=$(now)
  sh -c "$make_copy"
  echo "   made in $(since "$made")" >&2
  # The plan for the floor: what a preview says (it changes nothing).
  "$bookcull" -n "$copy" >"$work/plan"
  peak "$bookcull" <"$work/answer" >"$work/deleted.out"
  kib=$(cat "$work/peak")
  check_deleted "in $copy"
  for cache in $caches; do
    echo "== dups, $n files: removal, $cache" >&2
    # shellcheck disable=SC2086 # three numbers
    set -- $removal_runs
    if [ "$cache" = warm ]; then
      compare dups "$n" removal warm "$kib" "$1" "$2" "$make_copy" \
        "'$bookcull' <'$work/answer' >/dev/null" "xargs -0 rm -f <'$work/deleted.list'"
      compare dups "$n" floor warm "$kib" "$1" "$2" "$make_copy" \
        "'$bookcull' <'$work/answer' >/dev/null" "'$removal_floor' '$copy' '$work/plan' >/dev/null"
    else
      compare dups "$n" removal cold "$kib" "$3" 0 "$make_copy && $drop_caches" \
        "'$bookcull' <'$work/answer' >/dev/null" "xargs -0 rm -f <'$work/deleted.list'"
    fi
  done
  rm -rf "$copy"
done

# The slow share; see the top.
share_ms=${BENCH_SHARE_MS:-1}
share_files=${BENCH_SHARE_FILES:-20000}
share_note=
if [ "$share_ms" != 0 ]; then
  share=$work/share
  mkdir -p "$share/mnt"
  mount_share="'$slow_fs' --delay-ms=$share_ms '$share/source' '$share/mnt'"
  remount="fusermount3 -u '$share/mnt'; $mount_share"
  cache="share-${share_ms}ms"
  "$make_library" deep "$share_files" "$share/source"
  if ! command -v fusermount3 >/dev/null; then
    share_note='not measured: fusermount3 is missing (Debian fuse3)'
  elif [ ! -x "$slow_fs" ]; then
    share_note="not measured: $slow_fs is not built"
  elif ! err=$(sh -c "$mount_share" 2>&1); then
    share_note="not measured: mounting the slow share failed: $(echo "$err" | head -n 1)"
  fi
fi
if [ "$share_ms" != 0 ] && [ -z "$share_note" ]; then
  echo "$share/mnt" >"$work/answer"
  out=$("$bookcull" <"$work/answer")
  [ "$out" = "$congratulations" ] || { echo "bench: unexpected output on the share: $out" >&2; exit 1; }
  echo "== share, $share_files files, $share_ms ms a request: scan and grouping" >&2
  compare share "$share_files" scan "$cache" 0 5 0 "$remount" \
    "'$bookcull' <'$work/answer' >/dev/null" "find '$share/mnt' -type f >/dev/null"
  fusermount3 -u "$share/mnt"
  rm -rf "$share/source"
  copy=$share/source/dups
  mkdir "$share/source"
  echo "$share/mnt/dups" >"$work/answer"
  make_copy="rm -rf '$copy' && '$make_library' dups $share_files '$copy' '$work/made.list' '$share/mnt/dups' $per_folder && $remount"
  echo "== share, $share_files files, $share_ms ms a request: removal" >&2
  sh -c "$make_copy"
  "$bookcull" <"$work/answer" >"$work/deleted.out"
  check_deleted "on the share"
  compare dups "$share_files" removal "$cache" 0 3 0 "$make_copy" \
    "'$bookcull' <'$work/answer' >/dev/null" "xargs -0 rm -f <'$work/deleted.list'"
  fusermount3 -u "$share/mnt"
fi

# The table: the rows in the order measured, and for each its time per
# file over that at the smallest size of the same shape, work and cache.
{
  echo "make bench, $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores, Linux $(uname -r), open files $fd_limits, load average" \
    "$load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after; $(since "$started") in all."
  echo
  awk -v cold_note="$cold_note" -v share_note="$share_note" '
    { row[NR] = $0; key = $1 " " $3 " " $4
      if (!(key in smallest) || $2 < smallest[key]) { smallest[key] = $2; per_file[key] = $7 / $2 }
      sizes[key] = sizes[key] + 1 }
    END {
      print "| shape | files | what | cache | runs | bookcull (ms) | floor (ms) | ratio | find (ms) | ratio to find | time per file vs smallest | peak bytes per file |"
      print "|:------|------:|:-----|:------|-----:|--------------:|-----------:|------:|----------:|--------------:|--------------------------:|--------------------:|"
      for (i = 1; i <= NR; ++i) {
        split(row[i], f, " ")
        key = f[1] " " f[3] " " f[4]
        what = f[3] == "scan" ? "scan + grouping" : f[3] == "removal" ? "removal" : "removal vs its floor"
        scaling = sizes[key] > 1 ? sprintf("%.2f", f[7] / f[2] / per_file[key]) : "–"
        bytes = f[5] > 0 ? sprintf("%.0f", f[5] * 1024 / f[2]) : "–"
        second = f[9] > 0 ? sprintf("%.1f | %.2f", f[9] * 1000, f[7] / f[9]) : "– | –"
        printf "| %s | %d | %s | %s | %d | %.1f | %.1f | %.2f | %s | %s | %s |\n", f[1], f[2], what, f[4], f[6], f[7] * 1000, f[8] * 1000, f[7] / f[8], second, scaling, bytes
      }
      if (cold_note != "") printf "| all | | | cold | | %s | | | | | | |\n", cold_note
      if (share_note != "") printf "| share | | | | | %s | | | | | | |\n", share_note
    }' "$rows"
  echo
  echo "Medians of the runs given, bookcull (answered on standard input) side by side with its floor in one"
  echo "hyperfine run. Floors: for scan + grouping, bench/walk_floor, the least walk on one thread (each folder"
  echo "opened on its parent's handle, getdents64 into 64 KiB, closed; d_type only), with \`find ROOT -type f\`"
  echo "in the same run as a second column; for the removal, \`xargs -0 rm -f\` over"
  echo "the files bookcull deletes, in its order; for \"removal vs its floor\", bench/removal_floor, which"
  echo "makes the system calls of bookcull's contract on the same tree (the walk; per folder reached one"
  echo "open and one fstat, kept open; two lookups of every keeper; per file deleted one lookup, one"
  echo "unlinkat, one line written) and nothing else."
  echo "Ratio: bookcull over floor. Time per file vs smallest:"
  echo "bookcull's time per file over that at the smallest size, same shape, work and cache. Peak bytes per"
  echo "file: bookcull's peak resident memory in one warm run, over the files of the tree. Warm: the scan"
  echo "after 1 or 2 warm-up runs. Cold: \`$drop_caches\` before every run."
  echo "The removal runs each on a tree made anew, without warm-up. Shapes: flat, 100 files a folder,"
  echo "2 levels; deep, 10 files a folder, 4 sub-folders each, 8 levels or more; library, Author/Title/ with"
  echo "3 files; dups, $per_folder files a folder in 2 levels, a third of them a second format of a book, in the same"
  echo "folder or a sibling one. share-N ms: the deep tree (share) and the removal's tree (dups) on"
  echo "bench/slow_fs, N ms added to every request, each run on a fresh mount; peak bytes not taken there."
} >"$work/table.md"
echo
cat "$work/table.md"
cp "$work/table.md" "$table_file"
echo "(written to $table_file)" >&2

# The content row (-c against the common duplicate finders): a table of its
# own, added to the one above. BENCH_CONTENT=0 leaves it out.
if [ "${BENCH_CONTENT:-1}" != 0 ]; then
  "$(dirname "$0")/content.sh" "$build"
  { echo; cat "$build/bench-content.md"; } >>"$table_file"
fi

# The -s row (bookcull -s -n on books with their real structures against
# the metadata readers alone, warm and on the slow share, and peak memory
# with -s and without): a table of its own, added to the one above.
# BENCH_SIMILAR=0 leaves it out.
if [ "${BENCH_SIMILAR:-1}" != 0 ]; then
  "$(dirname "$0")/similar.sh" "$build"
  { echo; cat "$build/bench-similar.md"; } >>"$table_file"
fi
