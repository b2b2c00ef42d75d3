"""A one-node Slurm cluster of its own, for the job-array recipe of docs/studies.md.

usage: slurm_cluster.py TARNWICK_RUN SOURCE_DIR

As root, with slurm-wlm and munge installed, starts munged, slurmctld and slurmd in a
temporary folder (own configuration, key, socket, state and ports), runs the recipe's
commands as the documentation shows them, compares the merged study with a local --jobs
run file for file and stops every daemon, also when a check fails. Otherwise it says why
and ends with status 77, which CTest counts as skipped.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77
program, source = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
# The study the test runs in place of the documentation's, small enough for seconds.
GRID = "--sweep corralradius=2:9:1 --sweep tinc=30,60"


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


if os.geteuid() != 0:
    skip("the Slurm test starts munged, slurmctld and slurmd, which needs root")
TOOLS = {name: shutil.which(name, path="/usr/sbin:/usr/bin:/sbin:/bin")
         for name in ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "sacct")}
missing = [name for name, path in TOOLS.items() if path is None and name != "sacct"]
if missing:
    skip("not installed: " + ", ".join(missing) + " (Debian packages slurm-wlm and munge)")


def end_with_test():
    """Run in each daemon before it starts: it gets SIGTERM when the test ends,
    even when CTest kills the test at its timeout."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    os.setsid()


def free_ports(count):
    """Unprivileged ports nothing listens on, held until all are chosen."""
    holders, ports = [], []
    while len(ports) < count:
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        holders.append(s)
        if port not in ports:
            ports.append(port)
    for s in holders:
        s.close()
    return ports


def recipe(marker="<!-- the Slurm test runs this block -->"):
    """The shell lines of the block after the marker in docs/studies.md."""
    text = (source / "docs/studies.md").read_text()
    at = text.index(marker)
    block = re.search(r"```sh\n(.*?)```", text[at:], re.S).group(1)
    return block


def wait_for_queue(env, settled):
    """Until the queue is empty, or settled(queue) holds."""
    deadline = time.monotonic() + 150
    while time.monotonic() < deadline:
        queue = subprocess.run([TOOLS["squeue"], "-h"], env=env, capture_output=True,
                               text=True).stdout
        if not queue.strip() or settled(queue):
            return queue
        time.sleep(0.5)
    raise AssertionError("jobs still queued:\n" + queue)


def without_date(path):
    lines = Path(path).read_bytes().split(b"\r\n")
    return b"\r\n".join(lines[:2] + lines[3:])


def study_files(folder):
    return {str(f.relative_to(folder)): without_date(f) for f in sorted(Path(folder).rglob("*.dat"))}


def summary_without_time(path):
    return [line.rsplit("\t", 1)[0] for line in Path(path).read_text().splitlines()]


