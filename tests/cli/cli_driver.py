"""Drives the real tarnwick-run executable: one group of checks per test name.

usage: cli_driver.py TARNWICK_RUN GOLDEN_DIR TEST
"""
import fcntl
import os
import re
import pty
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program, golden, test = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
ENV = dict(os.environ, LC_ALL="C")
# The signals the tests send reach the programs as at a terminal, even when
# the test command runs under nohup or in the background of a script.
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGHUP, signal.SIG_DFL)


def run(*args, cwd, stderr=subprocess.PIPE, check_status=None):
    done = subprocess.run([program, *args], cwd=cwd, env=ENV, stdout=subprocess.PIPE,
                          stderr=stderr, timeout=120)
    if check_status is not None:
        assert done.returncode == check_status, (args, done.returncode, done.stderr)
    return done


def settled_bytes(path):
    """The file's bytes once its writer is done: a stopped run's lines are
    finished by the writer under the file's lock, after the program may have
    ended."""
    with open(path, "rb") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        return f.read()


def without_date(path):
    """The file's bytes but for its date line, the third."""
    lines = Path(path).read_bytes().split(b"\r\n")
    assert len(lines) > 3, path
    return b"\r\n".join(lines[:2] + lines[3:])


def on_terminal(arguments, tmp, env):
    """What the program shows on a terminal as its standard error."""
    master, slave = pty.openpty()
    subprocess.run([program, *arguments], cwd=tmp, stdout=subprocess.DEVNULL, stderr=slave,
                   timeout=60, env=env, check=True)
    os.close(slave)
    shown = b""
    try:
        while chunk := os.read(master, 65536):
            shown += chunk
    except OSError:
        pass
    os.close(master)
    return shown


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


def check_lanes(tmp):
    """The scalar lanes (TARNWICK_LANES=scalar) and the processor's wide ones
    give the same bytes on one thread and on several, in a single run and
    in a study's runs."""
    scalar = dict(ENV, TARNWICK_LANES="scalar")
    wide = {k: v for k, v in ENV.items() if k != "TARNWICK_LANES"}
    runs = {"offCentre": ["--corralradius", "23", "--tinc", "3", "--tmax", "900",
                          "--savetime", "2", "--savetheta", "3"],
            "atTheWall": ["--corralradius", "9", "--conc", "2", "--xtaldensity", "1"]}
    for name, args in runs.items():
        seen = {}
        for lanes, env in (("wide", wide), ("scalar", scalar)):
            for threads in ("1", "4"):
                tag = f"{name}-{lanes}-{threads}"
                done = subprocess.run([program, "--quiet", *args, "--threads", threads,
                                       "--profile", f"p-{tag}.dat", "--area", f"a-{tag}.dat"],
                                      cwd=tmp, env=env, capture_output=True, timeout=120)
                assert done.returncode == 0, (tag, done.stderr)
                seen[tag] = (without_date(tmp / f"p-{tag}.dat"), without_date(tmp / f"a-{tag}.dat"))
        first = next(iter(seen.values()))
        for tag, files in seen.items():
            assert files == first, tag
    grid = ["--sweep", "corralradius=7,12", "--sweep", "tinc=10,30", "--jobs", "2"]
    for lanes, env in (("wide", wide), ("scalar", scalar)):
        done = subprocess.run([program, "--quiet", *grid, "--out", f"study-{lanes}"], cwd=tmp,
                              env=env, capture_output=True, timeout=120)
        assert done.returncode == 0, (lanes, done.stderr)
    assert study_files(tmp / "study-wide") == study_files(tmp / "study-scalar")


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
    assert done.returncode == 1 and done.stderr == b"tarnwick-run: write error: No space left on device\n", done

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
        lines = settled_bytes(profile).split(b"\r\n")
        assert lines[-1] == b"", "the last line is complete"
        sections = lines[11:-1]
        # Finished offsets have four lines; the one under way its first two.
        assert len(sections) % 4 == 2, len(sections)
        k = len(sections) // 4
        assert 2 <= k < 16000, k  # the third "xoffset" line was seen
        assert sections[-2:] == [b"xoffset = %d" % k, b" "], sections[-2:]

    # A stop table: at random moments, on one thread and on every core, with
    # sections smaller and larger than the writer's batches, the file is the
    # start of the whole run's file up to the first offset not whole in it,
    # and ends at that offset's two "xoffset" lines: the lines handed over
    # and not yet written are dropped at a line end, then cut back to there.
    rng = random.Random(2027)
    for tmax, radius in (("2000", "20"), ("8000", "8")):
        params = ["--corralradius", radius, "--tinc", "1", "--tmax", tmax, "--quiet"]
        started = time.monotonic()
        run(*params, "--profile", f"whole{tmax}.dat", "--area", f"wa{tmax}.dat", cwd=tmp,
            check_status=0)
        duration = time.monotonic() - started
        print("the whole run, tmax", tmax, "%.3f s" % duration)
        whole = without_date(tmp / f"whole{tmax}.dat")
        for threads in ("1", str(os.cpu_count() or 1)):
            for sig in (signal.SIGINT, signal.SIGTERM):
                profile = tmp / f"stop{tmax}-{threads}-{sig}.dat"
                # A busy machine may finish the sweep before the stop: tried again.
                for _ in range(10):
                    proc = subprocess.Popen([program, *params, "--threads", threads,
                                             "--profile", profile.name, "--area",
                                             "stopped-area.dat"], cwd=tmp, env=ENV,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    while not profile.exists() and proc.poll() is None:
                        time.sleep(0.001)
                    time.sleep(rng.uniform(0, duration))
                    proc.send_signal(sig)
                    _, err = proc.communicate(timeout=60)
                    (tmp / "stopped-area.dat").unlink(missing_ok=True)
                    if proc.returncode != 0 and profile.exists() and settled_bytes(profile):
                        left = without_date(profile)
                        if left != whole:
                            break
                assert proc.returncode == -sig, (sig, proc.returncode, err)
                case = (tmax, threads, sig, len(left), len(whole))
                assert whole.startswith(left), case
                last = [line[:40] for line in left.split(b"\r\n")[-3:]]
                assert last[1:] == [b" ", b""] and last[0].startswith(b"xoffset = "), (case, last)
                print("stopped", case)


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
        "r2_tinc30", "r2_tinc60", "r3_tinc30", "r3_tinc60", "r4_tinc30", "r4_tinc60", "study-plan.json",
        "study.json", "summary.tsv"]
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


