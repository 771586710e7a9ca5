# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.optimize: the search of zantroc-optimize from Python, the same
optimum, front, lines and evaluated points as the program, to the bit."""
import csv
import io
import math
import os
import re
import warnings

import numpy as np
import pytest

import zantroc

# (name, vary, the other keywords, the same search as options). Small
# domains of a few hundred points at most, each with one trait: a search
# that finds its optimum, a model parameter varied and requirements with
# units, a parameter as a list with the scaling varied, the straight pipes
# held to the whole reactor's limits and over them with a scaling given (the
# program's notes of the straight pipes), no point that meets the
# requirements, no admitted point, every point evaluated, and fronts of two
# objectives.
CASES = [
    ("radius and pair", {"rp_dm": (36, 39), "nd": (15, 19), "einj": (44, 50)}, {},
     ["--vary", "rp-dm=36:39", "--vary", "nd=15:19", "--vary", "einj=44:50"]),
    ("parameter and requirements with units",
     {"rp_dm": (40, 44), "nd": (12, 16), "einj": (40, 50), "thermal_efficiency": "0.4:0.6:0.1"},
     {"maximize": "Pe_plant", "require": ["SHP<=1.6MW/m^2", "Q>=1"]},
     ["--vary", "rp-dm=40:44", "--vary", "nd=12:16", "--vary", "einj=40:50", "--vary",
      "thermal-efficiency=0.4:0.6:0.1", "--maximize", "Pe_plant", "--require", "SHP<=1.6MW/m^2", "--require",
      "Q>=1"]),
    ("scaling and a parameter list", {"scaling": ["Kovrizhnikh", "Bohm"], "field": [5, 5.5], "nd": (14, 16)},
     {"rp_dm": 40, "einj": (45, 48), "minimize": "Vreactor", "require": ["Q>=0.5"]},
     ["--vary", "scaling=Kovrizhnikh,Bohm", "--vary", "field=5,5.5", "--vary", "nd=14:16", "--rp-dm", "40",
      "--einj-min", "45", "--einj-max", "48", "--minimize", "Vreactor", "--require", "Q>=0.5"]),
    ("straight pipes within the whole reactor's limits", {"rp_dm": (40, 41), "nd": (12, 14), "einj": (250, 254)},
     {"configuration": "SP", "whole_reactor_limits": True},
     ["--configuration", "SP", "--vary", "rp-dm=40:41", "--vary", "nd=12:14", "--vary", "einj=250:254",
      "--whole-reactor-limits"]),
    ("straight pipes over the whole reactor's limits", {"einj": (250, 251)},
     {"configuration": "SP", "scaling": "Bohm", "rp_dm": 46, "nd": (12, 12), "heat_load_max": "1e5"},
     ["--configuration", "SP", "--scaling", "Bohm", "--rp-dm", "46", "--vary", "einj=250:251",
      "--nd-min", "12", "--nd-max", "12", "--heat-load-max", "1e5"]),
    ("no point meets the requirements", {"rp_dm": (40, 42), "nd": (12, 14), "einj": (40, 44)},
     {"require": ["Pe_plant>=1GW"]},
     ["--vary", "rp-dm=40:42", "--vary", "nd=12:14", "--vary", "einj=40:44", "--require", "Pe_plant>=1GW"]),
    ("no admitted point", {"rp_dm": (40, 42)}, {"nd": (1, 1), "einj": (5, 8)},
     ["--vary", "rp-dm=40:42", "--nd-min", "1", "--nd-max", "1", "--einj-min", "5", "--einj-max", "8"]),
    ("exhaustive", {"he3": (0, 2), "nd": (15, 17), "einj": (55, 60)}, {"exhaustive": True},
     ["--vary", "he3=0:2", "--vary", "nd=15:17", "--vary", "einj=55:60", "--exhaustive"]),
    ("front", {"rp_dm": (30, 37), "nd": (12, 16), "einj": (40, 50)}, {"maximize": ("Q",), "minimize": ("Vreactor",)},
     ["--vary", "rp-dm=30:37", "--vary", "nd=12:16", "--vary", "einj=40:50", "--maximize", "Q", "--minimize",
      "Vreactor"]),
    ("front of the straight pipes", {"einj": (250, 251)},
     {"configuration": "SP", "scaling": "Bohm", "rp_dm": 46, "nd": (12, 12), "maximize": ("Q",),
      "minimize": ("Vreactor",)},
     ["--configuration", "SP", "--scaling", "Bohm", "--rp-dm", "46", "--vary", "einj=250:251", "--nd-min", "12",
      "--nd-max", "12", "--maximize", "Q", "--minimize", "Vreactor"]),
]
IDS = [c[0] for c in CASES]
TEXTS = {"configuration", "scaling", "outcome", "error"}
FLAGS = {"counted", "front"}


@pytest.fixture(scope="module")
def searched(run_optimize, tmp_path_factory):
    """Each case from Python and from the program (its CSV beside it)."""
    folder = tmp_path_factory.mktemp("optimize")
    done = {}
    for name, vary, keywords, options in CASES:
        path = folder / (name.replace(" ", "_").replace("'", "") + ".csv")
        program = run_optimize(*options, "--csv", str(path))
        rows = list(csv.reader(io.StringIO(path.read_text(encoding="utf-8"), newline="")))
        done[name] = (zantroc.optimize(vary, **keywords), program, rows)
    return done


def notes_of(stderr):
    """The lines the program wrote on standard error, without its name (and a
    note's "note: ")."""
    prefix = "zantroc-optimize: "
    return [line[len(prefix):].removeprefix("note: ") for line in stderr.decode("utf-8").splitlines()
            if line.startswith(prefix)]


@pytest.mark.parametrize("name", IDS)
def test_the_lines_and_the_outcome_are_the_programs(searched, name):
    result, program, _ = searched[name]
    assert result.console.encode("utf-8") == program.stdout
    assert program.returncode == (0 if result.found else 3), program.stderr
    assert result.notes == notes_of(program.stderr)


@pytest.mark.parametrize("name", IDS)
def test_the_rows_are_the_programs_csv(searched, name):
    result, _, rows = searched[name]
    header = [column.replace("-", "_") for column in rows[0]]
    assert len(result.rows["round"]) == len(rows) - 1
    for column, k in zip(header, range(len(header))):
        values = result.rows[column]
        for i, row in enumerate(rows[1:]):
            text, value = row[k], values[i]
            if column in TEXTS:
                assert value == text, (i, column)
            elif column in FLAGS:
                assert bool(value) == (text == "1"), (i, column)
            elif text == "":
                assert math.isnan(value), (i, column)
            elif isinstance(value, (int, np.integer)):
                assert value == int(text), (i, column)
            else:
                assert float(value).hex() == float(text).hex(), (i, column)


def test_a_point_counts_by_the_rule(searched):
    # Solved (the pair admitted), Q above 0, every requirement met.
    rows = searched["parameter and requirements with units"][0].rows
    rule = (rows["outcome"] == "solution") & (rows["Q"] > 0) & (rows["SHP"] <= 1.6e6) & (rows["Q"] >= 1)
    assert (rows["counted"] == rule).all()
    assert rows["counted"].any() and not rows["counted"].all()
    # The straight pipes' points held to the whole reactor's limits at the
    # model's defaults.
    rows = searched["straight pipes within the whole reactor's limits"][0].rows
    limits = {p.name: float(p.default) for p in zantroc.PARAMETERS.values()}
    rule = ((rows["outcome"] == "solution") & (rows["Q"] > 0) & (rows["SHP"] <= limits["heat_load_max"])
            & (rows["SNP"] <= limits["neutron_load_max"]) & (rows["Beta"] <= limits["beta_max"]))
    assert (rows["counted"] == rule).all()


@pytest.mark.parametrize("name, objective, maximize", [
    ("radius and pair", "Q", True),
    ("parameter and requirements with units", "Pe_plant", True),
    ("scaling and a parameter list", "Vreactor", False),
    ("exhaustive", "Q", True),
])
def test_the_optimum_is_the_best_row_and_its_calculation(searched, name, objective, maximize):
    result, _, _ = searched[name]
    rows = result.rows
    values = np.where(rows["counted"], rows[objective] if maximize else -rows[objective], -np.inf)
    assert result.value == rows[objective][np.argmax(values)]
    assert result.best[objective] == result.value
    # Its settings are its Calculation: the report's lines and numbers.
    calculation = zantroc.calculation(**result.settings)
    assert calculation.best == result.best
    assert result.console.endswith(calculation.console)
    assert result.search["line"] == result.console.split("\r\n")[1]


def test_an_exhaustive_search_evaluates_the_whole_domain(searched):
    result = searched["exhaustive"][0]
    size = 3 * 3 * 6
    assert result.search["exhaustive"] and result.search["size"] == size == len(result.rows["round"])
    points = set(zip(result.rows["he3"], result.rows["n"], result.rows["e"]))
    assert len(points) == size


def test_a_search_where_no_point_counts_names_the_closest(searched):
    result = searched["no point meets the requirements"][0]
    assert not result.found and result.best is None and result.settings is None
    rows = result.rows
    assert not rows["counted"].any()
    # The closest admitted point: the least short of 1 GW.
    admitted = rows["outcome"] == "solution"
    assert result.closest["values"]["Pe_plant"] == rows["Pe_plant"][admitted].max()
    assert result.console.split("\r\n")[1].endswith(" at " + result.closest["point"])
    none = searched["no admitted point"][0]
    assert not none.found and none.closest is None
    assert none.console == "No admitted point in the domain\r\n"


def test_the_front_is_the_points_none_beats(searched):
    result = searched["front"][0]
    rows = result.rows
    q, v = rows["Q"][rows["counted"]], rows["Vreactor"][rows["counted"]]
    on = rows["front"][rows["counted"]]
    beaten = [bool(((q >= q[i]) & (v <= v[i]) & ((q > q[i]) | (v < v[i]))).any()) for i in range(len(q))]
    assert list(on) == [not b for b in beaten]
    assert not rows["front"][~rows["counted"]].any()
    front = result.front
    assert list(front["Q"]) == sorted(front["Q"])
    assert len(front["Q"]) == on.sum() == int(result.console.split()[1])
    assert list(result.to_pandas()["Vreactor"]) == list(front["Vreactor"])


def _short(value):
    """A number as the notes write it: three significant digits, the
    exponent without its sign and leading zeros (1.14e9, 1e5, 6.15)."""
    text = f"{value:.3g}"
    if "e" not in text:
        return text
    mantissa, exponent = text.split("e")
    return f"{mantissa}e{'-' if exponent[0] == '-' else ''}{exponent[1:].lstrip('0') or '0'}"


def test_the_notes_of_the_straight_pipes(searched):
    # Of the optimum: the scaling given, and its own loads over the limits
    # (the heat load over the 1e5 W/m^2 given, beta over its default 0.5).
    result = searched["straight pipes over the whole reactor's limits"][0]
    best = result.best
    assert best["SHP"] > 1e5 and best["Beta"] > 0.5 and best["SNP"] <= 2e6
    assert result.notes == [
        "the straight pipes' model uses no scaling",
        f"the straight pipes' model applies no wall-load or beta limit; SHP {_short(best['SHP'])} W/m^2 > 1e5, "
        f"Beta {_short(best['Beta'])} > 0.5"]
    # A front says the first alone; a domain held to the whole reactor's
    # limits, or of the whole reactor, neither.
    assert searched["front of the straight pipes"][0].notes == ["the straight pipes' model uses no scaling"]
    assert searched["straight pipes within the whole reactor's limits"][0].notes == []
    assert searched["front"][0].notes == []


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="its first round of about 60,000 points is slow under the sanitizer: the plain build runs it")
def test_a_long_domain_is_warned_of_as_soon_as_the_first_round_ends():
    # About 4.3e9 points, each of radius 0 and so the model's error at once
    # (a cheap first round): every one would take about 14 hours at this
    # machine's pace, the hour 14 times over. The warning comes while the
    # search goes on, so that a progress (or Ctrl-C) may end it; a search
    # not warned of by its fourth round is ended too, and fails below.
    class Ended(Exception):
        pass

    calls = []

    def progress(evaluated, size):
        calls.append(evaluated)
        if caught or evaluated > 240000:
            raise Ended

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(Ended):
            zantroc.optimize({"he3": (0, 255), "nd": (0, 255), "einj": (0, 65535)}, rp_dm=0, jobs=2,
                             progress=progress)
    assert [w.category for w in caught] == [UserWarning]
    assert re.fullmatch(r"the domain holds 4294967296 points: at the first round's pace \((\d+) points in [0-9.]+ s\) "
                        r"every one would take about [0-9.]+ (hours|days|years); the search evaluates as many as "
                        r"the landscape asks, up to every one \(Ctrl-C ends it, raising KeyboardInterrupt\)",
                        str(caught[0].message))
    first_round = int(re.search(r"pace \((\d+) points", str(caught[0].message)).group(1))
    # Warned of at the first round's end: ended before a second round's end.
    assert first_round in calls and calls[-1] < 3 * first_round


