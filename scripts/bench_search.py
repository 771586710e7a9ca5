#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc-optimize's search judged against its exhaustive mode, on the
seeded domains of scripts/gen_domains.py.

    python3 scripts/bench_search.py truth DOMAINS.tsv TRUTH.tsv [JOBS] [PROGRAM] [CSV_FOLDER]
        every domain with --exhaustive: its Optimum: line (or the line of no
        optimum) and the time, one row a domain, appended as each ends (a
        domain already in TRUTH.tsv is not run again); with CSV_FOLDER, every
        point's row too, in CSV_FOLDER/NAME.csv, for a study of the landscapes;
    python3 scripts/bench_search.py search DOMAINS.tsv TRUTH.tsv [JOBS] [PROGRAM]
        the search on every domain of TRUTH.tsv: found or missed (the same
        point is the same value to the bit: a point's evaluation is
        deterministic), the share of the points evaluated, the time against
        the exhaustive run's; then the misses, the median and largest shares
        (of all domains and of those of 100,000 points or more) and the
        total times.

    python3 scripts/bench_search.py replay DOMAINS.tsv CSV_FOLDER [REPLAY_PROGRAM]
        the search replayed on the scores of every point that the truth's
        CSV_FOLDER/NAME.csv recorded (build/bench/zantroc_search_replay, built
        with -DZANTROC_BUILD_BENCH=ON): found or missed against the best of
        every point and the share evaluated, for every domain at once and in
        seconds, without evaluating a point (the same rounds as the program:
        the search depends only on the scores); no times.

    python3 scripts/bench_search.py lookahead DOMAINS.tsv CSV_FOLDER THREADS[xLANES] one|spread [REPLAY_PROGRAM]
        the same replay with the rounds evaluated on a simulated machine of
        THREADS threads, each solving LANES points at once (1 unless given),
        each point one unit of time, or a cost drawn for it,
        with and without the search's lookahead solving ahead on the threads
        a round leaves idle: the share of the rounds' points already solved
        ahead when their round began (all rounds, and those under 500
        points), the points solved ahead that no round asked, and the
        simulated time of each against a sweep of the same points.

