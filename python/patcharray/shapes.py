"""Arrays of any shape, built as the study file's [array] shape keys and mkarray's shape
options build them: an outline cutting a lattice, thinned sites and failed elements, the
sunflower and random layouts, positions from a file, the circular Taylor taper."""

from __future__ import annotations

import os
from typing import Optional, Sequence, Tuple

import numpy as np

from . import _engine
from .arrays import ArrayDefinition


def shaped_array(
    frequency_ghz: float,
    outline: Optional[str] = None,
    layout: str = "lattice",
    elements: Optional[int] = None,
    spacing: Optional[float] = None,
    radius: Optional[float] = None,
    min_spacing: Optional[float] = None,
    seed: Optional[int] = None,
    positions_file: Optional[str | os.PathLike] = None,
    thinning: Sequence[int] = (),
    thinning_share: float = 0.0,
    thinning_seed: int = 1,
    failed: Sequence[int] = (),
    failed_share: float = 0.0,
    failed_seed: int = 1,
    circular_taper: Optional[str] = None,
    dx: float = 0.5,
    dy: float = 0.5,
    z: float = 0.0,
    lattice: str = "rect",
    unit: str = "lambda",
    taper: str = "uniform",
    taper_x: Optional[str] = None,
    taper_y: Optional[str] = None,
    steer: Optional[Tuple[float, float]] = None,
) -> ArrayDefinition:
    """An array of any size and shape; the keys are the study file's [array] keys.

    outline          "circle:R", "ellipse:A:B", "hexagon:R[:ANGLE_DEG]" or
                     "polygon:X1,Y1;X2,Y2;X3,Y3" cutting the lattice (a site at its centre)
    layout           "lattice", "sunflower" (elements, spacing: the mean spacing) or
                     "random" (elements, radius, min_spacing, seed)
    positions_file   x, y per line (or a .npy array of shape (N, 2)) in `unit`
    thinning, failed site numbers from 1 left empty / kept unfed, with a share drawn at random
    circular_taper   "circular_taylor:SLL_DB[:NBAR]" over the outline (or the layout's disc)

    Any number of elements: write it with write_array to a path ending in .csv (an element
    table); an array definition file holds at most 1024. Raises ValueError with the
    message naming what is wrong.
    """
    keys: dict = {}
    if outline is not None:
        keys["outline"] = outline
    if layout != "lattice":
        keys["layout"] = layout
    for name, value in (("elements", elements), ("radius", radius), ("seed", seed)):
        if value is not None:
            keys[name] = value
    if spacing is not None:
        keys["spacing"] = spacing
    if min_spacing is not None:
        keys["min_spacing"] = min_spacing
    if positions_file is not None:
        keys["positions_file"] = os.fspath(positions_file)
    keys.update(thinning=[int(n) for n in thinning], thinning_share=float(thinning_share), thinning_seed=int(thinning_seed),
                failed=[int(n) for n in failed], failed_share=float(failed_share), failed_seed=int(failed_seed))
    if circular_taper is not None:
        keys["circular_taper"] = circular_taper
    x, y, zz, c, description = _engine.shaped(keys, dx, dy, z, lattice, unit, frequency_ghz, taper_x or taper,
                                              taper_y or taper, tuple(steer) if steer is not None else None)
    return ArrayDefinition(float(np.float32(frequency_ghz)), x, y, zz, c, description=description)
