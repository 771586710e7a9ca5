# SPDX-License-Identifier: GPL-3.0-or-later
"""One vocabulary: the settings of zantroc-cli in snake case and their units
for operating_point, calculation and sweep; the solver's own call under a name
that says so; old keyword names refused with the new ones named; the version
and each field's unit."""
import re

import pytest

import zantroc

# The units of the model's records, as the model defines them.
POINT_UNITS = {"E_equi": "eV", "Beta": "ratio", "Pfusion": "W/m^3", "Pinput": "W/m^3", "SHP": "W/m^2",
               "SNP": "W/m^2", "ne": "m^-3", "nT": "m^-3", "nHe3": "m^-3", "TDexpsp": "s", "Tct": "s", "TDexp": "s",
               "PfnDDm3": "W/m^3", "PfnDTm3": "W/m^3"}
# The plant's powers but Pe_plant are per unit volume of plasma, as the point's.
SIZING_UNITS = {"Poutput": "W/m^3", "Pe_gross": "W/m^3", "Pe_injection": "W/m^3", "Pe_recirculated": "W/m^3",
                "Ye": "ratio", "Gpa": "ratio", "r": "m", "W": "m", "L": "m", "H": "m", "Vreactor": "m^3",
                "Pe_plant": "W"}
SETTING_UNITS = {"rp_dm": "dm", "nd_min": "1e19 m^-3", "nd_max": "1e19 m^-3", "einj_min": "10 keV",
                 "einj_max": "10 keV", "he3": "thousandths of nD", "field": "T", "heat_load_max": "W/m^2",
                 "neutron_load_max": "W/m^2", "bend_ratio": "Rp", "length_ratio": "pi Rp"}


def test_each_field_has_its_unit():
    assert dict(zantroc.FIELDS) == POINT_UNITS
    assert dict(zantroc.SIZING) == SIZING_UNITS
    expected = {**POINT_UNITS, **SIZING_UNITS, **SETTING_UNITS, "n": "1e19 m^-3", "e": "10 keV", "nD": "m^-3",
                "E_inj_keV": "keV", "Q": "ratio", "pairs": "pairs", "admitted": "pairs", "over_limit": "pairs",
                "not_solved": "pairs"}
    assert dict(zantroc.UNITS) == expected
    with pytest.raises(TypeError):
        zantroc.FIELDS["E_equi"] = "J"  # read-only


def test_every_numeric_column_of_the_results_has_a_unit():
    run = zantroc.calculation(nd=(13, 13), einj=(60, 61))
    study = zantroc.sweep({"rp_dm": [40, 45]}, nd=(13, 13), einj=(60, 61))
    texts = {"outcome", "detail", "edge", "error", "configuration", "scaling"}
    for name in [*run.grid, *run.best, *study]:
        assert name in texts or name in zantroc.UNITS, name


def test_docstrings_give_the_units():
    for function in (zantroc.operating_point, zantroc.operating_point_si, zantroc.calculation, zantroc.sweep):
        assert "E_equi (eV)" in function.__doc__ and "SHP (W/m^2)" in function.__doc__, function
    for function in (zantroc.calculation, zantroc.sweep):
        assert "Pe_plant (W)" in function.__doc__ and "Vreactor (m^3)" in function.__doc__, function
    assert "rp_dm (dm)" in zantroc.sweep.__doc__
    assert zantroc.OperatingPoint.SHP.__doc__.startswith("SHP (W/m^2)")


def test_the_version_is_the_programs(run_cli):
    version = run_cli("--version")
    assert version.returncode == 0
    assert version.stdout.decode() == f"zantroc-cli {zantroc.__version__}\n"
    assert "__version__" in zantroc.__all__


