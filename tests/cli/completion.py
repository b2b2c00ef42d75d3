"""The bash completion of tarnwick-run, in a bash with bash-completion and the
completion loaded: a table of command lines through COMP_WORDS as readline
splits them, the options and their values against the program's --help, and
a few lines completed for real by readline in an interactive bash on a
terminal (a folder's trailing "/", a name with a space kept one word).

usage: completion.py TARNWICK_RUN COMPLETION_SCRIPT
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
from pathlib import Path

program, script = Path(sys.argv[1]), Path(sys.argv[2])
BASH_COMPLETION = Path("/usr/share/bash-completion/bash_completion")
assert BASH_COMPLETION.exists(), "bash-completion is not installed (scripts/install-deps.sh)"
ENV = dict(os.environ, LC_ALL="C", PATH=f"{program.parent}:{os.environ['PATH']}")
# What readline breaks words at besides blanks (bash's COMP_WORDBREAKS).
BREAKS = "\"'><=;|&(:"


def readline_words(line):
    """COMP_WORDS as readline makes them: blanks separate words, a run of
    break characters is a word of its own; a backslash keeps the next
    character in its word. The last word is the one being completed."""
    words, word, escaped = [], "", False
    for c in line:
        if escaped:
            word, escaped = word + c, False
        elif c == "\\":
            word, escaped = word + c, True
        elif c == " ":
            if word:
                words.append(word)
            word = ""
        elif c in BREAKS:
            if word and word[-1] not in BREAKS:
                words.append(word)
                word = ""
            word += c
        else:
            if word and word[-1] in BREAKS:
                words.append(word)
                word = ""
            word += c
    words.append(word)
    return words


def complete(line, cwd):
    """The completions of the end of "tarnwick-run LINE", and the compopt
    options the completion set."""
    full = "tarnwick-run " + line
    words = readline_words(full)
    log = Path(cwd).parent / "compopt.log"
    probe = (f"source {BASH_COMPLETION}; source '{script}'; "
             f'compopt() {{ printf "%s\\n" "$*" >>{log}; }}; : >{log}; '
             f"COMP_WORDS=({' '.join(quote(w) for w in words)}); COMP_CWORD={len(words) - 1}; "
             f"COMP_LINE={quote(full)}; COMP_POINT={len(full)}; _tarnwick_run tarnwick-run; "
             "printf '%s\\0' \"${COMPREPLY[@]}\"")
    done = subprocess.run(["bash", "-c", probe], cwd=cwd, env=ENV, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0 and not done.stderr, (line, done.stderr)
    replies = sorted(set(filter(None, done.stdout.split("\0"))))
    return replies, log.read_text().split()


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


FOLDERS = ["run two", "runs", "shard0", "shard1"]
# line, completions, compopt options (filenames: readline adds "/" to a
# folder and quotes a blank; nospace: no blank after "NAME=")
CASES = [
    ("--re", ["--refillflux", "--replace", "--resume"], []),
    ("--dry", ["--dry-run"], []),
    ("--json --pro", ["--profile", "--progress"], []),
    ("--sweep t", ["tinc=", "tmax="], ["-o", "nospace"]),
    ("--sweep=t", ["tinc=", "tmax="], ["-o", "nospace"]),
    ("--sweep tinc=10,30 co", ["conc=", "corralradius="], ["-o", "nospace"]),
    ("--sweep tinc=", [], []),
    ("--sweep=tinc=10 --sweep=corralradius=10:30:10 --sweep=sa", ["savetheta=", "savetime="],
     ["-o", "nospace"]),
    ("--out ", FOLDERS, ["-o", "filenames"]),
    ("--out r", ["run two", "runs"], ["-o", "filenames"]),
    ("--out=r", ["run two", "runs"], ["-o", "filenames"]),
    ("--profile my", ["my notes.txt"], ["-o", "filenames"]),
    ("--profile=my", ["my notes.txt"], ["-o", "filenames"]),
    ("--area=", ["my notes.txt", "notes.txt", "p.dat"] + FOLDERS, ["-o", "filenames"]),
    ("--params no", ["notes.txt"], ["-o", "filenames"]),
    ("--from p", ["p.dat"], ["-o", "filenames"]),
    ("--merge sh", ["shard0", "shard1"], ["-o", "filenames"]),
    ("--merge shard0 sh", ["shard0", "shard1"], ["-o", "filenames"]),
    ("--merge shard0 shard1 r", ["run two", "runs"], ["-o", "filenames"]),
    ("--merge=shard0 shard1 r", ["run two", "runs"], ["-o", "filenames"]),
    ("--merge shard0 --o", ["--out"], []),
    ("--jobs ", [], []),
    ("-j ", [], []),
    ("--shard ", [], []),
    ("--corralradius=", [], []),
    ("--json=", [], []),
]


def help_options():
    """Each option of --help with the name of its value ("" for a flag)."""
    text = subprocess.run([program, "--help"], env=ENV, capture_output=True, text=True,
                          check=True).stdout
    return dict(re.findall(r"^  (?:-\w, )?(--[\w-]+)(?: ([A-Z][A-Z/=]*))?(?: \.\.\.)?  ", text, re.M))


def check_table(tmp):
    for line, expected, compopt in CASES:
        got, options = complete(line, tmp)
        assert got == sorted(expected), (line, got, expected)
        assert options == compopt, (line, options, compopt)


def check_against_help(tmp):
    """Every option of --help completes, and none that it lacks; each takes the
    values its name in --help says; --sweep the options of the parameters."""
    options = help_options()
    assert complete("--", tmp)[0] == sorted(options), (complete("--", tmp)[0], sorted(options))
    parameters = sorted(name[2:] + "=" for name, value in options.items() if value == "TEXT")
    assert len(parameters) == 9 and complete("--sweep ", tmp)[0] == parameters, parameters
    kinds = {"PATH": ["my notes.txt", "notes.txt", "p.dat"] + FOLDERS, "FILE": None,
             "PROFILEFILE": None, "DIR": FOLDERS, "TEXT": [], "N": [], "K/N": [],
             "NAME=VALUES": parameters}
    for option, value in options.items():
        if not value:
            continue
        assert value in kinds, (option, value, "a value the completion does not know")
        expected = kinds[value] if kinds[value] is not None else kinds["PATH"]
        assert complete(option + " ", tmp)[0] == sorted(expected), (option, value)


def check_terminal(tmp):
    """readline itself completes: a folder gets its "/", a blank in a name is
    quoted, also one typed with its backslash (which only readline's own
    words carry as it does), and the line runs with the names as single words."""
    master, slave = pty.openpty()
    rc = tmp.parent / "rc"
    rc.write_text(f"source {BASH_COMPLETION}\nsource '{script}'\nPS1='$ '\n"
                  "bind 'set bell-style none'\n")
    shell = subprocess.Popen(["bash", "--noprofile", "--rcfile", str(rc), "-i"], cwd=tmp,
                             env=dict(ENV, TERM="dumb", INPUTRC="/dev/null"),
                             stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    try:
        for typed, words in [("--out runs", ["--out", "runs/"]),
                             ("--profile my", ["--profile", "my notes.txt"]),
                             ("--area=my\\ n", ["--area=my notes.txt"]),
                             ("--merge shard0/ run\\ ", ["--merge", "shard0/", "run two/"]),
                             ("--sweep=tm", ["--sweep=tmax="])]:
            # Completed, then run as a printf of its words: "<word>" each.
            os.write(master, f"tarnwick-run {typed}\t".encode())
            os.write(master, b"\x01printf OUT; printf '<%s>' \x05; echo\n")
            output = read_until(master, re.compile(rb"\nOUT(<[^\r\n]*)"))
            expected = "".join(f"<{w}>" for w in ["tarnwick-run", *words])
            assert output == expected, (typed, output, expected)
    finally:
        shell.kill()
        shell.wait()
        os.close(master)


def read_until(fd, pattern, seconds=60):
    """The first match of pattern in what the terminal shows; a deadline for a
    busy machine, not a measure of speed."""
    seen, end = b"", time.monotonic() + seconds
    while not (match := pattern.search(seen)):
        assert time.monotonic() < end, seen.decode(errors="replace")
        if select.select([fd], [], [], 1)[0]:
            seen += os.read(fd, 4096)
    return match.group(1).decode().rstrip("\r")


with tempfile.TemporaryDirectory(prefix="tarnwick-completion-") as folder:
    tmp = Path(folder) / "work"  # the names to complete, and nothing else
    tmp.mkdir()
    for name in FOLDERS:
        (tmp / name).mkdir()
    for name in ("my notes.txt", "notes.txt", "p.dat"):
        (tmp / name).write_text("")
    for check in (check_table, check_against_help, check_terminal):
        check(tmp)
        print(check.__name__, "passed")
