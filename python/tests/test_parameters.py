# SPDX-License-Identifier: GPL-3.0-or-later
"""The model's parameters as keywords of operating_point, calculation and
sweep: at their defaults nothing changes, at another value the results are
those of zantroc-cli and zantroc-sweep given the same option, and a value the
model does not take is refused, naming the parameter and its range."""
import csv
import io
import math

import numpy as np
import pytest

import zantroc
from test_operating_point import bits, expected_outcome, load_points

WINDOW = {"nd": (13, 15), "einj": (59, 62), "jobs": 2}
WINDOW_ARGS = ["--nd-min", "13", "--nd-max", "15", "--einj-min", "59", "--einj-max", "62", "--jobs", "2"]

# zantroc-cli's options for the model, as its manual names them; the shares
# and efficiencies are at most 1.
OPTIONS = ["field", "heat-load-max", "neutron-load-max", "beta-max", "thermal-efficiency", "conversion-efficiency",
           "recirculated-share", "injection-factor", "bend-ratio", "length-ratio"]
SHARES = {"thermal_efficiency", "conversion_efficiency", "recirculated_share"}


@pytest.fixture(scope="module")
def default_window():
    return zantroc.calculation(**WINDOW)


def same_grid(a, b):
    assert list(a) == list(b)
    for name in a:
        x, y = np.ravel(a[name]), np.ravel(b[name])
        if x.dtype.kind == "f":
            assert x.tobytes() == y.tobytes(), name  # NaN where not solved, to the bit
        else:
            assert (x == y).all(), name


def same_best(a, b):
    assert (a is None) == (b is None)
    if a is not None:
        assert a.keys() == b.keys()
        for name, value in a.items():
            assert (bits(value) == bits(b[name])) if isinstance(value, float) else value == b[name], name


def test_the_parameters_are_zantroc_cli_options_in_snake_case(run_cli):
    assert [p.option for p in zantroc.PARAMETERS.values()] == OPTIONS
    assert list(zantroc.PARAMETERS) == [o.replace("-", "_") for o in OPTIONS]
    help_text = run_cli("--help").stdout.decode()
    for name, p in zantroc.PARAMETERS.items():
        assert f"--{p.option} X" in help_text
        assert f"(default {p.default}," in help_text
        assert ("at most 1" in p.range) == (name in SHARES)
        for function in (zantroc.operating_point, zantroc.calculation, zantroc.sweep):
            assert f"{name}: {p.quantity}" in function.__doc__ and f"(default {p.default};" in function.__doc__


# Each parameter's default in the ways a user may write it: the table's text,
# another text of the same number, a float and (for a whole number) an int.
def default_forms():
    cases = []
    for name, p in zantroc.PARAMETERS.items():
        number = float(p.default)
        forms = [p.default, f"{number:.3e}", number]
        if number == int(number):
            forms.append(int(number))
        cases += [pytest.param(name, form, id=f"{name}={form!r}") for form in forms]
    return cases


@pytest.mark.parametrize("name, value", default_forms())
def test_a_default_given_explicitly_changes_nothing(default_window, name, value):
    run = zantroc.calculation(**WINDOW, **{name: value})
    assert run.console == default_window.console
    same_best(run.best, default_window.best)
    same_grid(run.grid, default_window.grid)
    assert run.settings == default_window.settings


@pytest.mark.parametrize("name", list(zantroc.PARAMETERS))
def test_a_default_given_explicitly_changes_no_pair(name):
    value = zantroc.PARAMETERS[name].default
    for n, e in ((13, 59), (15, 61)):
        a, b = zantroc.operating_point(n, e, **{name: value}).as_dict(), zantroc.operating_point(n, e).as_dict()
        assert a.keys() == b.keys()
        for k in a:
            assert (bits(a[k]) == bits(b[k])) if isinstance(a[k], float) else a[k] == b[k], (n, e, k)


# (keywords, zantroc-cli's options for the same values).
CHANGED = [
    ({"field": 6.5}, ["--field", "6.5"]),
    ({"field": "4.2"}, ["--field=4.2"]),
    ({"thermal_efficiency": 0.45}, ["--thermal-efficiency=0.45"]),
    ({"beta_max": 0.1}, ["--beta-max", "0.1"]),
    ({"heat_load_max": 1.5e6}, ["--heat-load-max", "1.5e6"]),
    ({"neutron_load_max": "900000"}, ["--neutron-load-max", "9e5"]),
    ({"conversion_efficiency": 1}, ["--conversion-efficiency", "1"]),
    ({"recirculated_share": 0.1}, ["--recirculated-share", "0.1"]),
    ({"injection_factor": 1.1}, ["--injection-factor", "1.1"]),
    ({"bend_ratio": np.float64(2.5)}, ["--bend-ratio", "2.5"]),
    ({"length_ratio": np.int64(20)}, ["--length-ratio", "20"]),
    ({"field": 7, "thermal_efficiency": 0.5, "recirculated_share": 0.15},
     ["--field", "7", "--thermal-efficiency", "0.5", "--recirculated-share", "0.15"]),
]


