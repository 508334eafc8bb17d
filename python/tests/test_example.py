"""The example a newcomer runs first: it runs to the end without a display and leaves
its four pictures."""

import os
import subprocess
import sys

from conftest import SOURCE

PICTURES = ["coupled_efficiency.png", "active_admittance_centre.png", "active_admittance_corner.png", "uv_map.png"]


def test_scan_study_saves_its_pictures(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg", MPLCONFIGDIR=str(tmp_path / "mpl"))
    env.pop("DISPLAY", None)
    run = subprocess.run([sys.executable, str(SOURCE / "examples/python/scan_study.py"), str(tmp_path / "out")],
                         env=env, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert "256 elements" in run.stdout
    for name in PICTURES:
        data = (tmp_path / "out" / name).read_bytes()
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 10000, name
