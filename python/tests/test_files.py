"""The three files through the package: arrays built as mkarray builds them (the same
bytes), round trips of every file, and refusals as Python exceptions with the
programs' messages."""

import os

import numpy as np
import pytest

import patcharray as pa
from conftest import run_tool


@pytest.mark.parametrize("options, kwargs", [
    (["--rows", "4", "--cols", "3"], dict(rows=4, cols=3)),
    (["--rows", "5", "--cols", "6", "--lattice", "tri", "--dx", "0.6", "--dy", "0.55", "--taper-x", "taylor:30:4",
      "--taper-y", "chebyshev:26", "--steer", "20,30"],
     dict(rows=5, cols=6, lattice="tri", dx=0.6, dy=0.55, taper_x="taylor:30:4", taper_y="chebyshev:26",
          steer=(20, 30))),
    (["--rows", "2", "--cols", "7", "--unit", "cm", "--dx", "1.6", "--dy", "1.5", "--z", "0.2",
      "--taper", "cosine:-10"],
     dict(rows=2, cols=7, unit="cm", dx=1.6, dy=1.5, z=0.2, taper="cosine:-10")),
])
def test_lattice_writes_the_bytes_mkarray_writes(tmp_path, options, kwargs):
    assert run_tool("mkarray", "-o", tmp_path / "tool.znt", "--freq", "9.3", *options).returncode == 0
    pa.lattice(frequency_ghz=9.3, **kwargs).write(tmp_path / "pkg.znt")
    assert (tmp_path / "pkg.znt").read_bytes() == (tmp_path / "tool.znt").read_bytes()


def test_lattice_refusals_carry_mkarrays_messages():
    with pytest.raises(ValueError, match="at most 1024"):
        pa.lattice(40, 40, frequency_ghz=10.0)
    with pytest.raises(ValueError, match="taylor:SLL_DB"):
        pa.lattice(2, 2, frequency_ghz=10.0, taper="gauss")


def test_steering_phases_point_the_beam(tmp_path):
    # Independent of the lattice code: phase of element i is -(k x_i u0 + k y_i v0).
    array = pa.lattice(3, 4, frequency_ghz=10.0, steer=(30, 60))
    u0, v0 = np.sin(np.radians(30)) * np.cos(np.radians(60)), np.sin(np.radians(30)) * np.sin(np.radians(60))
    expected = np.exp(-1j * (array.x.astype(float) * u0 + array.y.astype(float) * v0))
    assert np.allclose(array.coefficients, expected, atol=1e-6)


def test_files_round_trip(tmp_path, small_study):
    small_study.array.write(tmp_path / "a.znt")
    back = pa.read_array(tmp_path / "a.znt")
    for name in ("x", "y", "z", "coefficients"):
        assert np.array_equal(getattr(back, name), getattr(small_study.array, name))
    assert back.frequency_ghz == pytest.approx(10.0)

    small_study.save(tmp_path / "m.mat", tmp_path / "m.cur")
    m = pa.read_matrix(tmp_path / "m.mat")
    assert np.array_equal(m.ymut, small_study.ymut) and np.array_equal(m.ylu, small_study.ylu)
    assert np.array_equal(m.pivrec, small_study.pivrec)
    assert m.ymut[0, 0] == 2.0 and np.array_equal(m.ymut, m.ymut.T)
    pa.write_matrix(tmp_path / "again.mat", m)
    assert (tmp_path / "again.mat").read_bytes() == (tmp_path / "m.mat").read_bytes()

    c = pa.read_currents(tmp_path / "m.cur")
    assert c.position.shape == (c.count, 3) and c.electric.shape == (c.count, 3)
    pa.write_currents(tmp_path / "again.cur", c)
    assert (tmp_path / "again.cur").read_bytes() == (tmp_path / "m.cur").read_bytes()


@pytest.mark.parametrize("reader, content, message", [
    (pa.read_array, None, "not found"),
    (pa.read_matrix, None, "not found"),
    (pa.read_currents, None, "not found"),
    (pa.read_array, b"\x00" * 10, None),
    (pa.read_matrix, b"\x05\x00" + b"\x00" * 16, None),
])
def test_a_refused_file_raises_file_error_naming_it(tmp_path, reader, content, message):
    path = tmp_path / "bad.file"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(pa.FileError) as caught:
        reader(path)
    assert isinstance(caught.value, OSError)
    assert "bad.file" in str(caught.value)
    if message:
        assert message in str(caught.value)