def main(tmp):
    daemons = []
    node = "tarnwicknode"
    ctld_port, d_port = free_ports(2)
    for sub in ("state", "spool", "log", "run", "shared"):
        (tmp / sub).mkdir()
    key = tmp / "munge.key"
    key.write_bytes(os.urandom(1024))
    key.chmod(0o400)
    munge_socket = tmp / "run/munge.socket"
    conf = tmp / "slurm.conf"
    # Room for four tasks of the script's four CPUs at once, whatever the machine has.
    cpus = 16
    conf.write_text(f"""ClusterName=tarnwicktest
SlurmctldHost={socket.gethostname()}(127.0.0.1)
SlurmctldPort={ctld_port}
SlurmdPort={d_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge_socket}
StateSaveLocation={tmp}/state
SlurmdSpoolDir={tmp}/spool
SlurmctldPidFile={tmp}/run/slurmctld.pid
SlurmdPidFile={tmp}/run/slurmd.pid
SlurmctldLogFile={tmp}/log/slurmctld.log
SlurmdLogFile={tmp}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MailProg=/bin/true
SlurmdParameters=config_overrides
InactiveLimit=0
MinJobAge=300
SchedulerParameters=kill_invalid_depend
NodeName={node} NodeHostname={socket.gethostname()} NodeAddr=127.0.0.1 CPUs={cpus} RealMemory=16000 State=UNKNOWN
PartitionName=test Nodes={node} Default=YES MaxTime=INFINITE State=UP
""")
    env = dict(os.environ, SLURM_CONF=str(conf), LC_ALL="C",
               PATH=f"{program.parent}:{os.environ.get('PATH', '/usr/bin:/bin')}")
    logs = []
    try:
        def start(name, *args):
            log = open(tmp / "log" / f"{name}.out", "wb")
            logs.append(log)
            daemons.append(subprocess.Popen([TOOLS[name], *args], env=env, stdout=log,
                                            stderr=subprocess.STDOUT, preexec_fn=end_with_test))

        start("munged", "--foreground", "--force", f"--key-file={key}", f"--socket={munge_socket}",
              f"--pid-file={tmp}/run/munged.pid", f"--log-file={tmp}/log/munged.log",
              f"--seed-file={tmp}/run/munged.seed")
        deadline = time.monotonic() + 30
        while not munge_socket.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert munge_socket.exists(), (tmp / "log/munged.out").read_text()
        start("slurmctld", "-D", "-i", "-f", str(conf))
        start("slurmd", "-D", "-f", str(conf), "-N", node)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = subprocess.run([TOOLS["scontrol"], "show", "node", node], env=env,
                                   capture_output=True, text=True).stdout
            if re.search(r"State=IDLE", state):
                break
            for d in daemons:
                assert d.poll() is None, (d.args, sorted((tmp / "log").iterdir()))
            time.sleep(0.2)
        else:
            raise AssertionError("the node never came up:\n" + state +
                                 (tmp / "log/slurmctld.log").read_text()[-3000:])

        # The documentation's commands, with the test's folder and grid; the
        # task of shard 2 (run r3_tinc30) fails, for a file where its folder goes.
        study = tmp / "shared/study"
        study.mkdir()
        (study / "r3_tinc30").write_text("in the way")
        lines = recipe()
        lines = re.sub(r"^study=.*$", f"study={study}", lines, count=1, flags=re.M)
        lines = re.sub(r"^grid=.*$", f"grid='{GRID}'", lines, count=1, flags=re.M)
        assert f"study={study}" in lines and GRID in lines, lines
        # Run from a folder of the test's, which takes the jobs' logs.
        (tmp / "docs").mkdir()
        shutil.copy(source / "docs/tarnwick-study.sbatch", tmp / "docs")
        done = subprocess.run(["sh", "-eu", "-c", lines], cwd=tmp, env=env, capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, (done.stdout, done.stderr)
        queue = wait_for_queue(env, lambda q: "DependencyNeverSatisfied" in q)
        told = "\n".join(f"{f.name}: {f.read_text()}" for f in sorted(tmp.glob("tarnwick-*.log")))
        import json
        assert not (study / "summary.tsv").exists(), (queue, told)
        failed = json.loads((study / "study-2-of-16.json").read_text())
        assert failed["status"] == "failed" and "r3_tinc30" in failed["reason"], failed
        assert "r3_tinc30: " in told, told

        # Recovered as the documentation says: the cause mended, task 2 alone.
        (study / "r3_tinc30").unlink()
        lines = "study=" + str(study) + "\ngrid='" + GRID + "'\n" + recipe(
            "<!-- the Slurm test runs this block to recover task K -->").replace("=K ", "=2 ")
        done = subprocess.run(["sh", "-eu", "-c", lines], cwd=tmp, env=env, capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, (done.stdout, done.stderr)
        queue = wait_for_queue(env, lambda q: False)
        assert (study / "summary.tsv").exists(), (queue + "\nthe merge job left no summary: " +
                                                  "\n".join(f.read_text() for f in sorted(
                                                      tmp.glob("tarnwick-*.log"))))

        local = tmp / "local"
        subprocess.run([str(program), *GRID.split(), "--out", str(local), "--jobs", "4", "--quiet"],
                       env=env, check=True, timeout=120)
        assert summary_without_time(study / "summary.tsv") == summary_without_time(local / "summary.tsv")
        assert study_files(study) == study_files(local) and len(study_files(local)) == 32
        merged = json.loads((study / "study.json").read_text())
        assert merged["status"] == "completed" and merged["grid_points"] == 16, merged

        # scancel --signal=TERM reaches tarnwick-run in its job step: the task
        # stops, its shard is marked interrupted and can be resumed.
        term = tmp / "shared/term"
        slow = ["--sweep", "corralradius=16000,16001", "--savetheta", "200"]
        job = subprocess.run([TOOLS["sbatch"], "--parsable", "--array=0", "docs/tarnwick-study.sbatch",
                              str(term), *slow], cwd=tmp, env=env, capture_output=True, text=True,
                             check=True).stdout.strip()
        part = term / "r16000/profile.dat.part"
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if part.exists() and part.read_bytes().count(b"xoffset") >= 2:
                break
            time.sleep(0.1)
        subprocess.run([shutil.which("scancel", path="/usr/bin:/bin"), "--signal=TERM", job],
                       env=env, check=True)
        wait_for_queue(env, lambda q: False)
        stopped = json.loads((term / "study.json").read_text())
        assert stopped["status"] == "interrupted" and stopped["reason"] == "stopped by SIGTERM", stopped
        resumed = subprocess.run([str(program), *slow, "--out", str(term), "--resume", "--dry-run"],
                                 env=env, capture_output=True, text=True, timeout=60)
        assert resumed.returncode == 0 and "0\tr16000\t" in resumed.stdout, resumed
    finally:
        for d in reversed(daemons):
            if d.poll() is None:
                os.killpg(d.pid, signal.SIGTERM)
        for d in reversed(daemons):
            try:
                d.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(d.pid, signal.SIGKILL)
                d.wait()
        for log in logs:
            log.close()


with tempfile.TemporaryDirectory(prefix="tarnwick-slurm-") as folder:
    os.chmod(folder, 0o755)
    main(Path(folder))
print("slurm passed")
