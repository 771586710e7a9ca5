#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times how the threads scale on one fixed set of cores (taskset): a study
# whose 524,280 points fail fast (the cost of a point is then mostly handing
# it out and taking it back) and the default run of zantroc-cli, each with
# --jobs 1 and with each number of threads given. Every run of a round takes
# its turn after the others, round after round, so that a drift of the
# machine's speed affects them alike. Prints the median of each, its speed
# against --jobs 1, that speed over the threads and, with GNU time, the
# median CPU time (user and system) of the run over that of --jobs 1; checks
# that every run wrote the bytes of --jobs 1. Then the median time of the
# same runs on no point (--nd-max 0, --jobs 1): what the process costs
# whatever its threads (its start, its files), which no number of threads
# makes shorter.
#   sh scripts/bench_jobs.sh [runs] [cores] [jobs ...]
#   (default 5 runs, the cores this shell may run on, jobs 2 4 6)
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-5}
CORES=${2:-$(taskset -pc $$ | sed 's/.*: //')}
[ $# -ge 2 ] && shift 2 || shift $#
THREADS=${*:-2 4 6}
CLI=./build/cli/zantroc-cli
SWEEP=./build/sweep/zantroc-sweep
for p in "$CLI" "$SWEEP"; do
  [ -x "$p" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Each run under GNU time, when it is there, for its CPU time.
CPU=
[ -x /usr/bin/time ] && CPU="/usr/bin/time -f %U+%S -o $TMP/cpu"
fast() {  # the study of points that fail fast, with $1 threads, into $2 (densities up to $3)
  $CPU taskset -c "$CORES" "$SWEEP" --nd-min 1 --nd-max "${3:-255}" --einj-min 65279 --einj-max 65535 \
    --sweep rp-dm=40:47 --no-progress --jobs "$1" --csv "$2"
}
default() {  # the default run, with $1 threads, into $2 (densities up to $3)
  $CPU taskset -c "$CORES" "$CLI" ${3:+--nd-max "$3"} --jobs "$1" > "$2"
}
timed() {  # case, threads: one timed run, its time appended to $TMP/case.threads, its CPU time to .cpu
  start=$(date +%s.%N)
  "$1" "$2" "$TMP/$1.$2.out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$1.$2"
  [ -z "$CPU" ] || tail -n 1 "$TMP/cpu" | awk -F+ '{ print $1 + $2 }' >> "$TMP/$1.$2.cpu"
  cmp -s "$TMP/$1.$2.out" "$TMP/$1.1.out" || { echo "$1 --jobs $2 wrote other bytes than --jobs 1" >&2; exit 1; }
}
nothing() {  # case: one timed run of it on no point, on one thread
  start=$(date +%s.%N)
  "$1" 1 "$TMP/$1.none.out" 0
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$1.none"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); cores $CORES"
fast 1 "$TMP/fast.1.out"
default 1 "$TMP/default.1.out"
run=0
while [ $run -lt "$RUNS" ]; do
  for c in fast default; do
    for j in 1 $THREADS; do timed "$c" "$j"; done
    nothing "$c"
  done
  run=$((run + 1))
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

median() {  # the median of the numbers in a file
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
echo "median of $RUNS runs on cores $CORES"
printf '%-8s %6s %10s %10s %12s %10s\n' case jobs seconds speed speed/jobs cpu/jobs1
for c in fast default; do
  one=$(median "$TMP/$c.1")
  [ -z "$CPU" ] || cpu_one=$(median "$TMP/$c.1.cpu")
  for j in 1 $THREADS; do
    m=$(median "$TMP/$c.$j")
    cpu=-
    [ -z "$CPU" ] || cpu=$(awk -v a="$(median "$TMP/$c.$j.cpu")" -v b="$cpu_one" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    awk -v c="$c" -v j="$j" -v m="$m" -v one="$one" -v cpu="$cpu" \
      'BEGIN { printf "%-8s %6d %10.3f %10.2f %12.2f %10s\n", c, j, m, one / m, one / m / j, cpu }'
  done
done
for c in fast default; do
  awk -v c="$c" -v m="$(median "$TMP/$c.none")" 'BEGIN { printf "%-8s no point, one thread: %.3f s\n", c, m }'
done