def grid_is_the_csv(run, text):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    header, rows = rows[0], rows[1:]
    assert list(run.grid) == header
    flat = {k: np.ravel(v) for k, v in run.grid.items()}
    assert len(rows) == len(flat["n"]) > 0
    for i, row in enumerate(rows):
        for name, cell in zip(header, row):
            value = flat[name][i]
            if name in ("n", "e", "E_inj_keV"):
                assert value == int(cell), (i, name)
            elif name in ("outcome", "detail"):
                assert value == cell, (i, name)
            elif cell == "":
                assert math.isnan(value), (i, name)
            else:
                assert float(cell).hex() == float(value).hex(), (i, name)


@pytest.mark.parametrize("kwargs, options", CHANGED)
def test_a_changed_value_is_zantroc_cli_with_that_option(default_window, run_cli, tmp_path, kwargs, options):
    run = zantroc.calculation(**WINDOW, **kwargs)
    target = tmp_path / "grid.csv"
    cli = run_cli(*WINDOW_ARGS, *options, "--csv", str(target))
    assert cli.returncode == 0, cli.stderr
    assert run.console.encode("ascii") == cli.stdout
    grid_is_the_csv(run, target.read_text(encoding="ascii"))
    # The value reached the model: the report is another than the default's.
    assert run.console != default_window.console
    # A pair alone is solved and judged as the scan solved and judged it.
    for (i, j), n in np.ndenumerate(run.grid["n"]):
        p = zantroc.operating_point(int(n), int(run.grid["e"][i, j]), **kwargs)
        assert (p.outcome, p.detail) == (run.grid["outcome"][i, j], run.grid["detail"][i, j])
        for name in zantroc.FIELDS:
            assert bits(getattr(p, name)) == bits(run.grid[name][i, j]), (n, name)


def points_at_fields(data_dir, tmp_path):
    """The reference points at other fields, each with its field's text: the
    blocks of points.txt with B as the call's last value."""
    lines = (data_dir / "points_field.txt").read_text(encoding="ascii").splitlines()
    calls = [ln.split() for ln in lines if ln.startswith("call: ")]
    stripped = tmp_path / "points.txt"
    stripped.write_text("\n".join(ln.rsplit(" ", 1)[0] if ln.startswith("call: ") else ln for ln in lines) + "\n",
                        encoding="ascii")
    return list(zip(load_points(stripped), [c[-1] for c in calls]))


@pytest.mark.parametrize("index", range(4))
def test_a_pair_at_another_field_is_the_reference_point(data_dir, tmp_path, index):
    points = points_at_fields(data_dir, tmp_path)
    assert len(points) == 4
    point, field = points[index]
    conf, bohm, nD, E_inj, Rp, He3 = point["call"]
    n, e, rp_dm, he3 = round(nD / 1e19), round(E_inj / 1000), round(Rp * 10), round(He3 * 1000)
    assert (n * 1e19, e * 1000, rp_dm / 10, he3 / 1000) == (nD, E_inj, Rp, He3)
    p = zantroc.operating_point(n, e, rp_dm=rp_dm, configuration=conf, scaling="Bohm" if bohm else "Kovrizhnikh",
                                he3=he3, field=float(field))
    assert p.solved == point["solved"]
    assert p.evaluations == point["count"]
    assert (p.outcome, p.detail) == expected_outcome(point)
    for name in zantroc.FIELDS:
        if point["solved"]:
            assert bits(getattr(p, name)) == point["bits"][name], name
        else:
            assert math.isnan(getattr(p, name))


# (swept, fixed, zantroc-sweep's options for the same study).
SWEEPS = [
    ({"thermal_efficiency": [0.39, 0.45, "0.5"], "rp_dm": [40, 45]}, {"field": 6.5},
     ["--sweep", "thermal-efficiency=0.39,0.45,0.5", "--sweep", "rp-dm=40,45", "--field", "6.5"]),
    ({"field": ["4.5", 5, 5.5]}, {"beta_max": 0.5, "recirculated_share": "0.25"},
     ["--sweep", "field=4.5:5.5:0.5", "--recirculated-share", "0.25"]),
    ({"beta_max": np.array([0.05, 0.5])}, {}, ["--sweep", "beta-max=0.05,0.5"]),
]