DOMAINS.tsv: name, tab, options (as gen_domains.py writes them)."""
import csv
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = "./build/optimize/zantroc-optimize"


def domains(path):
    out = []
    for line in open(path):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            name, options = line.split("\t")
            out.append((name, options.split()))
    return out


def run(program, options, jobs, exhaustive, csv=None):
    args = [program] + options + ["--jobs", str(jobs), "--no-progress"] + (["--exhaustive"] if exhaustive else [])
    if csv:
        args += ["--csv", csv]
    start = time.monotonic()
    p = subprocess.run(args, capture_output=True)
    seconds = time.monotonic() - start
    if p.returncode not in (0, 3):
        raise SystemExit(f"{' '.join(args)}: status {p.returncode}: {p.stderr.decode()}")
    lines = p.stdout.decode().split("\r\n")
    return lines[0], (lines[1] if lines[0].startswith("Optimum:") else ""), seconds


def truth(domain_file, truth_file, jobs, program, csv_folder=None):
    done = set()
    if os.path.exists(truth_file):
        done = {l.split("\t")[0] for l in open(truth_file) if l.strip() and not l.startswith("#")}
    else:
        with open(truth_file, "w") as f:
            f.write("# name\tpoints\tseconds (exhaustive, --jobs %d)\tfirst line\n" % jobs)
    for name, options in domains(domain_file):
        if name in done:
            continue
        first, search, seconds = run(program, options, jobs, True,
                                     os.path.join(csv_folder, name + ".csv") if csv_folder else None)
        m = re.search(r"every one of the (\d+) points", search)
        points = m.group(1) if m else "?"
        if not m:  # no optimum: every point was evaluated all the same
            points = "-"
        with open(truth_file, "a") as f:
            f.write(f"{name}\t{points}\t{seconds:.1f}\t{first}\n")
        print(name, points, f"{seconds:.1f}", first, flush=True)


def search(domain_file, truth_file, jobs, program):
    known = {}
    for l in open(truth_file):
        if l.strip() and not l.startswith("#"):
            name, points, seconds, first = l.rstrip("\n").split("\t")
            known[name] = (points, float(seconds), first)
    rows, missed, shares, big_shares = [], [], [], []
    t_search = t_all = 0.0
    print("| Domain | Points | Evaluated | Share | Exhaustive | Search | Found |")
    print("|---|---|---|---|---|---|---|")
    for name, options in domains(domain_file):
        if name not in known:
            continue
        points, exhaustive_s, first_truth = known[name]
        first, line, seconds = run(program, options, jobs, False)
        found = first == first_truth
        m = re.search(r"Search: (\d+) points evaluated of (\d+)", line)
        if m:
            evaluated, size = int(m.group(1)), int(m.group(2))
        else:
            size = evaluated = int(points) if points.isdigit() else 0
        share = evaluated / size if size else 1.0
        shares.append(share)
        if size >= 100000:
            big_shares.append(share)
        t_search += seconds
        t_all += exhaustive_s
        if not found:
            missed.append((name, first, first_truth))
        print(f"| {name} | {size} | {evaluated} | {100 * share:.2f} % | {exhaustive_s:.1f} s | {seconds:.1f} s | "
              f"{'yes' if found else 'MISSED'} |", flush=True)
    print()
    print(f"domains: {len(shares)}, missed: {len(missed)}")
    for name, first, first_truth in missed:
        print(f"  {name}: {first}\n  {' ' * len(name)}  truth: {first_truth}")
    if shares:
        print(f"share evaluated: median {100 * statistics.median(shares):.2f} %, largest {100 * max(shares):.2f} %")
    if big_shares:
        print(f"domains of 100,000 points or more ({len(big_shares)}): median {100 * statistics.median(big_shares):.2f} %, "
              f"largest {100 * max(big_shares):.2f} %")
    print(f"time: search {t_search:.1f} s, exhaustive {t_all:.1f} s (--jobs {jobs})")
    return 1 if missed else 0


REPLAY = "./build/bench/zantroc_search_replay"
COORDINATES = {"rp-dm": 0, "he3": 1, "n": 2, "e": 3}


def replay_file(csv_path, options, out_path):
    """The scores of every point of an exhaustive CSV as the replay reads
    them: one box per combination of the columns before n that are not
    coordinates (configuration, scaling, model parameters varied), in the
    CSV's order, which is the domain's."""
    objective, sign = "Q", 1
    for k, word in enumerate(options):
        if word in ("--maximize", "--minimize"):
            objective, sign = options[k + 1], 1 if word == "--maximize" else -1
    boxes, rows = {}, []
    with open(csv_path) as f:
        reader = csv.reader(f)
        head = next(reader)
        i_n = head.index("n")
        categorical = [i for i in range(1, i_n) if head[i] not in COORDINATES]
        coordinate = {COORDINATES[h]: i for i, h in enumerate(head[:i_n + 2]) if h in COORDINATES}
        i_counted, i_over, i_objective = head.index("counted"), head.index("over_limit"), head.index(objective)
        for row in reader:
            box = boxes.setdefault(tuple(row[i] for i in categorical), len(boxes))
            x = [int(row[coordinate[d]]) if d in coordinate else 0 for d in range(4)]
            counts = row[i_counted] == "1"
            rows.append((box, x, counts, row[i_over] != "0", repr(sign * float(row[i_objective])) if counts else "0"))
    lo = [[min(r[1][d] for r in rows if r[0] == b) for d in range(4)] for b in range(len(boxes))]
    hi = [[max(r[1][d] for r in rows if r[0] == b) for d in range(4)] for b in range(len(boxes))]
    with open(out_path, "w") as g:
        g.write(f"{len(boxes)}\n")
        for b in range(len(boxes)):
            g.write(" ".join(map(str, lo[b] + hi[b])) + "\n")
        for box, x, counts, over, value in rows:
            g.write(f"{box} {x[0]} {x[1]} {x[2]} {x[3]} {int(counts)} {int(over)} {value}\n")


def replayed(domain_file, csv_folder, command):
    """The rows the replay program prints (tab-separated) for every domain
    whose truth CSV is in csv_folder, the program run as `command` + files."""
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for name, options in domains(domain_file):
            path = os.path.join(csv_folder, name + ".csv")
            if os.path.exists(path):
                files.append(os.path.join(folder, name))
                replay_file(path, options, files[-1])
        out = subprocess.run(command + files, capture_output=True, text=True)
        if out.returncode != 0:
            raise SystemExit(out.stderr)
    return [l.split("\t") for l in out.stdout.splitlines()]


def replay(domain_file, csv_folder, program):
    rows = replayed(domain_file, csv_folder, [program])
    print("| Domain | Points | Evaluated | Share | Completed | Found |")
    print("|---|---:|---:|---:|---|---|")
    for name, size, evaluated, share, found, full, any_counts in rows:
        print(f"| {name} | {size} | {evaluated} | {share} % | {'yes' if evaluated == size else 'no'} | "
              f"{'yes' if found == 'found' else 'MISSED'}{'' if any_counts == 'opt' else ' (none counts)'} |")
    missed = [r[0] for r in rows if r[4] != "found"]
    with_optimum = [r for r in rows if r[6] == "opt"]
    shares = [float(r[3]) for r in with_optimum]
    big = [float(r[3]) for r in with_optimum if int(r[1]) >= 100000]
    print()
    print(f"domains: {len(rows)}, missed: {len(missed)} {' '.join(missed)}")
    if shares:
        print(f"with an optimum {len(shares)}: share evaluated median {statistics.median(shares):.2f} %, "
              f"largest {max(shares):.2f} %, completed in full {sum(1 for r in with_optimum if r[1] == r[2])}")
    if big:
        print(f"domains of 100,000 points or more ({len(big)}): {', '.join(f'{v:.2f} %' for v in big)}")
    return 1 if missed else 0


def lookahead(domain_file, csv_folder, threads, cost, program):
    threads, _, lanes = threads.partition("x")
    rows = replayed(domain_file, csv_folder, [program, "--threads", threads, "--lanes", lanes or "1", "--cost", cost])
    print(f"{threads} threads of {lanes or 1} lanes, each point's cost "
          f"{'one unit' if cost == 'one' else 'drawn (lognormal, median 1)'}")
    print()
    print("| Domain | Rounds | Points | Solved ahead | Under 500: points | solved ahead | Waste | Time | without | "
          "Efficiency | without | Idle | without | Scored (mean, max us) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    total = [0] * 6
    times = [0.0, 0.0]
    for r in rows:
        rounds, points, hits, small, small_hits, waste = map(int, r[7:13])
        with_t, without_t, eff, eff_without, mean_us, max_us, idle, idle_without = map(float, r[13:21])
        for k, v in enumerate((rounds, points, hits, small, small_hits, waste)):
            total[k] += v
        times[0] += with_t
        times[1] += without_t
        print(f"| {r[0]} | {rounds} | {points} | {100 * hits / points:.1f} % | {small} | "
              f"{100 * small_hits / small if small else 0:.1f} % | {waste} | {with_t:.0f} | {without_t:.0f} | "
              f"{eff:.2f} | {eff_without:.2f} | {100 * idle:.1f} % | {100 * idle_without:.1f} % | "
              f"{mean_us:.1f}, {max_us:.0f} |")
    rounds, points, hits, small, small_hits, waste = total
    print()
    print(f"domains {len(rows)}, rounds {rounds}: solved ahead {100 * hits / points:.1f} % of the rounds' points, "
          f"{100 * small_hits / small if small else 0:.1f} % of those of rounds under 500 points; "
          f"waste {waste} points ({100 * waste / points:.1f} % of the rounds'); "
          f"time {times[0]:.0f} against {times[1]:.0f} without ({times[0] / times[1]:.3f})")
    return 0


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "lookahead":
        sys.exit(lookahead(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5],
                           sys.argv[6] if len(sys.argv) > 6 else REPLAY))
    if len(sys.argv) >= 4 and sys.argv[1] == "replay":
        sys.exit(replay(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else REPLAY))
    if len(sys.argv) < 4 or sys.argv[1] not in ("truth", "search"):
        raise SystemExit(__doc__)
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    program = sys.argv[5] if len(sys.argv) > 5 else PROGRAM
    if sys.argv[1] == "truth":
        sys.exit(truth(sys.argv[2], sys.argv[3], jobs, program, sys.argv[6] if len(sys.argv) > 6 else None) or 0)
    sys.exit(search(sys.argv[2], sys.argv[3], jobs, program) or 0)


if __name__ == "__main__":
    main()
