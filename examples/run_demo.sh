#!/usr/bin/env bash
# The demonstration run: builds an 8 x 8 array at half-wavelength spacing at 10 GHz with
# a cosine taper, runs veskan on it from the answer file examples/demo.ans in a fresh
# folder demo-output/, turns the plot and pattern files into pictures, and lists what was
# written.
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

"$build/hpgl2svg" --quiet --turn 1 -o conical.svg conical.plt
"$build/hpgl2svg" --quiet -o greatcircle.svg greatcircle.plt
"$build/pattern2svg" -o survey.svg survey.pat >/dev/null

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
    *.svg)        echo "picture of ${1%.svg} (open it in a browser)" ;;
    *)            echo "" ;;
  esac
}

echo "veskan ran the 8 x 8 example; files written in demo-output/:"
for f in *; do
  printf '  %-16s %8s bytes  %s\n' "$f" "$(stat -c %s "$f")" "$(describe "$f")"
done
grep "Coupled Elements Efficiency" veskan.out | sed 's/^/ /'
