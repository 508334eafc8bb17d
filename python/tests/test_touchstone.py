"""The Touchstone export of the admittance matrix: read back by scikit-rf to the same
values, the same text from the shell (arraydump --touchstone) as from the package, and the
Touchstone port order for one, two and many ports."""

import numpy as np
import pytest
import skrf

import patcharray as pa
from conftest import quad_array, run_tool


def read_y(path):
    """Frequencies (Hz) and Y-parameters (siemens) of a Touchstone file, as scikit-rf reads
    them: through Network where it takes Y-parameters, else through its Touchstone reader,
    whose arrays are the file's parameters as written (the scikit-rf of Debian 12)."""
    try:
        network = skrf.Network(str(path))
        return network.f, network.y, network.nports
    except NotImplementedError:
        t = skrf.io.touchstone.Touchstone(str(path))
        assert t.parameter == "y" and t.format == "ri"
        f, values = t.get_sparameter_arrays()
        return f, values / float(t.resistance), t.rank


@pytest.mark.parametrize("rows, cols", [(1, 1), (1, 2), (2, 3)])
def test_scikit_rf_reads_back_the_matrix_at_the_operating_frequency(tmp_path, rows, cols):
    array = pa.lattice(rows, cols, frequency_ghz=10.0, dx=0.55, dy=0.6)
    study = pa.CouplingStudy.fill(array, pa.Element(length=0.9, npts=3, units="cm"), fnorm=0.95)
    path = tmp_path / f"array.s{array.n}p"
    study.write_touchstone(path)
    f, y, ports = read_y(path)
    assert ports == array.n
    assert f[0] == pytest.approx(study.frequency_ghz * 1e9, rel=1e-12)
    assert np.array_equal(y[0], study.ymut.astype(np.complex128))
    assert "# GHZ Y RI R 1" in path.read_text()


def test_two_port_order_is_touchstone_order(tmp_path):
    # A two-port file lists 11 21 12 22; an unsymmetric matrix shows a transposition.
    y = np.array([[1 + 2j, 3 + 4j], [5 + 6j, 7 + 8j]], dtype=np.complex64)
    text = pa._engine.touchstone_text(y, 1.0, 10.0, "a test")
    assert text.splitlines()[-1].split()[1:] == ["1", "2", "5", "6", "3", "4", "7", "8"]
    (tmp_path / "m.s2p").write_text(text)
    assert np.array_equal(read_y(tmp_path / "m.s2p")[1][0], y)


def test_arraydump_writes_the_same_file_as_the_package(tmp_path):
    array = pa.lattice(2, 3, frequency_ghz=9.0, dx=0.6)
    array.write(tmp_path / "a.znt")
    study = pa.CouplingStudy.fill(array, pa.Element(length=1.0, npts=3), fnorm=1.05).factorise()
    study.save(tmp_path / "a.mat", tmp_path / "a.cur")
    study.write_touchstone(tmp_path / "pkg.s6p")
    run = run_tool("arraydump", "--touchstone", tmp_path / "a.mat", tmp_path / "cli.s6p", "--array", tmp_path / "a.znt")
    assert run.returncode == 0, run.stderr
    package_lines = (tmp_path / "pkg.s6p").read_text().splitlines()
    shell_lines = (tmp_path / "cli.s6p").read_text().splitlines()
    # Only the first comment (where the matrix comes from) differs.
    assert package_lines[1:] == shell_lines[1:]
    assert np.array_equal(read_y(tmp_path / "cli.s6p")[1][0], study.ymut.astype(np.complex128))


def test_arraydump_without_the_array_writes_fnorm_and_says_so(tmp_path):
    study = pa.CouplingStudy.fill(quad_array(), pa.Element(length=0.9, npts=3), fnorm=0.9).factorise()
    study.save(tmp_path / "q.mat", tmp_path / "q.cur")
    assert run_tool("arraydump", "--touchstone", tmp_path / "q.mat", tmp_path / "q.s4p").returncode == 0
    text = (tmp_path / "q.s4p").read_text()
    assert "the frequency column holds FNORM" in text
    assert read_y(tmp_path / "q.s4p")[0][0] == pytest.approx(0.9e9, rel=1e-7)


def test_arraydump_refuses_a_matrix_of_another_array(tmp_path):
    study = pa.CouplingStudy.fill(quad_array(), pa.Element(length=0.9, npts=3)).factorise()
    study.save(tmp_path / "q.mat", tmp_path / "q.cur")
    pa.lattice(1, 3, frequency_ghz=10.0).write(tmp_path / "three.znt")
    run = run_tool("arraydump", "--touchstone", tmp_path / "q.mat", tmp_path / "q.s4p", "--array",
                   tmp_path / "three.znt")
    assert run.returncode == 1
    assert "3 elements, the matrix 4" in run.stderr
