# SPDX-License-Identifier: GPL-3.0-or-later
"""Input files from Python: read_input() gives the keywords that run the
design the programs run from the same file, to the bit; write_input() writes
the file that reads back as the same keywords."""

import os
import subprocess

import pytest

import zantroc

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def test_a_file_written_reads_back_as_the_same_keywords(tmp_path):
    given = {"rp_dm": 50, "scaling": "Bohm", "nd": (14, 15), "einj_min": 58, "einj_max": 58,
             "recirculated_share": 0.25, "field": "6.50", "jobs": 2,
             "sweep": {"he3": range(0, 11, 5), "thermal_efficiency": [0.39, "0.6"]}}
    path = tmp_path / "design.toml"
    zantroc.write_input(path, **given)
    back = zantroc.read_input(path)
    assert back == {"rp_dm": 50, "scaling": "Bohm", "nd_min": 14, "nd_max": 15, "einj_min": 58, "einj_max": 58,
                    "recirculated_share": "0.25", "field": "6.50", "jobs": 2,
                    "sweep": {"he3": [0, 5, 10], "thermal_efficiency": ["0.39", "0.6"]}}
    # The keywords run: the same study as the keywords written.
    sweep = dict(back.pop("sweep"))
    ran = zantroc.sweep(sweep, **back)
    typed = zantroc.sweep({"he3": [0, 5, 10], "thermal_efficiency": [0.39, 0.6]}, rp_dm=50, scaling="Bohm",
                          nd=(14, 15), einj=(58, 58), recirculated_share=0.25, field=6.5, jobs=2)
    assert ran.keys() == typed.keys()
    for k in ran:
        assert list(ran[k]) == list(typed[k]) or all(
            (a != a and b != b) or a == b for a, b in zip(ran[k], typed[k])), k


def test_a_parameter_is_the_text_of_the_file(tmp_path):
    # 0.2 as an extended parameter is the decimal text, not the double.
    path = tmp_path / "design.toml"
    path.write_text("[settings]\nnd-min = 14\nnd-max = 14\neinj-min = 58\neinj-max = 58\n"
                    "[parameters]\nrecirculated-share = 0.30000000000000004\n")
    settings = zantroc.read_input(path)
    assert settings["recirculated_share"] == "0.30000000000000004"
    from_file = zantroc.calculation(**settings)
    typed = zantroc.calculation(nd=(14, 14), einj=(58, 58), recirculated_share="0.30000000000000004")
    assert from_file.best["Pe_plant"] == typed.best["Pe_plant"]


def test_the_example_runs_as_the_program_runs_it():
    settings = zantroc.read_input(os.path.join(EXAMPLES, "calculation.toml"))
    assert settings == {"rp_dm": 50, "scaling": "Bohm", "he3": 20}
    run = zantroc.calculation(**settings)
    typed = zantroc.calculation(rp_dm=50, scaling="Bohm", he3=20)
    assert run.best["Q"] == typed.best["Q"]


@pytest.mark.parametrize("text, error", [
    ("[settings]\nrp-dm = 300\n", "design.toml:2:9: rp-dm = 300 is out of range 0..255"),
    ("[search]\nvary = ['nd=1:2']\n", "design.toml:1:2: zantroc (Python) reads no table [search]"),
    ("[sweep]\nrp-dm = [40, 45]\nfield = [5, 6.5, '5.0']\n",
     "design.toml:3:9: option --sweep field: '5,6.5,5.0' names 5 and 5.0 twice"),
    ("[sweep]\nfield = '1e-400:1:0.5'\n",
     "design.toml:2:9: option --sweep field: '1e-400' in '1e-400:1:0.5' is not a decimal number within the range of a double"),
])
def test_a_bad_file_names_its_place(tmp_path, text, error):
    path = tmp_path / "design.toml"
    path.write_text(text)
    os.chdir(tmp_path)
    with pytest.raises(ValueError) as e:
        zantroc.read_input("design.toml")
    assert str(e.value).startswith(error)


def test_write_input_refuses_what_sweep_refuses(tmp_path):
    with pytest.raises(ValueError):
        zantroc.write_input(tmp_path / "f.toml", rp_dm=50, colour="red")
    with pytest.raises(ValueError):
        zantroc.write_input(tmp_path / "f.toml", field=-1)
    assert not (tmp_path / "f.toml").exists()


def test_a_folder_is_no_input_file(tmp_path):
    # A folder opens as a stream that reads as nothing: taken as a file, it would give no keywords at all.
    with pytest.raises(ValueError) as e:
        zantroc.read_input(tmp_path)
    assert str(e.value) == f"cannot read the input file {tmp_path}: it is a directory"
