#!/usr/bin/env bash
# Table-row records per second: ours (BM_TableRowRecord of the micro benchmarks) against an
# internal formatted WRITE of the same layout and values compiled with gfortran.
# Usage: bench/compare_formatting.sh [build-dir]   (default: build, as the default preset)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"

command -v gfortran >/dev/null || { echo "gfortran is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target micro >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

gfortran -O2 -o "$work/gfortran_rows" "$here/gfortran_rows.f90"
theirs="$("$work/gfortran_rows" | awk '{print $1}')"

# items_per_second is the 7th CSV column; the name comes quoted.
ours="$("$build/bench/micro" --benchmark_filter='^BM_TableRowRecord$' --benchmark_format=csv \
        --benchmark_min_time=0.5 2>/dev/null | awk -F, '/BM_TableRowRecord/ {print $7}')"

awk -v ours="$ours" -v theirs="$theirs" 'BEGIN {
  printf "ours:     %.3e records/s (%.3f us a record)\n", ours, 1e6 / ours
  printf "gfortran: %.3e records/s (%.3f us a record)\n", theirs, 1e6 / theirs
  printf "ratio:    %.1f\n", ours / theirs
}'