def fnv1a64(data):
    """The checksum result.tsv records of a run's data file."""
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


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
    # A finished run, marked as such with its files' sizes and checksums, is
    # kept and not run again.
    (tmp / "s/r3").mkdir()
    texts = "3\t10000000\t0.01\t0.00125\t30\t300\t3\t200\t1"
    marker = f"1\tr3\t{texts}\t0\t1.5\t0\t2.5\tkept\t\t\t\t\tcompleted\t0.000\n"
    records = ""
    for name, data in (("profile.dat", b"a kept profile\r\n"), ("area.dat", b"a kept area\r\n")):
        (tmp / "s/r3" / name).write_bytes(data)
        records += f"file\t{name}\t{len(data)}\t{fnv1a64(data):016x}\n"
    (tmp / "s/r3/result.tsv").write_text(marker + records)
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
        stopped = settled_bytes(tmp / run_dir / "profile.dat.part")
        assert stopped.endswith(b"xoffset = %d\r\n \r\n" % (stopped.count(b"xoffset") - 1))
    run(*grid, "--out", "t", "--resume", cwd=tmp, check_status=0)
    rows = [r.split("\t") for r in (tmp / "t/summary.tsv").read_text().splitlines()]
    assert [r[-2] for r in rows[1:]] == ["completed"] * 3, rows


def check_parallel(tmp):
    """Four shards through GNU parallel, merged, equal one --jobs 4 run."""
    parallel = shutil.which("parallel")
    assert parallel, "GNU parallel is needed for this test"
    run(*GRID, "--out", "whole", "--jobs", "4", cwd=tmp, check_status=0)
    # As the documentation runs it: a job log, and the line run again redoes
    # only what did not end well (here nothing).
    for _ in range(2):
        subprocess.run([parallel, "--will-cite", "--halt", "now,fail=1", "--joblog", "shards.log",
                        "--resume-failed", program, *GRID, "--out", "shards/{}", "--shard", "{}/4",
                        "--jobs", "1", "--resume", ":::", "0", "1", "2", "3"],
                       cwd=tmp, env=ENV, check=True, timeout=120)
    assert len((tmp / "shards.log").read_text().splitlines()) == 5, "a header and four jobs"
    run("--merge", "shards/0", "shards/1", "shards/2", "shards/3", "--out", "merged", cwd=tmp,
        check_status=0)
    assert summary_without_time(tmp / "merged/summary.tsv") == summary_without_time(tmp / "whole/summary.tsv")
    assert study_files(tmp / "merged") == study_files(tmp / "whole")
    # A shard left out is named, not silently dropped.
    done = run("--merge", "shards/0", "shards/1", "shards/3", "--out", "short", cwd=tmp)
    assert done.returncode == 2 and b"shard 2/4 is missing" in done.stderr, done.stderr


