"""Drives tarnwick-run against hostile surroundings: links planted by another
user, NetCDF at the machine's limits, kills, resource limits, a stopped
writer. One group of checks per test name; 77 when a group cannot run here.

usage: hostile_driver.py TARNWICK_RUN TEST
"""
import contextlib
import os
import pwd
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program, test = sys.argv[1], sys.argv[2]
ENV = dict(os.environ, LC_ALL="C")
SKIP = 77
SMALL = ["--corralradius", "12", "--tinc", "10"]


def run(*args, cwd, timeout=120, preexec=None, env=ENV):
    return subprocess.run([program, "-q", *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout, preexec_fn=preexec)


def has_netcdf(tmp):
    done = run("--help", cwd=tmp)
    return "--netcdf" in done.stdout


@contextlib.contextmanager
def other_user():
    """A throwaway user of the test's own, removed afterwards."""
    name = f"tarnwick-t{os.getpid()}"
    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                    name], check=True, capture_output=True)
    try:
        yield pwd.getpwnam(name)
    finally:
        subprocess.run(["userdel", name], capture_output=True)


def as_user(user, *command):
    subprocess.run(list(command), check=True, user=user.pw_uid, group=user.pw_gid,
                   extra_groups=[], capture_output=True)


def check_links(tmp):
    if os.geteuid() != 0:
        return SKIP
    mine = tmp / "mine"
    mine.mkdir(mode=0o700)
    important = mine / "important.txt"
    important.write_text("keep\n")
    tmp.chmod(0o711)  # the other user passes through to the shared folder
    shared = tmp / "shared"
    shared.mkdir()
    shared.chmod(0o1777)
    netcdf = has_netcdf(tmp)
    with other_user() as other:
        cases = [  # (name, planted link -> target, options, named in the message)
            ("profile.dat", important, ["--profile", "{0}", "--area", "a.dat"], "{0}"),
            ("dangling.dat", mine / "new-1", ["--profile", "{0}", "--area", "a.dat"], "{0}"),
            ("area.dat", mine / "new-2", ["--profile", "p.dat", "--area", "{0}"], "{0}"),
        ]
        if netcdf:
            cases += [
                ("r.nc", important, ["--netcdf", "{0}", "--no-text"], "{0}"),
                ("d.nc", mine / "new-3", ["--netcdf", "{0}", "--no-text"], "{0}"),
            ]
        for name, target, options, named in cases:
            link = shared / name
            as_user(other, "ln", "-s", str(target), str(link))
            done = run(*SMALL, *[o.format(link) for o in options], cwd=tmp)
            assert done.returncode == 1, (name, done.returncode, done.stderr)
            assert named.format(link) in done.stderr, (name, done.stderr)
            assert "symbolic link of another user" in done.stderr, (name, done.stderr)
            assert important.read_text() == "keep\n", name
            assert sorted(p.name for p in mine.iterdir()) == ["important.txt"], name
            # The other file of the pair is not made before the refusal either.
            assert not (tmp / "p.dat").exists() and not (tmp / "a.dat").exists(), name
        # A study's run folder another user prepared, a link in it.
        study = shared / "study"
        as_user(other, "mkdir", "-p", str(study / "c0.02"))
        as_user(other, "ln", "-s", str(important), str(study / "c0.02" / "profile.dat.part"))
        done = run(*SMALL, "--sweep", "conc=0.02", "--out", str(study), cwd=tmp)
        assert done.returncode == 1, (done.returncode, done.stderr)
        assert str(study / "c0.02") in done.stderr, done.stderr
        assert important.read_text() == "keep\n"
        assert sorted(p.name for p in mine.iterdir()) == ["important.txt"]
        subprocess.run(["rm", "-rf", str(shared)], check=True)


@contextlib.contextmanager
def small_disk(tmp):
    disk = tmp / "disk"
    disk.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(disk)],
                             capture_output=True)
    if mounted.returncode != 0:  # root without the right to mount (a container)
        print("no tmpfs could be mounted: the full disk is not tried")
        yield None
        return
    try:
        yield disk
    finally:
        subprocess.run(["umount", "-l", str(disk)], check=True)


def limit_file_size(kib):
    def set_limit():
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (kib * 1024, kib * 1024))
    return set_limit


