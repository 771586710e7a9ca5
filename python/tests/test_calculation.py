# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.calculation: the console text, the best point and the grid, against
the default run's bytes and against zantroc-cli itself."""
import csv
import io
import math
import re

import numpy as np
import pytest

import zantroc

SMALL = {"nd": (1, 11), "einj": (68, 72), "he3": 35, "jobs": 2}
SMALL_ARGS = ["--nd-min", "1", "--nd-max", "11", "--einj-min", "68", "--einj-max", "72", "--he3", "35",
              "--jobs", "2"]


@pytest.fixture(scope="module")
def default_run():
    return zantroc.calculation()


def test_console_is_the_default_run(default_run, data_dir):
    expected = (data_dir / "default.out").read_bytes()
    assert default_run.console.encode("ascii") == expected


def test_progress_reports_each_density_on_the_calling_thread():
    import threading
    calls = []
    caller = threading.get_ident()
    run = zantroc.calculation(nd=(12, 14), einj=(30, 32), jobs=2,
                              progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert calls == [(1, 3, caller), (2, 3, caller), (3, 3, caller)]
    assert run.grid["Q"].shape == (3, 3)


def read_csv(text):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    return rows[0], rows[1:]


def compare_grid(run, cli_csv):
    header, rows = read_csv(cli_csv)
    grid = run.grid
    assert list(grid) == header
    flat = {k: np.ravel(v) for k, v in grid.items()}
    assert len(rows) == len(flat["n"]) > 0
    for i, row in enumerate(rows):
        for name, text in zip(header, row):
            value = flat[name][i]
            if name in ("n", "e", "E_inj_keV"):
                assert value == int(text), (i, name)
            elif name in ("outcome", "detail"):
                assert value == text, (i, name)
            elif text == "":
                assert math.isnan(value), (i, name)
            else:
                assert float(text).hex() == float(value).hex(), (i, name)
    return rows


def test_grid_is_zantroc_cli_csv_of_the_default_run(default_run, run_cli):
    cli = run_cli("--csv", "-")
    assert cli.returncode == 0
    rows = compare_grid(default_run, cli.stdout.decode("ascii"))
    assert len(rows) == 11 * 56


def test_grid_is_zantroc_cli_csv_with_every_outcome(run_cli, tmp_path):
    run = zantroc.calculation(**SMALL)
    target = tmp_path / "small.csv"
    cli = run_cli(*SMALL_ARGS, "--csv", str(target))
    assert cli.returncode == 0
    assert run.console.encode("ascii") == cli.stdout
    rows = compare_grid(run, target.read_text(encoding="ascii"))
    assert {r[4] for r in rows} == {"admitted", "over_limit", "slowing_down", "not_converged"}


def test_grid_shape_and_order(default_run):
    g = default_run.grid
    assert g["Q"].shape == (11, 56)
    assert (g["n"][:, 0] == np.arange(10, 21)).all()
    assert (g["e"][0, :] == np.arange(15, 71)).all()
    assert (g["E_inj_keV"] == 10 * g["e"]).all()
    assert (g["nD"] == g["n"] * 1e19).all()
    solved = np.isin(g["outcome"], ["admitted", "over_limit"])
    assert np.isnan(g["E_equi"][~solved]).all() and not np.isnan(g["E_equi"][solved]).any()


def test_best_is_the_highest_admitted_q_first_in_scan_order(default_run):
    g = default_run.grid
    best = default_run.best
    admitted = g["outcome"] == "admitted"
    q = np.where(admitted, g["Q"], -np.inf)
    i, j = np.unravel_index(np.argmax(q), q.shape)  # first of equal maxima
    assert (best["n"], best["e"]) == (g["n"][i, j], g["e"][i, j])
    assert best["Q"] == g["Q"][i, j]
    for name in zantroc.FIELDS:
        assert best[name] == g[name][i, j]
    assert set(zantroc.SIZING) <= set(best)


# Windows that hold the default run's best point (n 15, e 61), the best of any
# window that holds it: best["edge"] names the edges of the window it lies on,
# as zantroc-cli's note does; a range of one step is fixed and has none.
@pytest.mark.parametrize("nd, einj, edge", [
    ((14, 16), (60, 62), ()),
    ((15, 16), (60, 62), ("nd-min",)),
    ((14, 15), (60, 62), ("nd-max",)),
    ((14, 16), (61, 62), ("einj-min",)),
    ((14, 16), (60, 61), ("einj-max",)),
    ((14, 15), (61, 62), ("nd-max", "einj-min")),
    ((15, 15), (60, 61), ("einj-max",)),
])
def test_best_edge_names_the_edges_of_the_window(nd, einj, edge):
    best = zantroc.calculation(nd=nd, einj=einj).best
    assert (best["n"], best["e"]) == (15, 61)
    assert best["edge"] == edge


def report_numbers(console):
    """name -> printed text of the final report's 'name=value' pairs."""
    report = console.split("Final best solution", 1)[1]
    return dict(re.findall(r"([A-Za-z_/()%0-9]+)= *(-?[0-9.E+]+)", report))


@pytest.mark.parametrize("name, printed, scale", [
    ("Q", "Q", 1), ("Poutput", "Poutput", 1), ("Ye", "Ye", 1), ("Gpa", "Gpa", 1), ("r", "r", 1),
    ("W", "W", 1), ("L", "L", 1), ("H", "H", 1), ("Vreactor", "Vreactor", 1),
    ("Pe_plant", "Pe_plant(MW)", 1e-6),
])
def test_best_agrees_with_the_printed_report(default_run, name, printed, scale):
    text = report_numbers(default_run.console)[printed]
    if "E" in text:  # scientific: 4 significant digits
        mantissa, exponent = text.split("E")
        step = 10.0 ** (int(exponent) - (len(mantissa.split(".")[1])))
    else:
        step = 10.0 ** -(len(text.split(".")[1]) if "." in text else 0)
    assert abs(default_run.best[name] * scale - float(text)) <= step / 2 * (1 + 1e-9)


@pytest.mark.parametrize("kwargs, shape", [({"nd": (5, 4)}, (0, 56)), ({"nd": (1, 1), "einj": (5, 8)}, (1, 4))])
def test_no_solution_gives_none(kwargs, shape):
    run = zantroc.calculation(**kwargs)
    assert run.best is None
    assert run.console.endswith("End without any solution\r\n")
    assert run.grid["Q"].shape == shape


# Settings built as zantroc-cli builds them: (keyword arguments, options).
SETTINGS_CASES = [
    ({"configuration": "WR", "nd": (12, 12)}, ["--configuration", "WR", "--nd-min", "12", "--nd-max", "12"]),
    ({"configuration": "SP", "nd": (13, 13), "einj": (250, 252)},
     ["--configuration", "SP", "--nd-min", "13", "--nd-max", "13", "--einj-min", "250", "--einj-max", "252"]),
    ({"configuration": "SP", "nd": (13, 13), "einj": (290, 291), "scaling": "Bohm"},
     ["--scaling", "Bohm", "--einj-max", "291", "--configuration", "SP", "--nd-min", "13", "--nd-max", "13",
      "--einj-min", "290"]),
    ({"scaling": "Bohm", "rp_dm": 30, "he3": 20, "nd": (14, 15), "einj": (40, 45)},
     ["--scaling", "Bohm", "--rp-dm", "30", "--he3", "20", "--nd-min", "14", "--nd-max", "15", "--einj-min",
      "40", "--einj-max", "45"]),
    ({"nd": (12, 12), "einj": (70, 60)}, ["--nd-min", "12", "--nd-max", "12", "--einj-min", "70", "--einj-max", "60"]),
]


@pytest.mark.parametrize("kwargs, options", SETTINGS_CASES)
def test_console_is_zantroc_cli_with_the_same_settings(run_cli, kwargs, options):
    cli = run_cli(*options)
    assert cli.returncode == 0
    run = zantroc.calculation(**kwargs)
    assert run.console.encode("ascii") == cli.stdout


@pytest.mark.parametrize("kwargs, einj", [
    ({}, (15, 70)), ({"configuration": "WR"}, (30, 70)), ({"configuration": "SP"}, (250, 300)),
    ({"configuration": "SP", "einj": (200, 100)}, (200, 100)),
])
def test_configuration_sets_the_energy_range_first(kwargs, einj):
    run = zantroc.calculation(nd=(1, 0), **kwargs)  # no density: nothing solved
    assert run.settings["einj"] == einj
    assert run.settings["configuration"] == kwargs.get("configuration", "WR")


def test_to_pandas_when_pandas_is_there(default_run):
    pandas = pytest.importorskip("pandas")
    frame = default_run.grid.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(default_run.grid)
    assert len(frame) == 11 * 56


def test_runs_on_several_python_threads_at_once():
    import threading
    kwargs = {"nd": (12, 13), "einj": (30, 40), "jobs": 2}
    alone = zantroc.calculation(**kwargs).console
    consoles = [None] * 3

    def run(k):
        consoles[k] = zantroc.calculation(**kwargs).console

    threads = [threading.Thread(target=run, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert consoles == [alone] * 3


SCALING_NOTE = "the straight pipes' model uses no scaling"
LIMITS_NOTE = "the straight pipes' model applies no wall-load or beta limit; "


def _straight_pipes_notes(stderr, program):
    prefix = f"{program}: note: "
    return [line[len(prefix):] for line in stderr.decode("utf-8").splitlines()
            if line.startswith(prefix + "the straight pipes'")]


# The straight pipes' notes as zantroc-cli says them, in its order: a scaling
# given (whether or not a point solves), a best point over the whole
# reactor's limits (each limit it is over); none for the whole reactor, nor
# within limits raised above the point.
@pytest.mark.parametrize("kwargs, options, kinds", [
    ({"configuration": "SP", "scaling": "Bohm", "nd": (10, 10), "einj": (250, 250)},
     ["--configuration", "SP", "--scaling", "Bohm", "--nd-min", "10", "--nd-max", "10", "--einj-min", "250",
      "--einj-max", "250"], [SCALING_NOTE, LIMITS_NOTE]),
    ({"configuration": "SP", "rp_dm": 80, "nd": (10, 10), "einj": (300, 300)},
     ["--configuration", "SP", "--rp-dm", "80", "--nd-min", "10", "--nd-max", "10", "--einj-min", "300",
      "--einj-max", "300"], [LIMITS_NOTE]),
    ({"configuration": "SP", "scaling": "Kovrizhnikh", "rp_dm": 20, "nd": (10, 10), "einj": (250, 250)},
     ["--configuration", "SP", "--scaling", "Kovrizhnikh", "--rp-dm", "20", "--nd-min", "10", "--nd-max", "10",
      "--einj-min", "250", "--einj-max", "250"], [SCALING_NOTE]),
    ({"configuration": "SP", "nd": (10, 10), "einj": (250, 250), "heat_load_max": "1e10", "beta_max": "10"},
     ["--configuration", "SP", "--nd-min", "10", "--nd-max", "10", "--einj-min", "250", "--einj-max", "250",
      "--heat-load-max", "1e10", "--beta-max", "10"], []),
    ({"scaling": "Bohm", "nd": (14, 15), "einj": (60, 61)},
     ["--scaling", "Bohm", "--nd-min", "14", "--nd-max", "15", "--einj-min", "60", "--einj-max", "61"], []),
])
def test_notes_are_zantroc_cli_straight_pipes_notes(run_cli, kwargs, options, kinds):
    run = zantroc.calculation(**kwargs)
    program = run_cli(*options)
    assert program.returncode == 0, program.stderr
    assert run.notes == _straight_pipes_notes(program.stderr, "zantroc-cli")
    assert len(run.notes) == len(kinds) and all(n.startswith(k) for n, k in zip(run.notes, kinds)), run.notes