def processes_in(folder):
    """Processes whose working folder lies in folder: the runs the tests start there."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "cwd").startswith(str(folder)):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def assert_no_process_left(folder):
    deadline = time.monotonic() + 10
    while processes_in(folder) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not processes_in(folder), processes_in(folder)


def assert_whole_data_file(path):
    data = settled_bytes(path)
    assert data.endswith(b"\r\n"), (path, data[-40:])


SIGNALS = {signal.SIGINT: 130, signal.SIGTERM: 143, signal.SIGHUP: 129}


def check_moments(tmp):
    """A signal at every moment of a single run and of a study: the program ends
    by that signal, its files whole, no process left; a shell stops."""
    single = {"start": (False, False), "sweep": (True, False), "closing": (True, False),
              "areafile": (True, True)}
    for n, (moment, (profile_made, area_made)) in enumerate(single.items()):
        for sig in SIGNALS:
            work = tmp / f"single-{moment}-{sig.name}"
            work.mkdir()
            done = subprocess.run([program, "--corralradius", "4", "--threads", str(1 + n % 3)],
                                  cwd=work, env=dict(ENV, TARNWICK_SIGNAL_AT=f"{moment}:{int(sig)}"),
                                  capture_output=True, timeout=60)
            assert done.returncode == -sig, (moment, sig, done.returncode, done.stderr)
            assert (work / "profile.dat").exists() == profile_made, (moment, sig)
            assert (work / "area.dat").exists() == area_made, (moment, sig)
            if profile_made:
                assert_whole_data_file(work / "profile.dat")
            if area_made:
                # An AreaFile being written when the signal came is finished whole.
                run("--corralradius", "4", "--profile", "p.dat", "--area", "a.dat", cwd=work,
                    check_status=0)
                assert without_date(work / "area.dat") == without_date(work / "a.dat")
                assert without_date(work / "profile.dat") == without_date(work / "p.dat")
                assert done.stdout.decode().endswith("Calculation Complete\n"), done.stdout
            elif moment != "start":
                assert done.stdout.decode().endswith("Calculation Aborted\n"), done.stdout
            assert_no_process_left(work)

    # The study's own moments; run moments with --jobs 1, where runs go in this process.
    study = {"planning": 0, "closing": 0, "areafile": 1, "between": 1, "summary": 3}
    for moment, finished in study.items():
        for sig in SIGNALS:
            work = tmp / f"study-{moment}-{sig.name}"
            work.mkdir()
            grid = ["--sweep", "corralradius=2,3,4", "--out", "s", "--jobs", "1"]
            done = subprocess.run([program, *grid], cwd=work,
                                  env=dict(ENV, TARNWICK_SIGNAL_AT=f"{moment}:{int(sig)}"),
                                  capture_output=True, timeout=60)
            assert done.returncode == -sig, (moment, sig, done.returncode, done.stderr)
            results = sorted(p.parent.name for p in work.glob("s/*/result.tsv"))
            assert results == ["r2", "r3", "r4"][:finished], (moment, sig, results)
            for f in work.glob("s/*/*.dat*"):
                assert_whole_data_file(f)
            assert not list(work.glob("s/*.part")) and not list(work.glob("s/*/.run*"))
            if moment != "planning":
                import json
                manifest = json.loads((work / "s/study.json").read_text())
                assert manifest["status"] == "interrupted", manifest["status"]
                assert manifest["reason"] == "stopped by " + sig.name, manifest["reason"]
                assert manifest["exit_status"] == 128 + int(sig), manifest["exit_status"]
                assert [r["status"] for r in manifest["runs"]][:finished] == ["completed"] * finished
                rows = (work / "s/summary.tsv").read_text().splitlines()
                assert len(rows) == 1 + finished, rows
            assert_no_process_left(work)
            # Resumed at once, the study ends complete.
            run(*grid, "--resume", cwd=work, check_status=0)
            assert len((work / "s/summary.tsv").read_text().splitlines()) == 4

    # Ctrl+C at a terminal reaches the shell and the run: the shell's loop stops, no "after".
    profile = tmp / "loop.dat"
    script = (f"for r in 16000 16001; do '{program}' --corralradius $r --savetheta 200 "
              f"--profile {profile.name} --area a.dat --quiet >/dev/null; done; echo after")
    shell = subprocess.Popen(["bash", "-c", script], cwd=tmp, env=ENV, stdout=subprocess.PIPE,
                             start_new_session=True)
    deadline = time.monotonic() + 60
    while (not profile.exists() or profile.read_bytes().count(b"xoffset") < 2) and time.monotonic() < deadline:
        time.sleep(0.01)
    os.killpg(shell.pid, signal.SIGINT)
    out, _ = shell.communicate(timeout=60)
    assert out == b"" and shell.returncode == -signal.SIGINT, (out, shell.returncode)
    assert_no_process_left(tmp)


def study_processes(study_pid, folder):
    return [pid for pid in processes_in(folder) if pid != study_pid]


def process_names(pids):
    names = []
    for pid in pids:
        try:
            names.append(Path(f"/proc/{pid}/comm").read_text().strip())
        except OSError:
            pass  # ended meanwhile
    return names


def sections_in(part):
    """The sections a run's file holds so far; 0 before the file is made (the
    check that it can be made creates and removes it a moment earlier)."""
    try:
        return part.read_bytes().count(b"xoffset")
    except FileNotFoundError:
        return 0


def check_oneprocess(tmp):
    """A study's runs side by side are threads of the one tarnwick-run, sharing one
    tarnwick-writer; it leaves no process and no scratch file behind."""
    grid = ["--sweep", "corralradius=3001,3002,3003,3004", "--savetheta", "200", "--jobs", "4",
            "--threads", "1", "--out", "s"]
    proc = subprocess.Popen([program, *grid], cwd=tmp, env=ENV, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    parts = [tmp / f"s/r300{i}/profile.dat.part" for i in range(1, 5)]
    all_running = False
    results = [tmp / f"s/r300{i}/result.tsv" for i in range(1, 5)]
    while proc.poll() is None:
        others = process_names(study_processes(proc.pid, tmp))
        if others not in ([], ["tarnwick-writer"]):
            # The writer between its spawn and its exec still bears the
            # program's name: only a process that stays is a run of its own.
            time.sleep(0.05)
            others = process_names(study_processes(proc.pid, tmp))
        # While the runs go: once they are done, the program's exit may
        # briefly show a helper of its own (LeakSanitizer's tracer).
        if not all(r.exists() for r in results):
            assert others in ([], ["tarnwick-writer"]), others
        if all(sections_in(p) >= 2 for p in parts):
            # Four runs at once, each on a thread of the study's own: counted
            # only when no run ended between the look at its file and here.
            threads = len(list(Path(f"/proc/{proc.pid}/task").iterdir()))
            if proc.poll() is None and not any(r.exists() for r in results) and all(
                    p.exists() for p in parts):
                assert threads >= 4, threads
                all_running = True
        time.sleep(0.01)
    assert proc.returncode == 0, proc.stderr.read()
    assert all_running
    assert_no_process_left(tmp)
    rows = [r.split("\t") for r in (tmp / "s/summary.tsv").read_text().splitlines()]
    assert [r[-2] for r in rows[1:]] == ["completed"] * 4, rows
    assert sorted(p.name for p in (tmp / "s").rglob("*") if p.is_file()) == sorted(
        [".study.json.lock", ".study.lock", "study-plan.json", "study.json", "summary.tsv"] +
        ["area.dat", "profile.dat", "result.tsv"] * 4)


def check_orphans(tmp):
    """A study killed by SIGKILL or SIGHUP takes its runs with it; --resume then
    finishes it at once."""
    grid = ["--sweep", "corralradius=6001,6002,3", "--savetheta", "200", "--jobs", "2", "--out", "s"]
    for sig in (signal.SIGKILL, signal.SIGHUP):
        shutil.rmtree(tmp / "s", ignore_errors=True)
        proc = subprocess.Popen([program, *grid], cwd=tmp, env=ENV, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        parts = [tmp / "s/r6001/profile.dat.part", tmp / "s/r6002/profile.dat.part"]
        deadline = time.monotonic() + 60
        while not all(sections_in(p) >= 2 for p in parts) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert sorted(process_names(study_processes(proc.pid, tmp))) == ["tarnwick-writer"]
        proc.send_signal(sig)
        proc.wait(timeout=60)
        assert proc.returncode == -sig, proc.returncode
        assert_no_process_left(tmp)
        started = time.monotonic()
        run(*grid, "--resume", cwd=tmp, check_status=0)
        rows = [r.split("\t") for r in (tmp / "s/summary.tsv").read_text().splitlines()]
        assert [r[-2] for r in rows[1:]] == ["completed"] * 3, rows
        assert not list((tmp / "s").rglob(".run*")) and not list((tmp / "s").rglob("*.part"))
        assert time.monotonic() - started < 30


def check_manifest(tmp):
    """study.json: grid, options, version, host, times, runs; refusals of another
    study's folder, a second study at once, a grid too large, a disk too small."""
    import json
    import re
    run(*GRID, "--out", "s", "--jobs", "2", "--threads", "1", cwd=tmp, check_status=0)
    manifest = json.loads((tmp / "s/study.json").read_text())
    version = run("--version", cwd=tmp, check_status=0).stdout.decode().split("\n")[0]
    assert version.endswith(" " + manifest["version"]), (version, manifest["version"])
    assert manifest["program"] == "tarnwick-run" and manifest["host"] == os.uname().nodename
    assert manifest["command"][1:] == [*GRID, "--out", "s", "--jobs", "2", "--threads", "1"]
    assert manifest["grid"] == [{"parameter": "corralradius", "values": ["2", "3", "4"]},
                                {"parameter": "tinc", "values": ["30", "60"]}], manifest["grid"]
    assert manifest["grid_points"] == 6 and manifest["shard"] == "0/1"
    assert manifest["parameters"]["savetime"] == "2" and "corralradius" not in manifest["parameters"]
    assert manifest["options"]["jobs"] == 2 and manifest["options"]["threads"] == 1
    iso = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
    assert re.fullmatch(iso, manifest["started"]) and re.fullmatch(iso, manifest["ended"])
    assert manifest["started"] <= manifest["ended"] and manifest["status"] == "completed"
    assert [(r["index"], r["run"], r["status"]) for r in manifest["runs"]] == [
        (i, n, "completed") for i, n in enumerate(
            ["r2_tinc30", "r2_tinc60", "r3_tinc30", "r3_tinc60", "r4_tinc30", "r4_tinc60"])]
    # --json prints the same manifest.
    printed = json.loads(run(*GRID, "--out", "s", "--resume", "--json", cwd=tmp,
                             check_status=0).stdout)
    assert printed == json.loads((tmp / "s/study.json").read_text()) and printed["options"]["resume"]

    # --resume refuses another study's folder, naming the difference, and leaves it alone.
    before = (tmp / "s/summary.tsv").read_bytes()
    for args, difference in (
            (["--sweep", "corralradius=3:5:1", "--sweep", "tinc=30,60", "--savetime", "2"],
             b"it sweeps corralradius over 2,3,4, this study over 3,4,5"),
            ([*GRID, "--tmax", "600"], b"it has tmax 300, this study 600"),
            (["--sweep", "corralradius=2:4:1", "--savetime", "2"],
             b"it sweeps corralradius,tinc, this study corralradius")):
        done = run(*args, "--out", "s", "--resume", cwd=tmp)
        assert done.returncode == 2 and difference in done.stderr, (args, done.stderr)
    assert (tmp / "s/summary.tsv").read_bytes() == before

    # A second study on a folder in use is refused; the first is unharmed.
    slow = ["--sweep", "corralradius=1000,1001", "--savetheta", "200", "--jobs", "2", "--out", "busy"]
    first = subprocess.Popen([program, *slow], cwd=tmp, env=ENV, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while not (tmp / "busy/study.json").exists() and time.monotonic() < deadline:
        time.sleep(0.01)
    first.send_signal(signal.SIGSTOP)  # held still, however slow the machine
    for args in (slow, [*slow, "--resume"]):
        done = run(*args, cwd=tmp)
        assert done.returncode == 2, done
        assert done.stderr == b"tarnwick-run: busy: another study is running in this folder\n", done.stderr
    first.send_signal(signal.SIGCONT)
    out, err = first.communicate(timeout=120)
    assert first.returncode == 0, err
    rows = [r.split("\t")[-2] for r in (tmp / "busy/summary.tsv").read_text().splitlines()[1:]]
    assert rows == ["completed", "completed"], rows

    # Bounds before planning: the grid, then the disk (sizes given, --yes goes on).
    done = run("--sweep", "corralradius=1:100000:1", "--sweep", "tinc=1:100000:1", "--sweep",
               "tmax=1:100000:1", "--out", "huge", cwd=tmp)
    assert done.returncode == 2 and b"holds 1000000000000000 runs; a study holds at most 10000000" \
        in done.stderr, done.stderr
    assert not (tmp / "huge").exists() or not list((tmp / "huge").iterdir())
    big = ["--sweep", "corralradius=16000,15999,15998", "--tmax", "32767", "--tinc", "1", "--out",
           "big"]
    done = run(*big, cwd=tmp)
    assert done.returncode == 2, done
    assert re.search(rb"the study's data files need about [\d.]+ [TP]B, at most [\d.]+ [TP]B, "
                     rb"and [\d.]+ [kMGT]B is free in big; --yes runs the study anyway", done.stderr), done.stderr
    listing = run(*big, "--dry-run", cwd=tmp, check_status=0).stdout.decode().splitlines()
    assert [l.split("\t")[:2] for l in listing[:3]] == [["0", "r16000"], ["1", "r15999"], ["2", "r15998"]]
    assert re.fullmatch(r"3 runs, data files of about [\d.]+ [TP]B, at most [\d.]+ [TP]B; "
                        r"[\d.]+ [kMGT]B free in big", listing[3]), listing
    assert not (tmp / "big/r16000").exists()
    sized = json.loads(run(*big, "--dry-run", "--json", cwd=tmp, check_status=0).stdout)
    assert sized["size_bytes"] > 1e12 and [r["run"] for r in sized["runs"]] == ["r16000", "r15999", "r15998"]
    # With --yes the study goes on, and each run weighs its own files, in sizes.
    done = run(*big, "--yes", cwd=tmp)
    assert done.returncode == 2, done
    assert re.match(rb"tarnwick-run: r16000: big/r16000/profile.dat.part: the data files need "
                    rb"about [\d.]+ [TP]B, at most [\d.]+ [TP]B, and [\d.]+ [kMGT]B is free there\n",
                    done.stderr), done.stderr
    assert b"hoose a" not in done.stderr


def check_merge(tmp):
    """--merge refuses a failed run, a lost run folder and shards of two grids."""
    import json
    for k in range(2):
        run(*GRID, "--out", "a", "--shard", f"{k}/2", "--jobs", "1", cwd=tmp, check_status=0)
    run("--merge", "a", "--out", "whole", cwd=tmp, check_status=0)
    merged = json.loads((tmp / "whole/study.json").read_text())
    assert merged["grid_points"] == 6 and merged["status"] == "completed", merged
    assert [r["status"] for r in merged["runs"]] == ["completed"] * 6

    shutil.copytree(tmp / "a", tmp / "lost")
    shutil.rmtree(tmp / "lost/r3_tinc30")
    done = run("--merge", "lost", "--out", "lost-merged", cwd=tmp)
    assert done.returncode == 1 and b"run 2 (r3_tinc30): lost/r3_tinc30 is missing" in done.stderr, done.stderr
    assert b"--allow-incomplete" in done.stderr and not (tmp / "lost-merged/summary.tsv").exists()
    run("--merge", "lost", "--out", "lost-merged", "--allow-incomplete", cwd=tmp, check_status=0)
    assert json.loads((tmp / "lost-merged/study.json").read_text())["status"] == "incomplete"

    shutil.copytree(tmp / "a", tmp / "failed")
    summary = tmp / "failed/summary-1-of-2.tsv"
    summary.write_text(summary.read_text().replace("\tcompleted\t", "\tfailed\t", 1))
    done = run("--merge", "failed", "--out", "failed-merged", cwd=tmp)
    assert done.returncode == 1 and b"run 1 (r2_tinc60) failed" in done.stderr, done.stderr

    # A shard whose row was dropped by hand: the grid says it is missing.
    shutil.copytree(tmp / "a", tmp / "short")
    summary = tmp / "short/summary-0-of-2.tsv"
    summary.write_text("\n".join(summary.read_text().splitlines()[:-1]) + "\n")
    done = run("--merge", "short", "--out", "short-merged", cwd=tmp)
    assert done.returncode == 1 and b"1 of the grid's 6 runs have no row (4)" in done.stderr, done.stderr

    run("--sweep", "corralradius=2:4:1", "--sweep", "tinc=30,90", "--savetime", "2", "--out", "b",
        "--shard", "1/2", "--jobs", "1", cwd=tmp, check_status=0)
    (tmp / "mixed").mkdir()
    shutil.copy(tmp / "a/summary-0-of-2.tsv", tmp / "mixed")
    shutil.copy(tmp / "a/study-0-of-2.json", tmp / "mixed")
    done = run("--merge", "mixed", "b", "--out", "mixed-merged", cwd=tmp)
    assert done.returncode == 2 and b"a shard of another grid than mixed/study-0-of-2.json: " \
        b"it sweeps tinc over 30,90, this study over 30,60" in done.stderr, done.stderr


def study_state(folder, manifest_name="study.json", summary_name="summary.tsv"):
    """{run: (status, reason)} from the summary, and the manifest."""
    import json
    rows = {}
    lines = (folder / summary_name).read_text().splitlines()
    header = lines[0].split("\t")
    for line in lines[1:]:
        cells = dict(zip(header, line.split("\t")))
        rows[cells["run"]] = (cells["status"], cells["reason"])
    return rows, json.loads((folder / manifest_name).read_text())


def damage(folder):
    """Three finished runs made untrue to their result.tsv: a file deleted, one
    cut short, two swapped."""
    (folder / "r2_tinc30/profile.dat").unlink()
    area = folder / "r3_tinc60/area.dat"
    area.write_bytes(area.read_bytes()[:-10])
    a, b = folder / "r4_tinc30/profile.dat", folder / "r4_tinc60/profile.dat"
    data = a.read_bytes()
    a.write_bytes(b.read_bytes())
    b.write_bytes(data)


DAMAGED = {"r2_tinc30": rb"profile\.dat is missing", "r3_tinc60": rb"area\.dat has \d+ bytes",
           "r4_tinc30": rb"profile\.dat (has \d+ bytes|differs)"}


def fault_full_disk(tmp):
    disk = tmp / "disk"
    disk.mkdir()
    # Few inodes: the disk fills at the same run however fast the machine.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=20m,nr_inodes=16", "tmpfs", str(disk)],
                   check=True)
    return ["--sweep", "corralradius=2:6:1", "--out", "disk/s", "--jobs", "1"], disk


