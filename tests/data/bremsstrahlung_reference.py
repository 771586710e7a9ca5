#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the bremsstrahlung power density, for the model's test.

P = 1.69e-26 x Profile_factor x (ne / 1e6)^2 x sqrt(Te)
    x [Zeff x (1 + 0.7936 t + 1.874 t^2) + (3 / sqrt 2) x t],
Te = (2/3) E (eV), t = Te / 511702,

evaluated in exact decimal arithmetic at 60 digits from the inputs as the
doubles they are (no rounding of Te, t or any step to double or to extended
precision), and printed with 25 significant digits. The test compares the
model's result with these within the rounding the model is allowed.

Run: python3 tests/data/bremsstrahlung_reference.py
"""
from decimal import Decimal, getcontext

getcontext().prec = 60

# (Profile_factor, ne in m^-3, Zeff, E in eV), each an exact double.
CASES = [
    (1.2, 1e20, 1.0, 1.5e5),    # Te = 100 keV
    (1.2, 1e20, 0.0, 1.5e5),    # Zeff 0: the electron-electron term alone
    (1.2, 1e20, 1.5, 1.5e5),
    (1.0, 1e19, 1.0, 1.0),      # t near 0: the non-relativistic limit
    (1.2, 2.5e20, 1.2, 7.5e4),
    (1.2, 3.7e21, 2.3, 3e6),    # t near 3.9: the t^2 term dominates
    (2.4, 1e20, 1.5, 1e5),      # twice the profile factor of the next
    (1.2, 1e20, 1.5, 1e5),
    (1.2, 3e20, 1.5, 1e5),      # three times the density of the one before
    (1.2, 1e18, 1.0, 511702 * 1.5),  # Te = 511702 eV: t = 1
    (1.2, 1e-140, 1.0, 1.5e5),  # a result below the normal doubles
]


def reference(profile, ne, zeff, e):
    profile, ne, zeff, e = (Decimal(x) for x in (profile, ne, zeff, e))  # exact
    te = Decimal(2) * e / Decimal(3)
    t = te / Decimal(511702)
    n_cm3 = ne / Decimal(10) ** 6
    bracket = zeff * (1 + Decimal("0.7936") * t + Decimal("1.874") * t * t) + Decimal(3) / Decimal(2).sqrt() * t
    return Decimal("1.69e-26") * profile * n_cm3 * n_cm3 * te.sqrt() * bracket


for c in CASES:
    print("{%r, %r, %r, %r, %sL}," % (*c, format(reference(*c), ".24e")))
