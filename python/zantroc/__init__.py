# SPDX-License-Identifier: GPL-3.0-or-later
"""Zantroc from Python: the operating-point solver, the Calculation, the
study and the search of the D-D reactor, with NumPy arrays.

    import zantroc
    run = zantroc.calculation()          # the default run of zantroc-cli
    print(run.best["Q"])
    run.grid["Q"]                        # Q over the scan, NaN where not solved
    zantroc.operating_point(15, 61)      # one pair of that scan
    zantroc.sweep({"rp_dm": range(10, 101, 5)})
    zantroc.optimize({"rp_dm": (30, 39), "nd": (10, 30), "einj": (30, 80)})

The settings are those of zantroc-cli, named as its options in snake case and
in their units: rp_dm (pipe radius, dm), configuration ("WR", "SP"), scaling
("Kovrizhnikh", "Bohm"), nd_min, nd_max (1e19 m^-3), einj_min, einj_max
(10 keV), he3 (thousandths of nD); a pair is its steps n (1e19 m^-3) and e
(10 keV). The model's parameters (the field, the limits of the whole reactor,
the plant's efficiencies and shares, the reactor's shape) are keywords of
operating_point(), calculation(), sweep() and optimize() under the names of
zantroc-cli's options in snake case (field, heat_load_max, ...; PARAMETERS
lists them), each a number or a decimal text that the model reads as
zantroc-cli reads the option's text: a float through its shortest repr, so
field=6.5, field="6.5" and --field 6.5 are the same value to the bit. operating_point_si() is the
solver itself, in the model's units.
FIELDS, SIZING and UNITS give each field's unit ("ratio" for a pure number).

Errors that end a run raise zantroc.RunError (its message the run's own text,
its kind "range", "floating-point" or "I/O"; a setting out of its range also
names the keyword, its value and the range in setting, value and range, and in
a note shown with the message); arguments of the wrong type or
shape raise ValueError; a model parameter of the wrong type raises TypeError,
one the model does not take (not finite, out of its range) ValueError. A run releases the GIL while it computes and stops on
KeyboardInterrupt (Ctrl-C) with none of its threads left running.
"""

import collections
import collections.abc
import inspect
import itertools
import math
import operator
import os
import types

import numpy as _np

from . import _zantroc
from ._zantroc import OperatingPoint, RunError

__all__ = ["operating_point", "operating_points", "operating_point_si", "calculation", "sweep", "uncertainty", "Uncertainty", "optimize", "Optimum", "Front", "read_input", "write_input", "Calculation", "Table", "OperatingPoint",
           "RunError", "FIELDS", "SIZING", "UNITS", "PARAMETERS", "__version__"]

__version__ = _zantroc.__version__

# The 14 fields of a solved point and their units, in the order of
# zantroc-cli --csv.
FIELDS = types.MappingProxyType(dict(_zantroc.FIELDS))
# The report's derived quantities of the best point and their units.
SIZING = types.MappingProxyType(dict(_zantroc.SIZING))
# The unit of every numeric column of the results (settings, pairs, Q, the
# point, the plant, the counts).
UNITS = types.MappingProxyType(dict(_zantroc.UNITS))

Parameter = collections.namedtuple("Parameter", "name option unit quantity default range")
Parameter.__doc__ = """A model parameter: its keyword, zantroc-cli's option (without the dashes),
its unit ("" for a pure number), what it is, its default as a decimal text
and the values it takes."""
# The model's parameters by keyword, in the order of the model's table.
PARAMETERS = types.MappingProxyType({p[0]: Parameter(*p) for p in _zantroc.PARAMETERS})
_PARAMETER_INDEX = {name: k for k, name in enumerate(PARAMETERS)}


def _with_units(names):
    """'E_equi (eV), Beta, ...': the names with their units, a pure number
    bare, in lines for a docstring."""
    items = [n if UNITS.get(n, "ratio") == "ratio" else f"{n} ({UNITS[n]})" for n in names]
    lines = [""]
    for k, item in enumerate(items):
        item += "," if k + 1 < len(items) else "."
        if lines[-1] and len(lines[-1]) + 1 + len(item) > 72:
            lines.append("")
        lines[-1] += (" " if lines[-1] else "") + item
    return "\n    ".join(lines)


# The keywords of the solver's own call, and what the settings call them.
_OLD_NAMES = {
    "nD": "n (the density step, 1e19 m^-3) or nd_min and nd_max",
    "E_inj": "e (the energy step, 10 keV) or einj_min and einj_max",
    "Rp": "rp_dm (the pipe radius in dm)",
    "bohm": 'scaling="Bohm" or "Kovrizhnikh"',
    "He3_ratio": "he3 (thousandths of nD)",
    "B": "field (the magnetic field in T)",
}


def _refuse_old_names(function, old):
    """TypeError for keywords that the settings do not take, naming the new ones."""
    for name in old:
        if name in _OLD_NAMES:
            raise TypeError(f"{function}() takes the settings of zantroc-cli: {name!r} is {_OLD_NAMES[name]}; "
                            f"operating_point_si() takes the solver's own arguments (nD in m^-3, E_inj in 10 eV, "
                            f"Rp in m, B in T)")
        raise TypeError(f"{function}() got an unexpected keyword argument {name!r}")

# The eight settings, named as zantroc-cli's options in snake case, in the
# order of the settings table (zantroc-cli's help), and the words of those
# that take words; the most combinations a sweep takes, as zantroc-sweep.
_SWEPT = tuple(name for name, _ in _zantroc.SETTINGS)
_WORDS = {name: words for name, words in _zantroc.SETTINGS if words}
_CONFIGURATIONS = _WORDS["configuration"]
_SCALINGS = _WORDS["scaling"]
_MAX_COMBINATIONS = _zantroc.MAX_COMBINATIONS
_INT32 = (-2**31, 2**31 - 1)


