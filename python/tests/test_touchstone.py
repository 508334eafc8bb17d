"""The Touchstone export: S-parameters of the array's own ports against the element's
matched admittance, read by scikit-rf's Network (Debian's 0.15 and current ones); the
active reflection scikit-rf's S gives equals the project's; a lone element reads S11 = 0;
the same bytes from the shell (arraydump --touchstone) as from the package; the Y form
as an option, and the Touchstone port order for two ports."""

import numpy as np
import pytest
import skrf

import patcharray as pa
from conftest import quad_array, run_tool


def read_network(path):
    """Frequencies (Hz) and S-parameters of a Touchstone file through skrf.Network."""
    network = skrf.Network(str(path))
    return network.f, network.s, network.nports


def read_y(path):
    """Y-parameters of a Y-form file, through scikit-rf's Touchstone reader (Debian's
    scikit-rf 0.15 does not make a Network of Y-parameters): its arrays are the file's
    parameters as written."""
    t = skrf.io.touchstone.Touchstone(str(path))
    assert t.parameter == "y" and t.format == "ri"
    f, values = t.get_sparameter_arrays()
    return f, values / float(t.resistance), t.rank


def s_of(ymut):
    """S = 2 YMUT^-1 - I in double, with numpy's own inverse."""
    y = ymut.astype(np.complex128)
    return 2.0 * np.linalg.inv(y) - np.eye(y.shape[0])


@pytest.mark.parametrize("rows, cols", [(1, 1), (1, 2), (2, 3)])
def test_scikit_rf_reads_the_array_at_the_operating_frequency(tmp_path, rows, cols):
    array = pa.lattice(rows, cols, frequency_ghz=10.0, dx=0.55, dy=0.6)
    study = pa.CouplingStudy.fill(array, pa.Element(length=0.9, points_per_edge=3, unit="cm"), normalised_frequency=0.95)
    path = tmp_path / f"array.s{array.n}p"
    study.write_touchstone(path)
    f, s, ports = read_network(path)
    assert ports == array.n
    assert f[0] == pytest.approx(study.frequency_ghz * 1e9, rel=1e-12)
    # Two inversions in double of a matrix of singles: agree to 1e-12.
    np.testing.assert_allclose(s[0], s_of(study.ymut), atol=1e-12)
    assert "# GHZ S RI R 1" in path.read_text()


def test_a_lone_element_reads_s11_zero(tmp_path):
    study = pa.CouplingStudy.fill(pa.lattice(1, 1, frequency_ghz=10.0), pa.Element(length=0.9, points_per_edge=3, unit="cm"))
    study.write_touchstone(tmp_path / "one.s1p")
    assert read_network(tmp_path / "one.s1p")[1][0, 0, 0] == 0


def test_active_reflection_from_scikit_rf_is_the_projects(tmp_path):
    # 4 x 4 patches at half a wavelength scanned to 30 degrees in two planes: the incident
    # waves are half the excitation; Gamma_n = (S a)_n / a_n.
    study = pa.CouplingStudy.fill(pa.lattice(4, 4, frequency_ghz=10.0),
                                  pa.Element(length=0.9, points_per_edge=4, unit="cm")).factorise()
    study.write_touchstone(tmp_path / "array.s16p")
    s = read_network(tmp_path / "array.s16p")[1][0]
    for theta, phi in [(30.0, 0.0), (30.0, 90.0), (50.0, 45.0)]:
        a = study.solve(theta, phi).excitation.astype(np.complex128) / 2
        gamma = (s @ a) / a
        project = study.active_reflection(theta, phi).gamma[0]
        # The project's Gamma comes from single-precision currents: a few 1e-6.
        np.testing.assert_allclose(gamma, project, atol=1e-5)


