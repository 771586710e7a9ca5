# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.uncertainty: the same summary and rows as zantroc-uncertainty, to the bit."""
import os
import pathlib
import re
import subprocess
import threading

import pytest

import zantroc

_SOURCE = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = os.environ.get("ZANTROC_UNCERTAINTY", str(_SOURCE / "build" / "uncertainty" / "zantroc-uncertainty"))


def program(*args):
    r = subprocess.run([PROGRAM, *args], capture_output=True, check=False, timeout=240)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode("utf-8")


@pytest.mark.parametrize("sensitivity", [False, True])
def test_same_lines_and_rows_as_the_program(sensitivity):
    uncertain = {"thermal_efficiency": "uniform(0.3,0.45)", "field": "normal(5,0.3)",
                 "injection_factor": "triangular(1,1.25,1.6)"}
    args = ["--rp-dm", "40", "--at-pair", "15,50", "--samples", "16", "--seed", "9"]
    for name, dist in uncertain.items():
        args += ["--uncertain", zantroc.PARAMETERS[name].option + "=" + dist]
    if sensitivity:
        args.append("--sensitivity")
    lines = program(*args)
    csv = program(*args, "--csv", "-")
    u = zantroc.uncertainty(uncertain, samples=16, seed=9, sensitivity=sensitivity, at_pair=(15, 50), rp_dm=40)
    assert "\r\n".join(u.lines) + "\r\n" == lines
    rows = [line.split(",") for line in csv.split("\r\n")[:-1]]
    header = rows[0]
    assert len(rows) - 1 == len(u.rows["outcome"]) == 16 * (5 if sensitivity else 1)
    for k, row in enumerate(rows[1:]):
        for name in uncertain:
            text = row[header.index(zantroc.PARAMETERS[name].option)]
            assert u.texts[name][k] == text
            assert u.rows[name][k] == float(text)
        assert u.rows["outcome"][k] == row[header.index("outcome")]
        if row[header.index("outcome")] == "solution":
            for column in ("Q", "Pe_plant", "SHP", "Vreactor"):
                assert u.rows[column][k] == float(row[header.index(column)])
    assert 0 <= u.pays[1] <= u.pays[0] <= u.pays[2] <= 1
    assert set(u.summary) >= {"Q", "Pe_plant", "nD", "E_inj_keV", "SHP", "SNP", "Beta", "Vreactor"}
    if sensitivity:
        assert set(u.indices["Pe_plant"]) == set(uncertain)
    frame = u.to_pandas()
    assert list(frame.columns[:3 + sensitivity]) == (["matrix"] if sensitivity else []) + list(uncertain)


def test_notes_as_the_program_says_them():
    # A heat-load limit drawn across the pair's SHP: few design rows have an
    # admitted point in every evaluation, which the notes say.
    uncertain = {"heat_load_max": "uniform(1e4,1e6)", "thermal_efficiency": "uniform(0.3,0.45)"}
    args = ["--rp-dm", "40", "--at-pair", "10,5", "--samples", "32", "--seed", "3", "--sensitivity"]
    for name, dist in uncertain.items():
        args += ["--uncertain", zantroc.PARAMETERS[name].option + "=" + dist]
    r = subprocess.run([PROGRAM, *args], capture_output=True, check=True, timeout=240)
    said = r.stderr.decode("utf-8").splitlines()
    u = zantroc.uncertainty(uncertain, samples=32, seed=3, sensitivity=True, at_pair=(10, 5), rp_dm=40)
    # The program's first note is the design's, said before it starts.
    assert said[0].startswith("zantroc-uncertainty: note: 128 evaluations")
    assert ["zantroc-uncertainty: note: " + n for n in u.notes] == said[1:]
    assert len(u.notes) == 1 and "design rows, fewer than 64" in u.notes[0]
    assert zantroc.uncertainty(uncertain, samples=4, seed=3, at_pair=(10, 5), rp_dm=40).notes == []


@pytest.mark.parametrize("call, message", [
    (lambda: zantroc.uncertainty({}), "expected a dict of one or more model parameters"),
    (lambda: zantroc.uncertainty({"fields": "uniform(1,2)"}), "'fields' is not a model parameter"),
    (lambda: zantroc.uncertainty({"field": "uniform(4,6)"}, field=5), "'field' is both uncertain and fixed"),
    (lambda: zantroc.uncertainty({"field": "uniform(6,4)"}), "field: 'uniform(6,4)': A must be below B"),
    (lambda: zantroc.uncertainty({"field": "uniform(4,6)"}, samples=1), "samples: expected 2 to"),
    (lambda: zantroc.uncertainty({"field": "uniform(4,6)"}, at_pair=(10, 5), nd=(9, 12)), "at_pair replaces the window"),
])
def test_bad_arguments(call, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


def test_progress_after_each_sample_on_the_calling_thread():
    calls = []
    caller = threading.get_ident()
    u = zantroc.uncertainty({"field": "uniform(4.5,5.5)"}, samples=4, seed=3, at_pair=(15, 50),
                            progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert calls == [(k, 4, caller) for k in range(1, 5)]
    assert len(u.rows["outcome"]) == 4
