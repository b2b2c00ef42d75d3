"""Reads the data files of the default run with Python's csv module, as a
scientist's script would, and checks their shape."""
import csv
import sys
from pathlib import Path

golden = Path(sys.argv[1])


def rows(name):
    with open(golden / name, newline="", encoding="ascii") as f:
        return list(csv.reader(f, delimiter="\t"))


area = rows("area-defaults.dat")
assert len(area) == 22, len(area)
assert area[11][0] == "time (s)" and area[11][1] == "area (nm^2) xoffset = 0", area[11]
assert [len(r) for r in area[11:]] == [11] * 11
assert [float(r[0]) for r in area[12:]] == [30.0 * s for s in range(1, 11)]
assert all(0 < float(v) <= 100 * 3.14159265359 for r in area[12:] for v in r[1:])

profile = rows("profile-defaults.dat")
assert len(profile) == 11 + 10 * 184, len(profile)
for x in range(10):
    section = profile[11 + 184 * x: 11 + 184 * (x + 1)]
    assert section[0] == ["xoffset = %d" % x], section[0]
    assert section[1] == [" "] and section[-1] == [" "]
    assert len(section[2]) == 11 and section[2][0] == "theta (Rad)"
    assert all(len(r) == 11 for r in section[3:-1])
    thetas = [float(r[0]) for r in section[3:-1]]
    assert thetas == sorted(thetas) and abs(thetas[-1] - 3.14159265359) < 1e-6
print("read %d area rows and %d profile rows" % (len(area), len(profile)))
