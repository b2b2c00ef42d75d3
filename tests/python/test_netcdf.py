"""tarnwick-run --netcdf, read back by netCDF4 and by xarray."""
import netCDF4
import numpy as np
import pytest
import xarray as xr

import tarnwick
from conftest import run_program

CASES = {
    "defaults": {},
    "savetime3": {"savetime": "3", "corralradius": "13"},
    "savetheta2_5": {"savetheta": "2.5"},
}


def options(params):
    return [a for k, v in params.items() for a in ("--" + k, v)]


@pytest.mark.parametrize("case", sorted(CASES))
def test_netcdf_equals_the_dataset(case, tmp):
    params = CASES[case]
    run_program(*options(params), "--netcdf", "run.nc", "--no-text", cwd=tmp)
    assert sorted(p.name for p in tmp.iterdir()) == ["run.nc"]
    ds = tarnwick.run(**params)
    with xr.open_dataset(tmp / "run.nc") as f:
        history = f.attrs.pop("history")
        assert history.endswith("--netcdf run.nc --no-text") and "tarnwick-run" in history
        assert f.attrs.pop("offsets_written") == ds.sizes["xoffset"]
        # Time first in the file, as CF orders the dimensions.
        assert f.radius.dims == ("time", "xoffset", "theta") and f.area.dims == ("time", "xoffset")
        xr.testing.assert_identical(f.load().transpose(*ds.radius.dims), ds)

    with netCDF4.Dataset(tmp / "run.nc") as nc:
        assert nc.data_model == "NETCDF4" and nc.Conventions == "CF-1.10"
        assert nc.source == "Tarnwick " + tarnwick.__version__
        radius = nc["radius"]
        assert radius.dimensions == ("time", "xoffset", "theta") and radius.units == "nm"
        assert radius.filters()["zlib"] and radius.filters()["shuffle"]
        assert radius.chunking()[1:] == [1, ds.sizes["theta"]]
        np.testing.assert_array_equal(np.ma.filled(radius[:], np.nan).transpose(1, 2, 0),
                                      ds.radius.values)
        np.testing.assert_array_equal(np.ma.filled(nc["area"][:], np.nan).T, ds.area.values)
        # Coordinates have no fill value.
        for c in ("time", "xoffset", "theta"):
            assert "_FillValue" not in nc[c].ncattrs(), c
        np.testing.assert_array_equal(nc["final_area"][:], ds.final_area.values)
        assert nc["time"].units == "s" and nc["area"].units == "nm2"
        assert nc.txtmostprob == ds.attrs["txtmostprob"] and nc.outcome == "completed"


def test_text_files_beside_the_netcdf_are_the_programs(tmp):
    run_program("--corralradius", "12", "--netcdf", "run.nc", "--profile", "p.dat",
                "--area", "a.dat", "--threads", "3", cwd=tmp)
    run_program("--corralradius", "12", "--profile", "q.dat", "--area", "b.dat", cwd=tmp)
    assert (tmp / "p.dat").read_bytes() == (tmp / "q.dat").read_bytes()
    assert (tmp / "a.dat").read_bytes() == (tmp / "b.dat").read_bytes()


def test_netcdf_refusals_and_failures(tmp):
    refused = run_program("--tinc", "0", "--netcdf", "run.nc", cwd=tmp, check=False)
    assert refused.returncode != 0 and "Time Increment must not be 0." in refused.stderr
    assert not (tmp / "run.nc").exists()
    failed = run_program("--netcdf", "no/run.nc", "--no-text", cwd=tmp, check=False)
    assert failed.returncode != 0 and "no/run.nc" in failed.stderr
    alone = run_program("--no-text", cwd=tmp, check=False)
    assert alone.returncode != 0 and "--netcdf" in alone.stderr


def test_interrupted_run_leaves_a_readable_file_marked_aborted(tmp):
    import signal
    import subprocess
    import time
    from conftest import RUN
    child = subprocess.Popen([RUN, "-q", "--corralradius", "300", "--tinc", "1", "--tmax", "32000",
                              "--savetime", "100", "--threads", "2", "--netcdf", "run.nc",
                              "--no-text"], cwd=tmp, stdout=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 30
        while not (tmp / "run.nc").exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        assert child.wait(timeout=30) == -signal.SIGINT  # ends by the signal itself
    finally:
        child.kill()
        child.wait()
    assert "Calculation Aborted" in child.stdout.read()
    with xr.open_dataset(tmp / "run.nc") as f:
        assert f.attrs["outcome"] == "aborted" and f.sizes["xoffset"] == 300
        # The offsets done, however few a slow build managed, and no more.
        done = int(f.final_area.notnull().sum())
        assert done < 300 and f.final_area.isel(xoffset=slice(0, done)).notnull().all()
        assert f.area.isel(xoffset=slice(0, done)).isel(time=slice(1, None)).notnull().all()
        assert f.area.isel(xoffset=slice(done, None)).isnull().all()


def test_common_tools_read_every_variable(tmp):
    import shutil
    import subprocess
    run_program("--corralradius", "12", "--savetime", "2", "--netcdf", "run.nc", "--no-text",
                cwd=tmp)
    missing = [tool for tool in ("cdo", "ncks") if shutil.which(tool) is None]
    assert not missing, f"{missing} missing: scripts/install-deps.sh installs cdo and nco"
    with netCDF4.Dataset(tmp / "run.nc") as nc:
        times = len(nc["time"])
    for command in (["cdo", "sinfon", "run.nc"], ["cdo", "infon", "run.nc"]):
        done = subprocess.run(command, cwd=tmp, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert "Time must be the first dimension" not in done.stdout + done.stderr
        if command[1] == "sinfon":
            for name in ("radius", "area", "final_area", "weighted_area"):
                assert f": {name}" in done.stdout, (name, done.stdout)
        else:  # a line for each time of each variable over time
            assert done.stdout.count(": radius") == times, done.stdout
            assert done.stdout.count(": area") == times, done.stdout
    header = subprocess.run(["ncks", "-m", "run.nc"], cwd=tmp, capture_output=True, text=True)
    assert header.returncode == 0, header.stderr
    assert "radius(time,xoffset,theta)" in header.stdout.replace(" ", "")
    pytest.importorskip("dask")
    with xr.open_dataset(tmp / "run.nc", chunks={}) as f:
        # The file's chunks, one offset's directions over about a megabyte
        # of times each, which dask joins up to its own chunk size.
        assert f.radius.encoding["chunksizes"] == (times, 1, 180)
        assert f.radius.isel(xoffset=3).load().notnull().all()


def test_a_killed_run_leaves_what_was_synced_marked_incomplete(tmp):
    import signal
    import subprocess
    import time
    from conftest import RUN
    child = subprocess.Popen([RUN, "-q", "--corralradius", "300", "--tinc", "1", "--tmax", "32000",
                              "--savetime", "100", "--threads", "2", "--netcdf", "run.nc",
                              "--no-text"], cwd=tmp, stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while not (tmp / "run.nc").exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(2.5)  # a sync or two, once a second
        child.send_signal(signal.SIGKILL)
        assert child.wait(timeout=30) == -signal.SIGKILL
    finally:
        child.kill()
        child.wait()
    try:
        f = netCDF4.Dataset(tmp / "run.nc")
    except OSError:
        return  # plainly incomplete: no reader takes it for a run
    with f:
        assert f.outcome == "incomplete"
        written = int(f.offsets_written)
        final = np.ma.filled(f["final_area"][:], np.nan)
        assert not np.isnan(final[:written]).any()
        area = np.ma.filled(f["area"][:, :written], np.nan)
        assert not np.isnan(area[1:]).any()
