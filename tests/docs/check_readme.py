#!/usr/bin/python3
"""Checks that the README says what is true: its two package lists are those
scripts/install-deps.sh installs, and its command-line and Python examples
run as printed, one block after another in a scratch folder, with the built
programs on the path as the README says to put them.

Usage: check_readme.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile


def section(readme, heading):
    start = readme.index("\n## " + heading)
    end = readme.find("\n## ", start + 1)
    return readme[start:end if end >= 0 else len(readme)]


def blocks(text, language):
    return re.findall(r"```" + language + r"\n(.*?)```", text, re.S)


def listed(readme, lead):
    """The words between backticks after `lead` up to the paragraph's end."""
    start = readme.index(lead)
    paragraph = readme[start:readme.index("\n\n", start)]
    names = re.search(r"\): `([^`]*)`", paragraph, re.S)
    return names.group(1).split() if names else []


def package_list(path):
    with open(path, encoding="utf-8") as f:
        return [w for line in f for w in line.split("#", 1)[0].split()]


def check_packages(top, readme):
    problems = []
    for lead, name in (("The run command installs", "run.txt"),
                       ("The test command adds", "test.txt")):
        wanted = package_list(os.path.join(top, "scripts", "packages", name))
        shown = listed(readme, lead)
        if sorted(shown) != sorted(wanted):
            problems.append(f"README's {name} list differs: only in the README "
                            f"{sorted(set(shown) - set(wanted))}, only in the file "
                            f"{sorted(set(wanted) - set(shown))}")
    return problems


def run_examples(readme, build):
    env = dict(os.environ, LC_ALL="C", MPLBACKEND="Agg")
    env["PATH"] = os.pathsep.join([os.path.join(build, "cli"), os.path.join(build, "app"),
                                   env.get("PATH", "")])
    env["PYTHONPATH"] = os.path.join(build, "python")
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        shell = blocks(section(readme, "Runs without the window"), "sh")
        python = blocks(section(readme, "Python and NetCDF"), "python")
        steps = [(["sh", "-eu", "-c", block], block) for block in shell]
        steps += [([sys.executable, "-c", block], block) for block in python]
        for command, block in steps:
            done = subprocess.run(command, cwd=scratch, env=env, capture_output=True,
                                  text=True, timeout=240)
            if done.returncode != 0:
                problems.append(f"status {done.returncode} for the README's block:\n{block}"
                                f"{done.stderr[-2000:]}")
    return problems


def main():
    top, build = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(os.path.join(top, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    problems = check_packages(top, readme) + run_examples(readme, build)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
