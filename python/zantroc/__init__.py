"""Zantroc from Python: the operating-point solver and the Calculation of the
D-D reactor, with NumPy arrays.

    import zantroc
    run = zantroc.calculation()          # the default run of zantroc-cli
    print(run.best["Q"])
    run.grid["Q"]                        # Q over the scan, NaN where not solved

Errors that end a run raise zantroc.RunError (its message the run's own text,
its kind "range", "floating-point" or "I/O"); arguments of the wrong type or
shape raise ValueError. A run releases the GIL while it computes and stops on
KeyboardInterrupt (Ctrl-C) with none of its threads left running.
"""

import itertools
import operator

import numpy as _np

from . import _zantroc
from ._zantroc import OperatingPoint, RunError

__all__ = ["operating_point", "calculation", "sweep", "Calculation", "Table", "OperatingPoint", "RunError",
           "FIELDS", "SIZING"]

# The 14 fields of a solved point, in the order of zantroc-cli --csv.
FIELDS = _zantroc.FIELDS
# The report's derived quantities of the best point.
SIZING = _zantroc.SIZING

_CONFIGURATIONS = ("WR", "SP")
_SCALINGS = ("Kovrizhnikh", "Bohm")
_INT32 = (-2**31, 2**31 - 1)


def _whole(name, value):
    """A whole number as a box holds one (32-bit signed), else ValueError."""
    if isinstance(value, bool):
        raise ValueError(f"{name}: expected a whole number, got {value!r}")
    try:
        v = operator.index(value)
    except TypeError:
        raise ValueError(f"{name}: expected a whole number, got {value!r}") from None
    if not _INT32[0] <= v <= _INT32[1]:
        raise ValueError(f"{name}: {v} is not a 32-bit whole number")
    return v


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise ValueError(f"{name}: expected a real number, got {value!r}")
    return float(value)


def _choice(name, value, allowed):
    if not isinstance(value, str) or value not in allowed:
        raise ValueError(f"{name}: expected one of {', '.join(allowed)}, got {value!r}")
    return value


def _bounds(name, value):
    """A (min, max) pair of whole numbers, else ValueError."""
    if isinstance(value, (str, bytes)):
        raise ValueError(f"{name}: expected (min, max), got {value!r}")
    try:
        items = list(value)
    except TypeError:
        raise ValueError(f"{name}: expected (min, max), got {value!r}") from None
    if len(items) != 2:
        raise ValueError(f"{name}: expected (min, max), got {len(items)} values")
    return _whole(f"{name}[0]", items[0]), _whole(f"{name}[1]", items[1])


class Table(dict):
    """Columns of equal shape by name (a dict of NumPy arrays)."""

    def to_pandas(self):
        """A pandas DataFrame, one row per element in order (needs pandas)."""
        import pandas
        return pandas.DataFrame({k: _np.ravel(v) for k, v in self.items()})


