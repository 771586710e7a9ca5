#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The throughput of zantroc-optimize's search per point evaluated, against
# --exhaustive (every point of the domain) on the same cores: for each
# domain of bench/optimize_domains*.tsv named, the search and the exhaustive
# run take turns, run after run, so that a drift of the machine's speed
# affects them alike; with BASELINE= another build's zantroc-optimize, its
# two runs take their turns too (OPTIMIZE= this build's, if not build/'s).
# Prints, per domain and build, the points the search evaluated, the
# medians, the search's points a second over the exhaustive run's (1: as
# fast per point as evaluating every point), and whether the search's
# optimum is the exhaustive one.
#   sh scripts/bench_rounds.sh [runs] [cores] [jobs] domain...
#   (default 3 runs, the cores this shell may run on, 5 threads)
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-3}
CORES=${2:-$(taskset -pc $$ | sed 's/.*: //')}
JOBS=${3:-5}
[ $# -ge 3 ] && shift 3 || shift $#
OPTIMIZE=${OPTIMIZE:-./build/optimize/zantroc-optimize}
[ -x "$OPTIMIZE" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
BUILDS="new"
[ -n "$BASELINE" ] && BUILDS="new base"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

program() { if [ "$1" = base ]; then echo "$BASELINE"; else echo "$OPTIMIZE"; fi; }
options() {  # a domain's options by its name
  o=$(awk -F'\t' -v n="$1" '$1 == n { print $2; exit }' bench/optimize_domains*.tsv)
  [ -n "$o" ] || { echo "no domain $1 in bench/optimize_domains*.tsv" >&2; exit 2; }
  echo "$o"
}
timed() {  # domain, build, mode (search or exhaustive): one run, its time appended
  extra=""
  [ "$3" = exhaustive ] && extra=--exhaustive
  start=$(date +%s.%N)
  # The domain's options are words to split.
  # shellcheck disable=SC2046
  taskset -c "$CORES" $(program "$2") $(options "$1") $extra --jobs "$JOBS" --no-progress > "$TMP/$1.$2.$3.out" 2>/dev/null || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$1.$2.$3"
}
median() {
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); cores $CORES, --jobs $JOBS"
run=0
while [ $run -lt "$RUNS" ]; do
  for d in "$@"; do
    for b in $BUILDS; do
      for m in search exhaustive; do timed "$d" "$b" "$m"; done
    done
  done
  run=$((run + 1))
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %-5s %8s %8s %9s %11s %6s %s\n' domain build points searched search exhaustive ratio optimum
for d in "$@"; do
  for b in $BUILDS; do
    s="$TMP/$d.$b.search.out" e="$TMP/$d.$b.exhaustive.out"
    optimum=same
    [ "$(sed -n 1p "$s")" = "$(sed -n 1p "$e")" ] || optimum=other
    line=$(sed -n 2p "$s")
    points=$(sed -n 2p "$e" | sed -n 's/.*every one of the \([0-9]*\) points.*/\1/p')
    searched=$(echo "$line" | sed -n 's/.*every one of the \([0-9]*\) points.*/\1/p;s/.* \([0-9]*\) points evaluated of .*/\1/p')
    ts=$(median "$TMP/$d.$b.search") te=$(median "$TMP/$d.$b.exhaustive")
    awk -v d="$d" -v b="$b" -v p="$points" -v n="$searched" -v ts="$ts" -v te="$te" -v o="$optimum" \
      'BEGIN { printf "%-12s %-5s %8s %8s %8.2fs %10.2fs %6.3f %s\n", d, b, p, n, ts, te, (n / ts) / (p / te), o }'
  done
done
