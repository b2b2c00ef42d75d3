"""The Python examples of docs/python.md run as they stand, in order."""
import os
import re
import subprocess
import sys
from pathlib import Path

DOCS = Path(os.environ.get("TARNWICK_DOCS_DIR", Path(__file__).parents[2] / "docs"))


def test_python_md_examples_run(tmp_path):
    text = (DOCS / "python.md").read_text(encoding="utf-8")
    blocks = re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)
    assert len(blocks) >= 4
    for k, code in enumerate(blocks):
        done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True,
                              text=True, env=dict(os.environ, MPLBACKEND="Agg"))
        assert done.returncode == 0, f"block {k + 1}:\n{code}\n{done.stderr}"
    assert (tmp_path / "shape.png").stat().st_size > 0
    assert (tmp_path / "study.png").stat().st_size > 0


def test_python_md_results_table_is_the_programs():
    import tarnwick
    text = (DOCS / "python.md").read_text(encoding="utf-8")
    head = "| Name | Result text | Units | Long name |"
    lines = text.split(head, 1)[1].strip().splitlines()[1:]
    import itertools
    table = itertools.takewhile(lambda l: l.startswith("|"), lines)
    rows = [[c.strip().strip("`") for c in l.strip("|").split("|")] for l in table]
    assert rows == [[r["name"], r["text"], r["units"], r["long_name"]]
                    for r in tarnwick._core.results()]
