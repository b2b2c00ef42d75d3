"""tarnwick-run --netcdf-summary: a study's summary over its grid, read by xarray."""
import csv
import math

import numpy as np
import pytest
import xarray as xr

import tarnwick
from conftest import run_program

GRID = ["--sweep", "corralradius=10,20", "--sweep", "tinc=10,30", "--tmax", "90"]
RESULTS = {"xoffset_largest_area": "nm", "largest_area_nm2": "nm2",
           "xoffset_most_probable": "nm", "weighted_area_nm3": "nm3"}


def summary_rows(path):
    with open(path, newline="") as f:
        return {int(r["index"]): r for r in csv.DictReader(f, delimiter="\t")}


def assert_equals_summary(nc_path, tsv_path, axes):
    """The file's grid is axes (name, numbers) and its numbers are the summary's."""
    rows = summary_rows(tsv_path)
    with xr.open_dataset(nc_path) as ds:
        assert list(ds.dims) == [name for name, _ in axes]
        for name, values in axes:
            np.testing.assert_array_equal(ds[name].values, values)
        shape = [len(values) for _, values in axes]
        for name, units in RESULTS.items():
            var = ds[name]
            assert var.dims == tuple(n for n, _ in axes) and var.attrs["units"] == units
            for index, at in enumerate(np.ndindex(*shape)):
                cell = rows[index][name] if index in rows else ""
                expected = float(cell) if cell else math.nan
                got = float(var.values[at])
                assert got == expected or (math.isnan(got) and math.isnan(expected)), (name, at)
        return ds.load()


def test_study_summary_netcdf_has_the_grid_and_the_summarys_numbers(tmp):
    run_program(*GRID, "--out", "s", "--netcdf-summary", cwd=tmp)
    # No temporary file is left.
    assert sorted(p.name for p in (tmp / "s").iterdir() if p.is_file()) == [
        ".study.json.lock", ".study.lock", "study-plan.json", "study.json", "summary.nc",
        "summary.tsv"]
    ds = assert_equals_summary(tmp / "s/summary.nc", tmp / "s/summary.tsv",
                               [("corralradius", [10, 20]), ("tinc", [10, 30])])
    assert not np.isnan(ds.largest_area_nm2.values).any()
    assert ds.corralradius.attrs == {"units": "nm", "long_name": "corral radius"}
    assert ds.tinc.attrs["units"] == "s"
    assert ds.attrs["Conventions"] == "CF-1.10"
    assert ds.attrs["source"] == "Tarnwick " + tarnwick.__version__
    assert "a parameter study" in ds.attrs["title"]
    assert ds.attrs["history"].endswith("--out s --netcdf-summary")
    assert ds.attrs["tmax"] == 90.0 and ds.attrs["diffcoef"] == 1e7
    assert "corralradius" not in ds.attrs and "tinc" not in ds.attrs

    # --resume writes it anew, with the same numbers.
    (tmp / "s/summary.nc").unlink()
    run_program(*GRID, "--out", "s", "--netcdf-summary", "--resume", cwd=tmp)
    with xr.open_dataset(tmp / "s/summary.nc") as again:
        xr.testing.assert_identical(without_history(again.load()), without_history(ds))


def test_refused_runs_are_nan_and_one_axis_reads(tmp):
    done = run_program("--sweep", "tinc=30,0,10", "--tmax", "60", "--out", "s",
                       "--netcdf-summary", cwd=tmp, check=False)
    assert done.returncode == 2
    ds = assert_equals_summary(tmp / "s/summary.nc", tmp / "s/summary.tsv",
                               [("tinc", [30, 0, 10])])
    assert np.isnan(ds.largest_area_nm2.sel(tinc=0)) and ds.largest_area_nm2.sel(tinc=30) > 0


def without_history(ds):
    return ds.assign_attrs(history="")


def test_merged_shards_give_the_whole_studys_file(tmp):
    run_program(*GRID, "--out", "whole", "--netcdf-summary", cwd=tmp)
    for k in (0, 1):
        run_program(*GRID, "--out", f"part{k}", "--shard", f"{k}/2", "--netcdf-summary", cwd=tmp)
        # A shard's file spans the grid, NaN beyond its own runs.
        shard = assert_equals_summary(tmp / f"part{k}/summary-{k}-of-2.nc",
                                      tmp / f"part{k}/summary-{k}-of-2.tsv",
                                      [("corralradius", [10, 20]), ("tinc", [10, 30])])
        assert np.isnan(shard.largest_area_nm2.values).sum() == 2
    run_program("--merge", "part0", "part1", "--out", "merged", "--netcdf-summary", cwd=tmp)
    with xr.open_dataset(tmp / "merged/summary.nc") as merged, \
            xr.open_dataset(tmp / "whole/summary.nc") as whole:
        assert "--merge part0 part1" in merged.attrs["history"]
        xr.testing.assert_identical(without_history(merged.load()), without_history(whole.load()))


def test_netcdf_summary_refusals(tmp):
    alone = run_program("--netcdf-summary", cwd=tmp, check=False)
    assert alone.returncode == 2 and "--out DIR" in alone.stderr
    single = run_program(*GRID, "--out", "s", "--netcdf", "x.nc", cwd=tmp, check=False)
    assert single.returncode == 2 and not (tmp / "s").exists()
    dry = run_program(*GRID, "--out", "s", "--dry-run", "--netcdf-summary", cwd=tmp, check=False)
    assert dry.returncode == 2


def test_a_summary_netcdf_that_cannot_be_written_fails_the_study(tmp):
    (tmp / "s/summary.nc").mkdir(parents=True)
    done = run_program("--sweep", "tinc=10,30", "--tmax", "60", "--out", "s", "--netcdf-summary",
                       cwd=tmp, check=False)
    assert done.returncode == 1 and "s/summary.nc: Is a directory" in done.stderr
    assert (tmp / "s/summary.tsv").exists()
    assert not [p for p in (tmp / "s").iterdir() if p.name.endswith(".part")]


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_each_run_of_a_study_writes_the_netcdf_of_a_single_run(tmp, jobs):
    """--netcdf-runs: run.nc in every run folder, as --netcdf writes it for that run alone,
    whether the runs go in this process (--jobs 1) or side by side."""
    run_program("--sweep", "tinc=10,30", "--tmax", "90", "--out", "s", "--netcdf-runs",
                "--jobs", jobs, cwd=tmp)
    folders = sorted(p for p in (tmp / "s").iterdir() if p.is_dir())
    assert len(folders) == 2
    for folder, tinc in zip(folders, ["10", "30"]):
        assert not [p for p in folder.iterdir() if p.name.endswith(".part")]
        run_program("--tinc", tinc, "--tmax", "90", "--netcdf", "alone.nc", "--no-text", cwd=tmp)
        with xr.open_dataset(folder / "run.nc") as ran, \
                xr.open_dataset(tmp / "alone.nc") as alone:
            assert "tarnwick-run" in ran.attrs["history"]
            xr.testing.assert_identical(without_history(ran.load()), without_history(alone.load()))
        (tmp / "alone.nc").unlink()
    alone = run_program("--netcdf-runs", cwd=tmp, check=False)
    assert alone.returncode == 2 and "--out DIR" in alone.stderr
