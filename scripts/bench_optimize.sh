#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The quality of zantroc-optimize on domains computed exhaustively: for each
# domain, every point through zantroc-sweep (one combination per radius or
# He3 value, each a whole window, so that every pair is solved), timed once;
# then zantroc-optimize on the same domain and the same cores, timed RUNS
# times. Checks that the optimiser's optimum is the exhaustive maximum (the
# first point of the greatest Q in the domain's order, its Q to the bit) and
# prints a line per domain: points, evaluated, share, times.
#   sh scripts/bench_optimize.sh [runs] [jobs] [domain...]
# Domains: A (Kovrizhnikh, Rp 20..80 dm, nD 5..40, E_inj 20..120),
# B (the same, Bohm), C (He3 0..20, Rp 45 dm, nD 5..40, E_inj 30..80),
# D (straight pipes, Rp 35..55 dm, nD 5..24, E_inj 240..300), E (the same
# at Rp 56..76 dm), F (straight pipes, Rp 35..55 dm, E_inj 180..240); all by
# default.
set -e
cd "$(dirname "$0")/.."
RUNS=${1:-3}
JOBS=${2:-$(nproc)}
shift 2 2>/dev/null || shift $#
DOMAINS=${*:-A B C D E F}
SWEEP=./build/sweep/zantroc-sweep
OPTIMIZE=./build/optimize/zantroc-optimize
for p in "$SWEEP" "$OPTIMIZE"; do
  [ -x "$p" ] || { echo "build first: sh scripts/test.sh or cmake --build build" >&2; exit 1; }
done
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# The domain's options: the sweep's (swept setting, fixed window), the
# optimiser's (--vary), the swept column.
domain() {
  case $1 in
    A) SW="--sweep rp-dm=20:80 --nd-min 5 --nd-max 40 --einj-min 20 --einj-max 120"
       OP="--vary rp-dm=20:80 --vary nd=5:40 --vary einj=20:120"; COL=rp-dm ;;
    B) SW="--scaling Bohm --sweep rp-dm=20:80 --nd-min 5 --nd-max 40 --einj-min 20 --einj-max 120"
       OP="--scaling Bohm --vary rp-dm=20:80 --vary nd=5:40 --vary einj=20:120"; COL=rp-dm ;;
    C) SW="--rp-dm 45 --sweep he3=0:20 --nd-min 5 --nd-max 40 --einj-min 30 --einj-max 80"
       OP="--rp-dm 45 --vary he3=0:20 --vary nd=5:40 --vary einj=30:80"; COL=he3 ;;
    D) SW="--configuration SP --sweep rp-dm=35:55 --nd-min 5 --nd-max 24 --einj-min 240 --einj-max 300"
       OP="--configuration SP --vary rp-dm=35:55 --vary nd=5:24 --vary einj=240:300"; COL=rp-dm ;;
    E) SW="--configuration SP --sweep rp-dm=56:76 --nd-min 5 --nd-max 24 --einj-min 240 --einj-max 300"
       OP="--configuration SP --vary rp-dm=56:76 --vary nd=5:24 --vary einj=240:300"; COL=rp-dm ;;
    F) SW="--configuration SP --sweep rp-dm=35:55 --nd-min 5 --nd-max 24 --einj-min 180 --einj-max 240"
       OP="--configuration SP --vary rp-dm=35:55 --vary nd=5:24 --vary einj=180:240"; COL=rp-dm ;;
    *) echo "no domain $1" >&2; exit 2 ;;
  esac
}

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); --jobs $JOBS"
echo "| Domain | Points | Evaluated | Share | Exhaustive sweep | zantroc-optimize (median of $RUNS) | Time ratio | Same optimum, Q to the bit |"
echo "|---|---|---|---|---|---|---|---|"
for d in $DOMAINS; do
  domain "$d"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  "$SWEEP" $SW --jobs "$JOBS" --no-progress --csv "$TMP/all.csv"
  end=$(date +%s.%N)
  exhaustive=$(seconds "$start" "$end")
  : > "$TMP/times"
  run=0
  while [ $run -lt "$RUNS" ]; do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    "$OPTIMIZE" $OP --jobs "$JOBS" --no-progress --csv "$TMP/opt.csv" > "$TMP/opt.out"
    end=$(date +%s.%N)
    seconds "$start" "$end" >> "$TMP/times"
    echo >> "$TMP/times"
    run=$((run + 1))
  done
  median=$(sort -g "$TMP/times" | sed '/^$/d' | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  python3 - "$TMP/all.csv" "$TMP/opt.csv" "$TMP/opt.out" "$COL" "$d" "$exhaustive" "$median" <<'PY'
import csv, sys
all_csv, opt_csv, opt_out, col, name, exhaustive, median = sys.argv[1:]
best, points = None, 0
for r in csv.DictReader(open(all_csv, newline="")):
    points += int(r["pairs"])
    if r["outcome"] == "solution" and (best is None or float(r["Q"]) > float(best["Q"])):
        best = r
line = open(opt_out, newline="").read().split("\r\n")[0]
words = dict(w.split("=") for w in line.split()[1:])
rows = list(csv.DictReader(open(opt_csv, newline="")))
at = [r for r in rows if r[col] == words[col] and r["n"] == words["nd"] and r["e"] == words["einj"]]
same = (words[col], words["nd"], words["einj"]) == (best[col], best["n"], best["e"]) and at and at[0]["Q"] == best["Q"]
print(f"| {name} | {points} | {len(rows)} | {100 * len(rows) / points:.2f} % | {exhaustive} s | {median} s | "
      f"{float(exhaustive) / float(median):.0f}x | {'yes' if same else 'NO'}: {col} {best[col]}, n {best['n']}, "
      f"e {best['e']}, Q {best['Q']} |")
PY
done
