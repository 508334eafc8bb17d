#!/bin/sh
# The 100-trial Monte-Carlo of 1 % failed elements on the million-element aperture of
# bench/million_monte_carlo.toml through arraystudy, with its progress line (every stage
# and its time), the whole run's wall-clock time and peak memory, and the distribution of
# the trials' figures (monte_carlo.csv).
# Usage: bench/million_monte_carlo.sh [build folder]
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/million_monte_carlo.toml" "$work/"
cd "$work" && /usr/bin/time -f "million_monte_carlo: %e s wall, %U s user, %M kB peak" \
  "$build/arraystudy" million_monte_carlo.toml || exit 1
grep -v '^#' million-monte-carlo-output/monte_carlo.csv
