# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc.operating_point against the points computed independently from the
same rules (tests/data/points.txt): every field to the bit."""
import math
import struct

import numpy as np

import pytest

import zantroc

SLOWING_PREFIX = "There is a problem between about "


def load_points(path):
    points = []
    for line in path.read_text(encoding="ascii").splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("call: "):
            conf, bohm, nD, E_inj, Rp, He3 = line[6:].split()
            points.append({"call": (conf, bohm == "1", float(nD), float(E_inj), float(Rp), float(He3)),
                           "line": None, "bits": {}})
        elif line.startswith("count="):
            points[-1]["count"] = int(line[6:])
        elif line.startswith("Solved="):
            points[-1]["solved"] = line[7:] == "1"
        elif "=" in line and " " not in line.split("=", 1)[0] and len(line.split("=", 1)[1].split()) == 2:
            name, value = line.split("=", 1)
            points[-1]["bits"][name] = value.split()[0]
        else:
            points[-1]["line"] = line
    return points


def bits(x):
    return struct.pack(">d", x).hex()


def expected_outcome(point):
    """The outcome and detail as the scan names them, from the reference values."""
    conf = point["call"][0]
    if not point["solved"]:
        line = point["line"]
        assert line.startswith(SLOWING_PREFIX)  # the only kind of failure in the file
        return "slowing_down", line[len(SLOWING_PREFIX):]
    if conf == "SP":
        return "admitted", ""
    value = {k: struct.unpack(">d", bytes.fromhex(v))[0] for k, v in point["bits"].items()}
    for name, limit in (("SHP", 2e6), ("SNP", 2e6), ("Beta", 0.5)):
        if value[name] > limit:
            return "over_limit", name
    return "admitted", ""


def test_the_file_holds_solved_and_unsolved_points(data_dir):
    points = load_points(data_dir / "points.txt")
    assert len(points) >= 5
    assert {p["solved"] for p in points} == {True, False}
    assert {p["call"][0] for p in points} == {"WR", "SP"}


@pytest.mark.parametrize("index", range(5))
def test_every_field_to_the_bit(data_dir, index):
    point = load_points(data_dir / "points.txt")[index]
    conf, bohm, nD, E_inj, Rp, He3 = point["call"]
    p = zantroc.operating_point_si(nD, E_inj, configuration=conf, bohm=bohm, Rp=Rp, He3_ratio=He3)
    assert isinstance(p, zantroc.OperatingPoint)
    assert p.solved == point["solved"]
    assert p.evaluations == point["count"]
    assert p.failure_line == point["line"]
    assert (p.outcome, p.detail) == expected_outcome(point)
    d = p.as_dict()
    assert list(d) == ["solved", "outcome", "detail", "evaluations", *zantroc.FIELDS]
    assert repr(p).startswith(f"<zantroc.OperatingPoint {p.outcome}")
    for name in zantroc.FIELDS:
        value = getattr(p, name)
        assert type(value) is float
        assert bits(d[name]) == bits(value)
        if point["solved"]:
            assert bits(value) == point["bits"][name], name
        else:
            assert math.isnan(value), name


def test_fields_are_the_fourteen_of_the_csv():
    assert tuple(zantroc.FIELDS) == ("E_equi", "Beta", "Pfusion", "Pinput", "SHP", "SNP", "ne", "nT", "nHe3",
                                     "TDexpsp", "Tct", "TDexp", "PfnDDm3", "PfnDTm3")


def test_default_arguments_are_the_scan_defaults(data_dir):
    # The first reference point is WR, Kovrizhnikh, Rp 4.5, no He3, B 5.
    point = load_points(data_dir / "points.txt")[0]
    conf, bohm, nD, E_inj, Rp, He3 = point["call"]
    assert (conf, bohm, Rp, He3) == ("WR", False, 4.5, 0.0)
    p = zantroc.operating_point_si(nD, E_inj)
    assert bits(p.E_equi) == point["bits"]["E_equi"]
    assert p.evaluations == point["count"]


# Pairs of small scans, each named by the settings of zantroc-cli: whole
# reactor and straight pipes, both scalings, a radius and He3 of their own.
PAIR_SCANS = [
    {},
    {"configuration": "SP", "scaling": "Bohm", "rp_dm": 30, "he3": 20, "einj": (250, 251)},
    {"scaling": "Bohm", "rp_dm": 60, "he3": 5, "nd": (1, 2), "einj": (68, 69)},
]


@pytest.mark.parametrize("settings", PAIR_SCANS)
def test_a_pair_is_solved_as_its_scan_solves_it(settings):
    nd = settings.get("nd", (13, 14))
    scan = zantroc.calculation(**{"nd": nd, "einj": (60, 61), **settings}).grid
    point_settings = {k: v for k, v in settings.items() if k not in ("nd", "einj")}
    for (i, j), n in np.ndenumerate(scan["n"]):
        e = int(scan["e"][i, j])
        p = zantroc.operating_point(int(n), e, **point_settings)
        assert p.outcome == scan["outcome"][i, j]
        assert p.detail == scan["detail"][i, j]
        for name in zantroc.FIELDS:
            assert bits(getattr(p, name)) == bits(scan[name][i, j]), (n, e, name)
        # The same call in the solver's own arguments.
        si = zantroc.operating_point_si(int(n) * 1e19, e * 1000, configuration=settings.get("configuration", "WR"),
                                        bohm=settings.get("scaling") == "Bohm",
                                        Rp=settings.get("rp_dm", 45) / 10, He3_ratio=settings.get("he3", 0) / 1000)
        assert si.as_dict().keys() == p.as_dict().keys()
        for name, value in p.as_dict().items():
            assert (bits(value) == bits(si.as_dict()[name])) if isinstance(value, float) else value == si.as_dict()[name]


@pytest.mark.parametrize("kwargs", [{"rp_dm": 256}, {"he3": -1}, {"n": 256}, {"e": 65536}])
def test_a_pair_out_of_its_setting_is_the_range_error(kwargs):
    args = {"n": 12, "e": 30, **kwargs}
    with pytest.raises(zantroc.RunError) as caught:
        zantroc.operating_point(**args)
    assert caught.value.kind == "range"
    assert str(caught.value) == "Erreur de vérification d'étendue"
    (name, value), = kwargs.items()
    top = 65535 if name == "e" else 255
    assert (caught.value.setting, caught.value.value, caught.value.range) == (name, value, (0, top))
    assert caught.value.__notes__ == [f"{name} = {value} is out of range 0..{top}"]
