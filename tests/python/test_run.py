"""tarnwick.run against the window's data files and its refusals."""
import itertools
import sys
import math
import os
import subprocess
import sys
import re

import numpy as np
import pytest
import xarray as xr

import tarnwick
from conftest import GOLDEN, GOLDEN_CASES, parse_area, parse_profile, printed, run_program


@pytest.mark.parametrize("case", sorted(GOLDEN_CASES))
def test_numbers_equal_the_golden_files(case):
    ds = tarnwick.run(**GOLDEN_CASES[case])
    profile = parse_profile(GOLDEN / f"profile-{case}.dat")
    xoffsets, area_rows = parse_area(GOLDEN / f"area-{case}.dat")
    assert list(ds.xoffset.values) == sorted(profile) == xoffsets
    for x, (times, rows) in profile.items():
        assert list(ds.time.values) == times
        assert list(ds.theta.values) == [theta for theta, _ in rows]
        radius = ds.radius.sel(xoffset=x).values
        for r, (_, radii) in enumerate(rows):
            # Radii print with 15 significant digits; the rest of a row is NaN.
            assert [printed(v, 15) for v in radius[r, :len(radii)]] == radii
            assert np.isnan(radius[r, len(radii):]).all()
    for c, t in enumerate(ds.time.values):
        column = ds.area.isel(time=c).values
        if t in area_rows:
            assert [printed(v, 15) for v in column] == area_rows[t]
        else:
            assert np.isnan(column).all()
    assert set(area_rows) <= set(ds.time.values)


def test_results_are_the_windows():
    ds = tarnwick.run()  # the start-up texts: 10 offsets, best at 0, weighted at 9
    assert int(ds.final_area.idxmax()) == ds.attrs["xoffset_largest_area"] == 0
    assert int(ds.weighted_area.idxmax()) == ds.attrs["xoffset_most_probable"] == 9
    assert ds.attrs["txtmostprob"] == "  0" and ds.attrs["txtm2prob"] == "  9"
    assert ds.attrs["txtmarea"] == "%.2E" % ds.attrs["largest_area_nm2"]
    np.testing.assert_array_equal(ds.final_area, ds.area.isel(time=-1))
    assert ds.radius.attrs["units"] == "nm" and ds.area.attrs["units"] == "nm2"
    assert ds.theta.attrs["units"] == "rad" and ds.time.attrs["units"] == "s"
    assert ds.attrs["corralradius"] == 10.0 and ds.attrs["savetime"] == 1.0


def test_threads_and_selection_do_not_change_numbers():
    one = tarnwick.run(corralradius=25, threads=1)
    many = tarnwick.run(corralradius=25, threads=7)
    xr.testing.assert_identical(one, many)
    areas = tarnwick.run(corralradius=25, threads=3, variables=["area"])
    assert list(areas.data_vars) == ["area"]
    xr.testing.assert_identical(areas.area, one.area)


def test_numbers_and_texts_are_read_alike():
    typed = tarnwick.run(corralradius="12", tinc=" 3E1", conc="1e-2")
    given = tarnwick.run(corralradius=12, tinc=30.0, conc=0.01)
    xr.testing.assert_identical(typed, given)


def test_files_are_byte_identical_to_the_programs(tmp):
    ds = tarnwick.run(corralradius=15, savetheta=2.5, savetime=2, profile=tmp / "p.dat",
                      area=tmp / "a.dat")
    run_program("--corralradius", "15", "--savetheta", "2.5", "--savetime", "2",
                "--profile", "q.dat", "--area", "b.dat", cwd=tmp)
    assert (tmp / "p.dat").read_bytes() == (tmp / "q.dat").read_bytes()
    assert (tmp / "a.dat").read_bytes() == (tmp / "b.dat").read_bytes()
    # and read back through the program's reader, to the files' digits
    back = tarnwick.read(tmp / "p.dat", tmp / "a.dat")
    assert back.radius.shape == ds.radius.shape
    np.testing.assert_array_equal(back.time, ds.time)
    np.testing.assert_array_equal(back.theta, ds.theta)
    np.testing.assert_allclose(back.radius, ds.radius, rtol=1e-14, atol=0)
    np.testing.assert_allclose(back.area, ds.area, rtol=1e-14, atol=0)
    assert back.attrs["txtm2area"] == ds.attrs["txtm2area"]


