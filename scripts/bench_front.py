#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The front of two objectives searched against the front of every point
(--exhaustive), on seeded test domains, two objective pairs each: Q against
Vreactor, and Pe_plant against Vreactor with efficiencies that make some
plants pay (--thermal-efficiency 0.7 --conversion-efficiency 1, unless the
domain fixes them).

    python3 scripts/bench_front.py BUILD SEED [COUNT] [BIG] [--jobs N]
    python3 scripts/bench_front.py BUILD - [--jobs N] < domains

The domains are scripts/gen_domains.py's (or, with -, lines 'name<TAB>options'
on standard input); their objectives are dropped, their requirements kept.
Prints a Markdown table: the domain, the pair, its points, the front's
points, whether the search's front equals every point's (the rows after the
Front: line, byte for byte), the share the search evaluated and both times;
then the median and the largest share."""
import os
import statistics
import subprocess
import sys
import time


def domains(args):
    if args[0] == "-":
        lines = sys.stdin.read().splitlines()
    else:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gen_domains.py")
        lines = subprocess.run([sys.executable, script] + args, check=True, capture_output=True,
                               text=True).stdout.splitlines()
    for line in lines:
        name, options = line.split("\t")
        words = options.split()
        kept = []
        k = 0
        while k < len(words):
            if words[k] in ("--maximize", "--minimize"):
                k += 2
                continue
            kept.append(words[k])
            k += 1
        yield name, kept


PAIRS = [("Q vs Vreactor", ["--maximize", "Q", "--minimize", "Vreactor"], []),
         ("Pe_plant vs Vreactor", ["--maximize", "Pe_plant", "--minimize", "Vreactor"],
          ["--thermal-efficiency", "0.7", "--conversion-efficiency", "1"])]


def run(program, args):
    start = time.monotonic()
    r = subprocess.run([program] + args, capture_output=True, text=True)
    return r, time.monotonic() - start


def main():
    argv = sys.argv[1:]
    jobs = []
    if "--jobs" in argv:
        k = argv.index("--jobs")
        jobs = ["--jobs", argv[k + 1]]
        del argv[k:k + 2]
    program = os.path.join(argv[0], "optimize", "zantroc-optimize")
    shares = []
    print("| domain | pair | points | front | equal | evaluated | search (s) | every point (s) |")
    print("|---|---|---:|---:|---|---:|---:|---:|")
    for name, options in domains(argv[1:]):
        for pair, objectives, efficiencies in PAIRS:
            extra = [w for k in range(0, len(efficiencies), 2) if efficiencies[k] not in options
                     for w in efficiencies[k:k + 2]]
            args = options + objectives + extra + jobs
            searched, t_search = run(program, args)
            every, t_every = run(program, args + ["--exhaustive"])
            if every.returncode not in (0, 3) or searched.returncode != every.returncode:
                print(f"| {name} | {pair} | error | | no | | | |  {searched.stderr.strip()} {every.stderr.strip()}")
                continue
            head_s, _, rows_s = searched.stdout.partition("\r\n")
            head_e, _, rows_e = every.stdout.partition("\r\n")
            if every.returncode == 3:
                print(f"| {name} | {pair} | | none counts | {'yes' if searched.stdout == every.stdout else 'no'} | | "
                      f"{t_search:.1f} | {t_every:.1f} |")
                continue
            # "Front: K points, of N evaluated of M in the domain"
            words = head_s.split()
            front, evaluated, size = int(words[1]), int(words[4]), int(words[7])
            share = evaluated / size
            shares.append(share)
            print(f"| {name} | {pair} | {size} | {front} | {'yes' if rows_s == rows_e else 'no'} | "
                  f"{100 * share:.1f} % | {t_search:.1f} | {t_every:.1f} |", flush=True)
    if shares:
        print(f"\nShare evaluated: median {100 * statistics.median(shares):.1f} %, "
              f"largest {100 * max(shares):.1f} %, over {len(shares)} fronts.")


if __name__ == "__main__":
    main()