def fault_size_limit(tmp):
    return ["--sweep", "corralradius=3,40", "--out", "s"], None


def fault_unmakeable(tmp):
    (tmp / "s").mkdir()
    (tmp / "s/r3").write_text("a file where the run's folder goes")
    return ["--sweep", "corralradius=2,3,4", "--out", "s"], None


def fault_damaged_resume(tmp):
    run(*GRID, "--out", "s", cwd=tmp, check_status=0)
    damage(tmp / "s")
    return [*GRID, "--out", "s", "--resume"], None


def fault_damaged_merge(tmp):
    for k in range(2):
        run(*GRID, "--out", "s", "--shard", f"{k}/2", cwd=tmp, check_status=0)
    damage(tmp / "s")
    return ["--merge", "s", "--out", "m"], None


def fault_foreign_version(tmp):
    for k in range(2):
        run(*GRID, "--out", "s", "--shard", f"{k}/2", cwd=tmp, check_status=0)
    manifest = tmp / "s/study-1-of-2.json"
    manifest.write_text(manifest.read_text().replace('"version": "', '"version": "2.9-', 1))
    return ["--merge", "s", "--out", "m"], None


def fault_foreign_plan(tmp):
    run(*GRID, "--out", "s", "--shard", "0/2", cwd=tmp, check_status=0)
    plan = tmp / "s/study-plan.json"
    plan.write_text(plan.read_text().replace('"version": "', '"version": "2.9-', 1))
    return [*GRID, "--out", "s", "--shard", "1/2", "--resume"], None


