"""The four results of a run, the same numbers on every route that gives them:
tarnwick.run, tarnwick.read, tarnwick-run --json (with and without --netcdf),
the per-run NetCDF file, a study's summary.tsv and summary.nc, and --from."""
import csv
import json
import subprocess

import netCDF4
import numpy as np
import pytest

import tarnwick
from conftest import RUN, parse_area

# Runs whose results the files must give back: a ratio of x.5 rounded down
# (tmax 75 / tinc 30: 2 steps, the last at 60 s), one rounded up, negative
# times, a time interval that skips the last step, an even one.
CASES = {
    "half_down": dict(corralradius=6, tinc=30, tmax=75),
    "half_up": dict(corralradius=5, tinc=20, tmax=70, savetime=2),
    "negative": dict(corralradius=5, tinc=-10, tmax=-95),
    "skips_last": dict(corralradius=7, tinc=10, tmax=100, savetime=3),
    "plain": dict(corralradius=9, tinc=10, tmax=120),
}
NUMBERS = ("xoffset_largest_area", "largest_area_nm2", "xoffset_most_probable", "weighted_area_nm3")


def worked_out(final_area):
    """The four results from the final areas, apart from the core: the first
    largest final area, and the first largest of final area x 2 x 3.14159 x."""
    final_area = np.asarray(final_area, dtype=float)
    weighted = final_area * 2 * 3.14159 * np.arange(len(final_area))
    best, probable = int(np.argmax(final_area)), int(np.argmax(weighted))
    return dict(xoffset_largest_area=best, largest_area_nm2=float(final_area[best]),
                xoffset_most_probable=probable, weighted_area_nm3=float(weighted[probable]))


def options(params):
    return [f"--{k}={v}" for k, v in params.items()]


def as_printed(values):
    """Numbers as the files print them, 15 digits, read back."""
    return [float("%.15g" % v) for v in values]


@pytest.mark.parametrize("case", sorted(CASES))
def test_every_route_gives_the_same_four_numbers(case, tmp_path):
    params = CASES[case]
    ds = tarnwick.run(**params, profile=tmp_path / "p.dat", area=tmp_path / "a.dat")
    # The final areas are the last step's, whether or not AreaFile keeps it.
    last_step = ds.area.isel(time=-1).values
    if params.get("savetime", 1) in (1, 2) or case == "negative":
        np.testing.assert_array_equal(ds.final_area.values, last_step)
    expected = worked_out(ds.final_area.values)
    assert {k: ds.attrs[k] for k in NUMBERS} == expected

    # The command line computes them bitwise alike, with or without NetCDF.
    for extra in ([], ["--netcdf", str(tmp_path / "r.nc")]):
        printed = subprocess.run([RUN, "--quiet", "--json", *options(params), *extra,
                                  "--profile", str(tmp_path / "q.dat"),
                                  "--area", str(tmp_path / "qa.dat")],
                                 check=True, capture_output=True, text=True).stdout
        got = json.loads(printed)
        assert {k: got[k] for k in NUMBERS} == expected, extra
    with netCDF4.Dataset(tmp_path / "r.nc") as nc:
        assert {k: nc.getncattr(k) for k in NUMBERS} == expected

    # Read back from the files: all four whenever AreaFile's last row is the
    # run's last step, from the 15 digits the files print.
    back = tarnwick.read(tmp_path / "p.dat", tmp_path / "a.dat")
    keeps_last = case != "skips_last"
    assert back.attrs["outcome"] == "completed"
    if keeps_last:
        assert {k: back.attrs[k] for k in NUMBERS} == worked_out(as_printed(ds.final_area.values))
        np.testing.assert_array_equal(back.final_area.values, as_printed(ds.final_area.values))
        _, rows = parse_area(tmp_path / "a.dat")
        assert list(rows)[-1] == float(back.time.values[-1])
    else:
        assert not any(k in back.attrs for k in NUMBERS)
        assert "final_area" not in back

    # --from takes the run's parameters from its own files, negative times too.
    again = subprocess.run([RUN, "--quiet", "--json", "--from", str(tmp_path / "p.dat"),
                            f"--savetime={params.get('savetime', 1)}",
                            "--profile", str(tmp_path / "f.dat"), "--area", str(tmp_path / "fa.dat")],
                           check=True, capture_output=True, text=True).stdout
    assert {k: json.loads(again)[k] for k in NUMBERS} == expected


def test_a_study_with_netcdf_runs_summarises_the_same_numbers(tmp_path):
    out = tmp_path / "study"
    subprocess.run([RUN, "--quiet", "--sweep", "tmax=75,100", "--tinc=30", "--corralradius=6",
                    "--jobs", "1", "--netcdf-runs", "--netcdf-summary", "--out", str(out)],
                   check=True, capture_output=True)
    with open(out / "summary.tsv", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    assert len(rows) == 2
    with netCDF4.Dataset(out / "summary.nc") as summary:
        for k, row in enumerate(rows):
            ds = tarnwick.run(corralradius=6, tinc=30, tmax=row["tmax"])
            expected = worked_out(ds.final_area.values)
            assert {n: type(v)(float(row[n])) for n, v in expected.items()} == expected
            assert {n: float(summary[n][k]) for n in NUMBERS} == \
                {n: float(v) for n, v in expected.items()}
            with netCDF4.Dataset(out / row["run"] / "run.nc") as nc:
                assert {n: nc.getncattr(n) for n in NUMBERS} == expected


def test_an_aborted_run_gives_no_results(tmp_path):
    def stop(done, total):
        if done >= 2:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tarnwick.run(corralradius=30, tinc=1, tmax=400, profile=tmp_path / "p.dat",
                     area=tmp_path / "a.dat", progress=stop)
    # The writer finishes a stopped run's file in the background.
    import time
    deadline = time.monotonic() + 30
    while True:
        try:
            back = tarnwick.read(tmp_path / "p.dat")
            if back.attrs["outcome"] == "aborted" or time.monotonic() > deadline:
                break
        except tarnwick.DataFileError:
            if time.monotonic() > deadline:
                raise
        time.sleep(0.05)
    assert back.attrs["outcome"] == "aborted"
    assert not any(k in back.attrs for k in NUMBERS)
    assert not (tmp_path / "a.dat").exists()