def _whole(name, value, hint=""):
    """A whole number as a box holds one (32-bit signed), else ValueError."""
    if isinstance(value, bool):
        raise ValueError(f"{name}: expected a whole number, got {value!r}{hint}")
    try:
        v = operator.index(value)
    except TypeError:
        raise ValueError(f"{name}: expected a whole number, got {value!r}{hint}") from None
    if not _INT32[0] <= v <= _INT32[1]:
        raise ValueError(f"{name}: {v} is not a 32-bit whole number")
    return v


def _real(name, value, unit):
    """A finite real of 0 or more, else ValueError: the model takes no
    negative density, energy, radius, field or He3 fraction."""
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise ValueError(f"{name}: expected a real number, got {value!r}")
    try:
        v = float(value)
    except OverflowError:
        raise ValueError(f"{name}: {value!r} is too large for a double") from None
    if not _np.isfinite(v):
        raise ValueError(f"{name}: expected a finite number, got {v!r}")
    if v < 0:
        raise ValueError(f"{name}: expected 0 {unit} or more, got {v!r}")
    return v


def _choice(name, value, allowed):
    if not isinstance(value, str) or value not in allowed:
        raise ValueError(f"{name}: expected one of {', '.join(allowed)}, got {value!r}")
    return value


def _bounds(name, value):
    """A (min, max) pair of whole numbers, else ValueError: a sequence (a
    tuple, a list, a range, an array), never a mapping, a set or a text."""
    if isinstance(value, (str, bytes, collections.abc.Mapping, collections.abc.Set)) or not isinstance(
            value, (collections.abc.Sequence, _np.ndarray)):
        raise ValueError(f"{name}: expected (min, max), got {value!r}")
    items = list(value)
    if len(items) != 2:
        raise ValueError(f"{name}: expected (min, max), got {len(items)} values")
    return _whole(f"{name}[0]", items[0]), _whole(f"{name}[1]", items[1])


def _parameter_text(label, name, value):
    """The decimal text that the model reads for parameter `name`, as
    zantroc-cli would be given it, and whether it is the default's value:
    an int in decimal, a float through its shortest repr, a text as it is.
    TypeError for another type, ValueError for a value the model does not
    take; both name the parameter and its range."""
    p = PARAMETERS[name]
    wanted = f"{p.range}{', ' + p.unit if p.unit else ''} (default {p.default})"
    kinds = f"an int, a float or a decimal text, {wanted}"
    if isinstance(value, str):
        text = value
    elif isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{label}: expected {kinds}, got {value!r}")
    elif isinstance(value, (float, _np.floating)):
        v = float(value)
        if not math.isfinite(v):
            raise ValueError(f"{label}: {value!r} is not finite: expected {wanted}")
        text = repr(v)
    elif isinstance(value, (int, _np.integer)):
        try:
            text = str(int(value))
        except ValueError:  # more digits than Python turns into text
            raise ValueError(f"{label}: the number is too large: expected {wanted}") from None
    else:
        raise TypeError(f"{label}: expected {kinds}, got {value!r}")
    is_default = _zantroc.parameter_check(_PARAMETER_INDEX[name], text)
    if is_default is None:
        raise ValueError(f"{label}: {value!r} is not {wanted}")
    return text, is_default


def _take_parameters(options):
    """The model's parameters taken out of the keywords `options`: the decimal
    text of each one given (not None) by keyword, in the order of PARAMETERS."""
    texts = {}
    for name in [n for n in options if n in _PARAMETER_INDEX]:
        value = options.pop(name)
        if value is not None:
            texts[name] = _parameter_text(name, name, value)[0]
    return {name: texts[name] for name in PARAMETERS if name in texts}


def _parameter_lines():
    """The model's parameters as a docstring lists them."""
    lines = []
    for name, p in PARAMETERS.items():
        unit = f", {p.unit}" if p.unit else ""
        lines.append(f"{name}: {p.quantity}{unit} (default {p.default}; {p.range.replace('a decimal number ', '')})")
    return "\n    ".join(lines)


def _with_parameter_keywords(function):
    """Shows the model's parameters in the signature of `function` as
    keyword-only arguments (None: the model's value), before its **keywords,
    which the function takes them through."""
    signature = inspect.signature(function)
    items = list(signature.parameters.values())
    tail = [q for q in items if q.kind is inspect.Parameter.VAR_KEYWORD]
    head = [q for q in items if q.kind is not inspect.Parameter.VAR_KEYWORD]
    keywords = [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=None) for name in PARAMETERS]
    function.__signature__ = signature.replace(parameters=head + keywords + tail)
    return function


class Table(dict):
    """Columns of equal shape by name (a dict of NumPy arrays)."""

    def to_pandas(self):
        """A pandas DataFrame, one row per element in order (needs pandas)."""
        import pandas
        return pandas.DataFrame({k: _np.ravel(v) for k, v in self.items()})


def _point_settings(rp_dm, configuration, scaling, he3):
    if configuration is not None:
        _choice("configuration", configuration, _CONFIGURATIONS)
    if scaling is not None:
        _choice("scaling", scaling, _SCALINGS)
    return {"rp_dm": _whole("rp_dm", rp_dm), "configuration": configuration, "scaling": scaling,
            "he3": _whole("he3", he3)}


