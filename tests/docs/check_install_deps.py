#!/usr/bin/python3
"""Runs scripts/install-deps.sh as a user who is not root, on a path that
holds only the tools it needs and, in some cases, a sudo that records its
calls: with every package installed it must do nothing (no sudo, status 0);
with one missing and no sudo it must fail with status 1 naming the package
and the apt-get line to run as root; with sudo it must hand over to it.

Usage: check_install_deps.py SOURCE_DIR
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

TOOLS = ("sh", "sed", "tr", "grep", "dpkg-query", "locale", "id", "dirname", "mktemp", "cat")
ABSENT = "tarnwick-no-such-package"


def unprivileged():
    """Arguments that run a command as nobody when we are root."""
    if os.geteuid() != 0:
        return []
    return [shutil.which("setpriv"), f"--reuid={pwd.getpwnam('nobody').pw_uid}", "--regid=65534",
            "--clear-groups"]


def make_bin(folder, with_sudo, record):
    os.makedirs(folder)
    for tool in TOOLS:
        os.symlink(shutil.which(tool), os.path.join(folder, tool))
    if with_sudo:
        sudo = os.path.join(folder, "sudo")
        with open(sudo, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\necho "$@" >> {record}\n')
        os.chmod(sudo, 0o755)


def main():
    top = sys.argv[1]
    problems = []
    cases = [
        # name, extra package, sudo on the path, status, words on stderr, sudo called
        ("all installed, sudo there", None, True, 0, [], False),
        ("one missing, no sudo", ABSENT, False, 1, [ABSENT, "apt-get install"], False),
        ("one missing, sudo there", ABSENT, True, 0, [], True),
    ]
    for name, extra, with_sudo, status, words, sudo_called in cases:
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o777)
            scripts = os.path.join(scratch, "scripts")
            shutil.copytree(os.path.join(top, "scripts"), scripts)
            if extra:
                with open(os.path.join(scripts, "packages", "run.txt"), "a",
                          encoding="utf-8") as f:
                    f.write(extra + "\n")
            record = os.path.join(scratch, "sudo-calls")
            make_bin(os.path.join(scratch, "bin"), with_sudo, record)
            for root, dirs, files in os.walk(scratch):
                for entry in dirs + files:
                    if not os.path.islink(os.path.join(root, entry)):
                        os.chmod(os.path.join(root, entry), 0o755)
            env = {"PATH": os.path.join(scratch, "bin"), "LC_ALL": "C"}
            done = subprocess.run(unprivileged() + [os.path.join(scripts, "install-deps.sh")],
                                  env=env, capture_output=True, text=True, timeout=60)
            called = os.path.exists(record)
            if done.returncode != status:
                problems.append(f"{name}: status {done.returncode}, expected {status}: "
                                f"{done.stderr.strip()}")
            for word in words:
                if word not in done.stderr:
                    problems.append(f"{name}: stderr does not say {word!r}: {done.stderr!r}")
            if called != sudo_called:
                problems.append(f"{name}: sudo {'was' if called else 'was not'} called")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
