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


# A search's file, as zantroc-optimize --input runs it: a model parameter's
# lattice, both scalings, requirements with units, the whole reactor's
# limits, every point evaluated, jobs; and a front with a parameter's list.
SEARCHES = [
    ("[settings]\nnd-min = 12\nnd-max = 14\n[parameters]\nrecirculated-share = 0.25\n"
     "[search]\nvary = [\"rp-dm=40:42\", \"einj=40:42\", \"thermal-efficiency=0.35:0.45:0.1\", "
     "\"scaling=Kovrizhnikh,Bohm\"]\nmaximize = \"Pe_plant\"\nrequire = [\"SHP<=1.6MW/m^2\", \"Q>=1\"]\n"
     "whole-reactor-limits = true\nexhaustive = true\n[output]\njobs = 2\n",
     {"nd_min": 12, "nd_max": 14, "recirculated_share": "0.25", "jobs": 2, "maximize": "Pe_plant",
      "whole_reactor_limits": True, "exhaustive": True, "require": ["SHP<=1.6MW/m^2", "Q>=1"],
      "vary": {"rp_dm": (40, 42), "einj": (40, 42), "thermal_efficiency": "0.35:0.45:0.1",
               "scaling": ["Kovrizhnikh", "Bohm"]}}),
    ("[settings]\nrp-dm = 33\n[search]\nvary = [\"nd=12:16\", \"einj=40:50\", \"field=5,5.5\"]\n"
     "maximize = \"Q\"\nminimize = \"Vreactor\"\n",
     {"rp_dm": 33, "maximize": "Q", "minimize": "Vreactor",
      "vary": {"nd": (12, 16), "einj": (40, 50), "field": ["5", "5.5"]}}),
    # Fronts of two objectives in the same direction, in the order given.
    ("[settings]\nrp-dm = 33\n[search]\nvary = [\"nd=12:14\", \"einj=40:44\"]\nmaximize = [\"Pe_plant\", \"Q\"]\n",
     {"rp_dm": 33, "maximize": ("Pe_plant", "Q"), "vary": {"nd": (12, 14), "einj": (40, 44)}}),
    ("[settings]\nrp-dm = 33\n[search]\nvary = [\"nd=12:14\", \"einj=40:44\"]\nminimize = [\"Vreactor\", \"SHP\"]\n",
     {"rp_dm": 33, "minimize": ("Vreactor", "SHP"), "vary": {"nd": (12, 14), "einj": (40, 44)}}),
]


def _notes(stderr):
    prefix = "zantroc-optimize: "
    return [line[len(prefix):].removeprefix("note: ") for line in stderr.decode("utf-8").splitlines()
            if line.startswith(prefix)]


@pytest.mark.parametrize("text, keywords", SEARCHES)
def test_a_search_file_runs_as_zantroc_optimize_runs_it(tmp_path, run_optimize, text, keywords):
    path = tmp_path / "search.toml"
    path.write_text(text)
    assert zantroc.read_input(path) == keywords
    found = zantroc.optimize(**zantroc.read_input(path))
    program = run_optimize("--input", str(path))
    assert program.returncode == 0, program.stderr
    assert found.console.encode("utf-8") == program.stdout
    assert found.notes == _notes(program.stderr)
    # Written from the keywords, the file reads back as them and runs the same.
    written = tmp_path / "written.toml"
    zantroc.write_input(written, **keywords)
    assert zantroc.read_input(written) == keywords
    assert run_optimize("--input", str(written)).stdout == program.stdout


@pytest.mark.parametrize("text, error", [
    ("[search]\nvary = ['nd=1:2', 'foo=1:2']\n",
     "design.toml:2:1: option --vary: 'foo' is not rp-dm, he3, nd, einj, configuration, scaling or a model parameter"),
    ("[search]\nvary = ['field=5,5.0']\n", "design.toml:2:1: option --vary field: '5,5.0' names 5 and 5.0 twice"),
    ("[search]\nvary = ['nd=1:2']\nrequire = 'Q>=x'\n", "design.toml:3:1: option --require: 'Q>=x': 'x' is not a decimal number"),
    ("[search]\nvary = ['nd=1:2']\nmaximize = 'Qx'\n", "design.toml:3:1: option --maximize: 'Qx' is no report quantity"),
])
def test_a_bad_search_names_its_place_as_the_program_does(tmp_path, run_optimize, text, error):
    (tmp_path / "design.toml").write_text(text)
    os.chdir(tmp_path)
    with pytest.raises(ValueError) as e:
        zantroc.read_input("design.toml")
    assert str(e.value).startswith(error)
    program = run_optimize("--input", "design.toml")
    assert program.returncode == 2 and program.stderr.decode("utf-8") == str(e.value) + "\n"


def test_a_front_minimizing_first_is_refused_by_name(tmp_path):
    # The program orders such a front by its volume; optimize() orders a
    # front's maximised objective first, so that it cannot be that front.
    (tmp_path / "design.toml").write_text("[search]\nvary = ['nd=1:2']\nminimize = 'Vreactor'\nmaximize = 'Q'\n")
    os.chdir(tmp_path)
    with pytest.raises(ValueError) as e:
        zantroc.read_input("design.toml")
    assert str(e.value) == ("design.toml:4:1: zantroc.optimize() takes the objective to maximize first: "
                            "write maximize before minimize (design.toml:3:1)")


@pytest.mark.parametrize("keywords", [
    {"vary": {"foo": (1, 2)}}, {"vary": {"nd": (1, 2)}, "maximize": ("Q", "Pe_plant"), "minimize": "SHP"},
    {"vary": {"nd": (1, 2)}, "minimize": ("SHP", "SHP")},
    {"vary": {"nd": (1, 2)}, "require": ["Q>=x"]}, {"vary": {"field": [5, 5.0]}},
])
def test_write_input_refuses_what_optimize_refuses(tmp_path, keywords):
    with pytest.raises(ValueError):
        zantroc.write_input(tmp_path / "f.toml", **keywords)
    assert not (tmp_path / "f.toml").exists()
