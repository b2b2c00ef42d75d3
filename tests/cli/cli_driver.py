"""Drives the real tarnwick-run executable: one group of checks per test name.

usage: cli_driver.py TARNWICK_RUN GOLDEN_DIR TEST
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program, golden, test = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
ENV = dict(os.environ, LC_ALL="C")


def run(*args, cwd, stderr=subprocess.PIPE, check_status=None):
    done = subprocess.run([program, *args], cwd=cwd, env=ENV, stdout=subprocess.PIPE,
                          stderr=stderr, timeout=120)
    if check_status is not None:
        assert done.returncode == check_status, (args, done.returncode, done.stderr)
    return done


def without_date(path):
    """The file's bytes but for its date line, the third."""
    lines = Path(path).read_bytes().split(b"\r\n")
    assert len(lines) > 3, path
    return b"\r\n".join(lines[:2] + lines[3:])


def check_golden(tmp):
    """Each golden pair comes out byte for byte, the date line aside."""
    cases = {"defaults": [], "savetime3": ["--savetime", "3"], "savetime20": ["--savetime", "20"],
             "savetheta5": ["--savetheta", "5"], "savetheta200": ["--savetheta", "200"],
             "savetheta2_5": ["--savetheta", "2.5"]}
    for (name, args), threads in zip(cases.items(), ["1", "0", "3", "1", "2", "4"]):
        done = run(*args, "--threads", threads, "--profile", f"p-{name}.dat", "--area",
                   f"a-{name}.dat", cwd=tmp, check_status=0)
        assert done.stderr == b"", (name, done.stderr)  # no bar when stderr is no terminal
        assert without_date(tmp / f"p-{name}.dat") == without_date(golden / f"profile-{name}.dat"), name
        assert without_date(tmp / f"a-{name}.dat") == without_date(golden / f"area-{name}.dat"), name
    out = run(cwd=tmp, check_status=0).stdout.decode()
    assert out == "  0\n8.24E+01\n  9\n4.59E+03\nCalculation Complete\n", out
    today = time.strftime("%y/") + str(time.localtime().tm_mon) + "/" + str(time.localtime().tm_mday)
    assert (tmp / "profile.dat").read_bytes().split(b"\r\n")[2].decode() == today


def check_inputs(tmp):
    """--params, --from and the options, each overriding the one before; --json."""
    import json
    (tmp / "p.txt").write_text("# a small corral\ncorralradius = 1e1\n\ntinc = 30.0\nsavetime=3\n")
    run("--params", "p.txt", "--profile", "a.dat", "--area", "b.dat", cwd=tmp, check_status=0)
    assert without_date(tmp / "a.dat") == without_date(golden / "profile-savetime3.dat")
    run("--corralradius", "4", "--diffcoef", "2E6", "--tmax", "150", "--profile", "first.dat",
        "--area", "first-area.dat", cwd=tmp, check_status=0)
    # The header's seven parameters, the command line's savetheta on top.
    done = run("--from", "first.dat", "--params", "p.txt", "--corralradius", "5", "--json",
               "--profile", "again.dat", "--area", "again-area.dat", cwd=tmp, check_status=0)
    result = json.loads(done.stdout)
    assert result["parameters"] == {"corralradius": "5", "diffcoef": "2000000", "conc": "0.01",
                                    "refillflux": "0.00125", "tinc": "30", "tmax": "150",
                                    "xtaldensity": "3", "savetheta": "1", "savetime": "3"}, result
    assert result["caption"] == "Calculation Complete"
    assert result["txtmostprob"].strip().isdigit() and len(result["txtmarea"]) == 8, result
    # An AreaFile's header serves as well.
    again = run("--from", "first-area.dat", "--params", "p.txt", "--corralradius", "5", "--json",
                "--profile", "again2.dat", "--area", "again2-area.dat", cwd=tmp, check_status=0)
    assert json.loads(again.stdout) == result
    text = run("--from", "first.dat", "--corralradius", "5", "--tmax", "150", "--diffcoef",
               "2000000", "--savetime", "3", "--profile", "t.dat", "--area", "u.dat", cwd=tmp,
               check_status=0).stdout.decode().split("\n")
    assert text[:5] == [result[k] for k in ("txtmostprob", "txtmarea", "txtm2prob", "txtm2area",
                                            "caption")], text


