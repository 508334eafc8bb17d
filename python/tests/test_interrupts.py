"""Ctrl-C and threads: a signal that comes while a fill, a factorisation or a survey runs
stops it at the next piece of work with the signal's exception (KeyboardInterrupt); two
threads factorising one study get the factors one factorisation gives, while another
study factorises at the same time."""

import os
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

import patcharray as pa
from conftest import BUILD, run_tool

# A lattice whose fill takes some hundreds of pieces of work (its distinct displacements
# in runs of 512 observation points), so that a signal sent after the first lands mid-fill.
BIG = dict(rows=32, cols=32, frequency_ghz=10.0, dx=0.55, dy=0.6)
ELEMENT = pa.Element(length=0.9, pol=0, points_per_edge=20, ratio_db=1.0, unit="cm")
QUICK_ELEMENT = pa.Element(length=0.9, pol=0, points_per_edge=4, ratio_db=1.0, unit="cm")


def interrupted(call):
    """Runs call(progress) in the main thread; another thread sends SIGINT to the process
    once a report after the start has come. Returns the reports seen, {done: total}.
    The progress callback is a built-in (dict.__setitem__) that runs no Python code, so
    only the package's own look at the signals can stop the work."""
    seen, stop = {}, threading.Event()

    def ctrl_c():
        while not stop.is_set():
            if any(0 < done < total for done, total in list(seen.items())):
                os.kill(os.getpid(), signal.SIGINT)
                return
            time.sleep(0.001)
    sender = threading.Thread(target=ctrl_c)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call(seen.__setitem__)
    finally:
        stop.set()
        sender.join()
    return seen


@pytest.mark.parametrize("work", ["fill", "factorise", "survey"])
def test_ctrl_c_stops_the_work_before_its_end(work):
    array = pa.lattice(**BIG)
    if work == "fill":
        reports = interrupted(lambda progress: pa.CouplingStudy.fill(array, ELEMENT, threads=1, progress=progress))
    elif work == "factorise":
        # 2304 elements on one thread: some tenths of a second, so that the signal sent
        # after the first report lands well before the last.
        study = pa.CouplingStudy.fill(lattice_of(48), QUICK_ELEMENT)
        reports = interrupted(lambda progress: study.factorise(threads=1, progress=progress))
        # Stopped, the study is not factorised: the next call factorises it whole.
        np.testing.assert_array_equal(study.factorise(threads=1).solve(10, 20).currents,
                                      pa.CouplingStudy.fill(lattice_of(48), QUICK_ELEMENT)
                                      .factorise(threads=1).solve(10, 20).currents)
    else:
        study = pa.CouplingStudy.fill(pa.lattice(3, 4, frequency_ghz=10.0), ELEMENT).factorise()
        scan = study.solve(0, 0)
        reports = interrupted(lambda progress: study.survey(scan, "conic", (0, 359, 0.25), (0, 90, 0.05), threads=2,
                                                            progress=progress))
    # Stopped at a report before the last: the rest of the work was never done (an
    # interruption seen only when the call returned would have every report up to total).
    done = max(reports)
    assert done < reports[done], sorted(reports.items())[-5:]


def lattice_of(side):
    """A side x side lattice at 0.55 by 0.6 wavelengths, uniformly fed, beyond the
    programs' 1024 elements (the package's lattice() makes only what they take)."""
    rows, cols = np.meshgrid(np.arange(side), np.arange(side), indexing="ij")
    return pa.ArrayDefinition(frequency_ghz=10.0, x=2 * np.pi * 0.55 * cols.ravel(), y=2 * np.pi * 0.6 * rows.ravel(),
                              z=np.zeros(side * side), coefficients=np.ones(side * side))


def test_fill_reports_its_progress_on_the_way():
    reports = []
    pa.CouplingStudy.fill(pa.lattice(16, 16, frequency_ghz=10.0), QUICK_ELEMENT, threads=2,
                          progress=lambda done, total: reports.append((done, total)))
    steps = [done for done, total in reports if total > 1]
    assert any(0 < done < reports[-2][1] for done in steps), reports
    assert steps == sorted(steps) and reports[-2] == (reports[-2][1], reports[-2][1]), reports


