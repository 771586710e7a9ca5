#!/bin/sh
# Times zantroc-cli over repeated runs and prints the median wall time of each
# case, with the speed-up of the default scan against one thread.
#   sh scripts/bench_cli.sh [runs]        (default 5 runs per case)
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-5}
CLI=./build/cli/zantroc-cli
[ -x "$CLI" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
CORES=$(nproc)

median() {  # the median of the numbers on standard input
  sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

time_case() {  # label, then the options
  label=$1; shift
  i=0
  : > /tmp/zantroc_bench_times.$$
  while [ $i -lt "$RUNS" ]; do
    start=$(date +%s.%N)
    "$CLI" "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> /tmp/zantroc_bench_times.$$
    i=$((i + 1))
  done
  m=$(median < /tmp/zantroc_bench_times.$$)
  rm -f /tmp/zantroc_bench_times.$$
  printf '%-34s %8.3f s\n' "$label" "$m"
  echo "$m"  > /tmp/zantroc_bench_last.$$
}

echo "zantroc-cli, median of $RUNS runs, $CORES cores"
time_case "default scan, --jobs 1" --jobs 1
one=$(cat /tmp/zantroc_bench_last.$$)
time_case "default scan, --jobs 2" --jobs 2
two=$(cat /tmp/zantroc_bench_last.$$)
time_case "default scan, --jobs $CORES" --jobs "$CORES"
all=$(cat /tmp/zantroc_bench_last.$$)
time_case "--configuration SP, --jobs 1" --configuration SP --jobs 1
time_case "--configuration SP, --jobs $CORES" --configuration SP --jobs "$CORES"
rm -f /tmp/zantroc_bench_last.$$
printf 'speed-up of the default scan: 2 threads %.2fx, %d threads %.2fx\n' \
  "$(awk -v a="$one" -v b="$two" 'BEGIN { print a / b }')" "$CORES" \
  "$(awk -v a="$one" -v b="$all" 'BEGIN { print a / b }')"
