#!/usr/bin/env bash
# Runs every benchmark program that the bench build produced.
set -euo pipefail
dir=${1:-build-bench}
found=0
for b in "$dir"/bin/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done
[ $found -eq 1 ] || echo "no benchmarks built"
