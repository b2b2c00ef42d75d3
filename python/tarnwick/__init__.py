"""Tarnwick in Python: the growth of an aggregate in a circular corral.

    >>> import tarnwick
    >>> ds = tarnwick.run(corralradius=50, tinc=1, tmax=1000)
    >>> int(ds.final_area.argmax())          # the offset the window shows
    >>> ds.area.sel(xoffset=10).plot()

run() grows the sweep over nucleation offsets in memory, on the engine's
threads, and returns an xarray.Dataset. Without xarray installed it returns a
RunArrays record of numpy arrays with the same names. read() loads the
window's two data files, study() runs a grid of parameters, limits() and
defaults() give the window's limits and start-up texts.

The geometry of the radii: theta is the direction from the nucleation point,
0 pointing toward the corral centre; the 180 directions cover one half-plane
and the other half is its mirror image (see docs/file-formats.md).
"""

import collections
import itertools
import numbers
import sys

from . import _core

__version__ = _core.__version__
__all__ = ["run", "read", "study", "limits", "defaults", "RunArrays", "DataFileError"]

DataFileError = _core.DataFileError

_FIELDS = _core.fields()
NAMES = tuple(f["name"] for f in _FIELDS)
_VARIABLES = ("radius", "area", "final_area", "weighted_area")
_RESULTS = ("txtmostprob", "txtmarea", "txtm2prob", "txtm2area",
            "best_offset", "best_area", "best_weighted_offset", "best_weighted_area")

RunArrays = collections.namedtuple(
    "RunArrays", "xoffset theta time radius area final_area weighted_area attrs")
RunArrays.__doc__ = ("A run as numpy arrays, returned when xarray is not installed: "
                     "radius[xoffset, theta, time] nm, area[xoffset, time] nm2, "
                     "final_area[xoffset] nm2, weighted_area[xoffset] nm3, attrs a dict.")


def limits():
    """The limits of each parameter, as the window's tooltips give them."""
    return {f["name"]: list(f["limits"]) for f in _FIELDS}


def defaults():
    """The texts the window starts with, by parameter name."""
    return {f["name"]: f["start_up"] for f in _FIELDS}


