"""Shared fixtures: the build folder with the programs and tools, a runner of a program
with an answer file, and small arrays."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import patcharray as pa

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("PA_BUILD_DIR", SOURCE / "build")).resolve()


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    return BUILD


def run_program(folder: pathlib.Path, program: str, answers: list) -> subprocess.CompletedProcess:
    """Runs build/<program> in `folder` with its answers from the answer file run.ans,
    as a user who answers the first question with 1 and names the file."""
    (folder / "run.ans").write_text("".join(a + "\n" for a in answers))
    return subprocess.run([str(BUILD / program)], cwd=folder, input="1\nrun.ans\n", text=True,
                          capture_output=True, timeout=300)


def run_tool(tool: str, *args, cwd=None) -> subprocess.CompletedProcess:
    return subprocess.run([str(BUILD / tool), *map(str, args)], cwd=cwd, text=True, capture_output=True,
                          timeout=120)


@pytest.fixture
def small_study():
    """A 3 x 4 lattice of veskan's square patches, factorised."""
    array = pa.lattice(3, 4, frequency_ghz=10.0, dx=0.55, dy=0.6, taper="cosine:-10")
    study = pa.CouplingStudy.fill(array, pa.Element(length=0.9, pol=0, points_per_edge=3, ratio_db=1.0, unit="cm"))
    return study.factorise()


def quad_array(scale: float = 1.0) -> pa.ArrayDefinition:
    d = np.float32(0.6) * np.float32(3.1415927)
    return pa.ArrayDefinition(10.0, [-d, d, -d, d], [-d, -d, d, d], [0, 0, 0, 0],
                              np.array([1.0, 0.7 + 0.1j, 0.7 - 0.1j, 0.5]) * scale)