def operating_point(n=None, e=None, rp_dm=45, configuration=None, scaling=None, he3=0, **old):
    """One pair of a scan, solved as the Calculation solves it: n the density
    step (1e19 m^-3), e the energy step (10 keV), and the settings as
    calculation() takes them (rp_dm in dm, configuration, scaling, he3 in
    thousandths of nD; not given: the start-up settings, Rp 45 dm, WR,
    Kovrizhnikh, no He3) and the model's parameters (listed below; not given:
    the model's values), the limits of the whole reactor deciding the outcome.
    n and e are taken as the nd and einj boxes take their numbers (0..255 and
    0..65535, else RunError of kind "range").

    Returns an OperatingPoint: solved, outcome (as zantroc-cli --csv names it:
    admitted, over_limit, slowing_down, pfusion_bis, not_converged, failed),
    detail, failure_line (the console line of a failure, or None), evaluations,
    and the 14 fields (NaN when not solved).
    """
    parameters = _take_parameters(old)
    if old:
        _refuse_old_names("operating_point", old)
    if n is None or e is None:
        raise TypeError("operating_point() needs the pair's steps n (1e19 m^-3) and e (10 keV)")
    hint = "; operating_point_si() takes nD in m^-3 and E_inj in 10 eV"
    settings = _point_settings(rp_dm, configuration, scaling, he3)
    return _zantroc.operating_point(_whole("n", n, hint), _whole("e", e, hint), **settings, **parameters)


def _steps(name, values):
    """An array of whole numbers as a box holds them (32-bit signed), else
    ValueError."""
    a = _np.asarray(values)
    if a.dtype == bool or a.dtype.kind not in "iu":
        if a.size == 0 and a.dtype.kind == "f":
            a = a.astype(_np.int64)
        else:
            raise ValueError(f"{name}: expected whole numbers (an integer array), got {a.dtype} {values!r:.80}")
    if a.size and (a.min() < _INT32[0] or a.max() > _INT32[1]):
        bad = a.min() if a.min() < _INT32[0] else a.max()
        raise ValueError(f"{name}: {bad} is not a 32-bit whole number")
    return a


def operating_points(n=None, e=None, rp_dm=45, configuration=None, scaling=None, he3=0, jobs=0, **old):
    """Many pairs of one set of settings at once: n and e arrays (or numbers)
    of density and energy steps, broadcast together as NumPy broadcasts them,
    each pair solved as operating_point(n, e, ...) solves it, to the bit,
    but on the pool's threads with their lanes, as a Calculation solves its
    scan (jobs: threads, 0: every core). The settings and the model's
    parameters are operating_point()'s. A step out of its box's range raises
    the RunError operating_point raises for it; a point that ends in an
    arithmetic error raises, for the first such pair in order, operating_point's
    RunError.

    Returns a Table of arrays of the broadcast shape: n, e, solved, outcome,
    detail, failure_line (None where no failure), evaluations and the 14
    fields (NaN where not solved).
    """
    parameters = _take_parameters(old)
    if old:
        _refuse_old_names("operating_points", old)
    if n is None or e is None:
        raise TypeError("operating_points() needs the pairs' steps n (1e19 m^-3) and e (10 keV)")
    steps_n, steps_e = _np.broadcast_arrays(_steps("n", n), _steps("e", e))
    settings = _point_settings(rp_dm, configuration, scaling, he3)
    jobs = _jobs_of(jobs)
    flat_n = _np.ascontiguousarray(steps_n, dtype=_np.int32).ravel()
    flat_e = _np.ascontiguousarray(steps_e, dtype=_np.int32).ravel()
    columns = _zantroc.operating_points(flat_n, flat_e, jobs, **settings, **parameters)
    shape = steps_n.shape
    table = Table(n=flat_n.astype(_np.int64).reshape(shape), e=flat_e.astype(_np.int64).reshape(shape))
    for name, column in columns.items():
        if isinstance(column, list):
            column = _np.array(column, dtype=object) if column else _np.empty(0, dtype=object)
        table[name] = column.reshape(shape)
    return table


def operating_point_si(nD, E_inj, configuration=_CONFIGURATIONS[0], bohm=False, Rp=4.5, He3_ratio=0.0, B=5.0):
    """The solver itself for one point, with its own arguments: nD in m^-3,
    E_inj as the solver takes it (10 eV: the scan passes e x 1000), Rp in m,
    B in T, He3_ratio a fraction of nD, bohm True for the Bohm scaling.

    Each is a finite number of 0 or more (ValueError otherwise): the model
    squares Rp and B in its confinement times but not in its wall loads or
    radiation, so a negative radius or field would give negative loads that
    pass every limit. A radius or field of 0 is the model's floating-point
    error (RunError), as zantroc-cli --rp-dm 0 is.

    Returns an OperatingPoint, as operating_point() does.
    """
    if not isinstance(bohm, (bool, _np.bool_)):
        raise ValueError(f"bohm: expected True or False, got {bohm!r}")
    return _zantroc.operating_point_si(_real("nD", nD, "m^-3"), _real("E_inj", E_inj, "x 10 eV"),
                                       _choice("configuration", configuration, _CONFIGURATIONS), bool(bohm),
                                       _real("Rp", Rp, "m"), _real("He3_ratio", He3_ratio, "(a fraction)"),
                                       _real("B", B, "T"))


class Calculation:
    """One finished Calculation.

    console: the exact text the console shows (CR LF line ends).
    settings: the run settings the run read.
    best: the best point and the report's derived quantities (a dict), or None;
      best["edge"] is a tuple of the edges of the window that the best point
      lies on ("nd-min", "nd-max", "einj-min", "einj-max"), () when interior.
    grid: a Table of arrays of shape (densities, energies), element [i, j] the
      pair (nd[0] + i, einj[0] + j): n, e, nD, E_inj_keV, outcome, detail, Q and
      the 14 fields, NaN where not solved (Q also where over a limit without a
      finite quotient).
    notes: what zantroc-cli says of the straight pipes on standard error, in
      its order: a scaling given for them ("the straight pipes' model uses no
      scaling"), a best point over a limit of the whole reactor ("the
      straight pipes' model applies no wall-load or beta limit; SHP 1.97e7
      W/m^2 > 2e6").
    """

    def __init__(self, raw):
        self.console = raw["console"]
        self.settings = raw["settings"]
        self.best = raw["best"]
        self.notes = list(raw["notes"])
        shape = raw["shape"]
        grid = Table()
        for name, column in raw["grid"].items():
            if isinstance(column, list):
                column = _np.array(column, dtype=str) if column else _np.zeros(0, dtype="<U1")
            grid[name] = column.reshape(shape)
        self.grid = grid

    def __repr__(self):
        q = "no solution" if self.best is None else f"Q={self.best['Q']!r}"
        return f"<zantroc.Calculation {self.grid['Q'].shape} {q}>"