def fault_shard_count(tmp):
    run(*GRID, "--out", "s", "--shard", "0/2", cwd=tmp, check_status=0)
    return [*GRID, "--out", "s", "--shard", "0/3"], None


def fault_second_grid(tmp):
    run(*GRID, "--out", "s", "--shard", "0/2", cwd=tmp, check_status=0)
    return [*OTHER_GRID, "--out", "s", "--shard", "1/2"], None


def fault_study_over_study(tmp):
    run(*GRID, "--out", "s", cwd=tmp, check_status=0)
    return [*GRID, "--out", "s"], None


def fault_merge_over_study(tmp):
    run(*GRID, "--out", "s", cwd=tmp, check_status=0)
    for k in range(2):
        run(*OTHER_GRID, "--out", "b", "--shard", f"{k}/2", cwd=tmp, check_status=0)
    return ["--merge", "b", "--out", "s"], None


def fault_signal_after_last_run(tmp):
    return [*GRID, "--out", "s"], None


OTHER_GRID = ["--sweep", "corralradius=2:4:1", "--sweep", "tinc=30,90", "--savetime", "2"]
ALL_COMPLETED = {n: "completed" for n in ["r2_tinc30", "r2_tinc60", "r3_tinc30", "r3_tinc60",
                                          "r4_tinc30", "r4_tinc60"]}

