"""Ctrl-C in the long calls besides the fill, the factorisation, the survey and the whole
study: the array analyses (active reflection and its summary, embedded patterns, the
Monte-Carlo, beam figures, the network's power, the admittance sweep), the far field in
many directions, the infinite array, the Touchstone text, and a whole study in its
Touchstone export. Each runs in a child /usr/bin/python3 that SIGINT reaches in the
middle of the call (every call here runs for several seconds uninterrupted); the child
must raise KeyboardInterrupt soon after (2 s is a bound for a loaded machine, not a
timing: the pieces of work between two looks at the signals take a fraction of a second),
leave no output behind, and its study must give afterwards exactly what it gave before."""

import os
import pathlib
import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import BUILD

# Long enough uninterrupted: SIGINT comes half a second after the call starts.
SENT_AFTER = 0.5
BOUND = 2.0

EXPORT_STUDY = """
[array]
rows = 48
columns = 48
dx = 0.5
dy = 0.55
unit = "lambda"
frequency_ghz = 10.0
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4
[scan]
directions = [[30, 0]]
[output]
folder = "out"
formats = ["touchstone"]
"""

COMMON = """
import json, os, sys, time
import numpy as np
import patcharray as pa
el = pa.Element(length=0.9, pol=0, points_per_edge=4, ratio_db=1.0, unit="cm")
def grid(rows, cols):
    # rows x cols at 0.55 x 0.6 wavelengths, in memory (beyond an array file's 1024 elements)
    x, y = np.meshgrid(0.55 * (np.arange(cols) - (cols - 1) / 2), 0.6 * (np.arange(rows) - (rows - 1) / 2))
    x, y = (2 * np.pi * x.ravel()).astype(np.float32), (2 * np.pi * y.ravel()).astype(np.float32)
    return pa.ArrayDefinition(10.0, x, y, np.zeros_like(x), np.ones(x.size, dtype=np.complex64), "grid")
def study_of(rows, cols, factorised=True):
    s = pa.CouplingStudy.fill(grid(rows, cols), el, threads=2)
    return s.factorise(threads=2) if factorised else s
EXPORT_STUDY = """ + repr(EXPORT_STUDY) + """
def same(a, b):
    return all(np.array_equal(np.asarray(x), np.asarray(y)) for x, y in zip(a, b))
"""

# name: (set-up, the long call, a short call whose result must not change)
CALLS = {
    "active_reflection": (
        "s = study_of(32, 32)",
        "s.active_reflection(np.linspace(0, 60, 8192), np.zeros(8192), threads=2)",
        "[s.active_reflection([0, 30], [0, 45]).gamma, s.solve(10, 20).currents]"),
    "active_reflection_summary": (
        "s = study_of(32, 32)",
        "s.active_reflection_summary(np.linspace(0, 60, 32768), np.zeros(32768), threads=2)",
        "[s.active_reflection_summary([0, 30], [0, 45]).worst, s.solve(10, 20).currents]"),
    "embedded_patterns": (
        "s = study_of(64, 32)",
        "s.embedded_patterns([1, 100], 0, (-90, 90, 0.5), threads=2)",
        "[s.embedded_patterns([1], 0, (-90, 90, 30)).average_db, s.solve(10, 20).currents]"),
    "monte_carlo": (
        "s = study_of(32, 32)",
        "s.monte_carlo(20, 0, trials=200, threads=2)",
        "[s.monte_carlo(20, 0, trials=1, sidelobe_map=False).sidelobe_db, s.solve(10, 20).currents]"),
    "beam_figures": (
        "s = study_of(32, 32); r = s.solve(20, 0)",
        "s.beam_figures(r, nodes=(1500, 3000), threads=2)",
        "[[s.beam_figures(r, sidelobe_map=False).directivity], s.solve(10, 20).currents]"),
    # Unfactorised: the call factorises a copy of YMUT first, and the study stays as it was.
    "network_power": (
        "s = study_of(64, 64, factorised=False)",
        "s.network_power(threads=2)",
        "[[s.factorised], s.ymut[:4, :4]]"),
    "admittance_sweep": (
        "s = study_of(64, 32)",
        "s.admittance_sweep(1, 0, (-60, 60, 0.05))",
        "[s.admittance_sweep(1, 0, (-60, 60, 30)).admittance, s.solve(10, 20).currents]"),
    "infinite_array": (
        "th = np.linspace(0, 60, 2_000_000); ph = np.zeros(th.size)",
        "pa.infinite_array(el, 10.0, 0.55, 0.6, th, ph, threads=2)",
        "[pa.infinite_array(el, 10.0, 0.55, 0.6, [0, 30], [0, 45], threads=2).gamma]"),
    # The far field in many directions, computed a block of directions at a time.
    "pattern": (
        "s = study_of(32, 32); r = s.solve(20, 0); th = np.linspace(0, 90, 8_000_000)",
        "s.pattern(r, th, 30.0, threads=2)",
        "[s.pattern(r, [0, 30], [0, 45])[0], s.solve(10, 20).currents]"),
    # A whole study whose Touchstone export (2304 ports, some seconds) SIGINT reaches: its
    # output folder (beside the study file, outside the child's folder) holds no file.
    "run_study_file, Touchstone export": (
        "import tempfile; d = tempfile.mkdtemp(); open(d + '/s.toml', 'w').write(EXPORT_STUDY)",
        "pa.run_study_file(d + '/s.toml')",
        "[os.listdir(d + '/out') if os.path.isdir(d + '/out') else []]"),
    # The file is written once the text is whole: stopped, nothing is written.
    "write_touchstone": (
        "s = study_of(64, 32)",
        "pa.write_touchstone('network.s2048p', s)",
        "[[pa.touchstone_text(study_of(2, 2))], [os.listdir('.')]]"),
}