def check_netcdf_limits(tmp):
    if not has_netcdf(tmp):
        return SKIP
    big = ["--corralradius", "40", "--tinc", "1"]
    os.mkfifo(tmp / "fifo.nc")
    (tmp / "folder.nc").mkdir()
    cases = [  # (name, options, preexec, reason)
        ("size limit", ["--netcdf", "f.nc", "--no-text"], limit_file_size(200),
         "f.nc: File too large"),
        ("device", ["--netcdf", "/dev/full", "--no-text"], None,
         "/dev/full: is a device, not a plain file"),
        ("fifo", ["--netcdf", "fifo.nc", "--no-text"], None,
         "fifo.nc: is a named pipe (FIFO), not a plain file"),
        ("folder", ["--netcdf", "folder.nc", "--no-text"], None, "folder.nc: Is a directory"),
    ]
    for name, options, preexec, reason in cases:
        done = run(*big, *options, cwd=tmp, preexec=preexec)
        assert done.returncode == 1, (name, done.returncode, done.stderr)
        assert reason in done.stderr, (name, done.stderr)
        assert not list(tmp.glob("*.part")), (name, list(tmp.glob("*.part")))
    if os.geteuid() != 0:
        return None
    with small_disk(tmp) as disk:
        for extra in (["--yes"], []) if disk else ():
            done = run(*big, *extra, "--netcdf", str(disk / "big.nc"), "--no-text", cwd=tmp)
            assert done.returncode == 1, (extra, done.returncode, done.stderr)
            assert f"{disk / 'big.nc'}: No space left on device" in done.stderr, done.stderr
            assert list(disk.iterdir()) == [], list(disk.iterdir())
    return None


def limit(resource_name, value):
    def set_limit():
        import resource
        which = getattr(resource, resource_name)
        resource.setrlimit(which, (value, value))
    return set_limit


def check_resource_limits(tmp):
    """Out of descriptors or memory: a message and status 1, or a whole run;
    never an abort or a hang (the timeout)."""
    run_options = ["--corralradius", "40", "--tinc", "1", "--tmax", "2000", "--savetime", "1"]
    cases = [("RLIMIT_NOFILE", n) for n in (5, 6, 8, 12)] + \
        [("RLIMIT_AS", kib * 1024) for kib in (30_000, 60_000, 100_000, 200_000)]
    for which, value in cases:
        for threads in ("1", "4"):
            name = f"{which}-{value}-{threads}"
            done = run(*run_options, "--threads", threads, "--profile", f"{name}.dat", "--area",
                       f"{name}-area.dat", cwd=tmp, timeout=90, preexec=limit(which, value))
            assert done.returncode in (0, 1), (name, done.returncode, done.stderr)
            if done.returncode == 1:
                assert done.stderr.startswith("tarnwick-run: "), (name, done.stderr)
                assert "terminate" not in done.stderr, (name, done.stderr)
                if which == "RLIMIT_AS":
                    assert "memory" in done.stderr or "thread" in done.stderr, done.stderr
            profile = tmp / f"{name}.dat"
            if profile.exists():
                assert profile.read_bytes().endswith(b"\r\n") or profile.stat().st_size == 0
    window = os.environ.get("TARNWICK_SIGNAL_CHILD")
    if not window:
        return None
    # The window's program: its run goes on or fails with a box, and SIGTERM
    # ends it as Quit does, by the signal; never an abort or a hang.
    for which, value in [("RLIMIT_NOFILE", 12), ("RLIMIT_NOFILE", 20),
                         ("RLIMIT_AS", 400_000 * 1024), ("RLIMIT_AS", 800_000 * 1024)]:
        profile = tmp / f"window-{which}-{value}.dat"
        child = subprocess.Popen([window, "run", str(profile), str(tmp / "window-area.dat")],
                                 cwd=tmp, env=dict(ENV, QT_QPA_PLATFORM="offscreen"),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                 preexec_fn=limit(which, value))
        try:
            for _ in range(1000):
                if profile.exists() or child.poll() is not None:
                    break
                time.sleep(0.01)
            time.sleep(0.3)
            child.send_signal(signal.SIGTERM)
            status = child.wait(timeout=60)
        finally:
            child.kill()
            child.wait()
        stderr = child.stderr.read()
        assert status in (0, 1, -signal.SIGTERM, 128 + signal.SIGTERM), (which, value, status,
                                                                          stderr)


def writer_of(pid):
    """The tarnwick-writer the process started, once it has."""
    for _ in range(3000):
        children = Path(f"/proc/{pid}/task/{pid}/children")
        for child in children.read_text().split() if children.exists() else []:
            if Path(f"/proc/{child}/comm").read_text().strip() == "tarnwick-writer":
                return int(child)
        time.sleep(0.01)
    raise AssertionError("no tarnwick-writer was started")


