# SPDX-License-Identifier: GPL-3.0-or-later
"""Errors: what ends a run raises zantroc.RunError with the run's own text and
its kind, exactly where zantroc-cli ends with that text; arguments of the wrong
type or shape raise ValueError."""
import json
import os
import resource
import signal
import subprocess
import sys
import textwrap

import pytest

import zantroc

RANGE_TEXT = "Erreur de vérification d'étendue"

# (keyword arguments, the same settings as options): each ends with the range error.
RANGE_CASES = [
    ({"rp_dm": 256}, ["--rp-dm", "256"]),
    ({"rp_dm": -1}, ["--rp-dm", "-1"]),
    ({"he3": 256}, ["--he3", "256"]),
    ({"nd": (0, 256)}, ["--nd-max", "256"]),
    ({"nd": (-1, 20)}, ["--nd-min", "-1"]),
    ({"einj": (15, 65536)}, ["--einj-max", "65536"]),
    ({"einj": (-5, 70)}, ["--einj-min", "-5"]),
    ({"configuration": "SP", "einj": (2**31 - 1, 300)}, ["--configuration", "SP", "--einj-min", "2147483647"]),
]


def range_error_line(program, option, value):
    """zantroc-cli's and zantroc-sweep's line for a value out of its setting's
    range: the option, the value, the field's range and the model's text."""
    top = 65535 if option.startswith("--einj") else 255
    return f"{program}: {option} {value} is out of range 0..{top} ({RANGE_TEXT}.)\n"


@pytest.mark.parametrize("kwargs, options", RANGE_CASES)
def test_range_error_as_zantroc_cli(run_cli, kwargs, options):
    cli = run_cli(*options)
    assert cli.returncode == 1
    assert cli.stdout == b""
    assert cli.stderr.decode("utf-8") == range_error_line("zantroc-cli", *options[-2:])
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.calculation(**kwargs)
    assert str(caught.value) == RANGE_TEXT
    assert caught.value.kind == "range"
    assert caught.value.console == ""
    assert_names_the_setting(caught.value, options[-2][2:].replace("-", "_"), int(options[-1]))
    # The same in a study, from the combination that does not fit.
    axis, value = next(iter(kwargs.items()))
    study = {axis: [value]} if axis in ("rp_dm", "he3") else {"he3": [0]}
    fixed = {} if axis in ("rp_dm", "he3") else kwargs
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.sweep(study, **fixed)
    assert str(caught.value) == RANGE_TEXT
    assert_names_the_setting(caught.value, options[-2][2:].replace("-", "_"), int(options[-1]))


def assert_names_the_setting(error, setting, value):
    """A range error names the keyword, its value and the field's range, as
    attributes and in the note shown with the message."""
    top = 65535 if setting.startswith("einj") or setting == "e" else 255
    assert (error.setting, error.value, error.range) == (setting, value, (0, top))
    assert error.__notes__ == [f"{setting} = {value} is out of range 0..{top}"]


def test_other_errors_name_no_setting():
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.calculation(rp_dm=0, nd=(10, 10), einj=(15, 16))
    assert (caught.value.setting, caught.value.value, caught.value.range) == (None, None, None)
    assert not hasattr(caught.value, "__notes__")


@pytest.mark.parametrize("kwargs", [{"rp_dm": 255, "nd": (255, 0)}, {"he3": 255, "nd": (0, 255), "einj": (65535, 0)},
                                    {"rp_dm": 0, "nd": (5, 4)}])
def test_bounds_of_the_fields_are_accepted(kwargs):
    run = zantroc.calculation(**kwargs)
    assert run.best is None and run.grid["Q"].size == 0


def test_floating_point_error_as_zantroc_cli(run_cli):
    # A pipe radius of 0 m: the first point's evaluation divides by it.
    cli = run_cli("--rp-dm", "0", "--nd-min", "10", "--nd-max", "10", "--einj-min", "15", "--einj-max", "16")
    assert cli.returncode == 1
    text = cli.stderr.decode("utf-8")
    assert text.endswith(".\n")
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.calculation(rp_dm=0, nd=(10, 10), einj=(15, 16))
    assert text == f"zantroc-cli: the run stopped at n 10, e 15 (nD 1e+20 m^-3, E_inj 150 keV): {caught.value}.\n"
    assert caught.value.kind == "floating-point"
    assert caught.value.console.encode("ascii") == cli.stdout  # the lines written before the error
    assert caught.value.console.startswith("nD=")


def test_floating_point_error_of_one_point():
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.operating_point_si(1e20, 30000, Rp=0.0)
    assert caught.value.kind == "floating-point"
    assert str(caught.value) in ("Opération en virgule flottante incorrecte", "Division par zéro en virgule flottante",
                                 "Débordement en virgule flottante")
    # The caller's floating-point environment is left as it was: Python arithmetic still works.
    assert 1.0 / 3.0 == pytest.approx(0.333333333333)


