#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times zantroc-cli over repeated runs and prints the median wall time of each
# case, with the speed-up of the default scan against one thread. The cases
# take turns, run after run, so that a drift of the machine's speed affects
# them alike.
#   sh scripts/bench_cli.sh [runs]        (default 5 runs per case)
# With BASELINE set to another build's zantroc-cli, its default and
# straight-pipes runs (one thread) take their turns too, and the speed-ups
# against them are printed:
#   BASELINE=/tmp/other/build/cli/zantroc-cli sh scripts/bench_cli.sh 5
# The baseline of docs/performance.md is the straightforward build, commit e4cccf9
# (one product at a time, one thread), built beside this one:
#   git worktree add /tmp/straight e4cccf9
#   cmake -S /tmp/straight -B /tmp/straight/build -DCMAKE_BUILD_TYPE=Release \
#     -DZANTROC_BUILD_GUI=OFF -DZANTROC_BUILD_TESTS=OFF -DZANTROC_BUILD_BENCH=OFF
#   cmake --build /tmp/straight/build -j4 --target zantroc-cli
# The straight pipes' longest point is timed alone and with every other core
# busy with a copy of it: the bound of the straight pipes on every core.
# Each run's user and system time are summed too: the CPU time of all the
# threads, which the other work on a shared machine changes less than the
# wall time.
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-5}
CLI=./build/cli/zantroc-cli
[ -x "$CLI" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
CORES=$(nproc)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# case number, label, options
set_case() {
  case $1 in
    1) label="default scan, --jobs 1"; opts="--jobs 1" ;;
    2) label="default scan, --jobs 2"; opts="--jobs 2" ;;
    3) label="default scan, --jobs $CORES"; opts="--jobs $CORES" ;;
    4) label="--configuration SP, --jobs 1"; opts="--configuration SP --jobs 1" ;;
    5) label="--configuration SP, --jobs $CORES"; opts="--configuration SP --jobs $CORES" ;;
    6) label="baseline default scan"; opts="" ;;
    7) label="baseline --configuration SP"; opts="--configuration SP" ;;
    8) label="SP longest point alone"; opts="$LONGEST --jobs 1" ;;
    9) label="the same, every other core busy"; opts="$LONGEST --jobs 1" ;;
  esac
}
# The straight pipes' longest point (n 11, e 296): its evaluations are one
# chain, so no number of threads makes the scan end before it. Case 9 runs it
# while a copy of it runs on every other core, as the scan keeps every core
# busy: the floor of the straight pipes on every core.
LONGEST="--configuration SP --nd-min 11 --nd-max 11 --einj-min 296 --einj-max 296"
busy_start() {
  : > "$TMP/busy"
  i=1
  while [ $i -lt "$CORES" ]; do
    # shellcheck disable=SC2086
    ( while [ -e "$TMP/busy" ]; do "$CLI" $LONGEST --jobs 1 > /dev/null; done ) &
    i=$((i + 1))
  done
  sleep 0.2
}
busy_stop() { rm -f "$TMP/busy"; wait; }

CASES="1 2 3 4 5 8 9"
if [ -n "$BASELINE" ]; then
  [ -x "$BASELINE" ] || { echo "BASELINE: $BASELINE is not a program" >&2; exit 1; }
  CASES="6 1 2 3 7 4 5 8 9"
fi
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

run=0
while [ $run -lt "$RUNS" ]; do
  for c in $CASES; do
    set_case $c
    prog=$CLI
    [ "$c" -ge 6 ] && [ "$c" -le 7 ] && prog=$BASELINE
    [ "$c" -eq 9 ] && busy_start
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    /usr/bin/time -f '%U %S' -o "$TMP/cpu" "$prog" $opts > /dev/null
    end=$(date +%s.%N)
    [ "$c" -eq 9 ] && busy_stop
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$c"
    awk '{ print $1 + $2 }' "$TMP/cpu" >> "$TMP/cpu$c"
  done
  run=$((run + 1))
done

median() {  # the median of the numbers in a file
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "zantroc-cli, median of $RUNS runs, $CORES cores"
printf '%-34s %8s   %s\n' "" "wall" "CPU (all threads)"
for c in $CASES; do
  set_case $c
  median "$TMP/$c" > "$TMP/m$c"
  printf '%-34s %8.3f s %8.3f s\n' "$label" "$(cat "$TMP/m$c")" "$(median "$TMP/cpu$c")"
done
awk -v a="$(cat "$TMP/m1")" -v b="$(cat "$TMP/m2")" -v c="$(cat "$TMP/m3")" -v n="$CORES" \
  'BEGIN { printf "speed-up of the default scan: 2 threads %.2fx (%.2f N), %d threads %.2fx (%.2f N)\n", a / b, a / b / 2, n, a / c, a / c / n }'
awk -v a="$(cat "$TMP/m4")" -v b="$(cat "$TMP/m5")" -v n="$CORES" \
  'BEGIN { printf "speed-up of the straight-pipes scan: %d threads %.2fx\n", n, a / b }'
awk -v a="$(cat "$TMP/m8")" -v b="$(cat "$TMP/m9")" -v c="$(cat "$TMP/m5")" -v n="$CORES" \
  'BEGIN { printf "straight pipes on %d threads: %.3f s, %.2f of its longest point alone, %.2f of it with every core busy\n", n, c, c / a, c / b }'
if [ -n "$BASELINE" ]; then
  awk -v b="$(cat "$TMP/m6")" -v a="$(cat "$TMP/m1")" -v c="$(cat "$TMP/m3")" -v n="$CORES" \
    'BEGIN { printf "against the baseline default scan: --jobs 1 %.2fx, --jobs %d %.1fx\n", b / a, n, b / c }'
  awk -v b="$(cat "$TMP/m7")" -v a="$(cat "$TMP/m4")" -v c="$(cat "$TMP/m5")" -v n="$CORES" \
    'BEGIN { printf "against the baseline straight-pipes scan: --jobs 1 %.2fx, --jobs %d %.1fx\n", b / a, n, b / c }'
  # The targets: the default run 6.5x on one thread and 60x on every core,
  # the straight pipes 55x on every core (set for 15 cores).
  awk -v b="$(cat "$TMP/m6")" -v a="$(cat "$TMP/m1")" -v c="$(cat "$TMP/m3")" -v s="$(cat "$TMP/m7")" -v d="$(cat "$TMP/m5")" \
    'function mark(x, t) { return x >= t ? "met" : "not met" }
     BEGIN { printf "targets: default --jobs 1 >= 6.5x %s, every core >= 60x %s; SP every core >= 55x %s\n",
             mark(b / a, 6.5), mark(b / c, 60), mark(s / d, 55) }'
  awk -v s="$(cat "$TMP/m7")" -v a="$(cat "$TMP/m8")" -v b="$(cat "$TMP/m9")" \
    'BEGIN { printf "bound of SP every core against the baseline: %.1fx (its longest point alone), %.1fx (with every core busy)\n", s / a, s / b }'
fi
