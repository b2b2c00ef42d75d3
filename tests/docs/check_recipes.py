#!/usr/bin/python3
"""Runs every recipe of docs/file-formats.md, as written, on the golden data
files and checks what it loaded against a strict reading of the same files.

Usage: check_recipes.py FILE_FORMATS_MD GOLDEN_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

EXPECTED_RECIPES = {"area-csv", "area-numpy", "area-pandas", "profile-loop", "profile-section",
                    "shape-matplotlib", "gnuplot"}


def recipes(markdown):
    found = {}
    pattern = re.compile(r"<!-- recipe: ([\w-]+) -->\n```(\w+)\n(.*?)\n```", re.S)
    for name, language, code in pattern.findall(markdown):
        if name in found:
            sys.exit(f"recipe {name} appears twice")
        found[name] = (language, code)
    if set(found) != EXPECTED_RECIPES:
        sys.exit(f"recipes found {sorted(found)}, expected {sorted(EXPECTED_RECIPES)}")
    return found


def crlf_lines(path):
    with open(path, "rb") as f:
        data = f.read().decode("ascii")
    if not data.endswith("\r\n"):
        sys.exit(f"{path}: the last line does not end with CR LF")
    return data[:-2].split("\r\n")


def read_area(path):
    lines = crlf_lines(path)
    header = lines[11].split("\t")
    assert header[0] == "time (s)" and header[1].startswith("area (nm^2) xoffset = "), header
    rows = [[float(x) for x in line.split("\t")] for line in lines[12:]]
    return len(header) - 1, rows


def read_profile(path):
    lines = crlf_lines(path)
    sections = {}
    i = 11
    while i < len(lines):
        assert lines[i].startswith("xoffset = ") and lines[i + 1] == " ", (path, i)
        xoffset = int(lines[i][len("xoffset = "):])
        header = lines[i + 2].split("\t")
        times = [float(header[1].split("= ")[1])] + [float(t) for t in header[2:]]
        i += 3
        rows = []
        while lines[i] != " ":
            rows.append([float(x) for x in lines[i].split("\t")])
            i += 1
        sections[xoffset] = (times, rows)
        i += 1
    return sections


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def same_numbers(a, b):
    return len(a) == len(b) and all(math.isclose(x, y, rel_tol=1e-12, abs_tol=0) for x, y in zip(a, b))


def run_python(code, folder, namespace=None):
    namespace = {} if namespace is None else namespace
    here = os.getcwd()
    os.chdir(folder)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            exec(compile(code, "recipe", "exec"), namespace)
    finally:
        os.chdir(here)
    return namespace


def check_area(found, folder, offsets, rows):
    ns = run_python(found["area-csv"][1], folder)
    check(ns["offsets"] == list(range(offsets)), "csv: offsets")
    check(same_numbers(ns["times"], [r[0] for r in rows]), "csv: times")
    check(len(ns["areas"]) == len(rows), "csv: rows")
    for got, want in zip(ns["areas"], rows):
        check(same_numbers(got, want[1:]), "csv: areas")

    ns = run_python(found["area-numpy"][1], folder)
    check(ns["table"].shape == (len(rows), offsets + 1), f"numpy: shape {ns['table'].shape}")
    check(ns["areas"].shape == (len(rows), offsets), "numpy: areas shape")
    check(same_numbers(list(ns["times"]), [r[0] for r in rows]), "numpy: times")
    check(same_numbers(list(ns["table"].ravel()), [x for r in rows for x in r]), "numpy: values")
    if len(rows) > 1:
        check(ns["same"].shape == ns["table"].shape, "genfromtxt: shape")
        check(same_numbers(list(ns["same"].ravel()), [x for r in rows for x in r]), "genfromtxt: values")

    ns = run_python(found["area-pandas"][1], folder)
    check(ns["frame"].shape == (len(rows), offsets + 1), f"pandas: shape {ns['frame'].shape}")
    check(list(ns["frame"].columns) == ["time"] + list(range(offsets)), "pandas: columns")
    check(same_numbers(list(ns["final"]), rows[-1][1:]), "pandas: final areas")


def check_profile(found, folder, sections):
    ns = run_python(found["profile-loop"][1], folder)
    profiles = ns["profiles"]
    check(sorted(profiles) == sorted(sections), "loop: offsets")
    for xoffset, (times, rows) in sections.items():
        check(same_numbers(profiles[xoffset]["times"], times), f"loop: times of {xoffset}")
        check(len(profiles[xoffset]["rows"]) == len(rows), f"loop: rows of {xoffset}")
        for got, want in zip(profiles[xoffset]["rows"], rows):
            check(same_numbers(got, want), f"loop: values of {xoffset}")


def check_section(found, folder, sections, with_shape):
    ns = run_python(found["profile-section"][1], folder)
    times, rows = sections[3]
    check(same_numbers(ns["times"], times), "section: times")
    check(len(ns["rows"]) == len(rows), "section: rows")
    for got, want in zip(ns["rows"], rows):
        check(same_numbers(got, want), "section: values")
    for xoffset, (times, rows) in sections.items():
        got_times, got_rows = ns["read_section"](os.path.join(folder, "profile.dat"), xoffset)
        check(same_numbers(got_times, times) and len(got_rows) == len(rows),
              f"section: read_section of {xoffset}")
    if not with_shape:
        return
    # The shape, in the same session as read_section: it must lie in the
    # corral, and the direction nearest theta = 0 must point at the centre.
    ns = run_python(found["shape-matplotlib"][1], folder, ns)
    radius = 10.0
    xs, ys = ns["xs"], ns["ys"]
    check(len(xs) == 2 * len(sections[3][1]), "shape: both halves")
    check(all(x * x + y * y <= radius * radius * (1 + 1e-9) for x, y in zip(xs, ys)),
          "shape: a point outside the corral")
    first = sections[3][1][0]
    check(xs[0] < 3 and math.isclose(xs[0], 3 - first[-1] * math.cos(first[0])),
          "shape: theta = 0 does not point at the centre")
    check(ys == [-y for y in ys[::-1]], "shape: the lower half is no mirror image")
    with open(os.path.join(folder, "shape-xoffset3.png"), "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "shape: no PNG file")


def table_points(path):
    points = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields and not line.startswith("#"):
                points.append((float(fields[0]), float(fields[1])))
    return points


def check_gnuplot(found, folder, sections, rows):
    # As printed: every plot into the PNG file it names, not a word on stderr.
    recipe = found["gnuplot"][1]
    run = subprocess.run(["gnuplot"], input=recipe + "\n", text=True, cwd=folder,
                         capture_output=True)
    check(run.returncode == 0 and run.stderr == "", f"gnuplot as printed: {run.stderr}")
    outputs = re.findall(r'^set output "([^"]+)"$', recipe, re.M)
    check(len(outputs) == 2, f"gnuplot: outputs {outputs}")
    for name in outputs:
        with open(os.path.join(folder, name), "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", f"gnuplot: {name} is no PNG file")
    # What the plots select, read back as tables.
    script = []
    plots = 0
    for line in found["gnuplot"][1].splitlines():
        if line.startswith("plot "):
            script += [f'set table "plot{plots}.txt"', line, "unset table"]
            plots += 1
        else:
            script.append(line)
    check(plots == 2, "gnuplot: two plots")
    subprocess.run(["gnuplot"], input="\n".join(script) + "\n", text=True, cwd=folder, check=True)
    profile = table_points(os.path.join(folder, "plot0.txt"))
    want = [(r[0], r[10]) for r in sections[3][1]]
    check(len(profile) == len(want), f"gnuplot: {len(profile)} profile points, expected {len(want)}")
    check(all(math.isclose(a[0], b[0], rel_tol=1e-5) and math.isclose(a[1], b[1], rel_tol=1e-5)
              for a, b in zip(profile, want)), "gnuplot: profile values")
    area = table_points(os.path.join(folder, "plot1.txt"))
    want = [(r[0], r[1]) for r in rows]
    check(len(area) == len(want), f"gnuplot: {len(area)} area points, expected {len(want)}")
    check(all(math.isclose(a[1], b[1], rel_tol=1e-5) for a, b in zip(area, want)), "gnuplot: area values")


def main():
    markdown_path, golden = sys.argv[1], sys.argv[2]
    with open(markdown_path, encoding="utf-8") as f:
        found = recipes(f.read())
    # Golden runs: the defaults, thinned times, thinned directions, and
    # sections without a single direction row.
    runs = {"defaults": True, "savetime3": False, "savetheta5": True, "savetheta200": False}
    failures = 0
    for run, with_gnuplot in runs.items():
        folder = tempfile.mkdtemp(prefix="recipes-")
        try:
            shutil.copy(os.path.join(golden, f"area-{run}.dat"), os.path.join(folder, "area.dat"))
            shutil.copy(os.path.join(golden, f"profile-{run}.dat"), os.path.join(folder, "profile.dat"))
            offsets, rows = read_area(os.path.join(folder, "area.dat"))
            sections = read_profile(os.path.join(folder, "profile.dat"))
            check_area(found, folder, offsets, rows)
            check_profile(found, folder, sections)
            check_section(found, folder, sections, with_gnuplot)
            if with_gnuplot:
                check_gnuplot(found, folder, sections, rows)
            print(f"{run}: every recipe loads {offsets} offsets, {len(rows)} area rows")
        except Exception as error:  # report every golden run, then fail
            failures += 1
            print(f"{run}: {type(error).__name__}: {error}", file=sys.stderr)
        finally:
            shutil.rmtree(folder)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