def check_refusals(tmp):
    """Refused input: status 2, the limits' text on stderr, no file written."""
    cases = [(["--corralradius", "abc"], b"Corral Radius must be a number"),
             (["--tinc", "0"], b"Time Increment must not be 0"),
             (["--xtaldensity", "-1"], b"Crystal Density must be greater than 0"),
             (["--savetime", "0.4"], b"time points must round to a whole number"),
             (["--nosuchoption"], b"--help"),
             (["--sweep", "tinc=10,30"], b"--profile excludes --sweep"),
             (["--params", "missing.txt"], b"missing.txt: No such file"),
             (["--from", "junk.dat"], b"junk.dat:1: expected \"Tarnwick Version 2.0\""),
             (["--params", "bad.txt"], b"bad.txt:2: unknown parameter \"radius\""),
             (["--params", "noequals.txt"], b"noequals.txt:1: expected \"name = value\"")]
    (tmp / "junk.dat").write_bytes(b"not a data file\r\n")
    (tmp / "bad.txt").write_text("tinc = 30\nradius = 3\n")
    (tmp / "noequals.txt").write_text("tinc 30\n")
    for args, message in cases:
        done = run(*args, "--profile", "p.dat", "--area", "a.dat", cwd=tmp)
        assert done.returncode == 2, (args, done.returncode)
        assert done.stdout == b"", args
        assert message in done.stderr and done.stderr.startswith(b"tarnwick-run: "), (args, done.stderr)
        assert not (tmp / "p.dat").exists() and not (tmp / "a.dat").exists(), args


