#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Seeded test domains for zantroc-optimize, one a line: a name, a tab, the
options (fixed settings, --vary, objective, requirements).

    python3 scripts/gen_domains.py SEED [COUNT] [BIG]

COUNT domains of 20,000 to 35,000 points and BIG of 100,000 to 150,000:
the configuration and the scaling fixed or varied, radius spans within 1 to
10 m, He3 fixed or varied, wide and narrow windows of the density and the
energy, some model parameters changed, a quarter maximising Pe_plant, a
quarter with requirements; every third domain straight pipes and every
third, shifted by one, with He3 varied, so that each kind is a third at
least. Then the hostile tester's sixteen small whole-reactor domains
(radius spans of 7 to 21 dm around 3 to 4.5 m, nD 10:30, E_inj 30:80, Q)
and the two requirement cases that were found missed."""
import math
import random
import sys


def window(rng, configuration):
    """(nd_lo, nd_hi, e_lo, e_hi): wide or narrow, in the configuration's
    region of solutions (the straight pipes' energies are higher)."""
    wide_nd, wide_e = rng.random() < 0.5, rng.random() < 0.5
    nd_span = rng.randint(30, 57) if wide_nd else rng.randint(5, 12)
    nd_lo = rng.randint(3, 60 - nd_span + 3) if wide_nd else rng.randint(5, 30)
    if configuration == "SP":
        e_span = rng.randint(40, 100) if wide_e else rng.randint(8, 20)
        e_lo = rng.randint(150, 330 - e_span)
    elif configuration == "WR":
        e_span = rng.randint(40, 100) if wide_e else rng.randint(8, 20)
        e_lo = rng.randint(15, 130 - e_span)
    else:  # both: one window over the two regions
        e_span = rng.randint(150, 260)
        e_lo = rng.randint(20, 330 - e_span)
    return nd_lo, nd_lo + nd_span - 1, e_lo, e_lo + e_span - 1


def model_parameters(rng):
    options = []
    for name, values in (("--field", ["4", "4.5", "5.5", "6", "7"]),
                         ("--heat-load-max", ["1e6", "1.5e6", "2.5e6", "3e6"]),
                         ("--neutron-load-max", ["1e6", "1.5e6", "3e6"]),
                         ("--beta-max", ["0.3", "0.4", "0.7"]),
                         ("--thermal-efficiency", ["0.3", "0.45", "0.5"]),
                         ("--injection-factor", ["1.1", "1.5"]),
                         ("--length-ratio", ["20", "40"])):
        if rng.random() < 0.2:
            options += [name, rng.choice(values)]
    return options


def generated(rng, k, lo, hi):
    target = math.exp(rng.uniform(math.log(lo), math.log(hi)))
    straight = k % 3 == 0
    he3 = k % 3 == 1
    options = []
    boxes = 1
    if straight:
        configuration = "SP"
        options += ["--configuration", "SP"]
    elif rng.random() < 0.2:
        configuration = "both"
        options += ["--vary", "configuration=WR,SP"]
        boxes *= 2
    else:
        configuration = "WR"
    if rng.random() < 0.25:
        options += ["--vary", "scaling=Kovrizhnikh,Bohm"]
        boxes *= 2
    elif rng.random() < 0.3:
        options += ["--scaling", "Bohm"]
    for _ in range(200):
        nd_lo, nd_hi, e_lo, e_hi = window(rng, configuration)
        pairs = (nd_hi - nd_lo + 1) * (e_hi - e_lo + 1)
        he3_span = rng.randint(3, 41) if he3 else 1
        rp_span = int(round(target / (boxes * pairs * he3_span)))
        if 1 <= rp_span <= 91 and lo <= boxes * pairs * he3_span * rp_span <= hi:
            break
    else:
        raise SystemExit(f"no domain of about {target:.0f} points")
    rp_lo = rng.randint(10, 101 - rp_span)
    if rp_span > 1:
        options += ["--vary", f"rp-dm={rp_lo}:{rp_lo + rp_span - 1}"]
    else:
        options += ["--rp-dm", str(rp_lo)]
    if he3:
        he3_lo = rng.randint(0, 60 - he3_span)
        options += ["--vary", f"he3={he3_lo}:{he3_lo + he3_span - 1}"]
    elif rng.random() < 0.2:
        options += ["--he3", str(rng.randint(1, 40))]
    options += ["--vary", f"nd={nd_lo}:{nd_hi}", "--vary", f"einj={e_lo}:{e_hi}"]
    options += model_parameters(rng)
    if rng.random() < 0.25:
        options += ["--maximize", "Pe_plant"]
    if rng.random() < 0.25:
        options += rng.choice([["--require", "Q>=1"], ["--require", "SHP<=1.5e6"], ["--require", "Beta<=0.3"],
                               ["--require", "Pe_plant>=0"], ["--require", "Q>=1.2", "--require", "SNP<=1.5e6"],
                               ["--require", "Vreactor<=3e4"]])
    return options


def main():
    seed = int(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    big = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    rng = random.Random(seed)
    for k in range(count + big):
        lo, hi = (20000, 35000) if k < count else (100000, 150000)
        print(f"s{seed}-{k:02d}\t" + " ".join(generated(rng, k, lo, hi)))
    for k in range(16):
        span = rng.randint(7, 21)
        centre = rng.randint(30, 45)
        lo = max(10, centre - span // 2)
        print(f"s{seed}-h{k:02d}\t--vary rp-dm={lo}:{lo + span - 1} --vary nd=10:30 --vary einj=30:80")
    print(f"s{seed}-r00\t--vary rp-dm=30:39 --vary nd=10:30 --vary einj=30:80")
    print(f"s{seed}-r01\t--vary rp-dm=38:46 --vary nd=12:22 --vary einj=40:70 --maximize Pe_plant "
          "--require Q>=1.5 --require SHP<=1.5e6")


if __name__ == "__main__":
    main()
