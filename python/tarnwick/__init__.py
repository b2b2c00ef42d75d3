"""Tarnwick in Python: the growth of an aggregate in a circular corral.

    >>> import tarnwick
    >>> ds = tarnwick.run(corralradius=50, tinc=1, tmax=1000)
    >>> int(ds.final_area.idxmax())          # the offset of the largest final area
    >>> int(ds.weighted_area.idxmax())       # the most probable annulus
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
import collections.abc
import itertools
import math
import numbers
import sys

from . import _core

__version__ = _core.__version__
__all__ = ["run", "read", "study", "limits", "defaults", "RunArrays", "DataFileError"]

DataFileError = _core.DataFileError


_FIELDS = _core.fields()
NAMES = tuple(f["name"] for f in _FIELDS)
_VARIABLES = ("radius", "area", "final_area", "weighted_area")
# The four results, from the core's one table of them: their texts, then numbers.
_RESULT_FIELDS = _core.results()
_RESULTS = (tuple(r["text"] for r in _RESULT_FIELDS) + tuple(r["name"] for r in _RESULT_FIELDS))

# The most runs a study holds, as tarnwick-run's --sweep allows; the most
# threads, as TARNWICK_THREADS allows.
LARGEST_GRID = 10_000_000
MOST_THREADS = 4096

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


def _count(name, value, default):
    """A whole number of threads or jobs from 1 to MOST_THREADS, or default for None."""
    if value is None:
        return default
    if isinstance(value, numbers.Real) and not math.isfinite(value):
        raise ValueError(f"{name} must be a whole number from 1 to {MOST_THREADS}, not {value!r}")
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number, not {type(value).__name__} {value!r}")
    if not 1 <= value <= MOST_THREADS:
        raise ValueError(f"{name} must be from 1 to {MOST_THREADS}, not {value}")
    return int(value)


def _usable_cpus():
    """The processors this process may run on (taskset, cgroups' cpusets)."""
    import os
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _checked_progress(progress):
    if progress is None or isinstance(progress, bool) or callable(progress):
        return progress
    raise TypeError("progress must be None, True, False or a callable(done, total), not "
                    f"{type(progress).__name__} {progress!r}")


def _texts(params):
    unknown = set(params) - set(NAMES)
    if unknown:
        raise TypeError("unknown parameter " + ", ".join(sorted(unknown)))
    return [_text(n, params.get(n)) for n in NAMES]


def _progress_hook(progress, what="offsets"):
    """A callable(done, total) and what closes it, or None; True or None show
    progress when someone watches: in a notebook one line that updates (a
    widget with ipywidgets), in a terminal a tqdm bar when tqdm is installed."""
    progress = _checked_progress(progress)
    if progress is False:
        return None, None
    if callable(progress):
        return progress, None
    notebook = "ipykernel" in sys.modules
    if progress is None:
        watched = notebook or (sys.stderr is not None and
                               getattr(sys.stderr, "isatty", lambda: False)())
        if not watched:
            return None, None
    if notebook:
        try:
            import ipywidgets  # noqa: F401  (tqdm's notebook bar is a widget)
            from tqdm.notebook import tqdm
        except ImportError:
            return _notebook_line(what)
    else:
        try:
            from tqdm import tqdm
        except ImportError:
            return None, None
    bars = []

    class Closer:
        def close(self):
            for bar in bars:
                bar.close()

    def hook(done, total):
        if not bars:  # made once the total is known
            bars.append(tqdm(total=total, unit=" " + what, leave=False))
        bar = bars[0]
        if bar.n != done:
            bar.n = done
            bar.refresh()
    return hook, Closer()


def _notebook_line(what):
    """Progress as one line of the cell's output, updated in place at most
    ten times a second; nothing on stderr."""
    import time
    try:
        from IPython.display import display
    except ImportError:
        return None, None
    state = {"handle": None, "shown": None, "at": 0.0}

    def hook(done, total):
        now = time.monotonic()
        if done != total and now - state["at"] < 0.1:
            return
        text = f"{done} of {total} {what}"
        if state["handle"] is None:
            state["handle"] = display(text, display_id=True)
        elif text != state["shown"]:
            state["handle"].update(text)
        state["shown"], state["at"] = text, now

    class Closer:
        def close(self):
            pass
    return hook, Closer()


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
    coords["time"][2]["axis"] = "T"
    # The step of each time, a whole number to select by exactly.
    coords["step"] = ("time", raw["step"], described("step"))
    data = {v: (dims[v], raw[v], described(v)) for v in _VARIABLES
            if v in variables and raw[v] is not None}
    ds = xr.Dataset(data, coords=coords, attrs=attrs)
    _encode(ds)
    return ds


# As tarnwick-run --netcdf writes them: compressed, a chunk one offset's
# directions for about a megabyte of times; no fill value for a coordinate.
_CHUNK_BYTES = 1024 * 1024


def _encode(ds):
    for c in ("xoffset", "theta", "time", "step"):
        ds[c].encoding["_FillValue"] = None
    times = max(1, ds.sizes["time"])
    for v in ("radius", "area"):
        if v not in ds.variables:
            continue
        per_time = 8 * (ds.sizes["theta"] if v == "radius" else 1)
        chunks = {"xoffset": 1, "theta": ds.sizes["theta"],
                  "time": max(1, min(times, _CHUNK_BYTES // max(1, per_time)))}
        ds[v].encoding.update(zlib=True, complevel=1, shuffle=True,
                              chunksizes=tuple(max(1, chunks[d]) for d in ds[v].dims))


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
        area=None, progress=None, variables=None, yes=False):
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
    txtmarea, txtm2prob, txtm2area) and their numbers (xoffset_largest_area, largest_area_nm2,
    xoffset_most_probable, weighted_area_nm3), the program version.
    Without xarray installed, a RunArrays record of numpy arrays instead.

    threads: the engine's threads (default TARNWICK_THREADS, else the
    processors the process may use, os.sched_getaffinity).
    profile, area: also write the window's ProfileFile and AreaFile there, byte
    for byte as the window writes them (both or neither); DataFileError (an
    OSError) when they cannot be written.
    progress: a callable(done, total), called every few milliseconds with the
    offsets done; an exception from it stops the run and is raised; None shows a
    tqdm bar when tqdm is installed and a terminal or notebook watches; False none.
    variables: the variables to return, e.g. ["area"] to leave out the radii,
    which take offsets x directions x times x 8 bytes.
    yes: write data files that may not fit the disk (as tarnwick-run --yes).
    A run whose arrays and tables do not fit the free memory raises
    MemoryError with the sizes before anything is made; the threads are
    chosen as the window chooses them. threads is a whole number from 1 to
    MOST_THREADS (TypeError, ValueError otherwise).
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
    threads = _count("threads", threads, 0)
    texts = _texts(params)
    hook, bar = _progress_hook(progress)
    try:
        raw = _core.run(texts, threads, "radius" in variables,
                        "" if profile is None else str(profile),
                        "" if area is None else str(area), hook, bool(yes))
    finally:
        if bar is not None:
            bar.close()
    return _dataset(raw, variables, _attrs(raw))


def _file_attrs(header, results, abort_note):
    attrs = {"Conventions": _core.conventions, "title": _core.title,
             "source": "Tarnwick " + __version__, "tarnwick_version": __version__,
             "date": header[0]}
    for name, text in zip(NAMES[:7], header[1:]):
        attrs[name] = float(text)
    if results is not None:
        attrs.update({k: results[k] for k in _RESULTS})
    attrs["outcome"] = "aborted" if abort_note else "completed"
    if abort_note:
        attrs["abort_note"] = abort_note
    return attrs


def _lazy_radius(sections, shape):
    """radius(xoffset, theta, time) that reads an offset's section only when indexed."""
    import numpy as np
    from xarray.backends import BackendArray
    from xarray.core import indexing

    class Radii(BackendArray):
        def __init__(self):
            self.shape = shape
            self.dtype = np.dtype("float64")

        def __getitem__(self, key):
            return indexing.explicit_indexing_adapter(
                key, self.shape, indexing.IndexingSupport.BASIC, self._read)

        def _read(self, key):
            x, rest = key[0], tuple(key[1:])
            if not isinstance(x, slice):
                return sections.section(int(x))[rest]
            picked = range(self.shape[0])[x]
            if not picked:
                return np.empty((0,) + np.empty(self.shape[1:])[rest].shape)
            return np.stack([sections.section(i)[rest] for i in picked])

    return indexing.LazilyIndexedArray(Radii())


def read(profile=None, area=None, *, lazy=True):
    """Reads the window's ProfileFile and AreaFile into the Dataset run() gives.

    Either file may be left out. The files are read through the program's own
    reader. With lazy (the default, with xarray), ProfileFile is read once to
    find each offset's section, and an offset's radii are read, and their
    lines checked, only when radius is indexed or loaded there
    (ds.radius.sel(xoffset=10)): a gigabyte opens in about a second, in
    memory only what is touched. lazy=False, or no xarray, reads every radius
    at once (about a second per 100 MB, the radii in memory as doubles). A
    ProfileFile cut short (its program and writer killed together) gives its
    whole offsets with a warning that says what was left unread. A
    line that is off raises DataFileError (an OSError) naming the file and
    the line, when it is read. The numbers are
    those the files print: radii to 15 significant digits, times and
    directions to 7. final_area and weighted_area are given when AreaFile
    holds the time allowed; the attributes hold the seven parameters of the
    header (savetheta and savetime are not written in the files).
    """
    if profile is None and area is None:
        raise ValueError("read() needs profile=, area= or both")
    try:
        import xarray  # noqa: F401  (the lazy radii are xarray's lazy arrays)
    except ImportError:
        lazy = False
    raw = _core.read("" if profile is None else str(profile), "" if area is None else str(area),
                     lazy)
    import numpy as np
    # The files print the times, not the steps: the nearest whole multiple of
    # the time increment (header[5]).
    raw["step"] = np.rint(np.asarray(raw["time"]) / float(raw["header"][5])).astype(np.int32)
    if isinstance(raw["radius"], _core.LazyRadii):
        raw["radius"] = _lazy_radius(raw["radius"], (len(raw["xoffset"]), len(raw["theta"]),
                                                     len(raw["time"])))
    variables = set()
    if raw["radius"] is not None:
        variables.add("radius")
    if raw["area"] is not None:
        variables.add("area")
    # The results as the core finds them in the files: AreaFile's last row
    # when it is the run's last step.
    n = len(raw["xoffset"])
    if raw["final_area"] is not None and n:
        variables |= {"final_area", "weighted_area"}
    else:
        raw["final_area"] = np.full(n, np.nan)
        raw["weighted_area"] = np.full(n, np.nan)
    attrs = _file_attrs(raw["header"], raw["results"], raw["abort_note"])
    if raw["cut_note"]:
        # A run killed with its writer: its whole offsets, and a warning.
        import warnings
        warnings.warn(raw["cut_note"], stacklevel=2)
        attrs["outcome"] = "cut short"
        attrs["cut_note"] = raw["cut_note"]
    return _dataset(raw, variables, attrs)


def study(grid, jobs=None, *, threads=1, progress=None, **fixed):
    """Runs every combination of a grid of parameters; returns an xarray.Dataset.

    grid maps parameter names to lists of values (numbers or texts), e.g.
    {"corralradius": [10, 20, 30], "tinc": [10, 30]}; the other parameters
    come from the keyword arguments, else the window's start-up texts. The
    swept parameters become the dimensions, in the grid's order, with the
    values the runs took as coordinates; the variables are xoffset_largest_area,
    largest_area_nm2, xoffset_most_probable, weighted_area_nm3 and
    final_area(..., xoffset) (NaN beyond a run's last offset). A combination
    the window would refuse raises ValueError naming it before anything runs.
    jobs runs are grown at once (default: the processors the process may use,
    os.sched_getaffinity), each on threads threads;
    both are whole numbers from 1 to MOST_THREADS. A grid of more than
    LARGEST_GRID runs, as tarnwick-run's --sweep, or a parameter with no value
    raises ValueError before a run is made.
    progress: a callable(done, total) of runs, or a tqdm bar as in run().
    """
    import concurrent.futures
    import os
    import threading
    import numpy as np

    names = list(grid)
    unknown = (set(names) | set(fixed)) - set(NAMES)
    if unknown:
        raise TypeError("unknown parameter " + ", ".join(sorted(unknown)))
    overlap = set(names) & set(fixed)
    if overlap:
        raise TypeError("swept and fixed at once: " + ", ".join(sorted(overlap)))
    threads = _count("threads", threads, 1)
    jobs = _count("jobs", jobs, None)
    _checked_progress(progress)
    if not names:
        raise ValueError("study() needs a grid of one parameter at least, e.g. {'tinc': [10, 30]}")
    # Counted before a run is made: one value past the bound is enough to refuse.
    values, runs = [], 1
    for n in names:
        given = grid[n]
        if isinstance(given, (str, bytes)) or not isinstance(given, collections.abc.Iterable):
            given = [given]
        if isinstance(given, collections.abc.Sized):
            count = len(given)
        else:
            given = list(itertools.islice(given, LARGEST_GRID + 1))
            count = len(given)
        if count == 0:
            raise ValueError(f"{n}: the grid gives it no value; give one at least")
        runs *= count
        if runs > LARGEST_GRID:
            raise ValueError(f"the grid holds more than {LARGEST_GRID} runs ({n} and those before "
                             "it); a study holds at most that many, so sweep fewer values")
        values.append(given)
    values = [list(v) for v in values]
    combos = list(itertools.product(*values))
    base = {n: _text(n, fixed.get(n)) for n in NAMES}
    coords = [[] for _ in names]
    texts = []
    for combo in combos:
        params = dict(base)
        params.update({n: _text(n, v) for n, v in zip(names, combo)})
        t = [params[n] for n in NAMES]
        try:
            judged = _core.judge(t)
        except ValueError as e:
            raise ValueError(", ".join(f"{n}={v!r}" for n, v in zip(names, combo)) + ": " +
                             str(e)) from None
        texts.append(t)
        for k, n in enumerate(names):
            coords[k].append(float(judged[n]))
    axes = []
    for k, n in enumerate(names):
        seen = list(dict.fromkeys(coords[k]))
        if len(seen) != len(values[k]):
            raise ValueError(f"{n}: two values of the grid give the same number")
        axes.append(seen)

    stop = threading.Event()

    def one(t):
        def watch(done, total):
            if stop.is_set():
                raise KeyboardInterrupt
        return _core.run(t, int(threads), False, "", "", watch)

    hook, bar = _progress_hook(progress, "runs")
    workers = jobs or _usable_cpus()
    results = [None] * len(texts)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            # Whatever ends the study early stops the runs under way before
            # the pool waits for them.
            pending = set()
            try:
                futures = {}
                for i, t in enumerate(texts):
                    f = pool.submit(one, t)
                    futures[f] = i
                    pending.add(f)
                while pending:
                    finished, pending = concurrent.futures.wait(
                        pending, timeout=0.01, return_when=concurrent.futures.FIRST_COMPLETED)
                    for f in finished:
                        results[futures[f]] = f.result()
                    if hook:
                        hook(len(texts) - len(pending), len(texts))
            except BaseException:
                stop.set()
                for f in pending:
                    f.cancel()
                raise
    finally:
        if bar is not None:
            bar.close()

    shape = [len(a) for a in axes]
    width = max(len(r["xoffset"]) for r in results)
    final = np.full(shape + [width], np.nan)
    best = {k: np.full(shape, np.nan) for k in _RESULTS[4:]}
    for combo_coords, r in zip(zip(*coords), results):
        at = tuple(axes[k].index(c) for k, c in enumerate(combo_coords))
        final[at + (slice(0, len(r["final_area"])),)] = r["final_area"]
        for k in best:
            best[k][at] = r["results"][k]
    meta = _core.variables()
    attrs = {"Conventions": _core.conventions, "title": _core.title,
             "source": "Tarnwick " + __version__, "tarnwick_version": __version__}
    attrs.update({n: float(_core.judge([base[m] for m in NAMES])[n]) for n in NAMES
                  if n not in names})
    units = {r["name"]: (r["units"], r["long_name"]) for r in _RESULT_FIELDS}
    try:
        import xarray as xr
    except ImportError:
        return {"axes": dict(zip(names, axes)), "final_area": final, **best, "attrs": attrs}
    labels = {f["name"]: f["label"] for f in _FIELDS}
    units_of = {f["name"]: f["unit"] or "1" for f in _FIELDS}
    # The swept parameters as coordinates, with units as a study's NetCDF file has them.
    coord_vars = {n: (n, np.array(a), {"long_name": labels[n], "units": units_of[n]})
                  for n, a in zip(names, axes)}
    coord_vars["xoffset"] = ("xoffset", np.arange(width, dtype=np.int32),
                             {"units": meta["xoffset"][0], "long_name": meta["xoffset"][1]})
    data = {k: (names, best[k], {"units": u, "long_name": ln}) for k, (u, ln) in units.items()}
    data["final_area"] = (names + ["xoffset"], final,
                          {"units": meta["final_area"][0], "long_name": meta["final_area"][1]})
    return xr.Dataset(data, coords=coord_vars, attrs=attrs)