# The same domain given in each form vary takes.
FORMS = [
    {"rp_dm": (40, 41), "nd": [14, 15], "einj": range(45, 48), "thermal_efficiency": [0.35, "0.45"]},
    {"rp_dm": range(40, 42), "nd": "14:15", "einj": (45, 47), "thermal_efficiency": "0.35,0.45"},
    {"rp_dm": "40:41", "nd": np.array([14, 15]), "einj": "45:47", "thermal_efficiency": "0.35:0.45:0.1"},
]


def test_every_form_of_vary_is_the_same_search():
    results = [zantroc.optimize(form, jobs=jobs) for form, jobs in zip(FORMS, (1, 3, 0))]
    for r in results[1:]:
        assert r.console == results[0].console
        for name, column in results[0].rows.items():
            assert np.array_equal(r.rows[name], column), name


@pytest.mark.parametrize("vary, keywords", [
    ({"foo": (1, 2)}, {}),
    ({"rp_dm": (5, 300)}, {}),
    ({"rp_dm": (30, 31), "field": "4:6.5"}, {}),
    ({"rp_dm": (30, 31)}, {"require": ["Pe_plant>=1XW"]}),
    ({"rp_dm": (30, 31)}, {"maximize": "Foo"}),
    ({"rp_dm": (30, 31)}, {"rp_dm": 40}),
    ({"rp_dm": (30, 31)}, {"maximize": ("Q", "Q")}),
])
def test_an_option_the_program_refuses_is_a_value_error_with_its_text(run_optimize, vary, keywords):
    options = []
    for name, values in vary.items():
        text = values if isinstance(values, str) else f"{values[0]}:{values[1]}"
        options += ["--vary", f"{name.replace('_', '-')}={text}"]
    for name, value in keywords.items():
        for v in value if isinstance(value, (list, tuple)) else [value]:
            options += [f"--{name.replace('_', '-')}", str(v)]
    program = run_optimize(*options)
    assert program.returncode == 2
    text = notes_of(program.stderr)[0].removesuffix(" (try 'zantroc-optimize --help')")
    for option in ("vary", "require", "maximize", "minimize"):
        if text.startswith(f"option --{option}"):
            text = option + text[len(f"option --{option}"):]
    with pytest.raises(ValueError) as raised:
        zantroc.optimize(vary, **keywords)
    assert str(raised.value) == text


