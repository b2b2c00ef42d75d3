"""The programs as GNU and Debian expect them: --help and --version with the
release, the bug address and home page, failing when standard output cannot
be written; one version everywhere; manual pages with EXIT STATUS; the window
programs refusing an unknown option and opening the data files they are given.

usage: conventions.py CHECK --source DIR --version V --home URL --bugs URL
                      --docdir DIR [--program PATH]... [--man PAGE]... [--python DIR]
                      [--golden DIR]
"""
import argparse
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

parser = argparse.ArgumentParser()
parser.add_argument("check")
parser.add_argument("--source", type=Path, required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--home", required=True)
parser.add_argument("--bugs", required=True)
parser.add_argument("--docdir", required=True)
parser.add_argument("--program", action="append", default=[])
parser.add_argument("--man", action="append", default=[])
parser.add_argument("--python")
parser.add_argument("--golden", type=Path)
args = parser.parse_args()

ENV = dict(os.environ, LC_ALL="C")
NO_DISPLAY = {k: v for k, v in ENV.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                         "QT_QPA_PLATFORM")}
OFFSCREEN = dict(NO_DISPLAY, QT_QPA_PLATFORM="offscreen")
BUG_LINES = [f"Report bugs to: <{args.bugs}>", f"Tarnwick home page: <{args.home}>"]


def run(program, *options, env=NO_DISPLAY, stdout=subprocess.PIPE):
    return subprocess.run([program, *options], env=env, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=60)


def check_gnu():
    """--help and --version of every program: the texts, and status 1 with the
    reason when standard output is a full disk."""
    for program in args.program:
        name = Path(program).name
        version = run(program, "--version")
        assert version.returncode == 0 and not version.stderr, version
        lines = version.stdout.decode().splitlines()
        assert lines[0] == f"{name} (Tarnwick) {args.version}", lines[0]
        assert lines[1].startswith("Copyright (C) ") and lines[-2:] == BUG_LINES, lines
        helped = run(program, "--help")
        assert helped.returncode == 0 and not helped.stderr, helped
        text = helped.stdout.decode()
        assert text.splitlines()[-2:] == BUG_LINES, text
        assert args.docdir + "/" in text and "docs/" not in text, text
        for option in ("--help", "--version"):
            with open("/dev/full", "wb") as full:
                done = run(program, option, stdout=full)
            assert (done.returncode, done.stderr.decode()) == (
                1, f"{name}: write error: No space left on device\n"), (name, option, done)


def check_refusals():
    """An option the window programs do not take: the usage on standard error
    and status 2, with a display or without, and nothing opened. Qt's own
    options still pass."""
    cases = [("--bogus", OFFSCREEN, "unknown option 'bogus'"),
             ("--bogus", NO_DISPLAY, "unknown option 'bogus'"),
             ("-x", OFFSCREEN, "unknown option 'x'"),
             ("--profile=p.dat", OFFSCREEN, "unknown option 'profile'"),
             ("-style", OFFSCREEN, "missing value after '-style'")]
    for program in args.program:
        name = Path(program).name
        for option, env, reason in cases:
            done = run(program, option, env=env)
            assert (done.returncode, done.stdout) == (2, b""), (name, option, done)
            assert done.stderr.decode() == (f"{name}: {reason}\n"
                                            f"Usage: {name} [options] [FILE]...\n"
                                            f"Try '{name} --help' for more information.\n"), (
                name, option, done.stderr)
        # Qt's options before the program's own are Qt's, with their values.
        done = run(program, "-platform", "offscreen", "-style", "fusion", "-reverse", "--version")
        assert done.returncode == 0 and done.stdout.startswith(name.encode() + b" (Tarnwick)"), done