def test_io_error_of_zantroc_cli_and_a_console_in_memory(run_cli, tmp_path):
    # Files may grow to 500 bytes only: the program's console (its standard
    # output a file) fails past that with the I/O error; the module's console
    # is kept in memory, not in a file, and takes the whole run, whose first
    # bytes are those the program wrote.
    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (500, 500))

    with open(tmp_path / "out", "wb") as out:
        cli = run_cli(stdout=out, preexec_fn=limited)
    assert cli.returncode == 1
    # The write that meets the limit is cut short: the disk is full.
    cli_text = cli.stderr.decode("utf-8")
    assert cli_text.startswith("zantroc-cli: the run stopped at n ")
    assert cli_text.endswith(": Disque plein.\n")
    script = textwrap.dedent("""
        import json, zantroc
        print(json.dumps(zantroc.calculation().console), end="")
    """)
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, preexec_fn=limited,
                           env=dict(os.environ), timeout=240, check=False)
    assert child.returncode == 0, child.stderr
    console = json.loads(child.stdout)
    written = (tmp_path / "out").read_bytes()
    assert 0 < len(written) <= 500
    assert console.encode("ascii").startswith(written)
    assert console.endswith("*******************************End***************************\r\n")


BAD_ARGUMENTS = [
    {"rp_dm": 4.5}, {"rp_dm": "45"}, {"rp_dm": True}, {"rp_dm": None}, {"rp_dm": 2**31}, {"he3": -2**31 - 1},
    {"nd": (1, 2, 3)}, {"nd": 5}, {"nd": "ab"}, {"nd": (1.0, 2)}, {"einj": (1,)}, {"einj": [10, "x"]},
    {"configuration": "wr"}, {"configuration": 1}, {"scaling": "bohm"}, {"jobs": -1}, {"jobs": 1.5},
    {"progress": 5},
]


@pytest.mark.parametrize("kwargs", BAD_ARGUMENTS)
def test_value_error_for_arguments_of_the_wrong_type_or_shape(kwargs):
    with pytest.raises(ValueError):
        zantroc.calculation(**kwargs)


@pytest.mark.parametrize("kwargs", [{"nD": "1e20"}, {"E_inj": None}, {"configuration": "XX"}, {"bohm": 1},
                                    {"Rp": "4.5"}, {"He3_ratio": [0.0]}, {"B": True}])
def test_value_error_for_a_point(kwargs):
    args = {"nD": 1e20, "E_inj": 30000, **kwargs}
    with pytest.raises(ValueError):
        zantroc.operating_point_si(**args)


def test_run_error_is_an_exception_class():
    assert issubclass(zantroc.RunError, Exception)
    assert not issubclass(zantroc.RunError, ValueError)


# Arguments that are no value of their setting, each refused with ValueError
# whose message shows the value as given: (call, a text of the message).
REFUSED = [
    (lambda: zantroc.sweep({"rp_dm": "40"}), "got '40'"),
    (lambda: zantroc.sweep({"rp_dm": {40: 1, 45: 2}}), "{40: 1, 45: 2}"),
    (lambda: zantroc.sweep({"rp_dm": {40, 45}}), "{40, 45}"),
    (lambda: zantroc.calculation(nd={10: 1, 11: 2}), "{10: 1, 11: 2}"),
    (lambda: zantroc.calculation(nd={10, 11}), "{10, 11}"),
    (lambda: zantroc.calculation(einj=iter((30, 40))), "expected (min, max)"),
    (lambda: zantroc.sweep({"he3": [0]}, nd={10: 1, 11: 2}), "{10: 1, 11: 2}"),
    (lambda: zantroc.operating_point(10**400, 3000), "is not a 32-bit whole number"),
    (lambda: zantroc.operating_point(1.5e20, 61000), "operating_point_si() takes nD in m^-3"),
    (lambda: zantroc.operating_point_si(10**400, 3000), "too large for a double"),
    (lambda: zantroc.operating_point_si(1.5e20, 61000, Rp=-1), "Rp: expected 0 m or more, got -1.0"),
    (lambda: zantroc.operating_point_si(1.5e20, 61000, B=-5), "B: expected 0 T or more, got -5.0"),
    (lambda: zantroc.operating_point_si(-1e20, 61000), "nD: expected 0 m^-3 or more"),
    (lambda: zantroc.operating_point_si(1.5e20, float("nan")), "E_inj: expected a finite number, got nan"),
    (lambda: zantroc.operating_point_si(1.5e20, 61000, He3_ratio=-0.01), "He3_ratio: expected 0"),
    (lambda: zantroc.operating_point_si(1.5e20, 61000, B=float("inf")), "B: expected a finite number, got inf"),
]


@pytest.mark.parametrize("call, text", REFUSED)
def test_arguments_that_are_no_value_of_their_setting(call, text):
    with pytest.raises(ValueError) as caught:
        call()
    assert text in str(caught.value)