def test_two_studies_factorise_at_the_same_time():
    # Study a waits, inside its factorisation, for study b's to end: b must not wait for a.
    element = QUICK_ELEMENT
    a = pa.CouplingStudy.fill(pa.lattice(24, 24, frequency_ghz=10.0, dx=0.55, dy=0.6), element)
    b = pa.CouplingStudy.fill(pa.lattice(4, 5, frequency_ghz=10.0), element)
    a_inside, b_done, b_seen = threading.Event(), threading.Event(), []

    def a_progress(done, total):
        if 0 < done < total and not a_inside.is_set():
            a_inside.set()
            b_seen.append(b_done.wait(timeout=300))

    def factorise_b():
        a_inside.wait()
        b.factorise(threads=1)
        b_done.set()
    other = threading.Thread(target=factorise_b)
    other.start()
    try:
        a.factorise(threads=1, progress=a_progress)
    finally:
        a_inside.set()
        other.join()
    assert b_seen == [True]


def test_two_threads_factorising_one_study_get_one_factorisation():
    # Large enough that the two factorisations would overlap for most of their time.
    array = pa.lattice(24, 24, frequency_ghz=10.0, dx=0.55, dy=0.6)
    element = pa.Element(length=0.9, pol=0, points_per_edge=4, ratio_db=1.0, unit="cm")
    reference = pa.CouplingStudy.fill(array, element).factorise(threads=1)
    shared = pa.CouplingStudy.fill(array, element)
    go = threading.Barrier(2)

    def factorise():
        go.wait()
        shared.factorise(threads=1)
    both = [threading.Thread(target=factorise) for _ in range(2)]
    for t in both:
        t.start()
    for t in both:
        t.join()
    # The same matrix factorised once gives the same bits: compared exactly.
    for theta, phi in [(0, 0), (30, 45)]:
        np.testing.assert_array_equal(shared.solve(theta, phi).currents, reference.solve(theta, phi).currents)


STUDY = """
[array]
rows = {rows}
columns = {rows}
dx = 0.55
dy = 0.6
unit = "lambda"
frequency_ghz = 3.0

[element]
model = "edge_pair"
unit = "m"
length = 0.04
points_per_edge = 1

[scan]
theta = [0, 30, 10]
phi = [0, 0, 1]

[analyses]
currents = true
efficiency = "tapered"

[output]
folder = "out"
formats = ["csv"]
"""


def test_arraystudy_stopped_in_its_factorisation_leaves_the_earlier_outputs(tmp_path):
    # The earlier run's outputs under the names the stopped run would write.
    (tmp_path / "small.toml").write_text(STUDY.format(rows=2))
    assert run_tool("arraystudy", "--quiet", "small.toml", cwd=tmp_path).returncode == 0
    before = {p.name: p.read_bytes() for p in (tmp_path / "out").iterdir()}
    assert before
    (tmp_path / "big.toml").write_text(STUDY.format(rows=48))
    run = subprocess.Popen([str(BUILD / "arraystudy"), "big.toml"], cwd=tmp_path, stderr=subprocess.PIPE, text=True)
    try:
        # Away from a terminal each stage's line comes when it ends: the factorisation
        # follows the fill.
        for line in run.stderr:
            if "fill: done" in line:
                run.send_signal(signal.SIGINT)
                break
        assert run.wait(timeout=120) == -signal.SIGINT
    finally:
        run.kill()
        run.wait()
    after = {p.name: p.read_bytes() for p in (tmp_path / "out").iterdir()}
    assert after == before


LARGE_STUDY = """
[array]
rows = 64
columns = 64
dx = 0.55
dy = 0.6
unit = "lambda"
frequency_ghz = 10.0
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4
[scan]
theta = [0, 60, 2]
phi = [0, 90, 2]
[analyses]
currents = false
efficiency = "tapered"
[output]
folder = "out"
formats = ["csv", "npy"]
"""


@pytest.mark.parametrize("call", ["run_study_file", "run_study"])
def test_ctrl_c_stops_a_whole_study_with_no_output_left(tmp_path, monkeypatch, call):
    """A study of 4096 elements and 1426 scan directions (some seconds: the fill and the
    factorisation alone now take less than the second) interrupted a second in:
    KeyboardInterrupt comes from inside the run, at its next step (the fill's rows, the
    factorisation's thousandths, the scan directions), not after the study has run, and the output
    folder holds no file, not even a temporary one. How soon is said, not asserted (no
    timed tests): the run, had it gone on, would have written every output."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "big.toml").write_text(LARGE_STUDY)
    run = pa.run_study_file if call == "run_study_file" else pa.run_study
    sent = []

    def ctrl_c():
        time.sleep(1.0)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    sender = threading.Thread(target=ctrl_c)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            run("big.toml")
        caught = time.monotonic()
    finally:
        sender.join()
    print(f"{call}: KeyboardInterrupt {caught - sent[0]:.3f} s after SIGINT")
    out = tmp_path / "out"
    assert not out.exists() or not any(out.iterdir()), sorted(p.name for p in out.iterdir())
