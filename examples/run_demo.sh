#!/usr/bin/env bash
# The demonstration run: builds an 8 x 8 array at half-wavelength spacing at 10 GHz with
# a cosine taper, runs veskan on it from the answer file examples/demo.ans in a fresh
# folder demo-output/, turns the plot and pattern files into pictures (SVG and PNG), adds
# arrayscan's figures of the beam and active reflection, writes demo-output/index.html
# showing them with the report, and lists what was written.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
out="$root/demo-output"

rm -rf "$out"
mkdir -p "$out"
cd "$out"

"$build/mkarray" -o array8x8.znt --freq 10 --rows 8 --cols 8 --dx 0.5 --dy 0.5 --taper cosine:-10 >/dev/null
cp "$root/examples/demo.ans" demo.ans

# The first two answers (input from a file, and its name) are always typed at the keyboard.
printf '1\ndemo.ans\n' | "$build/veskan" > console.txt

"$build/hpgl2svg" --quiet --png --turn 1 conical.plt
"$build/hpgl2svg" --quiet --png greatcircle.plt
"$build/pattern2svg" --png survey.pat
# The key figures of the beam and what the coupling does, from the matrix and currents
# the run saved: directivity, gain, beamwidths and sidelobes of the run's scan, and the
# active reflection of the centre and a corner element against scan in the plane phi = 0.
"$build/arrayscan" figures --array array8x8.znt --matrix array8x8.mat --currents array8x8.cur \
  --scan 30,0 --bits 4 --efficiency tapered --csv figures.csv >/dev/null
"$build/arrayscan" reflection --array array8x8.znt --matrix array8x8.mat --currents array8x8.cur \
  --cut 0 --theta 0,60,2 --elements 1 --svg active_reflection.svg >/dev/null
"$build/runreport" --title "veskan demonstration: 8 x 8 array, cosine taper, scanned to theta 30 deg" .

describe() {
  case "$1" in
    array8x8.znt) echo "array definition file, 64 elements (made by mkarray)" ;;
    demo.ans)     echo "the answers of the run (a copy of examples/demo.ans)" ;;
    console.txt)  echo "everything veskan wrote on the console" ;;
    veskan.out)   echo "report file: array, element parameters, currents, efficiency, cut listing" ;;
    vesjun.cur)   echo "scratch element-current file of the run" ;;
    array8x8.mat) echo "coupling-matrix file, for reuse by a later run" ;;
    array8x8.cur) echo "element-current file saved with the matrix" ;;
    conical.plt)  echo "HP-GL polar plot of the conical cut at theta = 30 deg, with labels" ;;
    greatcircle.plt) echo "HP-GL rectangular plot of the great-circle cut phi = 0" ;;
    survey.pat)   echo "theta-phi survey pattern file" ;;
    figures.csv)  echo "directivity, gain, beamwidths, sidelobes of the scan (made by arrayscan figures)" ;;
    active_reflection.svg) echo "active reflection of the elements against scan (made by arrayscan reflection)" ;;
    index.html)   echo "the page of the run: key figures, coupling, plots, survey map, report, console (made by runreport)" ;;
    *.svg)        echo "picture drawn from the plot or pattern file of the same name" ;;
    *.png)        echo "the same picture as PNG" ;;
    *)            echo "" ;;
  esac
}

echo "veskan ran the 8 x 8 example; files written in demo-output/:"
for f in *; do
  printf '  %-16s %8s bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(describe "$f")"
done
grep "Coupled Elements Efficiency" veskan.out | sed 's/^/ /'
echo "Open demo-output/index.html in a browser to see the key figures, the active reflection, the plots, the survey map and the report."