def _settings_given(function, given):
    """The eight settings (None: not given) from the keywords of calculation()
    and of sweep()'s fixed settings: the eight by name, or nd and einj as
    (min, max) pairs."""
    base = dict.fromkeys(_SWEPT)
    taken = set()
    for name, value in given.items():
        if value is None:
            continue
        if name in ("nd", "einj"):
            targets = (name + "_min", name + "_max")
            values = _bounds(name, value)
        elif name in _WORDS:
            targets, values = (name,), (_choice(name, value, _WORDS[name]),)
        else:
            targets, values = (name,), (_whole(name, value),)
        for target, v in zip(targets, values):
            if target in taken:
                raise ValueError(f"{function}: {target!r} is given twice")
            taken.add(target)
            base[target] = v
    return base, taken


def _jobs_of(jobs):
    """The threads asked for: 0 (one a core) or more."""
    jobs = _whole("jobs", jobs)
    if jobs < 0:
        raise ValueError(f"jobs: expected 0 or more, got {jobs}")
    return jobs


def _jobs_and_progress(jobs, progress):
    """The threads asked for, with the progress callback checked."""
    jobs = _jobs_of(jobs)
    if progress is not None and not callable(progress):
        raise ValueError(f"progress: expected a callable or None, got {progress!r}")
    return jobs


def _fixed_settings(function, fixed):
    """The fixed settings given by keyword to a study (the model parameters
    already taken out): the former names refused, any other unknown name
    refused, then as _settings_given."""
    old = {name: fixed.pop(name) for name in list(fixed) if name in _OLD_NAMES}
    if old:
        _refuse_old_names(function, old)
    for name in fixed:
        if name not in _SWEPT and name not in ("nd", "einj"):
            raise ValueError(f"{function}: unknown setting {name!r}")
    return _settings_given(function, fixed)


def calculation(rp_dm=45, configuration=None, scaling=None, nd=None, einj=None, he3=0, jobs=0, progress=None,
                *, nd_min=None, nd_max=None, einj_min=None, einj_max=None, **old):
    """One Calculation, with the settings built exactly as zantroc-cli builds them.

    From the start-up settings (Rp 45 dm, WR, Kovrizhnikh, nD 10 to 20, E_inj 15
    to 70, He3 0): configuration, when given, is selected first ("WR" sets E_inj
    to 30..70, "SP" to 250..300), then scaling, then the numbers as if typed
    into the dialog's boxes (rp_dm in dm, he3 in thousandths of nD and the nD
    bounds 0..255, the E_inj bounds 0..65535; a value outside raises RunError
    of kind "range"). The bounds are nd_min, nd_max (1e19 m^-3), einj_min,
    einj_max (10 keV), or the pairs nd=(min, max) and einj=(min, max); a bound
    not given keeps its start-up value (E_inj: the configuration's range).
    The model's parameters (listed below) are given to the model as
    zantroc-cli's options give them; not given, they keep the model's values.
    jobs: threads (0: every core). progress: called as progress(done, total)
    on the calling thread after each density.
    """
    parameters = _take_parameters(old)
    if old:
        _refuse_old_names("calculation", old)
    values, _ = _settings_given("calculation", {
        "rp_dm": _whole("rp_dm", rp_dm), "he3": _whole("he3", he3), "configuration": configuration,
        "scaling": scaling, "nd": nd, "einj": einj, "nd_min": nd_min, "nd_max": nd_max, "einj_min": einj_min, "einj_max": einj_max})
    jobs = _jobs_and_progress(jobs, progress)
    return Calculation(_zantroc.calculation(jobs, progress, **values, **parameters))



def _axis(name, values):
    if name not in _SWEPT and name not in PARAMETERS:
        raise ValueError(f"sweep: {name!r} is not one of {', '.join([*_SWEPT, *PARAMETERS])}")
    if name in PARAMETERS and (isinstance(values, (str, bytes)) or not isinstance(values, collections.abc.Iterable)):
        raise ValueError(f"sweep[{name!r}]: expected a list of values, got {values!r}")
    if isinstance(values, (str, bytes)):
        if name not in _WORDS:
            raise ValueError(f"sweep[{name!r}]: expected whole numbers, got {values!r}")
        values = [values]
    if isinstance(values, (collections.abc.Mapping, collections.abc.Set)):
        raise ValueError(f"sweep[{name!r}]: expected values in order (a list, a range), got {values!r}")
    try:
        if len(values) > _MAX_COMBINATIONS:
            raise ValueError(f"sweep[{name!r}]: too many values (at most {_MAX_COMBINATIONS})")
    except TypeError:
        pass  # no length: counted below
    try:
        values = list(itertools.islice(values, _MAX_COMBINATIONS + 1))
    except TypeError:
        raise ValueError(f"sweep[{name!r}]: expected a sequence of values, got {values!r}") from None
    if not values:
        raise ValueError(f"sweep[{name!r}]: no value")
    if len(values) > _MAX_COMBINATIONS:
        raise ValueError(f"sweep[{name!r}]: too many values (at most {_MAX_COMBINATIONS})")
    if name in _WORDS:
        taken = [_choice(f"sweep[{name!r}]", v, _WORDS[name]) for v in values]
    elif name in PARAMETERS:
        taken = [_parameter_text(f"sweep[{name!r}]", name, v)[0] for v in values]
    else:
        taken = [_whole(f"sweep[{name!r}]", v) for v in values]
    option = PARAMETERS[name].option if name in PARAMETERS else name.replace("_", "-")
    repeat = _zantroc.repeated_value(option, [str(v) for v in taken])
    if repeat is not None:
        raise ValueError(f"sweep[{name!r}]: {values!r} {repeat}")
    return taken