def test_scalar_and_wide_lanes_write_the_same_bytes(tmp):
    """TARNWICK_LANES=scalar forces the growth step's scalar lanes: the
    module's files are the program's, with either lanes, on one thread and
    on several. The lanes are chosen once per process, so each run is a
    process of its own."""
    code = ("import sys, tarnwick; tarnwick.run(corralradius=17, tinc=3, tmax=600, savetime=2, "
            "savetheta=3, threads=int(sys.argv[1]), profile=sys.argv[2], area=sys.argv[3])")
    run_program("--corralradius", "17", "--tinc", "3", "--tmax", "600", "--savetime", "2",
                "--savetheta", "3", "--profile", "q.dat", "--area", "b.dat", cwd=tmp)
    wide = {k: v for k, v in os.environ.items() if k != "TARNWICK_LANES"}
    for lanes, env in (("wide", wide), ("scalar", dict(wide, TARNWICK_LANES="scalar"))):
        for threads in ("1", "3"):
            p, a = tmp / f"p-{lanes}-{threads}.dat", tmp / f"a-{lanes}-{threads}.dat"
            subprocess.run([sys.executable, "-c", code, threads, str(p), str(a)], env=env,
                           check=True)
            assert p.read_bytes() == (tmp / "q.dat").read_bytes(), (lanes, threads)
            assert a.read_bytes() == (tmp / "b.dat").read_bytes(), (lanes, threads)


# The window's reasons, as its refusals give them.
REFUSALS = [
    ({"corralradius": "0"}, "Corral Radius must be at least 1 nm and less than 16385 nm."),
    ({"tinc": "0"}, "Time Increment must not be 0."),
    ({"tmax": 1e9}, "Maximum time allowed divided by Time Increment must give from 1 to 32767"),
    ({"xtaldensity": -3}, "Crystal Density must be greater than 0."),
    ({"diffcoef": "ten"}, "must be a number. Type a number such as 10, 2.5 or 1E7."),
    ({"conc": float("nan")}, "must be a number."),
    ({"savetime": "0.4"}, "must round to a whole number from -32768 to 32767 other than 0."),
]


@pytest.mark.parametrize("params,reason", REFUSALS)
def test_refusals_raise_the_windows_reason(params, reason):
    with pytest.raises(ValueError) as refused:
        tarnwick.run(**params)
    assert reason in str(refused.value)


def test_bad_arguments_raise(tmp):
    with pytest.raises(TypeError):
        tarnwick.run(radius=10)
    with pytest.raises(TypeError):
        tarnwick.run(corralradius=True)
    with pytest.raises(ValueError):
        tarnwick.run(profile=tmp / "p.dat")
    with pytest.raises(tarnwick.DataFileError) as unwritable:
        tarnwick.run(profile=tmp / "no" / "p.dat", area=tmp / "a.dat")
    assert "p.dat" in str(unwritable.value)


def test_limits_and_defaults_are_the_windows():
    assert tarnwick.defaults() == {"corralradius": "10", "diffcoef": "10000000", "conc": "0.01",
                                   "refillflux": "0.00125", "tinc": "30", "tmax": "300",
                                   "xtaldensity": "3", "savetheta": "1", "savetime": "1"}
    assert tarnwick.limits()["xtaldensity"] == ["Crystal Density must be greater than 0."]
    assert list(tarnwick.limits()) == list(tarnwick.defaults())