def check_manpages():
    """Each page: the release in its header, EXIT STATUS, the bug address and
    home page, the installed documentation rather than the source's paths."""
    examples = []
    for page in args.man:
        with gzip.open(page, "rt", encoding="utf-8") as f:
            text = f.read()
        name = Path(page).name
        header = re.search(r'^\.TH \S+ "1" "[^"]*" "([^"]*)"', text, re.M)
        assert header and header.group(1) == f"Tarnwick {args.version}", (name, header)
        sections = re.findall(r'^\.SH "?([^"\n]+)"?$', text, re.M)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                        "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"):
            assert section in sections, (name, section, sections)
        bugs = text.split('.SH "REPORTING BUGS"')[1].split(".SH")[0]
        assert args.bugs in bugs and args.home in bugs, (name, bugs)
        assert text.count(args.bugs) == 1, (name, "the bug address more than once")
        assert args.docdir + "/" in text and "docs/" not in text, name
        # GNU parallel asks for a citation unless told --will-cite.
        for example in re.findall(r"^\.B (parallel .*)$", text, re.M):
            assert example.startswith(r"parallel \-\-will\-cite "), (name, example)
            examples.append(example)
    assert examples or not any("tarnwick-run" in page for page in args.man), "no parallel example"


def check_versions():
    """The release of the build is the package's, AppStream's, the citation
    files' and the Python module's."""
    changelog = (args.source / "debian/changelog").read_text().splitlines()[0]
    package = re.match(r"tarnwick \(([^)]+)\)", changelog).group(1)
    assert re.sub(r"-[^-]*$", "", package) == args.version, changelog
    metainfo = ElementTree.parse(args.source / "packaging/org.tarnwick.Tarnwick.metainfo.xml")
    releases = metainfo.getroot().findall("releases/release")
    assert releases and releases[0].get("version") == args.version, releases
    if args.python:
        probe = ("import importlib.metadata, tarnwick; "
                 "print(tarnwick.__version__, importlib.metadata.version('tarnwick'))")
        done = subprocess.run([sys.executable, "-c", probe], env=dict(ENV, PYTHONPATH=args.python),
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0 and done.stdout.split() == [args.version] * 2, done


def wait_until(condition, seconds=120):
    """A deadline for a busy machine, not a measure of speed."""
    end = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < end, "gave up waiting"
        time.sleep(0.05)


def settings_text(path):
    """The text of Qt's settings file with the escapes of its stored values
    undone, where a list of names is kept as UTF-16 with \\0 and \\xNN."""
    if not path.exists():
        return ""
    text = path.read_text(encoding="latin-1").replace("\\0", "")
    return re.sub(r"\\x([0-9a-fA-F]+)", lambda m: chr(int(m.group(1), 16)), text)


def check_open_files():
    """corral PROFILEFILE AREAFILE shows the run in the results window: the
    window lists the files among those opened lately once it has read them."""
    for program in args.program:
        with tempfile.TemporaryDirectory(prefix="tarnwick-open-") as folder:
            tmp = Path(folder)
            (tmp / "a run").mkdir()
            profile, area = tmp / "a run/profile.dat", tmp / "area.dat"
            shutil.copy(args.golden / "profile-savetime20.dat", profile)
            shutil.copy(args.golden / "area-savetime20.dat", area)
            settings = tmp / "config/tarnwick/tarnwick.conf"
            env = dict(OFFSCREEN, XDG_CONFIG_HOME=str(tmp / "config"))
            # Relative names, as typed in the files' folder.
            window = subprocess.Popen([program, "a run/profile.dat", "area.dat"], cwd=tmp, env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                wait_until(lambda: str(area) in settings_text(settings) or window.poll() is not None)
                assert window.poll() is None, window.stderr.read()
                recent = settings_text(settings)
                assert str(profile) in recent and str(area) in recent, recent
            finally:
                window.send_signal(signal.SIGTERM)
                status = window.wait(timeout=60)
            assert status == 128 + signal.SIGTERM, status


checks = {name[len("check_"):]: f for name, f in globals().items() if name.startswith("check_")}
checks[args.check]()
print(args.check, "passed")
