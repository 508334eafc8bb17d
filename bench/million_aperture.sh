#!/bin/sh
# The million-element circular aperture of bench/million_aperture.toml through arraystudy,
# with its progress line (every stage and its time), the whole run's wall-clock time and
# peak memory, and the beam figures of its direction (directivity, realized gain, ...).
# Usage: bench/million_aperture.sh [build folder]
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/million_aperture.toml" "$work/"
cd "$work" && /usr/bin/time -f "million_aperture: %e s wall, %U s user, %M kB peak" \
  "$build/arraystudy" million_aperture.toml || exit 1
sed -n '3p;$p' million-aperture-output/beam_figures.csv