def stop_writer_then(command, stop, tmp, env):
    """Starts command, stops its writer once the file grows, sends stop."""
    child = subprocess.Popen(command, cwd=tmp, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    try:
        writer = writer_of(child.pid)
        profile = tmp / "stopped.dat"
        for _ in range(3000):
            if profile.exists() and profile.stat().st_size > 100_000:
                break
            time.sleep(0.01)
        os.kill(writer, signal.SIGSTOP)
        time.sleep(0.5)  # the program fills what the writer no longer takes
        child.send_signal(stop)
        status = child.wait(timeout=60)  # the bound is 5 s; far within this
        return status, child.stderr.read(), writer
    finally:
        child.kill()
        child.wait()


def check_stopped_writer(tmp):
    """A writer stopped (kill -STOP, a debugger): a stop signal still ends the
    program, by that signal, saying what is lost."""
    long_run = ["--corralradius", "150", "--tinc", "1", "--tmax", "3000"]
    window = os.environ.get("TARNWICK_SIGNAL_CHILD")
    commands = [([program, "-q", "--threads", t, *long_run, "--profile", "stopped.dat",
                  "--area", "a.dat"], dict(ENV), "the writer process has not answered")
                for t in ("1", "4")]
    if window:
        commands += [([window, "run", "stopped.dat", "a.dat"],
                      dict(ENV, QT_QPA_PLATFORM="offscreen", TARNWICK_THREADS=t),
                      "The writer process has not answered") for t in ("1", "4")]
    heard = 0
    for (command, env, said), stop in zip(commands, [signal.SIGINT, signal.SIGTERM] * 2):
        status, stderr, writer = stop_writer_then(command, stop, tmp, env)
        heard += said in stderr
        os.kill(writer, signal.SIGCONT)
        assert status == -stop or status == 128 + stop, (command, stop, status, stderr)
        (tmp / "stopped.dat").unlink(missing_ok=True)
    assert heard > 0, "no trial found the writer holding lines"


def check_window_kills(tmp):
    """The window's program, its writer or both killed at random moments: the
    file ends at a line end but when both die, and --from reads it either
    way, saying of a cut what it left unread."""
    import random
    window = os.environ.get("TARNWICK_SIGNAL_CHILD")
    if not window:
        return SKIP
    chance = random.Random(2027)
    for victim in ("program", "writer", "both"):
        for threads in ("1", "4"):
            for trial in range(2):
                profile = tmp / f"{victim}-{threads}-{trial}.dat"
                child = subprocess.Popen(
                    [window, "run", str(profile), str(tmp / "area.dat")], cwd=tmp,
                    env=dict(ENV, QT_QPA_PLATFORM="offscreen", TARNWICK_THREADS=threads),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    writer = writer_of(child.pid)
                    target = chance.uniform(20e6, 90e6)  # past the first section, 14 MB
                    for _ in range(6000):
                        if profile.exists() and profile.stat().st_size >= target:
                            break
                        time.sleep(0.001)
                    if victim != "writer":
                        os.kill(child.pid, signal.SIGKILL)
                    if victim != "program":
                        os.kill(writer, signal.SIGKILL)
                    if victim == "writer":
                        child.send_signal(signal.SIGTERM)  # it reported the failure
                    child.wait(timeout=60)
                finally:
                    child.kill()
                    child.wait()
                with open(profile, "rb") as f:
                    import fcntl
                    fcntl.flock(f, fcntl.LOCK_EX)  # the writer finishes its lines first
                    left = f.read()
                if victim != "both":
                    assert left.endswith(b"\r\n"), (victim, threads, len(left))
                done = run("--from", str(profile), "--corralradius", "3", "--tinc", "30",
                           "--profile", str(tmp / "q.dat"), "--area", str(tmp / "qa.dat"),
                           cwd=tmp)
                assert done.returncode == 0, (victim, threads, done.stderr)
                assert "is cut short" in done.stderr, (victim, threads, done.stderr)
                profile.unlink()
    return None


tests = {f.__name__[len("check_"):]: f for f in (check_links, check_netcdf_limits,
                                                   check_resource_limits, check_stopped_writer,
                                                   check_window_kills)}
with tempfile.TemporaryDirectory(prefix="tarnwick-hostile-") as folder:
    status = tests[test](Path(folder))
if status == SKIP:
    print(test, "skipped: needs root or the NetCDF library")
    sys.exit(SKIP)
print(test, "passed")