def test_outputs_are_whole_and_never_go_into_a_fifo_or_a_folder(tmp_path, small_study):
    """Every file the package writes goes through a temporary file renamed into place: a
    FIFO or a folder of the name is refused at once (opening the FIFO would wait for a
    reader), and a file written over a longer one keeps nothing of it."""
    os.mkfifo(tmp_path / "fifo")
    (tmp_path / "folder").mkdir()
    scan = small_study.solve(20, 0)
    currents = pa.read_currents(_saved_currents(tmp_path, small_study))
    writers = {
        "touchstone": lambda p: small_study.write_touchstone(p),
        "csv": lambda p: scan.to_csv(p),
        "currents": lambda p: pa.write_currents(p, currents),
        "saved currents": lambda p: small_study.save(tmp_path / "m.mat", p),
        "saved matrix": lambda p: small_study.save(p, tmp_path / "m.cur"),
        "adjusted array": lambda p: small_study.write_adjusted_array(scan, p),
    }
    for what, write in writers.items():
        for name in ("fifo", "folder"):
            with pytest.raises(pa.FileError, match="not a regular file"):
                write(tmp_path / name)
    assert (tmp_path / "fifo").is_fifo() and not any((tmp_path / "folder").iterdir())

    longer = tmp_path / "longer.cur"
    longer.write_bytes(b"\x01" * 76 * (currents.count + 9))
    pa.write_currents(longer, currents)
    assert longer.stat().st_size == 76 * (currents.count + 1)
    # The study's own saves and adjusted array, over longer files: the bytes of a fresh file
    # (nothing of the earlier one). A link is never written through: refused, naming it,
    # the file it leads to and the link kept.
    fresh = tmp_path / "fresh"
    fresh.mkdir()
    small_study.save(fresh / "m.mat", fresh / "m.cur")
    small_study.write_adjusted_array(scan, fresh / "adj.znt")
    for name in ("longer.mat", "longer_saved.cur", "longer.znt"):
        (tmp_path / name).write_bytes(b"\x01" * 200000)
    (tmp_path / "link.znt").symlink_to("longer.znt")
    small_study.save(tmp_path / "longer.mat", tmp_path / "longer_saved.cur")
    for write in writers.values():
        with pytest.raises(pa.FileError, match="link.znt': it is a symbolic link to 'longer.znt'"):
            write(tmp_path / "link.znt")
    assert (tmp_path / "link.znt").is_symlink() and (tmp_path / "longer.znt").read_bytes() == b"\x01" * 200000
    small_study.write_adjusted_array(scan, tmp_path / "longer.znt")
    assert (tmp_path / "longer.mat").read_bytes() == (fresh / "m.mat").read_bytes()
    assert (tmp_path / "longer_saved.cur").read_bytes() == (fresh / "m.cur").read_bytes()
    assert (tmp_path / "longer.znt").read_bytes() == (fresh / "adj.znt").read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo", "folder", "fresh", "link.znt", "longer.cur", "longer.mat",
                                                          "longer.znt", "longer_saved.cur", "m.cur", "m.mat"]


def _saved_currents(tmp_path, study):
    study.save(tmp_path / "m.mat", tmp_path / "m.cur")
    return tmp_path / "m.cur"


@pytest.mark.parametrize("name, message", [
    ("/dev/zero", "gives the wave number 0 in its header"),
    ("fifo", "is too short"),
    ("m.mat", "is a coupling-matrix file"),
])
def test_a_file_of_another_kind_is_refused_as_the_element_currents(tmp_path, small_study, name, message):
    """A device of zeros, a FIFO nobody writes (read as empty, not waited on) and the
    coupling-matrix file are no element model: each would give a pattern of nothing."""
    os.mkfifo(tmp_path / "fifo")
    _saved_currents(tmp_path, small_study)
    with pytest.raises(pa.FileError, match=message):
        pa.read_currents(name if name.startswith("/") else tmp_path / name)