def _text(name, value):
    if value is None:
        return defaults()[name]
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number or a text, not {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    return repr(float(value))  # the shortest text that reads back the same


def _texts(params):
    unknown = set(params) - set(NAMES)
    if unknown:
        raise TypeError("unknown parameter " + ", ".join(sorted(unknown)))
    return [_text(n, params.get(n)) for n in NAMES]


def _progress_hook(progress, what="offsets"):
    """A callable(done, total), or None; True or None picks a tqdm bar when
    tqdm is installed and someone watches (a terminal or a notebook)."""
    if progress is False:
        return None, None
    if callable(progress):
        return progress, None
    if progress is None:
        watched = sys.stderr is not None and (getattr(sys.stderr, "isatty", lambda: False)()
                                              or "ipykernel" in sys.modules)
        if not watched:
            return None, None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None, None
    bar = tqdm(unit=" " + what, leave=False)

    def hook(done, total):
        bar.total = total
        bar.n = done
        bar.refresh()
    return hook, bar


def _dataset(raw, variables, attrs):
    meta = _core.variables()

    def described(name):
        units, long_name = meta[name]
        return {"units": units, "long_name": long_name}
    dims = {"radius": ("xoffset", "theta", "time"), "area": ("xoffset", "time"),
            "final_area": ("xoffset",), "weighted_area": ("xoffset",)}
    try:
        import xarray as xr
    except ImportError:
        return RunArrays(raw["xoffset"], raw["theta"], raw["time"],
                         *(raw[v] if v in variables else None for v in _VARIABLES), attrs)
    coords = {c: (c, raw[c], described(c)) for c in ("xoffset", "theta", "time")}
    data = {v: (dims[v], raw[v], described(v)) for v in _VARIABLES
            if v in variables and raw[v] is not None}
    return xr.Dataset(data, coords=coords, attrs=attrs)


def _attrs(raw):
    attrs = {"Conventions": _core.conventions, "title": _core.title,
             "source": "Tarnwick " + __version__, "tarnwick_version": __version__}
    attrs.update(raw["values"])
    results = raw.get("results")
    if results is not None:
        attrs.update({k: results[k] for k in _RESULTS})
    attrs["outcome"] = "completed" if raw["completed"] else "aborted"
    return attrs


def run(corralradius=None, diffcoef=None, conc=None, refillflux=None, tinc=None, tmax=None,
        xtaldensity=None, savetheta=None, savetime=None, *, threads=None, profile=None,
        area=None, progress=None, variables=None):
    """Runs one calculation in memory and returns its xarray.Dataset.

    The nine parameters are numbers or texts; a text is read as the window
    reads its field (a parameter left out takes the window's start-up text),
    and a run the window would refuse raises ValueError with its reason.

    Returns an xarray.Dataset with radius(xoffset, theta, time) in nm,
    area(xoffset, time) in nm2, final_area(xoffset) and weighted_area(xoffset);
    the times and directions are those ProfileFile keeps (savetime, savetheta).
    area holds NaN at a time AreaFile has no row for (the first time, unless
    savetime is 1), radius at the later times of a direction whose row holds
    only its first (a savetheta that is no whole number). Attributes: the nine
    parameters as numbers, the four result texts of the window (txtmostprob,
    txtmarea, txtm2prob, txtm2area) and their numbers (best_offset, best_area,
    best_weighted_offset, best_weighted_area), the program version.
    Without xarray installed, a RunArrays record of numpy arrays instead.

    threads: the engine's threads (default TARNWICK_THREADS, else every core).
    profile, area: also write the window's ProfileFile and AreaFile there, byte
    for byte as the window writes them (both or neither); DataFileError (an
    OSError) when they cannot be written.
    progress: a callable(done, total) called as offsets finish; None shows a
    tqdm bar when tqdm is installed and a terminal or notebook watches; False none.
    variables: the variables to return, e.g. ["area"] to leave out the radii,
    which take offsets x directions x times x 8 bytes.
    Ctrl+C (KeyboardInterrupt) stops the run within a few milliseconds; files
    being written are then left as an aborted run in the window leaves them.
    """
    params = dict(corralradius=corralradius, diffcoef=diffcoef, conc=conc, refillflux=refillflux,
                  tinc=tinc, tmax=tmax, xtaldensity=xtaldensity, savetheta=savetheta,
                  savetime=savetime)
    variables = set(_VARIABLES if variables is None else
                    ([variables] if isinstance(variables, str) else variables))
    if not variables <= set(_VARIABLES):
        raise ValueError("variables are among " + ", ".join(_VARIABLES))
    if (profile is None) != (area is None):
        raise ValueError("profile= and area= are written together: give both or neither")
    if threads is not None and (isinstance(threads, bool) or int(threads) < 1):
        raise ValueError("threads must be a whole number from 1")
    texts = _texts(params)
    hook, bar = _progress_hook(progress)
    try:
        raw = _core.run(texts, int(threads or 0), "radius" in variables,
                        "" if profile is None else str(profile),
                        "" if area is None else str(area), hook)
    finally:
        if bar is not None:
            bar.close()
    return _dataset(raw, variables, _attrs(raw))


def _file_attrs(header, final_area, abort_note):
    attrs = {"Conventions": _core.conventions, "title": _core.title,
             "source": "Tarnwick " + __version__, "tarnwick_version": __version__,
             "date": header[0]}
    for name, text in zip(NAMES[:7], header[1:]):
        attrs[name] = float(text)
    if final_area is not None:
        attrs.update({k: v for k, v in _core.summary(list(final_area)).items()
                      if k != "weighted_area"})
    attrs["outcome"] = "aborted" if abort_note else "completed"
    if abort_note:
        attrs["abort_note"] = abort_note
    return attrs


def read(profile=None, area=None):
    """Reads the window's ProfileFile and AreaFile into the Dataset run() gives.

    Either file may be left out. The files are read whole, eagerly, through
    the program's own reader (about a second per 100 MB of ProfileFile, and
    the radii in memory as doubles), not lazily. A line that is off raises
    DataFileError (an OSError) naming the file and the line. The numbers are
    those the files print: radii to 15 significant digits, times and
    directions to 7. final_area and weighted_area are given when AreaFile
    holds the time allowed; the attributes hold the seven parameters of the
    header (savetheta and savetime are not written in the files).
    """
    if profile is None and area is None:
        raise ValueError("read() needs profile=, area= or both")
    raw = _core.read("" if profile is None else str(profile), "" if area is None else str(area))
    import numpy as np
    variables = set()
    if raw["radius"] is not None:
        variables.add("radius")
    final_area = None
    if raw["area"] is not None:
        variables.add("area")
        tinc, tmax = float(raw["header"][5]), float(raw["header"][6])
        times = raw["time"]
        last = raw["area"][:, -1] if raw["area"].shape[1] else None
        if last is not None and abs(times[-1] - tmax) < abs(tinc) / 2 and not np.isnan(last).any():
            final_area = last.copy()
    n = len(raw["xoffset"])
    raw["final_area"] = final_area if final_area is not None else np.full(n, np.nan)
    raw["weighted_area"] = (np.array(_core.summary(list(final_area))["weighted_area"])
                            if final_area is not None and n else np.full(n, np.nan))
    if final_area is not None:
        variables |= {"final_area", "weighted_area"}
    return _dataset(raw, variables, _file_attrs(raw["header"], final_area, raw["abort_note"]))