def sweep(sweep, jobs=0, progress=None, **fixed):
    """A design study: one Calculation per combination of the swept settings,
    the same rows as zantroc-sweep --csv.

    sweep: a dict from a setting (rp_dm, configuration, scaling, nd_min,
    nd_max, einj_min, einj_max, he3, or a model parameter listed below) to
    its values, for example {"rp_dm": range(10, 101, 5), "scaling":
    ["Kovrizhnikh", "Bohm"], "field": [5, 6.5, 8]}; the combinations are the
    Cartesian product, the first setting varying slowest.
    fixed: the other settings, as calculation() takes them (rp_dm,
    configuration, scaling, nd, einj, he3) or by the swept names (nd_min, ...),
    and the model's parameters; a setting not given keeps its start-up value,
    a parameter the model's. Each combination's settings are
    built as zantroc-cli builds them from the fixed and swept ones together.
    jobs: threads (0: every core); progress(done, total) is called on the
    calling thread after each combination.

    Returns a Table of arrays, one element per combination in order: a column
    per swept setting (its values; a parameter's as floats), then one per
    parameter fixed at another value than its default, as zantroc-sweep --csv
    has them, outcome ("solution", "no_solution",
    "error"), edge (the edges of the window the best pair lies on, joined by
    "+" as the CSV writes them; "" when interior), error (the error's text), the best pair n, e, nD, E_inj_keV, Q,
    the 14 fields and the report's quantities (NaN without a solution), and
    the counts pairs, admitted, over_limit, not_solved. The Table's notes are
    what zantroc-sweep says of the straight pipes on standard error, in its
    order: a scaling given where a combination is of the straight pipes, the
    first combination whose best point is over a limit of the whole reactor
    (as Calculation.notes words them).
    """
    if not isinstance(sweep, dict) or not sweep:
        raise ValueError(f"sweep: expected a dict of one or more settings to their values, got {sweep!r}")
    axes = [(name, _axis(name, values)) for name, values in sweep.items()]
    for name, _ in axes:
        if name in PARAMETERS and fixed.get(name) is not None:
            raise ValueError(f"sweep: {name!r} is both swept and fixed")
    parameters = _take_parameters(fixed)
    # A parameter fixed off its default is a column of its own, after the
    # swept ones: the rows say what was assumed.
    for name, text in parameters.items():
        if not _zantroc.parameter_check(_PARAMETER_INDEX[name], text):
            axes.append((name, [text]))
    base, given = _fixed_settings("sweep", fixed)
    for name, _ in axes:
        if name in given:
            raise ValueError(f"sweep: {name!r} is both swept and fixed")
    jobs = _jobs_and_progress(jobs, progress)

    count = 1
    for _, values in axes:
        count *= len(values)
    if count > _MAX_COMBINATIONS:
        raise ValueError(f"sweep: too many combinations: {count} (at most {_MAX_COMBINATIONS})")
    names = [name for name, _ in axes]
    combinations = list(itertools.product(*[values for _, values in axes]))
    settings = []
    for values in combinations:
        settings.append({**base, **parameters, **dict(zip(names, values))})
    raw = _zantroc.sweep(settings, jobs, progress)
    rows = Table()
    rows.notes = list(raw.pop("notes"))
    for k, name in enumerate(names):
        column = [values[k] for values in combinations]
        if name in PARAMETERS:
            rows[name] = _np.array([float(v) for v in column], dtype=_np.float64)
        else:
            rows[name] = _np.array(column, dtype=str if name in _WORDS else _np.int64)
    for name, column in raw.items():
        rows[name] = _np.array(column, dtype=str) if isinstance(column, list) else column
    return rows



class Uncertainty:
    """What uncertainty() found: lines (the summary zantroc-uncertainty
    prints, one string a line), summary (per output: unit, count, mean, sd,
    q05, q50, q95 over the samples with an admitted point), pays
    (P(Pe_plant > 0) and its 95 % Wilson interval), no_solution and errors
    (samples without an admitted point, of those summarised), indices (per
    output that spreads, per parameter: S, S_low, S_high, T, T_low, T_high),
    notes (what zantroc-uncertainty says of the indices on standard error:
    those that rest on too few design rows, those outside 0 to 1 beyond
    their intervals) and rows (a Table, one element per evaluation: each
    uncertain parameter's value, then the columns of sweep())."""

    def __init__(self, raw, names):
        self.lines = list(raw["lines"])
        self.summary = {k: dict(v) for k, v in raw["quantities"].items()}
        self.pays = tuple(raw["pays"])
        self.no_solution = raw["no_solution"]
        self.errors = raw["errors"]
        self.notes = list(raw["notes"])
        self.indices = {k: {p.replace("-", "_"): tuple(x) for p, x in v.items()} for k, v in raw["indices"].items()}
        rows = Table()
        if raw["matrix"]:
            rows["matrix"] = _np.array(raw["matrix"], dtype=str)
        for option, texts in raw["values"].items():
            rows[names[option]] = _np.array([float(t) for t in texts], dtype=_np.float64)
        for name, column in raw["rows"].items():
            rows[name] = _np.array(column, dtype=str) if isinstance(column, list) else column
        self.rows = rows
        # The values as the CSV writes them: zantroc-cli given these runs
        # the row again.
        self.texts = {names[option]: list(texts) for option, texts in raw["values"].items()}

    def to_pandas(self):
        """The rows as a pandas DataFrame."""
        return self.rows.to_pandas()


