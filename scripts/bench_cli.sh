#!/bin/sh
# Times zantroc-cli over repeated runs and prints the median wall time of each
# case, with the speed-up of the default scan against one thread. The cases
# take turns, run after run, so that a drift of the machine's speed affects
# them alike.
#   sh scripts/bench_cli.sh [runs]        (default 5 runs per case)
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
  esac
}

run=0
while [ $run -lt "$RUNS" ]; do
  for c in 1 2 3 4 5; do
    set_case $c
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    "$CLI" $opts > /dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$c"
  done
  run=$((run + 1))
done

median() {  # the median of the numbers in a file
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

echo "zantroc-cli, median of $RUNS runs, $CORES cores"
for c in 1 2 3 4 5; do
  set_case $c
  median "$TMP/$c" > "$TMP/m$c"
  printf '%-34s %8.3f s\n' "$label" "$(cat "$TMP/m$c")"
done
awk -v a="$(cat "$TMP/m1")" -v b="$(cat "$TMP/m2")" -v c="$(cat "$TMP/m3")" -v n="$CORES" \
  'BEGIN { printf "speed-up of the default scan: 2 threads %.2fx (%.2f N), %d threads %.2fx (%.2f N)\n", a / b, a / b / 2, n, a / c, a / c / n }'
awk -v a="$(cat "$TMP/m4")" -v b="$(cat "$TMP/m5")" -v n="$CORES" \
  'BEGIN { printf "speed-up of the straight-pipes scan: %d threads %.2fx\n", n, a / b }'