def test_a_domain_of_errors_raises_the_programs_error(run_optimize):
    program = run_optimize("--vary", "rp-dm=0:0", "--nd-min", "12", "--nd-max", "13", "--einj-min", "40",
                           "--einj-max", "41")
    assert program.returncode == 1
    with pytest.raises(zantroc.RunError) as raised:
        zantroc.optimize({"rp_dm": (0, 0)}, nd=(12, 13), einj=(40, 41))
    assert notes_of(program.stderr) == [str(raised.value)]


def test_a_setting_out_of_its_range_raises_before_the_search():
    with pytest.raises(zantroc.RunError) as raised:
        zantroc.optimize({"rp_dm": (30, 31)}, he3=300)
    assert (raised.value.kind, raised.value.setting, raised.value.value, raised.value.range) == ("range", "he3", 300,
                                                                                                 (0, 255))


@pytest.mark.parametrize("vary, keywords", [
    ("rp_dm", {}),
    ({"rp_dm": (30, 31)}, {"require": [3]}),
    ({"rp_dm": (30, 31)}, {"maximize": 3}),
    ({"rp_dm": range(30, 40, 2)}, {}),
    ({"rp_dm": (30, 31)}, {"jobs": -1}),
    ({"rp_dm": (30, 31)}, {"progress": 3}),
    ({"rp_dm": (30, 31)}, {"foo": 3}),
])
def test_arguments_of_the_wrong_kind_are_value_errors(vary, keywords):
    with pytest.raises(ValueError):
        zantroc.optimize(vary, **keywords)


# A search of one objective, and one of a front searched slice by slice
# (on threads of its own).
@pytest.mark.parametrize("objectives", [{}, {"maximize": "Q", "minimize": "Vreactor"}])
def test_sigint_stops_a_search(interrupted_at_first_progress, objectives):
    big = {"rp_dm": (10, 90), "nd": (5, 60), "einj": (15, 90)}
    calls = interrupted_at_first_progress(
        lambda progress: zantroc.optimize(big, jobs=2, progress=progress, **objectives))
    assert calls and calls[-1][0] < calls[-1][1] == 81 * 56 * 76
    # The module is fit for the next search.
    assert zantroc.optimize({"rp_dm": (39, 39)}, nd=(17, 17), einj=(49, 49)).found

