#!/usr/bin/env python3
"""A first study with patcharray: a 16 x 16 array of square patches at 10 GHz, its mutual
admittance matrix filled and factorised once, the beam scanned in the E- and H-planes,
and four pictures saved: the coupled efficiency against scan angle, the active
admittance of the centre and the corner element against scan angle, and a u-v map of the
field at one scan direction.

    make python
    PYTHONPATH=build/python python3 examples/python/scan_study.py [OUTPUT_FOLDER]
"""

import os
import sys
import time

import matplotlib

matplotlib.use("Agg")  # files only, no windows
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import patcharray as pa  # noqa: E402

ROWS = COLS = 16
FREQUENCY_GHZ = 10.0
SCAN = np.arange(0.0, 70.5, 1.0)  # scan angles theta, degrees
PLANES = {"E-plane (phi = 0)": 0.0, "H-plane (phi = 90)": 90.0}


def main(folder: str) -> None:
    os.makedirs(folder, exist_ok=True)
    array = pa.lattice(ROWS, COLS, frequency_ghz=FREQUENCY_GHZ, dx=0.5, dy=0.5)
    element = pa.Element(length=0.9, pol=0, points_per_edge=4, ratio_db=0.0, unit="cm")
    print(array)

    start = time.perf_counter()
    study = pa.CouplingStudy.fill(array, element, normalised_frequency=1.0, model="edge_pair")
    study.factorise()
    print(f"{study}: filled and factorised in {time.perf_counter() - start:.1f} s")

    centre = (ROWS // 2) * COLS + COLS // 2 + 1  # element numbers count from 1, row by row
    corner = 1

    # Coupled efficiency against scan angle in both planes: every direction of a plane
    # solved at once against the one factorised matrix.
    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for name, phi in PLANES.items():
        sweep = study.solve_many(SCAN, phi, phase_bits=0, coupled=True, efficiency="tapered")
        ax.plot(SCAN, sweep.efficiency_db, label=name)
    ax.set(xlabel="Scan angle theta (deg)", ylabel="Coupled efficiency (dB)",
           title=f"{ROWS} x {COLS} patches, 0.5 wavelength spacing")
    ax.grid(True)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "coupled_efficiency.png"), dpi=110)
    plt.close(fig)

    # Active admittance (normalised) of the centre and the corner element.
    for label, m in (("centre", centre), ("corner", corner)):
        fig, (g_ax, b_ax) = plt.subplots(1, 2, figsize=(9.6, 4.0))
        for name, phi in PLANES.items():
            s = study.admittance_sweep(m, phi=phi, theta=(SCAN[0], SCAN[-1], 1.0), coupled=True)
            g_ax.plot(s.theta, s.admittance.real, label=name)
            b_ax.plot(s.theta, s.admittance.imag, label=name)
        g_ax.set(xlabel="Scan angle theta (deg)", ylabel="Conductance (normalised)")
        b_ax.set(xlabel="Scan angle theta (deg)", ylabel="Susceptance (normalised)")
        for a in (g_ax, b_ax):
            a.grid(True)
            a.legend()
        fig.suptitle(f"Active admittance of the {label} element ({m})")
        fig.tight_layout()
        fig.savefig(os.path.join(folder, f"active_admittance_{label}.png"), dpi=110)
        plt.close(fig)

    # A u-v map of the total field with the beam steered to theta 30, phi 45.
    scan = study.solve(30.0, 45.0, phase_bits=4, coupled=True, efficiency="tapered")
    survey = study.survey(scan, "uv", (-1, 1, 0.01), (-1, 1, 0.01), output="power")
    level = np.clip(survey.db - survey.db.max(), -50.0, 0.0)
    level[survey.db <= -240.0] = np.nan
    fig, ax = plt.subplots(figsize=(5.6, 4.8))
    image = ax.pcolormesh(survey.inner, survey.outer, level, shading="auto", cmap="viridis")
    fig.colorbar(image, ax=ax, label="Relative level (dB)")
    ax.set(xlabel="u", ylabel="v", aspect="equal",
           title="Beam at theta 30, phi 45, 4-bit phase shifters")
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "uv_map.png"), dpi=110)
    plt.close(fig)
    print(f"pictures in {folder}/")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "scan_study_output")