# name, setup, environment, status, stderr, the folder and manifest to read,
# each run's status there (a set: any of them), the manifest's status.
FAULTS = [
    ("full_disk", fault_full_disk, {}, 1,
     rb"tarnwick-run: r\d: disk/s/r\d[^:]*: No space left on device\n.*the study failed: \d of 5 runs "
     rb"failed, the first r\d: .*No space left on device; --resume does the failed runs again\n",
     ("disk/s", "study.json"), {"r2": {"completed"}, "r6": {"failed"}}, "failed"),
    ("size_limit", fault_size_limit, {"limit": 100000}, 1,
     rb"tarnwick-run: r40: s/r40/profile\.dat\.part: File too large\n.*the study failed: 1 of 2 runs",
     ("s", "study.json"), {"r3": {"completed"}, "r40": {"failed"}}, "failed"),
    ("unmakeable_folder", fault_unmakeable, {}, 1,
     rb"tarnwick-run: r3: s/r3: (File exists|Not a directory)\n", ("s", "study.json"),
     {"r2": {"completed"}, "r3": {"failed"}, "r4": {"completed"}}, "failed"),
    ("damaged_then_resume", fault_damaged_resume, {}, 0,
     rb"r2_tinc30: profile\.dat is missing; the run is done again\n.*r3_tinc60: area\.dat has \d+ "
     rb"bytes, result\.tsv records \d+; the run is done again\n.*r4_tinc30: profile\.dat",
     ("s", "study.json"), ALL_COMPLETED, "completed"),
    ("damaged_then_merge", fault_damaged_merge, {}, 1,
     rb"run 0 \(r2_tinc30\): s/r2_tinc30: profile\.dat is missing\n.*run 3 \(r3_tinc60\): "
     rb"s/r3_tinc60: area\.dat has \d+ bytes.*the merge would be incomplete", None, None, None),
    ("foreign_version_shard", fault_foreign_version, {}, 2,
     rb"s/study-1-of-2\.json: a shard of another version: it was written by tarnwick-run 2\.9-",
     None, None, None),
    ("foreign_version_plan", fault_foreign_plan, {}, 2,
     rb"--resume: s holds another study: it was written by tarnwick-run 2\.9-", None, None, None),
    ("second_shard_count", fault_shard_count, {}, 2,
     rb"s holds another study: it is cut into 2 shards, this one into 3", None, None, None),
    ("second_grid", fault_second_grid, {}, 2,
     rb"s holds another study: it sweeps tinc over 30,60, this study over 30,90", None, None, None),
    ("study_over_study", fault_study_over_study, {}, 2,
     rb"s holds this study already \(s/study\.json, completed\); --resume keeps its finished runs, "
     rb"--replace runs it anew", ("s", "study.json"), ALL_COMPLETED, "completed"),
    ("merge_over_study", fault_merge_over_study, {}, 2,
     rb"s holds another study: it sweeps tinc over 30,60, this study over 30,90 \(s/study-plan\.json\)"
     rb"; merge into a folder of its own", ("s", "study.json"), ALL_COMPLETED, "completed"),
    ("signal_after_last_run", fault_signal_after_last_run, {"TARNWICK_SIGNAL_AT": "ended:15"}, 0,
     rb"^$", ("s", "study.json"), ALL_COMPLETED, "completed"),
    ("signal_before_summary", fault_signal_after_last_run, {"TARNWICK_SIGNAL_AT": "summary:15"},
     -15, rb"^$", ("s", "study.json"), ALL_COMPLETED, "interrupted"),
]