def check_unwritable(tmp):
    """A file that cannot be created or written: status 1, program: file: reason."""
    os.mkfifo(tmp / "pipe.dat")
    cases = [(["--profile", "no/such/p.dat"], b"tarnwick-run: no/such/p.dat: No such file or directory\n"),
             (["--area", "."], b"tarnwick-run: .: Is a directory\n"),
             (["--profile", "/dev/full"], b"\"/dev/full\" is a device, not a plain file"),
             (["--area", "pipe.dat"], b"\"pipe.dat\" is a named pipe (FIFO), not a plain file")]
    for args, message in cases:
        done = run("--corralradius", "3", *args, cwd=tmp)
        assert done.returncode == 1 and message in done.stderr, (args, done.returncode, done.stderr)
        assert done.stderr.startswith(b"tarnwick-run: ") and done.stderr.count(b"\n") == 1, done.stderr

    with open("/dev/full", "wb") as full:
        done = subprocess.run([program, "--corralradius", "2"], cwd=tmp, env=ENV, stdout=full,
                              stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 1 and done.stderr == b"tarnwick-run: standard output: write error\n", done

    # A disk that fills during the run: the file keeps its whole lines.
    import resource

    def small_disk():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
    done = subprocess.run([program, "--profile", "full.dat", "--area", "full-area.dat"], cwd=tmp,
                          env=ENV, capture_output=True, preexec_fn=small_disk, timeout=60)
    assert done.returncode == 1, (done.returncode, done.stderr)
    assert done.stderr == b"tarnwick-run: full.dat: File too large\n", done.stderr
    written = (tmp / "full.dat").read_bytes()
    assert 0 < len(written) <= 100000 and written.endswith(b"\r\n"), len(written)
    assert not (tmp / "full-area.dat").exists()
    (tmp / "plain").write_text("a file, not a folder")
    done = run("--out", "plain/study", "--sweep", "corralradius=2,3", cwd=tmp)
    assert done.returncode == 1 and done.stderr.startswith(b"tarnwick-run: plain/study: "), done.stderr
    # An AreaFile that cannot be made still leaves a complete ProfileFile.
    assert (tmp / "profile.dat").read_bytes().endswith(b" \r\n")
    (tmp / "locked").mkdir()
    (tmp / "locked").chmod(0o500)
    if not os.access(tmp / "locked", os.W_OK):  # root may write anywhere
        done = run("--out", "locked/study", "--sweep", "corralradius=2,3", cwd=tmp)
        assert done.returncode == 1 and b"Permission denied" in done.stderr, done.stderr
    (tmp / "locked").chmod(0o700)


def check_signals(tmp):
    """SIGINT, SIGTERM and SIGHUP stop the run like Abort: complete lines, no AreaFile;
    then the program ends by the same signal, as a shell sees 128+N."""
    for sig, status, threads in ((signal.SIGINT, 130, "1"), (signal.SIGTERM, 143, "1"),
                                 (signal.SIGINT, 130, "4"), (signal.SIGTERM, 143, "3"),
                                 (signal.SIGHUP, 129, "2")):
        profile = tmp / f"p{status}-{threads}.dat"
        area = tmp / f"a{status}-{threads}.dat"
        proc = subprocess.Popen([program, "--corralradius", "16000", "--savetheta", "200",
                                 "--threads", threads, "--profile", profile.name, "--area",
                                 area.name], cwd=tmp, env=ENV,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while (not profile.exists() or profile.read_bytes().count(b"xoffset") < 3) and time.monotonic() < deadline:
            time.sleep(0.01)
        proc.send_signal(sig)
        out, err = proc.communicate(timeout=60)
        assert proc.returncode == -sig, (sig, proc.returncode, err)
        assert out.decode().split("\n") == ["", "", "", "", "Calculation Aborted", ""], out
        assert not area.exists()
        lines = profile.read_bytes().split(b"\r\n")
        assert lines[-1] == b"", "the last line is complete"
        sections = lines[11:-1]
        # Finished offsets have four lines; the one under way its first two.
        assert len(sections) % 4 == 2, len(sections)
        k = len(sections) // 4
        assert 2 <= k < 16000, k  # the third "xoffset" line was seen
        assert sections[-2:] == [b"xoffset = %d" % k, b" "], sections[-2:]


def check_progress(tmp):
    """The bar shows on a terminal only, and --quiet keeps it away."""
    for quiet, expect in (([], True), (["--quiet"], False)):
        master, slave = pty.openpty()
        done = subprocess.run([program, "--corralradius", "30", *quiet], cwd=tmp, env=ENV,
                              stdout=subprocess.PIPE, stderr=slave, timeout=60)
        os.close(slave)
        shown = b""
        try:
            while True:
                chunk = os.read(master, 65536)
                if not chunk:
                    break
                shown += chunk
        except OSError:
            pass
        os.close(master)
        assert done.returncode == 0
        assert (b"30/30 offsets" in shown and b"left" in shown) == expect, shown
        assert b"offsets" not in done.stdout


def summary_without_time(path):
    return [line.rsplit("\t", 1)[0] for line in Path(path).read_text().splitlines()]


def study_files(folder):
    """Every run's files, the date line aside, by path inside the study."""
    files = {}
    for f in sorted(Path(folder).rglob("*.dat")):
        files[str(f.relative_to(folder))] = without_date(f)
    return files


GRID = ["--sweep", "corralradius=2:4:1", "--sweep", "tinc=30,60", "--savetime", "2"]


def check_study(tmp):
    """A 3 x 2 grid: the same summary and files for any --jobs; pandas reads it."""
    run(*GRID, "--out", "one", "--jobs", "1", cwd=tmp, check_status=0)
    run(*GRID, "--out", "four", "--jobs", "4", cwd=tmp, check_status=0)
    assert summary_without_time(tmp / "one/summary.tsv") == summary_without_time(tmp / "four/summary.tsv")
    assert study_files(tmp / "one") == study_files(tmp / "four")
    assert sorted(p.name for p in (tmp / "one").iterdir() if not p.name.startswith(".")) == [
        "r2_tinc30", "r2_tinc60", "r3_tinc30", "r3_tinc60", "r4_tinc30", "r4_tinc60", "study.json",
        "summary.tsv"]
    # Each run's files are those of the single run with the same texts.
    run("--corralradius", "3", "--tinc", "60", "--savetime", "2", "--profile", "p.dat",
        "--area", "a.dat", cwd=tmp, check_status=0)
    assert without_date(tmp / "p.dat") == without_date(tmp / "one/r3_tinc60/profile.dat")
    assert without_date(tmp / "a.dat") == without_date(tmp / "one/r3_tinc60/area.dat")
    assert not list((tmp / "one").rglob("*.part"))

    python = shutil.which("python3", path="/usr/bin") or sys.executable
    check = ("import pandas, sys\n"
             "d = pandas.read_csv(sys.argv[1], sep='\\t')\n"
             "assert list(d['corralradius']) == [2, 2, 3, 3, 4, 4], d\n"
             "assert list(d['tinc']) == [30, 60, 30, 60, 30, 60], d\n"
             "assert (d['status'] == 'completed').all(), d\n"
             "assert d['txtmarea'].dtype.kind == 'f' and d['txtmostprob'].dtype.kind == 'i', d.dtypes\n"
             "assert (d['time'] >= 0).all()\n"
             # The plain columns, read with no options, in full precision.
             "t = pandas.read_table(sys.argv[1])\n"
             "assert list(t.columns[11:15]) == ['xoffset_largest_area', 'largest_area_nm2',\n"
             "    'xoffset_most_probable', 'weighted_area_nm3'], t.columns\n"
             "assert t['largest_area_nm2'].dtype.kind == 'f' and t['xoffset_most_probable'].dtype.kind == 'i'\n"
             "for exact, shown in zip(t['largest_area_nm2'], t['txtmarea']):\n"
             "    assert abs(exact - shown) <= 0.005 * exact and exact != shown, (exact, shown)\n"
             "assert (t['xoffset_largest_area'] == t['txtmostprob']).all()\n")
    assert subprocess.run([python, "-c", "import pandas"]).returncode == 0, \
        "python3-pandas is needed (scripts/install-deps.sh installs it)"
    subprocess.run([python, "-c", check, str(tmp / "one/summary.tsv")], check=True)

    # A refused run of the grid gets its row and status 2 for the study.
    done = run("--sweep", "tinc=30,0", "--corralradius", "2", "--out", "mixed", cwd=tmp)
    assert done.returncode == 2 and b"Time Increment must not be 0" in done.stderr, done.stderr
    rows = [r.split("\t") for r in (tmp / "mixed/summary.tsv").read_text().splitlines()]
    assert [r[-2] for r in rows] == ["status", "completed", "refused"], rows


def check_resume(tmp):
    """An interrupted study resumed: finished runs kept, the rest redone."""
    # Runs of a second or so on one thread, so the signal comes well inside one.
    grid = ["--sweep", "corralradius=6000,3,2", "--savetheta", "200", "--threads", "1"]
    proc = subprocess.Popen([program, *grid, "--jobs", "1", "--out", "s"], cwd=tmp, env=ENV,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    part = tmp / "s/r6000/profile.dat.part"
    deadline = time.monotonic() + 60
    while (not part.exists() or part.read_bytes().count(b"xoffset") < 2) and time.monotonic() < deadline:
        time.sleep(0.01)
    proc.send_signal(signal.SIGINT)
    proc.communicate(timeout=60)
    assert proc.returncode == -signal.SIGINT, proc.returncode
    assert not (tmp / "s/r6000/profile.dat").exists() and not (tmp / "s/r6000/result.tsv").exists()
    assert not (tmp / "s/r3").exists(), "no run starts after the signal"
    # A finished run, marked as such, is kept and not run again.
    (tmp / "s/r3").mkdir()
    texts = "3\t10000000\t0.01\t0.00125\t30\t300\t3\t200\t1"
    marker = f"1\tr3\t{texts}\t0\t1.5\t0\t2.5\tkept\t\t\t\tcompleted\t0.000\n"
    (tmp / "s/r3/result.tsv").write_text(marker)
    # One that ran from other texts, with the same name, is run again.
    (tmp / "s/r2").mkdir()
    stale = marker.replace("r3\t3", "r2\t2").replace("\t200\t", "\t5\t").replace("1\t", "2\t", 1)
    (tmp / "s/r2/result.tsv").write_text(stale)
    run(*grid, "--out", "s", "--resume", "--jobs", "2", cwd=tmp, check_status=0)
    rows = (tmp / "s/summary.tsv").read_text().splitlines()
    assert rows[2] == marker.rstrip("\n"), rows
    assert rows[3].startswith("2\tr2\t2\t") and "kept" not in rows[3] and "completed" in rows[3], rows
    assert rows[1].split("\t")[1:3] == ["r6000", "6000"] and rows[1].split("\t")[-2] == "completed"
    assert (tmp / "s/r6000/area.dat").exists() and not (tmp / "s/r6000/profile.dat.part").exists()

    # Runs side by side are processes of their own; SIGTERM reaches them too.
    grid = ["--sweep", "corralradius=6001,6002,3", "--savetheta", "200", "--jobs", "2"]
    proc = subprocess.Popen([program, *grid, "--out", "t"], cwd=tmp, env=ENV,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    parts = [tmp / "t/r6001/profile.dat.part", tmp / "t/r6002/profile.dat.part"]
    deadline = time.monotonic() + 60
    while not all(p.exists() and p.read_bytes().count(b"xoffset") >= 2 for p in parts) \
            and time.monotonic() < deadline:
        time.sleep(0.01)
    proc.send_signal(signal.SIGTERM)
    proc.communicate(timeout=60)
    assert proc.returncode == -signal.SIGTERM, proc.returncode
    for run_dir in ("t/r6001", "t/r6002"):
        assert not (tmp / run_dir / "result.tsv").exists() and not (tmp / run_dir / "area.dat.part").exists()
        assert not list((tmp / run_dir).glob(".run*")), "the runs' output files are cleared away"
        assert (tmp / run_dir / "profile.dat.part").read_bytes().endswith(b"xoffset = " + b"%d" % (
            (tmp / run_dir / "profile.dat.part").read_bytes().count(b"xoffset") - 1) + b"\r\n \r\n")
    run(*grid, "--out", "t", "--resume", cwd=tmp, check_status=0)
    rows = [r.split("\t") for r in (tmp / "t/summary.tsv").read_text().splitlines()]
    assert [r[-2] for r in rows[1:]] == ["completed"] * 3, rows


def check_parallel(tmp):
    """Four shards through GNU parallel, merged, equal one --jobs 4 run."""
    parallel = shutil.which("parallel")
    assert parallel, "GNU parallel is needed for this test"
    run(*GRID, "--out", "whole", "--jobs", "4", cwd=tmp, check_status=0)
    subprocess.run([parallel, "--will-cite", "--halt", "now,fail=1", program, *GRID,
                    "--out", "shards/{}", "--shard", "{}/4", "--jobs", "1", ":::", "0", "1", "2", "3"],
                   cwd=tmp, env=ENV, check=True, timeout=120)
    run("--merge", "shards/0", "shards/1", "shards/2", "shards/3", "--out", "merged", cwd=tmp,
        check_status=0)
    assert summary_without_time(tmp / "merged/summary.tsv") == summary_without_time(tmp / "whole/summary.tsv")
    assert study_files(tmp / "merged") == study_files(tmp / "whole")
    # A shard left out is named, not silently dropped.
    done = run("--merge", "shards/0", "shards/1", "shards/3", "--out", "short", cwd=tmp)
    assert done.returncode == 2 and b"shard 2/4 is missing" in done.stderr, done.stderr


tests = {f.__name__[len("check_"):]: f for f in (check_golden, check_inputs, check_refusals,
                                                   check_unwritable, check_signals, check_progress,
                                                   check_study, check_resume, check_parallel)}
with tempfile.TemporaryDirectory(prefix="tarnwick-cli-") as folder:
    tests[test](Path(folder))
print(test, "passed")