# (call, the old keyword, the new name the message gives).
OLD_KEYWORDS = [
    (lambda: zantroc.operating_point(nD=1.5e20, E_inj=61000), "'nD'", "n (the density step, 1e19 m^-3)"),
    (lambda: zantroc.operating_point(15, 61, Rp=4.5), "'Rp'", "rp_dm (the pipe radius in dm)"),
    (lambda: zantroc.operating_point(15, 61, bohm=True), "'bohm'", 'scaling="Bohm"'),
    (lambda: zantroc.operating_point(15, 61, He3_ratio=0.01), "'He3_ratio'", "he3 (thousandths of nD)"),
    (lambda: zantroc.operating_point(15, 61, B=5.0), "'B'", "field (the magnetic field in T)"),
    (lambda: zantroc.calculation(Rp=4.5), "'Rp'", "rp_dm (the pipe radius in dm)"),
    (lambda: zantroc.calculation(bohm=True), "'bohm'", 'scaling="Bohm"'),
    (lambda: zantroc.sweep({"rp_dm": [40]}, He3_ratio=0.01), "'He3_ratio'", "he3 (thousandths of nD)"),
]


@pytest.mark.parametrize("call, old, new", OLD_KEYWORDS)
def test_old_keyword_names_are_a_type_error_naming_the_new(call, old, new):
    with pytest.raises(TypeError) as caught:
        call()
    message = str(caught.value)
    assert old in message and new in message and "operating_point_si()" in message, message


def test_an_unknown_keyword_is_a_type_error():
    for call in (lambda: zantroc.operating_point(15, 61, size=3), lambda: zantroc.calculation(size=3)):
        with pytest.raises(TypeError, match="unexpected keyword argument 'size'"):
            call()


def test_the_settings_are_zantroc_clis_options_in_the_order_of_its_help(run_cli):
    # The usage lines name every option with its value: the settings (a
    # whole number N or words A|B) and the model's parameters (a decimal X),
    # in order, among the others (--jobs N, the output files).
    help_text = run_cli("--help").stdout.decode()
    options = re.findall(r"\[--([a-z0-9-]+) ([^\]]+)\]", help_text[:help_text.index("\n\n")])
    usage = [(name, value) for name, value in options
             if name != "jobs" and (value in ("N", "X") or re.fullmatch(r"[A-Za-z]+\|[A-Za-z]+", value))]
    names = [name.replace("-", "_") for name, _ in usage]
    with pytest.raises(ValueError) as refused:
        zantroc.sweep({"size": [1]})
    assert str(refused.value) == f"sweep: 'size' is not one of {', '.join(names)}"
    # A setting of words takes those of its option's value, and no other.
    for name, value in usage:
        if "|" in value:
            words = value.split("|")
            with pytest.raises(ValueError, match=f"^{name}: expected one of {', '.join(words)}, got 'x'$"):
                zantroc.calculation(**{name: "x"})


def test_a_sweep_takes_as_many_combinations_as_zantroc_sweep(run_sweep):
    # 256 values on each of three settings: more combinations than either takes.
    axes = {"rp_dm": range(256), "he3": range(256), "nd_min": range(256)}
    with pytest.raises(ValueError, match=r"^sweep: too many combinations: 16777216 \(at most (\d+)\)$") as refused:
        zantroc.sweep(axes)
    program = run_sweep("--sweep", "rp-dm=0:255", "--sweep", "he3=0:255", "--sweep", "nd-min=0:255")
    assert program.returncode == 2
    cap = re.search(r"too many combinations: 16777216 \(at most (\d+)\)", program.stderr.decode()).group(1)
    assert str(refused.value).endswith(f"(at most {cap})")


def test_the_bounds_by_name_are_the_pairs():
    by_name = zantroc.calculation(nd_min=13, nd_max=14, einj_min=60, einj_max=61, rp_dm=40)
    by_pair = zantroc.calculation(nd=(13, 14), einj=(60, 61), rp_dm=40)
    assert by_name.console == by_pair.console
    assert by_name.settings == by_pair.settings
    with pytest.raises(ValueError, match="'nd_min' is given twice"):
        zantroc.calculation(nd=(13, 14), nd_min=13)
    # One bound alone keeps the other's start-up value.
    assert zantroc.calculation(nd_min=21).settings["nd"] == (21, 20)


def test_a_pair_needs_both_steps():
    with pytest.raises(TypeError, match="needs the pair's steps n"):
        zantroc.operating_point(15)