def check_faults(tmp):
    """Each fault: the exit status, the sentence on stderr, the summary's rows and
    the manifest's status, which agree with the exit status."""
    import resource
    for name, setup, env, status, message, folder, rows, manifest_status in FAULTS:
        work = tmp / name
        work.mkdir()
        if name == "full_disk" and os.geteuid() != 0:
            print("skipped full_disk: mounting a small tmpfs needs root")
            continue
        args, mounted = setup(work)
        limit = env.get("limit")
        try:
            done = subprocess.run(
                [program, *args], cwd=work, capture_output=True, timeout=120,
                env=dict(ENV, **{k: v for k, v in env.items() if k != "limit"}),
                preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
                if limit else None)
            assert done.returncode == status, (name, done.returncode, done.stderr)
            assert re.search(message, done.stderr, re.S), (name, done.stderr)
            if folder:
                found, manifest = study_state(work / folder[0], folder[1])
                for run_name, statuses in rows.items():
                    assert found[run_name][0] in statuses, (name, run_name, found)
                    assert (found[run_name][1] != "") == (found[run_name][0] == "failed"), found
                assert manifest["status"] == manifest_status, (name, manifest["status"])
                # A refused study leaves the one the folder holds as it was.
                told = 0 if status == 2 else status if status >= 0 else 128 - status
                assert manifest["ended"] and manifest["exit_status"] == told, (name, manifest)
                assert manifest["status"] != "failed" or manifest["reason"], manifest
        finally:
            if mounted:
                subprocess.run(["umount", str(mounted)], check=True)
    assert (tmp / "unmakeable_folder/s/r3").read_text() == "a file where the run's folder goes"
    # Recovered as the messages say: --resume redoes only the damaged runs ...
    work = tmp / "damaged_then_resume/s"
    before = {p.parent.name: p.stat().st_mtime_ns for p in work.glob("*/result.tsv")}
    run(*GRID, "--out", "s", "--resume", cwd=work.parent, check_status=0)
    after = {p.parent.name: p.stat().st_mtime_ns for p in work.glob("*/result.tsv")}
    assert before == after, "the redone runs are finished, the others untouched"
    # ... --allow-incomplete merges the damaged shards, naming the lost runs ...
    work = tmp / "damaged_then_merge"
    run("--merge", "s", "--out", "m", "--allow-incomplete", cwd=work, check_status=0)
    found, manifest = study_state(work / "m")
    assert manifest["status"] == "incomplete" and manifest["exit_status"] == 0, manifest
    lost = {r["run"]: r["reason"] for r in manifest["runs"] if r["status"] == "failed"}
    assert sorted(lost) == ["r2_tinc30", "r3_tinc60", "r4_tinc30", "r4_tinc60"], lost
    assert found["r2_tinc30"][0] == "failed" and "profile.dat is missing" in found["r2_tinc30"][1]
    # ... and over a missing shard.
    (work / "half").mkdir()
    for f in ("summary-0-of-2.tsv", "study-0-of-2.json"):
        shutil.copy(work / "s" / f, work / "half")
    done = run("--merge", "half", "--out", "h", cwd=work)
    assert done.returncode == 2 and b"shard 1/2 is missing" in done.stderr, done.stderr
    run("--merge", "half", "--out", "h", "--allow-incomplete", cwd=work, check_status=0)
    assert study_state(work / "h")[1]["status"] == "incomplete"
    # A grid that only adds values keeps the runs it had under --resume.
    work = tmp / "damaged_then_resume"
    before = {p.parent.name: p.stat().st_mtime_ns for p in work.glob("s/*/result.tsv")}
    grown = ["--sweep", "corralradius=2:5:1", "--sweep", "tinc=60,30,90", "--savetime", "2"]
    run(*grown, "--out", "s", "--resume", "--jobs", "1", cwd=work, check_status=0)
    after = {p.parent.name: p.stat().st_mtime_ns for p in work.glob("s/*/result.tsv")}
    assert all(after[n] == t for n, t in before.items()) and len(after) == 12, (before, after)
    found, manifest = study_state(work / "s")
    assert list(found)[:3] == ["r2_tinc60", "r2_tinc30", "r2_tinc90"], list(found)
    assert set(s for s, _ in found.values()) == {"completed"} and manifest["grid_points"] == 12
    run("--corralradius", "2", "--tinc", "30", "--savetime", "2", "--profile", "p.dat", "--area",
        "a.dat", cwd=work, check_status=0)
    assert without_date(work / "p.dat") == without_date(work / "s/r2_tinc30/profile.dat")
    assert (work / "s/summary.tsv").read_text().splitlines()[2].startswith("1\tr2_tinc30\t")
    # --replace gives the folder to another study; the old runs go.
    work = tmp / "study_over_study"
    run(*OTHER_GRID, "--out", "s", "--replace", cwd=work, check_status=0)
    names = sorted(p.name for p in (work / "s").iterdir() if p.is_dir())
    assert names == ["r2_tinc30", "r2_tinc90", "r3_tinc30", "r3_tinc90", "r4_tinc30",
                     "r4_tinc90"], names