def uncertainty(uncertain, samples=1024, seed=1, sampling="sobol", sensitivity=False, at_pair=None, jobs=0,
                progress=None, **fixed):
    """An uncertain design, as zantroc-uncertainty runs it, to the same bits.

    uncertain: a dict from a model parameter (listed below) to its
    distribution as text: "uniform(A,B)", "normal(MEAN,SD)",
    "lognormal(MEDIAN,FACTOR)" or "triangular(A,MODE,B)".
    samples, seed, sampling ("sobol" or "random"), sensitivity (Sobol'
    indices from a Saltelli design of samples x (k + 2) evaluations),
    at_pair ((n, e): every sample at that one pair; None: the point of the
    best Q in each sample's window), jobs and progress as sweep() takes
    them; fixed: the other settings and parameters as sweep() takes them.

    Returns an Uncertainty.
    """
    if not isinstance(uncertain, dict) or not uncertain:
        raise ValueError(f"uncertainty: expected a dict of one or more model parameters to distributions, got {uncertain!r}")
    names = {}
    texts = []
    for name, dist in uncertain.items():
        if name not in _PARAMETER_INDEX:
            raise ValueError(f"uncertainty: {name!r} is not a model parameter")
        if fixed.get(name) is not None:
            raise ValueError(f"uncertainty: {name!r} is both uncertain and fixed")
        if not isinstance(dist, str):
            raise ValueError(f"uncertainty: the distribution of {name!r} is a text such as 'uniform(0.3,0.45)', got {dist!r}")
        option = PARAMETERS[name].option
        names[option] = name
        texts.append(option + "=" + dist)
    _choice("sampling", sampling, ("sobol", "random"))
    samples = _whole("samples", samples)
    if not 2 <= samples <= 1 << 20:
        raise ValueError(f"samples: expected 2 to {1 << 20}, got {samples}")
    seed = _whole("seed", seed)
    if seed < 0:
        raise ValueError(f"seed: expected 0 or more, got {seed}")
    if at_pair is not None:
        n, e = at_pair
        at_pair = (_whole("at_pair", n), _whole("at_pair", e))
        for name in ("nd", "einj", "nd_min", "nd_max", "einj_min", "einj_max"):
            if fixed.get(name) is not None:
                raise ValueError(f"uncertainty: at_pair replaces the window; {name!r} is given too")
    parameters = _take_parameters(fixed)
    base, _ = _fixed_settings("uncertainty", fixed)
    jobs = _jobs_and_progress(jobs, progress)
    raw = _zantroc.uncertainty({**base, **parameters}, texts, samples, seed, sampling, at_pair, bool(sensitivity),
                               jobs, progress)
    return Uncertainty(raw, names)


class Optimum:
    """What optimize() found with one objective, as zantroc-optimize prints it.

    found: whether a point counts (solved, admitted by the limits, Q above 0
      and meeting every requirement); zantroc-optimize exits 3 when none does.
    console: zantroc-optimize's standard output, to the byte (CR LF line
      ends): the Optimum: and Search: lines and zantroc-cli's lines for the
      optimum's single pair; or "No point meets the requirements" and the
      closest point's line, or "No admitted point in the domain".
    point: the optimum as the Optimum: line gives it ("configuration=WR
      scaling=Kovrizhnikh rp-dm=39 he3=0 nd=17 einj=49"), or None.
    value: the objective's value there, in the quantity's unit, or None.
    settings: the optimum's settings as calculation() takes them (its single
      pair as the window), so that calculation(**settings) is its report;
      None when no point counts.
    best: the optimum's report, as calculation().best gives it, or None.
    search: the Search: line's numbers: evaluated, size (the domain's
      points), exhaustive, starts, rounds, local_maximum (every neighbour of
      the optimum evaluated and none better), local_maxima (met), other (the
      best of the other local maxima: value, point, settings; or None) and
      line (the Search: line, or None).
    closest: when no point counts, the admitted point that came closest to
      the requirements (point, settings, and values: each requirement's
      quantity there), or None (then no point was admitted).
    notes: what zantroc-optimize says on standard error, in its order: a
      scaling given for the straight pipes ("the straight pipes' model uses
      no scaling"), a domain whose every point would take over an hour (also
      warned of, a UserWarning, as soon as the first round has measured its
      pace, so that Ctrl-C may end the search), a best plant that loses
      power ("no plant of the domain pays: the best Pe_plant is -6 MW"), an
      optimum of the straight pipes over a limit of the whole reactor.
    rows: every evaluated point in the order of evaluation, a Table: round,
      the varied settings (a model parameter's values as floats, as sweep()
      gives them), then sweep()'s columns of the point's one-pair
      Calculation (n, e, nD and E_inj_keV the point's pair, solved or not),
      and counted.
    """

    def __init__(self, raw):
        self.found = raw["found"]
        self.console = raw["console"]
        self.point = raw.get("point")
        self.value = raw.get("value")
        self.settings = raw.get("settings")
        self.best = raw.get("best")
        self.search = dict(raw["search"])
        self.closest = raw.get("closest")
        self.notes = list(raw["notes"])
        self.rows = _search_rows(raw["rows"])

    def to_pandas(self):
        """The evaluated points as a pandas DataFrame."""
        return self.rows.to_pandas()

    def __repr__(self):
        if not self.found:
            return f"<zantroc.Optimum none of {self.search['evaluated']} points counts>"
        return f"<zantroc.Optimum {self.value!r} at {self.point}>"


