#!/usr/bin/env bash
# The pictures of the documentation, drawn by the tools as they draw them now: the demo's
# 8 x 8 array (as `make demo` makes it) through arrayscan, and a 31 x 31 lattice at 0.7
# wavelength for the infinite array. Writes each picture as PNG into OUT, with the SHA-256
# of the SVG it was drawn from in OUT/pictures.sha256.
#
#   docs/images/make_pictures.sh [BUILD [OUT]]      (make pictures: BUILD=build, OUT=docs/images)
#   docs/images/make_pictures.sh --check BUILD      draws them afresh and exits 1 naming every
#                                                   picture whose SVG differs from the one
#                                                   docs/images/pictures.sha256 records
set -euo pipefail

check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(mkdir -p "${2:-$root/docs/images}" && cd "${2:-$root/docs/images}" && pwd)
svgs="$work/svg"
mkdir -p "$svgs"
cd "$work"

# The demo's array, matrix and element currents: veskan on examples/demo.ans.
"$build/mkarray" -q -o array8x8.znt --freq 10 --rows 8 --cols 8 --dx 0.5 --dy 0.5 --taper cosine:-10 >/dev/null
cp "$root/examples/demo.ans" demo.ans
printf '1\ndemo.ans\n' | "$build/veskan" >/dev/null
demo=(--array array8x8.znt --matrix array8x8.mat --currents array8x8.cur)
"$build/arrayscan" reflection "${demo[@]}" --map 81 --svg "$svgs/arrayscan_refl.svg" >/dev/null
"$build/arrayscan" reflection "${demo[@]}" --cut 0 --theta 0,85,1 --elements 1,8 --svg "$svgs/arrayscan_cut.svg" >/dev/null
"$build/arrayscan" embedded "${demo[@]}" --elements 1,28 --svg "$svgs/arrayscan_emb.svg" >/dev/null

# The infinite array on a 0.7-wavelength square lattice beside the centre element of a
# 31 x 31 array on it.
"$build/mkarray" -q -o a31.znt --freq 10 --rows 31 --cols 31 --dx 0.7 --dy 0.7 >/dev/null
"$build/arrayscan" infinite --array a31.znt --model veskan --units 3 --length 0.9 --points 4 \
  --self programs --finite --map 81 --svg "$svgs/arrayscan_infinite.svg" >/dev/null

# The VSWR against frequency of a band study: an 8 x 8 array of the textbook patch in ohms
# (examples/band.toml's patch, steering and scan) over 9.5 to 10.5 GHz, drawn by arraystudy.
cat > band.toml <<'TOML'
[array]
rows = 8
columns = 8
dx = 15.0
dy = 15.0
unit = "mm"
frequency_ghz = 10.0

[element]
model = "rect_patch"

[element.patch]
eps_r = 2.2
height_mm = 1.588
tan_delta = 0.0009
conductivity = 5.8e7
design_ghz = 10.0
feed_mm = 3.123

[frequency]
start_ghz = 9.5
stop_ghz = 10.5
points = 41

[steering]
device = "phase_shifters"

[scan]
directions = [[0, 0], [30, 0], [30, 90], [45, 45]]
phase_bits = 4

[output]
folder = "band"
formats = ["csv", "svg"]
TOML
"$build/arraystudy" --quiet band.toml
cp band/band_vswr.svg "$svgs/arraystudy_band_vswr.svg"

# Scan blindness of a finite array on a grounded slab: the centre element of a 41 x 41
# array at 0.6 x 0.5 wavelength on the PTFE board (eps_r 2.55, h 0.06 wavelength), the
# E-plane cut through the infinite array's blind angle (39.70 degrees).
cat > slab41.toml <<'TOML'
[array]
rows = 41
columns = 41
dx = 0.6
dy = 0.5
frequency_ghz = 10.0
[element]
model = "edge_pair"
unit = "cm"
length = 0.899377
points_per_edge = 4
[substrate]
permittivity = 2.55
thickness = 0.06
unit = "lambda"
[scan]
theta = [0, 85, 0.5]
phi = [0, 0, 1]
[analyses.active_reflection]
reference = "isolated"
elements = [841]
[output]
folder = "slab41"
formats = ["svg"]
TOML
"$build/arraystudy" -q slab41.toml >/dev/null
cp slab41/active_reflection.svg "$svgs/arraystudy_slab41.svg"

# The Python example's picture of the active admittance against scan (matplotlib, not
# compared: its PNG carries the library's own metadata).
if ((!check)) && [[ -d $build/python/patcharray ]]; then
  PYTHONPATH="$build/python" MPLBACKEND=Agg "${PYTHON:-/usr/bin/python3}" "$root/examples/python/scan_study.py" "$work/python" >/dev/null
  cp "$work/python/active_admittance_centre.png" "$out/scan_study_active_admittance_centre.png"
fi

# The infinite array on a grounded slab: its blind rings over the u-v disk (matplotlib, not compared).
if ((!check)) && [[ -d $build/python/patcharray ]]; then
  PYTHONPATH="$build/python" MPLBACKEND=Agg "${PYTHON:-/usr/bin/python3}" "$root/examples/python/slab_blindness.py" \
    "$out/infinite_array_slab.png" >/dev/null
fi

cd "$svgs"
if ((check)); then
  if ! sha256sum --quiet -c "$root/docs/images/pictures.sha256"; then
    echo "docs/images: the pictures above are not what the tools draw now: run 'make pictures'" >&2
    exit 1
  fi
  exit 0
fi
for svg in *.svg; do rsvg-convert --background-color=white -o "$out/${svg%.svg}.png" "$svg"; done
sha256sum *.svg > "$out/pictures.sha256"
echo "pictures written in $out: $(ls *.svg | sed 's/svg$/png/' | tr '\n' ' ')"