def check_plans(tmp):
    """--dry-run checks every run; --jobs follows the CPUs the process may use;
    --progress tells of every run; the documented pandas call reads the numbers
    exactly."""
    import json
    grid = ["--sweep", "corralradius=10,abc", "--sweep", "tinc=30,0", "--out", "d", "--dry-run"]
    done = run(*grid, "--jobs", "2", cwd=tmp)
    assert done.returncode == 2, done
    listing = done.stdout.decode().splitlines()
    assert listing[0].split("\t")[:2] == ["0", "r10_tinc30"] and listing[0].endswith("B"), listing
    assert listing[1].startswith('1\tr10_tinc0\trefused: --tinc "0": Time Increment must not be 0'), listing
    assert listing[2].startswith('2\trabc_tinc30\trefused: --corralradius "abc": '), listing
    assert re.fullmatch(r"4 runs, data files of about [\d.]+ [kMG]?B, at most [\d.]+ [kMG]?B; "
                        r"[\d.]+ [kMGT]B free in d", listing[4]), listing
    assert re.fullmatch(r"peak memory: about [\d.]+ [kMG]B for the largest run, about [\d.]+ "
                        r"[kMG]B for 2 runs at once \(--jobs 2\)", listing[5]), listing
    assert done.stderr == b"tarnwick-run: 3 of 4 runs would be refused\n", done.stderr
    assert not (tmp / "d").exists()
    planned = json.loads(run(*grid, "--json", cwd=tmp).stdout)
    assert planned["refused_runs"] == 3 and planned["memory_bytes_per_run"] > 0, planned
    assert [r.get("status") for r in planned["runs"]] == [None, "refused", "refused", "refused"]

    # The CPUs this process may use, not the machine's.
    study = ["--sweep", "corralradius=2,3", "--out"]
    if len(os.sched_getaffinity(0)) >= 4 and shutil.which("taskset"):
        subprocess.run(["taskset", "-c", "0-3", program, *study, "four"], cwd=tmp, env=ENV,
                       check=True, capture_output=True, timeout=60)
        assert json.loads((tmp / "four/study.json").read_text())["options"]["jobs"] == 4
    subprocess.run([program, *study, "slurm"], cwd=tmp, env=dict(ENV, SLURM_CPUS_PER_TASK="2"),
                   check=True, capture_output=True, timeout=60)
    assert json.loads((tmp / "slurm/study.json").read_text())["options"]["jobs"] == 2

    # On a terminal, the bar: runs done of all, the rate and the time left.
    shown = on_terminal(["--sweep", "corralradius=2,3,4", "--out", "bar", "--jobs", "1"], tmp,
                        ENV)
    assert b"3/3 runs" in shown and b"left" in shown, shown
    # A dry run tells too of a folder that would refuse the study, and
    # changes nothing there; a study refused for the disk leaves no plan.
    done = run("--sweep", "corralradius=2,4", "--out", "slurm", "--dry-run", cwd=tmp)
    assert done.returncode == 2 and b"slurm holds another study: it sweeps corralradius over " \
        b"2,3, this study over 2,4" in done.stderr, done.stderr
    done = run("--sweep", "corralradius=16000,15999", "--tmax", "32767", "--tinc", "1", "--out",
               "toobig", cwd=tmp)
    assert done.returncode == 2 and b"--yes runs the study anyway" in done.stderr, done.stderr
    assert not (tmp / "toobig/study-plan.json").exists()
    # A line for every run, for a log.
    done = run("--sweep", "corralradius=2,3,4", "--out", "p", "--progress", "--jobs", "1", cwd=tmp,
               check_status=0)
    lines = done.stderr.decode().splitlines()
    assert [l.split(";")[0] for l in lines] == [
        f"tarnwick-run: {k}/3 runs, r{k + 1} completed" for k in (1, 2, 3)], lines
    assert all(re.search(r"; [\d.]+ runs/s", l) for l in lines), lines

    # A grid of more than 10,000 runs keeps a thousand run folders to a folder;
    # resumed and merged, its runs are found there (one shard of ten, for time).
    large = ["--sweep", "xtaldensity=1:5001:1", "--sweep", "corralradius=2,3", "--out", "large",
             "--shard", "3/10"]
    run(*large, cwd=tmp, check_status=0)
    parts = sorted(p.name for p in (tmp / "large").iterdir() if p.is_dir())
    assert parts == [f"part-{k:04d}" for k in range(10)], parts
    assert len(list((tmp / "large/part-0004").iterdir())) == 100, "runs 4003, 4013, ... 4993"
    assert (tmp / "large/part-0004/x2002_r3/result.tsv").exists()
    done = run(*large, "--resume", "--progress", cwd=tmp, check_status=0)
    assert done.stderr == b"", "every run kept"
    run("--merge", "large", "--out", "large-merged", "--allow-incomplete", cwd=tmp, check_status=0)
    found, manifest = study_state(tmp / "large-merged")
    assert len(found) == 1000 and set(s for s, _ in found.values()) == {"completed"}, manifest
    assert manifest["layout"] == "two-level" and manifest["status"] == "incomplete"
    assert (tmp / "large-merged/part-0004/x2002_r3/profile.dat").exists()

    # The documented reader gives every number as written.
    run("--sweep", "corralradius=2:41:1", "--savetime", "2", "--out", "exact", cwd=tmp,
        check_status=0)
    python = shutil.which("python3", path="/usr/bin") or sys.executable
    check = ("import pandas, sys\n"
             "t = pandas.read_table(sys.argv[1], float_precision='round_trip')\n"
             "rows = [l.split('\\t') for l in open(sys.argv[1]).read().splitlines()]\n"
             "columns = ['xoffset_largest_area', 'largest_area_nm2', 'xoffset_most_probable',\n"
             "           'weighted_area_nm3']\n"
             "for c in columns:\n"
             "    at = rows[0].index(c)\n"
             "    read = list(t[c])\n"
             "    assert read == [float(r[at]) for r in rows[1:]], (c, read)\n"
             "assert len(read) == 40\n")
    subprocess.run([python, "-c", check, str(tmp / "exact/summary.tsv")], check=True)


def check_options(tmp):
    """Study options need --out; --NAME= is the empty text; -- ends the options;
    control bytes are shown escaped; --params messages name file:line."""
    for option in (["--jobs", "2"], ["--resume"], ["--shard", "0/2"], ["--sweep", "tinc=1,2"],
                   ["--dry-run"]):
        done = run(*option, cwd=tmp)
        assert done.returncode == 2, option
        assert done.stderr.startswith(b"tarnwick-run: " + option[0].encode() +
                                      b" is for parameter studies, which need --out DIR"), done.stderr
        assert not (tmp / "profile.dat").exists()
    done = run("--conc=", "--profile", "p.dat", cwd=tmp)
    assert done.returncode == 2 and b'--conc "": Surface concentration must be a number' in done.stderr, done.stderr
    done = run("--conc=", "5", cwd=tmp)
    assert done.returncode == 2 and b"not expected: 5" in done.stderr, done.stderr
    run("--corralradius", "3", "--profile=", "--area", "a.dat", "--", cwd=tmp)
    done = run("--corralradius", "3", "--", "x.dat", cwd=tmp)
    assert done.returncode == 2 and done.stderr.startswith(
        b'tarnwick-run: unexpected argument "x.dat": tarnwick-run takes options only\n'), done.stderr
    (tmp / "escape.txt").write_bytes(b"corralradius = 3\ntinc = 3\x1b[2J\n")
    done = run("--params", "escape.txt", cwd=tmp)
    assert done.returncode == 2 and b"\x1b" not in done.stderr, done.stderr
    assert done.stderr.startswith(b'tarnwick-run: escape.txt:2: tinc "3\\x1b[2J": Time Increment'), done.stderr
    (tmp / "steps.txt").write_text("# long steps\ntinc = 0\n")
    done = run("--params", "steps.txt", "--sweep", "corralradius=2,3", "--out", "steps", cwd=tmp)
    assert done.returncode == 2 and done.stderr.startswith(
        b'tarnwick-run: r2: steps.txt:2: tinc "0": Time Increment must not be 0'), done.stderr
    # An unwritable file is told in the program's words, not the window's.
    done = run("--corralradius", "3", "--profile", "/dev/full", cwd=tmp)
    assert done.returncode == 1 and b"hoose another" not in done.stderr, done.stderr
    # No escape sequences for a dumb terminal.
    shown = on_terminal(["--corralradius", "30"], tmp, dict(ENV, TERM="dumb"))
    assert b"30/30 offsets" in shown and b"\x1b" not in shown, shown


tests = {f.__name__[len("check_"):]: f for f in (check_golden, check_lanes, check_inputs, check_refusals,
                                                   check_unwritable, check_signals, check_progress,
                                                   check_study, check_resume, check_parallel,
                                                   check_moments, check_oneprocess, check_orphans,
                                                   check_manifest, check_faults, check_plans,
                                                   check_merge, check_options)}
with tempfile.TemporaryDirectory(prefix="tarnwick-cli-") as folder:
    tests[test](Path(folder))
print(test, "passed")