def test_progress_callback_sees_every_offset_and_can_stop_the_run():
    seen = []
    tarnwick.run(corralradius=20, threads=2, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (20, 20) and all(t == 20 for _, t in seen)

    class Enough(Exception):
        pass

    def stop(done, total):
        if done >= 3:
            raise Enough
    with pytest.raises(Enough):
        tarnwick.run(corralradius=200, tmax=30000, tinc=1, threads=2, variables="area",
                     progress=stop)


def test_truncated_file_raises_with_file_and_line(tmp):
    lines = (GOLDEN / "profile-savetheta5.dat").read_bytes().split(b"\r\n")
    cut = tmp / "cut.dat"
    cut.write_bytes(b"\r\n".join(lines[:40]) + b"\r\n" + lines[40][:5])
    with pytest.raises(tarnwick.DataFileError) as broken:
        tarnwick.read(cut)
    assert '"' + str(cut) + '", line 41' in str(broken.value)


def test_read_gives_the_files_numbers():
    ds = tarnwick.read(GOLDEN / "profile-defaults.dat", GOLDEN / "area-defaults.dat")
    run = tarnwick.run()
    np.testing.assert_array_equal(ds.xoffset, run.xoffset)
    np.testing.assert_array_equal(ds.time, run.time)
    np.testing.assert_allclose(ds.radius, run.radius, rtol=1e-14, atol=0)
    np.testing.assert_allclose(ds.final_area, run.final_area, rtol=1e-14, atol=0)
    assert ds.attrs["date"] == "99/8/18" and ds.attrs["tinc"] == 30.0
    assert ds.attrs["txtm2prob"] == run.attrs["txtm2prob"]
    only_area = tarnwick.read(area=GOLDEN / "area-savetime3.dat")
    assert "radius" not in only_area and list(only_area.time.values) == [90.0, 180.0, 270.0]


def test_study_has_the_swept_parameters_as_dimensions():
    s = tarnwick.study({"corralradius": [10, 14], "tinc": ["10", "30"]}, jobs=3, tmax=300)
    assert s.largest_area_nm2.dims == ("corralradius", "tinc")
    assert list(s.corralradius.values) == [10.0, 14.0] and list(s.tinc.values) == [10.0, 30.0]
    single = tarnwick.run(corralradius=14, tinc=10, tmax=300)
    assert s.largest_area_nm2.sel(corralradius=14, tinc=10) == single.attrs["largest_area_nm2"]
    np.testing.assert_array_equal(s.final_area.sel(corralradius=14, tinc=10), single.final_area)
    assert np.isnan(s.final_area.sel(corralradius=10, tinc=10, xoffset=12))
    with pytest.raises(ValueError, match="corralradius=0"):
        tarnwick.study({"corralradius": [10, 0]})


@pytest.mark.parametrize("name", ["defaults", "savetheta5", "savetheta2_5", "savetime3"])
def test_lazy_read_equals_the_whole_read(name):
    lazy = tarnwick.read(GOLDEN / f"profile-{name}.dat", GOLDEN / f"area-{name}.dat")
    whole = tarnwick.read(GOLDEN / f"profile-{name}.dat", GOLDEN / f"area-{name}.dat", lazy=False)
    # Indexed before loading: one offset, a slice with a step, a point.
    np.testing.assert_array_equal(lazy.radius.sel(xoffset=3), whole.radius.sel(xoffset=3))
    np.testing.assert_array_equal(lazy.radius.isel(xoffset=slice(1, None, 3), time=slice(2)),
                                  whole.radius.isel(xoffset=slice(1, None, 3), time=slice(2)))
    np.testing.assert_array_equal(lazy.radius[-1, 0, -1], whole.radius[-1, 0, -1])
    xr.testing.assert_identical(lazy.load(), whole)


def test_lazy_read_checks_a_section_when_it_is_read(tmp):
    lines = (GOLDEN / "profile-defaults.dat").read_bytes().split(b"\r\n")
    at = lines.index(b"xoffset = 5") + 4
    lines[at] = lines[at].replace(b"\t", b"\tx", 1)
    bad = tmp / "bad.dat"
    bad.write_bytes(b"\r\n".join(lines))
    with pytest.raises(tarnwick.DataFileError) as whole:
        tarnwick.read(bad, lazy=False)
    ds = tarnwick.read(bad)  # opens: only the header, offset 0 and the last are checked
    assert ds.radius.sel(xoffset=4).notnull().any()
    with pytest.raises(tarnwick.DataFileError) as lazy:
        ds.radius.sel(xoffset=5).values
    assert str(lazy.value) == str(whole.value) and f"line {at + 1}" in str(lazy.value)


@pytest.mark.parametrize("kwargs, error, words", [
    (dict(threads=1.5), TypeError, "threads must be a whole number"),
    (dict(threads="4"), TypeError, "threads must be a whole number"),
    (dict(threads=float("inf")), ValueError, "threads must be a whole number from 1 to 4096"),
    (dict(threads=0), ValueError, "threads must be from 1 to 4096, not 0"),
    (dict(threads=10**6), ValueError, "threads must be from 1 to 4096, not 1000000"),
    (dict(progress=-1), TypeError, "progress must be None, True, False or a callable"),
    (dict(progress="x"), TypeError, "progress must be None, True, False or a callable"),
    # A parameter that is no finite number: the window's reason, naming its field.
    (dict(tmax=float("nan")), ValueError, "Maximum time allowed must be a number"),
    (dict(conc=float("-inf")), ValueError, "Surface concentration must be a number"),
])
def test_number_arguments_are_checked(kwargs, error, words):
    with pytest.raises(error, match=words):
        tarnwick.run(**kwargs)


@pytest.mark.parametrize("grid, kwargs, words", [
    ({"conc": range(10**9)}, {}, "more than 10000000 runs"),
    ({"conc": (x for x in itertools.count())}, {}, "more than 10000000 runs"),
    ({"tinc": range(5000), "tmax": range(5000)}, {}, "more than 10000000 runs"),
    ({"corralradius": []}, {}, "corralradius: the grid gives it no value"),
    ({}, {}, "needs a grid of one parameter"),
    ({"tinc": [10, 30]}, dict(jobs=0), "jobs must be from 1"),
    ({"tinc": [10, 30]}, dict(threads=float("inf")), "threads must be a whole number from 1"),
])
def test_study_refuses_grids_out_of_bounds_before_a_run(grid, kwargs, words):
    with pytest.raises(ValueError, match=words):
        tarnwick.study(grid, **kwargs)


def test_the_grid_bound_is_the_command_lines():
    # One run past it, as tarnwick-run's --sweep counts.
    done = run_program("--sweep", "corralradius=1:2001:1", "--sweep", "tinc=1:5000:1",
                       "--out", "never", check=False)
    assert done.returncode == 2 and f"at most {tarnwick.LARGEST_GRID}" in done.stderr
    with pytest.raises(ValueError, match=f"more than {tarnwick.LARGEST_GRID} runs"):
        tarnwick.study({"corralradius": range(1, 2002), "tinc": range(1, 5001)})


def test_a_run_beyond_the_memory_is_refused_with_the_sizes_before_it_starts():
    # R 3000 over 30,000 steps: about 130 GB of radii.
    with pytest.raises(MemoryError) as refused:
        tarnwick.run(corralradius=3000, tinc=0.1, tmax=3000)
    message = str(refused.value)
    assert re.search(r"needs about [\d.]+ [GT]B of memory, but only [\d.]+ [kMGT]B is free", message)
    assert re.search(r'variables=\["area"\] leaves out the radii, about [\d.]+ [GT]B', message)


def test_the_stub_gives_every_signature():
    import ast
    import inspect
    from pathlib import Path
    stub = ast.parse((Path(tarnwick.__file__).parent / "__init__.pyi").read_text())
    assert (Path(tarnwick.__file__).parent / "py.typed").exists()
    stubbed = {f.name: f for f in stub.body if isinstance(f, ast.FunctionDef)}
    for name in tarnwick.__all__:
        value = getattr(tarnwick, name)
        if not inspect.isfunction(value):
            continue
        args = stubbed[name].args
        names = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
        if args.kwarg:
            names.append(args.kwarg.arg)
        assert names == list(inspect.signature(value).parameters), name


def test_steps_select_exactly_where_times_need_the_nearest():
    # tinc 0.1 s: the 300th time prints as 30.00008 in single precision.
    ds = tarnwick.run(corralradius=2, tinc=0.1, tmax=30, savetime=10, variables=["area"])
    assert ds.step.dtype.kind == "i" and list(ds.step.values[:3]) == [1, 10, 20]
    with pytest.raises(KeyError):
        ds.sel(time=30.0)
    nearest = ds.sel(time=30.0, method="nearest")
    by_step = ds.swap_dims(time="step").sel(step=300)
    assert float(nearest.time) == float(by_step.time) == float(ds.time[-1])


def test_progress_in_a_notebook_without_widgets_is_one_line(monkeypatch, capsys):
    import types
    shown = []

    class Handle:
        def update(self, text):
            shown.append(("update", text))

    def display(text, display_id=False):
        assert display_id
        shown.append(("display", text))
        return Handle()

    ipython = types.ModuleType("IPython")
    ipython.display = types.ModuleType("IPython.display")
    ipython.display.display = display
    monkeypatch.setitem(sys.modules, "ipykernel", types.ModuleType("ipykernel"))
    monkeypatch.setitem(sys.modules, "IPython", ipython)
    monkeypatch.setitem(sys.modules, "IPython.display", ipython.display)
    monkeypatch.setitem(sys.modules, "ipywidgets", None)  # not installed
    tarnwick.run(corralradius=30, variables=["area"])
    assert shown[0][0] == "display" and all(kind == "update" for kind, _ in shown[1:])
    assert shown[-1][1] == "30 of 30 offsets"
    assert capsys.readouterr().err == ""