class Front:
    """What optimize() found with two objectives: the points that count and
    that no other evaluated point beats on both (a tie on one and better on
    the other beats a point), as zantroc-optimize prints them.

    found: whether a point counts (zantroc-optimize exits 3 when none does).
    console: zantroc-optimize's standard output, to the byte: the Front:
      line and its table, or the lines of a domain where no point counts.
    front: the front's points, ordered by the first objective, a Table of
      the columns of rows.
    rows: every evaluated point in the order of evaluation, as Optimum.rows,
      and front (on the front).
    search: evaluated, size (the domain's points) and exhaustive.
    closest: as Optimum.closest.
    notes: as Optimum.notes, those zantroc-optimize says of a front (the
      scaling of the straight pipes, a long domain).
    """

    def __init__(self, raw):
        self.found = raw["found"]
        self.console = raw["console"]
        self.search = dict(raw["search"])
        self.closest = raw.get("closest")
        self.notes = list(raw["notes"])
        self.rows = _search_rows(raw["rows"])
        on = _np.array(raw["front_rows"], dtype=_np.int64)
        self.front = Table({name: column[on] for name, column in self.rows.items()})

    def to_pandas(self):
        """The front's points as a pandas DataFrame."""
        return self.front.to_pandas()

    def __repr__(self):
        return f"<zantroc.Front {len(self.front['round'])} points of {self.search['evaluated']} evaluated>"


def _search_rows(raw):
    rows = Table()
    for name, column in raw.items():
        rows[name] = _np.array(column, dtype=str) if isinstance(column, list) else column
    return rows


def _vary_text(name, values):
    """zantroc-optimize's --vary NAME=VALUES for one item of vary."""
    option = PARAMETERS[name].option if name in PARAMETERS else name.replace("_", "-")
    if isinstance(values, str):
        return f"{option}={values}"
    if name in PARAMETERS:
        if not isinstance(values, collections.abc.Iterable) or isinstance(values, (bytes, collections.abc.Mapping)):
            raise ValueError(f"vary[{name!r}]: expected a list of values or a text 'A:B:STEP', got {values!r}")
        texts = [_parameter_text(f"vary[{name!r}]", name, v)[0] for v in values]
        return f"{option}={','.join(texts)}"
    if name in _WORDS:
        if not isinstance(values, collections.abc.Iterable) or isinstance(values, (bytes, collections.abc.Mapping)):
            raise ValueError(f"vary[{name!r}]: expected a list of words, got {values!r}")
        return f"{option}={','.join(_choice(f'vary[{name!r}]', v, _WORDS[name]) for v in values)}"
    if isinstance(values, range):
        if values.step != 1 or not values:
            raise ValueError(f"vary[{name!r}]: expected a range of step 1 with a value, got {values!r}")
        return f"{option}={values.start}:{values[-1]}"
    low, high = _bounds(f"vary[{name!r}]", values)
    return f"{option}={low}:{high}"


def _objectives(which, names):
    if names is None:
        return []
    if isinstance(names, str):
        names = (names,)
    if not isinstance(names, (tuple, list)) or not all(isinstance(n, str) for n in names):
        raise ValueError(f"{which}: expected a report quantity's name or a tuple of them, got {names!r}")
    return [(n, which == "maximize") for n in names]


def optimize(vary, maximize=None, minimize=None, require=(), exhaustive=False, jobs=0, progress=None,
             whole_reactor_limits=False, **fixed):
    """The search of zantroc-optimize: the best point of a domain of
    settings, to the same bits and the same optimum as the program.

    vary: a dict from a setting to the values it takes, as --vary takes
    them: rp_dm, he3, nd (the density step n) and einj (the energy step e)
    as (A, B) or range(A, B + 1); configuration and scaling as a list of
    words; a model parameter (listed below) as a list of values or a text
    "A:B:STEP" (its decimal lattice, as zantroc-sweep forms it); any of them
    as the text --vary takes ("30:39"). nd and einj not varied: the window of
    the fixed settings.
    maximize, minimize: the objective, any report quantity (a number column
    of sweep(): Q, Pe_plant, Vreactor, SHP, ...; default maximize="Q"). Two
    of them, maximize=("Q",), minimize=("Vreactor",), ask for the front of the
    two: those of maximize first, then those of minimize, the front ordered
    by the first.
    require: texts as --require takes them, "Pe_plant>=0", "SHP<=1.5MW/m^2",
    "Vreactor<=2e4m^3" (without a unit, the quantity's: W, W/m^2, m^3 ...).
    whole_reactor_limits: count only points within the whole reactor's limits
    (SHP, SNP, Beta), in either configuration (--whole-reactor-limits).
    exhaustive: evaluate every point of the domain (--exhaustive).
    jobs: threads (0: every core); progress(evaluated, size) is called on the
    calling thread as points are evaluated (size: the domain's points).
    fixed: the other settings and the model's parameters, as calculation()
    takes them.

    Returns an Optimum, or a Front for two objectives. A domain where no
    point counts is an Optimum (or a Front) with found False and its closest
    point, as zantroc-optimize's exit status 3; a domain of which every point
    evaluated ends in an error raises RunError, as its status 1 does. A
    setting out of its range raises RunError before anything runs; an option
    the program would refuse raises ValueError with its text.
    """
    if not isinstance(vary, dict):
        raise ValueError(f"vary: expected a dict of settings to their values, got {vary!r}")
    texts = [_vary_text(name, values) for name, values in vary.items()]
    objectives = _objectives("maximize", maximize) + _objectives("minimize", minimize)
    if isinstance(require, str):
        require = [require]
    if not all(isinstance(r, str) for r in require):
        raise ValueError(f"require: expected texts such as 'Pe_plant>=0', got {require!r}")
    parameters = _take_parameters(fixed)
    base, _ = _fixed_settings("optimize", fixed)
    jobs = _jobs_and_progress(jobs, progress)
    given = {name: value for name, value in {**base, **parameters}.items() if value is not None}
    raw = _zantroc.optimize(given, texts, objectives, list(require), bool(whole_reactor_limits), bool(exhaustive),
                            jobs, progress)
    return Front(raw) if len(objectives) == 2 else Optimum(raw)


