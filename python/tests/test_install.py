"""The package installed the way Python users install it: pip into a virtual environment,
from a copy of the source tree, then imported from an unrelated folder by the venv's own
interpreter. The version is checked against the project's VERSION in CMakeLists.txt,
read here on its own, and the installed engine against the formula it must reproduce."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
# What the build reads; tests, benchmarks, docs beyond the readme and examples stay out.
PACKAGE_SOURCES = ["CMakeLists.txt", "pyproject.toml", "setup.py", "docs/python.md", "src", "tools", "python"]


def copy_source(dest: pathlib.Path) -> None:
    for name in PACKAGE_SOURCES:
        src = SOURCE / name
        if src.is_dir():
            shutil.copytree(src, dest / name, ignore=shutil.ignore_patterns("__pycache__", "*.egg-info"))
        else:
            (dest / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, dest / name)


def project_version() -> str:
    line = next(l for l in (SOURCE / "CMakeLists.txt").read_text().splitlines() if l.startswith("project("))
    return re.search(r"VERSION (\S+)", line).group(1)


# The venv is made from Debian's interpreter, whose site packages (NumPy) the venv sees.
SYSTEM_PYTHON = "/usr/bin/python3"


@pytest.mark.skipif(not os.path.exists(SYSTEM_PYTHON), reason="needs Debian's /usr/bin/python3")
def test_pip_install_into_a_venv(tmp_path):
    src = tmp_path / "source"
    copy_source(src)
    venv = tmp_path / "v"
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    # No build isolation: the build backend comes from Debian's packages, offline.
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    install = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "."], cwd=src, env=env,
                             capture_output=True, text=True, timeout=1800)
    assert install.returncode == 0, install.stdout[-4000:] + install.stderr[-4000:]

    # From a folder that holds neither the source nor the build: only the venv can supply it.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    # The installed engine at work: a row of two elements half a wavelength apart sits at
    # x = -+pi/2 radians (2 pi d / lambda with d = -+lambda/4).
    probe = (
        "import patcharray, sys\n"
        "print(patcharray.__version__)\n"
        "print(patcharray.__file__)\n"
        "print(sys.prefix)\n"
        "a = patcharray.lattice(1, 2, frequency_ghz=10.0, dx=0.5)\n"
        "print(' '.join(f'{v:.6f}' for v in a.x))\n"
    )
    run = subprocess.run([str(venv / "bin" / "python"), "-c", probe], cwd=elsewhere, env=env, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    version, module_file, prefix, x = run.stdout.split("\n")[:4]
    assert version == project_version()
    assert pathlib.Path(module_file).resolve().is_relative_to(pathlib.Path(prefix).resolve())
    # float32 positions printed to 6 decimals: pi/2 = 1.570796
    assert x == "-1.570796 1.570796"
