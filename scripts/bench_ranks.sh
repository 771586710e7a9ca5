#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# MPI ranks against one process with the same cores (taskset), taking turns
# run after run: a sweep (--sweep rp-dm=30:60:2, 9,856 pairs), the optimiser
# on a domain (He3 0..4, nD 5..40, E_inj 30..80 at Rp 45 dm: 9,180 one-pair
# Calculations) and the study
# of 524,280 points that fail fast, each as one process of CORES threads and
# as R ranks of T threads for each RxT given, with --bind-to none and bound
# as under Slurm (each rank to T cores of CORES of its own, by a rankfile,
# --jobs 0); the study of points that fail fast also as
# twice as many ranks of one thread as cores (oversubscribed), which shows
# what rank 0's exchange costs (ZANTROC_SWEEP_EXCHANGE). Then the start of a
# study with no point under mpirun -np 6 against a program that only starts
# and ends MPI. Prints the median of each and its time over one process's;
# checks that every run wrote the bytes of one process. CASES names the
# parts to run (default all: sweep optimize fast start).
#   [CASES=...] sh scripts/bench_ranks.sh [runs] [cores] [RxT ...]
#   (default 5 runs, cores 8-13, 2x3 3x2 6x1)
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-5}
CORES=${2:-8-13}
[ $# -ge 2 ] && shift 2 || shift $#
SHAPES=${*:-2x3 3x2 6x1}
CASES=${CASES:-sweep optimize fast start}
has() { case " $CASES " in *" $1 "*) return 0 ;; esac; return 1; }
N=$(taskset -c "$CORES" nproc)
SWEEP=./build/sweep/zantroc-sweep
OPTIMIZE=./build/optimize/zantroc-optimize
for p in "$SWEEP" "$OPTIMIZE"; do
  [ -x "$p" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
done
MPIRUN="mpirun --oversubscribe"
[ "$(id -u)" = 0 ] && MPIRUN="$MPIRUN --allow-run-as-root"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

SWEEP_ARGS="--sweep rp-dm=30:60:2 --no-progress"
OPT_ARGS="--rp-dm 45 --vary he3=0:4 --vary nd=5:40 --vary einj=30:80 --no-progress"
FAST_ARGS="--nd-min 1 --nd-max 255 --einj-min 65279 --einj-max 65535 --sweep rp-dm=40:47 --no-progress"

program() {  # sweep, optimize or fast: the program and its arguments
  case $1 in
    sweep) echo "$SWEEP $SWEEP_ARGS" ;;
    optimize) echo "$OPTIMIZE $OPT_ARGS" ;;
    fast) echo "$SWEEP $FAST_ARGS" ;;
  esac
}
# Each of R ranks bound to T cores of CORES of its own, in order. mpirun's
# --map-by slot:PE=T --bind-to core binds them to the node's first cores,
# whatever taskset allows (under taskset -c 10-13 the ranks ran on cores
# 0-3), so a rankfile names the cores.
rankfile() {  # R, T
  echo "$CORES" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }' |
    awk -v r="$1" -v t="$2" -v host="$(hostname)" '
      { core[n++] = $1 }
      END { for (k = 0; k < r; ++k) { list = core[k * t]; for (j = 1; j < t; ++j) list = list "," core[k * t + j]
                                       printf "rank %d=%s slot=%s\n", k, host, list } }'
}
run() {  # case, shape (one, RxT-none, RxT-bound), output file
  cmd=$(program "$1")
  case $2 in
    one) taskset -c "$CORES" $cmd --jobs "$N" --csv "$3" > /dev/null ;;
    *-none) r=${2%%x*}; t=${2#*x}; t=${t%-none}
      taskset -c "$CORES" $MPIRUN --bind-to none -np "$r" $cmd --jobs "$t" --csv "$3" > /dev/null ;;
    *-bound) r=${2%%x*}; t=${2#*x}; t=${t%-bound}
      rankfile "$r" "$t" > "$TMP/ranks.$r.$t"
      taskset -c "$CORES" $MPIRUN --rankfile "$TMP/ranks.$r.$t" -np "$r" $cmd --jobs 0 --csv "$3" > /dev/null ;;
  esac
}
timed() {  # case, shape: one timed run, its time appended to $TMP/case.shape
  start=$(date +%s.%N)
  run "$1" "$2" "$TMP/$1.$2.out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/$1.$2"
  cmp -s "$TMP/$1.$2.out" "$TMP/$1.one.out" || { echo "$1 $2 wrote other bytes than one process" >&2; exit 1; }
}
median() {  # the median of the numbers in a file
  sort -n "$1" | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

shapes="one"
for s in $SHAPES; do shapes="$shapes $s-none $s-bound"; done
fast_shapes="$shapes $((2 * N))x1-none"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); cores $CORES ($N)"
timed_cases=""
for c in sweep optimize fast; do has "$c" && timed_cases="$timed_cases $c"; done
for c in $timed_cases; do run "$c" one "$TMP/$c.one.out"; done
i=0
while [ $i -lt "$RUNS" ]; do
  for c in $timed_cases; do
    list=$shapes
    [ "$c" = fast ] && list=$fast_shapes
    for s in $list; do timed "$c" "$s"; done
  done
  i=$((i + 1))
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %-12s %9s %9s\n' case shape seconds "/ one"
for c in $timed_cases; do
  one=$(median "$TMP/$c.one")
  list=$shapes
  [ "$c" = fast ] && list=$fast_shapes
  for s in $list; do
    awk -v c="$c" -v s="$s" -v m="$(median "$TMP/$c.$s")" -v one="$one" \
      'BEGIN { printf "%-9s %-12s %9.3f %9.3f\n", c, s, m, m / one }'
  done
done

# What rank 0's exchange and rows cost, on the oversubscribed ranks.
if has fast; then
echo "rank 0, $((2 * N)) ranks of one thread, points that fail fast:"
ZANTROC_SWEEP_EXCHANGE=1 taskset -c "$CORES" $MPIRUN --bind-to none -x ZANTROC_SWEEP_EXCHANGE -np $((2 * N)) \
  $SWEEP $FAST_ARGS --jobs 1 --csv "$TMP/exchange.csv" 2>&1 >/dev/null | grep -v '^$' || true
fi
has start || exit 0

# Start-up: a study with no point, against MPI_Init_thread and MPI_Finalize alone.
cat > "$TMP/mpi_only.c" <<'EOF'
#include <mpi.h>
int main(int argc, char** argv) {
    int provided;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
    MPI_Finalize();
    return 0;
}
EOF
mpicc -O2 "$TMP/mpi_only.c" -o "$TMP/mpi_only"
i=0
while [ $i -lt "$RUNS" ]; do
  for c in mpi_only empty; do
    start=$(date +%s.%N)
    if [ $c = mpi_only ]; then taskset -c "$CORES" $MPIRUN -np 6 "$TMP/mpi_only"
    else taskset -c "$CORES" $MPIRUN -np 6 $SWEEP --nd-min 1 --nd-max 0 --sweep rp-dm=40:45 --no-progress --csv "$TMP/empty.csv"
    fi
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >> "$TMP/start.$c"
  done
  i=$((i + 1))
done
awk -v a="$(median "$TMP/start.mpi_only")" -v b="$(median "$TMP/start.empty")" \
  'BEGIN { printf "mpirun -np 6: MPI alone %.3f s, a study with no point %.3f s, %.3f s more\n", a, b, b - a }'
