# SPDX-License-Identifier: GPL-3.0-or-later
"""The pairs of a Calculation's scan solved by zantroc.operating_points()
against the Calculation itself (zantroc.calculation()), alternating runs:
the medians of each, and the ratio of their throughputs per pair.

    PYTHONPATH=build/python /usr/bin/python3 scripts/bench_python_points.py [RUNS] [JOBS]

RUNS: runs of each (default 9); JOBS: threads of both (default 0, every core).
The pairs are the default run's (zantroc-cli with no option), the settings
the same; operating_point() in a loop over them is timed once, for scale.
"""
import statistics
import sys
import time

import numpy as np

import zantroc

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 0
first = zantroc.calculation(jobs=jobs)
nd, einj = first.settings["nd"], first.settings["einj"]
n = np.arange(nd[0], nd[1] + 1)[:, None]
e = np.arange(einj[0], einj[1] + 1)[None, :]
pairs = n.size * e.size
times = {"calculation": [], "operating_points": []}
for _ in range(runs):
    t = time.perf_counter()
    zantroc.calculation(jobs=jobs)
    times["calculation"].append(time.perf_counter() - t)
    t = time.perf_counter()
    zantroc.operating_points(n, e, jobs=jobs)
    times["operating_points"].append(time.perf_counter() - t)
t = time.perf_counter()
for a in n.ravel():
    for b in e.ravel():
        zantroc.operating_point(int(a), int(b))
loop = time.perf_counter() - t
calc = statistics.median(times["calculation"])
points = statistics.median(times["operating_points"])
print(f"{pairs} pairs, jobs={jobs}, {runs} alternating runs each (medians)")
print(f"calculation()       {calc:.4f} s  {pairs / calc:10.0f} pairs/s")
print(f"operating_points()  {points:.4f} s  {pairs / points:10.0f} pairs/s")
print(f"operating_point() loop, once  {loop:.4f} s  {pairs / loop:10.0f} pairs/s")
print(f"operating_points() throughput / calculation()'s: {calc / points:.3f}")
