# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.sweep: the rows of zantroc-sweep --csv, as arrays."""
import csv
import io
import math
import threading

import numpy as np
import pytest

import zantroc

RANGE_TEXT = "Erreur de vérification d'étendue"

# Errors (Rp 0), no solution (nD 1 only, where no energy closes) and
# solutions, for both scalings.
STUDY = {"rp_dm": [0, 45], "nd_max": [1, 13], "scaling": ["Bohm", "Kovrizhnikh"]}
FIXED = {"nd_min": 1, "einj": (5, 8)}
OPTIONS = ["--sweep", "rp-dm=0,45", "--sweep", "nd-max=1,13", "--sweep", "scaling=Bohm,Kovrizhnikh",
           "--nd-min", "1", "--einj-min", "5", "--einj-max", "8"]
INTEGERS = {"n", "e", "E_inj_keV", "pairs", "admitted", "over_limit", "not_solved"}


@pytest.fixture(scope="module")
def study():
    return zantroc.sweep(STUDY, **FIXED)


# (swept, fixed, the same study as options, the outcomes it has).
CSV_CASES = [
    (STUDY, FIXED, OPTIONS, {"error", "no_solution", "solution"}),
    # The configuration first, then the swept lower energy bound: straight
    # pipes scan 69 to 75 as the whole reactor does, 250 to 75 is empty.
    ({"configuration": ["WR", "SP"], "einj_min": [69, 250]}, {"einj_max": 75, "nd": (13, 14)},
     ["--sweep", "configuration=WR,SP", "--sweep", "einj-min=69,250", "--einj-max", "75", "--nd-min", "13",
      "--nd-max", "14"], {"no_solution", "solution"}),
]


@pytest.mark.parametrize("swept, fixed, options, outcomes", CSV_CASES)
def test_rows_are_zantroc_sweep_csv(run_sweep, swept, fixed, options, outcomes):
    study = zantroc.sweep(swept, **fixed)
    cli = run_sweep(*options, "--csv", "-")
    assert cli.returncode == 0, cli.stderr
    rows = list(csv.reader(io.StringIO(cli.stdout.decode("utf-8"), newline="")))
    header = [name.replace("-", "_") for name in rows[0]]
    assert list(study) == header
    assert len(rows) == 1 + math.prod(len(v) for v in swept.values())
    for i, row in enumerate(rows[1:]):
        for name, text in zip(header, row):
            value = study[name][i]
            if name in ("configuration", "scaling", "outcome", "edge", "error"):
                assert value == text, (i, name)
            elif name in swept or (name in INTEGERS and text != ""):
                assert value == int(text), (i, name)
            elif text == "":
                assert math.isnan(value), (i, name)
            else:
                assert float(text).hex() == float(value).hex(), (i, name)
    assert set(study["outcome"]) == outcomes


def test_combinations_first_setting_slowest(study):
    assert list(study["rp_dm"]) == [0, 0, 0, 0, 45, 45, 45, 45]
    assert list(study["nd_max"]) == [1, 1, 13, 13] * 2
    assert list(study["scaling"]) == ["Bohm", "Kovrizhnikh"] * 4


def test_a_solution_row_is_the_calculation_of_its_settings(study):
    i = 6  # rp_dm 45, nd_max 13, Bohm
    assert study["outcome"][i] == "solution"
    best = zantroc.calculation(rp_dm=45, nd=(1, 13), einj=(5, 8), scaling="Bohm").best
    for name, value in best.items():
        if name == "edge":
            assert study[name][i] == "+".join(value)
        else:
            assert float(study[name][i]).hex() == float(value).hex(), name


def test_an_error_ends_its_combination_only(study):
    errors = study["outcome"] == "error"
    assert list(errors) == [True] * 4 + [False] * 4
    assert set(study["error"][errors]) == {"Opération en virgule flottante incorrecte"}
    assert set(study["error"][~errors]) == {""}


def test_range_error_as_zantroc_sweep(run_sweep):
    cli = run_sweep("--sweep", "rp-dm=45,256", "--csv", "-")
    assert cli.returncode == 1
    assert cli.stdout == b""
    assert cli.stderr.decode("utf-8") == f"zantroc-sweep: --rp-dm 256 is out of range 0..255 ({RANGE_TEXT}.)\n"
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.sweep({"rp_dm": [45, 256]})
    assert caught.value.kind == "range"
    assert str(caught.value) == RANGE_TEXT


@pytest.mark.parametrize("sweep, fixed", [
    ("rp_dm", {}), ({}, {}), ({"foo": [1]}, {}), ({"rp_dm": []}, {}), ({"rp_dm": [1.5]}, {}),
    ({"rp_dm": 5}, {}), ({"scaling": ["bohm"]}, {}), ({"configuration": ["WR", 1]}, {}),
    ({"rp_dm": [1]}, {"rp_dm": 2}), ({"nd_min": [1]}, {"nd": (1, 2)}), ({"he3": [1]}, {"nd": (1, 2), "nd_min": 3}),
    ({"he3": [1]}, {"size": 3}), ({"he3": [1]}, {"nd": (1,)}), ({"he3": [1]}, {"jobs": -1}),
    ({"he3": [1]}, {"progress": "no"}), ({"rp_dm": range(2**31 - 1)}, {}),
    ({"rp_dm": range(1001), "he3": range(1000)}, {}), ({"rp_dm": iter(range(2**31 - 1))}, {}),
])
def test_value_error_for_arguments_of_the_wrong_type_or_shape(sweep, fixed):
    with pytest.raises(ValueError):
        zantroc.sweep(sweep, **fixed)


