"""An average embedded pattern over a stratified sample of the elements comes back from
run_study with what was drawn and its standard error and 95 % interval per angle, the
values of arraystudy's CSV columns of the same names; the average over every element has
none of them."""

import csv

import numpy as np
import pytest

import patcharray as pa

STUDY = """
[array]
rows = 12
columns = 12
dx = 0.5
dy = 0.5
unit = "lambda"
frequency_ghz = 10.0
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 2
[scan]
directions = [[0, 0]]
[analyses.embedded_patterns]
theta = [-60, 60, 20]
average_sample = {sample}
[output]
folder = "out"
formats = ["csv", "npy"]
"""


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


@pytest.mark.parametrize("sample", [40])
def test_the_sampled_average_carries_its_error_as_the_csv_does(tmp_path, sample):
    (tmp_path / "s.toml").write_text(STUDY.format(sample=sample))
    pa.run_study_file(str(tmp_path / "s.toml"))
    e = pa.run_study(str(tmp_path / "s.toml"))["embedded_patterns"]
    s = e["sampled"]
    assert (s["drawn"], s["population"]) == (sample, 144)
    rows = rows_of(tmp_path / "out" / "embedded_patterns.csv")
    for key, column in [("relative_se", "average_relative_se"), ("low_db", "average_low_db"),
                        ("high_dbi", "average_high_dbi"), ("realized_low_dbi", "average_realized_low_dbi")]:
        np.testing.assert_allclose(s[key], [float(r[column]) for r in rows], rtol=1e-6)
    # The interval holds the estimate, and the error is a share of it, above zero.
    assert np.all(s["low_db"] <= e["average_db"]) and np.all(e["average_db"] <= s["high_db"])
    assert np.all(s["relative_se"] > 0) and np.all(s["relative_se"] < 1)
    header = (tmp_path / "out" / "embedded_patterns.csv").read_text().splitlines()[0]
    assert f"sample of {sample} of the 144 elements" in header


def test_the_average_over_every_element_has_no_error(tmp_path):
    (tmp_path / "s.toml").write_text(STUDY.format(sample=0))
    e = pa.run_study(str(tmp_path / "s.toml"))["embedded_patterns"]
    assert "sampled" not in e
