#!/usr/bin/env python3
"""The README's claims, checked by running them.

A fenced block after a line `<!-- check: run -->` holds commands: they run in bash, in a
scratch folder holding a copy of examples/, with `build/` standing for the build folder
(also $B), one block after the other (the folder a block ends in is where the next
starts; /tmp/example stands for a folder of the scratch's own). A fenced block after
`<!-- check: output -->` is what the last run block printed (standard output and error),
and after `<!-- check: file NAME -->` what the file NAME holds: every line of it, in
order, must be a line of the real text, blanks at the ends of lines aside; a line "..."
stands for lines left out.

    check_readme.py README.md BUILD            exits 1 naming each claim that does not hold
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- check: (run|output|file (\S+)) -->\s*$")


def blocks(lines):
    """(kind, name, first line number, text) of every marked fenced block."""
    i = 0
    while i < len(lines):
        m = MARK.match(lines[i])
        i += 1
        if not m:
            continue
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        start = i + 1
        i = start
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        kind = m.group(1).split()[0]
        yield kind, m.group(2), start + 1, "\n".join(lines[start:i])
        i += 1


def holds(expected, actual):
    """Whether every line of `expected` but "..." is a line of `actual`, in order."""
    real = [line.rstrip() for line in actual.splitlines()]
    at = 0
    for line in (x.rstrip() for x in expected.splitlines()):
        if line == "...":
            continue
        while at < len(real) and real[at] != line:
            at += 1
        if at == len(real):
            return line
        at += 1
    return None


def main(readme, build):
    lines = open(readme, encoding="utf-8").read().splitlines()
    root = os.path.dirname(os.path.abspath(readme))
    scratch = tempfile.mkdtemp(prefix="readme")
    failures = []
    try:
        shutil.copytree(os.path.join(root, "examples"), os.path.join(scratch, "examples"))
        env = dict(os.environ, B=os.path.abspath(build))
        cwd, printed = scratch, ""
        for kind, name, line, text in blocks(lines):
            if kind == "run":
                script = re.sub(r"(?<![\w/.$])build/", "$B/", text).replace("/tmp/example", scratch + "/example")
                script = "\n".join(x for x in script.splitlines() if not x.startswith("B="))
                run = subprocess.run(["bash", "-ec", script + "\npwd > \"$PA_README_CWD\""], cwd=cwd,
                                     env=dict(env, PA_README_CWD=os.path.join(scratch, ".cwd")),
                                     capture_output=True, text=True)
                printed = run.stdout + run.stderr
                if run.returncode != 0:
                    failures.append(f"README.md:{line}: the commands ended with status {run.returncode}:\n{printed}")
                    break
                cwd = open(os.path.join(scratch, ".cwd")).read().strip()
            else:
                actual = printed if kind == "output" else open(os.path.join(cwd, name), encoding="utf-8",
                                                               errors="replace").read()
                missing = holds(text, actual)
                if missing is not None:
                    failures.append(f"README.md:{line}: the README shows a line the run does not print: {missing!r}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