# A value named twice would run the same combination twice: refused as
# zantroc-sweep and zantroc-optimize refuse it, the value as the setting reads it.
@pytest.mark.parametrize("sweep, message", [
    ({"he3": [5, 5]}, "sweep['he3']: [5, 5] names 5 twice"),
    ({"rp_dm": [40, 45], "field": [5, 6, 5.0]}, "sweep['field']: [5, 6, 5.0] names 5 and 5.0 twice"),
    ({"scaling": ("Bohm", "Kovrizhnikh", "Bohm")}, "sweep['scaling']: ['Bohm', 'Kovrizhnikh', 'Bohm'] names Bohm twice"),
])
def test_a_value_named_twice_is_refused(sweep, message, tmp_path):
    with pytest.raises(ValueError) as caught:
        zantroc.sweep(sweep)
    assert str(caught.value) == message
    with pytest.raises(ValueError):
        zantroc.write_input(tmp_path / "f.toml", sweep=sweep)
    assert not (tmp_path / "f.toml").exists()


def test_progress_after_each_combination_on_the_calling_thread():
    calls = []
    caller = threading.get_ident()
    rows = zantroc.sweep({"he3": [0, 10, 20]}, nd=(12, 12), einj=(30, 32),
                         progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert calls == [(1, 3, caller), (2, 3, caller), (3, 3, caller)]
    assert len(rows["Q"]) == 3


def test_sigint_stops_the_study(interrupted_at_first_progress):
    calls = interrupted_at_first_progress(
        lambda progress: zantroc.sweep({"rp_dm": range(10, 101, 5)}, jobs=2, progress=progress))
    assert calls and calls[-1][0] < calls[-1][1] == 19


def test_to_pandas_when_pandas_is_there(study):
    pandas = pytest.importorskip("pandas")
    frame = study.to_pandas()
    assert list(frame.columns) == list(study) and len(frame) == 8


# Windows that hold the default run's best point (n 15, e 61), the best of any
# window that holds it: the edge column names the edges it lies on.
def test_the_edge_column_names_the_edges_of_the_best_point():
    study = zantroc.sweep({"nd_min": [14, 15], "einj_max": [61, 62]}, nd_max=15, einj_min=60)
    assert list(study["outcome"]) == ["solution"] * 4
    assert list(zip(study["n"], study["e"])) == [(15, 61)] * 4
    assert list(study["edge"]) == ["nd-max+einj-max", "nd-max", "einj-max", ""]


# The straight pipes' notes as zantroc-sweep says them, in its order: a
# scaling given where a combination is of the straight pipes, then the first
# combination (in the study's order) whose best point is over a limit of the
# whole reactor; a study of the whole reactor has none.
@pytest.mark.parametrize("swept, fixed, options, kinds", [
    ({"rp_dm": [20, 45], "scaling": ["Kovrizhnikh", "Bohm"]}, {"configuration": "SP", "nd": (10, 10), "einj": (250, 250)},
     ["--sweep", "rp-dm=20,45", "--sweep", "scaling=Kovrizhnikh,Bohm", "--configuration", "SP", "--nd-min", "10",
      "--nd-max", "10", "--einj-min", "250", "--einj-max", "250"], ["scaling", "limits"]),
    ({"configuration": ["WR", "SP"]}, {"scaling": "Bohm", "nd": (10, 10), "einj": (60, 60)},
     ["--sweep", "configuration=WR,SP", "--scaling", "Bohm", "--nd-min", "10", "--nd-max", "10", "--einj-min", "60",
      "--einj-max", "60"], ["scaling"]),
    ({"rp_dm": [80, 45]}, {"configuration": "SP", "nd": (10, 10), "einj": (300, 300)},
     ["--sweep", "rp-dm=80,45", "--configuration", "SP", "--nd-min", "10", "--nd-max", "10", "--einj-min", "300",
      "--einj-max", "300"], ["limits"]),
    ({"scaling": ["Kovrizhnikh", "Bohm"]}, {"nd": (14, 15), "einj": (60, 61)},
     ["--sweep", "scaling=Kovrizhnikh,Bohm", "--nd-min", "14", "--nd-max", "15", "--einj-min", "60", "--einj-max",
      "61"], []),
])
def test_notes_are_zantroc_sweep_straight_pipes_notes(run_sweep, swept, fixed, options, kinds):
    study = zantroc.sweep(swept, **fixed)
    program = run_sweep(*options)
    assert program.returncode == 0, program.stderr
    prefix = "zantroc-sweep: note: "
    said = [line[len(prefix):] for line in program.stderr.decode("utf-8").splitlines()
            if line.startswith(prefix + "the straight pipes'")]
    assert study.notes == said
    starts = {"scaling": "the straight pipes' model uses no scaling",
              "limits": "the straight pipes' model applies no wall-load or beta limit; "}
    assert len(said) == len(kinds) and all(n.startswith(starts[k]) for n, k in zip(said, kinds)), said
