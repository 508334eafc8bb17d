#!/usr/bin/env python3
"""Scan blindness of an infinite array on a grounded slab: |Gamma| of an element of the
square lattice at 0.6 wavelength over the visible u-v disk (81 x 81 grid), on a PTFE board
(eps_r 2.55, 0.06 wavelength thick, 0.30 wavelength patches) and a GaAs wafer (eps_r 12.8,
0.02 wavelength, 0.15 wavelength patches), with the circles on which a Floquet mode meets
the TM0 surface wave (red) and those on which a grating lobe enters (white, dashed).

    make python
    PYTHONPATH=build/python python3 examples/python/slab_blindness.py [PICTURE.png]
"""

import math
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no windows
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from patcharray import _engine  # noqa: E402

F = 10.0  # GHz
LAMBDA = float(np.float32(0.299792498)) / F  # metres, light speed as the engine holds it
CASES = [(2.55, 0.06, 0.9, "PTFE, eps_r 2.55, h 0.06 lambda"), (12.8, 0.02, 0.45, "GaAs, eps_r 12.8, h 0.02 lambda")]


def main(picture):
    n = 81
    u, v = np.meshgrid(np.linspace(-1, 1, n), np.linspace(-1, 1, n))
    inside = np.hypot(u, v) <= 1.0
    r = np.hypot(u[inside], v[inside])
    theta = np.degrees(np.arcsin(np.minimum(r, 1.0))).astype(np.float32)
    phi = np.degrees(np.arctan2(v[inside], u[inside])).astype(np.float32)
    t = np.linspace(0, 2 * math.pi, 400)
    fig, axes = plt.subplots(1, 2, figsize=(11, 5.2))
    for ax, (eps, h, length_cm, title) in zip(axes, CASES):
        res = _engine.infinite_array_slab("edge_pair", length_cm, length_cm, 0.0, 4, 0.0, 0.01, F, 1.0, 0.6 * LAMBDA,
                                          0.6 * LAMBDA, 0.0, eps, h * LAMBDA, 0.0, theta, phi)
        g = np.full(u.shape, np.nan)
        g[inside] = np.abs(res["gamma"])
        im = ax.imshow(g, origin="lower", extent=(-1, 1, -1, 1), vmin=0, vmax=1, cmap="viridis")
        for c in res["grating_lobe_circles"]:
            ax.plot(c[0] + np.cos(t), c[1] + np.sin(t), "w--", lw=0.8)
        for c in res["surface_wave_circles"]:
            ax.plot(c[3] + c[5] * np.cos(t), c[4] + c[5] * np.sin(t), "r-", lw=0.8)
        ax.plot(np.cos(t), np.sin(t), "k-", lw=0.8)
        ax.set_xlim(-1.05, 1.05)
        ax.set_ylim(-1.05, 1.05)
        beta = res["surface_waves"][0]["beta_over_k0"].real
        ax.set_title(f"{title}\nTM0 beta/k0 = {beta:.4f}", fontsize=10)
        ax.set_xlabel("u")
        ax.set_ylabel("v")
        print(f"{title}: |Gamma| {np.nanmax(g):.5f} at most, {g[n // 2, n // 2]:.4f} at broadside")
    fig.colorbar(im, ax=axes, shrink=0.8, label="|Gamma|")
    fig.savefig(picture, dpi=90)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "infinite_array_slab.png")
