#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Times a sweep of four default-sized runs (rp-dm 40, 45, 50, 55; each the
# default scan of 616 pairs) against the four zantroc-cli runs in a row, with
# the same number of threads. The two cases take turns, run after run, so that
# a drift of the machine's speed affects them alike. Prints the medians and
# their ratio, and checks that each row's best point is the one zantroc-cli
# reports.
#   sh scripts/bench_sweep.sh [runs] [jobs]     (default 5 runs, every core)
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-5}
JOBS=${2:-$(nproc)}
CLI=./build/cli/zantroc-cli
SWEEP=./build/sweep/zantroc-sweep
for p in "$CLI" "$SWEEP"; do
  [ -x "$p" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
RADII="40 45 50 55"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
run=0
while [ $run -lt "$RUNS" ]; do
  start=$(date +%s.%N)
  for r in $RADII; do "$CLI" --rp-dm "$r" --jobs "$JOBS" > "$TMP/cli$r.out"; done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/cli"
  start=$(date +%s.%N)
  "$SWEEP" --sweep rp-dm=40:55:5 --jobs "$JOBS" --no-progress --csv "$TMP/sweep.csv"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/sweep"
  run=$((run + 1))
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# The best points agree: E_inj(keV) of each report against the row.
column=$(head -1 "$TMP/sweep.csv" | tr -d '\r' | tr , '\n' | grep -n '^E_inj_keV$' | cut -d: -f1)
for r in $RADII; do
  line=$(grep '^nD=.*Q=' "$TMP/cli$r.out")
  row=$(grep "^$r," "$TMP/sweep.csv")
  keV=$(echo "$row" | cut -d, -f"$column")
  echo "$line" | grep -q "E_inj(keV)=$keV " || { echo "rp-dm $r: the sweep's best point differs" >&2; exit 1; }
done

median() {  # the median of the numbers in a file
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
c=$(median "$TMP/cli")
s=$(median "$TMP/sweep")
echo "median of $RUNS runs, --jobs $JOBS on $(nproc) cores"
printf '%-44s %8.3f s\n' "four zantroc-cli runs in a row" "$c"
printf '%-44s %8.3f s\n' "zantroc-sweep --sweep rp-dm=40:55:5" "$s"
awk -v c="$c" -v s="$s" 'BEGIN { printf "sweep / runs in a row: %.2f (the sweep %.2fx as fast)\n", s / c, c / s }'