def operating_point(nD, E_inj, configuration="WR", bohm=False, Rp=4.5, He3_ratio=0.0, B=5.0):
    """The solver for one point: nD in m^-3, E_inj as the solver takes it (10 eV).

    Returns an OperatingPoint: solved, outcome (as zantroc-cli --csv names it:
    admitted, over_limit, slowing_down, pfusion_bis, not_converged, failed),
    detail, failure_line (the console line of a failure, or None), evaluations,
    and the 14 fields (NaN when not solved).
    """
    if not isinstance(bohm, (bool, _np.bool_)):
        raise ValueError(f"bohm: expected True or False, got {bohm!r}")
    return _zantroc.operating_point(_real("nD", nD), _real("E_inj", E_inj),
                                    _choice("configuration", configuration, _CONFIGURATIONS), bool(bohm),
                                    _real("Rp", Rp), _real("He3_ratio", He3_ratio), _real("B", B))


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
    """

    def __init__(self, raw):
        self.console = raw["console"]
        self.settings = raw["settings"]
        self.best = raw["best"]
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


def calculation(rp_dm=45, configuration=None, scaling=None, nd=(10, 20), einj=None, he3=0, jobs=0,
                progress=None):
    """One Calculation, with the settings built exactly as zantroc-cli builds them.

    From the start-up settings (Rp 45 dm, WR, Kovrizhnikh, nD 10 to 20, E_inj 15
    to 70, He3 0): configuration, when given, is selected first ("WR" sets E_inj
    to 30..70, "SP" to 250..300), then scaling, then the numbers as if typed
    into the dialog's boxes (rp_dm, he3 and the nd bounds 0..255, the einj
    bounds 0..65535; a value outside raises RunError of kind "range").
    nd and einj are (min, max) pairs (nD in 1e19 m^-3, E_inj in 10 keV);
    einj=None keeps the configuration's range. jobs: threads (0: every core).
    progress: called as progress(done, total) on the calling thread after each
    density.
    """
    if configuration is not None:
        _choice("configuration", configuration, _CONFIGURATIONS)
    if scaling is not None:
        _choice("scaling", scaling, _SCALINGS)
    nd_min, nd_max = _bounds("nd", nd)
    einj_min, einj_max = (None, None) if einj is None else _bounds("einj", einj)
    jobs = _whole("jobs", jobs)
    if jobs < 0:
        raise ValueError(f"jobs: expected 0 or more, got {jobs}")
    if progress is not None and not callable(progress):
        raise ValueError(f"progress: expected a callable or None, got {progress!r}")
    return Calculation(_zantroc.calculation(_whole("rp_dm", rp_dm), configuration, scaling, nd_min, nd_max,
                                            einj_min, einj_max, _whole("he3", he3), jobs, progress))


# The settings a sweep may vary, as zantroc-sweep names them but with
# underscores, in the order the settings are built.
_SWEPT = ("rp_dm", "configuration", "scaling", "nd_min", "nd_max", "einj_min", "einj_max", "he3")
_WORDS = {"configuration": _CONFIGURATIONS, "scaling": _SCALINGS}
# As many combinations as zantroc-sweep takes.
_MAX_COMBINATIONS = 1000000


def _axis(name, values):
    if name not in _SWEPT:
        raise ValueError(f"sweep: {name!r} is not one of {', '.join(_SWEPT)}")
    if isinstance(values, (str, bytes)):
        values = [values] if name in _WORDS else values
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
        return [_choice(f"sweep[{name!r}]", v, _WORDS[name]) for v in values]
    return [_whole(f"sweep[{name!r}]", v) for v in values]


def sweep(sweep, jobs=0, progress=None, **fixed):
    """A design study: one Calculation per combination of the swept settings,
    the same rows as zantroc-sweep --csv.

    sweep: a dict from a setting (rp_dm, configuration, scaling, nd_min,
    nd_max, einj_min, einj_max, he3) to its values, for example
    {"rp_dm": range(10, 101, 5), "scaling": ["Kovrizhnikh", "Bohm"]}; the
    combinations are the Cartesian product, the first setting varying slowest.
    fixed: the other settings, as calculation() takes them (rp_dm,
    configuration, scaling, nd, einj, he3) or by the swept names (nd_min, ...);
    a setting not given keeps its start-up value. Each combination's settings are
    built as zantroc-cli builds them from the fixed and swept ones together.
    jobs: threads (0: every core); progress(done, total) is called on the
    calling thread after each combination.

    Returns a Table of arrays, one element per combination in order: a column
    per swept setting (its values), outcome ("solution", "no_solution",
    "error"), edge (the edges of the window the best pair lies on, joined by
    "+" as the CSV writes them; "" when interior), error (the error's text), the best pair n, e, nD, E_inj_keV, Q,
    the 14 fields and the report's quantities (NaN without a solution), and
    the counts pairs, admitted, over_limit, not_solved.
    """
    if not isinstance(sweep, dict) or not sweep:
        raise ValueError(f"sweep: expected a dict of one or more settings to their values, got {sweep!r}")
    axes = [(name, _axis(name, values)) for name, values in sweep.items()]
    base = dict.fromkeys(_SWEPT)
    given = set()
    for name, value in fixed.items():
        if name in ("nd", "einj"):
            targets = (name + "_min", name + "_max")
            values = (None, None) if value is None else _bounds(name, value)
        elif name in _SWEPT:
            targets = (name,)
            if value is None:
                values = (None,)
            elif name in _WORDS:
                values = (_choice(name, value, _WORDS[name]),)
            else:
                values = (_whole(name, value),)
        else:
            raise ValueError(f"sweep: unknown setting {name!r}")
        for target, v in zip(targets, values):
            if target in given:
                raise ValueError(f"sweep: {target!r} is given twice")
            given.add(target)
            base[target] = v
    for name, _ in axes:
        if name in given:
            raise ValueError(f"sweep: {name!r} is both swept and fixed")
    jobs = _whole("jobs", jobs)
    if jobs < 0:
        raise ValueError(f"jobs: expected 0 or more, got {jobs}")
    if progress is not None and not callable(progress):
        raise ValueError(f"progress: expected a callable or None, got {progress!r}")

    count = 1
    for _, values in axes:
        count *= len(values)
    if count > _MAX_COMBINATIONS:
        raise ValueError(f"sweep: too many combinations (at most {_MAX_COMBINATIONS})")
    names = [name for name, _ in axes]
    combinations = list(itertools.product(*[values for _, values in axes]))
    settings = []
    for values in combinations:
        c = dict(base, **dict(zip(names, values)))
        settings.append(tuple(c[k] for k in _SWEPT))
    raw = _zantroc.sweep(settings, jobs, progress)
    rows = Table()
    for k, name in enumerate(names):
        column = [values[k] for values in combinations]
        rows[name] = _np.array(column, dtype=str if name in _WORDS else _np.int64)
    for name, column in raw.items():
        rows[name] = _np.array(column, dtype=str) if isinstance(column, list) else column
    return rows
