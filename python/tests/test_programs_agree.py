"""The package and the programs give the same numbers: each program runs a whole session
from an answer file (matrix computed and saved, adjusted array file, one scan direction,
a listed cut, a u-v survey, a listed admittance sweep) and the package computes the same
case. Files are compared byte for byte; the listed values line for line in the
programs' own layouts."""

import numpy as np
import pytest

import patcharray as pa
from conftest import run_program

SCAN = (20.0, 45.0, 4)
CUT_RANGE = "-90 90 15"
UV = "-1 1 0.25"
SWEEP = (0.0, 60.0, 10.0)

CASES = {
    # program: (element answers, Element with the programs' self conductance, model)
    "veskan": (["0.9"], pa.Element(length=0.9, pol=-1, points_per_edge=3, ratio_db=1.5, unit="cm",
                                   self_conductance="programs"), "edge_pair"),
    "vorkan": (["0.9 1.1"], pa.Element(length=0.9, width=1.1, pol=-1, points_per_edge=3, ratio_db=1.5, unit="cm",
                                       self_conductance="programs"), "rect_patch"),
}


def answers(element_answers):
    theta, phi, bits = SCAN
    scan = f"{theta:g} {phi:g} {bits}"
    return ["3", "2", "0", "arr.znt", "no", *element_answers, "-1", "3", "1.5", "0.95",
            "yes", scan, "adj.znt", "no", "m.mat", "m.cur",
            scan, "yes",
            "yes", "3", "1", "20", CUT_RANGE, "yes", "0",
            "yes", "9", "7", "uv.pat", UV, UV, "no",
            "no",
            "yes", "1", "0", "0 60 10", "yes", "yes", "no", "no",
            "no", "no"]


def lines_after(report, header, count):
    i = next(k for k, line in enumerate(report) if line.startswith(header))
    return report[i + 1:i + 1 + count]


def e(v):  # 1P,E12.4
    return f"{float(v):12.4E}"


@pytest.mark.parametrize("program", CASES)
def test_program_and_package_give_the_same_numbers(tmp_path, program):
    element_answers, element, model = CASES[program]
    array = pa.lattice(4, 5, frequency_ghz=9.5, dx=0.6, dy=0.55, lattice="tri", taper="chebyshev:25")
    array.write(tmp_path / "arr.znt")
    run = run_program(tmp_path, program, answers(element_answers))
    assert run.returncode == 0, run.stdout + run.stderr
    report = (tmp_path / f"{program}.out").read_text().splitlines()

    study = pa.CouplingStudy.fill(array, element, normalised_frequency=0.95, model=model).factorise()
    study.save(tmp_path / "pkg.mat", tmp_path / "pkg.cur")
    assert (tmp_path / "pkg.mat").read_bytes() == (tmp_path / "m.mat").read_bytes()
    assert (tmp_path / "pkg.cur").read_bytes() == (tmp_path / "m.cur").read_bytes()

    scan = study.solve(*SCAN, coupled=True, efficiency="tapered")
    study.write_adjusted_array(scan, tmp_path / "pkg_adj.znt")
    assert (tmp_path / "pkg_adj.znt").read_bytes() == (tmp_path / "adj.znt").read_bytes()

    # The listed currents and the efficiency.
    db, deg = scan.currents_db()
    listed = [f"{i + 1:4d}{e(x.real)}{e(x.imag)}   {a:7.2f}{p:8.2f}"
              for i, (x, a, p) in enumerate(zip(scan.currents, db, deg))]
    assert lines_after(report, " Currents on Elements", array.n + 1)[1:] == listed
    assert f" Coupled Elements Efficiency dB: {scan.efficiency_db:7.2f}" in report

    # The listed conical cut of the right-hand circular output.
    cut = study.cut(scan, "conical", fixed=20, angles=(-90, 90, 15), output="rhc")
    listed = [f"{a:7.2f}{d:9.2f}{p:9.2f}" for a, d, p in zip(cut.angle, cut.db, cut.degrees)]
    assert lines_after(report, "   Phi   Amplitude  Phase", cut.angle.size) == listed

    # The u-v survey of the power, point by point.
    survey = study.survey(scan, "uv", (-1, 1, 0.25), (-1, 1, 0.25), output="power")
    written = (tmp_path / "uv.pat").read_text().splitlines()
    u, v = np.meshgrid(survey.inner, survey.outer)
    expected = [f"{a:8.2f}{b:8.2f}{d:9.2f}{p:9.2f}" for a, b, d, p in
                zip(u.ravel(), v.ravel(), survey.db.ravel(), survey.degrees.ravel())]
    assert written == expected

    # The listed admittance sweep of element 1 with coupling.
    sweep = study.admittance_sweep(1, phi=0, theta=SWEEP, coupled=True)
    listed = [f"{t:7.2f}{e(y.real)}{e(y.imag)}" for t, y in zip(sweep.theta, sweep.admittance)]
    assert lines_after(report, "  Theta   Normalized Admittance", sweep.theta.size) == listed

    # Loaded back, the saved matrix gives the same scan, bit for bit.
    loaded = pa.CouplingStudy.load(tmp_path / "m.mat", tmp_path / "m.cur", array)
    again = loaded.solve(*SCAN, coupled=True, efficiency="tapered")
    assert np.array_equal(again.currents.view(np.uint64), scan.currents.view(np.uint64))
