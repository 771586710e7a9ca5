# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.operating_points: many pairs of one set of settings solved through
the pool and its lanes, each exactly what operating_point gives it (every
field to the bit, the outcome, its detail and line, the evaluations), for any
jobs, in the shape the arrays broadcast to; its errors those of
operating_point."""
import struct

import numpy as np

import pytest

import zantroc

SCALARS = ("solved", "outcome", "detail", "failure_line", "evaluations")


def bits(x):
    return struct.pack(">d", x).hex()


def assert_as_operating_point(table, settings):
    for index in np.ndindex(table["n"].shape):
        n, e = int(table["n"][index]), int(table["e"][index])
        one = zantroc.operating_point(n, e, **settings)
        for name in SCALARS:
            assert table[name][index] == getattr(one, name), (n, e, name)
        for name in zantroc.FIELDS:
            assert bits(table[name][index]) == bits(getattr(one, name)), (n, e, name)


# Pairs of every outcome: admitted and over the limits in the default window,
# not converged at the lowest densities, slowing down at the highest
# energies; the settings of each configuration and scaling, a model
# parameter, He3.
CASES = [
    ({}, np.arange(9, 22)[:, None], np.array([1, 15, 40, 58, 61, 70, 300, 65535])),
    ({"configuration": "SP", "scaling": "Bohm", "rp_dm": 30}, np.array([1, 12, 16, 40, 255])[:, None],
     np.array([250, 275, 300, 9000])),
    ({"he3": 20, "field": "6.5", "thermal_efficiency": 0.5}, np.array([13, 15, 17]), np.array([50, 60, 65])),
]


@pytest.mark.parametrize("settings,n,e", CASES)
def test_each_pair_is_what_operating_point_gives(settings, n, e):
    table = zantroc.operating_points(n, e, **settings)
    assert table["n"].shape == np.broadcast_shapes(n.shape, e.shape)
    assert_as_operating_point(table, settings)


def test_the_same_bits_for_any_jobs_and_any_order():
    n, e = np.meshgrid(np.arange(8, 24), np.arange(12, 80), indexing="ij")
    one = zantroc.operating_points(n, e, jobs=1)
    outcomes = set(one["outcome"].ravel())
    assert {"admitted", "over_limit", "not_converged"} <= outcomes
    # The same pairs reversed and repeated, on several threads.
    order = np.concatenate([np.arange(n.size)[::-1], np.arange(0, n.size, 7)])
    many = zantroc.operating_points(n.ravel()[order], e.ravel()[order], jobs=3)
    for name in SCALARS:
        assert list(many[name]) == list(one[name].ravel()[order]), name
    for name in zantroc.FIELDS:
        assert [bits(x) for x in many[name]] == [bits(x) for x in one[name].ravel()[order]], name


def test_shapes_broadcast_as_numpy_broadcasts_them():
    table = zantroc.operating_points(15, [58, 61])
    assert table["n"].tolist() == [15, 15]
    assert table["e"].tolist() == [58, 61]
    square = zantroc.operating_points(np.array([[14], [15]]), np.array([[58, 61, 64]]))
    assert all(column.shape == (2, 3) for column in square.values())
    single = zantroc.operating_points(15, 61)
    assert single["n"].shape == ()
    assert single["outcome"][()] == zantroc.operating_point(15, 61).outcome
    empty = zantroc.operating_points(np.zeros(0, dtype=int), 61)
    assert all(column.shape == (0,) for column in empty.values())
    assert set(zantroc.operating_points(15, 61).to_pandas().columns) == set(single)


@pytest.mark.parametrize("n,e,settings", [
    ([15, 256], 60, {}),
    (15, [60, 65536], {}),
    (15, 60, {"rp_dm": 256}),
    (15, 60, {"rp_dm": 0}),
])
def test_errors_are_those_of_operating_point(n, e, settings):
    # The pair that operating_point refuses, among pairs it takes.
    bad_n = max(np.ravel(n))
    bad_e = max(np.ravel(e))
    with pytest.raises(zantroc.RunError) as one:
        zantroc.operating_point(int(bad_n), int(bad_e), **settings)
    with pytest.raises(zantroc.RunError) as many:
        zantroc.operating_points(n, e, **settings)
    for name in ("kind", "setting", "value", "range"):
        assert getattr(many.value, name) == getattr(one.value, name), name
    assert str(many.value) == str(one.value)


@pytest.mark.parametrize("call,error,text", [
    (lambda: zantroc.operating_points([15.0], 60), ValueError, "n: expected whole numbers"),
    (lambda: zantroc.operating_points(15, [True]), ValueError, "e: expected whole numbers"),
    (lambda: zantroc.operating_points(15, [2**31]), ValueError, "e: 2147483648 is not a 32-bit whole number"),
    (lambda: zantroc.operating_points([1, 2], [1, 2, 3]), ValueError, "broadcast"),
    (lambda: zantroc.operating_points(15), TypeError, "needs the pairs' steps"),
    (lambda: zantroc.operating_points(15, 60, jobs=-1), ValueError, "jobs: expected 0 or more"),
    (lambda: zantroc.operating_points(15, 60, configuration="XX"), ValueError, "configuration"),
    (lambda: zantroc.operating_points(15, 60, nD=1e20), TypeError, "nD"),
])
def test_arguments_of_the_wrong_kind_are_refused(call, error, text):
    with pytest.raises(error, match=text):
        call()