@pytest.mark.parametrize("swept, fixed, options", SWEEPS)
def test_a_parameter_swept_or_fixed_is_zantroc_sweep(run_sweep, swept, fixed, options):
    study = zantroc.sweep(swept, nd=(13, 14), einj=(60, 61), **fixed)
    cli = run_sweep(*options, "--nd-min", "13", "--nd-max", "14", "--einj-min", "60", "--einj-max", "61",
                    "--csv", "-")
    assert cli.returncode == 0, cli.stderr
    rows = list(csv.reader(io.StringIO(cli.stdout.decode("utf-8"), newline="")))
    header = [name.replace("-", "_") for name in rows[0]]
    assert list(study) == header
    assert len(rows) == 1 + math.prod(len(v) for v in swept.values())
    for i, row in enumerate(rows[1:]):
        for name, cell in zip(header, row):
            value = study[name][i]
            if name in ("outcome", "edge", "error"):
                assert value == cell, (i, name)
            elif cell == "" and study[name].dtype.kind == "f":
                assert math.isnan(value), (i, name)
            elif study[name].dtype.kind == "i":
                assert value == int(cell), (i, name)
            else:
                assert float(cell).hex() == float(value).hex(), (i, name)


def test_a_swept_parameter_gives_each_combination_its_value():
    study = zantroc.sweep({"field": [5, 6.5]}, nd=(15, 15), einj=(61, 61))
    for i, field in enumerate((5, 6.5)):
        best = zantroc.calculation(nd=(15, 15), einj=(61, 61), field=field).best
        assert bits(study["Q"][i]) == bits(best["Q"])
    assert study["Q"][0] != study["Q"][1]


# (keywords, the exception, what its message names).
BAD = [
    ({"field": 0}, ValueError, "field: 0 is not a decimal number above 0, T (default 5)"),
    ({"field": -6.5}, ValueError, "field: -6.5 is not a decimal number above 0"),
    ({"heat_load_max": float("inf")}, ValueError, "heat_load_max: inf is not finite"),
    ({"neutron_load_max": float("nan")}, ValueError, "neutron_load_max: nan is not finite"),
    ({"beta_max": "1e999"}, ValueError, "beta_max: '1e999' is not a decimal number above 0 (default 0.5)"),
    ({"thermal_efficiency": 1.01}, ValueError, "thermal_efficiency: 1.01 is not a decimal number above 0 and at most 1"),
    ({"conversion_efficiency": "0,9"}, ValueError, "conversion_efficiency: '0,9' is not a decimal number above 0 and at most 1"),
    ({"recirculated_share": " 0.2"}, ValueError, "recirculated_share: ' 0.2' is not"),
    ({"injection_factor": "1.25x"}, ValueError, "injection_factor: '1.25x' is not a decimal number of at least 1"),
    ({"injection_factor": 0.8}, ValueError,
     "injection_factor: 0.8 is not a decimal number of at least 1 (an injector gives at most the power it takes)"),
    ({"bend_ratio": 0.5}, ValueError,
     "bend_ratio: 0.5 is not a decimal number of at least 1 (a bend's radius is at least the pipe's), Rp (default 3)"),
    ({"length_ratio": 10**5000}, ValueError, "length_ratio: the number is too large"),
    ({"length_ratio": "1e5000"}, ValueError, "length_ratio: '1e5000' is not a decimal number above 0, pi Rp (default 30)"),
    ({"bend_ratio": True}, TypeError, "bend_ratio: expected an int, a float or a decimal text, a decimal number of at least 1"),
    ({"field": [5]}, TypeError, "field: expected an int, a float or a decimal text"),
    ({"field": b"5"}, TypeError, "field: expected an int, a float or a decimal text"),
]
CALLS = {
    "operating_point": lambda kw: zantroc.operating_point(15, 61, **kw),
    "calculation": lambda kw: zantroc.calculation(nd=(15, 15), einj=(61, 61), **kw),
    "sweep fixed": lambda kw: zantroc.sweep({"rp_dm": [45]}, nd=(15, 15), einj=(61, 61), **kw),
    "sweep axis": lambda kw: zantroc.sweep({k: [v] for k, v in kw.items()}, nd=(15, 15), einj=(61, 61)),
}


@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize("kwargs, error, message", BAD)
def test_a_bad_value_is_refused_naming_the_parameter_and_its_range(call, kwargs, error, message):
    if call == "sweep axis":
        message = message.replace(message.split(":")[0], f"sweep[{message.split(':')[0]!r}]", 1)
    with pytest.raises(error) as caught:
        CALLS[call](kwargs)
    assert message in str(caught.value)


@pytest.mark.parametrize("call, error, message", [
    (lambda: zantroc.sweep({"field": 5}), ValueError, "sweep['field']: expected a list of values"),
    (lambda: zantroc.sweep({"field": "5"}), ValueError, "sweep['field']: expected a list of values"),
    (lambda: zantroc.sweep({"field": []}), ValueError, "sweep['field']: no value"),
    (lambda: zantroc.sweep({"field": [5, 6]}, field=5), ValueError, "'field' is both swept and fixed"),
    (lambda: zantroc.sweep({"fields": [5]}), ValueError, "'fields' is not one of"),
    (lambda: zantroc.calculation(fields=5), TypeError, "unexpected keyword argument 'fields'"),
])
def test_a_parameter_axis_of_the_wrong_shape_is_refused(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)
