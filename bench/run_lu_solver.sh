#!/bin/sh
# The solver benchmark with OpenBLAS left to pick its kernel for this processor: the
# machine-wide OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE (set on some machines for older
# OpenBLAS builds that misjudge the processor) are removed for this command alone. The
# kernel that ran is printed in the context lines (openblas_kernel, openblas_config).
# Usage: bench/run_lu_solver.sh [build folder] [further benchmark arguments]
build=${1:-build}
[ $# -gt 0 ] && shift
exec env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$build/bench/bench_lu_solver" \
  --benchmark_filter='Factorise|Cgetrf|ScanDirection' "$@"