for _function in (operating_point, calculation, sweep, uncertainty, optimize):
    _function.__doc__ += f"""
    Model parameters:
    {_parameter_lines()}
    """
    _with_parameter_keywords(_function)

operating_point.__doc__ += f"""
    Fields:
    {_with_units(FIELDS)}
    """
operating_point_si.__doc__ += f"""
    Fields:
    {_with_units(FIELDS)}
    """
Calculation.__doc__ += f"""
    Units:
    {_with_units(["n", "e", "nD", "E_inj_keV", "Q", *FIELDS, *SIZING])}
    """
calculation.__doc__ += f"""
    Returns a Calculation. Units:
    {_with_units(["n", "e", "nD", "E_inj_keV", "Q", *FIELDS, *SIZING])}
    """
sweep.__doc__ += f"""
    Units:
    {_with_units([*_SWEPT, "n", "e", "nD", "E_inj_keV", "Q", *FIELDS, *SIZING, "pairs"])}
    """


def read_input(path):
    """The settings of the input file `path` (the TOML file the programs'
    --input read) as keyword arguments for calculation(), sweep() and
    optimize(): the settings by their keywords (whole numbers as ints, words
    as texts), the model's parameters as the decimal texts the file writes,
    so that they are the programs' values to the bit, jobs from [output], a
    [sweep] table as the dict sweep() takes, its first key varying slowest,
    and a [search] table as optimize() takes it: vary (a dict of the varied
    settings: rp_dm, he3, nd and einj as (A, B), configuration and scaling as
    lists of words, a model parameter as its list of texts or its lattice
    "A:B:STEP"), maximize and minimize (a name, or a front's two in the
    same direction as a tuple; a front's maximised objective first, as
    optimize() orders them), require (a list of texts),
    whole_reactor_limits and exhaustive (True when set), so that
    zantroc.optimize(**zantroc.read_input(path)) is zantroc-optimize --input
    path. The other keys of [output] name the programs' files and are left
    out. A bad file raises ValueError with its place: "design.toml:12:5:
    rp-dm = 300 is out of range 0..255", "design.toml:4:1: option --vary:
    'foo' is not rp-dm, he3, ...", as the programs name it."""
    settings = {}
    axes = {}
    vary = {}
    require = []
    for kind, name, value in _zantroc.read_input(os.fspath(path)):
        if kind == "sweep":
            axes[name] = value
        elif kind == "vary":
            vary[name] = value
        elif kind == "require":
            require.append(value)
        elif name in ("maximize", "minimize") and name in settings:
            # A front's two objectives in the same direction.
            settings[name] = (settings[name], value)
        else:
            settings[name] = value
    if axes:
        settings["sweep"] = axes
    if vary:
        settings["vary"] = vary
    if require:
        settings["require"] = require
    return settings


def _search_options(settings):
    """The options of optimize()'s keywords taken out of `settings`, as the
    input file gives them (a flag's value None), checked as optimize()
    checks them."""
    vary = settings.pop("vary", None) or {}
    if not isinstance(vary, dict):
        raise ValueError(f"vary: expected a dict of settings to their values, got {vary!r}")
    texts = [_vary_text(name, values) for name, values in vary.items()]
    objectives = _objectives("maximize", settings.pop("maximize", None)) + \
        _objectives("minimize", settings.pop("minimize", None))
    require = settings.pop("require", ())
    if isinstance(require, str):
        require = [require]
    if not all(isinstance(r, str) for r in require):
        raise ValueError(f"require: expected texts such as 'Pe_plant>=0', got {require!r}")
    _zantroc.check_search(texts, objectives, list(require))
    options = [("vary", t) for t in texts]
    options += [("maximize" if m else "minimize", n) for n, m in objectives]
    options += [("require", r) for r in require]
    for name in ("whole_reactor_limits", "exhaustive"):
        if settings.pop(name, False):
            options.append((name.replace("_", "-"), None))
    return options


def write_input(path, **settings):
    """Writes the input file of `settings`, given as calculation(), sweep()
    and optimize() take them (rp_dm, configuration, scaling, nd, einj or
    their bounds, he3, the model's parameters, jobs, a sweep dict, and
    optimize()'s vary, maximize, minimize, require, whole_reactor_limits and
    exhaustive), which read_input() and the programs' --input read back as
    the same values. ValueError or TypeError for a value those functions
    would refuse."""
    options = []
    axes = settings.pop("sweep", None) or {}
    if not isinstance(axes, dict):
        raise ValueError(f"write_input: sweep: expected a dict of settings to their values, got {axes!r}")
    search = _search_options(settings)
    for name in ("nd", "einj"):
        if settings.get(name) is not None:
            low, high = _bounds(name, settings.pop(name))
            options += [(f"{name}-min", str(low)), (f"{name}-max", str(high))]
        settings.pop(name, None)
    for name, value in settings.items():
        if value is None:
            continue
        option = PARAMETERS[name].option if name in PARAMETERS else name.replace("_", "-")
        if name in PARAMETERS:
            options.append((option, _parameter_text(name, name, value)[0]))
        elif name in _WORDS:
            options.append((option, _choice(name, value, _WORDS[name])))
        elif name in _SWEPT or name == "jobs":
            options.append((option, str(_whole(name, value))))
        else:
            raise ValueError(f"write_input: unknown setting {name!r}")
    for name, values in axes.items():
        option = PARAMETERS[name].option if name in PARAMETERS else name.replace("_", "-")
        texts = [str(v) for v in _axis(name, values)]
        options.append(("sweep", option + "=" + ",".join(texts)))
    options += search
    with open(path, "w", encoding="utf-8") as f:
        f.write(_zantroc.input_text(options))
