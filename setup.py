"""Builds the extension module patcharray._engine with CMake for the interpreter that runs
this build (pip's), and takes the version from the project's VERSION in CMakeLists.txt.
The rest of the package's description is in pyproject.toml."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(\s*\S+\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not found:
        raise RuntimeError("CMakeLists.txt: no VERSION in its project() line")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project without tests, benchmarks and the MPI solver, for
    sys.executable, builds the module's target and copies the module where setuptools
    packs it."""

    def build_extension(self, ext: Extension) -> None:
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                     "-DPA_BUILD_TESTS=OFF", "-DPA_BUILD_BENCH=OFF", "-DPA_BUILD_MPI=OFF", "-DPA_BUILD_PYTHON=ON",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "patcharray_engine", "-j", jobs], check=True)
        built = list((build_dir / "python" / "patcharray").glob("_engine*.so"))
        if len(built) != 1:
            raise RuntimeError(f"CMake left {len(built)} _engine modules in {build_dir}/python/patcharray")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# setuptools' own build folder is kept apart from CMake's build/ of `make`.
setup(version=project_version(), ext_modules=[Extension("patcharray._engine", sources=[])],
      cmdclass={"build_ext": CMakeBuild}, options={"build": {"build_base": "build-pip"}})