CHILD = COMMON + """
{setup}
before = {check}
print("start", flush=True)
try:
    {call}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    print("state", json.dumps(bool(same(before, {check}))), json.dumps(sorted(os.listdir("."))), flush=True)
"""


def read_line(child: subprocess.Popen, timeout: float) -> str:
    ready, _, _ = select.select([child.stdout], [], [], timeout)
    return child.stdout.readline().strip() if ready else ""


@pytest.mark.parametrize("name", sorted(CALLS))
def test_ctrl_c_stops_the_call_soon_with_the_study_as_it_was(name, tmp_path):
    setup, call, check = CALLS[name]
    script = CHILD.format(setup=setup, call=call, check=check)
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
    child = subprocess.Popen(["/usr/bin/python3", "-c", textwrap.dedent(script)], cwd=tmp_path, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
    try:
        assert read_line(child, 300) == "start", child.stderr.read() if child.poll() is not None else ""
        time.sleep(SENT_AFTER)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        said = read_line(child, 60)
        waited = time.monotonic() - sent
        assert said == "interrupted", f"{name}: {said!r} {child.stderr.read() if child.poll() is not None else ''}"
        print(f"{name}: KeyboardInterrupt {waited:.3f} s after SIGINT")
        assert waited < BOUND, f"{name}: KeyboardInterrupt {waited:.2f} s after SIGINT"
        state = read_line(child, 300).split(" ", 2)
        assert state[:2] == ["state", "true"], f"{name}: {state}"
        # No output, not even a temporary file, is left in the child's folder.
        assert state[2] == "[]", f"{name}: {state[2]}"
        assert child.wait(timeout=60) == 0
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()


def test_arraystudy_stopped_in_its_touchstone_export_leaves_no_file(tmp_path):
    """arraystudy's export of 2304 ports (some seconds) stopped by SIGINT half a second into
    its stage: the run ends by the signal and the output folder holds no file, not even
    the temporary one of the export."""
    (tmp_path / "s.toml").write_text(EXPORT_STUDY)
    run = subprocess.Popen([str(BUILD / "arraystudy"), "s.toml"], cwd=tmp_path, stderr=subprocess.PIPE, text=True)
    try:
        # Away from a terminal each stage's line comes when it ends: the export follows
        # the factorisation.
        for line in run.stderr:
            if "factorisation: done" in line:
                time.sleep(SENT_AFTER)
                run.send_signal(signal.SIGINT)
                break
        assert run.wait(timeout=120) == -signal.SIGINT
    finally:
        run.kill()
        run.wait()
    out = tmp_path / "out"
    assert not out.exists() or not any(out.iterdir()), sorted(p.name for p in out.iterdir())