def test_y_form_keeps_ymut_and_touchstone_two_port_order(tmp_path):
    # A two-port file lists 11 21 12 22; an unsymmetric matrix shows a transposition.
    y = np.array([[1 + 2j, 3 + 4j], [5 + 6j, 7 + 8j]], dtype=np.complex64)
    text = pa._engine.touchstone_text(y, 1.0, 10.0, "a test", "y")
    assert text.splitlines()[-1].split()[1:] == ["1", "2", "5", "6", "3", "4", "7", "8"]
    (tmp_path / "m.s2p").write_text(text)
    assert np.array_equal(read_y(tmp_path / "m.s2p")[1][0], y)
    with pytest.raises(ValueError):
        pa._engine.touchstone_text(y, 1.0, 10.0, "a test", "z")


@pytest.mark.parametrize("form, flags", [("s", []), ("y", ["--y-parameters"])])
def test_arraydump_writes_the_same_file_as_the_package(tmp_path, form, flags):
    array = pa.lattice(2, 3, frequency_ghz=9.0, dx=0.6)
    array.write(tmp_path / "a.znt")
    study = pa.CouplingStudy.fill(array, pa.Element(length=1.0, points_per_edge=3, unit="cm"), normalised_frequency=1.05).factorise()
    study.save(tmp_path / "a.mat", tmp_path / "a.cur")
    study.write_touchstone(tmp_path / "pkg.s6p", form=form)
    run = run_tool("arraydump", "--touchstone", tmp_path / "a.mat", tmp_path / "cli.s6p", "--array", tmp_path / "a.znt",
                   *flags)
    assert run.returncode == 0, run.stderr
    package_lines = (tmp_path / "pkg.s6p").read_text().splitlines()
    shell_lines = (tmp_path / "cli.s6p").read_text().splitlines()
    # Only the first comment (where the matrix comes from) differs.
    assert package_lines[1:] == shell_lines[1:]


def test_arraydump_without_the_array_writes_fnorm_and_says_so(tmp_path):
    study = pa.CouplingStudy.fill(quad_array(), pa.Element(length=0.9, points_per_edge=3, unit="cm"), normalised_frequency=0.9).factorise()
    study.save(tmp_path / "q.mat", tmp_path / "q.cur")
    assert run_tool("arraydump", "--touchstone", tmp_path / "q.mat", tmp_path / "q.s4p").returncode == 0
    text = (tmp_path / "q.s4p").read_text()
    assert "the frequency column holds FNORM" in text
    assert read_network(tmp_path / "q.s4p")[0][0] == pytest.approx(0.9e9, rel=1e-7)


def test_arraydump_refuses_a_matrix_of_another_array(tmp_path):
    study = pa.CouplingStudy.fill(quad_array(), pa.Element(length=0.9, points_per_edge=3, unit="cm")).factorise()
    study.save(tmp_path / "q.mat", tmp_path / "q.cur")
    pa.lattice(1, 3, frequency_ghz=10.0).write(tmp_path / "three.znt")
    run = run_tool("arraydump", "--touchstone", tmp_path / "q.mat", tmp_path / "q.s4p", "--array",
                   tmp_path / "three.znt")
    assert run.returncode == 1
    assert "3 elements, the matrix 4" in run.stderr
    run = run_tool("arraydump", "q.mat", "--y-parameters")
    assert run.returncode == 2


def test_to_network_is_the_touchstone_file_as_scikit_rf_reads_it(tmp_path):
    # The same S-parameters whether scikit-rf reads the written file or takes the Network
    # from the study: one path writes, the other never touches the disk of the caller.
    study = pa.CouplingStudy.fill(pa.lattice(2, 2, frequency_ghz=10.0),
                                  pa.Element(length=0.9, points_per_edge=3, unit="cm"),
                                  normalised_frequency=0.95).factorise()
    study.write_touchstone(tmp_path / "a.s4p")
    written = skrf.Network(str(tmp_path / "a.s4p"))
    network = study.to_network()
    assert network.nports == 4
    assert np.array_equal(network.s, written.s)
    assert network.f[0] == pytest.approx(9.5e9, rel=1e-6)
